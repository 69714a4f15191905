#pragma once
// The box that stands for one puzzle in the main menu and the statistics
// window: the thumbnail in a frame, a badge for rotated pieces, the piece
// count and, for a puzzle in progress, how far it is done and a delete button.
// A left press selects it ("select"), a double click plays it ("play").
#include "game/puzzle.h"
#include "gui/image_widget.h"
#include "gui/toolbar_widget.h"

namespace kesta {

class CPuzzleWidget : public velm::gui::CToolbarWidget {
public:
    // saved: a puzzle in progress (delete button and percentage).
    CPuzzleWidget(const CPuzzlePtr& puzzle, bool saved);
    ~CPuzzleWidget() override;

    // Also stores the position in the puzzle's state.
    void SetOffset(float x, float y) override;
    // Its size: layout boxes keep it.
    velm::misc::Vector<float> GetPreferredSize() const override;
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;

    // Replaces the frame by the selected or the plain one.
    void SetSelected(bool selected);
    CPuzzlePtr GetPuzzle() const { return m_Puzzle; }
    velm::gui::CImageWidgetPtrT GetImage() const { return m_Image; }
    velm::gui::CImageWidgetPtrT GetFrame() const { return m_Frame; }

    // The thumbnail's size for a texture of w by h: the longer side maxSize.
    static velm::misc::Vector<float> FitSize(int w, int h, float maxSize);

private:
    CPuzzlePtr m_Puzzle;
    velm::gui::CImageWidgetPtrT m_Image;
    velm::gui::CImageWidgetPtrT m_Frame;
};

typedef boost::intrusive_ptr<CPuzzleWidget> CPuzzleWidgetPtr;

} // namespace kesta
