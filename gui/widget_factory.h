#pragma once
// The widget factory: XML tags (case-sensitive wide strings) mapped to
// creators that make one empty widget with neutral constructor values; the
// widget's Load then configures it. One table per process, made on first use
// (the game registers during static initialisation). The first registration of
// a key wins; nothing unregisters. A missing key throws UnknownKeyError, which
// the layout loader catches to skip the element.
#include <loki/Factory.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gui/widget.h"

namespace velm { namespace gui {

class CWidgetFactory {
public:
    typedef std::function<CWidget*()> CreatorT;
    typedef Loki::DefaultFactoryError<std::wstring, CWidget>::Exception UnknownKeyError;

    static CWidgetFactory& Instance();

    // False (keeping the first creator) when the key is already present.
    bool Register(const std::wstring& key, const CreatorT& creator);
    bool IsRegistered(const std::wstring& key) const;
    // A new widget (reference count 0) for the key; throws UnknownKeyError for
    // an unknown key. Null only when the creator could not allocate.
    CWidget* CreateObject(const std::wstring& key) const;
    // The keys, sorted.
    std::vector<std::wstring> GetKeys() const;

private:
    CWidgetFactory() {}
    typedef std::vector<std::pair<std::wstring, CreatorT>> AssocT;
    AssocT::const_iterator Find(const std::wstring& key) const;
    AssocT m_associations;  // sorted by key
};

// A new T from its default constructor, owned by the caller; null when the
// allocation fails.
template <class T>
T* CreateDefault() {
    return new (std::nothrow) T();
}

// Registers T's default creator under the key.
template <class T>
bool RegisterWidget(const std::wstring& key) {
    return CWidgetFactory::Instance().Register(key, []() -> CWidget* { return CreateDefault<T>(); });
}

// The engine's standard kinds, in their fixed order; also installs the tool-tip
// maker. Each widget kind adds its line here as it lands.
void RegisterStandardWidgets();

}} // namespace velm::gui
