/*
 * Sends each input event, draw, update, child action and load of the widget to a Lua function
 * named by the overload table plus a fixed suffix, such as ".OnKeyDown". The plain CWidget
 * behaviour runs when scripting is inactive or the function does not report the event as handled.
 * IsScriptingActive needs both a live host from SetLua and a table name from SetOverloadTable, and
 * Load sets them in that order. m_reportedHandlers holds one bit per Handlers value for
 * CallScriptReportOnce, and it is cleared whenever the host or table changes.
 */
#include "gui/lua_widget.h"

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/narrow_text.h"
#include "gui/script_call.h"

namespace velm { namespace gui {

CLuaWidget::CLuaWidget(const std::wstring& id, int layer, int broadcastMask) : CWidget(id, layer, broadcastMask) {}

CLuaWidget::~CLuaWidget() {}

void CLuaWidget::SetLua(const std::wstring& id) {
    m_lua = lua::CLua::GetLua(id);
    // Another host runs other functions: their failures are new.
    m_reportedHandlers = 0;
}

// Liveness is checked on every use, so a host that went away after SetLua reads as none.
lua::CLua* CLuaWidget::GetLua() const { return lua::CLua::IsAlive(m_lua) ? m_lua : nullptr; }

void CLuaWidget::SetOverloadTable(const std::string& table) {
    m_overloadTable = table;
    m_reportedHandlers = 0;
    // Without a host the name is kept as given and no instance is created.
    if (!GetLua()) return;
    const std::string instance = CallScriptReportOnce<CLuaWidget, std::string>(
        *m_lua, m_reportedHandlers, 1u << HandlerCreateInstance, 1u << kHandlerCount, table + ".__CreateInstance");
    // An empty result keeps the class table's name.
    if (!instance.empty()) m_overloadTable = instance;
    // The instance's own functions get their own first report.
    m_reportedHandlers = 0;
}

template <class... A>
bool CLuaWidget::CallHandler(Handlers handler, const char* suffix, A&&... args) {
    // The full function name is the table name plus the suffix. The handler's bit and the bit just
    // past the last handler go with it to CallScriptReportOnce.
    return CallScriptReportOnce<CLuaWidget, bool>(*m_lua, m_reportedHandlers, 1u << handler, 1u << kHandlerCount,
                                                  m_overloadTable + suffix, std::forward<A>(args)...);
}

bool CLuaWidget::OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) {
    if (IsScriptingActive()) {
        // A one-character, null-terminated wide string, converted to the narrow code page for the
        // script.
        const wchar_t wide[2] = {character, 0};
        std::string narrow;
        misc::AssignNarrow(narrow, wide);
        if (CallHandler(HandlerOnChar, ".OnChar", this, narrow.c_str(), modifiers, keyData, broadcast)) return true;
    }
    return CWidget::OnChar(character, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    if (IsScriptingActive() && CallHandler(HandlerOnKeyDown, ".OnKeyDown", this, key, modifiers, keyData, broadcast))
        return true;
    return CWidget::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnKeyUp(int key, int modifiers, int keyData, bool broadcast) {
    if (IsScriptingActive() && CallHandler(HandlerOnKeyUp, ".OnKeyUp", this, key, modifiers, keyData, broadcast))
        return true;
    return CWidget::OnKeyUp(key, modifiers, keyData, broadcast);
}

bool CLuaWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    // The position is passed as a fresh copy rather than the caller's reference.
    if (IsScriptingActive() &&
        CallHandler(HandlerOnMouseMove, ".OnMouseMove", this, misc::Vector<int>(position), modifiers, broadcast))
        return true;
    return CWidget::OnMouseMove(position, modifiers, broadcast);
}

bool CLuaWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (IsScriptingActive() && CallHandler(HandlerOnMouseDown, ".OnMouseDown", this, misc::Vector<int>(position),
                                           (int)button, modifiers, broadcast))
        return true;
    return CWidget::OnMouseDown(position, button, modifiers, broadcast);
}

bool CLuaWidget::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    if (IsScriptingActive() && CallHandler(HandlerOnMouseUp, ".OnMouseUp", this, misc::Vector<int>(position),
                                           (int)button, modifiers, broadcast))
        return true;
    return CWidget::OnMouseUp(position, button, modifiers, broadcast);
}

bool CLuaWidget::OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    if (IsScriptingActive() &&
        CallHandler(HandlerOnDoubleClick, ".OnDoubleClick", this, misc::Vector<int>(position), modifiers, broadcast))
        return true;
    return CWidget::OnDoubleClick(position, modifiers, broadcast);
}

bool CLuaWidget::OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    if (IsScriptingActive() && CallHandler(HandlerOnMouseWheel, ".OnMouseWheel", this, misc::Vector<int>(position),
                                           delta, modifiers, broadcast))
        return true;
    return CWidget::OnMouseWheel(position, delta, modifiers, broadcast);
}

void CLuaWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    if (IsScriptingActive() &&
        CallHandler(HandlerOnChildAction, ".OnChildAction", this, std::wstring(action), sender))
        return;
    CWidget::OnChildAction(action, sender);
}

void CLuaWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    CWidget::Load(element, templates);
    // The host must be set first, because SetOverloadTable calls __CreateInstance only when one is
    // present.
    SetLua(element.GetValue(L"lua"));
    SetOverloadTable(misc::GetNarrowValue(element, L"lua_overload_table"));
    // The script's Load runs after the base load, so it sees the widget already configured.
    if (IsScriptingActive())
        CallScriptReportOnce<CLuaWidget, void>(*m_lua, m_reportedHandlers, 1u << HandlerLoad, 1u << kHandlerCount,
                                               m_overloadTable + ".Load", this, &element, &templates);
}

void CLuaWidget::DoDraw(graphics::CRenderer& renderer) {
    // The script sees the widget read-only while it draws.
    const CLuaWidget* self = this;
    if (IsScriptingActive() && CallHandler(HandlerDoDraw, ".DoDraw", self, &renderer)) return;
    CWidget::DoDraw(renderer);
}

void CLuaWidget::DoUpdate() {
    // A true result replaces the base update entirely.
    if (IsScriptingActive() && CallHandler(HandlerDoUpdate, ".DoUpdate", this)) return;
    CWidget::DoUpdate();
}

}} // namespace velm::gui
