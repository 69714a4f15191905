#pragma once
// The timeline editor: a time scale with a thumb on the current frame, one row
// (animation bar) per animated thing with key points at whole frames and an
// animation span between each pair of neighbouring key points, a label column,
// two scroll bars, a close button, and a panel the user can drag. Edits are
// raised to the parent: "value_changed", "key_point_selected",
// "animation_selected", "key_point_changed", "key_point_changing_ended" and
// "timeline_close", always with the timeline as sender.
#include <list>
#include <map>
#include <string>
#include <utility>

#include "graphics/image.h"
#include "gui/button_widget.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/slider_widget.h"

namespace velm { namespace graphics { class CFont; } }

namespace velm { namespace gui {

// The current-frame mark of the scale: centred on the x it is given; a press
// on it raises "selected".
class CThumbWidget : public CImageWidget {
public:
    explicit CThumbWidget(const graphics::CImage& image);
    void SetOffset(float x, float y) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
};

class CTimeLineWidget : public CWidget {
public:
    class CKeyPointWidget;
    class CAnimationWidget;
    class CAnimationBarWidget;
    class CScaleBarWidget;
    class CScaleDrawerWidget;
    typedef boost::intrusive_ptr<CKeyPointWidget> CKeyPointWidgetPtrT;
    typedef boost::intrusive_ptr<CAnimationWidget> CAnimationWidgetPtrT;
    typedef boost::intrusive_ptr<CAnimationBarWidget> CAnimationBarWidgetPtrT;
    typedef boost::intrusive_ptr<CScaleBarWidget> CScaleBarWidgetPtrT;
    typedef std::list<CKeyPointWidgetPtrT> KeyPointListT;
    typedef std::list<CAnimationWidgetPtrT> AnimationListT;
    typedef std::pair<CAnimationBarWidgetPtrT, CLabelWidgetPtrT> AnimationBarEntryT;
    typedef std::list<AnimationBarEntryT> AnimationBarListT;
    typedef misc::CGenericIterator<CKeyPointWidgetPtrT> KeyPointIteratorT;
    typedef misc::CConstGenericIterator<CKeyPointWidgetPtrT> ConstKeyPointIteratorT;
    typedef misc::CGenericIterator<CAnimationWidgetPtrT> AnimationIteratorT;
    typedef misc::CConstGenericIterator<CAnimationWidgetPtrT> ConstAnimationIteratorT;
    typedef misc::CGenericIterator<AnimationBarEntryT> AnimationBarIteratorT;
    typedef misc::CConstGenericIterator<AnimationBarEntryT> ConstAnimationBarIteratorT;

    // A pressable item of a row: a press selects it (the Pressed look) and
    // raises "selected"; releases are taken and change nothing.
    class CSelectable : public CButtonWidget {
    public:
        CSelectable(const graphics::CImage& image, const std::wstring& id);
        bool IsSelected() const { return m_selected; }
        int GetSelectModifiers() const { return m_modifiers; }
        // Selected items show the Pressed look, others the Normal one.
        void Select(bool selected);
        bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                         bool broadcast) override;
        bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                       bool broadcast) override;
        virtual void OnSelected();

    protected:
        bool m_selected = false;
        int m_modifiers = 0;
    };

    class CKeyPointWidget : public CSelectable {
    public:
        explicit CKeyPointWidget(const graphics::CImage& image);
        ~CKeyPointWidget() override;
        int GetFrame() const { return m_frame; }
        // Nothing while locked; with notify raises "value_changed".
        void SetFrame(int frame, bool notify);
        bool IsInterpolate() const { return m_interpolate; }
        void SetInterpolate(bool interpolate) { m_interpolate = interpolate; }
        bool IsLock() const { return m_lock; }
        void SetLock(bool lock) { m_lock = lock; }
        int GetState() const { return m_state; }
        void SetState(int state) { m_state = state; }
        // Maps the state to the animated texture of that id; an unknown id changes nothing.
        void AddStateImage(int state, const std::wstring& textureId);
        void ClearStates() { m_stateImages.clear(); }
        int GetUserValue() const { return m_userValue; }
        void SetUserValue(int value) { m_userValue = value; }
        // Centred on x; always at the top of its row.
        void SetOffset(float x, float y) override;
        void DoDraw(graphics::CRenderer& renderer) override;

    private:
        int m_userValue = 0;
        bool m_interpolate = false;
        int m_frame = 0;
        bool m_lock = false;
        int m_state = -1;
        std::map<int, const graphics::CAnimatedTexture*> m_stateImages;
    };

