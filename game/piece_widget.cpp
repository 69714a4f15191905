/*
 * Shows a group of joined puzzle pieces as one widget and keeps the group's stored position and
 * quarter-turn count in step with the widget's offset and rotation. Mouse hits on the group go to
 * the parent as named actions ("piece_overed", "select", "up", "rotate"), with the press or pivot
 * point kept for the parent to read. Turns happen in quarter steps about a pivot, either at once
 * or through an angle-change effect. While the group is lifted, its shadow's shift and colour
 * glide between the small and big settings. Drawing puts all shadows first, then the pieces, then
 * additive highlight copies. AlignPieceWidget moves or turns a widget onto an anchor's place.
 */
#include "game/piece_widget.h"

#include <algorithm>
#include <cmath>

#include "game/game_settings.h"
#include "game/play_effects.h"
#include "game/time_effects.h"
#include "graphics/renderer.h"
#include "gui/gui_services.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::graphics::CRenderer;
using velm::gui::CBaseWidget;
using velm::misc::Vector;

namespace {

// A quarter turn in radians (asin 1 = pi/2); an angle number times this gives the rotation.
const float kHalfPi = std::asin(1.0f);

const CSettingsGroup& DrawSettings() { return GetConstantsSettings().GetChild(L"draw"); }

// The time of one quarter-turn step: SetAngleNumber multiplies it by its animation count, and
// AlignPieceWidget takes two steps.
float RotationTime() {
    return GetConstantsSettings().GetChild(L"game_window").GetChild(L"effects").GetFloat(L"rotation_time");
}

// A missing colour reads as (0, 0, 0, 0).
Color ReadColor(const CSettingsGroup& group, const wchar_t* name) {
    Color c(0, 0, 0, 0);
    group.ReadColor(name, c);
    return c;
}

// A missing vector stays default-constructed.
Vector<float> ReadShift(const CSettingsGroup& group, const wchar_t* name) {
    Vector<float> v;
    group.ReadFloatVector(name, v);
    return v;
}

// Adds or subtracts a half, then truncates toward zero: 2.5 gives 3, -2.5 gives -3, -1.4 gives -1.
int RoundHalfAway(float v) { return int(v < 0 ? v - 0.5f : v + 0.5f); }

// Un-turns by n quarter turns (inverse of Turn).
Vector<int> Unturn(int n, const Vector<int>& v) {
    // The double modulo brings negative counts into 0..3, so -1 acts as 3. Unturn(1, (2, 5)) is
    // (5, -2), and Turn(1, (5, -2)) brings back (2, 5).
    switch (((n % 4) + 4) % 4) {
    case 1: return Vector<int>(v.Y, -v.X);
    case 2: return Vector<int>(-v.X, -v.Y);
    case 3: return Vector<int>(-v.Y, v.X);
    default: return v;
    }
}

Vector<int> Turn(int n, const Vector<int>& v) {
    switch (((n % 4) + 4) % 4) {
    case 1: return Vector<int>(-v.Y, v.X);
    case 2: return Vector<int>(-v.X, -v.Y);
    case 3: return Vector<int>(v.Y, -v.X);
    default: return v;
    }
}

// Null when there is no image, no texture or no frame; callers skip those pieces.
const velm::graphics::CTexture* FirstFrame(const velm::graphics::CImage* image) {
    const velm::graphics::CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
    if (!texture || texture->Frames.empty()) return nullptr;
    return &texture->Frames[0].Texture;
}

// The bounds may come in either order: Clamp(5, 10, 2) is 5 and Clamp(12, 10, 2) is 10.
template <class T>
T Clamp(T v, T a, T b) {
    return std::min(std::max(v, std::min(a, b)), std::max(a, b));
}

} // namespace

