/*
 * Builds an animation timeline: a frame scale with a draggable thumb for the current frame, and
 * vertically scrolled rows, each a bar of key points at frames joined by span widgets, with a
 * label beside it. Frames map to x as frame times pixels per frame plus the scale offset, and the
 * bars and the scale bar reposition their children from that mapping in their updates. Selection
 * and drag events climb through OnChildAction from key points and spans to their bar, then to the
 * timeline, which clears the other bars' selections, moves the current frame and passes the action
 * to its own parent. Load must run first: it builds the scroll bars, the scale bar and the row
 * containers inside named panels, and without them no rows can be added. Scroll values shift the
 * scale bar and the bar and label containers through ScrollShift and PlaceBars.
 */
#include "gui/timeline_widget.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "graphics/font.h"
#include "graphics/renderer.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

// The hidden and disabled flags together; ShowAndEnable clears both.
const int kShownAndEnabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
// Every edge anchor, set on the background image widget in Load.
const int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// Takes the widget itself: a counted pointer of a derived kind made into a
// temporary CWidgetPtrT here lets the compiler think the widget may be freed.
void ShowAndEnable(CBaseWidget* w) {
    // A null widget is skipped.
    if (w) w->RemFlags(kShownAndEnabled);
}

// The resource manager reached through the image class; every caller here checks it for null
// before use.
core::CResourceManager* Resources() { return graphics::CImage::GetResourceManager(); }

// An attribute read as an int or float: missing keeps the value, empty gives 0.
template <class T>
bool ReadNumber(const core::CSettingsGroup& element, const wchar_t* name, T& value) {
    // An absent attribute returns false and leaves value untouched, so callers keep their
    // defaults.
    if (!element.IsValue(name)) return false;
    // An empty attribute counts as zero: frames_per_second="" sets 0, which Load then turns into
    // 20.
    if (element.GetValue(name).empty()) {
        value = 0;
        return true;
    }
    // If constexpr compiles only the matching call, ReadInt for int and ReadFloat otherwise; the
    // result goes through a local so value is written once, after the read.
    T read = 0;
    if constexpr (std::is_same<T, int>::value)
        element.ReadInt(name, read);
    else
        element.ReadFloat(name, read);
    value = read;
    return true;
}

// Bounds taken wide: a neighbour's frame plus or minus one may leave the int range.
int ClampSwapped(int value, long long lo, long long hi) {
    // Swapped bounds are put in order first: with lo 10 and hi 5, value 7 stays 7 and 12 gives 10.
    if (lo > hi) std::swap(lo, hi);
    // The result lies within the ordered bounds, so the cast back to int is exact whenever both
    // bounds fit in int.
    return (int)std::max(lo, std::min<long long>(value, hi));
}

} // namespace

// ---- thumb ---------------------------------------------------------------------------

CThumbWidget::CThumbWidget(const graphics::CImage& image) : CImageWidget(image, L"thumb", 0, 0) {}

// The thumb is centred on x: a 10-pixel-wide thumb placed at 100 gets offset 95.
void CThumbWidget::SetOffset(float x, float y) { CImageWidget::SetOffset(x - m_size.X * 0.5f, y); }

// A direct press tells the parent scale bar "selected", which starts following the pointer;
// broadcast copies are declined.
bool CThumbWidget::OnMouseDown(const Vector<int>&, MouseButtons, int, bool broadcast) {
    if (broadcast) return false;
    if (m_parent) m_parent->OnChildAction(L"selected", this);
    return true;
}

// ---- selectable items ---------------------------------------------------------------

CTimeLineWidget::CSelectable::CSelectable(const graphics::CImage& image, const std::wstring& id)
    : CButtonWidget(image, CLabelWidgetPtrT(), id, 0, 0) {}

// Records the flag and passes the pressed look for a selected item, the normal look otherwise, as
// both arguments of SetImageState.
void CTimeLineWidget::CSelectable::Select(bool selected) {
    m_selected = selected;
    const int look = selected ? StatePressed : StateNormal;
    SetImageState(look, look);
}

bool CTimeLineWidget::CSelectable::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers,
                                               bool broadcast) {
    // Only a press the button base accepted and left pressed selects the item. The modifiers are
    // stored before OnSelected, so the bar's handler, run inside it, reads this press's modifiers;
    // Control there starts a group drag.
    const bool took = CButtonWidget::OnMouseDown(position, button, modifiers, broadcast);
    if (took && GetButtonState() == StatePressed) {
        m_modifiers = modifiers;
        Select(true);
        OnSelected();
    }
    return took;
}

// Takes every release without running the button base's release handling.
bool CTimeLineWidget::CSelectable::OnMouseUp(const Vector<int>&, MouseButtons, int, bool) { return true; }

// The parent bar reacts to "selected" by clearing its selection and selecting this item.
void CTimeLineWidget::CSelectable::OnSelected() {
    if (m_parent) m_parent->OnChildAction(L"selected", this);
}

// ---- key points ----------------------------------------------------------------------

CTimeLineWidget::CKeyPointWidget::CKeyPointWidget(const graphics::CImage& image) : CSelectable(image, L"keypoint") {}

CTimeLineWidget::CKeyPointWidget::~CKeyPointWidget() {}

// A locked key point ignores every frame change; with notify the parent bar hears "value_changed"
// and raises "key_point_changed" to the timeline.
void CTimeLineWidget::CKeyPointWidget::SetFrame(int frame, bool notify) {
    if (m_lock) return;
    m_frame = frame;
    if (notify && m_parent) m_parent->OnChildAction(L"value_changed", this);
}

// Without a resource manager or texture nothing changes; a found texture replaces any earlier one
// for that state.
void CTimeLineWidget::CKeyPointWidget::AddStateImage(int state, const std::wstring& textureId) {
    core::CResourceManager* resources = Resources();
    const graphics::CAnimatedTexture* texture = resources ? resources->GetTexture(textureId) : nullptr;
    if (texture) m_stateImages[state] = texture;
}

// Centred on x like the thumb, and always placed at y 0 whatever y is passed.
void CTimeLineWidget::CKeyPointWidget::SetOffset(float x, float) { CSelectable::SetOffset(x - m_size.X * 0.5f, 0); }

