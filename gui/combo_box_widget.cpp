/*
 * Ties a label, a button, a box image and a list widget together into a drop-down chooser. The
 * list's hidden and disabled flags are the only record of whether it is open, and each open or
 * close is followed by a resize so the SetSize override can make the height the button's plus the
 * list's while open. A choice travels from the list's "line_selected" through OnChildAction, which
 * closes the list, copies the chosen line into the label and passes "line_selected" on to the
 * parent. The list exists from construction, but label, button and background come only from Load,
 * and the guarded operations do nothing until then.
 */
#include "gui/combo_box_widget.h"

#include <algorithm>

#include "core/settings.h"
#include "gui/widget_sound.h"
#include "gui/widget_values.h"

namespace velm { namespace gui {

namespace {
// The list counts as open unless both flags are set, so a list with only one of them still counts
// as open.
const int kHiddenDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
const int kBoxFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;
} // namespace

// The mouse-down broadcast lets presses anywhere reach the combo box, which closes an open list
// when they miss all of its parts.
CComboBoxWidget::CComboBoxWidget(const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseDown), m_list(new CListWidget()) {
    CloseList();
}

CComboBoxWidget::~CComboBoxWidget() {}

void CComboBoxWidget::OnLineSelected() {
    if (m_parent) m_parent->OnChildAction(L"line_selected", this);
}

bool CComboBoxWidget::IsListShown() const { return (m_list->GetFlags() & kHiddenDisabled) != kHiddenDisabled; }

void CComboBoxWidget::CloseList() { m_list->AddFlags(kHiddenDisabled); }

// With no selected line (-1) the label is emptied.
void CComboBoxWidget::ShowSelectedText() {
    const int selected = m_list->GetSelectedLine();
    m_label->SetText(selected < 0 ? std::wstring() : m_list->GetLine((unsigned)selected));
}

// Raises "line_selected" even though no line is chosen any more, so the parent learns the label is
// now empty.
void CComboBoxWidget::ClearLines() {
    if (!IsLoaded()) return;
    m_list->ClearLines();
    m_label->SetText(std::wstring());
    OnLineSelected();
}

// Without notify the choice is finished here: the list closes, the height shrinks back to the
// button's and the label shows the line.
void CComboBoxWidget::SelectLine(int index, bool notify) {
    if (!IsLoaded()) return;
    m_list->SelectLine(index, notify);
    if (notify) return;  // the list's "line_selected" finishes the choice
    CloseList();
    Resize();
    ShowSelectedText();
}

// Both flags are removed before SetSize so the override already counts the list. Example: a button
// 20 high and a list 100 high make the widget 120 high, with the list placed at y 20.
void CComboBoxWidget::ShowList(bool show) {
    if (!IsLoaded()) return;
    if (!show) {
        CloseList();
        Resize();
        return;
    }
    m_list->RemFlags(kHiddenDisabled);
    const float buttonHeight = m_button->GetSize().Y;
    SetSize(m_size.X, buttonHeight + m_list->GetSize().Y);
    m_list->SetOffset(0, buttonHeight);
    if (m_parent) m_parent->OnChildAction(L"list_showed", this);
}

void CComboBoxWidget::SetSize(float width, float height) {
    // The height asked for is replaced once a button exists; only the width passes through.
    if (m_button) height = m_button->GetSize().Y + (IsListShown() ? m_list->GetSize().Y : 0.0f);
    CWidget::SetSize(width, height);
}

// Width is the button's plus the widest of the label, the background texture and the list without
// its scroll bar. Example: button 20 by 20, label 80, texture 100, list 130 with a 16 wide scroll
// bar: max(80, 100, 114) = 114, giving 134 by 20.
misc::Vector<float> CComboBoxWidget::GetPreferredSize() const {
    if (!IsLoaded()) return CWidget::GetPreferredSize();
    const misc::Vector<float> button = m_button->GetPreferredSize();
    const float inner = std::max({m_label->GetPreferredSize().X, (float)m_background->GetImage().GetTextureSize().X,
                                  m_list->GetPreferredSize().X - m_list->GetScrollWidth()});
    return misc::Vector<float>(button.X + inner, button.Y);
}

void CComboBoxWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    CWidget::OnChildAction(action, sender);
    if (!IsLoaded() || !sender) return;
    // Only the list's choice and the button's press are handled here; everything else stays with
    // the base class.
    if (sender == m_list.get() && action == L"line_selected") {
        CloseList();
        Resize();
        ShowSelectedText();
        OnLineSelected();
    } else if (sender == m_button.get() && action == L"pressed") {
        ShowList(!IsListShown());
    }
}

bool CComboBoxWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                                  bool broadcast) {
    // Saving the list's flags lets the code tell afterwards whether the children's handling opened
    // or closed the list.
    const int flagsBefore = m_list->GetFlags();
    // The children get the press even when it comes in the broadcast pass.
    bool result = CWidget::OnMouseDown(position, button, modifiers, false);
    if (!IsLoaded()) return result;
    // Which of the three parts the press lies on decides the reaction below.
    const bool onLabel = m_label->GetPoly().IsContains(position);
    const bool onList = m_list->GetPoly().IsContains(position);
    const bool onButton = m_button->GetPoly().IsContains(position);
    if (!broadcast) {
        // A press on the label toggles the list, playing the open sound only when opening.
        if (onLabel) {
            if (!IsListShown()) {
                PlayWidgetSound(m_openSound);
                ShowList(true);
            } else {
                CloseList();
                Resize();
            }
            result = true;
        } else if (m_list->GetFlags() != flagsBefore && onList && !onButton) {
            PlayWidgetSound(m_selectSound);
        }
    }
    // In either pass, a press that misses every part closes an open list.
    if (!onLabel && !onList && !onButton && IsListShown()) {
        CloseList();
        Resize();
    }
    return result;
}

void CComboBoxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"combobox_template");
    look.ReadString(L"sound_on_open", m_openSound);
    look.ReadString(L"sound_on_select", m_selectSound);

    // Every child goes, including the list made by the constructor, so lines added before Load go
    // with it.
    RemoveAllWidgets();
    m_button = new CButtonWidget();
    // Button, label and list each load from the same template group and pick their own values from
    // it.
    m_button->Load(look, templates);
    m_label = new CLabelWidget();
    m_label->Load(look, templates);
    m_label->SetInsets(ReadInsets(look.GetNamedChild(L"label_insets")));
    m_background = new CImageWidget(look.GetValue(L"back_image"), L"", 0, 0);
    m_background->GetImage().SetFlags(kBoxFlags);
    m_list = new CListWidget();
    m_list->Load(look, templates);
    // "list_height" defaults to 5 when the element does not give it.
    m_list->SetListHeight(GetIntValue(element, L"list_height", 5));
    CloseList();
    // The label's colour follows the list's normal text colour.
    m_label->SetColor(m_list->GetListColor(CListWidget::ListColorTextNormal));

    const core::CSettingsGroup* strings = element.GetNamedChildRef(L"strings");
    // Only children with the id "string" become lines, in the order they appear.
    for (const core::CSettingsGroup* s = strings ? strings->GetChildRef(L"string") : nullptr; s;
         s = s->GetNextSiblingRef())
        if (s->GetId() == L"string") m_list->AddLine(s->GetValue(L"text"));

    // The list is closed here, so the override makes the height the button's. Example: width 134
    // with a 20 wide button gives label and background 114, the button at x 114, and a 130 wide
    // list once the 16 wide scroll bar is added back.
    const misc::Vector<float> preferred = GetPreferredSize();
    SetSize(preferred.X, preferred.Y);
    const float buttonWidth = m_button->GetSize().X;
    m_label->SetSize(m_size.X - buttonWidth, m_size.Y);
    m_label->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    m_background->SetSize(m_label->GetSize().X, m_size.Y);
    m_background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
    m_button->SetAnchors(AnchorRight | AnchorTop);
    m_button->SetOffset(m_label->GetSize().X, 0);
    m_list->SetSize(m_list->GetScrollWidth() + m_size.X - buttonWidth, m_list->GetPreferredSize().Y);
    m_list->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);

    // Background goes in first and the list last.
    AddWidget(m_background);
    AddWidget(m_label);
    AddWidget(m_button);
    AddWidget(m_list);

    // With notify, the list raises "line_selected", which runs the close, label and parent notice
    // in OnChildAction; the base Load runs last.
    SelectLine(GetIntValue(element, L"selected", 0), true);
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
