/*
 * Draws the cut lines over a picture and runs the window where a cut is set and started. The free
 * functions turn each inner side's control points from a CPuzzleCurveBuilder into cubic Bezier
 * segments. Each segment is drawn as a few straight lines through a sink, which is the renderer or
 * another callback. In the window, SetPuzzle measures the picture and proposes a cut with a fresh
 * seed, and RebuildPreview copies a cut into the puzzle state and builds the curve builder on that
 * copy. The sliders and checkbox then edit that same cut object in place, so the preview in DoDraw
 * follows them.
 */
#include "game/cut_window.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "game/game_flow.h"
#include "game/game_settings.h"
#include "game/main_menu_window.h"
#include "game/repository.h"
#include "game/game_services.h"
#include "graphics/renderer.h"
#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/label_widget.h"
#include "gui/slider_widget.h"
#include "misc/random.h"
#include "misc/utils.h"
#include "misc/value_scan.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::gui::CBaseWidget;
using velm::gui::CImageWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace {

const CSettingsGroup& CutWindowSettings() { return GetConstantsSettings().GetChild(L"cut_window"); }

Vector<float> ReadPair(const CSettingsGroup& group, const wchar_t* name) {
    float x = 0, y = 0;
    // Both numbers must scan; a single number or any other text gives (0, 0).
    if (std::swscanf(group.GetValue(name).c_str(), L"%f %f", &x, &y) != 2) x = y = 0;
    return Vector<float>(x, y);
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

} // namespace

// A colour whose key is missing keeps what the caller passed in.
void ReadCutPreviewColors(CutPreviewColors& colors) {
    const CSettingsGroup& settings = CutWindowSettings();
    if (settings.IsValue(L"color")) colors.Normal = velm::core::ParseColor(settings.GetValue(L"color"));
    if (settings.IsValue(L"bold_color")) colors.Bold = velm::core::ParseColor(settings.GetValue(L"bold_color"));
}

// This is the polynomial form of the cubic: at t 0 it gives p0, and at t 1 a + b + c + p0 equals
// p3. Controls 0, 30, 60, 90 give c 90, b 0, a 0, so t 0.5 yields 45. Results truncate toward
// zero, and points i..i+3 must exist.
Vector<int> GetBezierPoint(const CPuzzleCurveBuilder::Points& p, unsigned i, float t) {
    auto coordinate = [&](float p0, float p1, float p2, float p3) {
        const float c = 3 * (p1 - p0), b = 3 * (p2 - p1) - c, a = p3 - p0 - c - b;
        return int(a * t * t * t + b * t * t + c * t + p0);
    };
    return Vector<int>(coordinate(float(p[i].X), float(p[i + 1].X), float(p[i + 2].X), float(p[i + 3].X)),
                       coordinate(float(p[i].Y), float(p[i + 1].Y), float(p[i + 2].Y), float(p[i + 3].Y)));
}

// Takes the Manhattan span from the first to the last point over 20, truncated: (100, 300) to
// (300, 310) gives 10, held to 8, and a side that ends where it starts gives 0, held to 2.
int GetPreviewSteps(const CPuzzleCurveBuilder::Points& p) {
    if (p.empty()) return 2;
    const int n = int((std::abs(p.back().X - p.front().X) + std::abs(p.back().Y - p.front().Y)) / 20.0);
    return Clamp(n, 2, 8);
}

void DrawPreviewSide(const CutPreviewColors& colors, const PreviewLineSink& sink,
                     const CPuzzleCurveBuilder::Points& points, int width, int height) {
    // A side of two points, as the builder gives for the picture's border, has no whole segment
    // and draws nothing.
    if (points.size() < 4) return;
    const int n = GetPreviewSteps(points);
    const float dt = 1.0f / float(n);
    auto pass = [&](int dx, int dy, bool hold, const Color& color) {
        // Segments start every third point and share their end points, so 3k + 1 points give k
        // segments; points past the last whole segment are left out.
        for (unsigned i = 0; i + 3 < points.size(); i += 3)
            for (int s = 0; s < n; ++s) {
                Vector<int> a = GetBezierPoint(points, i, float(s) * dt), b = GetBezierPoint(points, i, float(s + 1) * dt);
                a = Vector<int>(a.X + dx, a.Y + dy);
                b = Vector<int>(b.X + dx, b.Y + dy);
                // Only the shifted outline is clamped to 0..width and 0..height, so its copies
                // stay inside the picture while the normal line is drawn where it falls.
                if (hold) {
                    a = Vector<int>(Clamp(a.X, 0, width), Clamp(a.Y, 0, height));
                    b = Vector<int>(Clamp(b.X, 0, width), Clamp(b.Y, 0, height));
                }
                sink(Vector<float>(float(a.X), float(a.Y)), Vector<float>(float(b.X), float(b.Y)), color);
            }
    };
    // The bold copies, shifted one pixel left, right, up and down, come first so the normal line
    // is drawn over them.
    if (colors.Bold.Alpha != 0) {
        static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& o : kOffsets) pass(o[0], o[1], true, colors.Bold);
    }
    if (colors.Normal.Alpha != 0) pass(0, 0, false, colors.Normal);
}

