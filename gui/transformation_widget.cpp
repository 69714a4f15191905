/*
 * An on-screen frame for moving, resizing and rotating a Location. It has eight resize handles
 * (even indices at corners, odd ones at edge midpoints), four rotate handles at the corners and a
 * pivot handle, and it places, hit-tests and draws them itself. A press on a handle saves the
 * location and pivot in BeginDrag. Each broadcast move rebuilds the state from that snapshot and
 * the pointer and raises "changed", and the release raises "transform_ended". FitLocation stores a
 * set of locations in the frame's own coordinates, so that Carried can map each one through the
 * transformed frame while GetFirst/GetNextTransformingLocation iterate.
 */
#include "gui/transformation_widget.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/cursor.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

using misc::Location;
using misc::Vector;

const float CTransformationWidget::kSnapStep = 0.2617917f;
const float CTransformationWidget::kCursorTurn = 0.785375f;

namespace {

float Length(const Vector<float>& v) { return std::sqrt(v.ModSqr()); }

// The foot of the perpendicular from p to the line through a and b.
Vector<float> Foot(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
    return misc::GetOrthogonalPos(a, b, p);
}

Vector<float> Turned(const Vector<float>& p, float angle, const Vector<float>& centre) {
    return p.Transform(misc::MatrixRotation(angle, centre.X, centre.Y));
}

bool IsFinite(const Vector<float>& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

// The angle between two vectors of equal length by the law of cosines.
float AngleBetween(const Vector<float>& a, const Vector<float>& b) {
    const float la = Length(a), lb = Length(b);
    if (la == 0.0f || lb == 0.0f) return 0.0f;
    // This gives an unsigned angle in [0, π] for any two non-zero vectors: (1, 0) and (0, 1) give
    // c = (1 + 1 - 2) / 2 = 0, so π/2. The clamp keeps rounding from pushing acos out of its
    // domain.
    const float c = (la * la + lb * lb - (b - a).ModSqr()) / (2.0f * la * lb);
    return std::acos(misc::Clamp(c, -1.0f, 1.0f));
}

bool Counts(const CImageWidgetPtrT& handle) {
    // A handle takes part in hit tests and drawing only when it is neither hidden nor disabled.
    return (handle->GetFlags() & (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled)) == 0;
}

Vector<float> Centre(const CImageWidgetPtrT& handle) { return handle->GetOffset() + handle->GetSize() * 0.5f; }

bool Hits(const CImageWidgetPtrT& handle, const Vector<float>& p) {
    const misc::Poly<4> poly = handle->GetPoly();
    const Vector<float>& a = poly.Points[0];
    const Vector<float>& b = poly.Points[2];
    // Points[0] and Points[2] are taken as opposite corners of an upright box; the left and top
    // edges count as hits, the right and bottom ones do not.
    return a.X <= p.X && p.X < a.X + (b.X - a.X) && a.Y <= p.Y && p.Y < a.Y + (b.Y - a.Y);
}

// Corners are tried before edge midpoints, so where the two overlap on a small frame a press picks
// the corner.
const int kResizeOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

} // namespace

CTransformationWidget::CTransformationWidget(const std::wstring& id)
    : CWidget(id, 0, BroadcastOnMouseMove | BroadcastOnMouseUp) {
    // Handles start with empty images and are not added as children. Load gives them images and
    // sizes, DoDraw draws them and OnMouseDown hit-tests them.
    for (auto& h : m_resize) h = new CImageWidget(graphics::CImage(), L"", 0, 0);
    for (auto& h : m_rotate) h = new CImageWidget(graphics::CImage(), L"", 0, 0);
    m_pivotHandle = new CImageWidget(graphics::CImage(), L"", 0, 0);
}

CTransformationWidget::~CTransformationWidget() {}

void CTransformationWidget::Raise(const wchar_t* action) {
    if (m_parent) m_parent->OnChildAction(action, this);
}

void CTransformationWidget::SetLocation(const Location& location) {
    m_location = location;
    PlaceHandles();
}

void CTransformationWidget::SetPivot(const Vector<float>& pivot) {
    m_pivot = pivot;
    PlaceHandles();
}

void CTransformationWidget::PivotToCenter() {
    m_pivot = misc::Poly4ConvertToAbsPos(m_location.GetPoly(), Vector<float>(0.5f, 0.5f));
    PlaceHandles();
}

void CTransformationWidget::SetTransformFlags(int flags) {
    m_transformFlags = flags;
    UpdateHandlesVisibility();
}

void CTransformationWidget::BeginMoving(const Vector<float>& point) {
    // The start is truncated to whole pixels, like the integer positions OnMouseMove receives, so
    // a move at the same spot gives a zero offset.
    BeginDrag(Vector<float>((float)(int)point.X, (float)(int)point.Y), DragAll, 0);
}

void CTransformationWidget::Move(const Vector<float>& v) {
    m_location.Pos += v;
    m_pivot += v;
    PlaceHandles();
    Raise(L"changed");
}

void CTransformationWidget::BeginDrag(const Vector<float>& point, DragTypes type, int index) {
    m_dragType = type;
    m_handleIndex = index;
    m_dragStart = point;
    // Move, pivot and resize steps recompute from this snapshot and the whole pointer offset, so
    // rounding does not pile up over many moves.
    m_savedLocation = m_location;
    m_savedPivot = m_pivot;
}

void CTransformationWidget::PlaceHandle(const CImageWidgetPtrT& handle, const Vector<float>& point) {
    const Vector<float> at = point - handle->GetSize() * 0.5f;
    handle->SetOffset(at.X, at.Y);
}

void CTransformationWidget::PlaceHandles() {
    const misc::Poly<4> poly = m_location.GetPoly();
    const misc::Matrix<float> turn = misc::MatrixRotation(m_location.Angle);
    for (int k = 0; k < 4; ++k) {
        const Vector<float>& a = m_location.Contour.Points[k];
        const Vector<float>& b = m_location.Contour.Points[(k + 1) & 3];
        PlaceHandle(m_resize[2 * k], poly.Points[k]);
        // Index 2k is corner k. Index 2k + 1 is the midpoint of the edge to the next corner; it is
        // found in the unrotated contour, then turned by Angle and shifted by Pos.
        PlaceHandle(m_resize[2 * k + 1], ((a + b) * 0.5f).Transform(turn) + m_location.Pos);
        PlaceHandle(m_rotate[k], poly.Points[k]);
    }
    PlaceHandle(m_pivotHandle, m_pivot);
}

void CTransformationWidget::UpdateHandlesVisibility() {
    const int hidden = FlagHidden | FlagDisabled;
    const bool resize = (m_transformFlags & FlagCanResize) != 0;
    const bool ratio = (m_transformFlags & FlagMaintainRatio) != 0;
    const bool rotate = (m_transformFlags & FlagCanRotate) != 0;
    for (int i = 0; i < kResizeHandles; ++i) {
        // With a kept ratio only the corner handles (even indices) stay, as each odd index is an
        // edge midpoint.
        const bool shown = resize && !(ratio && (i & 1));
        m_resize[i]->SetFlags(shown ? 0 : hidden);
    }
    for (auto& h : m_rotate) h->SetFlags(rotate ? 0 : hidden);
    m_pivotHandle->SetFlags(rotate ? 0 : hidden);
}

bool CTransformationWidget::OnMouseDown(const Vector<int>& position, MouseButtons, int modifiers, bool) {
    const Vector<float> p((float)position.X, (float)position.Y);
    auto begin = [&](DragTypes type, int index) {
        BeginDrag(p, type, index);
        m_pressModifiers = modifiers;
        return true;
    };
    for (int i : kResizeOrder)
        if (Counts(m_resize[i]) && Hits(m_resize[i], p)) return begin(DragResizePoint, i);
    for (int k = 0; k < kRotateHandles; ++k)
        if (Counts(m_rotate[k]) && Hits(m_rotate[k], p)) return begin(DragRotatePoint, k);
    if (Counts(m_pivotHandle) && Hits(m_pivotHandle, p)) return begin(DragPivotPoint, 0);
    // A press off every handle starts no drag and is not taken; a whole-frame drag starts only
    // through BeginMoving.
    return false;
}

bool CTransformationWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    // Only the broadcast pass acts, so a drag goes on when the pointer leaves the widget.
    if (!broadcast) return false;
    // Releasing Shift clears the snap total, so the next snapped rotation starts from zero.
    if (!(modifiers & ShiftPressed)) m_snapAccumulator = 0;
    m_pointer = Vector<float>((float)position.X, (float)position.Y);
    if (m_dragType != NoDrag && modifiers != m_pressModifiers) {
        // The step that follows starts from the present state: no jump.
        BeginDrag(m_pointer, m_dragType, m_handleIndex);
        m_pressModifiers = modifiers;
    }
    m_moveModifiers = modifiers;
    switch (m_dragType) {
    case DragResizePoint:
        ResizeStep();
        m_cursorKind = (modifiers & ControlPressed) | CursorResize;
        break;
    case DragRotatePoint:
        RotateStep();
        m_cursorKind = CursorRotate;
        break;
    case DragPivotPoint:
        PivotStep();
        m_cursorKind = CursorNone;
        break;
    case DragAll:
        MoveStep();
        m_cursorKind = CursorNone;
        break;
    case NoDrag: {
        m_cursorKind = CursorNone;
        bool hit = false;
        for (int i : kResizeOrder)
            if (Counts(m_resize[i]) && Hits(m_resize[i], m_pointer)) {
                m_cursorKind = (modifiers & ControlPressed) | CursorResize;
                m_handleIndex = i;
                hit = true;
            }
        if (!hit)
            for (int k = 0; k < kRotateHandles; ++k)
                if (Counts(m_rotate[k]) && Hits(m_rotate[k], m_pointer)) {
                    m_cursorKind = CursorRotate;
                    m_handleIndex = k;
                    hit = true;
                }
        UpdateCursorImage();
        return hit;
    }
    }
    UpdateCursorImage();
    return true;
}

