#pragma once
// A widget whose behaviour is written in Lua. Its events, drawing, update,
// child actions and loading go to the functions of a Lua table (the overload
// table); what a function does not handle falls back to the plain widget.
// A script class table makes an instance table per widget through its
// `__CreateInstance`, which returns the instance's global name.
#include <string>

#include "gui/widget.h"

namespace velm { namespace lua { class CLua; } }

namespace velm { namespace gui {

class CLuaWidget : public CWidget {
public:
    explicit CLuaWidget(const std::wstring& id = std::wstring(), int layer = 0, int broadcastMask = 0);
    ~CLuaWidget() override;

    // The host registered under the id (none when no host has it). The widget
    // does not keep the host: one that is gone (a script-made host that was
    // collected) stands for none.
    void SetLua(const std::wstring& id);
    lua::CLua* GetLua() const;
    // Stores the name; with a host, the table's __CreateInstance then names the
    // instance table that takes its place (the name stays when it gives none).
    void SetOverloadTable(const std::string& table);
    const char* GetOverloadTable() const { return m_overloadTable.c_str(); }
    bool IsScriptingActive() const { return GetLua() && !m_overloadTable.empty(); }

    bool OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) override;
    bool OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) override;
    void OnChildAction(const std::wstring& action, CWidget* sender) override;
    // The plain load, then "lua" (the host), "lua_overload_table" and the
    // table's Load(widget, element, templates).
    void Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) override;
    void DoDraw(graphics::CRenderer& renderer) override;
    void DoUpdate() override;

    // The script functions, one bit each in the word of reported failures.
    enum Handlers {
        HandlerOnChar, HandlerOnKeyDown, HandlerOnKeyUp, HandlerOnMouseMove, HandlerOnMouseDown,
        HandlerOnMouseUp, HandlerOnDoubleClick, HandlerOnMouseWheel, HandlerDoDraw, HandlerDoUpdate,
        HandlerOnChildAction, HandlerLoad, HandlerCreateInstance, kHandlerCount
    };

private:
    // True when the script function handled the event; failures are reported
    // once per widget and function and count as not handled.
    template <class... A>
    bool CallHandler(Handlers handler, const char* suffix, A&&... args);

    lua::CLua* m_lua = nullptr;
    std::string m_overloadTable;
    unsigned m_reportedHandlers = 0;
};

typedef boost::intrusive_ptr<CLuaWidget> CLuaWidgetPtrT;

}} // namespace velm::gui
