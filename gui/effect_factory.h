#pragma once
// Named kinds of effects that windows start when they open or close. The
// engine registers none; a program registers its own kinds. The first
// registration of a name wins.
#include <functional>
#include <map>
#include <string>

#include "gui/effect.h"

namespace velm { namespace gui {

class CEffectFactory {
public:
    typedef std::function<CEffect*()> Creator;

    static CEffectFactory& Instance();

    // False (the first creator kept) when the name is taken.
    bool Register(const std::wstring& name, Creator creator);
    // A new effect of the kind; null when no kind has the name.
    CEffectPtrT Create(const std::wstring& name) const;
    bool IsRegistered(const std::wstring& name) const { return m_creators.count(name) != 0; }

private:
    std::map<std::wstring, Creator> m_creators;
};

}} // namespace velm::gui
