/*
 * Keeps one process-wide map from effect names to creators: Register rejects null creators and
 * duplicate names, and Create gives an empty pointer for unknown names.
 */
#include "gui/effect_factory.h"

namespace velm { namespace gui {

CEffectFactory& CEffectFactory::Instance() {
    static CEffectFactory factory;
    return factory;
}

bool CEffectFactory::Register(const std::wstring& name, Creator creator) {
    if (!creator) return false;
    return m_creators.emplace(name, creator).second;
}

CEffectPtrT CEffectFactory::Create(const std::wstring& name) const {
    auto it = m_creators.find(name);
    return it == m_creators.end() ? CEffectPtrT() : CEffectPtrT(it->second());
}

}} // namespace velm::gui
