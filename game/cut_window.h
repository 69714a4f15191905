#pragma once
// The window in which the player sets how a catalogue picture is cut (piece
// count, skew, rotated pieces) over the picture with the cut lines drawn on
// it, and starts the cut. It works on a copy of the catalogue puzzle.
#include <functional>
#include <memory>

#include "game/curve_builder.h"
#include "game/puzzle.h"
#include "gui/image_widget.h"
#include "gui/window.h"

namespace kesta {

struct CutPreviewColors {
    velm::graphics::Color Normal;  // opaque white
    velm::graphics::Color Bold;
};

// Where the preview's lines go: the renderer, or a test.
typedef std::function<void(const velm::misc::Vector<float>& from, const velm::misc::Vector<float>& to,
                           const velm::graphics::Color& color)>
    PreviewLineSink;

// "color" and "bold_color" of Constants/cut_window where present.
void ReadCutPreviewColors(CutPreviewColors& colors);
// Every inner edge of the builder's grid, in picture pixels scaled onto the rectangle.
void DrawCutPreview(const velm::misc::Rect<int>& rect, const CutPreviewColors& colors,
                    velm::graphics::CRenderer& renderer, const CPuzzleCurveBuilder* builder, int pictureWidth,
                    int pictureHeight);
void DrawCutPreview(const CutPreviewColors& colors, const PreviewLineSink& sink, const CPuzzleCurveBuilder* builder,
                    int pictureWidth, int pictureHeight);
// One side (3k + 1 Bezier control points): a one-pixel outline in the bold
// colour held inside the picture, then the line in the normal colour. A colour
// of alpha 0 is not drawn.
void DrawPreviewSide(const CutPreviewColors& colors, const PreviewLineSink& sink,
                     const CPuzzleCurveBuilder::Points& points, int pictureWidth, int pictureHeight);
// Line steps per Bezier segment of the side: its span / 20, held to 2..8.
int GetPreviewSteps(const CPuzzleCurveBuilder::Points& points);
// The point at t of the cubic segment starting at index.
velm::misc::Vector<int> GetBezierPoint(const CPuzzleCurveBuilder::Points& points, unsigned index, float t);

class CCutWindow : public velm::gui::CWindow {
public:
    CCutWindow();
    ~CCutWindow() override;

    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;

    // Shows the puzzle (a copy the window may change) with a new random seed.
    void SetPuzzle(const CPuzzlePtr& puzzle);
    // Makes the cut the puzzle's and shows it.
    void RebuildPreview(CCutParameter cut);

    CPuzzlePtr GetPuzzle() const { return m_Puzzle; }
    const CPuzzleCurveBuilder* GetCurveBuilder() const { return m_CurveBuilder.get(); }
    const velm::misc::Vector<int>& GetPictureSize() const { return m_PictureSize; }
    // The largest skew the skew slider gives (its right end): Constants/cut_window
    // "max_skew", where the tab curves stay clear of each other.
    static float GetMaxSkew();

private:
    // The catalogue's puzzle this copy was made from, or null.
    CPuzzlePtr FindCataloguePuzzle() const;
    void ShowPieceCount();
    void EnableCut(bool enable);

    CPuzzlePtr m_Puzzle;
    velm::gui::CImageWidgetPtrT m_Image;
    velm::misc::Vector<int> m_PictureSize;  // of the picture's first tile; (0, 0) without one
    std::unique_ptr<CPuzzleCurveBuilder> m_CurveBuilder;
};

} // namespace kesta
