/*
 * RunCampaign builds a Fuzzer; Install points the static s_current at it and registers the C
 * functions the generated Lua calls, and Run does the rest. Prepare loads the Lua prelude, lets it
 * walk the root tables, and turns each class and function it found into parsed signatures from the
 * binding records, then builds the window and loads the handlers' statements. Every program is
 * drawn from one seeded Rng, so the seed and the catalogue's sorted order fix the whole run.
 * ReadResults then reads the prelude's F table, and Finish releases the window before the script
 * tables go.
 */
#pragma once
// A misuse fuzzer for the script bindings. It walks the tables a host has
// (velm, std, the game's), takes every class and free function found there
// with its overloads from the binding kit's own records, and runs seeded,
// generated Lua programs against them: constructors and calls with fitting,
// missing, wrong-typed, out-of-range and extreme arguments, objects dropped
// and collected and then reached again through what they handed out,
// iterators used after their container changed, operators, and handlers of a
// real window (its table, tree and list) that change the window while its
// events are delivered. Each generated statement runs in its own pcall, so a
// Lua error ends only that statement; the binding's refusals are reports.
//
// What a run checks: the program survives (no crash, no trap), each statement
// ends, and a call made with arguments no overload can take is refused with
// a report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/settings.h"
#include "gui/tree_widget.h"
#include "gui/widget_factory.h"
#include "gui/window.h"
#include "lua/lua_host.h"
#include "platform/error_report.h"
#include "platform/mluabind/mluabind.h"

namespace scriptfuzz {

// Calls that still take a run down, kept out until they are mended.
inline std::set<std::string> KnownFaults() {
    // The set is empty here; whatever is listed becomes the default of Options::skip and is
    // matched against class names, "Class.Method", "*.Method" and function names in Prepare.
    return {
    };
}

// Settings of one campaign, copied into the Fuzzer when it is built.
struct Options {
    // Seeds the Rng; the same seed over the same catalogue gives the same programs.
    std::uint32_t seed = 1;
    // The loop in Run stops once this many statements have been generated, counting statements
    // that came out empty.
    int calls = 1000;               // generated statements in all
    int statementsPerProgram = 40;  // one program is one chunk run by the host
    // Names of global tables the prelude's walk starts from; a name whose global is not a table is
    // passed over.
    std::vector<std::string> roots{"velm", "std"};
    // "Class.Method", "*.Method", "Class" or a function's name: left out of
    // the programs, each with the reason where it is filled in.
    std::set<std::string> skip = KnownFaults();
    // Keeps the text of the program that ran last (for a failure message).
    bool keepPrograms = true;
    // Writes each program, and the number of each statement as it starts, to
    // this file (to find the statement that took a run down).
    std::FILE* trace = nullptr;
};

// Totals of one run; failures holds texts for the test to show.
struct Result {
    int statements = 0;
    int programs = 0;
    int classes = 0;
    // Counts method names per class, not their overloads.
    int methods = 0;
    // Counts each overload of a free function separately, since Prepare adds one entry per
    // overload.
    int functions = 0;
    // Reports seen by the hook during the run, filled in at the end of Run.
    long reports = 0;
    int luaErrors = 0;  // statements that ended in a Lua error (pcall false)
    std::vector<std::string> failures;
    std::string lastProgram;
};

// A tiny generator of its own, so a seed gives the same programs everywhere.
struct Rng {
    std::uint32_t state;
    // xorshift keeps an all-zero state at zero forever, so a seed of 0 is replaced by a fixed
    // nonzero start.
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    // A 32-bit xorshift step with shifts 13, 17 and 5; its output is the new state.
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Plain modulo, so values are slightly uneven for large n; Below(0) gives 0.
    std::size_t Below(std::size_t n) { return n ? Next() % n : 0; }
    // Below(100) is 0 to 99, so Chance(12) is true for 12 of the 100 values and Chance(0) never
    // is.
    bool Chance(int percent) { return (int)Below(100) < percent; }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[Below(v.size())]; }
};

// What kind of Lua value Value makes for a parameter; Any, for a type ParseParam does not
// recognise, gets a Wrong value.
enum class Kind { Number, Bool, String, Object, Any };

struct Param {
    Kind kind = Kind::Any;
    // The class name as the binding kit writes it, e.g. "velm.misc.IntVector", passed to F.obj.
    std::string cls;  // for Object
};
typedef std::vector<Param> Signature;

// One class as the generator sees it: each constructor and each method overload as a parsed
// signature.
struct ClassInfo {
    std::string name;
    std::vector<Signature> constructors;
    // Keyed by method name; the vector holds one signature per overload.
    std::map<std::string, std::vector<Signature>> methods;
    std::vector<std::string> properties;
    // Operator codes from the binding's operator records; Statement maps codes 0 to 10 to Lua
    // expressions.
    std::vector<int> operators;
    // Set when some constructor takes no arguments, so F.obj may build a fresh object of the
    // class.
    bool zeroArgConstructor = false;
};

