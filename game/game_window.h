#pragma once
// The play screen: the pieces of one puzzle on a table, the pocket, the tools and
// the end sequence. Loading, the fly-in, drawing, the pocket, the tools and the
// options live in game_window*.cpp files of this folder; picking up, dragging,
// joining, hints, the held set, completion and sorting in their own files.
#include <boost/intrusive_ptr.hpp>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/timer.h"
#include "game/dialog_windows.h"
#include "game/piece_widget.h"
#include "game/puzzle.h"
#include "game/table_cache.h"
#include "gui/button_widget.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/toolbar_widget.h"
#include "gui/window.h"

namespace kesta {

class CCheckboxWidget;
class CMacOsPanelWidget;
class CParticleEffect;
class CLevelWinEffect;

typedef std::list<CCompositePuzzlePieceWidgetPtr> PieceWidgetListT;

// The fly-in of the single pieces on the table when the window opens.
class CStartLevelArrival {
public:
    struct Item {
        velm::misc::Vector<float> Start;
        velm::misc::Vector<float> Travel;
        CCompositePuzzlePieceWidget* Widget;  // the window's list keeps it alive
        velm::misc::Matrix<float> Matrix;
        float StartTime;
        bool Done = false;
        bool SoundPending = true;
    };

    // Every one-piece group of the list owned by windowId flies in; rotate offers
    // the turning help at the end.
    CStartLevelArrival(const PieceWidgetListT& widgets, const std::wstring& windowId, bool rotate);
    ~CStartLevelArrival();
    CStartLevelArrival(const CStartLevelArrival&) = delete;
    CStartLevelArrival& operator=(const CStartLevelArrival&) = delete;

    // Milliseconds over which the start times of that many pieces spread; 0 or
    // less: they all start at once.
    static int Span(int pieces, float maxTime);

    void Update();
    // Lands every piece still in the air at once and offers the start help.
    void Finish();
    // Lands them and ends the fly-in without the help: for a table the player
    // will not see again (a quit), which must not count the help as seen.
    void Land();
    // The player took the widget's piece: it leaves the flight where it is now, at its own size.
    void Release(CCompositePuzzlePieceWidget& widget);
    bool IsFinished() const { return m_finished; }
    const std::vector<Item>& GetItems() const { return m_items; }
    velm::core::CTimer* GetTimer() const { return m_timer; }

private:
    void LandAll();
    void ShowStartHelp();

    std::vector<Item> m_items;
    velm::core::CTimer* m_timer;
    // Each flight's duration (ms) and the size the pieces start at, as the table
    // was opened.
    int m_flyTime = 0;
    float m_scale = 0;
    bool m_finished = false;
    bool m_firstUpdate = true;
    bool m_rotationHelp;
};

// Moves the widget half a screen width and a screen height away from its place and
// gives the item that brings it back.
CStartLevelArrival::Item InitArrivalItem(CCompositePuzzlePieceWidget& widget, float startTime);

class CGameWindow : public velm::gui::CWindow {
public:
    typedef boost::intrusive_ptr<CCheckboxWidget> CheckboxPtrT;

    explicit CGameWindow(const CPuzzlePtr& puzzle);
    // Ends running effects and the fly-in, keeps the picture toolbar's place, lets
    // the puzzle go (which writes its layout), unless the game was kept already.
    ~CGameWindow() override;
    // Leaving the table (the window stack takes another main window) keeps the game.
    bool OnClose() override;
    // Lays down what the hand holds as a put lays it, settles the table as the destructor
    // does and writes the puzzle's layout: for leaving, whoever still holds the window.
    // A fly-in still running lands
    // and offers the start help over the table. Whatever the window does after,
    // its release writes nothing more: the puzzle may be played again meanwhile.
    void KeepGame();
    // The same when the application quits from the table: the fly-in lands
    // without the help, which nobody would see.
    void KeepGameAtQuit();

    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnMouseUp(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                   bool broadcast) override;
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;
    void DrawChildren(velm::graphics::CRenderer& renderer) override;
    void DoUpdate() override;
    // The table is drawn through a copy of its settled part (on by default);
    // off, every child is drawn every frame.
    void SetTableCacheEnabled(bool enabled);
    CTableCache* GetTableCache() const { return m_tableCache.get(); }