    class CAnimationWidget : public CSelectable {
    public:
        CAnimationWidget(const CKeyPointWidgetPtrT& left, const CKeyPointWidgetPtrT& right,
                         const graphics::CImage& normal, const graphics::CImage& assigned);
        ~CAnimationWidget() override;
        const CKeyPointWidget* GetLeft() const { return m_left.get(); }
        const CKeyPointWidget* GetRight() const { return m_right.get(); }
        CKeyPointWidgetPtrT GetLeftPtr() const { return m_left; }
        CKeyPointWidgetPtrT GetRightPtr() const { return m_right; }
        void SetLeft(const CKeyPointWidgetPtrT& left) { m_left = left; }
        void SetRight(const CKeyPointWidgetPtrT& right) { m_right = right; }
        bool IsAssigned() const { return m_assigned; }
        // Also sets the left key point's interpolate flag.
        void SetAssigned(bool assigned);
        // From the left key point's x to the right one's, at least 0.001 wide.
        void UpdatePlacement();
        void UpdateImages();
        void DoUpdate() override;

    private:
        bool HasImages() const;
        CKeyPointWidgetPtrT m_left, m_right;
        bool m_assigned = false;
        graphics::CImage m_normal, m_assigned_image;
    };

    class CAnimationBarWidget : public CImageWidget {
    public:
        CAnimationBarWidget(CTimeLineWidget* timeline, const std::wstring& imageId, int userData);
        ~CAnimationBarWidget() override;

        // The key point at that frame when there is one (unchanged), else a new one.
        CKeyPointWidget* InsertKeyPoint(int frame, bool interpolate, int userValue);
        bool RemoveKeyPoint(CKeyPointWidget* keyPoint);
        void Clear();
        unsigned EnumKeyPoints() const { return (unsigned)m_keyPoints.size(); }
        KeyPointIteratorT GetKeyPoints() { return KeyPointIteratorT(m_keyPoints); }
        ConstKeyPointIteratorT GetKeyPoints() const { return ConstKeyPointIteratorT(m_keyPoints); }
        AnimationIteratorT GetAnimations() { return AnimationIteratorT(m_animations); }
        ConstAnimationIteratorT GetAnimations() const { return ConstAnimationIteratorT(m_animations); }
        const KeyPointListT& GetKeyPointList() const { return m_keyPoints; }
        const AnimationListT& GetAnimationList() const { return m_animations; }
        CKeyPointWidget* GetKeyPointByFrame(int frame);
        const CKeyPointWidget* GetKeyPointByFrame(int frame) const;
        // The last key point whose frame is not after the given one.
        CKeyPointWidget* GetNearestKeyPointByFrame(int frame);
        const CKeyPointWidget* GetNearestKeyPointByFrame(int frame) const;
        bool IsKeyPointSelected() const { return m_selected != nullptr; }
        CKeyPointWidget* GetSelectedKeyPoint() const { return m_selected; }
        CAnimationWidget* GetSelectedAnimation() const;
        int GetUserData() const { return m_userData; }
        void ClearSelection();
        bool IsDragging() const { return m_dragging; }

        void OnChildAction(const std::wstring& action, CWidget* sender) override;
        bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
        bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
        void DoUpdate() override;

    private:
        void BeginKeyPointDrag(bool group);
        void UpdateLayers();
        void RaiseToTimeline(const wchar_t* action, CWidget* sender);

        CTimeLineWidget* m_timeline;
        KeyPointListT m_keyPoints;
        AnimationListT m_animations;
        CKeyPointWidget* m_selected = nullptr;
        CKeyPointWidgetPtrT m_previous, m_next;
        std::list<long long> m_groupOffsets;  // key frames may lie anywhere in the int range
        bool m_dragging = false;
        int m_userData;
    };

    class CScaleDrawerWidget : public CWidget {
    public:
        explicit CScaleDrawerWidget(CTimeLineWidget* timeline);
        void SetVisibleFrames(int first, int last) {
            m_first = first;
            m_last = last;
        }
        int GetFirstFrame() const { return m_first; }
        int GetLastFrame() const { return m_last; }
        void DoDraw(graphics::CRenderer& renderer) override;
        // "mm:ss", minutes not limited to 59.
        static std::wstring FormatTime(float seconds);
        // Frames between two labels and frames a label covers, for a label width.
        static int LabelStep(int framesPerSecond, float pixelsPerFrame, int labelWidth);

    private:
        CTimeLineWidget* m_timeline;
        int m_first = -1, m_last = -1;
    };

