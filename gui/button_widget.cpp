/*
 * A push button drawn from one image strip cut into four equal pictures, one for each state
 * (normal, over, pressed, disabled), with an optional label on top. The mouse handlers move
 * m_state between the states, pick the pair of pictures to show with SetImageState and set the
 * fade direction. On each update DoUpdate cross-fades that pair and blends the label colour, using
 * the fade timer's time. A release inside the button after a press plays the press sound and
 * raises "pressed" to the parent through OnChildAction. Load reads the look from a settings
 * template, rebuilds the pictures and the label, sizes the button and applies the disabled
 * setting.
 */
#include "gui/button_widget.h"

#include <algorithm>
#include <limits>

#include "core/settings.h"
#include "gui/cursor.h"
#include "gui/gui_services.h"
#include "gui/widget_sound.h"
#include "gui/window_services.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

namespace {

const int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// The four states run in a row from StateNormal to StateDisabled, and the pictures and label
// colours are indexed by them, so any index from outside is checked here first.
bool IsState(int state) { return state >= CButtonWidget::StateNormal && state <= CButtonWidget::StateDisabled; }

void SetAlpha(CWidget& widget, int alpha) {
    graphics::Color color = widget.GetColor();
    color.Alpha = alpha;
    widget.SetColor(color);
}

} // namespace

// Move and release broadcasts are added to any mask given, so the button hears the pointer leaving
// it and a release outside it; both of these end a hover or a press.
CButtonWidget::CButtonWidget(const graphics::CImage& strip, CLabelWidgetPtrT label, const std::wstring& id, int layer,
                             int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp), m_label(label) {
    if (core::CTimeManager* time = GetTimeManager()) m_fadeTimer.Reset(time->AttachTimer(L"", nullptr));
    misc::Vector<float> size = m_label ? m_label->GetSize() : misc::Vector<float>();
    // Each picture is a quarter of the strip's width, so a 256×64 strip makes the button at least
    // 64×64, or larger if the label is larger.
    if (SetStateImages(strip)) {
        const misc::Vector<int> texture = strip.GetTextureSize();
        size.X = std::max(size.X, (float)texture.X * 0.25f);
        size.Y = std::max(size.Y, (float)texture.Y);
    }
    AddWidget(m_label);
    CBaseWidget::SetSize(size.X, size.Y);
    SetImageState(StateNormal, StateOver);
    ShowAtRest();
}

CButtonWidget::~CButtonWidget() {}

void CButtonWidget::ShowAtRest() {
    SetFadeDirection(1);
    // Past the end of any fade time (the next update keeps it within the fade),
    // so the normal picture shows in full at once, not after a fade from "over".
    if (core::CTimer* timer = m_fadeTimer.Get()) timer->SetTimeExact(std::numeric_limits<float>::max());
}

void CButtonWidget::SetFadeDirection(float direction) {
    m_fadeDirection = direction;
    if (core::CTimer* timer = m_fadeTimer.Get()) timer->SetK(direction);
}

bool CButtonWidget::SetStateImages(const graphics::CImage& strip) {
    const graphics::CAnimatedTexture* texture = strip.GetTexture();
    if (!texture) return false;
    // The strip is cut into four columns of width sw, left to right in state order. A 202-pixel
    // strip gives columns starting at x 0, 50, 100 and 150, and its last 2 pixels are not used.
    const int sw = texture->GetWidth() / 4;
    misc::Rect<int> source(0, 0, sw, texture->GetHeight());
    for (int state = StateNormal; state <= StateDisabled; ++state) {
        // The pictures of an earlier strip go.
        if (m_images[state]) RemoveWidget(m_images[state]);
        CImageWidgetPtrT image(new CImageWidget(strip, L"", 0, 0));
        image->SetSize(m_size.X, m_size.Y);
        image->SetAnchors(kAllAnchors);
        graphics::CImage& picture = image->GetImage();
        picture.SetSourceRect(source);
        picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
        // All pictures start hidden; SetImageState shows the two it fades between.
        image->AddFlags(FlagHidden);
        m_images[state] = image;
        source.X += sw;
    }
    for (int state = StateDisabled; state >= StateNormal; --state) AddWidget(m_images[state]);
    return true;
}

void CButtonWidget::SetImageState(int from, int to) {
    m_from = from;
    m_to = to;
    // Starts the fade towards to; ShowAtRest and the leave path in OnMouseMove set 1 to go back
    // towards from.
    SetFadeDirection(-1);
    for (int state = StateNormal; state <= StateDisabled; ++state) {
        CImageWidget* image = m_images[state].get();
        if (!image) continue;
        SetAlpha(*image, 255);
        if (state == from || state == to)
            image->RemFlags(FlagHidden);
        else
            image->AddFlags(FlagHidden);
    }
    // The label starts in the from colour, and DoUpdate blends it from there.
    if (m_label && IsState(from)) m_label->SetColor(m_labelColors[from]);
}