// Draws the button, then the first frame of the current state's texture centred in the key point:
// a 20-wide key with a 12-wide texture draws it at x 4. No image or no frames draws nothing extra.
void CTimeLineWidget::CKeyPointWidget::DoDraw(graphics::CRenderer& renderer) {
    CSelectable::DoDraw(renderer);
    auto found = m_stateImages.find(m_state);
    if (found == m_stateImages.end() || !found->second || found->second->Frames.empty()) return;
    const graphics::CAnimatedTexture& texture = *found->second;
    renderer.RenderTexture(&texture.Frames[0].Texture, (m_size.X - (float)texture.GetWidth()) * 0.5f,
                           (m_size.Y - (float)texture.GetHeight()) * 0.5f, graphics::Color(255, 255, 255, 255));
}

// ---- animation spans -------------------------------------------------------------------

CTimeLineWidget::CAnimationWidget::CAnimationWidget(const CKeyPointWidgetPtrT& left, const CKeyPointWidgetPtrT& right,
                                                    const graphics::CImage& normal, const graphics::CImage& assigned)
    : CSelectable(graphics::CImage(), L"animation"), m_left(left), m_right(right), m_normal(normal),
      m_assigned_image(assigned) {}

CTimeLineWidget::CAnimationWidget::~CAnimationWidget() {}

// Both ends and both span images must exist; otherwise placement and image changes are skipped.
bool CTimeLineWidget::CAnimationWidget::HasImages() const {
    return m_left && m_right && m_normal.GetTexture() && m_assigned_image.GetTexture();
}

// The flag is mirrored into the left key point's interpolate flag, which DoUpdate reads back on
// every update.
void CTimeLineWidget::CAnimationWidget::SetAssigned(bool assigned) {
    m_assigned = assigned;
    if (m_left) m_left->SetInterpolate(assigned);
    UpdateImages();
}

void CTimeLineWidget::CAnimationWidget::UpdatePlacement() {
    if (!HasImages()) return;
    // The span runs from the left key point's offset to the right one's; a zero, negative or NaN
    // width becomes 0.001 so the size stays positive.
    float width = m_right->GetOffset().X - m_left->GetOffset().X;
    if (!(width > 0)) width = 0.001f;
    const graphics::CImage& image = m_assigned ? m_assigned_image : m_normal;
    const float height = (float)image.GetTextureSize().Y;
    // The left edge is the left key point's centre, since a key point's offset is its centre minus
    // half its width.
    SetOffset(m_left->GetOffset().X + m_left->GetSize().X * 0.5f, 0);
    // Placed every frame: the size (and the relayout it brings) only when it changed.
    if (m_size.X != width || m_size.Y != height) SetSize(width, height);
}

void CTimeLineWidget::CAnimationWidget::UpdateImages() {
    if (!HasImages()) return;
    // New state images are set first, then Select applies the pressed or normal look over them.
    SetStateImages(m_assigned ? m_assigned_image : m_normal);
    Select(m_selected);
}

// Each update follows the key points' positions and picks up an interpolate change made on the
// left key point elsewhere, swapping the span's image to match.
void CTimeLineWidget::CAnimationWidget::DoUpdate() {
    CSelectable::DoUpdate();
    UpdatePlacement();
    if (m_left && m_left->IsInterpolate() != m_assigned) {
        m_assigned = m_left->IsInterpolate();
        UpdateImages();
    }
}

// ---- rows ------------------------------------------------------------------------------

CTimeLineWidget::CAnimationBarWidget::CAnimationBarWidget(CTimeLineWidget* timeline, const std::wstring& imageId,
                                                          int userData)
    : CImageWidget(imageId, L"animation_bar", 0, BroadcastOnMouseMove | BroadcastOnMouseUp), m_timeline(timeline),
      m_userData(userData) {}

CTimeLineWidget::CAnimationBarWidget::~CAnimationBarWidget() {}

// Bars report to the timeline pointer given at construction, not to m_parent, which is the bar
// container.
void CTimeLineWidget::CAnimationBarWidget::RaiseToTimeline(const wchar_t* action, CWidget* sender) {
    if (m_timeline) m_timeline->OnChildAction(action, sender);
}

// Key points stay sorted by frame with no two on one frame: an existing key point at the frame is
// returned as it is, ignoring interpolate and userValue.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::InsertKeyPoint(int frame, bool interpolate,
                                                                                      int userValue) {
    // Stops at the first key point past the frame, which is where the new one is inserted.
    auto stop = m_keyPoints.begin();
    for (; stop != m_keyPoints.end(); ++stop) {
        if ((*stop)->GetFrame() == frame) return stop->get();
        if ((*stop)->GetFrame() > frame) break;
    }
    const std::wstring keyImage = m_timeline ? m_timeline->GetImageId(L"keypoint") : std::wstring();
    CKeyPointWidgetPtrT key(new CKeyPointWidget(graphics::CImage(keyImage)));
    key->SetUserValue(userValue);
    key->SetInterpolate(interpolate);
    // notify is false, so building a key point raises no "value_changed".
    key->SetFrame(frame, false);
    // Placed right away so the span built below measures from real offsets; the bar's DoUpdate
    // repeats this on every update.
    if (m_timeline) key->SetOffset(m_timeline->GetPosByFrame(frame), 0);
    m_keyPoints.insert(stop, key);
    AddWidget(key);

    // Spans join neighbouring key points, so from the second key point on each insert adds one
    // span, and m_animations is kept in left-to-right order.
    if (m_keyPoints.size() > 1) {
        // The default pair, the first two key points, is used when the new key point joins a
        // single one and no span exists yet.
        CKeyPointWidgetPtrT left = m_keyPoints.front(), right = *std::next(m_keyPoints.begin());
        auto at = m_animations.end();
        bool placed = false;
        for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
            CAnimationWidget& span = **it;
            // A span starting after the frame means the new key point lies before every span: it
            // links to that span's left end and goes ahead of it. Spans 10–20 and 20–30 with a new
            // key at 5 get a span 5–10 first.
            if (span.GetLeft()->GetFrame() > frame) {
                left = key;
                right = span.GetLeftPtr();
                at = it;
                placed = true;
                break;
            }
            // A key point inside a span splits it: the old span now starts at the new key point,
            // and the new span covers the left part, inserted before it. Span 10–30 with a key at
            // 20 becomes 10–20 then 20–30.
            if (span.GetLeft()->GetFrame() < frame && frame < span.GetRight()->GetFrame()) {
                left = span.GetLeftPtr();
                right = key;
                span.SetLeft(key);
                at = it;
                placed = true;
                break;
            }
        }
        // Past the last span the new span links the last right end to the new key point and is
        // appended, since at is still end().
        if (!placed && !m_animations.empty() && frame > m_animations.back()->GetRight()->GetFrame()) {
            left = m_animations.back()->GetRightPtr();
            right = key;
        }
        const std::wstring normal = m_timeline ? m_timeline->GetImageId(L"anim_normal") : std::wstring();
        const std::wstring assigned = m_timeline ? m_timeline->GetImageId(L"anim_assigned") : std::wstring();
        CAnimationWidgetPtrT span(
            new CAnimationWidget(left, right, graphics::CImage(normal), graphics::CImage(assigned)));
        span->UpdatePlacement();
        span->UpdateImages();
        m_animations.insert(at, span);
        AddWidget(span);
    }
    // Layers are renumbered after every insert so they follow the new order.
    UpdateLayers();
    return key.get();
}