    // Lays a group down in its container: larger groups lie under smaller ones, and the group
    // in front of those of its own size. A fixed group, which the player cannot move out of the
    // way, lies under every other group. Every path that lays a group uses it, so the table's
    // order is the one a resumed table is laid in.
    void UpdateGroupLayer(CCompositePuzzlePieceWidget& widget);
    // Groups in the hand lie over everything but what is always on top.
    static constexpr int kCarriedLayer = -1000;
    // Over the ghost (layer 1), under the layer of any group's size.
    static constexpr int kFixedGroupLayer = 2;

    // Background, progress text, options.
    void UpdateBackground();
    void UpdateProgressText();
    void ShowOptions();

    // Pocket and border pulse.
    void SetPocketOpen(bool open);
    // 0 empty, 1 full, 2 blinking.
    void SetPocketBlinkState(int look);
    void UpdatePocketBlink();
    // True when a border effect was started.
    bool StartBorderPulse();
    void EndBorderOnlyMode(bool onlyWhenFrameComplete);

    // Table tools.
    bool IsEdgeGroup(const CCompositePuzzlePiece& group) const;
    void SetImageSize(int size);
    void ShowImageToolbar(bool show);
    void UpdateGhost(bool checked);
    void ShowMagnifier(bool show);
    void SetBorderOnly(bool checked);
    // The tool actions of the child-action handler: a tool checkbox's
    // "check_changed", the size buttons' and "close_image"'s "pressed". True when
    // the sender was one of them.
    bool OnToolAction(const std::wstring& action, velm::gui::CWidget* sender);

