#pragma once
// How the player moves between screens and what the screens share: starting,
// cutting and scattering a puzzle, the main menu, the profile and options
// dialogs, finishing a puzzle, and the texts the screens format.
#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/puzzle.h"
#include "gui/window.h"

namespace kesta {

// Makes the play screen's confirmations, statistics, options, starts and main
// menu those of this flow.
void InstallGameFlow();
// Starts the puzzle in a new game window: a catalogue puzzle (no save file
// name) as a new game of the current profile, a saved one where it was left.
// Nothing without a puzzle or without a current profile. True when the game
// window is made (it becomes main at the next frame).
bool StartPuzzle(CPuzzlePtr puzzle);
// What StartPuzzle does before the game window opens: the puzzle to play
// (a clone for a new game), cut, scattered or laid out as saved. Null when
// nothing can start.
CPuzzlePtr PreparePuzzle(const CPuzzlePtr& puzzle);
// The window the puzzle is played in: by default a game window loaded from
// GUI "game_window"; tests replace it. Null restores the default.
typedef std::function<velm::gui::CBaseWindowPtrT(const CPuzzlePtr&)> GameWindowMaker;
void SetGameWindowMaker(GameWindowMaker maker);

// Cuts the picture behind the modal cutting window over the topmost window; false when
// the cut failed or was cut short (the game quits, the window it ran over left), both
// leaving the puzzle without pieces, or could not run.
bool CutPuzzle(const CPuzzlePtr& puzzle);
// Resets the play record and places (and, when the cut rotates, turns) every
// group at random inside Constants/game_window "play_area".
void ScatterPieces(const CPuzzlePtr& puzzle);
// A resumed puzzle: the unplaced groups, and every group whose place lies off
// the table, are placed at random inside the play area; without rotation every
// group is unturned. The game record stays, apart from the count of groups.
void LayOutResumedPieces(const CPuzzlePtr& puzzle, const std::vector<CCompositePuzzlePiecePtr>& unplaced);
// Takes the puzzle's state out of the current profile.
void RemovePuzzleFromProfile(const CPuzzlePtr& puzzle);
// Puts a record of the state, under the current player's name, first.
void AddPuzzleRecord(const CPuzzleStatePtr& state);
// A new main menu becomes the main window.
void OpenMainMenu();
// Runs the new-profile dialog when no profile is current; true when it ran.
bool EnsureProfile();
// The options dialog; cancelled, the options are put back and applied, all
// but the screen mode, which stays as the game is. inGame: opened from the
// game window.
int RunOptions(bool inGame);

// The innermost open window that scripts can take (dialogs open over it), or null.
velm::gui::CWindow* GetTopmostScriptWindow();
// Gives the widget a tool tip covering it.
void AddToolTipHelper(velm::gui::CWidget* widget, const std::wstring& text);

// Play time as "hhh:mm:ss" (at least three digits of hours).
std::wstring TimeToString(float milliseconds);
// How far a puzzle of n pieces with that many groups left is done, 0 to 100.
int GetCompletionPercent(long long pieces, long long groupsLeft);
// "$58" (rotated pieces) or "$59".
std::wstring RotationReference(bool rotate);

// One argument of a text format.
struct FormatArg {
    FormatArg(long long value) : IsText(false), Number(value) {}
    FormatArg(const std::wstring& value) : IsText(true), Text(value) {}
    FormatArg(const wchar_t* value) : IsText(true), Text(value ? value : L"") {}
    bool IsText;
    long long Number = 0;
    std::wstring Text;
};
// Fills a format that data files give (string-table texts): each conversion
// takes the next argument when its kind fits it (d i u x X o c for a number,
// s S for a text, with flags, width and precision); any other conversion, or
// one past the arguments or of the wrong kind, is copied as it stands. "%%"
// gives "%". At most 1023 characters.
std::wstring FormatText(const std::wstring& format, std::initializer_list<FormatArg> args);
// A text placed into a label as it is: "$" doubled, so the label's string-table
// expansion gives it back unchanged.
std::wstring LiteralLabelText(const std::wstring& text);

} // namespace kesta