// False for a key point not on this bar. Removing an end key point drops the span at that end;
// removing an inner one stretches the span ending at it over the next span, which is dropped:
// spans 10–20 and 20–30 lose 20 and leave 10–30.
bool CTimeLineWidget::CAnimationBarWidget::RemoveKeyPoint(CKeyPointWidget* keyPoint) {
    auto found = std::find_if(m_keyPoints.begin(), m_keyPoints.end(),
                              [&](const CKeyPointWidgetPtrT& k) { return k.get() == keyPoint; });
    if (found == m_keyPoints.end()) return false;
    auto dropSpan = [&](AnimationListT::iterator span) {
        RemoveWidget(*span);
        m_animations.erase(span);
    };
    // A lone key point has no span to give up.
    if (!m_animations.empty()) {
        if (found == m_keyPoints.begin()) {
            dropSpan(m_animations.begin());
        } else if (std::next(found) == m_keyPoints.end()) {
            dropSpan(std::prev(m_animations.end()));
        } else {
            auto ending = std::find_if(m_animations.begin(), m_animations.end(),
                                       [&](const CAnimationWidgetPtrT& s) { return s->GetRight() == keyPoint; });
            // Nothing changes when no span ends at the key point or no span follows it.
            if (ending != m_animations.end() && std::next(ending) != m_animations.end()) {
                auto next = std::next(ending);
                (*ending)->SetRight((*next)->GetRightPtr());
                dropSpan(next);
            }
        }
    }
    // Removing the selected key point clears every selection on the bar and ends the drag, so
    // m_selected stops pointing at it.
    if (m_selected == keyPoint) {
        ClearSelection();
        m_dragging = false;
    }
    // The key point leaves the list last, since the span search above compares against it.
    RemoveWidget(*found);
    m_keyPoints.erase(found);
    return true;
}

// Removes every span and key point child and resets selection and drag state; the bar stays in its
// row.
void CTimeLineWidget::CAnimationBarWidget::Clear() {
    for (const auto& span : m_animations) RemoveWidget(span);
    for (const auto& key : m_keyPoints) RemoveWidget(key);
    m_animations.clear();
    m_keyPoints.clear();
    m_selected = nullptr;
    m_previous.reset();
    m_next.reset();
    m_groupOffsets.clear();
    m_dragging = false;
}

// Linear search by exact frame; null when no key point sits there.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetKeyPointByFrame(int frame) {
    for (const auto& key : m_keyPoints)
        if (key->GetFrame() == frame) return key.get();
    return nullptr;
}

// Shares the non-const search, which modifies nothing.
const CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetKeyPointByFrame(int frame) const {
    return const_cast<CAnimationBarWidget*>(this)->GetKeyPointByFrame(frame);
}

// The last key point at or before the frame, relying on the sorted order: with keys at 0, 10 and
// 20, frame 15 gives 10 and frame -1 gives null.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetNearestKeyPointByFrame(int frame) {
    CKeyPointWidget* nearest = nullptr;
    for (const auto& key : m_keyPoints) {
        if (key->GetFrame() > frame) break;
        nearest = key.get();
    }
    return nearest;
}

const CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::CAnimationBarWidget::GetNearestKeyPointByFrame(
    int frame) const {
    return const_cast<CAnimationBarWidget*>(this)->GetNearestKeyPointByFrame(frame);
}

// The first span that reports itself selected, or null.
CTimeLineWidget::CAnimationWidget* CTimeLineWidget::CAnimationBarWidget::GetSelectedAnimation() const {
    for (const auto& span : m_animations)
        if (span->IsSelected()) return span.get();
    return nullptr;
}

// Deselects every key point and span; the drag flag and neighbour pointers stay as they are.
void CTimeLineWidget::CAnimationBarWidget::ClearSelection() {
    for (const auto& key : m_keyPoints) key->Select(false);
    for (const auto& span : m_animations) span->Select(false);
    m_selected = nullptr;
}

// Spans are numbered from 100 and key points from 200, in list order, so with fewer than 100 spans
// every key point has a higher layer than every span.
void CTimeLineWidget::CAnimationBarWidget::UpdateLayers() {
    int layer = 100;
    for (const auto& span : m_animations) span->SetLayer(layer++);
    layer = 200;
    for (const auto& key : m_keyPoints) key->SetLayer(layer++);
}

// Records the selected key point's neighbours, which bound the drag, and for a group drag the
// frame distance of each later key point: with the selected at 10 and later keys at 15 and 30 the
// offsets are 5 and 20, kept wide so the subtraction cannot overflow.
void CTimeLineWidget::CAnimationBarWidget::BeginKeyPointDrag(bool group) {
    m_previous.reset();
    m_next.reset();
    m_groupOffsets.clear();
    auto at = std::find_if(m_keyPoints.begin(), m_keyPoints.end(),
                           [&](const CKeyPointWidgetPtrT& k) { return k.get() == m_selected; });
    if (at == m_keyPoints.end()) return;
    if (at != m_keyPoints.begin()) m_previous = *std::prev(at);
    if (std::next(at) != m_keyPoints.end()) m_next = *std::next(at);
    if (!group) return;
    for (const auto& key : m_keyPoints)
        if (key->GetFrame() > m_selected->GetFrame())
            m_groupOffsets.push_back((long long)key->GetFrame() - m_selected->GetFrame());
}