bool CTransformationWidget::OnMouseUp(const Vector<int>&, MouseButtons, int, bool broadcast) {
    if (!broadcast) return false;
    bool result = false;
    if (m_dragType != NoDrag) {
        // A pivot drag changes no location, so it ends without "transform_ended"; any drag makes
        // the release count as taken.
        if (m_dragType != DragPivotPoint) Raise(L"transform_ended");
        result = true;
    }
    m_dragType = NoDrag;
    return result;
}

void CTransformationWidget::MoveStep() {
    const Vector<float> d = m_pointer - m_dragStart;
    m_location.Pos = m_savedLocation.Pos + d;
    m_pivot = m_savedPivot + d;
    PlaceHandles();
    Raise(L"changed");
}

void CTransformationWidget::PivotStep() {
    m_pivot = m_savedPivot + (m_pointer - m_dragStart);
    PlaceHandle(m_pivotHandle, m_pivot);
    Raise(L"pivot_moved");
}

void CTransformationWidget::RotateStep() {
    const Vector<float> v = m_pointer - m_pivot;
    // After each step the drag start is reset to the pointer, so u extends the pointer by its last
    // movement. Scaled to v's length, its angle from v is the size of this step's turn.
    const Vector<float> u = (m_pointer + (m_pointer - m_dragStart)) - m_pivot;
    const float lv = Length(v), lu = Length(u);
    // Too near the pivot the direction means nothing; the step is skipped and the start is left
    // where it was.
    if (lv < 0.001f || lu < 0.001f) return;
    const Vector<float> u1 = u * (lv / lu);
    const float theta = AngleBetween(v, u1);
    const Vector<float> plus = Turned(m_pointer, theta, m_pivot);
    const Vector<float> minus = Turned(m_pointer, -theta, m_pivot);
    const Vector<float> target = m_pivot + u1;
    // The sign is that of the turn about the pivot which brings the pointer nearer the extended
    // point.
    float a = Length(target - plus) <= Length(target - minus) ? theta : -theta;
    const bool snap = (m_moveModifiers & ShiftPressed) != 0;
    if (snap) {
        m_snapAccumulator += a;
        // trunc rounds toward zero: a total of 1.5 kSnapStep turns one step, -1.5 turns one step
        // back, and less than one step turns nothing.
        a = std::trunc(m_snapAccumulator / kSnapStep) * kSnapStep;
    }
    m_location.Angle = m_savedLocation.Angle + a;
    m_location.Pos = Turned(m_savedLocation.Pos, a, m_pivot);
    const float savedAngle = m_savedLocation.Angle;
    const Vector<float> savedPos = m_savedLocation.Pos;
    // The turned state becomes the new snapshot and the pointer the new start, so unsnapped
    // rotation adds up step by step.
    BeginDrag(Vector<float>((float)(int)m_pointer.X, (float)(int)m_pointer.Y), DragRotatePoint, m_handleIndex);
    PlaceHandles();
    Raise(L"changed");
    if (snap) {
        // Each snapped step applies the total since the drag (re)began.
        m_savedLocation.Angle = savedAngle;
        m_savedLocation.Pos = savedPos;
    }
}

