/*
 * Runs the play table. CGameWindow loads its layout, makes a widget for every group of the puzzle
 * and lays each on the table or in the pocket, while CStartLevelArrival flies the table's single
 * pieces in from off screen when play begins. Leaving the table goes through Keep or the
 * destructor, and both call SettleTable to end timed effects and moves, rank the groups for the
 * saved layout and end the fly-in. The game timers are attached in the constructors and destroyed
 * in the destructors. PlayGameSound sends sound ids to the installed audio manager.
 */
#include "game/game_window.h"

#include <algorithm>
#include <cmath>

#include "game/sizing_widgets.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/group_joining.h"
#include "game/icon_panel_widget.h"
#include "game/play_effects.h"
#include "game/play_flow.h"
#include "game/repository.h"
#include "graphics/renderer.h"
#include "gui/base_window.h"
#include "gui/gui_services.h"
#include "misc/random.h"
#include "sound/audio_manager.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::core::CTimer;
using velm::core::CLogClient;
using velm::gui::CBaseWidget;
using velm::gui::CImageWidget;
using velm::gui::CImageWidgetPtrT;
using velm::misc::Vector;

namespace {

// The fly-in's settings: fly_time, scale and max_time.
const CSettingsGroup& StartLevelSettings() {
    return GetConstantsSettings().GetChild(L"game_window").GetChild(L"effects").GetChild(L"start_level");
}

// A child the layout must have: logged when missing (its feature stays off).
template <class T>
boost::intrusive_ptr<T> Required(CBaseWidget& window, const wchar_t* id) {
    // Callers test the result and leave off whatever needs a null child.
    boost::intrusive_ptr<T> child = velm::gui::GetChildWidget<T>(&window, id);
    if (!child)
        GetGameLog().LogFormat(CLogClient::Error, L"The game window has no usable child \"%ls\"", id);
    return child;
}

// Adds the flags to the image's own flags; a null widget is ignored.
void SetBoxImage(const CImageWidgetPtrT& image, int flags) {
    if (image) image->GetImage().SetFlags(image->GetImage().GetFlags() | flags);
}

} // namespace

// ---------------------------------------------------------------- start arrival

CStartLevelArrival::Item InitArrivalItem(CCompositePuzzlePieceWidget& widget, float startTime) {
    // Used when no renderer is installed; otherwise the renderer's source resolution sets the
    // distances.
    Vector<int> screen(1024, 768);
    if (velm::graphics::CRenderer* renderer = velm::gui::GetRenderer()) screen = renderer->GetSourceResolution();
    const int sy = (velm::misc::Random() & 1) ? -1 : 1;
    const int dy = sy * screen.Y;
    const int sx = (velm::misc::Random() & 1) ? -1 : 1;
    // Each piece starts a full screen height above or below and half a screen width left or right
    // of its place, chosen at random: at 1024 by 768, a piece at (100, 200) with sx = 1 and sy =
    // -1 starts at (-412, 968) and travels (512, -768).
    const int dx = sx * screen.X / 2;
    CStartLevelArrival::Item item;
    const Vector<float> at = widget.GetOffset();
    item.Start = Vector<float>(at.X - float(dx), at.Y - float(dy));
    item.Travel = Vector<float>(float(dx), float(dy));
    item.Widget = &widget;
    // The group's own turn; Update scales it during the flight and LandAll puts it back unscaled.
    item.Matrix = widget.GetRotation();
    item.StartTime = startTime;
    // The widget moves off screen at once, so it is not seen at its place before its start time.
    widget.SetOffset(item.Start.X, item.Start.Y);
    return item;
}