// The group's stored position becomes the offset. SetAngleNumber with no animation and the pivot
// at the offset leaves the offset alone and only sets the rotation matrix. SetLifted(false) starts
// the shadow toward its small settings.
CCompositePuzzlePieceWidget::CCompositePuzzlePieceWidget(const std::wstring& id, const CCompositePuzzlePiecePtr& piece,
                                                         int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove), m_piece(piece), m_effectCount(new int(0)) {
    const Vector<int> stored = m_piece ? m_piece->GetPosition() : Vector<int>();
    SetOffset(float(stored.X), float(stored.Y));
    SetAngleNumber(m_piece ? m_piece->GetAngleNumber() : 0, 0, int(m_offset.X), int(m_offset.Y));
    SetLifted(false);
}

CCompositePuzzlePieceWidget::~CCompositePuzzlePieceWidget() {
    m_hintEffect.reset();
    m_piece.reset();
}

// Every offset change is written back to the piece rounded half away from zero, so -3.5 is stored
// as -4.
void CCompositePuzzlePieceWidget::SetOffset(float x, float y) {
    CWidget::SetOffset(x, y);
    if (m_piece) m_piece->SetPosition(Vector<int>(RoundHalfAway(x), RoundHalfAway(y)));
}

boost::intrusive_ptr<CHintEffect> CCompositePuzzlePieceWidget::GetHintEffect() const { return m_hintEffect; }

// An element's place in the widget's own unturned coordinates, relative to the group's origin and
// truncated toward zero.
Vector<int> CCompositePuzzlePieceWidget::PiecePlace(const CPuzzlePiece& piece) const {
    const Vector<float> origin = m_piece->GetOrigin();
    return Vector<int>(int(piece.GetPosition().X - origin.X), int(piece.GetPosition().Y - origin.Y));
}

Vector<int> CCompositePuzzlePieceWidget::ShadowPlace(const CPuzzlePiece& piece) const {
    // The shift is a screen direction, whatever the group's turn.
    const Vector<int> onScreen = LocalToParentPos(PiecePlace(piece));
    return AdaptPos(Vector<int>(RoundHalfAway(float(onScreen.X) + m_shadowShift.X),
                                RoundHalfAway(float(onScreen.Y) + m_shadowShift.Y)));
}

// ---------------------------------------------------------------- input

bool CCompositePuzzlePieceWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    // A move that misses the group clears the hover. Broadcast moves and pieces with flag 4 pass
    // on to the base handler and leave the hover as it is.
    if (!m_piece || !m_piece->HitTest(position.X, position.Y)) {
        m_overed = false;
        return CWidget::OnMouseMove(position, modifiers, broadcast);
    }
    if (broadcast || (m_piece->GetFlags() & 4)) return CWidget::OnMouseMove(position, modifiers, broadcast);
    m_overed = true;
    if (m_parent) {
        m_pressPoint = position;
        m_parent->OnChildAction(L"piece_overed", this);
        // The parent's handling of "piece_overed" may clear m_overed. Only a hover still set
        // afterwards consumes the move; otherwise the move goes on to the base handler.
        if (m_overed) return true;
    }
    return CWidget::OnMouseMove(position, modifiers, broadcast);
}

bool CCompositePuzzlePieceWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers,
                                              bool broadcast) {
    if (broadcast) return CWidget::OnMouseDown(position, button, modifiers, broadcast);
    // Pieces with flag 1 take no presses.
    const bool hit = m_piece && !(m_piece->GetFlags() & 1) && m_piece->HitTest(position.X, position.Y);
    if (!hit) return CWidget::OnMouseDown(position, button, modifiers, broadcast);
    // Keep this widget alive through the parent's handling (it may replace it).
    velm::gui::CWidgetPtrT hold(this);
    // Only exact modifier values trigger an action: Ctrl with left selects, a bare left press is
    // "up", a bare right press is "rotate". Any other combination on a hit is still consumed, with
    // no action.
    if (button == LeftButton) {
        if (modifiers == ControlPressed) {
            m_pressPoint = position;
            if (m_parent) m_parent->OnChildAction(L"select", this);
        } else if (modifiers == 0) {
            m_pressPoint = position;
            if (m_parent) m_parent->OnChildAction(L"up", this);
        }
    } else if (button == RightButton && modifiers == 0) {
        // The pivot is stored in parent coordinates, the frame SetAngleNumber expects its pivot
        // in.
        m_rotatePoint = LocalToParentPos(position);
        if (m_parent) m_parent->OnChildAction(L"rotate", this);
    }
    return true;
}