// A key point press clears the bar, selects it, prepares a drag (a group drag when Control was
// held) and tells the timeline; a span press only selects the span. Key point frame changes go up
// as "key_point_changed" with the key point itself as sender.
void CTimeLineWidget::CAnimationBarWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (!sender) return;
    if (action == L"selected") {
        ClearSelection();
        if (CKeyPointWidget* key = dynamic_cast<CKeyPointWidget*>(sender)) {
            key->Select(true);
            m_selected = key;
            BeginKeyPointDrag((key->GetSelectModifiers() & ControlPressed) != 0);
            m_dragging = true;
            RaiseToTimeline(L"key_point_selected", this);
        } else if (CAnimationWidget* span = dynamic_cast<CAnimationWidget*>(sender)) {
            span->Select(true);
            RaiseToTimeline(L"animation_selected", this);
        }
    } else if (action == L"value_changed" && dynamic_cast<CKeyPointWidget*>(sender)) {
        RaiseToTimeline(L"key_point_changed", sender);
    }
}

// Only broadcast moves drive the drag, as asked for by the constructor's broadcast flags.
bool CTimeLineWidget::CAnimationBarWidget::OnMouseMove(const Vector<int>& position, int, bool broadcast) {
    if (!broadcast) return false;
    if (!m_dragging || !m_selected || !m_timeline) return true;
    // The dragged key point stays strictly between its neighbours, or within 0 and the last frame
    // at the ends: neighbours at 10 and 20 allow 11 to 19. Adjacent neighbours give lo above hi;
    // ClampSwapped swaps them and the order check below then refuses a frame on a neighbour.
    const long long lo = m_previous ? m_previous->GetFrame() + 1LL : 0;
    const long long hi = m_next ? m_next->GetFrame() - 1LL : m_timeline->GetTotalFrames() - 1LL;
    const int frame = ClampSwapped(m_timeline->GetFrameByPos((float)position.X), lo, hi);
    CKeyPointWidget* dragged = m_selected;
    // An unchanged frame raises no events.
    if (frame == dragged->GetFrame()) return true;

    // Where every key point would go; a step that would put a key point on or
    // past its neighbour (a follower meeting a locked key point) is dropped,
    // so the frames stay ordered and distinct.
    auto at = std::find_if(m_keyPoints.begin(), m_keyPoints.end(),
                           [&](const CKeyPointWidgetPtrT& k) { return k.get() == dragged; });
    {
        std::vector<long long> frames;
        auto offset = m_groupOffsets.begin();
        bool after = false;
        for (auto it = m_keyPoints.begin(); it != m_keyPoints.end(); ++it) {
            const CKeyPointWidget& key = **it;
            long long f = key.GetFrame();
            // Locked key points keep their frame; the dragged one takes frame, and each later one
            // takes its recorded offset plus frame in list order. Offsets 5 and 20 with a drag to
            // 12 send the followers to 17 and 32.
            if (it == at) {
                if (!key.IsLock()) f = frame;
                after = true;
            } else if (after && offset != m_groupOffsets.end()) {
                if (!key.IsLock()) f = *offset + frame;
                ++offset;
            }
            if (!frames.empty() && f <= frames.back()) return true;
            if (f > INT_MAX) return true;  // a follower would leave the frames there are
            frames.push_back(f);
        }
    }

    // Frames are written only after the whole check passed; each SetFrame on an unlocked key point
    // notifies, so the timeline hears one "key_point_changed" per moved key point.
    dragged->SetFrame(frame, true);
    if (!m_groupOffsets.empty() && at != m_keyPoints.end()) {
        auto it = std::next(at);
        for (long long offset : m_groupOffsets) {
            if (it == m_keyPoints.end()) break;
            CKeyPointWidgetPtrT follower = *it++;
            // Each follower is briefly the selected key point, with the selected look, while its
            // frame is set and its change event runs; the dragged key point takes both back
            // afterwards.
            m_selected = follower.get();
            follower->Select(true);
            follower->SetFrame((int)(offset + frame), true);
            follower->Select(false);
        }
        m_selected = dragged;
        dragged->Select(true);
    }
    return true;
}

// Any broadcast release ends a drag and raises "key_point_changing_ended" with m_selected as
// sender; the timeline ignores it when that is null.
bool CTimeLineWidget::CAnimationBarWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers,
                                                     bool broadcast) {
    if (!broadcast) return false;
    if (m_dragging) {
        RaiseToTimeline(L"key_point_changing_ended", m_selected);
        m_dragging = false;
    }
    return CImageWidget::OnMouseUp(position, button, modifiers, broadcast);
}

// Key points follow the frame-to-x mapping on every update, so a changed scale offset or pixels
// per frame moves them.
void CTimeLineWidget::CAnimationBarWidget::DoUpdate() {
    if (!m_timeline) return;
    for (const auto& key : m_keyPoints) key->SetOffset(m_timeline->GetPosByFrame(key->GetFrame()), key->GetOffset().Y);
}

// ---- the scale ---------------------------------------------------------------------------

CTimeLineWidget::CScaleDrawerWidget::CScaleDrawerWidget(CTimeLineWidget* timeline)
    : CWidget(L"drawer", 0, 0), m_timeline(timeline) {}

// Formats seconds as mm:ss with truncation: 75.9 gives 01:15; minutes do not wrap, so 3600 seconds
// gives 60:00.
std::wstring CTimeLineWidget::CScaleDrawerWidget::FormatTime(float seconds) {
    const int minutes = misc::TruncateToInt(seconds / 60);
    const int secs = (misc::TruncateToInt(seconds) % 3600) % 60;
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d", minutes, secs);
    return text;
}

// Frames between labels: the whole seconds a label needs, plus one. At 20 fps and 5 pixels per
// frame a second is 100 pixels, so a 40-pixel label gives (0 + 1) × 20 = 20 frames.
int CTimeLineWidget::CScaleDrawerWidget::LabelStep(int framesPerSecond, float pixelsPerFrame, int labelWidth) {
    // Below one pixel per second the labels would divide by zero.
    const int perSecond = std::max(1, misc::TruncateToInt((float)framesPerSecond * pixelsPerFrame));
    return misc::TruncateToInt(((double)(labelWidth / perSecond) + 1) * framesPerSecond);
}

