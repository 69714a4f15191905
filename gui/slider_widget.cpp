/*
 * Two value widgets built from child image and button widgets. The slider maps a value in [0, 1]
 * to the thumb's left edge along the track's inner width; a press on the thumb starts a drag,
 * tracked through m_dragging, m_pressX, m_grabOffset and m_moved until the mouse is released,
 * while a press elsewhere on the track jumps the value. The scroll bar keeps a value in [0, max -
 * page], sizes its thumb button as page / max of its back and moves it by value / max. It steps on
 * the release of its end buttons, pages on a press on the back and scrolls on the wheel. Each Load
 * throws away the old children and builds new ones from a template.
 */
#include "gui/slider_widget.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "gui/widget_sound.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

// All four anchors let the track stretch with the slider.
const int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

Vector<float> TextureSize(const CImageWidgetPtrT& widget) {
    if (!widget) return Vector<float>();
    const Vector<int> size = widget->GetImage().GetTextureSize();
    return Vector<float>((float)size.X, (float)size.Y);
}

// The flags are ORed in, so any flag the image already has stays set.
void AddImageFlags(CImageWidget& widget, int flags) {
    graphics::CImage& image = widget.GetImage();
    image.SetFlags(image.GetFlags() | flags);
}

} // namespace

CSliderWidget::CSliderWidget(const graphics::CImage& sliderImage, const graphics::CImage& thumbImage,
                             const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp) {
    m_thumb = new CImageWidget(thumbImage, L"", 0, 0);
    CImageWidgetPtrT track(new CImageWidget(sliderImage, L"", 0, 0));
    m_track = track;
    const Vector<float> size = TextureSize(track);
    // SetSize takes the width but replaces the height with the preferred one, the taller of track
    // and thumb, which AddParts then centres both in.
    SetSize(size.X, size.Y);
    AddParts(track, m_thumb);
}

void CSliderWidget::AddParts(const CImageWidgetPtrT& track, const CImageWidgetPtrT& thumb) {
    track->SetAnchors(kAllAnchors);
    // Centred across: a 24-high slider with a 16-high thumb puts the thumb at y 4.
    thumb->SetOffset(0, (m_size.Y - thumb->GetSize().Y) / 2);
    thumb->SetAnchors(AnchorLeft | AnchorTop);
    AddImageFlags(*thumb, graphics::CImage::FlagIntDest);
    AddImageFlags(*track, graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    track->SetOffset(0, (m_size.Y - track->GetSize().Y) / 2);
    AddWidget(track);
    AddWidget(thumb);
    PlaceThumb();
}

void CSliderWidget::PlaceThumb() {
    if (!m_thumb) return;
    // Travel is the inner width minus the thumb width: width 200, insets 10 and 10, thumb 20 give
    // 160, so value 0.5 puts the thumb's left edge at 10 + 80 = 90.
    const float travel = m_size.X - m_insets.Left - m_insets.Right - m_thumb->GetSize().X;
    m_thumb->SetOffset(m_insets.Left + m_value * travel, m_thumb->GetOffset().Y);
}

void CSliderWidget::SetValue(float value, bool notify) {
    m_value = std::min(1.0f, std::max(0.0f, value));
    PlaceThumb();
    if (notify) OnValueChanged();
}

void CSliderWidget::SetValueFromPos(float x) {
    const float thumbWidth = m_thumb ? m_thumb->GetSize().X : 0;
    const float range = m_size.X - m_insets.Left - m_insets.Right - thumbWidth;
    float value = 0;
    if (range != 0) {
        // t is the thumb's left edge, inside the insets, that would put its centre at x: x 100,
        // left inset 10, thumb 20 give 80, and 80 / 160 gives 0.5.
        const float t = x - m_insets.Left - thumbWidth / 2;
        // The clamp bounds are ordered with 0, so a negative range still clamps between range and
        // 0 and the quotient lands in [0, 1]; a zero range gives value 0.
        value = std::min(std::max(t, std::min(0.0f, range)), std::max(0.0f, range)) / range;
    }
    SetValue(value, true);
}

void CSliderWidget::OnValueChanged() {
    if (m_parent) m_parent->OnChildAction(L"value_changed", this);
}

void CSliderWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, GetPreferredSize().Y);
    PlaceThumb();
}