// A double click counts as one more left press with the same modifiers.
bool CCompositePuzzlePieceWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

// ---------------------------------------------------------------- turning

void CCompositePuzzlePieceWidget::SetAngleNumber(int angleNumber, int animation, int pivotX, int pivotY) {
    // d is the pivot relative to the offset. Unturning it by the current and by the new count
    // gives the pivot's place in the two frames, and the offset moves so the pivot stays put. For
    // example, from 0 to 1 with d = (10, 0): local is (10, 0), turned is (0, -10), and Turn(1,
    // (-10, -10)) shifts the offset by (10, -10).
    if (!m_piece) return;
    const int c = m_piece->GetAngleNumber();
    // Before an animated turn, snapping to the current count with no shift sets the rotation
    // matrix and truncates the offset to whole pixels, so the effect starts from a settled state.
    if (animation != 0) SetAngleNumber(c, 0, pivotX, pivotY);
    const Vector<int> o(int(m_offset.X), int(m_offset.Y));
    const Vector<int> d(pivotX - o.X, pivotY - o.Y);
    const Vector<int> local = Unturn(c, d);
    const Vector<int> turned = Unturn(angleNumber, d);
    const Vector<int> shift = Turn(angleNumber, turned - local);
    SetRotation(velm::misc::MatrixRotation(float(c) * kHalfPi));
    if (animation == 0) {
        SetRotation(velm::misc::MatrixRotation(float(angleNumber) * kHalfPi));
        SetOffset(float(o.X + shift.X), float(o.Y + shift.Y));
    } else {
        AddEffect(new CAngleChangeEffect(Vector<int>(pivotX, pivotY), float(c) * kHalfPi,
                                         float(angleNumber) * kHalfPi, float(animation) * RotationTime(), 0));
    }
    // The count is stored modulo 4, so a turn to 4 leaves 0 on the piece while the effect turns
    // forward one quarter.
    m_piece->SetAngleNumber(angleNumber % 4);
}

// Each live angle change lands. Each live position change, when land is set, jumps to its target
// before it finishes; otherwise it finishes where it stands.
void CCompositePuzzlePieceWidget::EndMoves(bool land) {
    // A copy: landing sets the offset, which may reach effects of other kinds.
    const EffectListT effects = GetEffectList();
    for (const velm::gui::CEffectPtrT& e : effects) {
        if (e->IsDead()) continue;
        if (auto* turn = dynamic_cast<CAngleChangeEffect*>(e.get())) {
            turn->Land(*this);
        } else if (auto* move = dynamic_cast<velm::gui::CPositionChangeEffect*>(e.get())) {
            if (land) SetOffset(move->GetTarget().X, move->GetTarget().Y);
            move->OnFinished(*this);
        }
    }
}

// Glides are only marked dead, so the offset stays wherever each glide had brought it.
void CCompositePuzzlePieceWidget::StopGlides() {
    for (const velm::gui::CEffectPtrT& e : GetEffectList())
        if (dynamic_cast<CGlideEffect*>(e.get())) e->SetDead(true);
}

// The constructor takes offset and angle from the piece. A live alpha fade's target replaces the
// current alpha, the last such fade winning. Press and pivot points are copied so the parent can
// go on with the copy. Hover and shadow state are not copied; the copy starts with a fresh small
// shadow.
boost::intrusive_ptr<CCompositePuzzlePieceWidget> CCompositePuzzlePieceWidget::Clone() const {
    boost::intrusive_ptr<CCompositePuzzlePieceWidget> copy(
        new CCompositePuzzlePieceWidget(m_id, m_piece, m_layer, m_broadcastMask));
    // The copy takes no effects: a fade of the group's alpha under way ends at its target.
    Color color = m_color;
    for (const velm::gui::CEffectPtrT& e : GetEffectList())
        if (const CAlphaFadeEffect* fade = dynamic_cast<const CAlphaFadeEffect*>(e.get()))
            if (!fade->IsDead()) color.Alpha = fade->GetTarget().Alpha;
    copy->SetColor(color);
    if (m_piece) copy->SetSize(m_piece->GetSize().X, m_piece->GetSize().Y);
    copy->SetRotation(m_rotation);
    copy->m_pressPoint = m_pressPoint;
    copy->m_rotatePoint = m_rotatePoint;
    return copy;
}

