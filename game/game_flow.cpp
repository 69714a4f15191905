#include "game/game_flow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/game_window.h"
#include "game/load_level_window.h"
#include "game/repository.h"
#include "game/script_calls.h"
#include "gui/tool_tip_helper_widget.h"
#include "gui/window_manager.h"
#include "gui/window_services.h"
#include "misc/random.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::gui::CBaseWindowPtrT;

namespace {

CBaseWindowPtrT MakeGameWindow(const CPuzzlePtr& puzzle) {
    boost::intrusive_ptr<CGameWindow> window(new CGameWindow(puzzle));
    window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"game_window"), GetGUITemplatesSettings());
    return window;
}

GameWindowMaker& Maker() {
    static GameWindowMaker maker = MakeGameWindow;
    return maker;
}

void SetMainWindow(const CBaseWindowPtrT& window) {
    if (velm::gui::CWindowManager* manager = velm::gui::GetWindowManager()) manager->SetMainWindow(window);
}

// n pieces drawn from [0, range): the edge itself when the range is empty.
int RandomBelow(int range) { return range >= 1 ? velm::misc::Random() % range : 0; }

int ClampToInt(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

struct PlayArea {
    int X = 0, Y = 0, W = 0, H = 0;
};

PlayArea ReadPlayArea() {
    PlayArea a;
    const std::wstring area = GetConstantsSettings().GetChild(L"game_window").GetString(L"play_area");
    if (std::swscanf(area.c_str(), L"%i %i %i %i", &a.X, &a.Y, &a.W, &a.H) != 4) a = PlayArea();
    return a;
}

// Turns the group and puts its turned box at random inside the area.
void PlaceAtRandom(CCompositePuzzlePiece& group, const PlayArea& a, int angle) {
    const velm::misc::Vector<float> size = group.GetSize();
    const int sw = int(size.X), sh = int(size.Y);
    const bool across = (angle & 1) != 0;
    const float bw = across ? size.Y : size.X, bh = across ? size.X : size.Y;
    // A group larger than the area lies at its edge.
    const int left = a.X + RandomBelow(int(float(a.W) - bw));
    const int top = a.Y + RandomBelow(int(float(a.H) - bh));
    static const int kTurnX[4][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}};  // (sw, sh) shares of x
    static const int kTurnY[4][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}};
    group.SetAngleNumber(angle);
    group.SetPosition(velm::misc::Vector<int>(left + kTurnX[angle][0] * sw + kTurnX[angle][1] * sh,
                                              top + kTurnY[angle][0] * sw + kTurnY[angle][1] * sh));
}

// Whether some of the group's turned box lies on the table: the play area
// with the margins it leaves on its left and top also on its right and bottom.
// Without a play area every place counts.
bool IsOnTable(const CCompositePuzzlePiece& group, const PlayArea& a) {
    if (a.W <= 0 || a.H <= 0) return true;
    const velm::misc::Vector<float> size = group.GetSize();
    const long long sw = (long long)size.X, sh = (long long)size.Y;
    const int angle = group.GetAngleNumber() & 3;
    const long long x = group.GetPosition().X, y = group.GetPosition().Y;
    const long long left = angle == 1 ? x - sh : angle == 2 ? x - sw : x;
    const long long top = angle == 2 ? y - sh : angle == 3 ? y - sw : y;
    const long long width = (angle & 1) ? sh : sw, height = (angle & 1) ? sw : sh;
    const long long right = 2LL * a.X + a.W, bottom = 2LL * a.Y + a.H;
    return left + width > 0 && left < right && top + height > 0 && top < bottom;
}

CProfileManager* GetProfileManager() {
    CRepository* repository = GetRepository();
    return repository ? &repository->ProfileManager : nullptr;
}

} // namespace

void SetGameWindowMaker(GameWindowMaker maker) { Maker() = maker ? std::move(maker) : GameWindowMaker(MakeGameWindow); }

CPuzzlePtr PreparePuzzle(const CPuzzlePtr& given) {
    CProfilePtr profile = GetCurrentProfile();
    if (!given || !given->GetState() || !profile) return nullptr;
    CPuzzlePtr puzzle = given;
    // Only a state of the player's own list has a layout file to resume from;
    // any other (a catalogue entry, a copy) starts as a new game.
    const bool isNew = !profile->HasPuzzle(puzzle->GetState());
    // The catalogue's puzzle stays as it is: the game plays a copy.
    if (isNew) puzzle = puzzle->Clone();
    // Nothing to play when the cut failed (the cutting window told the player why) or
    // was cut short (the game quits): a saved game stays as it was, and the player stays
    // where the cut was asked for.
    if (!CutPuzzle(puzzle)) return nullptr;
    if (isNew) {
        // Listed only once whole: a new game cut short leaves no trace, not even in a
        // save made while it was cut.
        profile->AddPuzzle(puzzle->GetState());
        ScatterPieces(puzzle);
    } else {
        profile->RemovePuzzle(puzzle->GetState());
        profile->AddPuzzle(puzzle->GetState());
        std::vector<CCompositePuzzlePiecePtr> unplaced;
        // Without a readable layout the game goes on from a new scatter; its time,
        // hints and tools stay.
        if (!puzzle->LoadLayout(&unplaced)) unplaced = puzzle->GetElements();
        LayOutResumedPieces(puzzle, unplaced);
    }
    return puzzle;
}