Vector<float> CSliderWidget::GetPreferredSize() const {
    const Vector<float> track = TextureSize(m_track), thumb = TextureSize(m_thumb);
    return Vector<float>(track.X, std::max(track.Y, thumb.Y));
}

bool CSliderWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    CWidget::OnMouseDown(position, button, modifiers, broadcast);
    const float x = (float)position.X, y = (float)position.Y;
    if (m_thumb) {
        const Vector<float> at = m_thumb->GetOffset(), size = m_thumb->GetSize();
        // The thumb hit test is half-open, in slider coordinates.
        if (x >= at.X && x < at.X + size.X && y >= at.Y && y < at.Y + size.Y) {
            m_dragging = true;
            m_pressX = position.X;
            // The grab offset runs from the thumb's centre to the pointer: a thumb at 90, 20 wide,
            // pressed at 95 gives -5. Moves later feed x minus this offset, so the same point of
            // the thumb stays under the pointer.
            m_grabOffset = x - (at.X + size.X / 2);
            m_moved = false;
            PlayWidgetSound(m_sound);
            return true;
        }
    }
    if (m_track) {
        const float top = m_track->GetOffset().Y, height = m_track->GetSize().Y;
        // A press anywhere across the slider's width within the track's height band jumps the
        // value so the thumb's centre lands under the pointer.
        if (x >= 0 && x < m_size.X && y >= top && y < top + height) {
            SetValueFromPos(x);
            PlayWidgetSound(m_sound);
            return true;
        }
    }
    return false;
}

bool CSliderWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

bool CSliderWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    CWidget::OnMouseMove(position, modifiers, broadcast);
    // Without a drag begun on the thumb, the move is not handled.
    if (!m_dragging) return false;
    // The thumb keeps the point where it was taken and follows the pointer once it moves along.
    if (!m_moved && position.X == m_pressX) return true;
    m_moved = true;
    SetValueFromPos((float)position.X - m_grabOffset);
    return true;
}

bool CSliderWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    CWidget::OnMouseUp(position, button, modifiers, broadcast);
    const bool wasDragging = m_dragging;
    m_dragging = false;
    if (!wasDragging) return false;
    // A release at the press x with no move in between is a click on the thumb and leaves the
    // value unchanged.
    if (m_moved || position.X != m_pressX) SetValueFromPos((float)position.X - m_grabOffset);
    PlayWidgetSound(m_sound);
    return true;
}

void CSliderWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // The sound and the insets come from the slider template.
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"slider_template");
    look.ReadString(L"sound", m_sound);
    m_insets = ReadInsets(look.GetNamedChild(L"insets"));

    // The parts of an earlier look go; a loaded slider shows only its own.
    RemoveWidget(m_track);
    RemoveWidget(m_thumb);
    RemoveDeadWidgets();
    CImageWidgetPtrT track(new CImageWidget(look.GetValue(L"slider_image"), L"", 0, 0));
    m_track = track;
    // The new thumb counts for the height, as in the constructor: the slider holds the
    // whole knob, so a press anywhere on it reaches the slider.
    m_thumb = new CImageWidget(look.GetValue(L"thumb_image"), L"", 0, 0);
    const Vector<float> size = TextureSize(track);
    SetSize(size.X, size.Y);
    AddParts(track, m_thumb);

    // The value is clamped here without SetValue, so a load raises "value_changed" just once, from
    // the next line but one.
    m_value = std::min(1.0f, std::max(0.0f, GetFloatValue(element, L"value", 0)));
    PlaceThumb();
    OnValueChanged();
    CWidget::Load(element, templates);
}

// ---- scroll bar ----

