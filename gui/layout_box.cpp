/*
 * Implements the layout boxes and the widget Load that builds each widget's root box. Loading
 * reads a box's attributes. Each child element becomes either a nested box or a factory-made child
 * widget, whose root box joins the items. UpdateSize works bottom-up: it sizes the items first,
 * sums them with SumFlow into an outer size, and calls SetSize, which on a box without a widget
 * shares the inner space out through UpdateItemSizes. UpdateOffsets then places the items
 * recursively; it moves each child widget and restarts coordinates at zero inside it.
 * GetPreferredSize repeats the summing from preferred sizes and changes nothing.
 */
#include "gui/layout_box.h"

#include <boost/make_shared.hpp>

#include <algorithm>

#include "core/settings.h"
#include "gui/widget_factory.h"
#include "gui/widget_values.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

// The size along the main (horizontal: x) or the cross axis.
float Main(const Vector<float>& v, bool horizontal) { return horizontal ? v.X : v.Y; }
float Cross(const Vector<float>& v, bool horizontal) { return horizontal ? v.Y : v.X; }
Vector<float> FromAxes(float main, float cross, bool horizontal) {
    return horizontal ? Vector<float>(main, cross) : Vector<float>(cross, main);
}

// Pack and align shift factors: where the leftover space goes.
float PackFactor(int pack) {
    // Example: 300 of inner width and 200 of items, packed to the centre, shift the items by (300
    // - 200) * 0.5 = 50.
    return pack == CLayoutBox::PackCenter ? 0.5f : pack == CLayoutBox::PackEnd ? 1.0f : 0.0f;
}
float AlignFactor(int align) {
    return align == CLayoutBox::AlignCenter ? 0.5f : align == CLayoutBox::AlignEnd ? 1.0f : 0.0f;
}

// Sums over the items that take part in the flow.
struct FlowSums {
    // True once any item takes part in the flow, that is, any item not placed absolutely.
    bool any = false;
    float fixed = 0;      // main-axis sizes of the fixed items
    // The sum of the flex weights; flexible items do not count in fixed.
    unsigned flexSum = 0;
    // The largest cross-axis size among the items in the flow.
    float crossMax = 0;
    float flexSpace = 0;  // the smallest space giving every flex item its size
};

// sizes[i] is item i's size (its size, or its preferred size).
FlowSums SumFlow(const CLayoutBox::ItemListT& items, const std::vector<Vector<float>>& sizes, bool horizontal) {
    FlowSums s;
    for (size_t i = 0; i < items.size(); ++i) {
        // Absolutely placed items take no space in the flow.
        if (items[i]->IsAbsPos()) continue;
        s.any = true;
        if (items[i]->GetFlex() > 0)
            s.flexSum += items[i]->GetFlex();
        else
            s.fixed += Main(sizes[i], horizontal);
        s.crossMax = std::max(s.crossMax, Cross(sizes[i], horizontal));
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->IsAbsPos() || items[i]->GetFlex() == 0) continue;
        // Example: flex 1 with main size 50, and flex 3 with 90, give flexSum 4. The needs are 50
        // * 4 / 1 = 200 and 90 * 4 / 3 = 120, so flexSpace is 200. A share of 200 then gives 50
        // and 150, and both sizes fit.
        const float need = Main(sizes[i], horizontal) * (float)s.flexSum / (float)items[i]->GetFlex();
        s.flexSpace = std::max(s.flexSpace, need);
    }
    return s;
}

// The box's outer size for flow sums: main and cross plus the insets.
Vector<float> OuterSize(const FlowSums& s, bool horizontal, const Insets<float>& insets) {
    // With fixed sizes of 40 on top of that flexSpace of 200, the main size is 240 before the
    // insets.
    const float main = s.flexSpace + s.fixed;
    return Vector<float>((horizontal ? main : s.crossMax) + insets.Left + insets.Right,
                         (horizontal ? s.crossMax : main) + insets.Top + insets.Bottom);
}

} // namespace

CBaseWidget::CLayoutBox::CLayoutBox(CBaseWidget* widget, bool horizontal)
    : m_horizontal(horizontal) {
    // Only a widget's box holds an anchor; a null widget makes a box that keeps its own size and
    // insets.
    if (widget) m_widget = widget->GetBoxAnchor();
}