// One parameter text of the kit ("const velm.misc.IntVector&", "int",
// "const wchar_t*") as the kind of value to make.
inline Param ParseParam(std::string t) {
    // Example: "const velm.misc.IntVector&" loses "const " and "&", keeps a dot and becomes Object
    // with cls "velm.misc.IntVector"; "const wchar_t*" is noted as a pointer before stripping and
    // becomes String.
    Param p;
    // Removes every occurrence of s from t, not just the first.
    auto strip = [&](const std::string& s) {
        std::string::size_type at;
        while ((at = t.find(s)) != std::string::npos) t.erase(at, s.size());
    };
    // Checked before stripping, since the '*' is gone afterwards; only then can char and wchar_t
    // pointers be told from single characters.
    const bool pointer = t.find('*') != std::string::npos;
    strip("const ");
    strip("&");
    strip("*");
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    // The order matters: "std.string" contains a dot and would otherwise be taken as an Object
    // class.
    if (t == "bool") {
        p.kind = Kind::Bool;
    } else if ((pointer && (t == "char" || t == "wchar_t")) || t == "std.string" || t == "std.wstring") {
        p.kind = Kind::String;
    } else if (t.find('.') != std::string::npos) {
        p.kind = Kind::Object;
        p.cls = t;
    } else if (t.find("int") != std::string::npos || t == "float" || t == "double" || t.find("long") != std::string::npos ||
               t.find("short") != std::string::npos || t.find("char") != std::string::npos || t == "unsigned") {
        p.kind = Kind::Number;
    }
    return p;
}

