#pragma once
// A four-state button (normal, pointer over, pressed, disabled) drawn from one
// image strip that holds the four pictures side by side, with an optional
// label on top. It cross-fades between pictures and label colours, plays
// sounds, asks for the hand cursor while the pointer is over it and raises
// "pressed", "overed" and "lost_over" to its parent.
#include "core/timer.h"
#include "graphics/image.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"

namespace velm { namespace gui {

class CButtonWidget : public CWidget {
public:
    enum States { StateNormal = 0, StateOver = 1, StatePressed = 2, StateDisabled = 3 };
    static const int kStates = 4;

    CButtonWidget(const graphics::CImage& strip = graphics::CImage(), CLabelWidgetPtrT label = CLabelWidgetPtrT(),
                  const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CButtonWidget() override;

    // Cuts the strip into the four state pictures. False (nothing changed)
    // when the strip has no texture.
    bool SetStateImages(const graphics::CImage& strip);
    // Shows the pictures of the two states (from in front) and gives the label
    // the from state's colour; the fade then runs towards to.
    void SetImageState(int from, int to);
    void DisableButton(bool disable);
    // The label colour of a state (0..3; others are ignored).
    void SetLabelColor(int state, const graphics::Color& color);
    const graphics::Color& GetLabelColor(int state) const;
    // The label's text; nothing without a label.
    void SetText(const std::wstring& text);
    int GetButtonState() const { return m_state; }
    CLabelWidgetPtrT GetLabel() const { return m_label; }
    CImageWidgetPtrT GetStateImage(int state) const;
    void SetFadeTime(float milliseconds) { m_fadeTime = milliseconds; }
    float GetFadeTime() const { return m_fadeTime; }
    core::CTimer* GetFadeTimer() const { return m_fadeTimer.Get(); }
    const std::wstring& GetSoundOnPress() const { return m_soundOnPress; }
    const std::wstring& GetSoundOnOver() const { return m_soundOnOver; }
    const std::wstring& GetSoundOnDisabledPress() const { return m_soundOnDisabledPress; }

    misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // A double click counts as a press.
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    // Runs the cross-fade of the shown pair.
    void DoUpdate() override;

    // Plays the press sound and raises "pressed" to the parent.
    virtual void OnButtonPressed();

private:
    // -1 runs the fade towards the "to" picture, +1 back towards "from".
    void SetFadeDirection(float direction);
    // The normal picture in full, the fade finished towards it.
    void ShowAtRest();
    void RaiseAction(const wchar_t* action);
    bool IsInside(const misc::Vector<int>& position) const;

    int m_state = StateNormal;
    CImageWidgetPtrT m_images[kStates];
    CLabelWidgetPtrT m_label;
    graphics::Color m_labelColors[kStates];
    float m_fadeTime = 0;
    core::CTimerWrapper m_fadeTimer;
    float m_fadeDirection = -1;
    int m_from = StateNormal;
    int m_to = StateOver;
    std::wstring m_soundOnPress;
    std::wstring m_soundOnOver;
    std::wstring m_soundOnDisabledPress;
};

typedef boost::intrusive_ptr<CButtonWidget> CButtonWidgetPtrT;

}} // namespace velm::gui