void CTransformationWidget::ResizeStep() {
    const int h = m_handleIndex & 7;
    // h is the dragged handle and o the one facing it: index 0 faces 4, and index 1 faces 5.
    const int o = (h + 4) & 7;
    auto at = [](int i) { return i & 7; };
    const bool shift = (m_moveModifiers & ShiftPressed) != 0;
    const bool control = (m_moveModifiers & ControlPressed) != 0;
    const bool alt = (m_moveModifiers & AltPressed) != 0;
    const bool ratio = (m_transformFlags & FlagMaintainRatio) != 0;
    const bool canDistort = (m_transformFlags & FlagCanDistort) != 0;

    // The pointer offset is turned back by the saved angle, so the work below happens in unrotated
    // contour coordinates, where O holds the saved eight handle points under m_resize's indices.
    const Vector<float> d = (m_pointer - m_dragStart).Transform(misc::MatrixRotation(-m_savedLocation.Angle));
    Vector<float> O[8];
    for (int k = 0; k < 4; ++k) {
        const Vector<float>& c = m_savedLocation.Contour.Points[k];
        const Vector<float>& next = m_savedLocation.Contour.Points[(k + 1) & 3];
        O[2 * k] = c;
        O[2 * k + 1] = c + (next - c) * 0.5f;
    }
    Vector<float> N[8];
    std::copy(O, O + 8, N);
    const Vector<float> T = O[h] + d;
    N[h] = T;

    if (h & 1) {
        if (control && canDistort)
            N[h] = shift ? Foot(T, N[at(h - 1)], N[at(h + 1)]) : T;
        else
            N[h] = Foot(T, O[o], O[h]);
        // The corners at the ends of the edge take the same shift as its midpoint.
        N[at(h - 1)] = N[h] - (O[h] - O[at(h - 1)]);
        N[at(h + 1)] = N[h] + (O[at(h + 1)] - O[h]);
        if (alt) {
            // With Alt the facing edge shifts the opposite way, so the frame resizes about its
            // centre.
            N[o] = O[o] - (N[h] - O[h]);
            N[at(o - 1)] = N[o] - (O[o] - O[at(o - 1)]);
            N[at(o + 1)] = N[o] + (O[at(o + 1)] - O[o]);
        }
    } else {
        // The corner first: along the diagonal (Shift or a kept ratio), or along
        // the nearer of its edges (Control too); then either the other corners
        // stay (distorting) or the neighbours follow as in a rectangle.
        if (shift || ratio) {
            N[h] = Foot(T, O[o], O[h]);
            if (control && !ratio) {
                const Vector<float> g1 = Foot(T, O[at(h - 2)], O[h]);
                const Vector<float> g2 = Foot(T, O[at(h + 2)], O[h]);
                // s is -1 when the edge toward index h - 2 is nearer, else 1.
                const int s = Length(T - g1) < Length(T - g2) ? -1 : 1;
                N[h] = s < 0 ? g1 : g2;
                // With Alt the corner at that edge's other end is mirrored through the edge's
                // midpoint, so it moves the opposite way.
                if (alt) N[at(h + 2 * s)] = O[at(h + s)] * 2.0f - N[h];
            }
        }
        if (control && !ratio && canDistort) {
            if (alt && !shift) N[o] = O[o] - (N[h] - O[h]);
        } else {
            for (int a : {at(h - 2), at(h + 2)}) {
                const Vector<float> f1 = Foot(O[h], O[o], O[a]);
                const Vector<float> f2 = Foot(N[h], O[o], O[a]);
                // Each neighbour corner goes to the foot of the new corner on the line through the
                // facing corner, plus its saved skew scaled. For the rectangle (0, 0), (10, 0),
                // (10, 5), (0, 5) with index 4 dragged to (12, 8), f1 equals O[a], so N[2] becomes
                // (12, 0) and N[6] becomes (0, 8): a 12 by 8 rectangle.
                N[a] = f2 + (O[a] - f1) * (Length(N[h] - f2) / Length(O[h] - f1));
            }
            if (alt) {
                // Alt mirrors the facing corner's shift and refits both neighbours about the new
                // corners.
                N[o] = O[o] - (N[h] - O[h]);
                for (int a : {at(h - 2), at(h + 2)}) {
                    const Vector<float> f1 = Foot(O[o], N[h], N[a]);
                    const Vector<float> f2 = Foot(N[o], N[h], N[a]);
                    N[a] = f2 + (N[a] - f1) * (Length(N[o] - f2) / Length(O[o] - f1));
                }
            }
        }
    }

    // The diagonals must cross within each other: the quadrilateral stays convex.
    for (int i : {2, 4, 6, 0}) {
        const Vector<float>& prev = N[at(i - 2)];
        const Vector<float>& next = N[at(i + 2)];
        Vector<float> cross;
        if (!misc::GetLinesIntersect(prev, next, N[i], N[at(i + 4)], cross)) cross = Vector<float>(0, 0);
        // A failed check drops the whole step: the location stays as last accepted until the
        // pointer reaches a shape that passes.
        if (Length(next - cross) > Length(next - prev)) return;
    }
    Location moved = m_location;
    for (int k = 0; k < 4; ++k) moved.Contour.Points[k] = N[2 * k];
    const Vector<float> uv = misc::Poly4ConvertToLocalPos(m_savedLocation.GetPoly(), m_savedPivot);
    // The pivot keeps its relative spot: its local coordinates in the saved frame are mapped into
    // the resized one.
    const Vector<float> pivot = misc::Poly4ConvertToAbsPos(moved.GetPoly(), uv);
    // A degenerate frame (the all-zero one included) gives no numbers: the
    // step is dropped rather than turning the location into NaN.
    for (int k = 0; k < 4; ++k)
        if (!IsFinite(moved.Contour.Points[k])) return;
    if (!IsFinite(pivot)) return;
    m_location = moved;
    m_pivot = pivot;
    PlaceHandles();
    Raise(L"changed");
}