CStartLevelArrival::CStartLevelArrival(const PieceWidgetListT& widgets, const std::wstring& windowId, bool rotate)
    : m_timer(AttachGameTimer(nullptr)), m_rotationHelp(rotate) {
    StartLevelSettings().ReadInt(L"fly_time", m_flyTime);
    m_scale = StartLevelSettings().GetFloat(L"scale");
    std::vector<CCompositePuzzlePieceWidget*> flying;
    for (const CCompositePuzzlePieceWidgetPtr& w : widgets)
        if (w->GetPiece()->GetOwnerId() == windowId && w->GetPiece()->GetCount() == 1) flying.push_back(w.get());
    const int count = int(flying.size());
    const int span = Span(count, StartLevelSettings().GetFloat(L"max_time"));
    std::vector<float> starts;
    starts.reserve(flying.size());
    // Without a span to draw from, every piece starts at once.
    for (int i = 0; i < count; ++i) starts.push_back(span > 0 ? float(velm::misc::Random() % span) : 0.0f);
    // Sorted start times go to the pieces in list order, so earlier-listed pieces fly first.
    std::sort(starts.begin(), starts.end());
    for (int i = 0; i < count; ++i) m_items.push_back(InitArrivalItem(*flying[i], starts[i]));
}

int CStartLevelArrival::Span(int pieces, float maxTime) {
    // The span grows with the square of the log of the piece count: 100 pieces with max_time 1000
    // give ln 102 ≈ 4.625, squared ≈ 21.39, less 100 / 500 = 0 by integer division, so about 21390
    // milliseconds. Only at 500 pieces or more does the subtraction take off whole seconds.
    const double root = std::log(double(pieces + 2)) * maxTime / 1000.0;
    return int(1000.0 * (root * root - double(pieces / 500)));
}

CStartLevelArrival::~CStartLevelArrival() { DestroyGameTimer(m_timer); }

void CStartLevelArrival::Update() {
    if (m_firstUpdate) {
        m_firstUpdate = false;
        // The timer is zeroed at the first update, not at construction, so the time between
        // building the window and its first frame does not count against the start times.
        if (m_timer) m_timer->SetTime(0);
    }
    const float now = m_timer ? m_timer->GetTime() : 0.0f;
    bool pending = false;
    for (Item& item : m_items) {
        if (item.Done) continue;
        // A piece waits until its start time has strictly passed.
        if (!(item.StartTime < now)) {
            pending = true;
            continue;
        }
        // The arrival sound plays once per piece, on the first update in which it moves.
        if (item.SoundPending) {
            item.SoundPending = false;
            PlayGameSound(L"element_arrive");
        }
        // Progress runs from 0 to 1 over fly_time; a fly_time of zero or less lands the piece on
        // its first move.
        float p = m_flyTime > 0 ? (now - item.StartTime) / float(m_flyTime) : 1.0f;
        if (p >= 1) {
            item.Done = true;
            p = 1;
        } else {
            pending = true;
        }
        item.Widget->SetOffset(item.Start.X + p * item.Travel.X, item.Start.Y + p * item.Travel.Y);
        // The scale eases from m_scale at the start down to 1 on landing: with scale 2 and p =
        // 0.25, k = 0.75 × 1 + 1 = 1.75.
        const float k = (1 - p) * (m_scale - 1) + 1;
        item.Widget->SetRotation(item.Matrix * velm::misc::MatrixScale(k, k));
    }
    // Called on every update with nothing pending; ShowStartHelp shows the help once and returns
    // early after that.
    if (!pending) ShowStartHelp();
}

// Puts every piece still flying at its place with its own turn, without the sound or the help.
void CStartLevelArrival::LandAll() {
    for (Item& item : m_items) {
        if (item.Done) continue;
        item.Done = true;
        item.Widget->SetOffset(item.Start.X + item.Travel.X, item.Start.Y + item.Travel.Y);
        item.Widget->SetRotation(item.Matrix);
    }
}

void CStartLevelArrival::Finish() {
    LandAll();
    ShowStartHelp();
}

// A piece taken in flight stops where it is with its own turn, and later updates no longer move
// it.
void CStartLevelArrival::Release(CCompositePuzzlePieceWidget& widget) {
    for (Item& item : m_items)
        if (item.Widget == &widget && !item.Done) {
            item.Done = true;
            widget.SetRotation(item.Matrix);
        }
}