// Draws one tick per visible frame: a half-height tick and a time label every step frames, a
// third-height tick otherwise.
void CTimeLineWidget::CScaleDrawerWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    if (!m_timeline) return;
    const graphics::CFont* font = m_timeline->GetFont();
    const int fps = std::max(1, m_timeline->GetFramesPerSecond());
    const float ppf = m_timeline->GetPixelsPerFrame();
    const int labelWidth = font ? font->GetStringWidth(L"00:00") : 0;
    const int step = std::max(1, LabelStep(fps, ppf, labelWidth));
    // Frames a label spans (40 pixels at 5 per frame is 8); the loop starts that many frames
    // before the first visible one so labels centred just left of view still draw, without their
    // ticks.
    const int covered = labelWidth / std::max(1, misc::TruncateToInt(ppf));
    const graphics::Color white(255, 255, 255, 255);
    // The loop ends at the lower of the total frames and the last visible frame.
    const int end = std::min(m_timeline->GetTotalFrames(), m_last);
    const float h = m_size.Y;
    for (int f = (int)std::max(0LL, (long long)m_first - covered); f < end; ++f) {
        // x is measured from the drawer's own origin, which Load offsets by the scale offset.
        const float x = (float)f * ppf;
        if (f % step == 0) {
            if (f >= m_first) renderer.RenderLine(Vector<float>(x, 0), Vector<float>(x, h * 0.5f), white);
            if (font) {
                const std::wstring text = FormatTime((float)f / (float)fps);
                renderer.RenderString(font, text, x - (float)font->GetStringWidth(text) * 0.5f, h * 0.5f, JustifyLeft,
                                      JustifyTop, 1.0f, white, graphics::Color(0, 0, 0, 0));
            }
        } else if (f >= m_first) {
            renderer.RenderLine(Vector<float>(x, 0), Vector<float>(x, h / 3), white);
        }
    }
}

CTimeLineWidget::CScaleBarWidget::CScaleBarWidget(CTimeLineWidget* timeline, const std::wstring& imageId)
    : CImageWidget(imageId, L"scale_bar", 0, BroadcastOnMouseMove | BroadcastOnMouseUp), m_timeline(timeline) {}

CTimeLineWidget::CScaleBarWidget::~CScaleBarWidget() {}

// Builds the drawer, offset and shortened by the scale offset, and the thumb from thumb_image,
// shown and enabled. Sizes come from the bar's current size, so SetSize must come first, as in the
// timeline's Load.
void CTimeLineWidget::CScaleBarWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup&) {
    const float s = m_timeline ? m_timeline->GetScaleOffset() : 0.0f;
    CWidgetPtrT drawer(new CScaleDrawerWidget(m_timeline));
    drawer->SetSize(m_size.X - s, m_size.Y);
    drawer->SetOffset(s, 0);
    m_thumb = new CThumbWidget(graphics::CImage(element.GetValue(L"thumb_image")));
    m_thumb->SetOffset(s, 0);
    ShowAndEnable(m_thumb.get());
    AddWidget(drawer);
    AddWidget(m_thumb);
}

// Resizing the bar gives its drawer the same size.
void CTimeLineWidget::CScaleBarWidget::SetSize(float width, float height) {
    CImageWidget::SetSize(width, height);
    if (CWidgetPtrT drawer = GetWidget(L"drawer")) drawer->SetSize(width, height);
}

// Moving the bar, as horizontal scrolling does, recomputes the frames the drawer draws.
void CTimeLineWidget::CScaleBarWidget::SetOffset(float x, float y) {
    CImageWidget::SetOffset(x, y);
    UpdateVisibleFrames();
}

// a is how far the bar is moved left; f is that distance past the panel's x and the scale offset,
// kept within 0 and the bar width less both, in frames. first rounds f up unless within 0.001 of a
// whole frame; last adds the frames the panel width plus c covers. With 5 pixels per frame, panel
// x and scale offset 0, the bar at -52 and a 400-wide panel: f = 10.4, first = 11, c = 0, last =
// 91.
void CTimeLineWidget::CScaleBarWidget::UpdateVisibleFrames() {
    if (!m_timeline || !m_timeline->GetScalePanel()) return;
    const CWidgetPtrT panel = m_timeline->GetScalePanel();
    const float ppf = m_timeline->GetPixelsPerFrame();
    const float a = -m_offset.X;
    const float s = m_timeline->GetScaleOffset();
    const float px = panel->GetOffset().X;
    const float c = std::max(0.0f, std::min(a, px + s));
    const float f = std::max(0.0f, std::min(a - px - s, m_size.X - px - s)) / ppf;
    int first = misc::TruncateToInt(f);
    if (f - (float)first >= 0.001f && first < INT_MAX) ++first;
    const int last = misc::TruncateToInt((double)first + misc::TruncateToInt((panel->GetSize().X + c) / ppf));
    if (CScaleDrawerWidget* drawer = dynamic_cast<CScaleDrawerWidget*>(GetWidget(L"drawer").get()))
        drawer->SetVisibleFrames(first, last);
}

// Each update moves the thumb to the current frame's x, centred by the thumb's SetOffset.
void CTimeLineWidget::CScaleBarWidget::DoUpdate() {
    if (m_thumb && m_timeline) m_thumb->SetOffset(m_timeline->GetPosByFrame(m_timeline->GetCurrentFrame()), 0);
}

// Clamps the pointer's frame to 0 through total-1 and makes it current with notification, so the
// timeline's parent hears "value_changed". With no frames the bounds 0 and -1 are swapped to -1
// through 0.
void CTimeLineWidget::CScaleBarWidget::FollowPointer(const Vector<int>& position) {
    if (!m_timeline) return;
    const int frame =
        ClampSwapped(m_timeline->GetFrameByPos((float)position.X), 0, m_timeline->GetTotalFrames() - 1LL);
    m_timeline->SetCurrentFrame(frame, true);
}

// The base handler always runs; a direct press then jumps the current frame to the pointer and
// starts dragging, whatever the base returned.
bool CTimeLineWidget::CScaleBarWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers,
                                                   bool broadcast) {
    const bool taken = CImageWidget::OnMouseDown(position, button, modifiers, broadcast);
    if (broadcast) return taken;
    FollowPointer(position);
    m_dragging = true;
    return true;
}

// A press on the thumb also starts a drag, so later broadcast moves follow the pointer.
void CTimeLineWidget::CScaleBarWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (action == L"selected" && sender && sender->GetId() == L"thumb") m_dragging = true;
}

// Broadcast moves keep following the pointer while dragging, wherever it is.
bool CTimeLineWidget::CScaleBarWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    if (!broadcast) return false;
    if (m_dragging) FollowPointer(position);
    CImageWidget::OnMouseMove(position, modifiers, broadcast);
    return true;
}

