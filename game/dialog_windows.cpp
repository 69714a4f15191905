#include "game/dialog_windows.h"

#include "game/game_flow.h"
#include "game/play_flow.h"
#include "game/record_windows.h"

namespace kesta {

namespace {

// What the play screen asks of the flow around it.
class CGameFlow : public CPlayFlow {
public:
    int ShowConfirmationDialog(velm::gui::CBaseWindow* parent, const std::wstring& id) override {
        return RunCentredModal(parent, new COnKeyDownWindow(), id);
    }
    int ShowStatisticWindow(velm::gui::CBaseWindow* parent, const std::wstring& id,
                            const CPuzzleStatePtr& state) override {
        return RunCentredModal(parent, new CStatisticWindow(state), id);
    }
    void RunOptions(int inGame) override { kesta::RunOptions(inGame != 0); }
    void StartPuzzle(const CPuzzlePtr& puzzle) override { kesta::StartPuzzle(puzzle); }
    void OpenMainMenu() override { kesta::OpenMainMenu(); }
};

CGameFlow g_gameFlow;

} // namespace

void InstallGameFlow() { SetPlayFlow(&g_gameFlow); }

} // namespace kesta
