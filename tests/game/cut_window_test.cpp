// The cut-settings window: fitting the picture, the preview's line steps and
// passes, the sliders, the catalogue defaults, a missing picture, and a skew
// range in which the shipped tab template never crosses itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/cut_window.h"
#include "game/game_flow.h"
#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/label_widget.h"
#include "gui/slider_widget.h"
#include "misc/utils.h"
#include "screens_fixture.h"
#include "support/device_fixture.h"

using kesta::CCutWindow;
using kesta::CPuzzleCurveBuilder;
using velm::graphics::Color;
using velm::misc::Vector;

namespace {

using screenstest::Screens;

// One preview line segment with its colour, as the sink receives it.
struct Line {
    Vector<float> a, b;
    Color color;
};

// The sink captures lines by reference, so the vector must outlive every draw that uses the sink.
kesta::PreviewLineSink Collect(std::vector<Line>& lines) {
    return [&lines](const Vector<float>& a, const Vector<float>& b, const Color& c) { lines.push_back({a, b, c}); };
}

// Builds a Points list in place from the given points.
CPuzzleCurveBuilder::Points Side(std::initializer_list<Vector<int>> points) { return points; }

TEST(CutPreview, StepsFollowTheSideSpan) {
    // Only the first and last points vary. Spans of 70 (with a rise of 10), 25, 500, a leftward 60
    // and 0 give 4, 2, 8, 3 and 2 steps, so even a zero span draws two.
    const struct {
        Vector<int> first, last;
        int steps;
    } cases[] = {
        {{0, 0}, {70, 10}, 4}, {{0, 0}, {25, 0}, 2}, {{0, 0}, {500, 0}, 8}, {{100, 100}, {40, 100}, 3}, {{0, 0}, {0, 0}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kesta::GetPreviewSteps(Side({c.first, {1, 1}, {2, 2}, c.last})), c.steps) << c.last.X;
}

TEST(CutPreview, BezierPointsAtTheEndsAndMiddle) {
    // Expected midpoint: x = (0 + 3*0 + 3*60 + 60) / 8 = 30, and y = (0 + 3*30 + 3*30 + 0) / 8 =
    // 22.5, which is reported as 22.
    const auto p = Side({{0, 0}, {0, 30}, {60, 30}, {60, 0}});
    EXPECT_EQ(kesta::GetBezierPoint(p, 0, 0.0f), Vector<int>(0, 0));
    EXPECT_EQ(kesta::GetBezierPoint(p, 0, 1.0f), Vector<int>(60, 0));
    EXPECT_EQ(kesta::GetBezierPoint(p, 0, 0.5f), Vector<int>(30, 22));
}

TEST(CutPreview, PassesByColourAlpha) {
    // Two segments, 80 pixels across: 4 steps each.
    const auto side = Side({{0, 5}, {10, 5}, {30, 5}, {40, 5}, {50, 5}, {70, 5}, {80, 5}});
    // A colour whose alpha is zero skips its pass. The thin pass gives 8 lines, one per step over
    // the two segments, and the outline pass gives four times as many, 32.
    const struct {
        Color normal, bold;
        size_t thin, outline;
    } cases[] = {
        {Color(255, 255, 255), Color(10, 10, 10), 8, 32},
        {Color(255, 255, 255), Color(0x00101010ul), 8, 0},
        {Color(0x00FFFFFFul), Color(10, 10, 10), 0, 32},
    };
    for (const auto& c : cases) {
        kesta::CutPreviewColors colors;
        colors.Normal = c.normal;
        colors.Bold = c.bold;
        std::vector<Line> lines;
        kesta::DrawPreviewSide(colors, Collect(lines), side, 80, 5);
        size_t thin = 0, outline = 0;
        // Lines are told apart by red: 255 is the normal colour and 10 is the bold one.
        for (const Line& l : lines) (l.color.Red == 255 ? thin : outline)++;
        EXPECT_EQ(thin, c.thin);
        EXPECT_EQ(outline, c.outline);
        if (c.outline) {
            // The outline is drawn first and held inside the picture (y 5 + 1 is held to 5).
            EXPECT_EQ(lines.front().color.Red, 10);
            for (const Line& l : lines) {
                if (l.color.Red == 10) {
                    EXPECT_LE(l.a.Y, 5.0f);
                }
            }
        }
    }
}

// The shipped tab curve: four Bezier segments a side.
kesta::CurveTemplate ShippedTabs() {
    // Eleven control fractions: the ys dip below 0 near both ends and rise to 0.29 across the top.
    kesta::CurveTemplate t;
    t.xs = {0.22f, 0.44f, 0.40f, 0.30f, 0.35f, 0.50f, 0.65f, 0.70f, 0.60f, 0.56f, 0.78f};
    t.ys = {0.0f, -0.02f, 0.08f, 0.19f, 0.29f, 0.29f, 0.29f, 0.19f, 0.08f, -0.02f, 0.0f};
    return t;
}

// The inner sides of a grid as the cells right of and below them build them.
std::vector<CPuzzleCurveBuilder::Points> InnerSides(const CPuzzleCurveBuilder& builder, int columns, int rows) {
    // Each inner horizontal side is built once, as the top of the cell below it, and each inner
    // vertical side once, as the left of the cell to its right. That gives (columns - 1) * rows +
    // columns * (rows - 1) sides, for example 9 + 8 = 17 for 4 x 3.
    std::vector<CPuzzleCurveBuilder::Points> sides;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (r > 0) {
                sides.emplace_back();
                builder.BuildHorizontalSide(c, r, -1, sides.back());
            }
            if (c > 0) {
                sides.emplace_back();
                builder.BuildVerticalSide(c, r, -1, sides.back());
            }
        }
    return sides;
}

// Colour is ignored; only the endpoints must match.
bool SameLine(const Line& x, const Line& y) { return x.a == y.a && x.b == y.b; }

// How often the run of lines appears in the drawn lines.
int Occurrences(const std::vector<Line>& drawn, const std::vector<Line>& run) {
    // Counts every start position in drawn where the whole run follows in order. An empty run
    // counts 0.
    int found = 0;
    for (size_t i = 0; !run.empty() && i + run.size() <= drawn.size(); ++i) {
        size_t k = 0;
        while (k < run.size() && SameLine(drawn[i + k], run[k])) ++k;
        found += k == run.size();
    }
    return found;
}

// Every inner side of the grid appears in the preview once, and nothing else.
TEST(CutPreview, DrawsEveryInnerSideOnce) {
    // The grids include 2 x 1 and 1 x 2, with one inner side each, and 1 x 1, with none. Both zero
    // and nonzero skew appear.
    const struct {
        int columns, rows, seed;
        float skew;
    } grids[] = {{2, 1, 5, 0.0f}, {1, 2, 6, 0.1f}, {4, 3, 7, 0.15f}, {6, 4, 11, 0.0f}, {9, 7, 4242, 0.15f}, {1, 1, 3, 0.1f}};
    kesta::CutPreviewColors thin;
    // A zero-alpha bold colour leaves only the thin pass, so each side's lines can be compared one
    // for one.
    thin.Bold = Color(0x00000000ul);
    for (const auto& g : grids) {
        kesta::CCutParameter cut(false, g.seed, g.skew, 0, 0, 0);
        CPuzzleCurveBuilder builder(&cut, 600, 450, ShippedTabs());
        // The grid set here, after the builder was made, is the one that both the preview and
        // InnerSides walk.
        cut.SetGrid(g.columns, g.rows);
        std::vector<Line> drawn;
        kesta::DrawCutPreview(thin, Collect(drawn), &builder, 600, 450);

        const std::vector<CPuzzleCurveBuilder::Points> sides = InnerSides(builder, g.columns, g.rows);
        ASSERT_EQ(int(sides.size()), (g.columns - 1) * g.rows + g.columns * (g.rows - 1));
        size_t lines = 0;
        int once = 0;
        for (const auto& side : sides) {
            std::vector<Line> own;
            kesta::DrawPreviewSide(thin, Collect(own), side, 600, 450);
            ASSERT_FALSE(own.empty());
            lines += own.size();
            // A side counts only when its exact run of lines appears exactly once.
            once += Occurrences(drawn, own) == 1;
        }
        EXPECT_EQ(once, int(sides.size())) << g.columns << "x" << g.rows << ": sides drawn once";
        // The drawn lines add up to the sides' own lines, so nothing else was drawn.
        EXPECT_EQ(drawn.size(), lines) << g.columns << "x" << g.rows << ": no other line";
    }
}

// Whether segment ab properly crosses segment cd.
bool Crosses(Vector<float> a, Vector<float> b, Vector<float> c, Vector<float> d) {
    // Gives the sign of the cross product of pq and pr, computed in double. Values within 1e-9 of
    // zero count as collinear.
    auto side = [](Vector<float> p, Vector<float> q, Vector<float> r) {
        const double v = double(q.X - p.X) * (r.Y - p.Y) - double(q.Y - p.Y) * (r.X - p.X);
        return v > 1e-9 ? 1 : v < -1e-9 ? -1 : 0;
    };
    const int d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    // Both ends of each segment must lie strictly on opposite sides of the other segment, so
    // touching or collinear segments do not count as crossing.
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// A side's Bezier segments flattened.
std::vector<Vector<float>> Flatten(const CPuzzleCurveBuilder::Points& p) {
    std::vector<Vector<float>> line;
    // Each cubic segment is sampled 12 times from t = 0, and the side's last point closes the
    // line. For example, 13 points give 4 segments, 48 samples and 49 points.
    for (size_t i = 0; i + 3 < p.size(); i += 3)
        for (int s = 0; s < 12; ++s) {
            const float t = float(s) / 12, u = 1 - t;
            line.push_back(Vector<float>(
                u * u * u * p[i].X + 3 * u * u * t * p[i + 1].X + 3 * u * t * t * p[i + 2].X + t * t * t * p[i + 3].X,
                u * u * u * p[i].Y + 3 * u * u * t * p[i + 1].Y + 3 * u * t * t * p[i + 2].Y + t * t * t * p[i + 3].Y));
        }
    if (!p.empty()) line.push_back(Vector<float>(float(p.back().X), float(p.back().Y)));
    return line;
}

bool SelfCrosses(const std::vector<Vector<float>>& line) {
    for (size_t i = 0; i + 1 < line.size(); ++i)
        for (size_t j = i + 2; j + 1 < line.size(); ++j)
            if (Crosses(line[i], line[i + 1], line[j], line[j + 1])) return true;
    return false;
}

// Inner sides of the grids of a picture of the catalogue's size (800 x 600) with the
// shipped constants at that skew whose tab curve crosses itself.
int CrossingSides(float skew) {
    velm::core::CSettings shipped;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function that returns
    // void.
    EXPECT_TRUE(shipped.LoadXml(velm::misc::AppendPath(velm::misc::Utf8ToWide(KESTA_SOURCE_DIR),
                                                       L"data\\properties\\constants.xml")));
    kesta::SetSettingsRoot(&shipped);
    int crossing = 0;
    CPuzzleCurveBuilder::Points p;
    // Four seeds times four pieces coefficients make sixteen grids, each built with no template
    // argument.
    for (int seed : {1, 77, 5150, 31337})
        for (float pieces : {0.0f, 0.2f, 0.6f, 1.0f}) {
            kesta::CCutParameter cut(false, seed, skew, pieces, 0, 0);
            CPuzzleCurveBuilder builder(&cut, 800, 600);
            for (int r = 0; r < cut.GetRows(); ++r)
                for (int c = 0; c < cut.GetColumns(); ++c) {
                    if (r > 0) {
                        p.clear();
                        builder.BuildHorizontalSide(c, r, -1, p);
                        // Each inner side adds one if its flattened curve crosses itself.
                        crossing += SelfCrosses(Flatten(p));
                    }
                    if (c > 0) {
                        p.clear();
                        builder.BuildVerticalSide(c, r, -1, p);
                        crossing += SelfCrosses(Flatten(p));
                    }
                }
        }
    kesta::SetSettingsRoot(nullptr);
    return crossing;
}

TEST(CutPreview, SkewSliderStopsWhereTheShippedTabsStayClear) {
    velm::core::CSettings shipped;
    ASSERT_TRUE(shipped.LoadXml(velm::misc::AppendPath(velm::misc::Utf8ToWide(KESTA_SOURCE_DIR),
                                                       L"data\\properties\\constants.xml")));
    kesta::SetSettingsRoot(&shipped);
    // The maximum skew is read while the shipped constants are installed, and the root is cleared
    // right after.
    const float maxSkew = CCutWindow::GetMaxSkew();
    kesta::SetSettingsRoot(nullptr);
    EXPECT_LT(maxSkew, 1.0f);
    // Crossings at skew 1 show that the check can find them, so zero crossings at maxSkew is a
    // real result.
    EXPECT_GT(CrossingSides(1.0f), 0) << "the check finds the crossings of the full skew";
    EXPECT_EQ(CrossingSides(maxSkew), 0);
}

// The preview on the device, one picture pixel to a screen pixel: every inner side
// of an even cut shows along its whole length.
class CutPreviewOnScreen : public testsupport::DeviceTest {};

TEST_F(CutPreviewOnScreen, EveryInnerSideOfAnEvenCutIsDrawnAlongItsLength) {
    const int width = 800, height = 600, left = 100, top = 80;
    // Zero skew and zero pieces, then a fixed 4 x 3 grid, give the even cut the test relies on.
    kesta::CCutParameter cut(false, 31337, 0.0f, 0, 0, 0);
    CPuzzleCurveBuilder builder(&cut, width, height, ShippedTabs());
    cut.SetGrid(4, 3);
    kesta::CutPreviewColors colors;
    colors.Normal = Color(255, 255, 255);
    // A zero-alpha bold colour leaves only the thin white pass on screen.
    colors.Bold = Color(0x00000000ul);
    ASSERT_TRUE(Frame([&] {
        kesta::DrawCutPreview(velm::misc::Rect<int>(left, top, width, height), colors, R(), &builder, width, height);
    }));
    const std::vector<std::uint32_t> pixels = BackBufferPixels();
    ASSERT_FALSE(pixels.empty());
    // Looks for any non-zero pixel within two pixels each way of a picture point offset by (left,
    // top). The pixels are indexed as rows 1024 wide, and anything outside 1024 x 768 is ignored.
    auto litNear = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = left + x + dx, py = top + y + dy;
                if (px >= 0 && px < 1024 && py >= 0 && py < 768 && pixels[size_t(py) * 1024 + size_t(px)] != 0)
                    return true;
            }
        return false;
    };
    int sideNumber = 0;
    for (const auto& side : InnerSides(builder, 4, 3)) {
        ++sideNumber;
        // Sampled much finer than the preview's steps: the whole curve, corner to corner.
        int gaps = 0;
        // Each cubic segment is sampled at 41 points, t = 0 to 1 in fortieths, and every sample
        // must have a lit pixel nearby.
        for (unsigned i = 0; i + 3 < side.size(); i += 3)
            for (int s = 0; s <= 40; ++s) {
                const Vector<int> p = kesta::GetBezierPoint(side, i, float(s) / 40.0f);
                gaps += !litNear(p.X, p.Y);
            }
        EXPECT_EQ(gaps, 0) << "side " << sideNumber << " from " << side.front().X << "," << side.front().Y;
    }
    // Nothing drawn away from the lines: a cell's middle stays dark.
    EXPECT_FALSE(litNear(width / 8, height / 6));
}

