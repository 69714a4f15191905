/*
 * Keeps a check box's image parts, label and fade timer in step with its check state. m_checkTime
 * chooses how the mark is shown: at zero the check image is shown or hidden by its hidden flag,
 * otherwise it stays shown and DoUpdate turns the fade timer's time into the image's alpha. Check
 * and SetUnspecifiedState switch between the normal and the gray pair of images, and PlaceParts
 * lays out box, mark and label whenever the text or parts change. Load throws the old parts away,
 * builds new ones from the template, then applies the "checked" value and only after that the base
 * class's settings.
 */
#include "gui/checkbox_widget.h"

#include <algorithm>

#include "core/settings.h"
#include "gui/gui_services.h"
#include "gui/widget_sound.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

using misc::Vector;

namespace {

// Toggles a part's hidden flag; a part that was never made, such as the gray images before Load,
// is skipped.
void Show(const CImageWidgetPtrT& widget, bool shown) {
    if (!widget) return;
    if (shown)
        widget->RemFlags(CBaseWidget::FlagHidden);
    else
        widget->AddFlags(CBaseWidget::FlagHidden);
}

} // namespace

// The mouse-move broadcast lets the box keep seeing the pointer after it has left, which
// OnMouseMove needs in order to raise "lost_over".
CCheckboxWidget::CCheckboxWidget(const graphics::CImage& boxImage, const graphics::CImage& checkImage,
                                 const graphics::CFont* font, const std::wstring& text, const std::wstring& id,
                                 int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove) {
    m_box = new CImageWidget(boxImage, L"", 0, 0);
    m_check = new CImageWidget(checkImage, L"", 0, 0);
    m_label = new CLabelWidget(font, text, L"", 0, 0);
    // Without a time manager there is no timer, and a non-zero check time then changes nothing,
    // since SetCheckTime and DoUpdate return early. The timer starts paused with K at -1;
    // SetCheckTime or Load unpause it once a check time is set.
    if (core::CTimeManager* time = GetTimeManager()) {
        m_fadeTimer.Reset(time->AttachTimer(L"", nullptr));
        if (core::CTimer* timer = m_fadeTimer.Get()) {
            timer->SetK(-1);
            timer->Pause(true);
        }
    }
    // Offsets are set before the parts join the widget.
    PlaceParts();
    AddWidget(m_label);
    AddWidget(m_box);
    AddWidget(m_check);
    // The check keeps its full alpha: with no check time it is shown and
    // hidden by its flag, so a box that is never loaded still shows its check.
    Check(false, true);
}

CCheckboxWidget::~CCheckboxWidget() {}

// Starts by undoing SetUnspecifiedState: the normal images are shown and the gray ones hidden,
// whatever the new state.
void CCheckboxWidget::Check(bool checked, bool notify) {
    Show(m_check, true);
    Show(m_box, true);
    Show(m_grayCheck, false);
    Show(m_grayBox, false);
    core::CTimer* timer = m_fadeTimer.Get();
    // With no check time the mark's hidden flag alone shows the state.
    if (m_checkTime == 0) {
        Show(m_check, checked);
    } else if (timer) {
        // K is +1 when checked and -1 otherwise; DoUpdate keeps the time between 0 and the check
        // time, so the sign picks which end the fade heads for.
        timer->SetK(checked ? 1.0f : -1.0f);
        // Leaving the unspecified state, where the timer was put at 0, the time jumps to the full
        // check time: a checked box shows its mark at once and an unchecked one fades it out from
        // full. m_checkState is written only after this line because the test needs the old state.
        if (m_checkState == Unspecified) timer->SetTime(m_checkTime);
    }
    m_checkState = checked ? Checked : Unchecked;
    if (notify) OnCheckChanged();
}

// The timer is put at 0 and set falling so the mark is faded out under the gray images; with no
// check time the hidden flags below do the same.
void CCheckboxWidget::SetUnspecifiedState() {
    m_checkState = Unspecified;
    if (m_checkTime != 0) {
        if (core::CTimer* timer = m_fadeTimer.Get()) {
            timer->SetK(-1);
            timer->SetTime(0);
        }
    }
    Show(m_check, false);
    Show(m_box, false);
    Show(m_grayCheck, true);
    Show(m_grayBox, true);
}

