#pragma once
// A tree of items shown as indented rows: an expand box for groups, an icon
// and a one-line text, with a vertical and a horizontal bar. Rows expand and
// collapse, are selected (one or several) and move by drag and drop; one event
// handler watches every change and may veto some. Raises "selection_changed".
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/texture.h"
#include "gui/image_widget.h"
#include "gui/slider_widget.h"
#include "misc/ref_counted.h"

namespace velm { namespace gui {

class CTreeWidget : public CWidget {
public:
    class CNode : public misc::CRefCountedObj {
    public:
        enum Flags { FlagSelected = 1, FlagExpanded = 2, FlagGroup = 4 };
        typedef boost::intrusive_ptr<CNode> CNodePtrT;

        CNode(const graphics::CImage& icon, const std::wstring& text, int userType, int userData);
        // Releases the sibling chain and the children without recursing along it.
        ~CNode() override;

        graphics::CImage& GetIcon() { return m_icon; }
        const graphics::CImage& GetIcon() const { return m_icon; }
        const std::wstring& GetText() const { return m_text; }
        void SetText(const std::wstring& text) { m_text = text; }
        int GetUserType() const { return m_userType; }
        void SetUserType(int type) { m_userType = type; }
        int GetUserData() const { return m_userData; }
        void SetUserData(int data) { m_userData = data; }
        unsigned GetFlags() const { return m_flags; }
        // True when any bit of the mask is set.
        bool ReadFlag(int mask) const { return (m_flags & (unsigned)mask) != 0; }
        // Sets the bits unless one of them is set already.
        void RaiseFlag(int flag) {
            if (!ReadFlag(flag)) m_flags |= (unsigned)flag;
        }
        void ClearFlag(int flag) {
            if (ReadFlag(flag)) m_flags &= ~(unsigned)flag;
        }
        CNode* GetParent() const { return m_parent; }
        CNode* GetFirstChild() const { return m_firstChild.get(); }
        CNode* GetPrevSibling() const { return m_prevSibling; }
        CNode* GetNextSibling() const { return m_nextSibling.get(); }
        // True when node is this one or lies below it.
        bool Contains(const CNode* node) const;

    private:
        friend class CTreeWidget;
        graphics::CImage m_icon;
        std::wstring m_text;
        int m_userData;
        int m_userType;
        CNode* m_parent = nullptr;
        CNodePtrT m_firstChild;
        CNode* m_prevSibling = nullptr;
        CNodePtrT m_nextSibling;
        unsigned m_flags = 0;
    };
    typedef CNode::CNodePtrT CNodePtrT;

    enum Events {
        EventNodeAdded = 0,
        EventNodeMoved = 1,
        EventNodeRemoved = 2,
        EventCheckNodeParent = 3,
        EventIconClicked = 4,
        EventTextDoubleClick = 5,
        EventOnNodeSelection = 6
    };
    enum Colors { ColorTextNormal = 0, ColorTextSelected = 1, ColorSelection = 2, ColorDragTarget = 3 };
    enum DropPositions { DropBefore = 0, DropInto = 1, DropAfter = 2 };
    typedef std::function<bool(CTreeWidget&, Events, CNode& node, CNode* other)> EventHandlerT;
    typedef std::deque<CNode*> SelectedNodesT;

    CTreeWidget();
    ~CTreeWidget() override;

    CNode* AddNode(const graphics::CImage& icon, const std::wstring& text, CNode* parent, int userType, int userData);
    void RemoveNode(CNode& node);
    // Refused (false) for the root, a null parent, a parent that is no group, a
    // parent inside the node's own subtree, a sibling of another parent, no
    // change, or a handler's veto.
    bool MoveNode(CNode& node, CNode* newParent, CNode* newPrevSibling);
    void Clear();
    void UpdateNodes();
    void GetSelectedNodes(SelectedNodesT& out) const;
    CNode* GetFirstNode() { return m_root->GetFirstChild(); }
    const CNode* GetFirstNode() const { return m_root->GetFirstChild(); }
    CNode* GetRoot() const { return m_root.get(); }
    CNode* FindNodeByUserData(int key) const;
    void FindNodeByPos(const misc::Vector<float>& point, CNode*& node, misc::Rect<float>& rect) const;
    void ScrollToNode(const CNode& node);
    void ClearSelection();
    void SetScrollValue(bool vertical, float value);
    float GetScrollValue(bool vertical) const;
    void SetEventHandler(const EventHandlerT& handler) { m_handler = handler; }
    bool HasEventHandler() const { return (bool)m_handler; }