void DrawCutPreview(const CutPreviewColors& colors, const PreviewLineSink& sink, const CPuzzleCurveBuilder* builder,
                    int width, int height) {
    if (!builder) return;
    CCutParameter* cut = builder->GetCut();
    CPuzzleCurveBuilder::Points points;
    // Each inner side once, as the top and left side of the cell below and right of it.
    // What the builders return tells the way the tab points, not whether there is a side.
    for (int row = 0; row < cut->GetRows(); ++row)
        for (int column = 0; column < cut->GetColumns(); ++column) {
            // Row 0's top sides and column 0's left sides are the picture's border, and bottom and
            // right sides are never asked for, so only inner edges are drawn. points is cleared
            // each time because the builders append.
            if (row > 0) {
                points.clear();
                builder->BuildHorizontalSide(column, row, -1, points);
                DrawPreviewSide(colors, sink, points, width, height);
            }
            if (column > 0) {
                points.clear();
                builder->BuildVerticalSide(column, row, -1, points);
                DrawPreviewSide(colors, sink, points, width, height);
            }
        }
}

void DrawCutPreview(const velm::misc::Rect<int>& rect, const CutPreviewColors& colors,
                    velm::graphics::CRenderer& renderer, const CPuzzleCurveBuilder* builder, int width, int height) {
    // A zero or negative picture size returns before the scale would divide by it; the matrix maps
    // picture pixels onto the rectangle's size and position.
    if (!builder || width <= 0 || height <= 0) return;
    renderer.PushState();
    velm::graphics::CRenderStateGuard state(&renderer);
    renderer.ApplyMatrix(velm::misc::MatrixScale(float(rect.Width) / float(width), float(rect.Height) / float(height)) *
                         velm::misc::MatrixTranslation(float(rect.X), float(rect.Y)));
    DrawCutPreview(colors,
                   [&](const Vector<float>& a, const Vector<float>& b, const Color& c) { renderer.RenderLine(a, b, c); },
                   builder, width, height);
}

CCutWindow::CCutWindow() {}

CCutWindow::~CCutWindow() {
    // The builder holds a plain pointer into the puzzle state's cut, so it is released before the
    // puzzle reference is dropped.
    m_CurveBuilder.reset();
    m_Image.reset();
    m_Puzzle.reset();
}

float CCutWindow::GetMaxSkew() {
    float max = 1.0f;
    CutWindowSettings().ReadFloat(L"max_skew", max);
    // A missing or non-positive setting gives 1, so dividing a skew by it stays defined.
    return max > 0 ? max : 1.0f;
}

void CCutWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    velm::gui::CWindow::Load(element, templates);
    UpdateLayout();
    // Unless the game setting save_as_default is exactly true, both default buttons are hidden and
    // disabled.
    if (GetGameSettings().GetValue(L"save_as_default") != L"true") {
        for (const wchar_t* id : {L"save_as_default", L"default"})
            if (velm::gui::CWidgetPtrT w = GetWidget(id, true)) w->AddFlags(CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled);
    }
    m_Image = velm::gui::GetChildWidget<CImageWidget>(this, L"image");
    auto toolbarBack = velm::gui::GetChildWidget<CImageWidget>(this, L"toolbar_background");
    velm::gui::CWidgetPtrT toolbar = GetWidget(L"toolbar", true);
    // The toolbar background takes the toolbar's size and is anchored on all four sides so it
    // follows the toolbar.
    if (toolbarBack && toolbar) {
        toolbarBack->SetSize(toolbar->GetSize().X, toolbar->GetSize().Y);
        toolbarBack->SetAnchors(CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom);
        toolbarBack->GetImage().SetFlags(velm::graphics::CImage::FlagBoxImage | velm::graphics::CImage::FlagIntDest);
    }
    for (const wchar_t* id : {L"background", L"frame"})
        if (auto image = velm::gui::GetChildWidget<CImageWidget>(this, id)) {
            image->SetSize(GetSize().X, GetSize().Y);
            image->GetImage().SetFlags(image->GetImage().GetFlags() | velm::graphics::CImage::FlagBoxImage);
        }
}

