#pragma once
// Layout boxes: a small flexible-box scheme. A box lays its items out in one
// row (horizontal) or one column; an item is a nested box or the root box of
// a child widget. Sizes are computed bottom-up (UpdateSize), a box's inner
// space is shared out along its main axis by fixed sizes and flex shares
// (UpdateItemSizes), and the items are placed by pack, align and insets
// (UpdateOffsets). A box that belongs to a widget reads its size and insets
// from the widget, so the widget's own values always rule.
#include <boost/shared_ptr.hpp>

#include <vector>

#include "gui/widget.h"

namespace velm { namespace gui {

class CBaseWidget::CLayoutBox {
public:
    // Where the items as a whole sit along the main axis when they leave room.
    enum PackModes { PackStart = 0, PackCenter = 1, PackEnd = 2 };
    // How items are sized and placed across.
    enum AlignModes { AlignStretch = 0, AlignStart = 1, AlignCenter = 2, AlignEnd = 3 };

    typedef std::vector<CLayoutBoxPtrT> ItemListT;

    // widget: the widget whose root box this is (not owned), null for a
    // vbox, hbox or spacer.
    explicit CLayoutBox(CBaseWidget* widget = nullptr, bool horizontal = true);
    CLayoutBox(const CLayoutBox&) = delete;
    CLayoutBox& operator=(const CLayoutBox&) = delete;

    // Reads the box's attributes and insets from the element; each child
    // element becomes a nested box or a child widget of owner (made by the
    // widget factory; unknown tags are skipped).
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates, CBaseWidget* owner);

    // The size, read from the widget when the box has one.
    misc::Vector<float> GetSize() const;
    // At least the minimum size; a widget's box sizes the widget (which may
    // adjust), an own box shares its space out to the items.
    void SetSize(float width, float height);
    // The minimum only grows; the size follows it.
    void SetMinSize(float width, float height);
    const misc::Vector<float>& GetMinSize() const { return m_minSize; }
    // The size the box would like, changing nothing.
    misc::Vector<float> GetPreferredSize() const;

    // Bottom-up size computation.
    void UpdateSize();
    // Hands the inner space to the items.
    void UpdateItemSizes();
    // Places the items; root is true for the widget's own call (the widget
    // itself is not moved then).
    void UpdateOffsets(float x, float y, bool root);
    // Removes every entry of item, here and in all nested boxes.
    void RemoveItem(const CLayoutBoxPtrT& item);
    // Removes every item, here and in all nested boxes, that names widget.
    void RemoveItemsOf(const CBaseWidget* widget);
    // Puts replacement in the place of every entry of item, here and in all
    // nested boxes; true when there was one.
    bool ReplaceItem(const CLayoutBoxPtrT& item, const CLayoutBoxPtrT& replacement);
    void AddItem(const CLayoutBoxPtrT& item) { m_items.push_back(item); }
    void ClearItems() { m_items.clear(); }
    const ItemListT& GetItems() const { return m_items; }

    // Null once the widget is gone or the box was detached.
    CBaseWidget* GetWidget() const { return m_widget ? *m_widget : nullptr; }
    // The box no longer belongs to its widget (the widget replaced it).
    void DetachWidget() { m_widget.reset(); }
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    bool IsAbsPos() const { return m_absPos; }
    void SetAbsPos(bool absPos) { m_absPos = absPos; }
    int GetPack() const { return m_pack; }
    void SetPack(int pack) { m_pack = pack; }
    int GetAlign() const { return m_align; }
    void SetAlign(int align) { m_align = align; }
    unsigned GetFlex() const { return m_flex; }
    void SetFlex(unsigned flex) { m_flex = flex; }
    // The widget's insets when the box has a widget.
    const Insets<float>& GetInsets() const;
    // Also the widget's insets when the box has a widget.
    void SetInsets(const Insets<float>& insets);

private:
    // The widget's anchor: it reads null once the widget is destroyed.
    CBaseWidget::BoxAnchorT m_widget;
    ItemListT m_items;
    misc::Vector<float> m_size;
    misc::Vector<float> m_minSize;
    bool m_horizontal;
    bool m_absPos = false;
    int m_pack = PackStart;
    int m_align = AlignStretch;
    unsigned m_flex = 0;
    Insets<float> m_insets;
};

typedef CBaseWidget::CLayoutBox CLayoutBox;
typedef CBaseWidget::CLayoutBoxPtrT CLayoutBoxPtrT;

}} // namespace velm::gui