// The window as the menu builds it: loaded, laid out, then given a copy of the puzzle.
class CutWindowTest : public Screens {
protected:
    // The window's description is looked up by id under GUI, with an empty second group. Layout is
    // done before the puzzle is set.
    boost::intrusive_ptr<CCutWindow> Open(const kesta::CPuzzlePtr& puzzle) {
        boost::intrusive_ptr<CCutWindow> window(new CCutWindow());
        window->Load(settings.GetChild(L"GUI").GetChildByAttribute(L"window", L"id", L"cut_window"),
                     velm::core::CSettingsGroup::GetEmpty());
        window->UpdateLayout();
        window->SetPuzzle(puzzle);
        return window;
    }
    // Finds a child widget by id and returns it as the requested type.
    template <class T>
    boost::intrusive_ptr<T> Child(const boost::intrusive_ptr<CCutWindow>& w, const wchar_t* id) {
        return velm::gui::GetChildWidget<T>(w.get(), id);
    }
    void Press(const boost::intrusive_ptr<CCutWindow>& w, const wchar_t* id) {
        // Sends the pressed action as if the child found by id had been clicked.
        w->OnChildAction(L"pressed", w->GetWidget(id, true).get());
    }
};

TEST_F(CutWindowTest, PictureIsShrunkToFitNeverEnlargedAndCentred) {
    // The image area works out at 600 x 400. 2000 x 1000 shrinks by 0.3 to 600 x 300 and is
    // centred with (400 - 300) / 2 = 50. 300 x 200 keeps its size at (150, 100). 400 x 800 shrinks
    // by 0.5 to 200 x 400 at (200, 0).
    const struct {
        int w, h;
        Vector<float> size, offset;
    } cases[] = {
        {2000, 1000, {600, 300}, {0, 50}},
        {300, 200, {300, 200}, {150, 100}},
        {400, 800, {200, 400}, {200, 0}},
    };
    for (const auto& c : cases) {
        // Each case gets its own picture id, built from its width.
        const std::wstring id = L"p" + std::to_wstring(c.w);
        AddPicture(id, c.w, c.h);
        auto window = Open(MakePuzzle(id, 0.5f));
        auto image = Child<velm::gui::CImageWidget>(window, L"image");
        EXPECT_EQ(image->GetSize(), c.size) << c.w;
        EXPECT_EQ(image->GetOffset(), c.offset) << c.w;
        // The reported picture size is the original one, not the size shown.
        EXPECT_EQ(window->GetPictureSize(), Vector<int>(c.w, c.h));
    }
}

