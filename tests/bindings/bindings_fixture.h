#pragma once
// The engine's registrations on a script host "main" beside an application
// object, with captured reports, and the manifest of what a host registered.
#include <gtest/gtest.h>

#include "bindings/bindings.h"
#include "core/frame/application.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"
#include "support/test_support.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bindingstest {

inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// One line per registered item of a class: "ctor (params)", "method Name(params)[ const]",
// "op __name(params)[ const]", "prop name rw|ro", "const name value", "base full.name".
inline std::vector<std::string> DescribeClass(mluabind::CHost& host, const mluabind::impl::GenericClass& cls) {
    std::vector<std::string> lines;
    for (const auto& c : cls.m_constructors) lines.push_back("ctor (" + c->ParameterText(host) + ")");
    for (const auto& m : cls.m_methods)
        for (const auto& o : m.second)
            lines.push_back("method " + m.first + "(" + o->ParameterText(host) + ")" + (o->IsConst() ? " const" : ""));
    for (const auto& op : cls.m_operators)
        for (const auto& o : op.second)
            lines.push_back("op " + o->GetName() + "(" + o->ParameterText(host) + ")" + (o->IsConst() ? " const" : ""));
    for (const auto& p : cls.m_properties) lines.push_back("prop " + p.first + (p.second->IsWritable() ? " rw" : " ro"));
    for (const auto& k : cls.m_constants) {
        std::ostringstream value;
        value.precision(17);
        value << k.second;
        lines.push_back("const " + k.first + " " + value.str());
    }
    for (const auto& b : cls.m_bases) {
        auto* target = b.second->GetTargetGenericClass(host);
        lines.push_back("base " + (target ? target->GetFullName() : std::string("?")));
    }
    return lines;
}

// Every class under a prefix ("class full.name", then its lines indented) and
// every free function ("function full.name(params)").
inline std::vector<std::string> DescribeHost(mluabind::CHost& host, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const auto& cls : host.GetClasses()) {
        if (cls->GetFullName().compare(0, prefix.size(), prefix) != 0) continue;
        lines.push_back("class " + cls->GetFullName());
        for (const std::string& l : DescribeClass(host, *cls)) lines.push_back(cls->GetFullName() + ": " + l);
    }
    for (const std::string& name : host.GetFunctionNames()) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        for (auto* f : *host.FindFunctions(name)) lines.push_back("function " + name + "(" + f->ParameterText(host) + ")");
    }
    return lines;
}

// Manifest text: one item a line; "class X" opens a class whose items follow
// indented by two spaces. Blank lines and lines starting with # are skipped.
inline std::vector<std::string> ParseManifest(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 2, "  ") == 0) {
            lines.push_back(current + ": " + line.substr(2));
        } else {
            if (line.compare(0, 6, "class ") == 0) current = line.substr(6);
            lines.push_back(line);
        }
    }
    return lines;
}

// Lines of `a` that `b` lacks (as multisets), joined for a failure message.
inline std::string Missing(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    std::string text;
    for (const auto& l : out) text += l + "\n";
    return text;
}

class BindingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.reset(new velm::core::CApplication());
        host.reset(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*host);
    }
    void TearDown() override {
        host.reset();
        app.reset();
    }

    // Runs a chunk; false when it raised a Lua error.
    bool Run(const std::string& code) { return host->Run(code); }
    void Collect() { lua_gc(host->GetState(), LUA_GCCOLLECT, 0); }
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        for (auto& r : errors.Reports()) out.push_back(Narrow(r.second));
        return out;
    }
    size_t ReportCount() { return errors.Reports().size(); }
    // tostring of a global.
    std::string Global(const char* name) {
        lua_State* L = host->GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    // Sets a global to an engine object the script does not own.
    template <class T>
    void SetGlobal(const char* name, T* object) {
        lua_State* L = host->GetState();
        mluabind::impl::PushArgument<T*>(*host, L, std::move(object));
        lua_setglobal(L, name);
    }
    // Reads every method name of a class through an object that `expression`
    // makes; gives the names that are not functions there (or "type" when the
    // object is of another class).
    std::string MissingMethods(const std::string& cls, const std::string& expression) {
        auto* record = host->FindClass(cls);
        if (!record) return "no class";
        std::string script = "local o = " + expression + " missing = __get_type(o) == '" + cls + "' and '' or 'type'\n";
        for (const auto& m : record->m_methods)
            script += "if type(o." + m.first + ") ~= 'function' then missing = missing .. ' " + m.first + "' end\n";
        if (!Run(script)) return "script failed";
        return Global("missing");
    }
    void ExpectManifest(const std::string& prefix, const std::string& manifest) {
        std::vector<std::string> registered = DescribeHost(*host, prefix);
        std::vector<std::string> expected = ParseManifest(manifest);
        EXPECT_EQ(Missing(expected, registered), "") << "expected but not registered";
        EXPECT_EQ(Missing(registered, expected), "") << "registered but not expected";
    }

    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::core::CApplication> app;
    std::unique_ptr<velm::lua::CLua> host;
};

// Runs scripts that set the global r and compares tostring(r) and the reports
// made, so a table of cases reads as one behaviour each.
struct ScriptCase {
    const char* name;
    std::string script;
    std::string result;
    std::vector<std::string> reports;  // each must occur, as a prefix, in order
};

class BindingsCases : public BindingsTest {
protected:
    void Check(const std::vector<ScriptCase>& cases) {
        for (const ScriptCase& c : cases) {
            SCOPED_TRACE(c.name);
            size_t before = ReportCount();
            EXPECT_TRUE(Run("r = nil\n" + c.script));
            EXPECT_EQ(Global("r"), c.result);
            std::vector<std::string> all = Reports();
            std::vector<std::string> got(all.begin() + static_cast<long>(before), all.end());
            EXPECT_EQ(got.size(), c.reports.size()) << (got.empty() ? std::string() : got[0]);
            for (size_t i = 0; i < got.size() && i < c.reports.size(); ++i)
                EXPECT_EQ(got[i].substr(0, c.reports[i].size()), c.reports[i]);
            Collect();
        }
    }
};

} // namespace bindingstest