    void SetFont(const graphics::CFont* font) { m_font = font; }
    const graphics::CFont* GetFont() const { return m_font; }
    void SetIndent(float indent) { m_indent = indent; }
    float GetIndent() const { return m_indent; }
    // A colour never set reads (255, 255, 255, 255), which is then stored.
    const graphics::Color& GetColor(int index) const;
    void SetColor(int index, const graphics::Color& color) { m_colors[index] = color; }
    using CBaseWidget::GetColor;
    using CBaseWidget::SetColor;
    bool IsDragging() const { return m_dragging; }
    CNode* GetDraggedNode() const { return m_draggedNode; }
    CNode* GetDropTarget() const { return m_dropTarget; }
    int GetDropPosition() const { return m_dropPosition; }
    CScrollWidgetPtrT GetVerticalBar() const { return m_vBar; }
    CScrollWidgetPtrT GetHorizontalBar() const { return m_hBar; }
    const graphics::CTexture& GetCheckTexture(int frame) const { return m_check[frame ? 1 : 0]; }
    // The expand box: open (0) and closed (1).
    void SetCheckTextures(const graphics::CTexture& open, const graphics::CTexture& closed) {
        m_check[0] = open;
        m_check[1] = closed;
    }
    // Rows the last walk visited (the walks stop below what they need).
    int GetLastWalkRows() const { return m_walkRows; }

    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;

private:
    // One visible row met by a walk.
    struct Row {
        CNode* Node;
        int Depth;
        int Index;  // visible rows above it
    };
    // Visits the visible rows top to bottom until visit returns false.
    template <class Visit>
    void WalkVisible(Visit visit) const;
    float LineHeight() const { return m_font ? (float)m_font->PixHeight : 0.0f; }
    float TextWidth(const CNode& node) const;
    float IconWidth(const CNode& node) const { return node.m_icon.GetRect().Width; }
    float IconHeight(const CNode& node) const { return node.m_icon.GetRect().Height; }
    float BarWidth() const { return m_vBar ? m_vBar->GetSize().X : 0.0f; }
    float BarHeight() const { return m_hBar ? m_hBar->GetSize().Y : 0.0f; }
    float RowX(int depth) const;
    float RowY(int index) const;
    misc::Rect<float> ExpandBoxRect(const Row& row) const;
    misc::Rect<float> IconRect(const Row& row) const;
    bool FindRow(const misc::Vector<float>& point, Row& row) const;
    void UpdateScrollRanges();
    void UpdateDragTarget();
    CNode* ProspectiveParent(CNode* target, int position) const;
    bool CallHandler(Events event, CNode& node, CNode* other);
    // True while node hangs below the current root.
    bool IsInTree(const CNode* node) const;
    void RaiseSelectionChanged();
    // Clears FlagSelected below node (node itself too when withNode); true when any was set.
    bool Deselect(CNode& node, bool withNode);
    // Toggles FlagExpanded; collapsing deselects the descendants.
    void ToggleExpanded(CNode& node);
    bool Relink(CNode& node, CNode* newParent, CNode* newPrevSibling);
    void EndDragIfInside(const CNode& removed);

    CNodePtrT m_root;
    const graphics::CFont* m_font = nullptr;
    graphics::CTexture m_check[2];
    float m_indent = 0;
    mutable std::map<int, graphics::Color> m_colors;
    float m_dragLineLength = 0;
    bool m_dragging = false;
    misc::Vector<float> m_mouse;
    CNode* m_draggedNode = nullptr;
    CNode* m_dropTarget = nullptr;
    int m_dropPosition = DropBefore;
    EventHandlerT m_handler;
    CScrollWidgetPtrT m_hBar;
    CScrollWidgetPtrT m_vBar;
    mutable int m_walkRows = 0;
};

typedef boost::intrusive_ptr<CTreeWidget> CTreeWidgetPtrT;

}} // namespace velm::gui