TEST_F(CutWindowTest, SliderEndsShowTheGridsPieceCount) {
    AddPicture(L"pic", 300, 200);
    auto window = Open(MakePuzzle(L"pic", 0.5f));
    auto slider = Child<velm::gui::CSliderWidget>(window, L"difficulty_slider");
    auto label = Child<velm::gui::CLabelWidget>(window, L"difficulty_value");
    ASSERT_TRUE(slider && label);
    // At both ends of the slider, the window's cut must match a fresh cut generated with that
    // pieces coefficient, and the label must show columns times rows.
    for (float value : {0.0f, 1.0f}) {
        slider->SetValue(value, true);
        kesta::CCutParameter expected(false, 1, 0, value, 0, 0);
        expected.GenerateGrid(300, 200);
        const kesta::CCutParameter& cut = window->GetPuzzle()->GetState()->GetCut();
        EXPECT_EQ(cut.GetColumns(), expected.GetColumns()) << value;
        EXPECT_EQ(cut.GetRows(), expected.GetRows()) << value;
        EXPECT_EQ(label->GetText(), std::to_wstring(expected.GetColumns() * expected.GetRows())) << value;
    }
    // The skew slider's right end is the largest clear skew; the checkbox sets the rotation.
    Child<velm::gui::CSliderWidget>(window, L"skew_slider")->SetValue(1.0f, true);
    // The fixture's constants set max_skew to 0.5, so the slider's right end gives a skew of 0.5.
    EXPECT_FLOAT_EQ(window->GetPuzzle()->GetState()->GetCut().GetSkewCoefficient(), 0.5f);
    Child<velm::gui::CCheckboxWidget>(window, L"rotate")->Check(true, true);
    EXPECT_TRUE(window->GetPuzzle()->GetState()->GetCut().IsRotate());
}