// Lands everything without the help: setting m_finished here makes later ShowStartHelp calls
// return without showing it.
void CStartLevelArrival::Land() {
    LandAll();
    m_finished = true;
}

void CStartLevelArrival::ShowStartHelp() {
    // Guards against showing the help twice, whether Update or Finish gets here first.
    if (m_finished) return;
    m_finished = true;
    // The rotation helps come only when the cut rotates; the moving help always follows.
    if (m_rotationHelp) {
        ShowHelpOnce(L"help_rotation_moving");
        ShowHelpOnce(L"help_rotation");
    }
    ShowHelpOnce(L"help_moving");
}

// ---------------------------------------------------------------- window

CGameWindow::CGameWindow(const CPuzzlePtr& puzzle)
    : m_PocketTimer(AttachGameTimer(nullptr)), m_PocketBlinkTimer(AttachGameTimer(nullptr)), m_Puzzle(puzzle),
      m_PlayTimer(AttachGameTimer(nullptr)) {
    // A new table plays it: its release writes the layout again unless this one keeps it.
    if (m_Puzzle) m_Puzzle->SetLayoutKept(false);
    // The pocket timer starts paused at zero.
    if (m_PocketTimer) {
        m_PocketTimer->Pause(true);
        m_PocketTimer->SetTime(0);
    }
}

CGameWindow::~CGameWindow() {
    // Once kept, the state and the layout may belong to a newer game of the same
    // puzzle: nothing of this table is written over them. A table never left
    // was never shown either: its fly-in lands without the help.
    if (!m_GameKept) SettleTable(false);
    // The fly-in keeps raw pointers to piece widgets, so it is released before the widget lists
    // are cleared and the children removed.
    m_StartArrival.reset();
    m_LevelWinEffect.reset();
    m_PocketOverEffect.reset();
    DestroyGameTimer(m_PocketTimer);
    DestroyGameTimer(m_PocketBlinkTimer);
    DestroyGameTimer(m_PlayTimer);
    m_GroupsArriveList.clear();
    m_HeldWidgets.clear();
    m_SelectedWidgets.clear();
    m_OveredWidget.reset();
    m_PieceWidgets.clear();
    RemoveAllWidgets();
    m_Puzzle.reset();
}

// Runs every timed effect to its end and marks it dead, ends every glide and turn at its target,
// ranks the groups, ends the fly-in, and stores the image toolbar's offset in the game state.
void CGameWindow::SettleTable(bool offerHelp) {
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) {
        for (const velm::gui::CEffectPtrT& e : w->GetEffectList()) {
            if (auto* timed = dynamic_cast<CTimeEffect*>(e.get())) {
                // Applying at 1.0 leaves the widget as the effect would at its end.
                timed->Apply(*w, 1.0f);
                timed->SetDead(true);
            }
        }
        // The layout keeps where each group was going: a glide or turn cut short
        // would leave it between places, across the heaps.
        w->EndMoves(true);
    }
    // Ranking after the moves end makes the ranks follow the final stacking of the table and the
    // pocket.
    RankGroupsForLayout();
    EndStartArrival(offerHelp);
    if (m_Puzzle && m_ImageToolbar) m_Puzzle->GetState()->GetGameState().ImageOffset = m_ImageToolbar->GetOffset();
}

void CGameWindow::EndStartArrival(bool offerHelp) {
    if (!m_StartArrival || m_StartArrival->IsFinished()) return;
    // The local copy keeps the arrival alive for the call, whatever the call does to
    // m_StartArrival.
    const std::shared_ptr<CStartLevelArrival> arrival = m_StartArrival;
    if (offerHelp)
        arrival->Finish();
    else
        arrival->Land();
}

// KeepGame finishes the fly-in with the start help; KeepGameAtQuit lands it without.
void CGameWindow::KeepGame() { Keep(true); }

void CGameWindow::KeepGameAtQuit() { Keep(false); }