// Any broadcast release ends the drag.
bool CTimeLineWidget::CScaleBarWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers,
                                                 bool broadcast) {
    if (!broadcast) return false;
    m_dragging = false;
    CImageWidget::OnMouseUp(position, button, modifiers, broadcast);
    return true;
}

// ---- the timeline ----------------------------------------------------------------------------

CTimeLineWidget::CTimeLineWidget(const std::wstring& id, int totalFrames, int framesPerSecond, float pixelsPerFrame)
    : CWidget(id, 0, BroadcastOnMouseMove | BroadcastOnMouseUp), m_totalFrames(totalFrames),
      // Zero frames per second or pixels per frame would divide by zero: the
      // defaults that loading would give stand in.
      m_framesPerSecond(framesPerSecond != 0 ? framesPerSecond : 20),
      m_pixelsPerFrame(pixelsPerFrame > 0 ? pixelsPerFrame : 5.0f) {}

CTimeLineWidget::~CTimeLineWidget() {}

// Timeline events go to the parent with the timeline as sender.
void CTimeLineWidget::Raise(const wchar_t* action) {
    if (m_parent) m_parent->OnChildAction(action, this);
}

// Stores the frame as given, without clamping; only notify raises "value_changed".
void CTimeLineWidget::SetCurrentFrame(int frame, bool notify) {
    m_currentFrame = frame;
    if (notify) Raise(L"value_changed");
}

// Computed wide and limited to the int range: frames and times come from scripts and data.
int CTimeLineWidget::FrameToTime(int frame) const {
    // 1000 / fps is integer division first: at 30 fps a frame counts 33 ms, so frame 30 gives 990.
    return misc::TruncateToInt((double)frame * (1000 / m_framesPerSecond));
}

int CTimeLineWidget::TimeToFrame(int milliseconds) const {
    // The product is taken in long long, then divided by 1000 in integers: 1500 ms at 20 fps is
    // 30000 / 1000 = 30 frames, and partial frames truncate toward zero.
    return misc::TruncateToInt((double)(((long long)milliseconds * m_framesPerSecond) / 1000));
}

// Inverse of GetPosByFrame, truncated toward zero: with scale offset 10 and 5 pixels per frame, x
// 37 gives frame 5, and every x between 5 and 15 gives 0.
int CTimeLineWidget::GetFrameByPos(float x) const { return misc::TruncateToInt((x - m_scaleOffset) / m_pixelsPerFrame); }

float CTimeLineWidget::GetPosByFrame(int frame) const { return (float)frame * m_pixelsPerFrame + m_scaleOffset; }

// Empty for a role Load did not set.
std::wstring CTimeLineWidget::GetImageId(const std::wstring& role) const {
    auto found = m_imageIds.find(role);
    return found == m_imageIds.end() ? std::wstring() : found->second;
}

float CTimeLineWidget::ContentWidth() const { return (float)m_totalFrames * m_pixelsPerFrame + m_scaleOffset; }

// Every row is taken as high as the first.
float CTimeLineWidget::ContentHeight() const {
    return m_rows.empty() ? 0.0f : (float)m_rows.size() * m_rows.front().first->GetSize().Y;
}

// Maps the scroll value from its range onto the content width: maximum 110, value 11 and width 550
// give 55 pixels.
float CTimeLineWidget::ScrollShift() const {
    // A zero maximum would divide by zero: nothing to scroll then.
    if (!m_horizontal || m_horizontal->GetMaxValue() == 0) return 0;
    return ContentWidth() * m_horizontal->GetValue() / m_horizontal->GetMaxValue();
}

