/*
 * Supplies the default answers for the game-flow hooks the play screen calls, and one process-wide
 * slot for an installed flow. Window requests fall back to plain modal windows. Options, puzzle
 * start and the main menu only log a warning. GetPlayFlow hands out the installed flow, else the
 * static default.
 */
#include "game/play_flow.h"

#include "game/dialog_windows.h"
#include "game/game_services.h"
#include "gui/base_window.h"
#include "gui/window_services.h"

namespace kesta {

namespace {

// The fallback answer whenever no flow is installed.
CPlayFlow g_defaultFlow;
CPlayFlow* g_flow = nullptr;

} // namespace

velm::gui::CBaseWindow* CPlayFlow::GetTopmostWindow() { return velm::gui::GetTopWindow(); }

int CPlayFlow::ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id) {
    return ShowModalWindow(parent, id);
}

// The puzzle state is ignored: only the window of that id is shown.
int CPlayFlow::ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id, const CPuzzleStatePtr&) {
    return ShowModalWindow(parent, id);
}

void CPlayFlow::RunOptions(int) {
    GetGameLog().LogString(velm::core::CLogClient::Warning, L"No game flow installed: the options are not shown");
}

bool CPlayFlow::StartPuzzle(const CPuzzlePtr&) {
    GetGameLog().LogString(velm::core::CLogClient::Warning, L"No game flow installed: the puzzle does not start");
    return false;
}

void CPlayFlow::OpenMainMenu() {
    GetGameLog().LogString(velm::core::CLogClient::Warning, L"No game flow installed: no main menu");
}

void SetPlayFlow(CPlayFlow* flow) { g_flow = flow; }

// Null is the initial value and what SetPlayFlow(nullptr) restores, so the default then answers.
CPlayFlow& GetPlayFlow() { return g_flow ? *g_flow : g_defaultFlow; }

} // namespace kesta
