#pragma once
// Two widget kinds that take their size from their template's pictures and ask
// the layout for none: an image button as large as one of its four state
// pictures, and a check box whose mark can fade, which plays sounds when
// toggled and runs particle effects behind and in front of itself while checked.
#include <memory>
#include <string>

#include "core/timer.h"
#include "game/composite_particles.h"
#include "gui/button_widget.h"
#include "gui/image_widget.h"

namespace kesta {

class CButtonWidget : public velm::gui::CButtonWidget {
public:
    CButtonWidget();
    velm::misc::Vector<float> GetPreferredSize() const override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
};

class CCheckboxWidget : public velm::gui::CWidget {
public:
    CCheckboxWidget();
    ~CCheckboxWidget() override;

    void SetChecked(bool checked, bool notify);
    bool IsChecked() const { return m_checked != 0; }
    bool IsOver() const { return m_over != 0; }

    void SetSize(float width, float height) override;
    bool OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    // The second press of a double click is a press: two quick clicks toggle twice.
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;
    void DoUpdate() override;
    // A disabled box gets no updates: its mark shows its state at once.
    void OnDisabledChanged(bool disabled) override;
    // Raises "check_changed" to the parent.
    virtual void OnCheckChanged();

    velm::gui::CImageWidgetPtrT GetBoxImage() const { return m_box; }
    velm::gui::CImageWidgetPtrT GetCheckImage() const { return m_check; }
    velm::core::CTimer* GetCheckTimer() const { return m_timer.Get(); }
    float GetCheckTime() const { return m_checkTime; }
    CCompositeParticleSystem* GetBeforeEffect() const { return m_before.get(); }
    CCompositeParticleSystem* GetAfterEffect() const { return m_after.get(); }

private:
    void Raise(const wchar_t* action);
    void CentreImages();
    // The mark's alpha from the fade timer; SettleMark ends the fade first.
    void ShowMark();
    void SettleMark();
    // The box picture's own size; false (logged once) when it has no area.
    bool BoxTextureSize(float& width, float& height) const;
    void DrawEffect(velm::graphics::CRenderer& renderer, CCompositeParticleSystem* effect);

    CCompositeParticleSystemPtr m_before;
    CCompositeParticleSystemPtr m_after;
    int m_over = 0;
    int m_checked = 0;
    velm::gui::CImageWidgetPtrT m_box;
    velm::gui::CImageWidgetPtrT m_check;
    std::wstring m_soundOnCheck;
    std::wstring m_soundOnCheckTrue;
    std::wstring m_soundOnCheckFalse;
    velm::core::CTimerWrapper m_timer;
    float m_checkTime = 0;
    mutable bool m_emptyBoxLogged = false;
};

bool RegisterSizingWidgets();

} // namespace kesta
