#pragma once
// Value widgets: a horizontal slider (value 0..1 following its thumb) and a
// scroll bar (value 0..max - page, with a thumb button, two step buttons and
// page jumps on its back). Both raise "value_changed" to their parent.
#include "graphics/image.h"
#include "gui/button_widget.h"
#include "gui/image_widget.h"

namespace velm { namespace gui {

class CSliderWidget : public CWidget {
public:
    CSliderWidget(const graphics::CImage& sliderImage = graphics::CImage(),
                  const graphics::CImage& thumbImage = graphics::CImage(), const std::wstring& id = std::wstring(),
                  int layer = 0, int broadcastMask = 0);

    // Clamped to [0, 1]; places the thumb; raises "value_changed" with notify.
    void SetValue(float value, bool notify);
    float GetValue() const { return m_value; }
    // The value under x (slider space) for the thumb's centre; always notifies.
    void SetValueFromPos(float x);
    bool IsDragging() const { return m_dragging; }
    const std::wstring& GetSound() const { return m_sound; }
    CImageWidgetPtrT GetThumb() const { return m_thumb; }
    CImageWidgetPtrT GetTrack() const { return m_track; }

    // The height is always the preferred one.
    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // The second press of a double click is a press: a quick grab of the thumb drags it.
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Raises "value_changed" to the parent.
    virtual void OnValueChanged();

private:
    void PlaceThumb();
    // Puts the track and thumb in, centred across.
    void AddParts(const CImageWidgetPtrT& track, const CImageWidgetPtrT& thumb);

    float m_value = 0;
    CImageWidgetPtrT m_thumb;
    CImageWidgetPtrT m_track;
    bool m_dragging = false;
    int m_pressX = 0;          // where the drag took the thumb
    float m_grabOffset = 0;    // from the thumb's centre to that x
    bool m_moved = false;      // the drag has left that x
    std::wstring m_sound;
};

class CScrollWidget : public CWidget {
public:
    CScrollWidget(const graphics::CImage& backImage = graphics::CImage(),
                  const graphics::CImage& thumbImage = graphics::CImage(),
                  const graphics::CImage& topImage = graphics::CImage(),
                  const graphics::CImage& bottomImage = graphics::CImage(), bool vertical = true,
                  const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);

    // Clamped to [0, max - page]; always raises "value_changed".
    void SetValue(float value);
    float GetValue() const { return m_value; }
    // At least 1 and at most the max value; the value is not re-clamped.
    void SetPageSize(float pageSize);
    float GetPageSize() const { return m_pageSize; }
    // At least 1; the value is scaled by the change, not clamped; no action.
    void SetMaxValue(float maxValue);
    float GetMaxValue() const { return m_maxValue; }
    void SetButtonValue(float step) { m_buttonValue = step; }
    float GetButtonValue() const { return m_buttonValue; }
    void SetMouseWheelK(float k) { m_mouseWheelK = k; }
    float GetMouseWheelK() const { return m_mouseWheelK; }
    bool IsVertical() const { return m_vertical; }
    void UpdateThumbSize();
    void UpdateThumbPos();

    CButtonWidgetPtrT GetThumb() const { return m_thumb; }
    CButtonWidgetPtrT GetUpButton() const { return m_up; }
    CButtonWidgetPtrT GetDownButton() const { return m_down; }
    CImageWidgetPtrT GetBack() const { return m_back; }

    // Keeps its width (vertical) or height (horizontal) once that is not 0.
    void SetSize(float width, float height) override;
    misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    // The second press of a double click is a press: on the track it pages again.
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    // Raises "value_changed" to the parent.
    virtual void OnValueChanged();

private:
    // The four children placed in a bar of size (w, h) with a back of length
    // `length`, then added.
    void LayOutParts(float w, float h, float length);
    // Along the axis: the y (vertical) or x of a point or size.
    float Along(const misc::Vector<float>& v) const { return m_vertical ? v.Y : v.X; }
    float Along(const misc::Vector<int>& v) const { return (float)(m_vertical ? v.Y : v.X); }

    CButtonWidgetPtrT m_thumb;
    CButtonWidgetPtrT m_up;
    CButtonWidgetPtrT m_down;
    CImageWidgetPtrT m_back;
    float m_grabOffset = 0;
    float m_value = 0;
    float m_maxValue = 1;
    float m_pageSize = 1;
    float m_buttonValue = 1;
    float m_mouseWheelK = 1;
    bool m_vertical;
    std::wstring m_soundOnDragAndDrop;
    std::wstring m_soundOnButtonPress;
    std::wstring m_soundOnSetValue;
};

typedef boost::intrusive_ptr<CSliderWidget> CSliderWidgetPtrT;
typedef boost::intrusive_ptr<CScrollWidget> CScrollWidgetPtrT;

}} // namespace velm::gui