// Reads settings, adds the background, loads the children, then wires the named panels. length is
// in seconds, so 3 at 20 fps gives 60 frames; missing attributes keep the current values.
void CTimeLineWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    int length = 0;
    ReadNumber(element, L"length", length);
    float step = 0;
    // Frames need a positive width: a zero or empty step keeps the one we had.
    if (ReadNumber(element, L"step_line", step) && step > 0) m_pixelsPerFrame = step;
    ReadNumber(element, L"frames_per_second", m_framesPerSecond);
    ReadNumber(element, L"scale_offset", m_scaleOffset);
    // draggable is set only by the exact text "true"; any other present value clears it.
    if (element.IsValue(L"draggable")) m_draggable = element.GetValue(L"draggable") == L"true";
    if (m_framesPerSecond == 0) m_framesPerSecond = 20;
    m_totalFrames = misc::TruncateToInt((double)length * m_framesPerSecond);
    core::CResourceManager* resources = Resources();
    m_font = resources ? resources->GetFont(element.GetValue(L"font")) : nullptr;

    // Image ids by role, read through GetImageId when bars, key points and spans are built.
    m_imageIds.clear();
    m_imageIds[L"keypoint"] = element.GetValue(L"keypoint_image");
    m_imageIds[L"anim_normal"] = element.GetValue(L"anim_image_normal");
    m_imageIds[L"anim_assigned"] = element.GetValue(L"anim_image_assigned");
    m_imageIds[L"anim_bar"] = element.GetValue(L"anim_bar_image");

    // The background is added before the children load and sized after, as a box image at the
    // timeline's full size.
    CImageWidgetPtrT background(new CImageWidget(element.GetValue(L"back_image"), L"", 0, 0));
    graphics::CImage& image = background->GetImage();
    image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    background->SetAnchors(kAllAnchors);
    AddWidget(background);

    CWidget::Load(element, templates);
    background->SetSize(m_size.X, m_size.Y);

    CWidgetPtrT close = GetWidget(L"button_close", false);
    CWidgetPtrT labels = GetWidget(L"panel_labels", true);
    CWidgetPtrT main = GetWidget(L"panel_main", true);
    CWidgetPtrT scale = GetWidget(L"panel_scale", true);
    CWidgetPtrT animations = GetWidget(L"panel_animations", true);
    // Without its panels the timeline stays unloaded: no rows can be added.
    if (!close || !labels || !main || !scale || !animations) return;
    // The close button sits at the top-right corner.
    close->SetOffset(m_size.X - close->GetSize().X, 0);

    m_vertical = new CScrollWidget();
    m_vertical->Load(element.GetChild(L"vertical_scroll"), templates);
    // The vertical bar sits at the right edge, just under the scale row.
    m_vertical->SetOffset(m_size.X - m_vertical->GetSize().X, scale->GetSize().Y);
    m_vertical->SetMouseWheelK(0);
    AddWidget(m_vertical);

    // The main panel ends at whichever of the close button and vertical bar starts further left;
    // its height is trimmed below by the horizontal bar.
    const float leftmost = std::min(close->GetOffset().X, m_vertical->GetOffset().X);
    main->SetSize(leftmost - main->GetOffset().X, m_size.Y);
    ShowAndEnable(main.get());
    main->AddFlags(FlagClipDraw);
    scale->SetSize(main->GetSize().X - scale->GetOffset().X, scale->GetSize().Y);

    m_horizontal = new CScrollWidget();
    m_horizontal->Load(element.GetChild(L"horizontal_scroll"), templates);
    // The horizontal bar sits at the bottom, aligned with the scale and as wide.
    m_horizontal->SetOffset(scale->GetOffset().X + main->GetOffset().X, m_size.Y - m_horizontal->GetSize().Y);
    m_horizontal->SetSize(scale->GetSize().X, m_horizontal->GetSize().Y);
    m_horizontal->SetMouseWheelK(0);
    AddWidget(m_horizontal);
    main->SetSize(main->GetSize().X, main->GetSize().Y - m_horizontal->GetSize().Y);
    m_vertical->SetSize(m_vertical->GetSize().X, main->GetSize().Y - scale->GetSize().Y);
    // The animations panel fills the main panel below the scale row.
    animations->SetOffset(0, scale->GetSize().Y);
    animations->SetSize(main->GetSize().X, main->GetSize().Y - animations->GetOffset().Y);

    m_scalePanel = scale;
    // The scale takes presses: its panel must pass them on.
    ShowAndEnable(scale.get());
    // The scale bar gets the scale panel's size before its Load, which sizes the drawer from it.
    m_scaleBar = new CScaleBarWidget(this, element.GetValue(L"scale_bar_image"));
    m_scaleBar->SetSize(scale->GetSize().X, scale->GetSize().Y);
    ShowAndEnable(m_scaleBar.get());
    m_scaleBar->Load(element, templates);
    scale->AddWidget(m_scaleBar);
    ShowAndEnable(animations.get());
    animations->AddFlags(FlagClipDraw);

    // Bars and labels go into containers that PlaceBars moves for scrolling, inside the clipped
    // animations and labels panels.
    m_barContainer = new CWidget(L"", 0, 0);
    animations->AddWidget(m_barContainer);
    // The labels panel lines up with the animations panel, left of the main panel.
    labels->SetOffset(0, animations->GetOffset().Y);
    labels->SetSize(main->GetOffset().X, animations->GetSize().Y);
    ShowAndEnable(labels.get());
    labels->AddFlags(FlagClipDraw);
    m_labelContainer = new CWidget(L"", 0, 0);
    m_labelContainer->SetSize(main->GetOffset().X, 0);
    labels->AddWidget(m_labelContainer);

    // Sizes, scroll ranges and positions are set once here; later changes go through the same
    // calls.
    UpdateSizes();
    UpdateVerticalScroll();
    UpdateHorizontalScroll();
    ScrollScale();
    PlaceBars();
}

// The range is in frames: the scale offset in frames plus the total. The value resets to 0,
// scrolling back to the start, and the page is the scale panel's width in frames.
void CTimeLineWidget::UpdateHorizontalScroll() {
    if (!m_horizontal) return;
    const float maximum = m_scaleOffset / m_pixelsPerFrame + (float)m_totalFrames;
    m_horizontal->SetMaxValue(maximum);
    m_horizontal->SetButtonValue(maximum / 20);
    m_horizontal->SetValue(0);
    if (m_scalePanel) m_horizontal->SetPageSize(m_scalePanel->GetSize().X / m_pixelsPerFrame);
}

// With no rows the bar keeps its old range. One button step is one row; the range is the content
// height in pixels, and the value resets to the top.
void CTimeLineWidget::UpdateVerticalScroll() {
    if (!m_vertical || m_rows.empty()) return;
    m_vertical->SetButtonValue(m_rows.front().first->GetSize().Y);
    m_vertical->SetMaxValue(ContentHeight());
    m_vertical->SetValue(0);
    if (CWidgetPtrT animations = GetWidget(L"panel_animations", true))
        m_vertical->SetPageSize(animations->GetSize().Y);
}

// The scale bar is as wide as the content and shifted left by the scroll, and its SetOffset
// refreshes the drawer's visible frames.
void CTimeLineWidget::ScrollScale() {
    if (!m_scaleBar) return;
    const float w = ContentWidth();
    m_scaleBar->SetSize(w, m_scaleBar->GetSize().Y);
    m_scaleBar->SetOffset(-ScrollShift(), m_scaleBar->GetOffset().Y);
}

// Every bar spans the content width; each label takes its bar's height and the label container's
// width.
void CTimeLineWidget::UpdateSizes() {
    if (!m_barContainer || !m_labelContainer) return;
    const float w = ContentWidth(), h = ContentHeight();
    m_barContainer->SetSize(w, h);
    m_labelContainer->SetSize(m_labelContainer->GetSize().X, h);
    for (const auto& row : m_rows) {
        row.first->SetSize(w, row.first->GetSize().Y);
        row.second->SetSize(m_labelContainer->GetSize().X, row.first->GetSize().Y);
    }
}

// Shifts both containers by the scroll values and stacks the rows from y 0 in order. Content 300
// high with vertical maximum 300 and value 60 moves both containers up 60; the bar container also
// starts at the scale panel's x.
void CTimeLineWidget::PlaceBars() {
    if (!m_vertical || !m_barContainer || !m_labelContainer) return;
    const float xShift = -ScrollShift();
    const float maximum = m_vertical->GetMaxValue();
    const float yShift = maximum == 0 ? 0.0f : -ContentHeight() * m_vertical->GetValue() / maximum;
    m_barContainer->SetOffset((m_scalePanel ? m_scalePanel->GetOffset().X : 0.0f) + xShift, yShift);
    m_labelContainer->SetOffset(0, yShift);
    float y = 0;
    for (const auto& row : m_rows) {
        row.first->SetOffset(0, y);
        row.second->SetOffset(0, y);
        y += row.first->GetSize().Y;
    }
}