void CTransformationWidget::UpdateCursorImage() {
    CCursor* cursor = CCursor::Instance();
    if (m_cursorKind == CursorNone) {
        // Give back the cursor that we hid over a handle.
        if (m_hidCursor && cursor && cursor->GetCursor() == CCursor::KindNone) cursor->SetCursor(CCursor::KindArrow);
        m_hidCursor = false;
        return;
    }
    if (cursor && cursor->GetCursor() != CCursor::KindNone) cursor->SetCursor(CCursor::KindNone);
    m_hidCursor = true;
    float angle = 0;
    if (m_cursorKind != CursorDistort) {
        // Resize cursors point away from the facing handle and the rotate cursor away from the
        // pivot; the distort cursor is not turned.
        Vector<float> v = m_cursorKind == CursorResize
                              ? (m_pointer - Centre(m_resize[(m_handleIndex + 4) & 7])) * 0.5f
                              : m_pointer - Centre(m_pivotHandle);
        const float l = Length(v);
        const Vector<float> axis(l, 0);
        const float theta = AngleBetween(v, axis);
        const Vector<float> plus = v.Transform(misc::MatrixRotation(theta));
        const Vector<float> minus = v.Transform(misc::MatrixRotation(-theta));
        // Whichever turn of v lands nearer the x axis fixes the sign, so angle is v's direction
        // plus kCursorTurn.
        angle = ((plus - axis).ModSqr() < (minus - axis).ModSqr() ? -theta : theta) + kCursorTurn;
    } 
    graphics::CImage& image = m_cursorImages[m_cursorKind];
    const Vector<int> size = image.GetTextureSize();
    const Vector<float> corner = m_pointer - Vector<float>((float)size.X, (float)size.Y) * 0.5f;
    image.SetTransformationMatrix(misc::MatrixTranslation(corner.X, corner.Y) *
                                  misc::MatrixRotation(angle, m_pointer.X, m_pointer.Y));
}

