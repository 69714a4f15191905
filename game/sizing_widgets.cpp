/*
 * Two widget kinds that size themselves from their template's pictures. The button takes a quarter
 * of its strip's width and the strip's full height. The check box keeps two image children, the
 * box and the mark: SetSize scales the mark by the ratio the box is scaled by, a timer whose time
 * runs between 0 and check_time drives the mark's alpha, and two particle effects run and draw
 * only while it is checked. Both kinds register with the widget factory during static
 * initialisation.
 */
#include "game/sizing_widgets.h"

#include <new>

#include "core/settings.h"
#include "game/game_services.h"
#include "game/kesta_application.h"
#include "graphics/animated_texture.h"
#include "graphics/renderer.h"
#include "gui/widget_factory.h"
#include "gui/widget_sound.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::gui::CImageWidget;
using velm::gui::CImageWidgetPtrT;

// ---- sizing button ----------------------------------------------------------

CButtonWidget::CButtonWidget() : velm::gui::CButtonWidget(velm::graphics::CImage(), velm::gui::CLabelWidgetPtrT(), L"", 0, 0) {}

// A preferred size of zero: the size set in Load is kept by the layout.
velm::misc::Vector<float> CButtonWidget::GetPreferredSize() const { return velm::misc::Vector<float>(0, 0); }

void CButtonWidget::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CButtonWidget::Load(element, templates);
    const CSettingsGroup& look = velm::gui::GetWidgetTemplate(element, templates, L"button_template");
    const velm::graphics::CImage strip(look.GetValue(L"image"));
    const velm::graphics::CAnimatedTexture* texture = strip.GetTexture();
    const float width = texture ? (float)texture->GetWidth() : 0.0f;
    const float height = texture ? (float)texture->GetHeight() : 0.0f;
    // The strip holds four state pictures side by side: a 400×50 texture gives a 100×50 button;
    // with no texture the size is 0×0.
    SetSize(width * 0.25f, height);
}

// ---- sizing check box -------------------------------------------------------

CCheckboxWidget::CCheckboxWidget()
    : CWidget(L"", 0, BroadcastOnMouseMove),
      m_box(new CImageWidget(velm::graphics::CImage(), L"", 0, 0)),
      m_check(new CImageWidget(velm::graphics::CImage(), L"", 0, 0)) {
    AddWidget(m_box);
    AddWidget(m_check);
    // The mark starts transparent and hidden, matching an unchecked box.
    velm::graphics::Color clear = m_check->GetColor();
    clear.Alpha = 0;
    m_check->SetColor(clear);
    m_check->AddFlags(FlagHidden);
    if (velm::core::CTimeManager* time = GetTimeManager()) {
        m_timer.Reset(time->AttachTimer(L"", nullptr));
        if (m_timer.Get()) {
            // Paused with K of -1 until Load finds a fade time.
            m_timer.Get()->Pause(true);
            m_timer.Get()->SetK(-1);
        }
    }
}

CCheckboxWidget::~CCheckboxWidget() {}

void CCheckboxWidget::Raise(const wchar_t* action) {
    if (GetParent()) GetParent()->OnChildAction(action, this);
}

void CCheckboxWidget::OnCheckChanged() { Raise(L"check_changed"); }

void CCheckboxWidget::SetChecked(bool checked, bool notify) {
    m_check->RemFlags(FlagHidden);
    // With no fade time the mark is only shown or hidden; otherwise K turns to +1 or -1 and
    // ShowMark turns the timer's time into alpha on each update.
    if (m_checkTime == 0) {
        if (!checked) m_check->AddFlags(FlagHidden);
    } else if (m_timer.Get()) {
        m_timer.Get()->SetK(checked ? 1.0f : -1.0f);
    }
    m_checked = checked ? 1 : 0;
    // A disabled box gets no updates, so its mark is settled here at once.
    if (IsDisabled()) SettleMark();
    if (notify) OnCheckChanged();
}

void CCheckboxWidget::OnDisabledChanged(bool disabled) {
    CWidget::OnDisabledChanged(disabled);
    // A fade under way would stop where it is: ticked while the box is not.
    if (disabled) SettleMark();
}

