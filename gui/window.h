#pragma once
// The window that settings files describe and scripts drive. With a Lua host
// and a handler table, its events, drawing, per-frame step and child actions
// call the table's functions by name (T.OnKeyDown and so on) and the script
// decides; without a table it behaves as a base window and may name one global
// function for its children's actions. Its look comes from a window template:
// a background picture that sets its size, insets, open and close sounds, and
// show and hide effects. It can be dragged within the picture, and it owns a
// tool-tip label (with an optional background) that tool-tip helpers fill.
#include <string>

#include "gui/base_window.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/script_reports.h"

namespace velm { namespace lua { class CLua; } }

namespace velm { namespace gui {

class CWindow;
typedef boost::intrusive_ptr<CWindow> CWindowPtrT;

class CWindow : public CBaseWindow {
public:
    // The script functions of a handler table, by their name suffix.
    enum Handlers {
        HandlerOnChar,
        HandlerOnKeyDown,
        HandlerOnKeyUp,
        HandlerOnMouseMove,
        HandlerOnMouseDown,
        HandlerOnMouseUp,
        HandlerOnDoubleClick,
        HandlerOnMouseWheel,
        HandlerDoDraw,
        HandlerDoUpdate,
        HandlerOnChildAction,
        HandlerActionScript,  // the on_action_script function
        kHandlerCount
    };

    CWindow();
    // A window of the background image's size, with that image as a box-drawn
    // background anchored to every side.
    CWindow(const graphics::CImage& background, const std::wstring& id);
    ~CWindow() override;

    // The background picture's texture size; (0, 0) without one.
    misc::Vector<float> GetPreferredSize() const override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    bool OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;
    void DoUpdate() override;
    // Open sound and show effect (the effect at the first opening only).
    void OnOpen() override;
    // Close sound and hide effect; always agrees.
    bool OnClose() override;

    void SetCanDrag(bool canDrag) { m_canDrag = canDrag; }
    bool IsCanDrag() const { return m_canDrag; }
    bool IsDragging() const { return m_dragging; }

    // Shows the text in the tool-tip label, centred on the point and below it,
    // kept inside the window. Nothing without a tool-tip label. A tip with an
    // owner goes by itself once the owner is hidden, disabled or taken out of
    // this window, or a window opens over this one.
    void ShowToolTip(const misc::Vector<int>& point, const std::wstring& text, CWidget* owner = nullptr);
    void HideToolTip();
    // The widget whose tip is shown; null when none or shown without one.
    CWidget* GetToolTipOwner() const { return m_toolTipOwner.get(); }

    // The host named at Load or set; null once that host is gone (scripts
    // make and drop hosts of their own), so the window then calls no script.
    lua::CLua* GetLua() const;
    void SetLua(lua::CLua* lua) { m_lua = lua; }
    const std::string& GetLuaOverloadTable() const { return m_overloadTable; }
    void SetLuaOverloadTable(const std::string& table) { m_overloadTable = table; }
    const std::string& GetOnActionScript() const { return m_onActionScript; }
    void SetOnActionScript(const std::string& function) { m_onActionScript = function; }
    bool HasHandlerTable() const { return GetLua() && !m_overloadTable.empty(); }

    CImageWidgetPtrT GetBackground() const { return m_background; }
    CImageWidgetPtrT GetToolTipBackground() const { return m_toolTipBackground; }
    CLabelWidgetPtrT GetToolTipLabel() const { return m_toolTipLabel; }
    const IntInsets& GetToolTipBackgroundInsets() const { return m_toolTipInsets; }
    const std::wstring& GetShowEffect() const { return m_showEffect; }
    const std::wstring& GetHideEffect() const { return m_hideEffect; }
    const std::wstring& GetOpenSound() const { return m_openSound; }
    const std::wstring& GetCloseSound() const { return m_closeSound; }

private:
    // A handler of the table returning a truth value; false when the call
    // fails. Each handler reports its failures once per window.
    template <class... A>
    bool CallBoolHandler(Handlers handler, const char* suffix, A&&... args);
    template <class... A>
    void CallHandler(Handlers handler, const std::string& function, A&&... args);
    void StartEffect(std::wstring& name);
    void SetBackground(const CImageWidgetPtrT& background);
    // The label's rectangle moved in by the tool-tip background insets.
    misc::Rect<float> InsetToolTipRect(const misc::Rect<float>& label) const;
    // The owner is still seen in this window, with no window over it.
    bool IsToolTipOwnerShown() const;

    lua::CLua* m_lua = nullptr;
    std::string m_onActionScript;
    std::string m_overloadTable;
    CImageWidgetPtrT m_background;
    CImageWidgetPtrT m_toolTipBackground;
    IntInsets m_toolTipInsets;
    CLabelWidgetPtrT m_toolTipLabel;
    CWidgetPtrT m_toolTipOwner;
    bool m_canDrag = true;
    bool m_dragging = false;
    misc::Vector<float> m_dragStart;
    std::wstring m_showEffect;
    std::wstring m_hideEffect;
    std::wstring m_openSound;
    std::wstring m_closeSound;
    CScriptReports m_reportedHandlers;
};

}} // namespace velm::gui