// ---------------------------------------------------------------- hint and shadow

void CCompositePuzzlePieceWidget::SetHintCell(int column, int row, int sizeA, int sizeB) {
    // Any earlier hint goes first, so a negative column or row just clears it.
    if (m_hintEffect) m_hintEffect->SetDead(true);
    m_hintEffect.reset();
    m_hintCell = Vector<int>(column, row);
    if (column < 0 || row < 0 || !m_piece) return;
    // Only the first element at that cell gets the silhouette hint. When no element matches, no
    // hint is shown, but the cell is still recorded.
    for (const CPuzzlePiecePtr& p : m_piece->GetElements()) {
        if (p->GetColumn() != column || p->GetRow() != row) continue;
        const Vector<float> origin = m_piece->GetOrigin();
        m_hintEffect = new CHintEffect(p->GetPosition() - origin, p->GetImage(CPuzzlePiece::ImageSilhouette), sizeA,
                                       sizeB);
        AddEffect(m_hintEffect);
        return;
    }
}

void CCompositePuzzlePieceWidget::SetLifted(bool lifted) {
    const CSettingsGroup& draw = DrawSettings();
    const Vector<float> small = ReadShift(draw, L"small_shadow_shift");
    const Vector<float> big = ReadShift(draw, L"big_shadow_shift");
    const Color smallColor = ReadColor(draw, L"small_shadow_color");
    const Color bigColor = ReadColor(draw, L"big_shadow_color");
    // A negative time would end the change before it applies: it counts as none.
    const float changeTime = std::max(0.0f, draw.GetFloat(L"shadow_change_time"));

    // The current shift and colour are first kept inside the small-to-big box, so changed settings
    // never leave them outside it.
    m_shadowShift.X = Clamp(m_shadowShift.X, small.X, big.X);
    m_shadowShift.Y = Clamp(m_shadowShift.Y, small.Y, big.Y);
    m_shadowColor.Red = Clamp(m_shadowColor.Red, smallColor.Red, bigColor.Red);
    m_shadowColor.Green = Clamp(m_shadowColor.Green, smallColor.Green, bigColor.Green);
    m_shadowColor.Blue = Clamp(m_shadowColor.Blue, smallColor.Blue, bigColor.Blue);
    m_shadowColor.Alpha = Clamp(m_shadowColor.Alpha, smallColor.Alpha, bigColor.Alpha);
    // With equal shifts the distance ratio below would divide by zero, so nothing moves; the
    // colour then stays only clamped.
    if (small.X == big.X && small.Y == big.Y) return;

    const Vector<float> target = lifted ? big : small;
    const Vector<float> left = target - m_shadowShift, full = big - small;
    // The time scales with the distance left: with small (2, 2), big (6, 6) and the shift at (4,
    // 4), lifting gives ratio 8 / 32 = 0.25 and half the full change time.
    const float ratio = (left.X * left.X + left.Y * left.Y) / (full.X * full.X + full.Y * full.Y);
    // The colour moves with the shift over the same time, so the rest of a change
    // always reaches its colour.
    const float duration = changeTime * std::sqrt(ratio);
    // Running shadow effects die first, so two effects never drive the same fields.
    for (velm::gui::CEffectPtrT* running : {&m_shadowMove, &m_shadowFade})
        if (*running) (*running)->SetDead(true);
    m_shadowMove = new VectorChangeEffect<float>(&m_shadowShift, target, duration, 0);
    AddEffect(m_shadowMove);
    const Color& to = lifted ? bigColor : smallColor;
    m_shadowFade = new ColorChangeEffect(&m_shadowColor, duration, 0, to.Red, to.Green, to.Blue, to.Alpha);
    AddEffect(m_shadowFade);
}