void CBaseWidget::CLayoutBox::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                                   CBaseWidget* owner) {
    // Width and height become the minimum size, which only ever grows.
    SetMinSize(element.GetFloat(L"width"), element.GetFloat(L"height"));

    if (element.IsValue(L"abs_pos")) m_absPos = element.GetValue(L"abs_pos") == L"true";
    if (element.IsValue(L"orient")) {
        const std::wstring& orient = element.GetValue(L"orient");
        if (orient == L"horizontal") m_horizontal = true;
        else if (orient == L"vertical") m_horizontal = false;
    }
    if (element.IsValue(L"flex")) {
        int flex = (int)m_flex;
        ReadIntValue(element, L"flex", flex);
        m_flex = (unsigned)flex;
    }
    if (element.IsValue(L"align")) {
        // The index follows the AlignModes order, and an unknown name keeps the current value.
        static const wchar_t* names[] = {L"stretch", L"start", L"center", L"end"};
        for (int i = 0; i < 4; ++i)
            if (element.GetValue(L"align") == names[i]) m_align = i;
    }
    if (element.IsValue(L"pack")) {
        // The index follows the PackModes order, and an unknown name keeps the current value.
        static const wchar_t* names[] = {L"start", L"center", L"end"};
        for (int i = 0; i < 3; ++i)
            if (element.GetValue(L"pack") == names[i]) m_pack = i;
    }

    if (const core::CSettingsGroup* insets = element.GetNamedChildRef(L"insets")) {
        SetInsets(ReadInsets(*insets));
    }

    for (const core::SettingsGroupPtrT& child : element.GetChildren()) {
        const std::wstring& tag = child->GetId();
        if (tag == L"vbox" || tag == L"hbox" || tag == L"spacer") {
            // A spacer loads as a vertical box. The nested box gets the same owner, so widgets
            // inside it still become the owner's children.
            CLayoutBoxPtrT box = boost::make_shared<CLayoutBox>(nullptr, tag == L"hbox");
            box->Load(*child, templates, owner);
            m_items.push_back(box);
            continue;
        }
        CWidget* made;
        try {
            made = CWidgetFactory::Instance().CreateObject(tag);
        } catch (const CWidgetFactory::UnknownKeyError&) {
            continue;  // not a widget kind: the element and its contents are ignored
        }
        if (!made) continue;
        CWidgetPtrT widget(made);
        // Loading comes first, since Load is what creates the root box read next.
        widget->Load(*child, templates);
        CLayoutBoxPtrT item = widget->GetLayoutBox();
        // The widget is added as a child even when it has no box.
        owner->AddWidget(widget);
        // A kind whose Load made no root box takes no place in the layout.
        if (item) m_items.push_back(item);
    }
}

Vector<float> CBaseWidget::CLayoutBox::GetSize() const {
    const CBaseWidget* widget = GetWidget();
    return widget ? widget->GetSize() : m_size;
}

const Insets<float>& CBaseWidget::CLayoutBox::GetInsets() const {
    const CBaseWidget* widget = GetWidget();
    return widget ? widget->GetInsets() : m_insets;
}

void CBaseWidget::CLayoutBox::SetInsets(const Insets<float>& insets) {
    m_insets = insets;
    if (CBaseWidget* widget = GetWidget()) widget->SetInsets(insets);
}

void CBaseWidget::CLayoutBox::SetSize(float width, float height) {
    width = std::max(width, m_minSize.X);
    height = std::max(height, m_minSize.Y);
    m_size = Vector<float>(width, height);
    if (CBaseWidget* widget = GetWidget()) {
        widget->SetSize(width, height);
        // The widget may adjust the size it was given, so the box takes its final size back. The
        // anchor is asked again because it can read null after the call.
        if ((widget = GetWidget())) m_size = widget->GetSize();
    } else {
        // A box without a widget is sized only here, so it shares the new space out at once.
        UpdateItemSizes();
    }
}

void CBaseWidget::CLayoutBox::SetMinSize(float width, float height) {
    // Example: a minimum of (50, 0) raised by (30, 20) becomes (50, 20).
    m_minSize.X = std::max(m_minSize.X, width);
    m_minSize.Y = std::max(m_minSize.Y, height);
    const Vector<float> size = GetSize();
    const Vector<float> wanted(std::max(size.X, m_minSize.X), std::max(size.Y, m_minSize.Y));
    // SetSize runs only when the minimum forces growth, which avoids a needless relayout.
    if (wanted != size) SetSize(wanted.X, wanted.Y);
}