void CCheckboxWidget::ShowMark() {
    velm::core::CTimer* timer = m_timer.Get();
    if (m_checkTime == 0 || !timer) return;
    float t = timer->GetTime();
    if (t < 0) t = 0;
    // The time is clamped into 0..check_time and written back, so the timer never drifts beyond
    // either end; with check_time 0.5 and time 0.25 alpha is 0.25/0.5×255, truncated to 127.
    if (t > m_checkTime) t = m_checkTime;
    timer->SetTime(t);
    velm::graphics::Color color = m_check->GetColor();
    color.Alpha = (int)(t / m_checkTime * 255);
    color.Clamp();
    m_check->SetColor(color);
}

void CCheckboxWidget::SettleMark() {
    if (m_checkTime == 0 || !m_timer.Get()) return;
    // Jumps the timer to the end of the fade for the current state: check_time when checked, 0
    // when not.
    m_timer.Get()->SetTime(m_checked ? m_checkTime : 0);
    ShowMark();
}

bool CCheckboxWidget::BoxTextureSize(float& width, float& height) const {
    const velm::misc::Vector<int> size = m_box->GetImage().GetTextureSize();
    width = (float)size.X;
    height = (float)size.Y;
    // Both sides must be positive for scales computed from them to be finite.
    if (width > 0 && height > 0) return true;
    // No finite scale: the mark and the effects keep their own size.
    if (!m_emptyBoxLogged && m_box->GetImage().GetTexture()) {
        m_emptyBoxLogged = true;
        GetGameLog().LogFormat(velm::core::CLogClient::Warning, L"Check box \"%ls\": its box picture has no area",
                               GetId().c_str());
    }
    return false;
}

void CCheckboxWidget::CentreImages() {
    m_box->SetOffset(0, 0);
    m_check->SetOffset((m_box->GetSize().X - m_check->GetSize().X) * 0.5f,
                       (m_box->GetSize().Y - m_check->GetSize().Y) * 0.5f);
}

void CCheckboxWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, height);
    float boxWidth = 0, boxHeight = 0;
    if (BoxTextureSize(boxWidth, boxHeight)) {
        const velm::misc::Vector<int> mark = m_check->GetImage().GetTextureSize();
        // The mark keeps its proportion to the box: a 32×32 box texture and a 16×16 mark sized to
        // 64×48 give a 32×24 mark.
        m_check->SetSize((float)mark.X * width / boxWidth, (float)mark.Y * height / boxHeight);
    }
    m_box->SetSize(width, height);
    CentreImages();
}

bool CCheckboxWidget::OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) {
    CWidget::OnMouseMove(position, modifiers, broadcast);
    const int width = (int)GetSize().X, height = (int)GetSize().Y;
    // The position is in widget-local coordinates, the size truncated to whole pixels.
    const bool inside = position.X >= 0 && position.X < width && position.Y >= 0 && position.Y < height;
    // A broadcast move outside ends hovering; "lost_over" is raised only if the box was hovered.
    if (broadcast && !inside) {
        if (m_over == 1) Raise(L"lost_over");
        m_over = 0;
        return false;
    }
    // Repeated moves inside raise "overed" just once, on entering.
    if (m_over == 1) return true;
    m_over = 1;
    Raise(L"overed");
    return true;
}

bool CCheckboxWidget::OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                                  bool broadcast) {
    // Broadcast presses never toggle the box.
    if (broadcast) return false;
    SetChecked(!IsChecked(), true);
    velm::gui::PlayWidgetSound(m_soundOnCheck);
    // The sounds follow the toggle, so IsChecked gives the new state.
    velm::gui::PlayWidgetSound(IsChecked() ? m_soundOnCheckTrue : m_soundOnCheckFalse);
    return true;
}

