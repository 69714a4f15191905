#pragma once
// velm.gui tests: the engine registrations on the host "main", with the
// geometry and graphics classes of the engine's own tables.
#include "bindings_fixture.h"

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "gui/window.h"
#include "misc/geometry.h"

namespace bindingstest {

class GuiBindings : public BindingsCases {};

// A script-driven window "win" whose OnChildAction handler logs
// "<action>:<sender id>;" into the global `actions`.
class ScriptWindowCases : public GuiBindings {
protected:
    void SetUp() override {
        GuiBindings::SetUp();
        ASSERT_TRUE(Run(R"(
            T = {}
            actions = ''
            function T.OnChildAction(w, action, sender)
                actions = actions .. action.c_str() .. ':' .. (sender and sender.GetId().c_str() or 'nil') .. ';'
            end
        )"));
        window.reset(new velm::gui::CWindow());
        window->SetLua(host.get());
        window->SetLuaOverloadTable("T");
        SetGlobal("win", window.get());
    }
    void TearDown() override {
        Run("win = nil");
        Collect();
        window.reset();
        GuiBindings::TearDown();
    }
    boost::intrusive_ptr<velm::gui::CWindow> window;
};

} // namespace bindingstest