CScrollWidget::CScrollWidget(const graphics::CImage& backImage, const graphics::CImage& thumbImage,
                             const graphics::CImage& topImage, const graphics::CImage& bottomImage, bool vertical,
                             const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp), m_vertical(vertical) {
    m_thumb = new CButtonWidget(thumbImage);
    m_up = new CButtonWidget(topImage);
    m_down = new CButtonWidget(bottomImage);
    m_back = new CImageWidget(backImage, L"", 0, 0);
    const Vector<float> back = m_back->GetSize(), thumb = m_thumb->GetSize(), up = m_up->GetSize(),
                        down = m_down->GetSize();
    float w, h, length;
    // Vertical example: up and down 16 high, back 100, thumb 20 give length 100 and height 16 +
    // 100 + 16 = 132; the width is the widest of back and buttons.
    if (m_vertical) {
        length = std::max(back.Y, thumb.Y);
        w = std::max(back.X, std::max(down.X, up.X));
        h = up.Y + length + down.Y;
    } else {
        length = std::max(back.X, thumb.X);
        w = up.X + length + down.X;
        h = std::max(back.Y, std::max(down.Y, up.Y));
    }
    SetSize(w, h);
    LayOutParts(w, h, length);
    // Sets the thumb's length from page / max, then its position.
    UpdateThumbSize();
}