void CTransformationWidget::AddTransformingLocation(const Location& location) { m_transforming.push_back(location); }

void CTransformationWidget::ResetTransformingLocations() {
    m_transforming.clear();
    m_iteration = (size_t)-1;
}

void CTransformationWidget::AdaptTransformingLocations() {
    const misc::Poly<4> frame = m_location.GetPoly();
    for (Location& stored : m_transforming) {
        const misc::Poly<4> corners = stored.GetPoly();
        // Stored corners and positions become local coordinates of the current frame; calling this
        // twice would treat already local values as screen positions.
        for (int k = 0; k < 4; ++k) stored.Contour.Points[k] = misc::Poly4ConvertToLocalPos(frame, corners.Points[k]);
        stored.Pos = misc::Poly4ConvertToLocalPos(frame, stored.Pos);
    }
}

void CTransformationWidget::FitLocation(bool alwaysEnclose) {
    if (!m_transforming.empty()) {
        // One location without alwaysEnclose becomes the frame itself, angle included. Otherwise
        // the frame is the upright box around every corner of every stored location.
        if (!alwaysEnclose && m_transforming.size() == 1) {
            m_location = m_transforming.front();
        } else {
            const Vector<float> unit[4] = {Vector<float>(0, 0), Vector<float>(1, 0), Vector<float>(1, 1),
                                           Vector<float>(0, 1)};
            bool first = true;
            float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            for (const Location& l : m_transforming) {
                const misc::Poly<4> poly = l.GetPoly();
                for (const Vector<float>& u : unit) {
                    const Vector<float> p = misc::Poly4ConvertToAbsPos(poly, u);
                    if (first || p.X < x0) x0 = p.X;
                    if (first || p.X > x1) x1 = p.X;
                    if (first || p.Y < y0) y0 = p.Y;
                    if (first || p.Y > y1) y1 = p.Y;
                    first = false;
                }
            }
            m_location = Location(misc::Poly4FromRect(misc::Rect<float>(x0, y0, x1 - x0, y1 - y0)));
        }
    }
    AdaptTransformingLocations();
    PivotToCenter();
    // Carried adds to each stored angle only the turn made since this fit.
    m_referenceAngle = m_location.Angle;
}