    class CScaleBarWidget : public CImageWidget {
    public:
        CScaleBarWidget(CTimeLineWidget* timeline, const std::wstring& imageId);
        ~CScaleBarWidget() override;
        CThumbWidget* GetThumb() const { return m_thumb.get(); }
        bool IsDragging() const { return m_dragging; }
        void UpdateVisibleFrames();

        void SetOffset(float x, float y) override;
        void SetSize(float width, float height) override;
        void OnChildAction(const std::wstring& action, CWidget* sender) override;
        bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
        bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
        bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
        void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
        void DoUpdate() override;

    private:
        void FollowPointer(const misc::Vector<int>& position);
        CTimeLineWidget* m_timeline;
        boost::intrusive_ptr<CThumbWidget> m_thumb;
        bool m_dragging = false;
    };

    CTimeLineWidget(const std::wstring& id = std::wstring(), int totalFrames = 0, int framesPerSecond = 10,
                    float pixelsPerFrame = 5.0f);
    ~CTimeLineWidget() override;

    int GetTotalFrames() const { return m_totalFrames; }
    int GetFramesPerSecond() const { return m_framesPerSecond; }
    float GetPixelsPerFrame() const { return m_pixelsPerFrame; }
    float GetScaleOffset() const { return m_scaleOffset; }
    int GetCurrentFrame() const { return m_currentFrame; }
    // Stored as given; with notify raises "value_changed".
    void SetCurrentFrame(int frame, bool notify);
    bool IsDraggable() const { return m_draggable; }
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    const graphics::CFont* GetFont() const { return m_font; }

    int FrameToTime(int frame) const;
    int TimeToFrame(int milliseconds) const;
    int GetFrameByPos(float x) const;
    float GetPosByFrame(int frame) const;

    // Null before loading.
    CAnimationBarWidget* AddAnimationBar(const std::wstring& label, int userData);
    bool RemoveAnimationBar(CAnimationBarWidget& bar);
    void Clear();
    AnimationBarIteratorT GetAnimationBars() { return AnimationBarIteratorT(m_rows); }
    ConstAnimationBarIteratorT GetAnimationBars() const { return ConstAnimationBarIteratorT(m_rows); }
    unsigned EnumAnimationBars() const { return (unsigned)m_rows.size(); }
    CAnimationBarWidget* GetAnimationBarByUserData(int userData);
    const CAnimationBarWidget* GetAnimationBarByUserData(int userData) const;
    CKeyPointWidget* GetSelectedKeyPoint() const;
    CAnimationWidget* GetSelectedAnimation() const;
    void SetScrollValue(bool vertical, float value);
    float GetScrollValue(bool vertical) const;

    // The image id of a role: "keypoint", "anim_normal", "anim_assigned", "anim_bar".
    std::wstring GetImageId(const std::wstring& role) const;
    CWidgetPtrT GetScalePanel() const { return m_scalePanel; }
    CScaleBarWidget* GetScaleBar() const { return m_scaleBar.get(); }
    CScrollWidgetPtrT GetScroll(bool vertical) const { return vertical ? m_vertical : m_horizontal; }
    CWidgetPtrT GetBarContainer() const { return m_barContainer; }
    CWidgetPtrT GetLabelContainer() const { return m_labelContainer; }

    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;

    void UpdateSizes();
    void UpdateVerticalScroll();
    void UpdateHorizontalScroll();
    void ScrollScale();
    void PlaceBars();

private:
    void Raise(const wchar_t* action);
    float ContentWidth() const;
    float ContentHeight() const;
    // The horizontal shift of the content for the scroll value.
    float ScrollShift() const;
    misc::Vector<float> ToParent(const misc::Vector<int>& position) const;

    int m_totalFrames;
    int m_framesPerSecond;
    float m_pixelsPerFrame;
    int m_currentFrame = 0;
    bool m_draggable = true;
    const graphics::CFont* m_font = nullptr;
    CWidgetPtrT m_scalePanel;
    CWidgetPtrT m_barContainer;
    CWidgetPtrT m_labelContainer;
    CScaleBarWidgetPtrT m_scaleBar;
    AnimationBarListT m_rows;
    CScrollWidgetPtrT m_horizontal;
    CScrollWidgetPtrT m_vertical;
    std::map<std::wstring, std::wstring> m_imageIds;
    bool m_moving = false;
    misc::Vector<float> m_pressPoint;
    misc::Vector<float> m_offsetAtPress;
    float m_scaleOffset = 20.0f;
};

typedef boost::intrusive_ptr<CTimeLineWidget> CTimeLineWidgetPtrT;

}} // namespace velm::gui