// Splits a parameter list at top-level commas: "std.map<int, int>, bool" gives two parameters,
// since the comma inside <> is at depth 1.
inline Signature ParseSignature(const std::string& text) {
    Signature s;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '<' || c == '(') ++depth;
        if (c == '>' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            s.push_back(ParseParam(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // An empty or all-blank list yields an empty signature, which Prepare reads as a constructor
    // without arguments.
    if (current.find_first_not_of(' ') != std::string::npos) s.push_back(ParseParam(current));
    return s;
}

// Lua's quoting of a text.
inline std::string Quote(const std::string& s) {
    // Escapes quote and backslash only: it's becomes 'it\'s'; other bytes pass through into the
    // Lua literal.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

class Fuzzer {
public:
    // The Rng is seeded here, so every draw, from the handlers' statements to the last program,
    // follows from options.seed.
    Fuzzer(velm::lua::CLua& host, const Options& options) : m_host(host), m_options(options), m_rng(options.seed) {}

    // Call Install first: the programs call __fuzz_reports and __fuzz_event, which read s_current.
    Result Run() {
        long reports = 0;
        // The hook counts shown reports into the local reports; the previous hook is put back
        // before returning.
        velm::platform::ErrorReportHook previous =
            velm::platform::SetErrorReportHook([&reports](const std::wstring&, const std::wstring&) { ++reports; });
        // A handler's reports are shown once per text: a refusal repeated inside a
        // handler is still counted by the host's watch.
        velm::lua::CLua::CReportWatch made(m_host, false);
        // The statics read these pointers while programs run; both are cleared before return
        // because they point at locals of this call.
        m_made = &made;
        m_reports = &reports;
        Result result;
        if (Prepare(result)) {
            while (result.statements < m_options.calls) {
                // Programs hold statementsPerProgram statements except the last: calls 100 with 40
                // per program gives programs of 40, 40 and 20.
                const int n = std::min(m_options.statementsPerProgram, m_options.calls - result.statements);
                std::string program = Program(n);
                if (m_options.keepPrograms) result.lastProgram = program;
                if (m_options.trace) {
                    std::fprintf(m_options.trace, "-- program %d\n%s", result.programs, program.c_str());
                    std::fflush(m_options.trace);
                }
                // Run fails only when the chunk itself fails; each statement's own errors are
                // caught by F.step's pcall.
                if (!m_host.Run(program)) result.failures.push_back("a generated program did not run:\n" + program);
                result.statements += n;
                ++result.programs;
                // A full collection after each program runs the finalizers of objects the program
                // dropped before the next one starts.
                Collect();
            }
            ReadResults(result);
            Finish();
        }
        velm::platform::SetErrorReportHook(previous);
        m_reports = nullptr;
        m_made = nullptr;
        result.reports = reports;
        return result;
    }

    const std::vector<ClassInfo>& Classes() const { return m_classes; }

private:
    // ---- the catalogue ----

    bool Prepare(Result& result) {
        // Registered before MakeWindow loads the window's widget markup.
        velm::gui::RegisterStandardWidgets();
        // The prelude defines F and FW, which the walk, ReadList and every generated statement
        // rely on.
        if (!m_host.Run(Prelude())) {
            result.failures.push_back("the fuzzer's prelude did not run");
            return false;
        }
        std::string roots;
        // Builds e.g. 'velm','std', into a table constructor; Lua accepts the trailing comma.
        for (const std::string& r : m_options.roots) roots += Quote(r) + ",";
        if (!m_host.Run("F.walk({" + roots + "})")) {
            result.failures.push_back("the walk over the tables did not run");
            return false;
        }
        // ReadList sorts the names, so the catalogue order, and with it the seeded programs, does
        // not depend on the walk's pairs order.
        for (const std::string& name : ReadList("F.classNames")) {
            if (m_options.skip.count(name)) continue;
            // A tag the walk found but the host has no class record for is passed over.
            mluabind::impl::GenericClass* cls = m_host.FindClass(name);
            if (!cls) continue;
            ClassInfo info;
            info.name = name;
            for (const auto& c : cls->m_constructors) {
                info.constructors.push_back(ParseSignature(c->ParameterText(m_host)));
                // Any empty signature marks the class as constructible without arguments.
                if (info.constructors.back().empty()) info.zeroArgConstructor = true;
            }
            for (const auto& m : cls->m_methods) {
                // A method is left out when listed for this class or for every class with "*.".
                if (m_options.skip.count(name + "." + m.first) || m_options.skip.count("*." + m.first)) continue;
                for (const auto& o : m.second) info.methods[m.first].push_back(ParseSignature(o->ParameterText(m_host)));
            }
            for (const auto& p : cls->m_properties) info.properties.push_back(p.first);
            for (const auto& op : cls->m_operators) info.operators.push_back(op.first);
            result.methods += (int)info.methods.size();
            m_classes.push_back(info);
        }
        for (const std::string& name : ReadList("F.functionNames")) {
            if (m_options.skip.count(name)) continue;
            const auto* overloads = m_host.FindFunctions(name);
            if (!overloads) continue;
            // Each overload becomes its own entry, so a function with three overloads is three
            // times as likely to be picked.
            for (auto* f : *overloads) m_functions.push_back(std::make_pair(name, ParseSignature(f->ParameterText(m_host))));
        }
        result.classes = (int)m_classes.size();
        result.functions = (int)m_functions.size();
        for (const ClassInfo& c : m_classes) {
            // Pointers into m_classes, which is no longer added to after this loop.
            m_byName[c.name] = &c;
            if (c.zeroArgConstructor) {
                // Marks the class in the prelude's makers table, letting F.obj call its
                // constructor when no pool value casts to it.
                if (!m_host.Run("F.makers[" + Quote(c.name) + "] = true")) return false;
            }
        }
        if (m_classes.empty()) {
            result.failures.push_back("no class was found under the roots");
            return false;
        }
        // The window must exist before the handlers' statements are generated, since they reach
        // its widgets through F.pickWidget.
        MakeWindow();
        // The statements that handlers run when the window calls them back.
        std::string reentry = "F.R = {\n";
        // 48 statements made with topLevel false, so handlers never send window events themselves
        // and their child walks skip the update; these draws come before any program's.
        for (int i = 0; i < 48; ++i) reentry += "function() " + Statement(false) + " end,\n";
        reentry += "}\n";
        if (m_options.trace) {
            std::fprintf(m_options.trace, "-- the handlers' statements\n%s", reentry.c_str());
            std::fflush(m_options.trace);
        }
        // A failure to load is recorded but the run goes on; F.reenter then finds no F.R and
        // returns.
        if (!m_host.Run(reentry)) result.failures.push_back("the handlers' statements did not load:\n" + reentry);
        return true;
    }

    // Evaluates "return " plus the expression and collects the string entries of the array part;
    // anything else yields an empty list.
    std::vector<std::string> ReadList(const char* expression) {
        std::vector<std::string> out;
        lua_State* L = m_host.GetState();
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, (std::string("return ") + expression).c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0 &&
            lua_istable(L, -1)) {
            const int n = (int)lua_objlen(L, -1);
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, -1, i);
                if (lua_isstring(L, -1)) out.push_back(lua_tostring(L, -1));
                lua_pop(L, 1);
            }
        }
        // Resets the stack to its height on entry, whether the load, the call or the table check
        // failed.
        lua_settop(L, top);
        std::sort(out.begin(), out.end());
        // Sorted and free of duplicates, as Prepare's reproducible ordering needs.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    // A window on the host with a table, a tree, a list and a few others,
    // whose action handler and tree handler run generated statements.
    void MakeWindow() {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><window id='fuzz' width='400' height='300'>"
            "<table_widget id='table' enable_selection='true' x='0' y='0'><named_object name='rows'><rows>";
        // Five rows, each with a progress bar and a checkbox, so the table has child widgets for
        // events to hit.
        for (int r = 0; r < 5; ++r)
            xml += "<row><cell><progress_bar_widget width='40' height='20'/></cell>"
                   "<cell flex='1'><checkbox_widget width='30' height='20'/></cell></row>";
        xml += "</rows></named_object></table_widget>"
               "<list_widget id='list'/><combobox_widget id='combo'/><tree_widget id='tree'/>"
               "<button_widget id='button' width='30' height='20'/><radio_group_widget id='radio'/>"
               "<tab_widget id='tabs'/></window>";
        m_xml.reset(new velm::core::CSettings());
        // m_xml keeps the parsed settings alive alongside the window.
        m_xml->ParseXml(xml.data(), (int)xml.size());
        m_window = new velm::gui::CWindow();
        // The window is built from the first child, the window element itself.
        m_window->Load(m_xml->GetFirstChild(), velm::core::CSettingsGroup::GetEmpty());
        m_window->SetSize(400, 300);
        // Events reach the widgets by the default dispatch; their actions call
        // the script.
        m_window->SetLua(&m_host);
        // Names the prelude's FW.OnChildAction, which runs one statement of F.R through F.reenter.
        m_window->SetOnActionScript("FW.OnChildAction");
        lua_State* L = m_host.GetState();
        // Pushes the window through the binding so the script sees it as a bound CWindow, then
        // hands it over through a temporary global.
        mluabind::impl::PushArgument<velm::gui::CWindow*>(m_host, L, m_window.get());
        lua_setglobal(L, "__fuzz_window");
        // F.setWindow fills F.fixed with the window and its named widgets and sets up the tree;
        // the temporary global is removed in the same chunk.
        m_host.Run("F.setWindow(__fuzz_window) __fuzz_window = nil");
    }

    void ReadResults(Result& result) {
        // F.expectReport lists methods whose refused call left the report count unchanged; each
        // becomes a failure.
        for (const std::string& s : ReadList("F.silent")) result.failures.push_back("refused without a report: " + s);
        lua_State* L = m_host.GetState();
        lua_getglobal(L, "F");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "errors");
            // F.errors counts statements whose pcall in F.step failed.
            result.luaErrors = (int)lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        // Pops F, or the non-table value in its place, so the stack is left as found.
        lua_pop(L, 1);
    }

    // LUA_GCCOLLECT runs a full cycle, including finalizers of unreachable userdata.
    void Collect() { lua_gc(m_host.GetState(), LUA_GCCOLLECT, 0); }

    void Finish() {
        // F.finish empties the pools so the collection right after can finalize objects still
        // holding the window's widgets.
        m_host.Run("F.finish()");
        Collect();
        if (m_window) {
            // The window is cut off from the script before it is released, so nothing it does on
            // release calls back into Lua.
            m_window->SetOnActionScript(std::string());
            m_window->SetLuaOverloadTable(std::string());
            m_window->SetLua(nullptr);
            m_window.reset();
        }
        // Drops the prelude's tables, and the final collection finalizes whatever they held.
        m_host.Run("F = nil FW = nil");
        Collect();
    }

    // ---- generation ----

    std::string Program(int statements) {
        std::string p;
        // Each statement is wrapped in F.step with its index, so a Lua error ends that statement
        // only and the trace can name it.
        for (int i = 0; i < statements; ++i) p += "F.step(" + std::to_string(i) + ", function() " + Statement(true) + " end)\n";
        return p;
    }

    // Slots 1 to 8, the range the prelude's F.any and F.obj search.
    int Slot() { return 1 + (int)m_rng.Below(8); }

    std::string Number() {
        // While m_smallNumbers is set every number is 0 to 3, keeping container sizes small.
        if (m_smallNumbers) return std::to_string(m_rng.Below(4));
        static const std::vector<std::string> plain{"0", "1", "2", "3", "5", "10", "100", "0.5", "-1"};
        static const std::vector<std::string> extreme{
            "-1",          "2147483647", "-2147483648", "4294967295", "2^31",      "-2^53",     "2^63",
            "1e300",       "-1e300",     "math.huge",   "-math.huge", "(0/0)",     "-0.5",      "65536",
            "-65536",      "1e-300",     "2^32+1",      "-2^31-1",    "255",       "256",       "-2^63"};
        // 65 of 100 draws come from plain, the rest from extreme; entries are Lua expressions such
        // as "2^31", evaluated by Lua.
        return m_rng.Chance(65) ? m_rng.Pick(plain) : m_rng.Pick(extreme);
    }

    std::string String() {
        // Lua literals and expressions: empty text, a 3000-character text, format specifiers, an
        // embedded zero byte, high bytes, and the names of script functions.
        static const std::vector<std::string> texts{"''", "'a'", "'fuzz'", "'table'", "'tree'", "'list'", "'0'",
                                                    "string.rep('x', 3000)", "'%s%d%n%ls%%'", "'a\\0b'",
                                                    "'\\255\\254'", "'FW.OnChildAction'", "'F.nothing'"};
        return m_rng.Pick(texts);
    }

    // Any value at all: what a careless script passes.
    std::string Wrong() {
        // Nine cases of equal weight; default is case 8, an object of a random class or nil when
        // none can be found or made.
        switch (m_rng.Below(9)) {
        case 0: return "nil";
        case 1: return "{}";
        case 2: return "function() end";
        case 3: return String();
        case 4: return Number();
        case 5: return "true";
        case 6: return "F.any()";
        case 7: return "F.win";
        default: return "F.obj(" + Quote(RandomClass().name) + ")";
        }
    }

    std::string Value(const Param& p) {
        // 12 of 100 arguments ignore the parameter's kind.
        if (m_rng.Chance(12)) return Wrong();
        switch (p.kind) {
        case Kind::Number: return Number();
        case Kind::Bool: return m_rng.Chance(50) ? "true" : "false";
        case Kind::String: return String();
        // Of the remaining object arguments, 8 of 100 are nil.
        case Kind::Object: return m_rng.Chance(8) ? "nil" : "F.obj(" + Quote(p.cls) + ")";
        default: return Wrong();
        }
    }

    std::string Arguments(const Signature& s) {
        std::vector<std::string> args;
        for (const Param& p : s) args.push_back(Value(p));
        // 5 of 100 calls lose their last argument and, independently, 5 of 100 get an extra one:
        // for (int, bool) that gives e.g. "5, true", "5" or "5, true, {}".
        if (!args.empty() && m_rng.Chance(5)) args.pop_back();
        if (m_rng.Chance(5)) args.push_back(Wrong());
        std::string out;
        for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
        return out;
    }

    const ClassInfo& RandomClass() { return m_classes[m_rng.Below(m_classes.size())]; }

    // Up to 16 tries for a class that has methods; after that any class, so callers still handle
    // an empty method map.
    const ClassInfo& ClassWithMethods() {
        for (int i = 0; i < 16; ++i) {
            const ClassInfo& c = RandomClass();
            if (!c.methods.empty()) return c;
        }
        return RandomClass();
    }

    // The object a statement works on: a view of a pool value as the class, or
    // a new one.
    std::string Target(const ClassInfo& c) {
        // 5 of 100 targets are the first pool value or the window, whatever its class.
        if (m_rng.Chance(5)) return "F.any()";
        return "F.obj(" + Quote(c.name) + ")";
    }

    // Returns an empty string when the class has no methods.
    std::string Call(const ClassInfo& c, const std::string& object, int slot) {
        if (c.methods.empty()) return "";
        auto it = c.methods.begin();
        // A method name is chosen uniformly, then one of its overloads.
        std::advance(it, m_rng.Below(c.methods.size()));
        const Signature& s = m_rng.Pick(it->second);
        // The same for a container's resize, assign and insert with a count.
        m_smallNumbers = c.methods.count("begin") != 0;
        // The call's result is put in the slot, where later statements can reach it again.
        const std::string call = "F.put(" + std::to_string(slot) + ", " + object + "." + it->first + "(" + Arguments(s) + "))";
        m_smallNumbers = false;
        return call;
    }

    std::string Statement(bool topLevel) {
        // Rolls 0 to 13 construct, 14 to 53 call a method, 54 to 57 walk or store nodes, 58 to 63
        // properties, 64 to 71 free functions, 72 to 76 drop, 77 to 82 iterate, 83 to 87
        // operators, 88 to 91 refused calls, 92 to 99 the window.
        const std::size_t roll = m_rng.Below(100);
        const int slot = Slot();
        if (roll < 14) {  // construct
            const ClassInfo& c = RandomClass();
            if (c.constructors.empty()) return "";
            // Containers get small counts: a sized constructor builds what it is
            // asked for (a string of 4 GB would take the run's memory; lists and
            // queues refuse more than about a million elements).
            m_smallNumbers = c.methods.count("begin") != 0;
            // F.class holds the class table the walk found, and calling it runs a constructor.
            const std::string made = "F.put(" + std::to_string(slot) + ", F.class[" + Quote(c.name) + "](" +
                                     Arguments(m_rng.Pick(c.constructors)) + "))";
            // Reset at once so only this constructor's arguments are small.
            m_smallNumbers = false;
            return made;
        }
        if (roll >= 54 && roll < 58) {  // walk children or store nodes while they change
            // Rolls 54 and 55 walk a widget's children in mode 0 to 4; 56 and 57 store tree nodes
            // in mode 0 to 5.
            if (roll < 56)
                return "F.walkChildren(" + std::to_string(slot) + ", " + std::to_string(m_rng.Below(5)) + ", " +
                       (topLevel ? "true" : "false") + ")";
            return "F.storeNodes(" + std::to_string(slot) + ", " + std::to_string(m_rng.Below(6)) + ")";
        }
        // After the checks above, this catches rolls 14 to 53.
        if (roll < 58) {  // call a method
            const ClassInfo& c = ClassWithMethods();
            return "local o = " + Target(c) + " if o ~= nil then " + Call(c, "o", slot) + " end";
        }
        if (roll < 64) {  // properties
            const ClassInfo& c = RandomClass();
            if (c.properties.empty()) return "";
            const std::string& p = m_rng.Pick(c.properties);
            // Half the time the property is read into the slot, otherwise a Wrong value is written
            // to it.
            if (m_rng.Chance(50)) return "local o = " + Target(c) + " if o ~= nil then F.put(" + std::to_string(slot) + ", o." + p + ") end";
            return "local o = " + Target(c) + " if o ~= nil then o." + p + " = " + Wrong() + " end";
        }
        if (roll < 72) {  // free functions
            if (m_functions.empty()) return "";
            const auto& f = m_rng.Pick(m_functions);
            return "F.put(" + std::to_string(slot) + ", F.fn[" + Quote(f.first) + "](" + Arguments(f.second) + "))";
        }
        if (roll < 77) {  // drop and collect (or run its finalizer by hand), then use what it handed out
            // 30 of 100 run the finalizer by hand while the object stays in the pool, so later
            // statements reach a finalized object.
            if (m_rng.Chance(30)) return "F.finalize(" + std::to_string(slot) + ")";
            return "F.S[" + std::to_string(slot) + "] = nil collectgarbage('collect')";
        }
        if (roll < 83) {  // iterate while changing the container
            const ClassInfo& c = ClassWithMethods();
            // Without begin this falls back to a plain call on the target.
            if (!c.methods.count("begin")) return Call(c, Target(c), slot);
            // Takes an iterator, changes the container through a call, then reads, advances and
            // steps the iterator back.
            return "local o = " + Target(c) + " if o ~= nil then local it = o.begin() " + Call(c, "o", slot) +
                   " if it ~= nil then F.put(" + std::to_string(Slot()) + ", it.value) it.inc() F.put(" +
                   std::to_string(Slot()) + ", it.value) it.dec() end end";
        }
        if (roll < 88) {  // operators
            const ClassInfo& c = RandomClass();
            if (c.operators.empty()) return "";
            static const char* binary[] = {"+", "-", "*", "/", "%"};
            const int op = m_rng.Pick(c.operators);
            const std::string a = "F.obj(" + Quote(c.name) + ")";
            const std::string b = m_rng.Chance(50) ? a : Wrong();
            const std::string put = "F.put(" + std::to_string(slot) + ", ";
            // Codes 0 to 4 map to + - * / %, with a Number or the second operand on the right.
            if (op >= 0 && op <= 4) return put + a + " " + binary[op] + " " + (m_rng.Chance(50) ? Number() : b) + ")";
            if (op == 5) return put + "-" + a + ")";
            // Codes 6, 7 and 8 give ==, < and <=.
            if (op >= 6 && op <= 8) return put + a + (op == 6 ? " == " : op == 7 ? " < " : " <= ") + b + ")";
            if (op == 9) return put + "tostring(" + a + "))";
            if (op == 10) return put + a + " .. " + b + ")";
            // Any other code calls the object with one Wrong argument.
            return put + a + "(" + Wrong() + "))";
        }
        if (roll < 92) {  // a call no overload can take must be refused with a report
            const ClassInfo& c = ClassWithMethods();
            if (c.methods.empty()) return "";
            auto it = c.methods.begin();
            std::advance(it, m_rng.Below(c.methods.size()));
            // Three functions as arguments fit no overload; F.reports is read before and after,
            // and an unchanged count puts "Class.method" in F.silent.
            return "local o = F.obj(" + Quote(c.name) + ") if o ~= nil then local n = F.reports() o." + it->first +
                   "(function() end, function() end, function() end) F.expectReport(n, " + Quote(c.name + "." + it->first) +
                   ") end";
        }
        // The window: its events (each in both passes, as the window stack
        // sends them), its frame, or one of its widgets changed.
        if (!topLevel) {
            const ClassInfo& c = ClassWithMethods();
            return "local o = F.pickWidget(" + std::to_string(m_rng.Below(8)) + ") if o ~= nil then " + Call(c, "o", slot) + " end";
        }
        // x below 420 and y below 320 cover the 400 by 300 window and a little outside it;
        // modifiers 0 to 7 and buttons 0 to 2.
        const std::string args = std::to_string(m_rng.Below(420)) + ", " + std::to_string(m_rng.Below(320)) + ", " +
                                 std::to_string(m_rng.Below(8)) + ", " + std::to_string(m_rng.Below(3));
        // Cases 0 and 1 both press down, so down comes twice as often as each other event; case 8
        // calls a method on a widget.
        switch (m_rng.Below(9)) {
        case 0:
        case 1: return "__fuzz_event('down', " + args + ")";
        case 2: return "__fuzz_event('up', " + args + ")";
        case 3: return "__fuzz_event('double', " + args + ")";
        case 4: return "__fuzz_event('move', " + args + ")";
        case 5: return "__fuzz_event('wheel', " + args + ")";
        case 6: return "__fuzz_event('key', " + args + ")";
        case 7: return "__fuzz_event('update', " + args + ")";
        default: {
            const ClassInfo& c = ClassWithMethods();
            return "local o = F.pickWidget(" + std::to_string(m_rng.Below(8)) + ") if o ~= nil then " + Call(c, "o", slot) + " end";
        }
        }
    }

    // The Lua side: F holds the eight-slot pool S, the classes and functions the walk found by
    // their string tags, the makers, the silent refusals and the error count; F.reenter lets a
    // handler run one F.R statement in turn, nested at most twice, and FW.Tree answers false every
    // third time.
    static std::string Prelude() {
        return R"LUA(
F = { S = {}, class = {}, fn = {}, makers = {}, classNames = {}, functionNames = {}, silent = {},
      errors = 0, depth = 0, next = 1, fixed = {} }
FW = {}
local TAG = '__MLUABIND_LUANAMESPACEDESCRIPTIONTAG'
function F.walk(roots)
  local seen = {}
  local function walk(t, path)
    if seen[t] then return end
    seen[t] = true
    local tag = rawget(t, TAG)
    if type(tag) == 'string' then F.class[tag] = t F.classNames[#F.classNames + 1] = tag end
    for k, v in pairs(t) do
      if type(k) == 'string' and k ~= TAG then
        if type(v) == 'table' then walk(v, path .. '.' .. k)
        elseif type(v) == 'function' then
          F.fn[path .. '.' .. k] = v
          F.functionNames[#F.functionNames + 1] = path .. '.' .. k
        end
      end
    end
  end
  for _, r in ipairs(roots) do
    if type(_G[r]) == 'table' then walk(_G[r], r) end
  end
end
function F.put(i, v) F.S[i] = v end
-- getmetatable(o).__gc(o), the value staying in the pool.
function F.finalize(i)
  local o = F.S[i]
  local mt = type(o) == 'userdata' and getmetatable(o)
  if type(mt) == 'table' and type(mt.__gc) == 'function' then mt.__gc(o) end
end
function F.any()
  for i = 1, 8 do if F.S[i] ~= nil then return F.S[i] end end
  return F.win
end
-- A value of the pool (or a widget of the window) seen as class `name`, else a
-- new object of the class when it has a constructor without arguments.
function F.obj(name)
  for i = 1, 8 do
    local v = F.S[i]
    if type(v) == 'userdata' then
      local c = __cast(v, name)
      if c ~= nil then return c end
    end
  end
  for _, v in ipairs(F.fixed) do
    local c = __cast(v, name)
    if c ~= nil then return c end
  end
  if F.makers[name] then return F.class[name]() end
  return nil
end
function F.reports() return __fuzz_reports() end
function F.expectReport(before, what)
  if F.reports() == before then F.silent[#F.silent + 1] = what end
end
function F.step(i, f)
  if __fuzz_trace then __fuzz_trace(i) end
  local ok, err = pcall(f)
  if not ok then
    F.errors = F.errors + 1
    if __fuzz_trace then __fuzz_trace(i, tostring(err)) end
  end
end
function F.setWindow(w)
  F.win = w
  F.fixed = { w }
  for _, id in ipairs({ 'table', 'tree', 'list', 'combo', 'button', 'radio', 'tabs' }) do
    local p = w.GetWidget(id, true)
    if p ~= nil then F.fixed[#F.fixed + 1] = p.get() end
  end
  local tree = nil
  for _, v in ipairs(F.fixed) do
    local t = __cast(v, 'velm.gui.CTreeWidget')
    if t ~= nil then tree = t end
  end
  if tree ~= nil and velm.lua and velm.lua.CLua and velm.lua.CLua.GetLua then
    local host = velm.lua.CLua.GetLua('main')
    if host ~= nil then
      pcall(function() tree.SetEventHandler(host, 'FW.Tree') end)
      F.image = velm.graphics and velm.graphics.CImage and velm.graphics.CImage() or nil
      F.tree = tree
      F.fillTree()
    end
  end
end
function F.fillTree()
  if F.tree == nil or F.image == nil then return end
  pcall(function()
    local g = F.tree.AddNode(F.image, 'g', nil, 0, 1)
    for i = 1, 6 do F.tree.AddNode(F.image, 'n' .. i, g, 0, 10 + i) F.tree.AddNode(F.image, 'm' .. i, nil, 0, 20 + i) end
  end)
end
-- Walks a widget's children (of a widget put in the window) while they
-- change: 0 empties the widget, 1 removes a child (unlinked at the window's
-- next update), 2 adds one, 3 lays one in front of another, 4 takes the
-- widget out of the window and drops it; then the walk goes on.
function F.walkChildren(slot, mode, update)
  local w = F.win
  if w == nil then return end
  local p = velm.gui.CWidget('walk', 1, 0)
  w.AddWidget(p)
  for i = 1, 3 do p.AddWidget(velm.gui.CWidget('k' .. i, 1, 0)) end
  -- Every other walk is the read-only one, through a second record of p.
  local view = mode % 2 == 0 and p or __const(velm.gui.CWidgetPtrT(p).get())
  local it = view.GetWidgets()
  F.put(slot, it)
  local first = it.Get()
  it.Next()
  if mode == 0 then p.RemoveAllWidgets()
  elseif mode == 1 then p.RemoveWidget(p.GetWidget('k3', false))
  elseif mode == 2 then p.AddWidget(velm.gui.CWidget('k4', 0, 0))
  elseif mode == 3 then p.LayChildWidgetInFront(p.GetWidget('k1', false).get(), p.GetWidget('k3', false).get())
  else w.RemoveWidget(p) p = nil end
  first, view = nil, nil
  collectgarbage('collect')
  if update then __fuzz_event('update', 0, 0, 0, 0) end
  F.put(slot, it.Get())
  it.Next()
  F.put(slot, it.IsEnd())
  if p ~= nil then w.RemoveWidget(p) end
end
-- Stores a node of the window's tree into a queue (through an iterator's
-- value, insert, assign or push), lets the tree drop it, then reads the
-- queue back.
function F.storeNodes(slot, mode)
  local tree, image = F.tree, F.image
  if tree == nil or image == nil then return end
  local q = F.obj('velm.gui.CTreeWidget.SelectedNodesT') or velm.gui.CTreeWidget.SelectedNodesT()
  F.put(slot, q)
  local n = tree.AddNode(image, 'q', nil, 0, 99)
  if mode == 0 then q.push_back(nil) q.begin().value = n
  elseif mode == 1 then q.push_back(nil) q.rbegin().value = n
  elseif mode == 2 then q.insert(q.begin(), n)
  elseif mode == 3 then q.assign(2, n)
  elseif mode == 4 then q.push_back(n) tree.GetSelectedNodes(q)
  else q.push_back(n) end
  if mode % 2 == 0 then tree.RemoveNode(n) else tree.Clear() F.fillTree() end
  n = nil
  collectgarbage('collect')
  local it = q.begin()
  while not (it == q._end()) do
    local v = it.value
    if v ~= nil then F.put(slot, v.GetText()) end
    it.inc()
  end
end
function F.pickWidget(i)
  local n = #F.fixed
  if n == 0 then return nil end
  return F.fixed[1 + i % n]
end
-- Both passes of a mouse event, as the window stack delivers them.
function F.pass(name, ...)
  local args = { ... }
  local n = select('#', ...)
  args[n + 1] = false
  F.win[name](unpack(args, 1, n + 1))
  args[n + 1] = true
  F.win[name](unpack(args, 1, n + 1))
end
-- Handlers run a statement of F.R each, nested at most twice.
function F.reenter()
  if F.depth >= 2 or not F.R then return end
  F.depth = F.depth + 1
  local f = F.R[F.next]
  F.next = F.next % #F.R + 1
  pcall(f)
  F.depth = F.depth - 1
end
function FW.OnChildAction(w, action, sender) F.reenter() end
function FW.Tree(tree, event, node, other) F.reenter() return F.next % 3 ~= 0 end
function F.finish()
  F.S = {}
  F.fixed = {}
  F.win = nil
  F.tree = nil
  F.image = nil
end
)LUA";
    }

    // Called by F.step with the statement's index, and again with the error text when its pcall
    // failed.
    static int Trace(lua_State* L) {
        if (s_current && s_current->m_options.trace) {
            if (lua_gettop(L) >= 2)  // the Lua error a statement ended in
                std::fprintf(s_current->m_options.trace, "-- step %d failed: %s\n", (int)lua_tointeger(L, 1),
                             lua_tostring(L, 2));
            else
                std::fprintf(s_current->m_options.trace, "-- step %d\n", (int)lua_tointeger(L, 1));
            std::fflush(s_current->m_options.trace);
        }
        return 0;
    }

    // __fuzz_event(kind, x, y, modifiers, button): an event for the window in
    // both passes, as the window stack delivers it, or a frame's update.
    static int Event(lua_State* L) {
        if (!s_current || !s_current->m_window) return 0;
        // A local reference keeps the window alive for the whole dispatch even if m_window is
        // reset while handlers run.
        boost::intrusive_ptr<velm::gui::CWindow> w = s_current->m_window;
        const std::string kind = luaL_checkstring(L, 1);
        const velm::misc::Vector<int> at((int)luaL_checkinteger(L, 2), (int)luaL_checkinteger(L, 3));
        const int modifiers = (int)luaL_checkinteger(L, 4);
        const auto button = (velm::gui::CBaseWidget::MouseButtons)luaL_checkinteger(L, 5);
        // Each event goes first with broadcast false, then true; key and update are sent only on
        // the first pass.
        for (bool broadcast : {false, true}) {
            if (kind == "down") w->OnMouseDown(at, button, modifiers, broadcast);
            else if (kind == "up") w->OnMouseUp(at, button, modifiers, broadcast);
            else if (kind == "double") w->OnDoubleClick(at, modifiers, broadcast);
            else if (kind == "move") w->OnMouseMove(at, modifiers, broadcast);
            else if (kind == "wheel") w->OnMouseWheel(at, at.X % 2 ? 1 : -1, modifiers, broadcast);
            else if (kind == "key" && !broadcast) w->OnKeyDown(at.X % 256, modifiers, 0, false);
            else if (kind == "update" && !broadcast) w->Update();
        }
        return 0;
    }

    static int ReportCount(lua_State* L) {
        // Shown reports (the engine's own included) and those the host made, shown or not.
        const Fuzzer* f = s_current;
        // Gives 0 outside Run, when the pointers are null.
        lua_pushnumber(L, f && f->m_reports && f->m_made ? (lua_Number)*f->m_reports + f->m_made->GetReportCount() : 0);
        return 1;
    }

public:
    // Installs the report counter the programs read; one fuzzer at a time.
    void Install() {
        // One fuzzer at a time: a second Install points the statics at the newer fuzzer.
        s_current = this;
        lua_register(m_host.GetState(), "__fuzz_reports", &Fuzzer::ReportCount);
        lua_register(m_host.GetState(), "__fuzz_event", &Fuzzer::Event);
        // Registered only with a trace file; F.step checks whether __fuzz_trace exists before
        // calling it.
        if (m_options.trace) lua_register(m_host.GetState(), "__fuzz_trace", &Fuzzer::Trace);
    }

private:
    velm::lua::CLua& m_host;
    Options m_options;
    Rng m_rng;
    // Set only while Run runs; ReportCount reads both.
    long* m_reports = nullptr;
    velm::lua::CLua::CReportWatch* m_made = nullptr;
    // Set just around the Arguments call of a container's constructor or method.
    bool m_smallNumbers = false;
    std::vector<ClassInfo> m_classes;
    std::map<std::string, const ClassInfo*> m_byName;
    std::vector<std::pair<std::string, Signature>> m_functions;
    std::unique_ptr<velm::core::CSettings> m_xml;
    boost::intrusive_ptr<velm::gui::CWindow> m_window;
    // The registered C functions are plain statics and reach the fuzzer only through this.
    static inline Fuzzer* s_current = nullptr;
};

// Runs a campaign on the host: the catalogue, then the programs.
inline Result RunCampaign(velm::lua::CLua& host, const Options& options) {
    Fuzzer fuzzer(host, options);
    // Install must come before Run, whose programs call the registered functions.
    fuzzer.Install();
    return fuzzer.Run();
}

} // namespace scriptfuzz