Location CTransformationWidget::Carried(const Location& stored) const {
    const misc::Poly<4> frame = m_location.GetPoly();
    Location out;
    out.Angle = stored.Angle + (m_location.Angle - m_referenceAngle);
    out.Pos = misc::Poly4ConvertToAbsPos(frame, stored.Pos);
    for (int k = 0; k < 4; ++k)
        out.Contour.Points[k] =
            Turned(misc::Poly4ConvertToAbsPos(frame, stored.Contour.Points[k]), -out.Angle, out.Pos) - out.Pos;
    return out;
}

bool CTransformationWidget::GetFirstTransformingLocation(Location& out) {
    if (m_transforming.empty()) {
        m_iteration = (size_t)-1;
        return false;
    }
    m_iteration = 0;
    out = Carried(m_transforming[0]);
    return true;
}

bool CTransformationWidget::GetNextTransformingLocation(Location& out) {
    // After a reset the iteration has ended.
    if (m_iteration == (size_t)-1 || m_iteration + 1 >= m_transforming.size()) {
        m_iteration = (size_t)-1;
        return false;
    }
    ++m_iteration;
    out = Carried(m_transforming[m_iteration]);
    return true;
}

void CTransformationWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    CWidget::Load(element, templates);
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"transformation_template");
    const std::wstring resizeImage = look.GetValue(L"resize_point_image");
    for (auto& h : m_resize) {
        h->SetImage(resizeImage);
        const Vector<int> size = h->GetImage().GetTextureSize();
        h->SetSize((float)size.X, (float)size.Y);
    }
    for (int k = 0; k < kRotateHandles; ++k) {
        const Vector<float> size = m_resize[k]->GetSize();
        // Rotate handles are twice the resize handle size and are hit-tested after them, so only
        // the ring around a corner's resize handle starts a rotation.
        m_rotate[k]->SetSize(size.X * 2, size.Y * 2);
    }
    m_pivotHandle->SetImage(look.GetValue(L"pivot_point_image"));
    const Vector<int> pivotSize = m_pivotHandle->GetImage().GetTextureSize();
    m_pivotHandle->SetSize((float)pivotSize.X, (float)pivotSize.Y);
    m_cursorImages[CursorResize].SetTexture(look.GetValue(L"resize_cursor_image"), true);
    m_cursorImages[CursorRotate].SetTexture(look.GetValue(L"rotate_cursor_image"), true);
    m_cursorImages[CursorDistort].SetTexture(look.GetValue(L"distort_cursor_image"), true);
    m_lineColor = core::ParseColor(look.GetValue(L"color_lines"));
    PlaceHandles();
    UpdateHandlesVisibility();
}

void CTransformationWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    for (int k = 0; k < 4; ++k)
        renderer.RenderLine(Centre(m_resize[2 * k]), Centre(m_resize[(2 * k + 2) & 7]), m_lineColor);
    auto draw = [&](const CImageWidgetPtrT& h) {
        if (Counts(h)) h->Render(renderer);
    };
    // Rotate handles are drawn first, then the pivot, then the corners and the midpoints, and the
    // cursor image last, so it lies over everything drawn here.
    for (int k = 3; k >= 0; --k) draw(m_rotate[k]);
    draw(m_pivotHandle);
    for (int i : {6, 4, 2, 0, 7, 5, 3, 1}) draw(m_resize[i]);
    m_cursorImages[m_cursorKind].Draw(&renderer);
}

}} // namespace velm::gui
