#pragma once
// A check box with a caption: box and check images, gray images for a third,
// unspecified state, and a label beside the box. A press toggles it and raises
// "check_changed"; the pointer entering and leaving raise "overed" and
// "lost_over". With a check time the check mark fades in and out on a timer.
#include "core/timer.h"
#include "graphics/font.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"

namespace velm { namespace gui {

class CCheckboxWidget : public CWidget {
public:
    enum CheckStates { Unchecked = 0, Checked = 1, Unspecified = 2 };
    enum TextLocations { TextLeft = 0, TextRight = 1 };

    CCheckboxWidget(const graphics::CImage& boxImage = graphics::CImage(),
                    const graphics::CImage& checkImage = graphics::CImage(), const graphics::CFont* font = nullptr,
                    const std::wstring& text = std::wstring(), const std::wstring& id = std::wstring(),
                    int layer = 0, int broadcastMask = 0);
    ~CCheckboxWidget() override;

    // Leaves the unspecified state; with notify raises "check_changed" even
    // when the state stays.
    void Check(bool checked, bool notify);
    bool IsChecked() const { return m_checkState == Checked; }
    int GetCheckState() const { return m_checkState; }
    // Shows the gray images; raises nothing.
    void SetUnspecifiedState();
    void SetText(const std::wstring& text);
    // The fade length; a non-zero time starts the fade timer and shows the
    // current state at once.
    void SetCheckTime(float milliseconds);
    float GetCheckTime() const { return m_checkTime; }
    void PlaceParts();

    CImageWidgetPtrT GetBox() const { return m_box; }
    CImageWidgetPtrT GetCheck() const { return m_check; }
    CImageWidgetPtrT GetGrayBox() const { return m_grayBox; }
    CImageWidgetPtrT GetGrayCheck() const { return m_grayCheck; }
    CLabelWidgetPtrT GetLabel() const { return m_label; }
    core::CTimer* GetFadeTimer() const { return m_fadeTimer.Get(); }
    bool IsOver() const { return m_over != 0; }

    misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // The second press of a double click is a press: two quick clicks toggle twice.
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // The check fade.
    void DoUpdate() override;

    // Raises "check_changed" to the parent.
    virtual void OnCheckChanged();

private:
    void Raise(const wchar_t* action);

    int m_over = 0;
    int m_checkState = Unchecked;
    CImageWidgetPtrT m_box;
    CImageWidgetPtrT m_check;
    CImageWidgetPtrT m_grayBox;
    CImageWidgetPtrT m_grayCheck;
    CLabelWidgetPtrT m_label;
    int m_textLocation = TextRight;
    float m_indent = 0;
    std::wstring m_soundOnCheck;
    std::wstring m_soundOnCheckTrue;
    std::wstring m_soundOnCheckFalse;
    core::CTimerWrapper m_fadeTimer;
    float m_checkTime = 0;
};

typedef boost::intrusive_ptr<CCheckboxWidget> CCheckboxWidgetPtrT;

}} // namespace velm::gui
