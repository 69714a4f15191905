#pragma once
// Shared fixture of the binding tests: a script host, captured reports, and
// counters of constructions and destructions of the test classes.
#include <gtest/gtest.h>

#include "lua/lua_host.h"
#include "support/test_support.h"

#include <string>
#include <vector>

namespace bindtest {

struct Counts {
    static int made;
    static int destroyed;
    static void Reset() { made = destroyed = 0; }
    static int Alive() { return made - destroyed; }
};

inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Counts::Reset();
        host.reset(new velm::lua::CLua(L"", false));
        Register(*host);
    }
    void TearDown() override {
        host.reset();
        EXPECT_EQ(Counts::made, Counts::destroyed) << "test objects leaked or freed twice";
    }
    // Registers the test classes (binding_classes.cpp).
    static void Register(velm::lua::CLua& lua);

    bool Run(const std::string& code) { return host->Run(code); }
    void Collect() { lua_gc(host->GetState(), LUA_GCCOLLECT, 0); }
    std::vector<std::string> Reports() {
        std::vector<std::string> out;
        for (auto& r : errors.Reports()) {
            EXPECT_EQ(r.first, L"Lua Error!");
            out.push_back(Narrow(r.second));
        }
        return out;
    }
    // A global of the script as text (tostring of the value).
    std::string Global(const char* name) {
        lua_State* L = host->GetState();
        lua_getglobal(L, "tostring");
        lua_getglobal(L, name);
        lua_call(L, 1, 1);
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }

    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::lua::CLua> host;
};

} // namespace bindtest