    const CPuzzlePtr& GetPuzzle() const { return m_Puzzle; }
    const PieceWidgetListT& GetPieceWidgets() const { return m_PieceWidgets; }
    CStartLevelArrival* GetStartArrival() const { return m_StartArrival.get(); }
    const boost::intrusive_ptr<CLevelWinEffect>& GetLevelWinEffect() const { return m_LevelWinEffect; }
    velm::core::CTimer* GetPlayTimer() const { return m_PlayTimer; }
    velm::core::CTimer* GetPocketTimer() const { return m_PocketTimer; }
    velm::core::CTimer* GetPocketBlinkTimer() const { return m_PocketBlinkTimer; }
    int GetPocketBlinkState() const { return m_PocketBlinkState; }
    bool IsPocketOpen() const { return m_PocketOpen; }
    const std::vector<CheckboxPtrT>& GetToolCheckboxes() const { return m_ToolCheckboxes; }
    const velm::gui::CToolbarWidgetPtrT& GetPocket() const { return m_Pocket; }
    const velm::gui::CImageWidgetPtrT& GetFullPocketImage() const { return m_FullPocketImage; }
    const velm::gui::CImageWidgetPtrT& GetGhost() const { return m_Ghost; }
    const velm::gui::CToolbarWidgetPtrT& GetImageToolbar() const { return m_ImageToolbar; }
    const velm::gui::CToolbarWidgetPtrT& GetMagnifierToolbar() const { return m_MagnifierToolbar; }
    float GetCompositeDistance() const { return m_CompositeDistance; }
    float GetMinimalDragDistanceSq() const { return m_MinimalDragDistanceSq; }

protected:
    std::vector<CheckboxPtrT> m_ToolCheckboxes;  // image, ghost, border only, magnifier
    std::vector<velm::gui::CButtonWidgetPtrT> m_SortButtons;
    std::vector<velm::gui::CButtonWidgetPtrT> m_ImageSizeButtons;  // sizes 1, 2, 3
    float m_MinimalDragDistanceSq = 0;
    float m_GroupsArriveTime = 0;  // of the time manager; 0: nothing queued
    PieceWidgetListT m_GroupsArriveList;
    velm::gui::CToolbarWidgetPtrT m_Pocket;
    velm::gui::CImageWidgetPtrT m_FullPocketImage;
    velm::gui::CImageWidgetPtrT m_EmptyPocketImage;
    boost::intrusive_ptr<CParticleEffect> m_PocketOverEffect;
    bool m_PocketOpen = false;
    velm::misc::Vector<float> m_PocketHomePos;
    velm::core::CTimer* m_PocketTimer;
    int m_PocketBlinkState = 0;
    velm::core::CTimer* m_PocketBlinkTimer;
    velm::gui::CImageWidgetPtrT m_Ghost;
    velm::gui::CToolbarWidgetPtrT m_MagnifierToolbar;
    velm::gui::CToolbarWidgetPtrT m_ImageToolbar;
    CPuzzlePtr m_Puzzle;
    PieceWidgetListT m_PieceWidgets;
    PieceWidgetListT m_HeldWidgets;
    PieceWidgetListT m_SelectedWidgets;
    bool m_PressTaken = false;
    velm::misc::Rect<float> m_SelectRect;
    velm::misc::Vector<int> m_SelectStart;
    velm::misc::Vector<int> m_SelectEnd;          // where the pointer drew the rectangle to
    velm::misc::Vector<float> m_SelectPocketAt;   // the pocket's place as the selection was worked out
    std::wstring m_SelectOwnerId;
    bool m_Holding = false;
    bool m_PutOnRelease = false;
    float m_CompositeDistance = 0;
    velm::gui::CLabelWidgetPtrT m_MacOsLabel;
    boost::intrusive_ptr<CMacOsPanelWidget> m_MacOsPanel;
    // Shared: a help the fly-in brings up runs inside its update, and whatever
    // lands the fly-in meanwhile must not take it away from under that update.
    std::shared_ptr<CStartLevelArrival> m_StartArrival;
    boost::intrusive_ptr<CLevelWinEffect> m_LevelWinEffect;
    velm::core::CTimer* m_PlayTimer;
    CCompositePuzzlePieceWidgetPtr m_OveredWidget;

private:
    // Ends running effects and the fly-in (offering the start help or not);
    // keeps the picture toolbar's place and the groups' ranks.
    void SettleTable(bool offerHelp);
    // Each group's layer, which the layout keeps, becomes its rank in its
    // container's drawing order, 0 at the back.
    void RankGroupsForLayout();
    void Keep(bool offerHelp);
    // Lands the fly-in still running, offering the start help or not.
    void EndStartArrival(bool offerHelp);
    // The children alone, through the table's copy when it is on.
    void DrawTable(velm::graphics::CRenderer& renderer);
    void DrawSelection(velm::graphics::CRenderer& renderer);
    void DrawMagnifier(velm::graphics::CRenderer& renderer);
    void DrawPlayTime(velm::graphics::CRenderer& renderer);
    void UpdatePocketBlinking();
    // The pocket's and the selection's settings, read at Load for the frames that follow.
    struct FrameSettings {
        float OverOpenTime = 0, NotOverCloseTime = 0, BlinkTime = 0;
        std::wstring SelectImageId;
        velm::graphics::Color SelectColor{0, 0, 0, 0};
    };
    void ReadFrameSettings();
    int CountEdgeGroups(CCompositePuzzlePieceWidget** last) const;
    // Ends the group's pending fades and glides (a glide lands where it was going).
    void EndFades(CCompositePuzzlePieceWidget& widget);
    void FadeIn(CCompositePuzzlePieceWidget& widget, float time);
    // A group edge-only hid or is hiding (hidden or disabled) comes back into play: it shows,
    // fading in, and takes presses.
    void BringIntoPlay(CCompositePuzzlePieceWidget& widget);

    FrameSettings m_frameSettings;
    velm::gui::CImageWidgetPtrT m_selectAreaImage;  // made on first use
    bool m_GameKept = false;  // the leave or the quit wrote the game
    std::unique_ptr<CTableCache> m_tableCache;
    bool m_tableCacheOn = true;

