// The Lua widget with a real script host: loading, instance tables made by a
// class's __CreateInstance, dispatch of every handler through the instance's
// functions, the fall back to the plain widget, and failures reported once.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/lua_widget.h"
#include "gui/widget_factory.h"
#include "gui_fixtures.h"
#include "lua/lua_host.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace guitest;
using velm::gui::CLuaWidget;

namespace {

// Each wide character is copied into one char, which keeps the ASCII ids and texts used here
// unchanged.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
// The returned pointer points into a static string, so it holds only until the next call; the
// script hands these results straight to string concatenation.
const char* IdOf(const CWidget* widget) {
    static std::string out;
    out = widget ? Narrow(widget->GetId()) : "nil";
    return out.c_str();
}
const char* TextOf(const std::wstring& text) {
    static std::string out;
    out = Narrow(text);
    return out.c_str();
}

// A class table whose instances log each call into `calls` and give the
// result held in `answer[<handler>]` (nil when unset).
const char* kScript = R"(
calls = {}
answer = {}
local function note(text) calls[#calls + 1] = text end
local function handlers(t, name)
  function t.OnChar(w, c, m, l, b) note(name .. " char " .. c .. " " .. m .. " " .. tostring(b)); return answer.OnChar end
  function t.OnKeyDown(w, k, m, l, b) note(name .. " keydown " .. k); return answer.OnKeyDown end
  function t.OnKeyUp(w, k, m, l, b) note(name .. " keyup " .. k); return answer.OnKeyUp end
  function t.OnMouseMove(w, p, m, b) note(name .. " move " .. p.X .. "," .. p.Y); return answer.OnMouseMove end
  function t.OnMouseDown(w, p, k, m, b)
    note(name .. " down " .. t_IdOf(w) .. " " .. p.X .. "," .. p.Y .. " " .. k .. " " .. m .. " " .. tostring(b))
    return answer.OnMouseDown
  end
  function t.OnMouseUp(w, p, k, m, b) note(name .. " up"); return answer.OnMouseUp end
  function t.OnDoubleClick(w, p, m, b) note(name .. " dblclick"); return answer.OnDoubleClick end
  function t.OnMouseWheel(w, p, d, m, b) note(name .. " wheel " .. d .. " at " .. p.X); return answer.OnMouseWheel end
  function t.DoDraw(w, r) note(name .. " draw " .. tostring(r ~= nil)); return answer.DoDraw end
  function t.DoUpdate(w) note(name .. " update"); return answer.DoUpdate end
  function t.OnChildAction(w, a, s) note(name .. " action " .. t_Text(a) .. " " .. t_IdOf(s)); return answer.OnChildAction end
  function t.Load(w, e, tp) note(name .. " load " .. tostring(e ~= nil) .. " " .. tostring(tp ~= nil)) end
end
Knob = {}
handlers(Knob, "class")
made = 0
fixed_result = false
function Knob.__CreateInstance()
  if fixed_result then return instance_result end
  made = made + 1
  local name = "knob" .. made
  _G[name] = {}
  handlers(_G[name], name)
  return name
end
Failing = {}
handlers(Failing, "failing")
function Failing.__CreateInstance() error("no instance today") end
)";

// Fixture with a real Lua host named "luaw"; widgets find it by that name through SetLua or the
// lua attribute. `errors` gathers each reported failure.
class LuaWidget : public testsupport::DeviceTest {
protected:
    void SetUp() override {
        testsupport::DeviceTest::SetUp();
        lua.reset(new velm::lua::CLua(L"luaw", false));
        using namespace mluabind;
        NamespaceDeclaration ns("t");
        ns.AddClass(Class<CWidget>("CWidget"));
        ns.AddClass(Class<CLuaWidget>("CLuaWidget").AddBase<CWidget>());
        ns.AddClass(Class<velm::graphics::CRenderer>("CRenderer"));
        ns.AddClass(Class<velm::core::CSettingsGroup>("CSettingsGroup"));
        ns.AddClass(Class<Vector<int>>("IntVector").AddProperty("X", &Vector<int>::X).AddProperty("Y", &Vector<int>::Y));
        ns.AddClass(Class<std::wstring>("wstring"));
        ns.AddClass(Class<std::string>("string"));
        ns.AddFunction(Function("IdOf", &IdOf));
        ns.AddFunction(Function("Text", &TextOf));
        lua->InsertNamespace(ns);
        // Short global aliases for the bound helpers, which the handler functions in kScript call.
        ASSERT_TRUE(lua->Run(std::string("t_IdOf = t.IdOf; t_Text = t.Text")));
        ASSERT_TRUE(lua->Run(std::string(kScript)));
        parent = Probe(L"parent");
        child = Probe(L"child", 0, 0, 50, 50);
    }
    // The widget is released before the host it is bound to.
    void TearDown() override {
        widget.reset();
        lua.reset();
    }
    // A Lua widget loaded from the element's attributes, with one child probe.
    void Load(const std::string& attributes) {
        // The parsed settings are kept in `xml` so the element outlives Load.
        xml = ParseSettings("<lua_widget id=\"lw\" width=\"100\" height=\"80\" " + attributes +
                            "><probe_widget id=\"inner\"/></lua_widget>");
        // Probe kinds are registered so the inner probe_widget element can be built during Load.
        RegisterProbeKinds();
        velm::gui::RegisterStandardWidgets();
        widget = dynamic_cast<CLuaWidget*>(velm::gui::CWidgetFactory::Instance().CreateObject(L"lua_widget"));
        ASSERT_TRUE(widget);
        widget->Load(xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        // The child probe is added after Load, beside the "inner" widget the element created.
        widget->AddWidget(child);
        parent->AddWidget(widget);
    }
    // Reads the Lua `calls` array from index 1 until the first nil, then empties it, so each call
    // returns only the entries made since the previous one.
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        lua_State* L = lua->GetState();
        lua_getglobal(L, "calls");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        lua->Run(std::string("calls = {}"));
        return out;
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        for (auto& r : errors.Reports()) out.push_back(Narrow(r.second));
        return out;
    }
    // The right button is used throughout; the script logs this button as 1.
    bool Down(int x, int y, int mods = 0) {
        return widget->OnMouseDown(Vector<int>(x, y), CBaseWidget::RightButton, mods, false);
    }

    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::lua::CLua> lua;
    std::unique_ptr<velm::core::CSettings> xml;
    ProbePtr parent, child;
    boost::intrusive_ptr<CLuaWidget> widget;
};

// With no lua attribute the widget has no host and keeps the table name as given. Events go to the
// children, the consuming child takes the press, the action climbs to the parent, and no script
// runs.
TEST_F(LuaWidget, WithoutAHostItIsAPlainContainer) {
    Load("lua_overload_table=\"Knob\"");
    EXPECT_EQ(widget->GetLua(), nullptr);
    EXPECT_STREQ(widget->GetOverloadTable(), "Knob");
    EXPECT_TRUE(widget->GetWidget(L"inner"));
    EventLog log;
    child->log = &log;
    child->consume = true;
    EXPECT_TRUE(Down(3, 4));
    widget->Update();
    widget->OnChildAction(L"ping", child.get());
    EXPECT_EQ(log, std::vector<std::string>{"child down 3,4 d"});
    EXPECT_EQ(parent->actions, std::vector<std::wstring>{L"ping:child"});
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Reports().empty());
}