void CCutWindow::SetPuzzle(const CPuzzlePtr& puzzle) {
    m_Puzzle = puzzle;
    // The old builder points into the previous puzzle's cut, so it is dropped first; the picture
    // size is reset so that a failure below leaves (0, 0).
    m_CurveBuilder.reset();
    m_PictureSize = Vector<int>(0, 0);
    if (!m_Puzzle || !m_Puzzle->GetState()) {
        EnableCut(false);
        return;
    }
    CPuzzleState& state = *m_Puzzle->GetState();
    state.SetSaveFileName(std::wstring());
    const velm::graphics::CTexture* texture = nullptr;
    if (m_Image) {
        m_Image->SetImage(state.GetImageId());
        const velm::graphics::CAnimatedTexture* animated = m_Image->GetImage().GetTexture();
        texture = animated ? animated->GetTexture(0) : nullptr;
        if (velm::graphics::CSurface* s = texture ? texture->GetTileSurface(0) : nullptr) {
            s->GetDirectDrawSurface();  // a picture loaded on demand comes back
            m_PictureSize = Vector<int>(s->GetWidth(), s->GetHeight());
        }
        // Shrunk to fit, never enlarged, centred on the configured point.
        const Vector<float> limit = ReadPair(CutWindowSettings(), L"image_max_size");
        const Vector<int> size = m_Image->GetImage().GetTextureSize();
        // The scale is at most 1: a 1600 x 1200 texture with limit 800 800 gets min(1, 0.5, 0.667)
        // = 0.5 and shows at 800 x 600.
        float scale = 1.0f;
        if (size.X > 0 && size.Y > 0) {
            scale = std::min(scale, limit.X / float(size.X));
            scale = std::min(scale, limit.Y / float(size.Y));
        }
        m_Image->SetSize(float(size.X) * scale, float(size.Y) * scale);
        m_Image->SetScaleMode(CImageWidget::ScaleShrinkToFit);
        const Vector<float> centre = ReadPair(CutWindowSettings(), L"image_center");
        // The offset is the top-left corner that centres the image on image_center.
        m_Image->SetOffset(centre.X - m_Image->GetSize().X / 2, centre.Y - m_Image->GetSize().Y / 2);
    }
    if (m_PictureSize.X <= 0 || m_PictureSize.Y <= 0) {
        // No picture to cut: no preview, and nothing to start.
        GetGameLog().LogFormat(velm::core::CLogClient::Warning, L"Cut window: picture \"%ls\" is missing",
                               state.GetImageId().c_str());
        EnableCut(false);
        return;
    }
    EnableCut(true);
    // Every opening proposes a new cut with the catalogue's settings.
    const velm::core::CTimeManager* time = GetTimeManager();
    // The seed is the next draw after seeding from the clock, kept below 1000000 for a
    // non-negative draw; GenerateGrid later reseeds the generator with this seed.
    velm::misc::SeedRandom(std::uint32_t(time ? int(time->GetTimeExact()) : int(GetTickCount())));
    const int seed = velm::misc::Random() % 1000000;
    const CCutParameter& cut = state.GetCut();
    RebuildPreview(CCutParameter(cut.IsRotate(), seed, cut.GetSkewCoefficient(), cut.GetPiecesCoefficient(),
                                 cut.GetColumns(), cut.GetRows()));
}

void CCutWindow::RebuildPreview(CCutParameter cut) {
    if (!m_Puzzle || !m_Puzzle->GetState() || m_PictureSize.X <= 0 || m_PictureSize.Y <= 0) return;
    CCutParameter& own = m_Puzzle->GetState()->GetCut();
    // cut is a copy, so it may come from another puzzle's state, such as the catalogue's. The
    // builder then regenerates the counts and tables of the state's own cut, which the sliders
    // edit afterwards.
    own = cut;
    m_CurveBuilder.reset(new CPuzzleCurveBuilder(&own, m_PictureSize.X, m_PictureSize.Y));
    const float maxSkew = GetMaxSkew();
    if (auto slider = velm::gui::GetChildWidget<velm::gui::CSliderWidget>(this, L"difficulty_slider"))
        slider->SetValue(cut.GetPiecesCoefficient(), true);
    // The skew slider takes skew / max_skew, so with max_skew 2 a skew of 0.7 shows as 0.35.
    if (auto slider = velm::gui::GetChildWidget<velm::gui::CSliderWidget>(this, L"skew_slider"))
        slider->SetValue(cut.GetSkewCoefficient() / maxSkew, true);
    if (auto check = velm::gui::GetChildWidget<velm::gui::CCheckboxWidget>(this, L"rotate")) check->Check(cut.IsRotate(), true);
    // This is called after the builder so that the label shows the regenerated counts.
    ShowPieceCount();
}