bool StartPuzzle(CPuzzlePtr puzzle) {
    puzzle = PreparePuzzle(puzzle);
    if (!puzzle) return false;
    if (!Maker()) {
        GetGameLog().LogString(velm::core::CLogClient::Warning, L"No game window to start the puzzle in");
        return false;
    }
    CBaseWindowPtrT window = Maker()(puzzle);
    if (!window) return false;
    SetMainWindow(window);
    return true;
}

bool CutPuzzle(const CPuzzlePtr& puzzle) {
    // Held: the window stack may let it go while the cut runs.
    const velm::gui::CBaseWindowPtrT top(GetTopmostWindow());
    if (!puzzle || !puzzle->GetState() || !top) return false;
    boost::intrusive_ptr<CLoadLevelWindow> window(new CLoadLevelWindow(puzzle));
    window->Load(GetGUISettings().GetChildByAttribute(L"window", L"id", L"main_menu_progress", true),
                 GetGUITemplatesSettings());
    window->UpdateLayout();
    const velm::misc::Vector<float> size = window->GetSize(), parent = top->GetSize();
    window->SetOffset((parent.X - size.X) / 2, (parent.Y - size.Y) / 2);
    top->DoModal(window);
    // The run also ends when the game quits or the window it ran over leaves: part of
    // a puzzle is nothing to play, nor a layout to write over the saved game's.
    window->Abandon();
    return window->IsCut();
}

void ScatterPieces(const CPuzzlePtr& puzzle) {
    if (!puzzle || !puzzle->GetState()) return;
    CPuzzleState& state = *puzzle->GetState();
    CGameState& game = state.GetGameState();
    game.PlayTime = 0.0f;
    game.UsedHintAmount = 0;
    game.PieceAmount = ClampToInt((long long)state.GetCut().GetColumns() * state.GetCut().GetRows());

    const PlayArea area = ReadPlayArea();
    const bool rotate = state.GetCut().IsRotate();
    for (const CCompositePuzzlePiecePtr& group : puzzle->GetElements())
        PlaceAtRandom(*group, area, rotate ? velm::misc::Random() % 4 : 0);
}

void LayOutResumedPieces(const CPuzzlePtr& puzzle, const std::vector<CCompositePuzzlePiecePtr>& unplaced) {
    if (!puzzle || !puzzle->GetState()) return;
    CPuzzleState& state = *puzzle->GetState();
    const PlayArea area = ReadPlayArea();
    const bool rotate = state.GetCut().IsRotate();
    std::vector<CCompositePuzzlePiecePtr> place = unplaced;
    for (const CCompositePuzzlePiecePtr& group : puzzle->GetElements()) {
        // Without turning, a turned group could never join the others.
        if (!rotate) group->SetAngleNumber(0);
        if (std::find(place.begin(), place.end(), group) != place.end() || IsOnTable(*group, area)) continue;
        group->SetOwnerId(std::wstring());
        place.push_back(group);
    }
    for (const CCompositePuzzlePiecePtr& group : place)
        PlaceAtRandom(*group, area, rotate ? velm::misc::Random() % 4 : 0);
    // Groups left, as the play code counts them.
    state.GetGameState().PieceAmount = int(puzzle->GetCount());
}

void RemovePuzzleFromProfile(const CPuzzlePtr& puzzle) {
    CProfilePtr profile = GetCurrentProfile();
    if (puzzle && puzzle->GetState() && profile) profile->RemovePuzzle(puzzle->GetState());
}

void AddPuzzleRecord(const CPuzzleStatePtr& state) {
    CRepository* repository = GetRepository();
    if (!state || !repository || !repository->ProfileManager.GetCurrentProfile()) return;
    const CProfileManager& profiles = repository->ProfileManager;
    repository->Records.push_front(
        CRecord{profiles.GetProfileName(profiles.GetCurrentProfileGUID()), state->Clone()});
}

bool EnsureProfile() {
    CProfileManager* profiles = GetProfileManager();
    if (!profiles || !profiles->GetCurrentProfileGUID().empty()) return false;
    CallCreateNewProfileDialog(GetTopmostScriptWindow());
    profiles->SetCurrentProfile(profiles->GetCurrentProfileGUID());
    return true;
}