// __CreateInstance returns "knob1", which becomes the overload table, and the instance's Load runs
// with both element and template present.
TEST_F(LuaWidget, InstanceTablesHandleTheEvents) {
    Load("lua=\"luaw\" lua_overload_table=\"Knob\"");
    EXPECT_STREQ(widget->GetOverloadTable(), "knob1");
    EXPECT_EQ(Calls(), std::vector<std::string>{"knob1 load true true"});
    // A numeric 1 from OnChar counts as handled. An answer of false leaves the event to the plain
    // widget, which passes it to the child.
    lua->Run(std::string("answer.OnMouseDown = true; answer.OnChar = 1; answer.OnMouseWheel = false"));

    EventLog log;
    child->log = &log;
    child->consume = true;
    EXPECT_TRUE(Down(3, 4, CBaseWidget::ControlPressed));
    EXPECT_TRUE(widget->OnChar(L'a', 1, 0, true));
    // Not handled: the plain widget hands the turn of the wheel on.
    EXPECT_TRUE(widget->OnMouseWheel(Vector<int>(7, 8), 2, 0, false));
    // The handled press never reached the child, so only the wheel appears in the child's log. The
    // logged modifiers of 2 come from ControlPressed.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"knob1 down lw 3,4 1 2 false", "knob1 char a 1 true",
                                                 "knob1 wheel 2 at 7"}));
    EXPECT_EQ(log, std::vector<std::string>{"child wheel 7,8 d"});

    // Each widget gets an instance of its own.
    boost::intrusive_ptr<CLuaWidget> second(new CLuaWidget(L"second"));
    second->SetLua(L"luaw");
    second->SetOverloadTable("Knob");
    EXPECT_STREQ(second->GetOverloadTable(), "knob2");
    EXPECT_TRUE(Reports().empty());
}