bool CCheckboxWidget::OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) {
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

void CCheckboxWidget::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    // The old images are taken off the widget before new ones are made from the template.
    RemoveWidget(m_box);
    RemoveWidget(m_check);
    RemoveDeadWidgets();

    const CSettingsGroup& look = velm::gui::GetWidgetTemplate(element, templates, L"checkbox_template");
    const velm::graphics::CImage boxImage(look.GetValue(L"box_image"));
    const velm::graphics::CImage checkImage(look.GetValue(L"check_image"));
    look.ReadString(L"sound_on_check", m_soundOnCheck);
    look.ReadString(L"sound_on_check_true", m_soundOnCheckTrue);
    look.ReadString(L"sound_on_check_false", m_soundOnCheckFalse);

    const int allSides = AnchorLeft | AnchorRight | AnchorTop | AnchorBottom;
    m_box = new CImageWidget(boxImage, L"", 0, 0);
    m_check = new CImageWidget(checkImage, L"", 0, 0);
    m_box->SetAnchors(allSides);
    m_check->SetAnchors(allSides);
    // The box picture's size becomes the widget's size, which also scales the mark.
    SetSize(m_box->GetSize().X, m_box->GetSize().Y);

    m_checkTime = 0;
    if (look.IsValue(L"check_time")) look.ReadFloat(L"check_time", m_checkTime);
    // A present but empty "check_time" means no fade.
    if (look.IsValue(L"check_time") && look.GetValue(L"check_time").empty()) m_checkTime = 0;
    // The timer runs only when there is a fade to drive.
    if (m_checkTime != 0 && m_timer.Get()) m_timer.Get()->Pause(false);

    m_before = new CCompositeParticleSystem();
    m_before->Load(FindEffectDescription(element.GetValue(L"before_effect")));
    m_after = new CCompositeParticleSystem();
    m_after->Load(FindEffectDescription(element.GetValue(L"after_effect")));

    AddWidget(m_box);
    AddWidget(m_check);
    CentreImages();
    // Notifying means the parent gets "check_changed" while the box loads, before the base Load
    // reads the rest of the element.
    SetChecked(element.GetValue(L"checked") == L"true", true);
    CWidget::Load(element, templates);
}

void CCheckboxWidget::DoUpdate() {
    CWidget::DoUpdate();
    // The effects advance only while checked; the mark's alpha is refreshed on every update.
    if (IsChecked()) {
        if (m_before) m_before->Update();
        if (m_after) m_after->Update();
    }
    ShowMark();
}

void CCheckboxWidget::DrawEffect(velm::graphics::CRenderer& renderer, CCompositeParticleSystem* effect) {
    float boxWidth = 0, boxHeight = 0;
    // Nothing is drawn unless checked, with an effect and a box picture that has area.
    if (!IsChecked() || !effect || !BoxTextureSize(boxWidth, boxHeight)) return;
    renderer.PushState();
    velm::graphics::CRenderStateGuard state(&renderer);
    // Effects are scaled by the widget's ratio to its box picture and centred on the widget.
    renderer.ApplyMatrix(velm::misc::MatrixScale(GetSize().X / boxWidth, GetSize().Y / boxHeight) *
                         velm::misc::MatrixTranslation(GetSize().X * 0.5f, GetSize().Y * 0.5f));
    effect->Draw(&renderer);
}

void CCheckboxWidget::DoDraw(velm::graphics::CRenderer& renderer) {
    // The before effect draws under the children, the after effect over them.
    DrawEffect(renderer, m_before.get());
    CWidget::DoDraw(renderer);
    DrawEffect(renderer, m_after.get());
}

namespace {
// The nothrow form gives the factory null when allocation fails.
velm::gui::CWidget* CreateSizeChangeButton() { return new (std::nothrow) CButtonWidget(); }
velm::gui::CWidget* CreateSizeChangeCheckBox() { return new (std::nothrow) CCheckboxWidget(); }
} // namespace

bool RegisterSizingWidgets() {
    velm::gui::CWidgetFactory& factory = velm::gui::CWidgetFactory::Instance();
    const bool button = factory.Register(L"size_change_button", &CreateSizeChangeButton);
    const bool checkbox = factory.Register(L"size_change_check_box", &CreateSizeChangeCheckBox);
    // True only when both kinds registered.
    return button && checkbox;
}

namespace {
// Registered while the program starts, before any layout loads.
const bool g_registered = RegisterSizingWidgets();
} // namespace

} // namespace kesta