void CBaseWidget::CLayoutBox::UpdateItemSizes() {
    if (const CBaseWidget* widget = GetWidget()) m_size = widget->GetSize();
    const bool h = m_horizontal;
    float fixed = 0;
    unsigned flexSum = 0;
    for (const CLayoutBoxPtrT& item : m_items) {
        if (item->m_absPos) continue;
        if (item->m_flex > 0)
            flexSum += item->m_flex;
        else
            fixed += Main(item->GetSize(), h);
    }
    const Insets<float>& insets = GetInsets();
    // Example: a horizontal box 300 wide with insets of 10 on each side has 280 inside. A fixed
    // item of 80, then flex 1 and flex 3, leave (280 - 80) = 200 to share, giving 50 and 150.
    const Vector<float> inner(m_size.X - insets.Left - insets.Right, m_size.Y - insets.Top - insets.Bottom);
    const float innerMain = Main(inner, h), innerCross = Cross(inner, h);
    // Items may change the list of a box they reach (a widget relaying itself),
    // so walk a copy.
    const ItemListT items(m_items);
    for (const CLayoutBoxPtrT& item : items) {
        if (item->m_absPos) continue;
        const Vector<float> size = item->GetSize();
        if (item->m_flex > 0) {
            const float share = (float)item->m_flex / (float)flexSum;
            const float main = (innerMain - fixed) * share;
            // Stretching gives a flexible item the full inner cross size; otherwise it keeps its
            // own.
            const float cross = m_align == AlignStretch ? innerCross : Cross(size, h);
            const Vector<float> s = FromAxes(main, cross, h);
            item->SetSize(s.X, s.Y);
        } else if (m_align == AlignStretch) {
            const Vector<float> s = FromAxes(Main(size, h), innerCross, h);
            item->SetSize(s.X, s.Y);
        }
    }
}

void CBaseWidget::CLayoutBox::UpdateOffsets(float x, float y, bool root) {
    if (CBaseWidget* widget = GetWidget()) {
        // A nested item moves its widget to (x, y) in the parent's coordinates, then places its
        // own items from the widget's origin. The root call leaves the widget where it is.
        if (!root) {
            widget->SetOffset(x, y);
            x = y = 0;
        }
    }
    const bool h = m_horizontal;
    float sumW = 0, sumH = 0;
    for (const CLayoutBoxPtrT& item : m_items) {
        if (item->m_absPos) continue;
        const Vector<float> s = item->GetSize();
        sumW += s.X;
        sumH += s.Y;
    }
    const Insets<float>& insets = GetInsets();
    const Vector<float> size = GetSize();
    const float innerW = size.X - insets.Left - insets.Right, innerH = size.Y - insets.Top - insets.Bottom;
    float px = x + insets.Left, py = y + insets.Top;
    const float pack = PackFactor(m_pack);
    // Items wider than the room make this shift negative for centre and end packing, so they start
    // before the inner edge.
    if (h)
        px += (innerW - sumW) * pack;
    else
        py += (innerH - sumH) * pack;
    const float align = AlignFactor(m_align);
    const ItemListT items(m_items);
    for (const CLayoutBoxPtrT& item : items) {
        if (item->m_absPos) continue;
        const Vector<float> s = item->GetSize();
        float ix = px, iy = py;
        // Start and stretch both have factor 0, so their items sit at the cross start. Example: a
        // vertical box 200 wide inside, centring a 50-wide item, gives ix = px + 75.
        if (align != 0) {
            if (h)
                iy = py + (innerH - s.Y) * align;
            else
                ix = px + (innerW - s.X) * align;
        }
        item->UpdateOffsets(ix, iy, false);
        // Items follow each other with no gap.
        if (h)
            px += s.X;
        else
            py += s.Y;
    }
}

void CBaseWidget::CLayoutBox::UpdateSize() {
    const ItemListT items(m_items);
    // The children are sized first, so the sums below use their current sizes.
    for (const CLayoutBoxPtrT& item : items) item->UpdateSize();
    std::vector<Vector<float>> sizes;
    sizes.reserve(items.size());
    for (const CLayoutBoxPtrT& item : items) sizes.push_back(item->GetSize());
    const FlowSums s = SumFlow(items, sizes, m_horizontal);
    // Flow items give the outer size, raised to the widget's preferred size. SetSize is called
    // even when nothing changes.
    if (s.any) {
        Vector<float> size = OuterSize(s, m_horizontal, GetInsets());
        if (const CBaseWidget* widget = GetWidget()) {
            const Vector<float> preferred = widget->GetPreferredSize();
            size = Vector<float>(std::max(size.X, preferred.X), std::max(size.Y, preferred.Y));
        }
        SetSize(size.X, size.Y);
    } else if (const CBaseWidget* widget = GetWidget()) {
        const Vector<float> size = widget->GetSize(), preferred = widget->GetPreferredSize();
        const float width = std::max(size.X, preferred.X), height = std::max(size.Y, preferred.Y);
        if (width != size.X || height != size.Y) SetSize(width, height);
    }
}