void CScrollWidget::LayOutParts(float w, float h, float length) {
    const Vector<float> thumb = m_thumb->GetSize(), up = m_up->GetSize(), down = m_down->GetSize();
    AddImageFlags(*m_back, graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    // Along the axis: up button at 0, back from the up button's end for `length`, down button
    // right after it. Across the axis the back fills the bar and each button is centred.
    if (m_vertical) {
        m_back->SetAnchors(AnchorTop | AnchorBottom);
        m_back->SetOffset(0, up.Y);
        m_back->SetSize(w, length);
        m_thumb->SetAnchors(AnchorTop);
        m_thumb->SetOffset((w - thumb.X) / 2, up.Y);
        m_up->SetAnchors(AnchorTop);
        m_up->SetOffset((w - up.X) / 2, 0);
        m_down->SetAnchors(AnchorBottom);
        m_down->SetOffset((w - down.X) / 2, up.Y + length);
    } else {
        m_back->SetAnchors(AnchorLeft | AnchorRight);
        m_back->SetOffset(up.X, 0);
        m_back->SetSize(length, h);
        m_thumb->SetAnchors(AnchorLeft);
        m_thumb->SetOffset(up.X, (h - thumb.Y) / 2);
        m_up->SetAnchors(AnchorLeft);
        m_up->SetOffset(0, (h - up.Y) / 2);
        m_down->SetAnchors(AnchorRight);
        m_down->SetOffset(up.X + length, (h - down.Y) / 2);
    }
    AddWidget(m_back);
    AddWidget(m_thumb);
    AddWidget(m_up);
    AddWidget(m_down);
}

void CScrollWidget::UpdateThumbPos() {
    if (!m_thumb || !m_back) return;
    // Example: max 10, value 4, back 100 long at offset 16 put the thumb's start at 4 / 10 * 100 +
    // 16 = 56.
    const float start = m_value / m_maxValue * Along(m_back->GetSize()) + Along(m_back->GetOffset());
    const Vector<float> at = m_thumb->GetOffset();
    if (m_vertical)
        m_thumb->SetOffset(at.X, start);
    else
        m_thumb->SetOffset(start, at.Y);
}

void CScrollWidget::UpdateThumbSize() {
    if (!m_thumb || !m_back) return;
    const float product = m_pageSize / m_maxValue * Along(m_back->GetSize());
    // Page 2 of max 10 on a back 100 long gives a thumb 20 long; ceil rounds it up to a whole
    // unit.
    const float length = std::ceil(product);
    const Vector<float> size = m_thumb->GetSize();
    if (m_vertical)
        m_thumb->SetSize(size.X, length);
    else
        m_thumb->SetSize(length, size.Y);
    UpdateThumbPos();
}

void CScrollWidget::SetValue(float value) {
    // With max 10 and page 2 the value stays within [0, 8]. "value_changed" is raised even when
    // the value stays the same.
    if (value < 0)
        value = 0;
    else if (value > m_maxValue - m_pageSize)
        value = m_maxValue - m_pageSize;
    m_value = value;
    UpdateThumbPos();
    OnValueChanged();
}

void CScrollWidget::SetPageSize(float pageSize) {
    // Raised to 1 first, then cut to the max value.
    m_pageSize = std::max(1.0f, pageSize);
    if (m_maxValue < m_pageSize) m_pageSize = m_maxValue;
    UpdateThumbSize();
}

void CScrollWidget::SetMaxValue(float maxValue) {
    maxValue = std::max(1.0f, maxValue);
    // The value keeps its share of the range: value 4 at max 10 becomes 8 at max 20.
    m_value = m_value * maxValue / m_maxValue;
    m_maxValue = maxValue;
    if (m_pageSize > m_maxValue) SetPageSize(m_maxValue);
    UpdateThumbSize();
}

void CScrollWidget::OnValueChanged() {
    if (m_parent) m_parent->OnChildAction(L"value_changed", this);
}

void CScrollWidget::SetSize(float width, float height) {
    // Once set, the across-axis size stays: a vertical bar 16 wide asked for 40 by 300 becomes 16
    // by 300.
    if (m_vertical && m_size.X != 0) width = m_size.X;
    if (!m_vertical && m_size.Y != 0) height = m_size.Y;
    CWidget::SetSize(width, height);
    UpdateThumbSize();
}

Vector<float> CScrollWidget::GetPreferredSize() const {
    const Vector<float> up = m_up ? m_up->GetPreferredSize() : Vector<float>();
    const Vector<float> down = m_down ? m_down->GetPreferredSize() : Vector<float>();
    const Vector<float> thumb = m_thumb ? m_thumb->GetPreferredSize() : Vector<float>();
    const Vector<float> back = TextureSize(m_back);
    if (m_vertical)
        return Vector<float>(std::max(back.X, std::max(down.X, up.X)), up.Y + std::max(back.Y, thumb.Y) + down.Y);
    return Vector<float>(up.X + std::max(back.X, thumb.X) + down.X, std::max(back.Y, std::max(down.Y, up.Y)));
}

bool CScrollWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // The thumb's state is read before the children see the press, so a press that newly pressed
    // the thumb can be told apart from one that was already pressing it.
    const int thumbBefore = m_thumb ? m_thumb->GetButtonState() : CButtonWidget::StateNormal;
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) {
        if (m_thumb && thumbBefore != CButtonWidget::StatePressed &&
            m_thumb->GetButtonState() == CButtonWidget::StatePressed) {
            PlayWidgetSound(m_soundOnDragAndDrop);
            // The offset from the thumb's start to the pointer, along the axis, keeps the thumb
            // under the same point while dragging.
            m_grabOffset = Along(position) - Along(m_thumb->GetOffset());
        }
        return true;
    }
    if (m_back && m_back->GetPoly().IsContains(position)) {
        PlayWidgetSound(m_soundOnSetValue);
        const float thumbStart = m_thumb ? Along(m_thumb->GetOffset()) : 0;
        // A press on the back pages toward the pointer: at or after the thumb's start the value
        // goes up by a page, before it down, e.g. value 4 and page 2 give 6 or 2.
        SetValue(m_value + m_pageSize * (thumbStart <= Along(position) ? 1.0f : -1.0f));
        return true;
    }
    return false;
}

bool CScrollWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

bool CScrollWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    CWidget::OnMouseMove(position, modifiers, broadcast);
    if (!m_thumb || !m_back || m_thumb->GetButtonState() != CButtonWidget::StatePressed) return false;
    // The drag maps the thumb's start within the back's free length to [0, max - page]: back 100
    // and thumb 20 give range 80, and a start 40 past the back with max 10 and page 2 gives 40 * 8
    // / 80 = 4, the same place UpdateThumbPos gives for 4. A thumb filling the back does not move.
    const float range = Along(m_back->GetSize()) - Along(m_thumb->GetSize());
    if (std::fabs(range) < 0.01f) return false;
    SetValue(((Along(position) - m_grabOffset) - Along(m_back->GetOffset())) * (m_maxValue - m_pageSize) / range);
    return true;
}