void CCheckboxWidget::SetText(const std::wstring& text) {
    if (m_label) m_label->SetText(text);
    // The label's width follows its text, so box and widget size move with it.
    PlaceParts();
}

void CCheckboxWidget::SetCheckTime(float milliseconds) {
    m_checkTime = milliseconds;
    core::CTimer* timer = m_fadeTimer.Get();
    if (m_checkTime == 0) {
        // Back to showing by flag, at full alpha.
        if (m_check) {
            graphics::Color color = m_check->GetColor();
            color.Alpha = 255;
            m_check->SetColor(color);
        }
        // In the unspecified state the mark stays hidden behind the gray images.
        if (m_checkState != Unspecified) Show(m_check, m_checkState == Checked);
        return;
    }
    if (!timer) return;
    // A paused timer would hold the fade still.
    if (timer->IsPaused()) timer->Pause(false);
    // The current state at once: a checked mark fully in, any other fully out.
    timer->SetK(m_checkState == Checked ? 1.0f : -1.0f);
    timer->SetTime(m_checkState == Checked ? m_checkTime : 0);
    // With a check time the mark stays shown and only its alpha changes; DoUpdate applies that
    // alpha now instead of at the next update.
    if (m_checkState != Unspecified) Show(m_check, true);
    DoUpdate();
}

// Does nothing until box, mark and label all exist. The label takes its preferred width and the
// box's height, box and label sit side by side with m_indent between, and the mark and gray images
// are centred on the box. Example: box 16 by 16, check 10 by 10, label 60 wide, indent 4, text on
// the right: box at 0,0, label at 20,0, mark at 3,3, widget 80 by 16; with text on the left the
// box moves to 64 and the mark to 67,3.
void CCheckboxWidget::PlaceParts() {
    if (!m_box || !m_check || !m_label) return;
    const Vector<float> box = m_box->GetSize(), check = m_check->GetSize();
    m_label->SetSize(m_label->GetPreferredSize().X, box.Y);
    const float labelWidth = m_label->GetSize().X;
    if (m_textLocation == TextLeft) {
        m_label->SetOffset(0, 0);
        m_box->SetOffset(labelWidth + m_indent, 0);
    } else {
        m_box->SetOffset(0, 0);
        m_label->SetOffset(box.X + m_indent, 0);
    }
    const Vector<float> at = m_box->GetOffset();
    m_check->SetOffset(at.X + (box.X - check.X) / 2, at.Y + (box.Y - check.Y) / 2);
    if (m_grayBox) m_grayBox->SetOffset(at.X, at.Y);
    if (m_grayCheck) m_grayCheck->SetOffset(m_check->GetOffset().X, m_check->GetOffset().Y);
    SetSize(box.X + labelWidth + m_indent, box.Y);
}

// Width is the box texture's width plus the label's current width; height is the box texture's
// height.
Vector<float> CCheckboxWidget::GetPreferredSize() const {
    if (!m_box) return Vector<float>();
    const Vector<int> texture = m_box->GetImage().GetTextureSize();
    const float labelWidth = m_label ? m_label->GetSize().X : 0;
    return Vector<float>(labelWidth + (float)texture.X, (float)texture.Y);
}

void CCheckboxWidget::Raise(const wchar_t* action) {
    if (m_parent) m_parent->OnChildAction(action, this);
}

void CCheckboxWidget::OnCheckChanged() { Raise(L"check_changed"); }

// Only a press aimed at this widget toggles; in the broadcast pass it returns false and leaves the
// press to others. Check raises "check_changed" before any sound; the general check sound plays
// first, then the one for the new state.
bool CCheckboxWidget::OnMouseDown(const Vector<int>&, MouseButtons, int, bool broadcast) {
    if (broadcast) return false;
    Check(m_checkState != Checked, true);
    PlayWidgetSound(m_soundOnCheck);
    PlayWidgetSound(m_checkState == Checked ? m_soundOnCheckTrue : m_soundOnCheckFalse);
    return true;
}

bool CCheckboxWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    return OnMouseDown(position, LeftButton, modifiers, broadcast);
}