    // ---- Play operations (picking up, dragging, joining, hints, held set,
    // completion, sorting): declared here, defined in their own files.
    // game_window_play.cpp holds stand-ins for them until those files exist;
    // whoever writes them replaces that file.
public:
    struct UniteResult {
        bool joined;     // another group merged with the put one
        int pieceCount;  // pieces of the put group's group afterwards
        CCompositePuzzlePieceWidgetPtr widget;  // shows that group afterwards
    };
    // Joining (game_window_join.cpp): the put group into its container
    // (containerId: the window's or the pocket's id), merged with every group
    // that fits it. joinedInHand: the group is a union the hand made before the put,
    // which the put shows as a join.
    UniteResult UniteGroups(const CCompositePuzzlePieceWidgetPtr& widget, const std::wstring& containerId,
                            bool joinedInHand = false);
    void MergeGroups(const CCompositePuzzlePieceWidgetPtr& base, const CCompositePuzzlePieceWidgetPtr& other);
    // After joins: the count of groups left and the progress text follow.
    void OnGroupsJoined();
    // The widget that shows the group in the container afterwards (a new one
    // when the container changed); it takes the old one's place in every list.
    CCompositePuzzlePieceWidgetPtr MovePieceWidgetTo(const CCompositePuzzlePieceWidgetPtr& widget,
                                                     velm::gui::CBaseWidget* container);
    void ReplaceHeldWidget(const CCompositePuzzlePieceWidgetPtr& oldWidget,
                           const CCompositePuzzlePieceWidgetPtr& newWidget);
    void RemovePieceWidget(const CCompositePuzzlePieceWidgetPtr& widget);
    void LandArrivingPieces();
    // Before the player's move takes the group: it leaves the fly-in where it
    // is, and its running turns and moves end (land: where they were going).
    void EndGroupMotion(CCompositePuzzlePieceWidget& widget, bool land);
    void CheckBorderComplete(CCompositePuzzlePieceWidget& widget, bool effect);

    // Hints (game_window_groups.cpp).
    void ShowHint();
    void ClearHint();
    // Marks (or unmarks) the hint cell; raise lays its group down again in front of its size.
    // A resumed table marks without raising: it lies as it was left.
    void ShowHintCell(const velm::misc::Vector<int>& cell, bool show, bool raise);

    // The held set and the arrival of put groups.
    void HoldWidget(const CCompositePuzzlePieceWidgetPtr& widget, bool tint);
    void ReleaseWidget(const CCompositePuzzlePieceWidgetPtr& widget);
    void ReleaseAllWidgets();
    void ToggleSelectedWidgets();
    void ArriveHeldGroups(float delay);
    // True when any group moves; each moving container sounds "groups_arrive"
    // unless the caller sounds it once for several calls.
    bool ArriveGroups(const PieceWidgetListT& widgets, bool sound = true);
    // A layout written for a larger picture or another table (game_window_groups.cpp):
    // groups lying partly off the play area come onto it, a finished frame onto the ghost.
    void BringLoadedGroupsOntoTable();
    void AlignLoadedFrames();

    // The end of the puzzle and the sort button.
    bool CheckPuzzleComplete();
    void SortPieces();

    const PieceWidgetListT& GetHeldWidgets() const { return m_HeldWidgets; }
    const PieceWidgetListT& GetSelectedWidgets() const { return m_SelectedWidgets; }
    const PieceWidgetListT& GetGroupsArriveList() const { return m_GroupsArriveList; }
    const CCompositePuzzlePieceWidgetPtr& GetOveredWidget() const { return m_OveredWidget; }
    bool IsHolding() const { return m_Holding; }
    bool IsPutOnRelease() const { return m_PutOnRelease; }
    const std::wstring& GetSelectOwnerId() const { return m_SelectOwnerId; }

private:
    // Group widgets lie on the window or in the pocket: their points and
    // outlines in the window's coordinates, and back.
    velm::misc::Vector<int> GroupToWindow(const CCompositePuzzlePieceWidget& w, const velm::misc::Vector<int>& local) const;
    velm::misc::Vector<int> WindowToGroup(const CCompositePuzzlePieceWidget& w, const velm::misc::Vector<int>& pos) const;
    velm::misc::Poly<4> GroupPolyInWindow(const CCompositePuzzlePieceWidget& w) const;
    bool IsInPocket(const CCompositePuzzlePiece& group) const;
    bool IsInPocketArea(const velm::misc::Vector<int>& pos) const;
    // The group shows at pos: in the pocket when pos lies on it, else on the table.
    bool IsVisibleAt(const CCompositePuzzlePieceWidget& w, const velm::misc::Vector<int>& pos) const;
    // The panels shown over the table (the picture, the dock), which cover the
    // groups under them; pos lies on one of them.
    std::vector<const velm::gui::CWidget*> ShownPanels() const;
    bool IsUnderPanel(const velm::misc::Vector<int>& pos) const;
    // The parts of the selection rectangle that show what it may select, in the window's coordinates.
    std::vector<velm::misc::Rect<int> > SelectionInSight() const;
    bool IsHeld(const CCompositePuzzlePieceWidget* w) const;
    // The closed pocket hides its groups: none of them stays held.
    void ReleaseGroupsInClosedPocket();
    // One join of the groups that fit v's group (handOnly: of the groups in the hand); v becomes
    // the survivor. False when none fits.
    bool JoinFittingGroups(CCompositePuzzlePieceWidgetPtr& v, bool handOnly = false);
    // Before a put lays anything down, the groups of the hand that fit each other join where they
    // are carried, so that the put gives the same groups in any order of the hand. The groups that
    // took others in come back; each one's pick-up place moves with its grown box.
    std::vector<CCompositePuzzlePiecePtr> JoinHandGroups();