bool CScrollWidget::OnMouseUp(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    auto state = [](const CButtonWidgetPtrT& b) { return b ? b->GetButtonState() : CButtonWidget::StateNormal; };
    // Button states are taken before the children see the release; a button that was pressed
    // before and is not after counts as clicked.
    const int up = state(m_up), down = state(m_down), thumb = state(m_thumb);
    if (!CWidget::OnMouseUp(position, button, modifiers, broadcast)) return false;
    auto left = [](int before, const CButtonWidgetPtrT& b) {
        return before == CButtonWidget::StatePressed && b && b->GetButtonState() != CButtonWidget::StatePressed;
    };
    // The up button steps the value down by the step value, the down button up; only one branch
    // runs per release.
    if (left(up, m_up)) {
        PlayWidgetSound(m_soundOnButtonPress);
        SetValue(m_value - m_buttonValue);
    } else if (left(down, m_down)) {
        PlayWidgetSound(m_soundOnButtonPress);
        SetValue(m_value + m_buttonValue);
    } else if (left(thumb, m_thumb)) {
        PlayWidgetSound(m_soundOnDragAndDrop);
    }
    return true;
}

bool CScrollWidget::OnMouseWheel(const Vector<int>& position, int delta, int modifiers, bool broadcast) {
    // When no child takes the wheel, a positive delta moves toward 0: k 1 and delta 120 from value
    // 50 clamp to 0. The wheel is always reported handled.
    if (!CWidget::OnMouseWheel(position, delta, modifiers, broadcast)) SetValue(m_value - m_mouseWheelK * delta);
    return true;
}

void CScrollWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    RemoveWidget(m_back);
    RemoveWidget(m_thumb);
    RemoveWidget(m_up);
    RemoveWidget(m_down);
    RemoveDeadWidgets();

    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"scroll_template");
    look.ReadString(L"sound_on_drag_and_drop", m_soundOnDragAndDrop);
    look.ReadString(L"sound_on_button_press", m_soundOnButtonPress);
    look.ReadString(L"sound_on_set_value", m_soundOnSetValue);
    // The template can switch the bar between vertical and horizontal.
    ReadBoolValue(look, L"vertical", m_vertical);
    m_thumb = new CButtonWidget(graphics::CImage(look.GetValue(L"thumb_image")));
    m_back = new CImageWidget(look.GetValue(L"back_image"), L"", 0, 0);
    m_up = new CButtonWidget(graphics::CImage(look.GetValue(L"top_image")));
    m_down = new CButtonWidget(graphics::CImage(look.GetValue(L"bottom_image")));

    const Vector<float> preferred = GetPreferredSize();
    // SetSize keeps an earlier non-zero across-axis size, so only the along-axis size surely
    // follows the preferred one; the back gets what is left between the buttons.
    SetSize(preferred.X, preferred.Y);
    const float length = m_vertical ? m_size.Y - m_up->GetSize().Y - m_down->GetSize().Y
                                    : m_size.X - m_up->GetSize().X - m_down->GetSize().X;
    LayOutParts(m_size.X, m_size.Y, length);

    // The max value becomes at least 1, the page is clamped into [1, max] and set directly, and
    // the value then goes through SetValue, so it is clamped and "value_changed" is raised.
    SetMaxValue(GetFloatValue(element, L"max_value", 0));
    m_pageSize = std::min(std::max(1.0f, GetFloatValue(element, L"page_size", 1)), m_maxValue);
    UpdateThumbSize();
    SetValue(GetFloatValue(element, L"value", 0));
    m_mouseWheelK = GetFloatValue(element, L"mouse_wheel_k", 1);
    m_buttonValue = GetFloatValue(element, L"button_value", 1);
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