// A true answer from OnChildAction swallows the action, and false lets it climb to the parent. The
// second action and the update are each logged once.
TEST_F(LuaWidget, ActionsAndUpdatesAreHandledOrPassedOn) {
    Load("lua=\"luaw\" lua_overload_table=\"Knob\"");
    Calls();
    lua->Run(std::string("answer.OnChildAction = true; answer.DoUpdate = true"));
    widget->OnChildAction(L"pressed", child.get());
    EXPECT_TRUE(parent->actions.empty());
    lua->Run(std::string("answer.OnChildAction = false"));
    widget->OnChildAction(L"pressed", child.get());
    EXPECT_EQ(parent->actions, std::vector<std::wstring>{L"pressed:child"});
    widget->Update();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"knob1 action pressed child", "knob1 action pressed child",
                                                 "knob1 update"}));
}

// When DoDraw answers true the children are not drawn; when it answers false the plain widget
// draws them. The script is called on both frames.
TEST_F(LuaWidget, DrawingHandledByTheScriptSkipsTheChildren) {
    Load("lua=\"luaw\" lua_overload_table=\"Knob\"");
    Calls();
    lua->Run(std::string("answer.DoDraw = true"));
    ASSERT_TRUE(Frame([&] { widget->Render(R()); }));
    EXPECT_EQ(child->draws, 0);
    lua->Run(std::string("answer.DoDraw = false"));
    ASSERT_TRUE(Frame([&] { widget->Render(R()); }));
    EXPECT_EQ(child->draws, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"knob1 draw true", "knob1 draw true"}));
    EXPECT_TRUE(Reports().empty());
}

// An empty string, a number, or nil from __CreateInstance each leave the class table Knob in use,
// and its own handlers answer. The three loads together produce one conversion report.
TEST_F(LuaWidget, WithoutAnInstanceTheClassTableServes) {
    for (const char* result : {"''", "42", "nil"}) {
        lua->Run(std::string("fixed_result = true; instance_result = ") + result);
        Load("lua=\"luaw\" lua_overload_table=\"Knob\"");
        EXPECT_STREQ(widget->GetOverloadTable(), "Knob") << result;
        lua->Run(std::string("answer.OnMouseDown = true"));
        EXPECT_TRUE(Down(1, 1));
        std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "class down lw 1,1 1 0 false") << result;
    }
    std::vector<std::string> reports = Reports();
    EXPECT_EQ(reports, std::vector<std::string>{"CallLuaFunction: return value can't be converted to desired type."});

    // A failing __CreateInstance is reported with the script's own text.
    Load("lua=\"luaw\" lua_overload_table=\"Failing\"");
    EXPECT_STREQ(widget->GetOverloadTable(), "Failing");
    reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("no instance today"), std::string::npos);
}

// A table named before any host is set is used as is: __CreateInstance never runs, so `made` stays
// 0. Before SetLua, no script is called and the key is not handled.
TEST_F(LuaWidget, TableSetBeforeTheHostIsUsedDirectly) {
    boost::intrusive_ptr<CLuaWidget> w(new CLuaWidget(L"scripted"));
    w->SetOverloadTable("Knob");
    EXPECT_STREQ(w->GetOverloadTable(), "Knob");
    EXPECT_FALSE(w->OnKeyDown(65, 0, 0, false));
    EXPECT_TRUE(Calls().empty());
    w->SetLua(L"luaw");
    lua->Run(std::string("answer.OnKeyDown = true"));
    EXPECT_TRUE(w->OnKeyDown(65, 0, 0, false));
    EXPECT_EQ(Calls(), std::vector<std::string>{"class keydown 65"});
    EXPECT_EQ(lua->Run(std::string("assert(made == 0)")), true);
}

// Removing knob1.DoUpdate makes every update fail to find its function, and OnKeyUp answers nil.
// Each failure is reported once for this widget, while the script still runs on all three key-ups.
TEST_F(LuaWidget, AFailingHandlerIsReportedOncePerWidgetAndFunction) {
    Load("lua=\"luaw\" lua_overload_table=\"Knob\"");
    lua->Run(std::string("knob1.DoUpdate = nil"));
    // OnKeyUp answers nil: reported once, and the plain widget answers each time.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(widget->OnKeyUp(66, 0, 0, false));
        widget->Update();
    }
    const std::vector<std::string> expected = {
        "CallLuaFunction: return value can't be converted to desired type.",
        "CallLuaFunction: error - can't find function knob1.DoUpdate."};
    EXPECT_EQ(Reports(), expected);
    std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "knob1 keyup 66"), 3);

    // Another widget reports its own first failure.
    boost::intrusive_ptr<CLuaWidget> second(new CLuaWidget(L"second"));
    second->SetLua(L"luaw");
    second->SetOverloadTable("Knob");
    second->OnKeyUp(66, 0, 0, false);
    second->OnKeyUp(66, 0, 0, false);
    EXPECT_EQ(Reports().size(), 3u);
}

} // namespace