// ---------------------------------------------------------------- drawing

void CCompositePuzzlePieceWidget::GetOwnLook(std::vector<LookQuad>& out) const {
    if (!m_piece) return;
    for (const CPuzzlePiecePtr& p : m_piece->GetElements()) {
        const velm::graphics::CTexture* texture = FirstFrame(p->GetImage(CPuzzlePiece::ImageShadow));
        if (!texture) continue;
        const Vector<int> at = ShadowPlace(*p);
        out.push_back(LookQuad{texture, Vector<float>(float(at.X), float(at.Y)), m_shadowColor, false});
    }
    // Piece images are picked by the group's turn count; shadows use their own image.
    const int angle = m_piece->GetAngleNumber();
    const size_t firstPiece = out.size();
    for (const CPuzzlePiecePtr& p : m_piece->GetElements()) {
        if (const velm::graphics::CTexture* texture = FirstFrame(p->GetImage(angle))) {
            const Vector<int> at = PiecePlace(*p);
            out.push_back(LookQuad{texture, Vector<float>(float(at.X), float(at.Y)), Color(255, 255, 255, 255), false});
        }
    }
    // Hover appends a copy of each piece quad only, flagged and tinted, after everything else, so
    // highlights lie over shadows and pieces alike.
    if (m_overed) {
        Color highlight(0, 0, 0, 0);
        DrawSettings().ReadColor(L"piece_additive_overed_color", highlight);
        const size_t lastPiece = out.size();
        for (size_t i = firstPiece; i < lastPiece; ++i) {
            LookQuad q = out[i];
            q.color = highlight;
            q.highlight = true;
            out.push_back(q);
        }
    }
}

void CCompositePuzzlePieceWidget::DrawOwnLook(CRenderer& renderer) {
    // Drawing is on the UI thread only and never nests.
    static std::vector<LookQuad> quads;
    quads.clear();
    GetOwnLook(quads);
    for (const LookQuad& q : quads) {
        // Plain quads draw with their own colour. Highlights put their tint into the renderer
        // colour and draw a white texture with additive blending inside a pushed state.
        if (!q.highlight) {
            renderer.RenderTexture(q.texture, q.at.X, q.at.Y, q.color);
            continue;
        }
        renderer.PushState();
        renderer.SetColor(q.color);
        renderer.SetBlendMode(CRenderer::BlendAdditive);
        renderer.RenderTexture(q.texture, q.at.X, q.at.Y, Color(255, 255, 255, 255));
        renderer.PopState();
    }
}

velm::misc::Rect<float> CCompositePuzzlePieceWidget::GetOwnBounds() const {
    // The box of the quads the own look draws. UI thread only, never nested.
    static std::vector<LookQuad> quads;
    quads.clear();
    GetOwnLook(quads);
    // An empty look gives an empty rectangle. Highlight quads repeat the piece quads and leave the
    // box as it is.
    if (quads.empty()) return velm::misc::Rect<float>();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < quads.size(); ++i) {
        const velm::misc::Rect<int>& r = quads[i].texture->GetRect();
        const float x0 = quads[i].at.X + float(r.X), y0 = quads[i].at.Y + float(r.Y);
        const float x1 = x0 + float(r.Width), y1 = y0 + float(r.Height);
        if (i == 0) minX = x0, minY = y0, maxX = x1, maxY = y1;
        minX = std::min(minX, x0), minY = std::min(minY, y0);
        maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
    }
    return velm::misc::Rect<float>(minX, minY, maxX - minX, maxY - minY);
}