void CButtonWidget::DisableButton(bool disable) {
    const int state = disable ? StateDisabled : StateNormal;
    // Only a change of the resulting state acts. Enabling a hovered or pressed button still resets
    // it, because its state differs from StateNormal.
    if (state == m_state) return;
    m_state = state;
    if (disable) {
        // With from equal to to, DoUpdate returns at once, so nothing fades while the button is
        // disabled.
        m_from = m_to = StateDisabled;
        for (int s = StateNormal; s <= StateDisabled; ++s) {
            CImageWidget* image = m_images[s].get();
            if (!image) continue;
            if (s == StateDisabled) {
                SetAlpha(*image, 255);
                image->RemFlags(FlagHidden);
            } else {
                image->AddFlags(FlagHidden);
            }
        }
        // The disabled colour is shown too, so a greyed label goes with the greyed picture.
        if (m_label) m_label->SetColor(m_labelColors[StateDisabled]);
    } else {
        SetImageState(StateNormal, StateOver);
        // Not hovered until the pointer moves over it again.
        ShowAtRest();
    }
}

void CButtonWidget::SetLabelColor(int state, const graphics::Color& color) {
    if (IsState(state)) m_labelColors[state] = color;
}

const graphics::Color& CButtonWidget::GetLabelColor(int state) const {
    // An unknown state reads the normal colour.
    return m_labelColors[IsState(state) ? state : StateNormal];
}

void CButtonWidget::SetText(const std::wstring& text) {
    if (m_label) m_label->SetText(text);
}

CImageWidgetPtrT CButtonWidget::GetStateImage(int state) const {
    return IsState(state) ? m_images[state] : CImageWidgetPtrT();
}

misc::Vector<float> CButtonWidget::GetPreferredSize() const {
    misc::Vector<float> size = m_label ? m_label->GetPreferredSize() : misc::Vector<float>();
    if (const CImageWidget* normal = m_images[StateNormal].get()) {
        const misc::Vector<int> texture = normal->GetImage().GetTextureSize();
        size.X = std::max(size.X, (float)texture.X * 0.25f);
        size.Y = std::max(size.Y, (float)texture.Y);
    }
    return size;
}

void CButtonWidget::RaiseAction(const wchar_t* action) {
    if (m_parent) m_parent->OnChildAction(action, this);
}

void CButtonWidget::OnButtonPressed() {
    PlayWidgetSound(m_soundOnPress);
    RaiseAction(L"pressed");
}

bool CButtonWidget::IsInside(const misc::Vector<int>& p) const {
    return 0 <= p.X && (float)p.X < m_size.X && 0 <= p.Y && (float)p.Y < m_size.Y;
}

bool CButtonWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    CWidget::OnMouseMove(position, modifiers, broadcast);
    if (m_state == StateDisabled) return false;
    const bool inside =
        0 <= position.X && position.X < (int)m_size.X && 0 <= position.Y && position.Y < (int)m_size.Y;
    // A broadcast outside the button means the pointer is elsewhere. A press keeps its state, so
    // dragging back in and releasing still clicks, and the fade heads back towards the resting
    // picture.
    if (broadcast && !inside) {
        if (m_state == StateOver) RaiseAction(L"lost_over");
        if (m_state != StatePressed) m_state = StateNormal;
        SetFadeDirection(1);
        return false;
    }
    // Reached on the hit-test pass or on a broadcast inside the button. The sound and "overed"
    // come once per entry and not while pressed.
    CCursor::Instance()->SetCursor(CCursor::KindHand);
    SetFadeDirection(-1);
    if (m_state != StatePressed && m_state != StateOver) {
        PlayWidgetSound(m_soundOnOver);
        m_state = StateOver;
        RaiseAction(L"overed");
    }
    return true;
}

bool CButtonWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                                bool broadcast) {
    CWidget::OnMouseDown(position, button, modifiers, broadcast);
    // A broadcast press is ignored. Only a press aimed at this button starts a press, which shows
    // as a fade from the over picture to the pressed one.
    if (m_state == StateDisabled || broadcast) return false;
    m_state = StatePressed;
    SetImageState(StateOver, StatePressed);
    return true;
}