CPuzzlePtr CCutWindow::FindCataloguePuzzle() const {
    CRepository* repository = GetRepository();
    if (!repository || !m_Puzzle || !m_Puzzle->GetState()) return nullptr;
    return repository->FindPuzzle(velm::misc::AppendPath(GetWorkingDirectory(), m_Puzzle->GetState()->GetDefaultFileName()));
}

void CCutWindow::ShowPieceCount() {
    if (!m_Puzzle || !m_Puzzle->GetState()) return;
    const CCutParameter& cut = m_Puzzle->GetState()->GetCut();
    // Shows columns * rows, for example 29 * 22 = 638.
    if (auto label = velm::gui::GetChildWidget<velm::gui::CLabelWidget>(this, L"difficulty_value"))
        label->SetText(std::to_wstring(cut.GetColumns() * cut.GetRows()));
}

void CCutWindow::EnableCut(bool enable) {
    if (auto button = velm::gui::GetChildWidget<velm::gui::CButtonWidget>(this, L"cut")) button->DisableButton(!enable);
}

void CCutWindow::OnChildAction(const std::wstring& action, CWidget* sender) {
    // An action with no sender gets an empty id and matches no button.
    const std::wstring id = sender ? sender->GetId() : std::wstring();
    CPuzzleState* state = m_Puzzle ? m_Puzzle->GetState().get() : nullptr;
    if (action == L"pressed") {
        if (id == L"cut") {
            // Without a picture there is nothing to cut. Over the menu the start is the menu's,
            // which then acts on nothing until the table replaces it.
            if (m_CurveBuilder) {
                // The builder exists only after a picture was measured. Inside the main menu the
                // menu starts the puzzle; elsewhere StartPuzzle does.
                if (auto* menu = dynamic_cast<CMainMenuWindow*>(GetParentWindow()))
                    menu->PlaySelectedPuzzle(m_Puzzle);
                else
                    StartPuzzle(m_Puzzle);
            }
        } else if (id == L"exit") {
            AddFlags(FlagDead);
        } else if (id == L"default") {
            // The catalogue's cut is copied whole, seed included, and the new builder regenerates
            // its tables for this picture.
            if (CPuzzlePtr catalogue = FindCataloguePuzzle()) RebuildPreview(catalogue->GetState()->GetCut());
        } else if (id == L"save_as_default") {
            // The whole cut, with its seed and tables, is assigned to the catalogue puzzle's
            // state.
            if (CPuzzlePtr catalogue = FindCataloguePuzzle())
                if (state) catalogue->GetState()->GetCut() = state->GetCut();
        }
    } else if (action == L"check_changed") {
        // The rotate checkbox is read whatever sent the change.
        auto check = velm::gui::GetChildWidget<velm::gui::CCheckboxWidget>(this, L"rotate");
        if (state && check) state->GetCut().SetRotate(check->IsChecked());
    } else if (action == L"value_changed" && state) {
        auto slider = velm::gui::GetChildWidget<velm::gui::CSliderWidget>(this, id);
        if (!slider) return;
        if (id == L"difficulty_slider") {
            // Only the counts change, from the existing largest grid, while the tables stay. The
            // builder reads the counts through its pointer, so the next draw shows the new grid.
            state->GetCut().SetPiecesCoefficient(slider->GetValue(), m_PictureSize.X, m_PictureSize.Y);
            ShowPieceCount();
        } else if (id == L"skew_slider") {
            // The slider shows skew / max_skew. While it stands where the cut put
            // it, the cut keeps its own skew, not that value times max_skew again
            // (a float off), so "save_as_default" writes back what it read.
            const float max = GetMaxSkew();
            CCutParameter& cut = state->GetCut();
            // With max 2 and skew 0.7 the slider stands at 0.35, and a value_changed at 0.35 keeps
            // 0.7 exactly; a skew above max compares as 1.
            if (slider->GetValue() != std::min(1.0f, cut.GetSkewCoefficient() / max))
                cut.SetSkewCoefficient(slider->GetValue() * max);
        }
    }
}

void CCutWindow::DoDraw(velm::graphics::CRenderer& renderer) {
    velm::gui::CWindow::DoDraw(renderer);
    // The preview is drawn after the window, over the image, and not while a child window is open;
    // the colours are read again each frame.
    if (GetChildWindow() || !m_Image || !m_CurveBuilder) return;
    CutPreviewColors colors;
    ReadCutPreviewColors(colors);
    const Vector<float> at = m_Image->GetOffset(), size = m_Image->GetSize();
    // The image's offset and size are truncated to whole pixels for the target rectangle.
    const velm::misc::Rect<int> rect(int(at.X), int(at.Y), int(size.X), int(size.Y));
    DrawCutPreview(rect, colors, renderer, m_CurveBuilder.get(), m_PictureSize.X, m_PictureSize.Y);
}

} // namespace kesta