Vector<float> CBaseWidget::CLayoutBox::GetPreferredSize() const {
    std::vector<Vector<float>> sizes;
    sizes.reserve(m_items.size());
    for (const CLayoutBoxPtrT& item : m_items) sizes.push_back(item->GetPreferredSize());
    const FlowSums s = SumFlow(m_items, sizes, m_horizontal);
    Vector<float> result;
    if (s.any) {
        result = OuterSize(s, m_horizontal, GetInsets());
        if (const CBaseWidget* widget = GetWidget()) {
            const Vector<float> own = widget->GetPreferredSize();
            result = Vector<float>(std::max(result.X, own.X), std::max(result.Y, own.Y));
        }
    } else if (const CBaseWidget* widget = GetWidget()) {
        const Vector<float> size = widget->GetSize(), own = widget->GetPreferredSize();
        result = Vector<float>(std::max(size.X, own.X), std::max(size.Y, own.Y));
    } else {
        return Vector<float>();  // an empty box: the minimum does not apply
    }
    // The minimum size is applied last, on both axes.
    return Vector<float>(std::max(result.X, m_minSize.X), std::max(result.Y, m_minSize.Y));
}

void CBaseWidget::CLayoutBox::RemoveItem(const CLayoutBoxPtrT& item) {
    // Every equal entry is removed, then the search goes on into the remaining boxes at every
    // depth.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    for (const CLayoutBoxPtrT& rest : m_items) rest->RemoveItem(item);
}

void CBaseWidget::CLayoutBox::RemoveItemsOf(const CBaseWidget* widget) {
    if (!widget) return;
    // A detached or orphaned box reads a null widget, so it never matches the non-null widget
    // given.
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [widget](const CLayoutBoxPtrT& item) { return item->GetWidget() == widget; }),
                  m_items.end());
    for (const CLayoutBoxPtrT& rest : m_items) rest->RemoveItemsOf(widget);
}

bool CBaseWidget::CLayoutBox::ReplaceItem(const CLayoutBoxPtrT& item, const CLayoutBoxPtrT& replacement) {
    bool found = false;
    for (CLayoutBoxPtrT& entry : m_items) {
        if (entry == item) {
            entry = replacement;
            found = true;
        } else if (entry != replacement && entry->ReplaceItem(item, replacement)) {
            found = true;
        }
    }
    return found;
}

// ---- widget loading ----

void CBaseWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    element.ReadString(L"id", m_id);
    ReadFloatValue(element, L"x", m_offset.X);
    ReadFloatValue(element, L"y", m_offset.Y);
    if (element.IsValue(L"color")) m_color = core::ParseColor(element.GetValue(L"color"));

    // Loading again replaces the root box; the old one stops naming this widget.
    if (m_layout) m_layout->DetachWidget();
    // A new root box starts horizontal; an "orient" value in the element can change that.
    m_layout = boost::make_shared<CLayoutBox>(this, true);
    // The local copy keeps the box alive for the whole load, even if m_layout is replaced
    // meanwhile.
    CLayoutBoxPtrT root(m_layout);
    root->Load(element, templates, this);

    const std::wstring& toolTip = element.GetValue(L"tool_tip_text");
    if (!toolTip.empty()) {
        if (ToolTipMakerT maker = GetToolTipMaker()) {
            // The helper covers the whole widget at its current size. It becomes a child widget
            // but is not added to any layout box.
            CWidgetPtrT helper = maker(toolTip);
            if (helper) {
                helper->SetOffset(0, 0);
                helper->SetSize(m_size.X, m_size.Y);
                AddWidget(helper);
            }
        }
    }
}

void CWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // The old root box is remembered before the base load replaces it.
    const CLayoutBoxPtrT old = m_layout;
    CBaseWidget::Load(element, templates);
    ReadIntValue(element, L"layer", m_layer);
    // Loaded again inside a parent: the new root box takes the old one's place
    // in the parent's layout.
    if (old && m_layout && old != m_layout && m_parent) {
        // ReplaceItem also searches the parent's nested boxes, so the old box is found at any
        // depth.
        if (const CLayoutBoxPtrT parentBox = m_parent->GetLayoutBox()) parentBox->ReplaceItem(old, m_layout);
    }
}

}} // namespace velm::gui