void CGameWindow::Keep(bool offerHelp) {
    if (IsHandFull()) {
        // The fly-in lands first: a join of the put would land it, with the help, at a quit too.
        EndStartArrival(offerHelp);
        // The hand is put down at the front held group's press point, turned into window
        // coordinates.
        const CCompositePuzzlePieceWidgetPtr grip = m_HeldWidgets.front();
        Put(GroupToWindow(*grip, grip->GetPressPoint()));
    }
    SettleTable(offerHelp);
    // From here on the destructor writes nothing over the state or the layout.
    m_GameKept = true;
    if (m_Puzzle) m_Puzzle->KeepLayout();
}

bool CGameWindow::OnClose() {
    // Whoever still holds the window or its puzzle, leaving the table keeps the game
    // now, unless the menu that replaces it kept it already.
    if (!m_GameKept) KeepGame();
    return CWindow::OnClose();
}

void CGameWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    ReadFrameSettings();
    velm::gui::CWindow::Load(element, templates);
    UpdateLayout();
    for (const wchar_t* id : {L"background", L"frame"}) {
        if (CImageWidgetPtrT image = Required<CImageWidget>(*this, id)) {
            // The background and the frame are sized to cover the whole window and draw as box
            // images.
            image->SetSize(m_size.X, m_size.Y);
            SetBoxImage(image, velm::graphics::CImage::FlagBoxImage);
        }
    }
    UpdateBackground();

    m_Pocket = Required<velm::gui::CToolbarWidget>(*this, L"pocket");
    if (m_Pocket) {
        m_PocketHomePos = m_Pocket->GetOffset();
        if (CImageWidgetPtrT back = Required<CImageWidget>(*this, L"pocket_background")) {
            back->SetSize(m_Pocket->GetSize().X, m_Pocket->GetSize().Y);
            back->SetAnchors(15);
            SetBoxImage(back, velm::graphics::CImage::FlagBoxImage | velm::graphics::CImage::FlagIntDest);
        }
    }
    m_FullPocketImage = Required<CImageWidget>(*this, L"full_pocket_image");
    m_EmptyPocketImage = Required<CImageWidget>(*this, L"empty_pocket_image");
    // The empty-pocket image is enabled, while the full-pocket image starts hidden and disabled.
    if (m_EmptyPocketImage) m_EmptyPocketImage->RemFlags(FlagDisabled);
    if (m_FullPocketImage) {
        m_FullPocketImage->RemFlags(FlagDisabled);
        m_FullPocketImage->AddFlags(FlagHidden | FlagDisabled);
    }

    const std::wstring pocketId = m_Pocket ? m_Pocket->GetId() : std::wstring();
    if (m_Puzzle) {
        for (const CCompositePuzzlePiecePtr& group : m_Puzzle->GetElements()) {
            CCompositePuzzlePieceWidgetPtr widget(
                new CCompositePuzzlePieceWidget(std::wstring(), group, 0, velm::gui::CWidget::BroadcastOnMouseMove));
            CheckBorderComplete(*widget, false);
            widget->SetSize(group->GetSize().X, group->GetSize().Y);
            // No owner, or one this window does not have (a damaged layout): the table.
            if (group->GetOwnerId().empty() || !(m_Pocket && group->GetOwnerId() == pocketId)) group->SetOwnerId(m_id);
            if (group->GetOwnerId() == m_id || (m_Pocket && group->GetOwnerId() == pocketId))
                m_PieceWidgets.push_back(widget);
            // The widget has no parent yet, so only its layer number is set here.
            UpdateGroupLayer(*widget);
        }
        // Onto the table and into the pocket back first, by the ranks the layout kept: groups of
        // one size lie in the order they lay when the game was left (a layout without ranks: as listed).
        std::vector<CCompositePuzzlePieceWidgetPtr> backFirst(m_PieceWidgets.begin(), m_PieceWidgets.end());
        std::stable_sort(backFirst.begin(), backFirst.end(),
                         [](const CCompositePuzzlePieceWidgetPtr& a, const CCompositePuzzlePieceWidgetPtr& b) {
                             // Comparing as unsigned sorts a negative layer after every rank
                             // RankGroupsForLayout gives, since those count up from 0.
                             return unsigned(a->GetPiece()->GetLayer()) < unsigned(b->GetPiece()->GetLayer());
                         });
        for (const CCompositePuzzlePieceWidgetPtr& widget : backFirst) {
            if (widget->GetPiece()->GetOwnerId() == m_id)
                AddWidget(widget);
            else
                m_Pocket->AddWidget(widget);
        }
    }
    BringLoadedGroupsOntoTable();
    // Built after the widgets are in place, since it reads each widget's offset as the landing
    // point and then moves it off screen.
    m_StartArrival.reset(new CStartLevelArrival(m_PieceWidgets, m_id,
                                                m_Puzzle && m_Puzzle->GetState()->GetCut().IsRotate()));

    GetConstantsSettings().GetChild(L"gameplay").ReadFloat(L"composite_distance", m_CompositeDistance);

    static const wchar_t* const kTools[] = {L"over_sizeable_image", L"over_sizeable_ghost",
                                            L"over_sizeable_border_only", L"over_sizeable_magnifier"};
    static const wchar_t* const kSort[] = {L"over_sizeable_sort"};
    static const wchar_t* const kSizes[] = {L"small_image", L"medium_image", L"big_image"};
    m_ToolCheckboxes.clear();
    m_SortButtons.clear();
    m_ImageSizeButtons.clear();
    // GetChildWidgets fills one slot per id, null where the child is missing; only missing tool
    // checkboxes are logged, and later code tests each slot before use.
    GetChildWidgets(*this, kTools, 4, m_ToolCheckboxes);
    GetChildWidgets(*this, kSort, 1, m_SortButtons);
    GetChildWidgets(*this, kSizes, 3, m_ImageSizeButtons);
    // The slots follow kTools: 0 image, 1 ghost, 2 border only, 3 magnifier; the checks further
    // down index them by these numbers.
    for (size_t i = 0; i < 4; ++i)
        if (!m_ToolCheckboxes[i])
            GetGameLog().LogFormat(CLogClient::Error, L"The game window has no tool checkbox \"%ls\"", kTools[i]);

    // Starts from the current minimum, so a value that cannot be read keeps it; the minimum is
    // stored squared, matching the name m_MinimalDragDistanceSq.
    float minimal = std::sqrt(m_MinimalDragDistanceSq);
    if (GetConstantsSettings().GetChild(L"drag_and_drop").IsValue(L"minimal_distance")) {
        GetConstantsSettings().GetChild(L"drag_and_drop").ReadFloat(L"minimal_distance", minimal);
        m_MinimalDragDistanceSq = minimal * minimal;
    }

    CGameState* game = m_Puzzle ? &m_Puzzle->GetState()->GetGameState() : nullptr;
    const std::wstring imageId = m_Puzzle ? m_Puzzle->GetState()->GetImageId() : std::wstring();
    m_Ghost = Required<CImageWidget>(*this, L"ghost");
    if (m_Ghost) {
        m_Ghost->SetImage(imageId);
        // Without a texture the ghost gets size zero.
        const Vector<int> natural = m_Ghost->GetImage().GetTexture() ? m_Ghost->GetImage().GetTextureSize()
                                                                       : Vector<int>();
        m_Ghost->SetSize(float(natural.X), float(natural.Y));
        // The layout's offset marks the ghost's centre: half the natural size comes off each axis,
        // so a 400 by 300 picture placed at (500, 400) goes to (300, 250).
        m_Ghost->SetOffset(m_Ghost->GetOffset().X - float(natural.X) * 0.5f,
                           m_Ghost->GetOffset().Y - float(natural.Y) * 0.5f);
    }
    AlignLoadedFrames();
    // Each tool checkbox is set from the game state, so the tools come back as the game was left.
    if (game && m_ToolCheckboxes[1]) m_ToolCheckboxes[1]->SetChecked(game->Ghost, true);

    m_ImageToolbar = Required<velm::gui::CToolbarWidget>(*this, L"image_toolbar");
    if (m_ImageToolbar) {
        if (game) m_ImageToolbar->SetOffset(game->ImageOffset.X, game->ImageOffset.Y);
        if (CImageWidgetPtrT image = Required<CImageWidget>(*m_ImageToolbar, L"image")) image->SetImage(imageId);
    }
    if (game && m_ToolCheckboxes[0]) m_ToolCheckboxes[0]->SetChecked(game->ImageTool.Enable, true);

    m_MagnifierToolbar = Required<velm::gui::CToolbarWidget>(*this, L"magnifier_toolbar");
    if (game && m_ToolCheckboxes[3]) m_ToolCheckboxes[3]->SetChecked(game->Magnifier.Enable, true);

    SetBoxImage(Required<CImageWidget>(*this, L"magnifier_frame"), velm::graphics::CImage::FlagBoxImage);
    if (game && m_ToolCheckboxes[2]) m_ToolCheckboxes[2]->SetChecked(game->BorderOnly, true);

    EndBorderOnlyMode(true);

    // Every hint cell is cleared before the game's two stored hint pieces are shown again.
    for (const CCompositePuzzlePieceWidgetPtr& w : m_PieceWidgets) w->SetHintCell(-1, -1, 1, 1);
    if (game) {
        ShowHintCell(game->FirstHintPiece, true, false);
        ShowHintCell(game->SecondHintPiece, true, false);
    }

    m_MacOsLabel = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"mac_os_label");
    m_MacOsPanel = velm::gui::GetChildWidget<CMacOsPanelWidget>(this, L"mac_os_panel");

    UpdateProgressText();
    UpdatePocketBlink();
    // Play time resumes from the stored total.
    if (m_PlayTimer && game) m_PlayTimer->SetTime(game->PlayTime);
}