bool CButtonWidget::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    CWidget::OnMouseUp(position, button, modifiers, broadcast);
    const bool inside = IsInside(position);
    if (m_state == StateDisabled) {
        // Once per click: the hit-test pass reaches the button exactly when the
        // release is over it and nothing in front took it.
        if (inside && !broadcast) PlayWidgetSound(m_soundOnDisabledPress);
        return false;
    }
    const bool wasPressed = m_state == StatePressed;
    // A press ended for a modal window is no click: the button is at rest at once.
    const bool ended = IsEndingMouseCapture();
    // Back to the normal/over pair, with the fade heading towards over.
    if (wasPressed) SetImageState(StateNormal, StateOver);
    if (wasPressed && ended) ShowAtRest();
    // Pressed and released inside with no capture ending gives StateOver and the press fires;
    // released outside gives StateNormal and no action.
    m_state = inside && !ended ? StateOver : StateNormal;
    if (m_state == StateOver && wasPressed) OnButtonPressed();
    // Only the hit-test pass consumes the release.
    return !broadcast;
}

bool CButtonWidget::OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    // The second click of a double click presses again, so the release after it can click too.
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

void CButtonWidget::DoUpdate() {
    if (m_from == m_to || !IsState(m_from) || !IsState(m_to)) return;
    CImageWidget* from = m_images[m_from].get();
    CImageWidget* to = m_images[m_to].get();
    if (!from || !to) return;
    int alpha;
    graphics::Color label;
    // Without a fade time the pair switches at once by direction: 1 or more shows from in full,
    // and less shows to.
    if (m_fadeTime == 0) {
        const bool rest = m_fadeDirection >= 0;
        alpha = rest ? 255 : 0;
        label = m_labelColors[rest ? m_from : m_to];
    } else {
        core::CTimer* timer = m_fadeTimer.Get();
        // The time is clamped into [0, fade time] and written back. A timer that ran past either
        // end, such as after ShowAtRest set the largest float, then starts the reverse fade from
        // that end.
        float time = timer ? std::min(m_fadeTime, std::max(0.0f, timer->GetTime())) : 0.0f;
        if (timer) timer->SetTime(time);
        const float f = time / m_fadeTime;
        alpha = std::min(255, std::max(0, (int)(f * 255)));
        const graphics::Color& a = m_labelColors[m_from];
        const graphics::Color& b = m_labelColors[m_to];
        // At f = 1 the label has from's colour and at f = 0 it has to's. With red 100 in from and
        // 200 in to, f = 0.25 gives 100 + 100 × 0.75 = 175.
        auto mix = [f](int x, int y) { return (int)((float)x + (float)(y - x) * (1 - f)); };
        label = graphics::Color(mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue), mix(a.Alpha, b.Alpha));
        label.Clamp();
    }
    SetAlpha(*from, alpha);
    // The to picture stays opaque while from fades and turns transparent only once from reaches
    // alpha 255.
    SetAlpha(*to, alpha == 255 ? 0 : 255);
    if (m_label) m_label->SetColor(label);
}

void CButtonWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"button_template");
    look.ReadFloat(L"image_fade_time", m_fadeTime);
    look.ReadString(L"sound_on_press", m_soundOnPress);
    look.ReadString(L"sound_on_over", m_soundOnOver);
    look.ReadString(L"sound_on_disabled_press", m_soundOnDisabledPress);

    if (look.IsValue(L"image")) SetStateImages(graphics::CImage(look.GetValue(L"image")));

    // A non-empty label_template replaces the label: the old label leaves the children, and the
    // new one takes its text from the element's text value.
    if (!look.GetValue(L"label_template").empty()) {
        if (m_label) RemoveWidget(m_label);
        m_label = new CLabelWidget();
        m_label->Load(look, templates);
        m_label->SetAnchors(kAllAnchors);
        m_label->SetText(element.GetValue(L"text"));
        m_label->ResizeToFitText(true);
    }

    // The size is the larger of the label and one strip picture, and the label is stretched to fit
    // it.
    const misc::Vector<float> preferred = GetPreferredSize();
    SetSize(preferred.X, preferred.Y);
    if (m_label) {
        m_label->SetSize(m_size.X, m_size.Y);
        AddWidget(m_label);
    }

    static const wchar_t* const kColorNames[kStates] = {L"color_normal", L"color_over", L"color_pressed",
                                                         L"color_disabled"};
    for (int state = StateNormal; state <= StateDisabled; ++state)
        if (look.IsValue(kColorNames[state])) m_labelColors[state] = core::ParseColor(look.GetValue(kColorNames[state]));

    // The pair and the direction are reset before DisableButton, which returns at once when the
    // state does not change. So a button that stays enabled still ends up fading towards the
    // normal picture.
    SetImageState(StateNormal, StateOver);
    SetFadeDirection(1);
    DisableButton(element.GetValue(L"disabled") == L"true");

    CWidget::Load(element, templates);
}

}} // namespace velm::gui