// The base class sees the move first. The position is tested against 0..size, so it is in the
// widget's own coordinates. Outside, only the broadcast pass clears m_over, raising "lost_over"
// just when the pointer had been over; inside, "overed" is raised only on the move that enters.
bool CCheckboxWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    CWidget::OnMouseMove(position, modifiers, broadcast);
    const bool inside = position.X >= 0 && position.X < (int)m_size.X && position.Y >= 0 &&
                        position.Y < (int)m_size.Y;
    if (!inside) {
        if (broadcast) {
            if (m_over == 1) Raise(L"lost_over");
            m_over = 0;
        }
        return false;
    }
    if (m_over == 1) return true;
    m_over = 1;
    Raise(L"overed");
    return true;
}

// Returns until check time, timer and mark all exist. The clamped time is written back so the
// timer never rests past either end and a reversed fade starts from the alpha on screen. Example:
// check time 200 and timer time 50 give alpha 50 / 200 * 255 = 63.
void CCheckboxWidget::DoUpdate() {
    core::CTimer* timer = m_fadeTimer.Get();
    if (m_checkTime == 0 || !timer || !m_check) return;
    const float time = std::min(std::max(timer->GetTime(), 0.0f), m_checkTime);
    timer->SetTime(time);
    graphics::Color color = m_check->GetColor();
    color.Alpha = (int)(time / m_checkTime * 255);
    color.Clamp();
    m_check->SetColor(color);
}

void CCheckboxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Every part is rebuilt, so the old ones are taken off the widget before new ones are made;
    // the gray parts may still be null here.
    RemoveWidget(m_label);
    RemoveWidget(m_box);
    RemoveWidget(m_check);
    RemoveWidget(m_grayCheck);
    RemoveWidget(m_grayBox);
    RemoveDeadWidgets();

    // Look and sounds come from the template group found through "checkbox_template"; the caption
    // text, text colour and "checked" are read from the element itself.
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"checkbox_template");
    ReadFloatValue(look, L"indent", m_indent);
    look.ReadString(L"sound_on_check", m_soundOnCheck);
    look.ReadString(L"sound_on_check_true", m_soundOnCheckTrue);
    look.ReadString(L"sound_on_check_false", m_soundOnCheckFalse);
    m_box = new CImageWidget(look.GetValue(L"box_image"), L"", 0, 0);
    m_check = new CImageWidget(look.GetValue(L"check_image"), L"", 0, 0);
    m_grayBox = new CImageWidget(look.GetValue(L"gray_box_image"), L"", 0, 0);
    m_grayCheck = new CImageWidget(look.GetValue(L"gray_check_image"), L"", 0, 0);
    m_label = new CLabelWidget(FindFont(look.GetValue(L"font")), element.GetValue(L"text"), L"", 0, 0);
    m_label->SetJustifications(JustifyLeft, JustifyCenterV);
    // The caption's colour: the widget's own, else its template's (the label's default otherwise).
    for (const core::CSettingsGroup* g : {&element, &look})
        if (g->IsValue(L"text_color")) {
            graphics::Color color = m_label->GetColor();
            g->ReadColor(L"text_color", color);
            m_label->SetColor(color);
            break;
        }

    // Any other "text_loc" keeps the previous placement.
    const std::wstring& location = look.GetValue(L"text_loc");
    if (location == L"left") {
        m_textLocation = TextLeft;
        PlaceParts();
    } else if (location == L"right") {
        m_textLocation = TextRight;
        PlaceParts();
    }
    PlaceParts();

    // A non-zero check time unpauses the timer; Check below then sets its direction and start
    // time.
    ReadFloatValue(look, L"check_time", m_checkTime);
    if (m_checkTime != 0)
        if (core::CTimer* timer = m_fadeTimer.Get())
            if (timer->IsPaused()) timer->Pause(false);

    AddWidget(m_label);
    AddWidget(m_box);
    AddWidget(m_check);
    AddWidget(m_grayCheck);
    AddWidget(m_grayBox);
    // The state is applied after all parts are added, with notify, so the parent hears
    // "check_changed" during Load; the base Load runs last.
    Check(element.GetValue(L"checked") == L"true", true);
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