    void OnPieceOvered(const CCompositePuzzlePieceWidgetPtr& w);
    void OnIconPanelChanged();
    void PickUp(const CCompositePuzzlePieceWidgetPtr& w);
    void Rotate(const CCompositePuzzlePieceWidgetPtr& w);
    // A quarter turn of every held group about the pivot, unless one still turns or moves.
    void TurnHeldGroups(const velm::misc::Vector<int>& pivot);
    void JoinAll();
    void JoinBorder();
    void FollowMagnifier(const velm::misc::Vector<int>& pos);
    void DragSelection(const velm::misc::Vector<int>& pos);
    // While the level win runs: ends it once its quiet time is over; true then.
    bool EndLevelWinOnPress();
    // A press or a double click's second press (which is a press too).
    bool TakePress(const velm::misc::Vector<int>& pos, MouseButtons button, int modifiers, bool broadcast,
                   bool doubleClick);
    // The hand holds groups: every press is its own, wherever the pointer is.
    bool IsHandFull() const { return m_Holding && !m_HeldWidgets.empty(); }
    void PressWithHand(const velm::misc::Vector<int>& pos, MouseButtons button, int modifiers);
    // The group of the hand drawn in front at pos, or null.
    CCompositePuzzlePieceWidgetPtr HeldGroupAt(const velm::misc::Vector<int>& pos) const;
    void Put(const velm::misc::Vector<int>& pos);
    // A group in the hand lies down at pos, as a put of it alone lays it, and leaves the
    // hand; the others stay carried.
    void PutDownAlone(const CCompositePuzzlePieceWidgetPtr& widget, const velm::misc::Vector<int>& pos);
    // A group dropped on the open pocket that the pocket does not take would lie
    // under it: it goes back to where it was picked up.
    void ReturnToPickUpPlace(CCompositePuzzlePieceWidget& widget);
    void ShowUnion(CCompositePuzzlePieceWidget& survivor);

    bool m_PuzzleRecorded = false;
    // The release of a press that took a group out of the hand puts nothing.
    bool m_KeepHandOnRelease = false;
    // A window opened during a put sends the release of the press: it must not put again.
    bool m_PutRunning = false;
    // The held set is one group the hand took without a tint: no selection, so it
    // leaves the set once it lies down again.
    bool m_HeldUntinted = false;
    // The buttons (bit 1 << button) whose press the hand took: their releases are the hand's,
    // and the releases of other presses reach the widgets as when the hand is empty.
    unsigned m_HandPresses = 0;
    // The middle of each group in the hand where it was picked up, in the window.
    std::vector<std::pair<CCompositePuzzlePiecePtr, velm::misc::Vector<float> > > m_PickUpPlaces;

protected:
    // The play's sounds, by id with the sound type's own values; an empty id plays nothing.
    virtual void PlayTableSound(const std::wstring& id);
    // ---- end of the play operations
};

typedef boost::intrusive_ptr<CGameWindow> CGameWindowPtr;

// Plays the sound type with its own parameters through the game's audio manager.
void PlayGameSound(const wchar_t* id);

// For each id, the descendant of that id when it is of class T, else null.
template <class T>
void GetChildWidgets(velm::gui::CBaseWidget& widget, const wchar_t* const* ids, size_t count,
                     std::vector<boost::intrusive_ptr<T>>& out) {
    for (size_t i = 0; i < count; ++i) out.push_back(velm::gui::GetChildWidget<T>(&widget, ids[i]));
}

} // namespace kesta
