#pragma once
// The small modal window shown while a new puzzle's picture is cut: each frame
// cuts cells for one frame's time, adds each piece to the puzzle as a group of
// its own (rows from the top, each from the left) and moves the progress bar;
// when every cell is cut it ends its modal run.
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

    // Readies the cut (grid, curves, size class, picture pixels) so that the
    // first frame cuts. A puzzle without a picture gets no pieces.
    explicit CLoadLevelWindow(const CPuzzlePtr& puzzle);
    ~CLoadLevelWindow() override;

    // The window, then its progress bar "progress".
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    // Cuts for one frame's time; ends the modal run once nothing is left.
    void DoUpdate() override;

    unsigned GetColumnCount() const { return m_ColumnCount; }
    unsigned GetRowCount() const { return m_RowCount; }
    // The group of Constants/draw chosen for the cells, or null.
    const velm::core::CSettingsGroup* GetSizeClass() const { return m_SizeClass; }
    bool IsFinished() const { return m_finished; }

    // The first child of draw whose "min" and "max" hold the cell's longer side.
    static const velm::core::CSettingsGroup* ChooseSizeClass(const velm::core::CSettingsGroup& draw, unsigned cellWidth,
                                                             unsigned cellHeight);

private:
    void Finish();

    CPuzzlePtr m_Puzzle;
    velm::graphics::CSurface* m_Picture = nullptr;  // the picture's first tile, held by a use
    std::unique_ptr<CPuzzleCurveBuilder> m_CurveBuilder;
    std::unique_ptr<CPieceCutter> m_Cutter;
    unsigned m_ColumnCount = 0;
    unsigned m_RowCount = 0;
    velm::gui::CProgressBarWidgetPtrT m_ProgressBar;
    const velm::core::CSettingsGroup* m_SizeClass = nullptr;
    bool m_finished = false;
};

} // namespace kesta