int RunOptions(bool inGame) {
    EnsureProfile();
    CProfilePtr profile = GetCurrentProfile();
    // No profile (the new-profile dialog was cancelled): no options to change.
    if (!profile) return 0;
    const COptionsValue before = profile->GetOptions();
    const int result = CallRunOptions(GetTopmostScriptWindow(), profile->GetOptions(), inGame);
    if (result == 0) {
        // The dialog sets the screen mode on OK only: a mode changed while it was
        // open (the application's windowed button) is the player's and stays.
        COptionsValue& options = profile->GetOptions();
        const bool fullScreen = options.GetFullScreen();
        options = before;
        options.SetFullScreen(fullScreen);
        options.Apply();
    }
    return result;
}

velm::gui::CWindow* GetTopmostScriptWindow() {
    velm::gui::CBaseWindow* top = GetTopmostWindow();
    // The innermost window a script can take.
    while (top && !dynamic_cast<velm::gui::CWindow*>(top)) top = top->GetParentWindow();
    return static_cast<velm::gui::CWindow*>(top);
}

void AddToolTipHelper(velm::gui::CWidget* widget, const std::wstring& text) {
    if (!widget) return;
    boost::intrusive_ptr<velm::gui::CToolTipHelperWidget> helper(new velm::gui::CToolTipHelperWidget());
    helper->SetText(text);
    helper->SetSize(widget->GetSize().X, widget->GetSize().Y);
    helper->SetOffset(0, 0);
    widget->AddWidget(helper);
}

std::wstring TimeToString(float milliseconds) {
    // Times come from files: nothing below 0 and nothing past 999999:59:59 (NaN is 0).
    const double kMost = 3600.0 * 1000000 - 1;
    const double whole = milliseconds > 0 ? std::min(double(milliseconds) / 1000, kMost) : 0;
    const long long s = (long long)whole;
    const long long hours = s / 3600, minutes = s / 60 - 60 * hours, seconds = s - 60 * (s / 60);
    wchar_t text[1024];
    std::swprintf(text, 1024, L"%ls%lld:%ls%lld:%ls%lld", hours < 10 ? L"00" : hours < 100 ? L"0" : L"", hours,
                  minutes < 10 ? L"0" : L"", minutes, seconds < 10 ? L"0" : L"", seconds);
    return text;
}

int GetCompletionPercent(long long pieces, long long groupsLeft) {
    // One piece is whole from the start; nothing cut is nothing done.
    if (pieces <= 1) return pieces == 1 ? 100 : 0;
    // In doubles: the counts come from files and may be anything.
    const double p = double(pieces - groupsLeft) * 100 / double(pieces - 1);
    return p < 0 ? 0 : p > 100 ? 100 : int(p);
}

std::wstring RotationReference(bool rotate) { return rotate ? L"$58" : L"$59"; }

std::wstring FormatText(const std::wstring& format, std::initializer_list<FormatArg> args) {
    static const size_t kLimit = 1023;
    std::wstring out;
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size() && out.size() < kLimit) {
        const wchar_t c = format[i];
        if (c != L'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == L'%') {
            out += L'%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion, numbers written out only.
        size_t j = i + 1;
        std::wstring flags;
        while (j < format.size() && std::wcschr(L"-+ #0", format[j]) && format[j]) flags += format[j++];
        std::wstring width;
        while (j < format.size() && format[j] >= L'0' && format[j] <= L'9' && width.size() < 3) width += format[j++];
        std::wstring precision;
        if (j < format.size() && format[j] == L'.') {
            precision = L".";
            ++j;
            while (j < format.size() && format[j] >= L'0' && format[j] <= L'9' && precision.size() < 4)
                precision += format[j++];
        }
        bool wideLength = false;
        while (j < format.size() && (format[j] == L'l' || format[j] == L'h')) wideLength |= format[j++] == L'l';
        const wchar_t conversion = j < format.size() ? format[j] : 0;
        const bool numeric = conversion && std::wcschr(L"diuxXoc", conversion);
        const bool text = conversion && std::wcschr(L"sS", conversion);
        if (next == args.end() || (!numeric && !text) || (numeric && next->IsText) || (text && !next->IsText)) {
            // Not a conversion this call can fill: the text as it stands.
            const size_t end = conversion ? j + 1 : j;
            out += format.substr(i, end - i);
            i = end;
            continue;
        }
        wchar_t piece[1100];
        const std::wstring spec = L"%" + flags + width + precision;
        if (numeric) {
            const long long n = next->Number;
            if (conversion == L'c' || (n >= INT_MIN && n <= INT_MAX))
                std::swprintf(piece, 1100, (spec + conversion).c_str(), int(n));
            else
                std::swprintf(piece, 1100, (spec + L"ll" + conversion).c_str(), n);
        } else {
            (void)wideLength;
            std::swprintf(piece, 1100, (spec + L"ls").c_str(), next->Text.substr(0, kLimit).c_str());
        }
        out += piece;
        ++next;
        i = j + 1;
    }
    if (out.size() > kLimit) out.resize(kLimit);
    return out;
}

std::wstring LiteralLabelText(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        if (c == L'$') out += L'$';
    }
    return out;
}

} // namespace kesta
