#pragma once
// A drop-down chooser: a label showing the chosen line over a box image, a
// button beside it and a list box that opens below and closes when a line is
// chosen or the user presses elsewhere. Raises "line_selected" and
// "list_showed"; the label, button and background come from Load, and before
// it the operations that need them do nothing.
#include <string>

#include "gui/button_widget.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/list_widget.h"

namespace velm { namespace gui {

class CComboBoxWidget : public CWidget {
public:
    CComboBoxWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CComboBoxWidget() override;

    // Forwarded to the list.
    unsigned EnumLines() const { return m_list->EnumLines(); }
    void AddLine(const std::wstring& text) { m_list->AddLine(text); }
    int FindLine(const std::wstring& text) const { return m_list->FindLine(text); }
    void SetLine(unsigned index, const std::wstring& text) { m_list->SetLine(index, text); }
    void RemoveLine(unsigned index) { m_list->RemoveLine(index); }
    int GetSelectedLine() const { return m_list->GetSelectedLine(); }
    std::wstring GetLine(unsigned index) const { return m_list->GetLine(index); }

    void ClearLines();
    void SelectLine(int index, bool notify);
    void ShowList(bool show);
    bool IsListShown() const;
    bool IsLoaded() const { return m_label && m_button && m_background; }

    CListWidgetPtrT GetList() const { return m_list; }
    CLabelWidgetPtrT GetLabel() const { return m_label; }
    CButtonWidgetPtrT GetButton() const { return m_button; }
    CImageWidgetPtrT GetBackground() const { return m_background; }

    // The height is the button's, plus the list's while it is open.
    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Raises "line_selected" to the parent.
    virtual void OnLineSelected();

private:
    void CloseList();
    void Resize() { SetSize(m_size.X, m_size.Y); }
    void ShowSelectedText();

    CLabelWidgetPtrT m_label;
    CButtonWidgetPtrT m_button;
    CImageWidgetPtrT m_background;
    CListWidgetPtrT m_list;
    std::wstring m_openSound;
    std::wstring m_selectSound;
};

typedef boost::intrusive_ptr<CComboBoxWidget> CComboBoxWidgetPtrT;

}} // namespace velm::gui