TEST_F(CutWindowTest, EveryOpeningProposesANewSeedAndDefaultRestoresTheCatalogues) {
    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 300, 200);
    // The catalogue puzzle has pieces 0.25, rotation on, seed 4242 and, after the next line, skew
    // 0.3.
    kesta::CPuzzlePtr catalogue = MakePuzzle(L"pic", 0.25f, true, 4242);
    catalogue->GetState()->GetCut().SetSkewCoefficient(0.3f);
    // The catalogue entry is keyed by the path of puzzles\pic.xml under the working directory.
    repository->Catalogue[velm::misc::AppendPath(kesta::GetWorkingDirectory(), L"puzzles\\pic.xml")] = catalogue;

    // The clock moves between the two openings, and the two windows must propose different seeds,
    // both unlike 4242.
    Tick(1000);
    auto first = Open(catalogue->Clone());
    Tick(7777);
    auto second = Open(catalogue->Clone());
    const int seed1 = first->GetPuzzle()->GetState()->GetCut().GetSeed();
    const int seed2 = second->GetPuzzle()->GetState()->GetCut().GetSeed();
    EXPECT_NE(seed1, 4242);
    EXPECT_NE(seed1, seed2);
    // The opened copy has no save file name yet.
    EXPECT_TRUE(first->GetPuzzle()->GetState()->GetSaveFileName().empty());

    Child<velm::gui::CSliderWidget>(first, L"difficulty_slider")->SetValue(0.9f, true);
    Child<velm::gui::CCheckboxWidget>(first, L"rotate")->Check(false, true);
    // Default takes the seed, pieces, skew and rotation back from the catalogue entry and
    // refreshes the piece count label.
    Press(first, L"default");
    const kesta::CCutParameter& cut = first->GetPuzzle()->GetState()->GetCut();
    EXPECT_EQ(cut.GetSeed(), 4242);
    EXPECT_FLOAT_EQ(cut.GetPiecesCoefficient(), 0.25f);
    EXPECT_FLOAT_EQ(cut.GetSkewCoefficient(), 0.3f);
    EXPECT_TRUE(cut.IsRotate());
    EXPECT_EQ(Child<velm::gui::CLabelWidget>(first, L"difficulty_value")->GetText(),
              std::to_wstring(cut.GetColumns() * cut.GetRows()));

    // "save_as_default" hands this cut to the catalogue entry.
    Child<velm::gui::CSliderWidget>(second, L"difficulty_slider")->SetValue(1.0f, true);
    // save_as_default copies the second window's cut, including its proposed seed, into the
    // catalogue entry itself.
    Press(second, L"save_as_default");
    EXPECT_FLOAT_EQ(catalogue->GetState()->GetCut().GetPiecesCoefficient(), 1.0f);
    EXPECT_EQ(catalogue->GetState()->GetCut().GetSeed(), seed2);
}

