/*
 * Runs the game's modal windows. A private CPlayFlow implementation, installed by InstallGameFlow,
 * answers the play code's requests by building the right window class and handing it to
 * RunModalWindow. RunModalWindow loads the window's layout from the GUI settings element with the
 * given id, centres it on the parent and runs it modally. The free ShowConfirmationDialog and
 * ShowStatisticWindow go through whatever flow GetPlayFlow returns, so they reach this one only
 * once InstallGameFlow has run.
 */
#include "game/dialog_windows.h"

#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/play_flow.h"
#include "game/record_windows.h"
#include "game/repository.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CSettingsGroup;

namespace {

// What the play screen asks of the flow around it.
class CGameFlow : public CPlayFlow {
public:
    int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id) override {
        return RunModalWindow(parent, new COnKeyDownWindow(), id);
    }
    int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id,
                            const CPuzzleStatePtr& state) override {
        return RunModalWindow(parent, new CStatisticWindow(state), id);
    }
    // Any nonzero value counts as in game.
    void RunOptions(int inGame) override { kesta::RunOptions(inGame != 0); }
    bool StartPuzzle(const CPuzzlePtr& puzzle) override { return kesta::StartPuzzle(puzzle); }
    void OpenMainMenu() override { kesta::OpenMainMenu(); }
};

// A file-scope object, so the pointer that InstallGameFlow hands to SetPlayFlow stays valid for
// the whole run.
CGameFlow g_gameFlow;

} // namespace

void InstallGameFlow() { SetPlayFlow(&g_gameFlow); }

velm::gui::CBaseWindow* GetTopmostWindow() { return GetPlayFlow().GetTopmostWindow(); }

int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id) {
    return GetPlayFlow().ShowConfirmationDialog(parent, id);
}

int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id, const CPuzzleStatePtr& state) {
    return GetPlayFlow().ShowStatisticWindow(parent, id, state);
}

int RunModalWindow(velm::gui::CBaseWindow* parentWindow, const velm::gui::CWindowPtrT& window,
                   const std::wstring& id) {
    // Held: the window stack may let the parent go while the dialog runs.
    const velm::gui::CBaseWindowPtrT parent(parentWindow);
    const CSettingsGroup* element = GetGUISettings().GetChildByAttributeRef(L"window", L"id", id, true);
    // A null parent or window also lands here, with the same log line and result as a missing id.
    if (!element || !parent || !window) {
        // An empty modal window would have nothing that can end it.
        GetGameLog().LogFormat(CLogClient::Error, L"No window \"%ls\" to show", id.c_str());
        return 0;
    }
    window->Load(*element, GetGUITemplatesSettings());
    window->UpdateLayout();
    // Centred: a parent 800 wide and a window 300 wide give an x offset of (800 - 300) * 0.5 =
    // 250. A window larger than its parent gets a negative offset.
    window->SetOffset((parent->GetSize().X - window->GetSize().X) * 0.5f,
                      (parent->GetSize().Y - window->GetSize().Y) * 0.5f);
    return parent->DoModal(window);
}

int ShowModalWindow(velm::gui::CBaseWindow* parent, const std::wstring& id) {
    return RunModalWindow(parent, new velm::gui::CWindow(), id);
}

void ShowHelpOnce(const std::wstring& id) {
    CProfilePtr profile = GetCurrentProfile();
    // Without a current profile nothing is recorded or shown.
    if (!profile || profile->IsHintShown(id)) return;
    profile->SetHintShown(id);
    if (velm::gui::CBaseWindow* top = GetTopmostWindow()) ShowModalWindow(top, id);
}

} // namespace kesta
