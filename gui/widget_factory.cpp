/*
 * Keeps the process-wide widget factory table as a vector of key and creator pairs sorted by key.
 * Find and Register binary-search the vector, so lookups stay logarithmic and insertions keep the
 * order. CreateObject calls the creator of a found key. RegisterStandardWidgets fills the table
 * with the engine's kinds and installs the tool-tip maker.
 */
#include "gui/widget_factory.h"

#include <algorithm>

#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/edit_widget.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/list_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/slider_widget.h"
#include "gui/table_widget.h"
#include "gui/tool_tip_helper_widget.h"
#include "gui/toolbar_widget.h"

namespace velm { namespace gui {

// The table is allocated once and never deleted, so registrations made from other units' static
// initialisers find it whatever order those run in.
CWidgetFactory& CWidgetFactory::Instance() {
    // Made on first use: the game registers its kinds during static initialisation.
    static CWidgetFactory* factory = new CWidgetFactory();
    return *factory;
}

CWidgetFactory::AssocT::const_iterator CWidgetFactory::Find(const std::wstring& key) const {
    // lower_bound gives the first entry whose key is not less than the searched one, and only an
    // exact match counts; with keys "button_widget" and "label_widget", Find("image_widget") lands
    // on "label_widget" and returns end.
    auto it = std::lower_bound(m_associations.begin(), m_associations.end(), key,
                               [](const AssocT::value_type& a, const std::wstring& k) { return a.first < k; });
    return it != m_associations.end() && it->first == key ? it : m_associations.end();
}

bool CWidgetFactory::Register(const std::wstring& key, const CreatorT& creator) {
    // The same search gives the insertion point, so inserting there keeps the vector sorted
    // without re-sorting.
    auto it = std::lower_bound(m_associations.begin(), m_associations.end(), key,
                               [](const AssocT::value_type& a, const std::wstring& k) { return a.first < k; });
    // A duplicate key is refused here, which is why the first registration wins.
    if (it != m_associations.end() && it->first == key) return false;
    // Inserting into the vector shifts the later entries, so any iterator held over the table is
    // no longer valid afterwards.
    m_associations.insert(it, AssocT::value_type(key, creator));
    return true;
}

bool CWidgetFactory::IsRegistered(const std::wstring& key) const { return Find(key) != m_associations.end(); }

CWidget* CWidgetFactory::CreateObject(const std::wstring& key) const {
    auto it = Find(key);
    if (it == m_associations.end()) throw UnknownKeyError();
    // An empty creator function gives null instead of being called; a creator's own null from a
    // failed allocation is passed through as well.
    return it->second ? it->second() : nullptr;
}

std::vector<std::wstring> CWidgetFactory::GetKeys() const {
    std::vector<std::wstring> keys;
    // The table is sorted, so the keys come out in sorted order.
    for (const auto& a : m_associations) keys.push_back(a.first);
    return keys;
}

// The Register results are dropped: a key the game registered earlier keeps the game's creator.
void RegisterStandardWidgets() {
    // The standard kinds in their fixed order; each kind adds its line as it lands.
    RegisterWidget<CLabelWidget>(L"label_widget");
    // image_widget is registered with an explicit lambda that passes these four constructor
    // arguments instead of going through CreateDefault.
    CWidgetFactory::Instance().Register(
        L"image_widget", []() -> CWidget* { return new (std::nothrow) CImageWidget(std::wstring(), L"", 0, 0); });
    RegisterWidget<CButtonWidget>(L"button_widget");
    RegisterWidget<CCheckboxWidget>(L"checkbox_widget");
    RegisterWidget<CScrollWidget>(L"scroll_widget");  // vertical until its Load reads otherwise
    RegisterWidget<CSliderWidget>(L"slider_widget");
    RegisterWidget<CTabWidget>(L"tab_widget");
    RegisterWidget<CTableWidget>(L"table_widget");
    RegisterWidget<CProgressBarWidget>(L"progress_bar_widget");
    RegisterWidget<CToolbarWidget>(L"toolbar_widget");
    // The advanced kinds.
    RegisterWidget<CListWidget>(L"list_widget");
    RegisterWidget<CEditWidget>(L"edit_widget");
    CToolTipHelperWidget::RegisterMaker();
}

}} // namespace velm::gui