void CGameWindow::UpdateGroupLayer(CCompositePuzzlePieceWidget& widget) {
    const CCompositePuzzlePiecePtr& group = widget.GetPiece();
    // Fixed groups share kFixedGroupLayer; any other group gets 999999 less its piece count, so a
    // group of 10 gets 999989 and a single piece 999998, and bigger groups take lower layer
    // numbers.
    const int layer = group && (group->GetFlags() & GroupFixed) ? kFixedGroupLayer
                                                                 : 999999 - int(group ? group->GetCount() : 0);
    widget.SetLayer(layer);
    velm::gui::CBaseWidget* parent = widget.GetParent();
    if (!parent) return;  // adding it lays it in front of its layer
    parent->SortWidgets(true);
    // The group always finds at least itself in its layer; when it is already the first there,
    // nothing moves.
    for (const velm::gui::CWidgetPtrT& c : parent->GetChildren()) {
        if (c->GetLayer() != layer) continue;
        // The front widget of the layer: the group goes before it, keeping the layer.
        if (c.get() != &widget) parent->LayChildWidgetInFront(&widget, c.get());
        return;
    }
}

// Gives every live group widget on the table and in the pocket a rank, stored as its piece's
// layer, counting up from 0 from the last child in draw order; the table and the pocket each count
// from 0, and Load sorts by these ranks.
void CGameWindow::RankGroupsForLayout() {
    for (velm::gui::CBaseWidget* container : {static_cast<velm::gui::CBaseWidget*>(this),
                                              static_cast<velm::gui::CBaseWidget*>(m_Pocket.get())}) {
        if (!container) continue;
        container->SortWidgets(false);  // as the next frame draws them
        unsigned rank = 0;
        const velm::gui::CBaseWidget::WidgetListT& children = container->GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* w = dynamic_cast<CCompositePuzzlePieceWidget*>(it->get());
            // Dead widgets and widgets without a piece get no rank and use up no number.
            if (w && !w->IsDead() && w->GetPiece()) w->GetPiece()->SetLayer(int(rank++));
        }
    }
}

// ---------------------------------------------------------------- sounds

void PlayGameSound(const wchar_t* id) {
    // Does nothing when no audio manager is installed.
    if (velm::sound::CAudioManager* audio = GetAudioManager()) audio->Play(id);
}

} // namespace kesta