// Null before a complete Load. Row height comes from the panel_animation_bar widget, 0 when it is
// missing; the width is set by UpdateSizes.
CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::AddAnimationBar(const std::wstring& label, int userData) {
    if (!m_barContainer || !m_labelContainer) return nullptr;
    CWidgetPtrT rowTemplate = GetWidget(L"panel_animation_bar", true);
    const float rowHeight = rowTemplate ? rowTemplate->GetSize().Y : 0.0f;
    CAnimationBarWidgetPtrT bar(new CAnimationBarWidget(this, GetImageId(L"anim_bar"), userData));
    bar->SetSize(0, rowHeight);
    ShowAndEnable(bar.get());
    m_barContainer->AddWidget(bar);
    // The label uses the timeline's font, centred in its row.
    CLabelWidgetPtrT text(new CLabelWidget(m_font, label));
    text->SetJustifications(JustifyCenterH, JustifyCenterV);
    m_labelContainer->AddWidget(text);
    // Vertical scrolling resets to the top after every added row.
    m_rows.push_back(AnimationBarEntryT(bar, text));
    UpdateSizes();
    UpdateVerticalScroll();
    PlaceBars();
    return bar.get();
}

// False for a bar not in this timeline.
bool CTimeLineWidget::RemoveAnimationBar(CAnimationBarWidget& bar) {
    auto found = std::find_if(m_rows.begin(), m_rows.end(),
                              [&](const AnimationBarEntryT& row) { return row.first.get() == &bar; });
    if (found == m_rows.end()) return false;
    m_barContainer->RemoveWidget(found->first);
    m_labelContainer->RemoveWidget(found->second);
    m_rows.erase(found);
    UpdateSizes();
    UpdateVerticalScroll();
    PlaceBars();
    return true;
}

// Empties each bar before removing it, so its key points and spans go too; the vertical range
// stays, since UpdateVerticalScroll skips an empty timeline.
void CTimeLineWidget::Clear() {
    for (const auto& row : m_rows) {
        row.first->Clear();
        if (m_barContainer) m_barContainer->RemoveWidget(row.first);
        if (m_labelContainer) m_labelContainer->RemoveWidget(row.second);
    }
    m_rows.clear();
    UpdateVerticalScroll();
}

// The first bar with that user data, searched in row order.
CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::GetAnimationBarByUserData(int userData) {
    for (const auto& row : m_rows)
        if (row.first->GetUserData() == userData) return row.first.get();
    return nullptr;
}

const CTimeLineWidget::CAnimationBarWidget* CTimeLineWidget::GetAnimationBarByUserData(int userData) const {
    return const_cast<CTimeLineWidget*>(this)->GetAnimationBarByUserData(userData);
}

// The first bar, in row order, that has a selected key point.
CTimeLineWidget::CKeyPointWidget* CTimeLineWidget::GetSelectedKeyPoint() const {
    for (const auto& row : m_rows)
        if (row.first->IsKeyPointSelected()) return row.first->GetSelectedKeyPoint();
    return nullptr;
}

CTimeLineWidget::CAnimationWidget* CTimeLineWidget::GetSelectedAnimation() const {
    for (const auto& row : m_rows)
        if (CAnimationWidget* span = row.first->GetSelectedAnimation()) return span;
    return nullptr;
}

// Ignored when GetScroll gives null.
void CTimeLineWidget::SetScrollValue(bool vertical, float value) {
    if (CScrollWidgetPtrT scroll = GetScroll(vertical)) scroll->SetValue(value);
}

float CTimeLineWidget::GetScrollValue(bool vertical) const {
    CScrollWidgetPtrT scroll = GetScroll(vertical);
    return scroll ? scroll->GetValue() : 0.0f;
}

// Selection in one bar clears the others, and a key point selection makes its frame current;
// selection and key point events then go on to the parent by the same name. Scroll changes move
// the scale and rows, and the close button raises "timeline_close".
void CTimeLineWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (!sender) return;
    if (action == L"key_point_selected" || action == L"animation_selected") {
        if (CAnimationBarWidget* bar = dynamic_cast<CAnimationBarWidget*>(sender)) {
            for (const auto& row : m_rows)
                if (row.first.get() != bar) row.first->ClearSelection();
            if (action == L"key_point_selected" && bar->GetSelectedKeyPoint())
                SetCurrentFrame(bar->GetSelectedKeyPoint()->GetFrame(), true);
        }
        Raise(action.c_str());
    } else if (action == L"key_point_changed" || action == L"key_point_changing_ended") {
        Raise(action.c_str());
    } else if (action == L"value_changed" && sender == m_horizontal.get()) {
        ScrollScale();
        PlaceBars();
    } else if (action == L"value_changed" && sender == m_vertical.get()) {
        PlaceBars();
    } else if (action == L"pressed" && sender->GetId() == L"button_close") {
        Raise(L"timeline_close");
    }
}

// Turns a position in the timeline's frame into the parent's, by the timeline's rotation and
// offset.
Vector<float> CTimeLineWidget::ToParent(const Vector<int>& position) const {
    return Vector<float>((float)position.X, (float)position.Y).Transform(m_rotation) + m_offset;
}

bool CTimeLineWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // When the base handler takes the press nothing else happens; otherwise a direct press on a
    // draggable timeline with a parent starts moving it, remembering the press in parent
    // coordinates and the offset at that moment.
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) return true;
    if (broadcast || !m_draggable || !m_parent) return false;
    m_pressPoint = ToParent(position);
    m_offsetAtPress = m_offset;
    m_moving = true;
    return true;
}

bool CTimeLineWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    if (!broadcast) return false;
    CWidget::OnMouseMove(position, modifiers, broadcast);
    if (m_moving) {
        // Measured in parent coordinates, so moving the timeline does not feed back into the drag:
        // the new offset is the offset at the press plus the pointer's travel since.
        const Vector<float> at = m_offsetAtPress + (ToParent(position) - m_pressPoint);
        SetOffset(at.X, at.Y);
    }
    return true;
}

bool CTimeLineWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // The base always sees the release; a broadcast release makes the last move and ends it.
    CWidget::OnMouseUp(position, button, modifiers, broadcast);
    if (!broadcast) return false;
    if (m_moving) {
        const Vector<float> at = m_offsetAtPress + (ToParent(position) - m_pressPoint);
        SetOffset(at.X, at.Y);
        m_moving = false;
    }
    return true;
}

}} // namespace velm::gui