TEST_F(CutWindowTest, TheSkewSliderKeepsTheCataloguesOwnSkew) {
    // The shipped right end, where skew / max_skew * max_skew is not always the skew again.
    std::string constants = screenstest::kConstants;
    const std::string fixtureEnd = "max_skew=\"0.5\"";
    ASSERT_NE(constants.find(fixtureEnd), std::string::npos);
    // The constants text is patched so max_skew is 0.15, and is then parsed together with the
    // window descriptions.
    constants.replace(constants.find(fixtureEnd), fixtureEnd.size(), "max_skew=\"0.15\"");
    velm::core::CSettings shipped;
    const std::string xml = std::string("<?xml version=\"1.0\"?>") + constants + screenstest::kWindows;
    ASSERT_TRUE(shipped.ParseXml(xml.data(), int(xml.size())));
    kesta::SetSettingsRoot(&shipped);

    OpenRepository({{"a1", "Ann"}});
    AddPicture(L"pic", 300, 200);
    kesta::CPuzzlePtr catalogue = MakePuzzle(L"pic", 0.25f, false, 4242);
    catalogue->GetState()->GetCut().SetSkewCoefficient(0.019f);
    repository->Catalogue[velm::misc::AppendPath(kesta::GetWorkingDirectory(), L"puzzles\\pic.xml")] = catalogue;
    auto window = Open(catalogue->Clone());
    auto slider = Child<velm::gui::CSliderWidget>(window, L"skew_slider");
    const kesta::CCutParameter& cut = window->GetPuzzle()->GetState()->GetCut();
    // Exact equality is used because the skew must be the catalogue's own value, not one
    // recomputed from the slider.
    EXPECT_EQ(cut.GetSkewCoefficient(), 0.019f) << "opening the window leaves the skew as it is";
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.019f / 0.15f);
    Press(window, L"save_as_default");
    EXPECT_EQ(catalogue->GetState()->GetCut().GetSkewCoefficient(), 0.019f) << "written back unchanged";

    slider->SetValue(1.0f, true);
    EXPECT_FLOAT_EQ(cut.GetSkewCoefficient(), 0.15f);
    Press(window, L"default");
    // Default restores exactly 0.019 after the slider moved the skew to 0.15, and puts the slider
    // back at 0.019 / 0.15.
    EXPECT_EQ(cut.GetSkewCoefficient(), 0.019f);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.019f / 0.15f);
    // The fixture's own settings go back in as root for the rest of the fixture.
    kesta::SetSettingsRoot(&settings);
}

