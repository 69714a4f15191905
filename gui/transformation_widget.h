#pragma once
// Editing handles over a location (a quadrilateral around a position, turned
// by an angle): the user moves, resizes, turns it about a pivot, moves the
// pivot and distorts it with the mouse, the modifier keys choosing among the
// variants. Further locations (the transforming locations) can be attached;
// they follow every change of the frame. Changes are raised to the parent as
// "changed", "pivot_moved" and "transform_ended".
//
// The 13 handles are image widgets the widget owns, places, hit-tests and
// draws itself; they are not its children.
#include <vector>

#include "graphics/image.h"
#include "gui/image_widget.h"

namespace velm { namespace gui {

class CTransformationWidget : public CWidget {
public:
    enum TransformFlags { FlagCanResize = 1, FlagCanRotate = 2, FlagCanDistort = 4, FlagMaintainRatio = 8 };
    enum DragTypes { NoDrag = 0, DragResizePoint = 1, DragRotatePoint = 2, DragPivotPoint = 3, DragAll = 4 };
    enum CursorKinds { CursorNone = 0, CursorResize = 1, CursorRotate = 2, CursorDistort = 3 };
    static const int kResizeHandles = 8;
    static const int kRotateHandles = 4;
    // The rotation snap while Shift is held, and the turn of the cursor images.
    static const float kSnapStep;
    static const float kCursorTurn;

    explicit CTransformationWidget(const std::wstring& id = std::wstring());
    ~CTransformationWidget() override;

    void SetLocation(const misc::Location& location);
    const misc::Location& GetLocation() const { return m_location; }
    void SetPivot(const misc::Vector<float>& pivot);
    const misc::Vector<float>& GetPivot() const { return m_pivot; }
    void PivotToCenter();
    // Refreshes which handles count (positions stay).
    void SetTransformFlags(int flags);
    int GetTransformFlags() const { return m_transformFlags; }
    DragTypes GetDragType() const { return m_dragType; }
    const graphics::Color& GetLineColor() const { return m_lineColor; }

    // A whole-frame drag from the point (truncated to whole numbers).
    void BeginMoving(const misc::Vector<float>& point);
    void EndMoving() { m_dragType = NoDrag; }
    void Move(const misc::Vector<float>& v);

    void AddTransformingLocation(const misc::Location& location);
    void ResetTransformingLocations();
    void AdaptTransformingLocations();
    // The frame fitted to the transforming locations: one taken as it is
    // (unless alwaysEnclose), else the axis-aligned box around all of them.
    void FitLocation(bool alwaysEnclose);
    // The locations as the frame now carries them; false when there are none
    // (out untouched) or after the last.
    bool GetFirstTransformingLocation(misc::Location& out);
    bool GetNextTransformingLocation(misc::Location& out);
    size_t GetTransformingLocationCount() const { return m_transforming.size(); }

    // The handles, for tests and drawing: resize 0..7, rotate 0..3, the pivot.
    CImageWidgetPtrT GetResizeHandle(int index) const { return m_resize[index & 7]; }
    CImageWidgetPtrT GetRotateHandle(int index) const { return m_rotate[index & 3]; }
    CImageWidgetPtrT GetPivotHandle() const { return m_pivotHandle; }
    int GetCursorKind() const { return m_cursorKind; }
    const graphics::CImage& GetCursorImage(int kind) const { return m_cursorImages[kind & 3]; }

    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // The plain load, then the look from its "transformation_template".
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;

private:
    void BeginDrag(const misc::Vector<float>& point, DragTypes type, int index);
    void PlaceHandles();
    void PlaceHandle(const CImageWidgetPtrT& handle, const misc::Vector<float>& point);
    void UpdateHandlesVisibility();
    void MoveStep();
    void PivotStep();
    void RotateStep();
    void ResizeStep();
    void UpdateCursorImage();
    void Raise(const wchar_t* action);
    misc::Location Carried(const misc::Location& stored) const;

    int m_transformFlags = FlagCanResize | FlagCanRotate | FlagCanDistort;
    misc::Location m_location;
    misc::Vector<float> m_pivot;
    graphics::Color m_lineColor;
    CImageWidgetPtrT m_resize[kResizeHandles];
    CImageWidgetPtrT m_rotate[kRotateHandles];
    CImageWidgetPtrT m_pivotHandle;
    DragTypes m_dragType = NoDrag;
    int m_handleIndex = 0;
    misc::Vector<float> m_dragStart;
    misc::Vector<float> m_pointer;
    int m_pressModifiers = 0;
    int m_moveModifiers = 0;
    misc::Location m_savedLocation;
    misc::Vector<float> m_savedPivot;
    float m_snapAccumulator = 0;
    graphics::CImage m_cursorImages[4];
    int m_cursorKind = CursorNone;
    // Whether this widget hid the shared cursor (it shows it again when the
    // pointer leaves its handles).
    bool m_hidCursor = false;
    std::vector<misc::Location> m_transforming;
    size_t m_iteration = (size_t)-1;
    float m_referenceAngle = 0;
};

typedef boost::intrusive_ptr<CTransformationWidget> CTransformationWidgetPtrT;

}} // namespace velm::gui
