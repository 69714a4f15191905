#pragma once
// The small modal window shown while a new puzzle's picture is cut: each frame
// cuts cells for one frame's time, adds each piece to the puzzle as a group of
// its own (rows from the top, each from the left) and moves the progress bar;
// when every cell is cut it ends its modal run. A cell that gives no piece fails
// the whole cut: the puzzle is left without pieces (never with a hole), the window
// tells the player so, and its button "ok" (or Enter / Escape) ends the run. A run
// that ends before the last cell (the game quits, or the window the cut runs over
// leaves) leaves the puzzle without pieces too, once the caller abandons the cut.
#include <memory>

#include "game/curve_builder.h"
#include "game/piece_cutter.h"
#include "game/puzzle.h"
#include "gui/progress_bar_widget.h"
#include "gui/window.h"

namespace kesta {

class CLoadLevelWindow : public velm::gui::CWindow {
public:
    // Cutting time per frame.
    static constexpr double kFrameBudgetMs = double(16.666666f);
    // The modal result of a cut that failed (a finished cut ends with 0).
    static constexpr int kFailedResult = -1;
    // What the window says when the cut fails.
    static const wchar_t* const kFailureText;

    // Readies the cut (grid, curves, size class, picture pixels) so that the
    // first frame cuts. A puzzle without a picture gets no pieces.
    explicit CLoadLevelWindow(const CPuzzlePtr& puzzle);
    ~CLoadLevelWindow() override;

    // The window, then its progress bar "progress", the label "message" and the
    // button "ok" (hidden until the cut fails).
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    // Cuts for one frame's time; ends the modal run once nothing is left.
    void DoUpdate() override;
    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;

    unsigned GetColumnCount() const { return m_ColumnCount; }
    unsigned GetRowCount() const { return m_RowCount; }
    // The group of Constants/draw chosen for the cells, or null.
    const velm::core::CSettingsGroup* GetSizeClass() const { return m_SizeClass; }
    // The cutting is over, every cell cut, the cut failed or abandoned.
    bool IsFinished() const { return m_finished; }
    // The cut failed: the puzzle has no pieces.
    bool IsFailed() const { return m_failed; }
    // Every cell was cut into the puzzle.
    bool IsCut() const { return m_cut; }
    // Ends a cut its run left unfinished: the cells cut so far go, quietly. Nothing
    // once the cutting is over.
    void Abandon();

    // The first child of draw whose "min" and "max" hold the cell's longer side.
    static const velm::core::CSettingsGroup* ChooseSizeClass(const velm::core::CSettingsGroup& draw, unsigned cellWidth,
                                                             unsigned cellHeight);

private:
    void Finish();
    // Drops the pieces cut so far and tells the player; the run ends from the button.
    void Fail(const std::wstring& why);
    // Drops the cutter and the pieces cut so far.
    void DropPieces();

    CPuzzlePtr m_Puzzle;
    velm::graphics::CSurface* m_Picture = nullptr;  // the picture's first tile, held by a use
    std::unique_ptr<CPuzzleCurveBuilder> m_CurveBuilder;
    std::unique_ptr<CPieceCutter> m_Cutter;
    unsigned m_ColumnCount = 0;
    unsigned m_RowCount = 0;
    velm::gui::CProgressBarWidgetPtrT m_ProgressBar;
    const velm::core::CSettingsGroup* m_SizeClass = nullptr;
    std::wstring m_missing;  // why nothing can be cut, found before the first frame
    bool m_finished = false;
    bool m_failed = false;
    bool m_cut = false;
};

} // namespace kesta