TEST_F(CutWindowTest, DefaultButtonsHiddenUnlessAllowed) {
    AddPicture(L"pic", 300, 200);
    auto hidden = Open(MakePuzzle(L"pic", 0.5f));
    for (const wchar_t* id : {L"default", L"save_as_default"})
        EXPECT_EQ(hidden->GetWidget(id, true)->GetFlags() & 3, 3) << id;
    Parse("<settings save_as_default=\"true\"/>");
    auto shown = Open(MakePuzzle(L"pic", 0.5f));
    for (const wchar_t* id : {L"default", L"save_as_default"}) EXPECT_EQ(shown->GetWidget(id, true)->GetFlags() & 3, 0) << id;
}

TEST_F(CutWindowTest, MissingPictureShowsNoPreviewAndCannotCut) {
    OpenRepository({{"a1", "Ann"}});
    int started = 0;
    kesta::SetGameWindowMaker([&](const kesta::CPuzzlePtr&) {
        ++started;
        return velm::gui::CBaseWindowPtrT();
    });
    // No picture named 'nothing' was added, so the window has nothing to fit or preview.
    auto window = Open(MakePuzzle(L"nothing", 0.5f));
    EXPECT_FALSE(window->GetCurveBuilder());
    EXPECT_EQ(Child<velm::gui::CButtonWidget>(window, L"cut")->GetButtonState(), velm::gui::CButtonWidget::StateDisabled);
    Press(window, L"cut");
    Press(window, L"default");
    Child<velm::gui::CSliderWidget>(window, L"difficulty_slider")->SetValue(1.0f, true);
    // The maker is reset before the checks, so no lambda that refers to this test's counter stays
    // installed.
    kesta::SetGameWindowMaker(nullptr);
    EXPECT_EQ(started, 0);
    // Neither the cut button, nor default, nor the slider change started a game window or a run.
    EXPECT_EQ(host.runs, 0);
}