void CCompositePuzzlePieceWidget::RenderOwnLook(CRenderer& renderer) {
    // The placing and tinting of CBaseWidget::Render, without the effects.
    renderer.PushState();
    velm::graphics::CRenderStateGuard state(&renderer);
    Vector<float> offset = m_offset;
    // Unless FlagDrawFloatRect is set, the offset is truncated to whole pixels.
    if (!(m_flags & FlagDrawFloatRect)) offset = Vector<float>(std::trunc(offset.X), std::trunc(offset.Y));
    renderer.ApplyMatrix(m_rotation * velm::misc::MatrixTranslation(offset.X, offset.Y));
    // The widget's colour modulates the colour already set on the renderer.
    Color color = renderer.GetColor();
    color.Modulate(m_color);
    renderer.SetColor(color);
    if (m_flags & FlagClipDraw)
        renderer.SetClipPoly(velm::misc::Poly4FromPoints(Vector<float>(0, 0), Vector<float>(m_size.X, 0), m_size,
                                                         Vector<float>(0, m_size.Y)));
    DrawOwnLook(renderer);
}

void CCompositePuzzlePieceWidget::DoDraw(CRenderer& renderer) {
    // m_ownLookSkipped leaves the own look out of the normal draw, while the base draw still runs.
    if (!m_ownLookSkipped) DrawOwnLook(renderer);
    CWidget::DoDraw(renderer);
    // The debug outline is the axis-aligned box around the widget's polygon, with each corner
    // passed through AdaptPos.
    if (velm::gui::IsDebugRender()) {
        const velm::misc::Poly<4> poly = GetPoly();
        float minX = poly.Points[0].X, maxX = minX, minY = poly.Points[0].Y, maxY = minY;
        for (const auto& p : poly.Points) {
            minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
        }
        const Vector<int> corners[4] = {
            AdaptPos(Vector<int>(int(minX), int(minY))), AdaptPos(Vector<int>(int(maxX), int(minY))),
            AdaptPos(Vector<int>(int(maxX), int(maxY))), AdaptPos(Vector<int>(int(minX), int(maxY)))};
        for (int i = 0; i < 4; ++i) {
            const Vector<int>& a = corners[i];
            const Vector<int>& b = corners[(i + 1) % 4];
            renderer.RenderLine(Vector<float>(float(a.X), float(a.Y)), Vector<float>(float(b.X), float(b.Y)),
                                Color(255, 255, 255, 255));
        }
    }
}

// ---------------------------------------------------------------- aligning

Vector<int> AlignedPlace(const velm::gui::CBaseWidgetPtrT& anchor) {
    // s stays 0 unless the shadow_size setting is read.
    int s = 0;
    DrawSettings().ReadInt(L"shadow_size", s);
    return Vector<int>(int(anchor->GetOffset().X) - s, int(anchor->GetOffset().Y) - s);
}

void AlignPieceWidget(const CCompositePuzzlePieceWidgetPtr& widget, const velm::gui::CBaseWidgetPtrT& anchor) {
    if (!widget || !anchor || !widget->GetPiece()) return;
    const float rt = RotationTime();
    const Vector<int> t = AlignedPlace(anchor);
    const Vector<int> o(int(widget->GetOffset().X), int(widget->GetOffset().Y));
    // An unturned group glides to the target over two rotation steps. A turned one goes back to 0
    // over two steps, about a pivot chosen so the turn ends on the target: for a half turn that is
    // the midpoint of the offset and the target.
    switch (widget->GetPiece()->GetAngleNumber()) {
    case 0:
        widget->AddEffect(new velm::gui::CPositionChangeEffect(Vector<float>(float(t.X), float(t.Y)), 2 * rt, 0,
                                                               nullptr));
        break;
    case 1:
        // With o = (0, 0) and t = (10, 0), the pivot is (5, -5), and unturning one quarter about
        // it brings the offset to (10, 0).
        widget->SetAngleNumber(0, 2, (t.X + t.Y + o.X - o.Y) / 2, (t.Y - t.X + o.X + o.Y) / 2);
        break;
    case 2:
        widget->SetAngleNumber(0, 2, (t.X + o.X) / 2, (t.Y + o.Y) / 2);
        break;
    default:
        // Going to 4 instead of 0 turns forward one quarter. With o = (0, 0) and t = (10, 0), the
        // pivot is (5, 5) and the offset ends at (10, 0).
        widget->SetAngleNumber(4, 2, (t.X + o.X + o.Y - t.Y) / 2, (t.Y + t.X + o.Y - o.X) / 2);
        break;
    }
}

} // namespace kesta