TEST_F(CutWindowTest, ExitClosesTheWindowAndOtherActionsStayHere) {
    AddPicture(L"pic", 300, 200);
    auto window = Open(MakePuzzle(L"pic", 0.5f));
    Press(window, L"exit");
    EXPECT_TRUE(window->IsDead());
    // The test only requires these calls to return: a press with no widget, and an action name the
    // window does not handle.
    window->OnChildAction(L"pressed", nullptr);
    window->OnChildAction(L"unknown", window->GetWidget(L"cut", true).get());
}

TEST_F(CutWindowTest, PreviewDrawsEveryInnerEdgeOnce) {
    AddPicture(L"pic", 300, 200);
    auto window = Open(MakePuzzle(L"pic", 0.5f));
    const kesta::CCutParameter& cut = window->GetPuzzle()->GetState()->GetCut();
    kesta::CutPreviewColors thin;
    thin.Bold = Color(0x00000000ul);
    std::vector<Line> lines;
    kesta::DrawCutPreview(thin, Collect(lines), window->GetCurveBuilder(), 300, 200);
    // For example, a 4 x 3 cut has 3 * 3 + 2 * 4 = 17 inner edges.
    const int inner = (cut.GetColumns() - 1) * cut.GetRows() + (cut.GetRows() - 1) * cut.GetColumns();
    ASSERT_GT(inner, 0);
    // Each inner edge draws at least two lines, the fewest steps a preview side takes.
    EXPECT_GE(lines.size(), size_t(inner) * 2);
    // One cell: no inner edge.
    kesta::CCutParameter one(false, 3, 0.2f, 0, 0, 0);
    CPuzzleCurveBuilder builder(&one, 300, 200);
    // A 1 x 1 grid has no inner edge, so the preview draws nothing.
    one.SetGrid(1, 1);
    lines.clear();
    kesta::DrawCutPreview(thin, Collect(lines), &builder, 300, 200);
    EXPECT_TRUE(lines.empty());
}

} // namespace
