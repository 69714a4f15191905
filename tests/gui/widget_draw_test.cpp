// Widget trees drawn on the device: colours multiplied down the tree, clipping,
// whole-pixel offsets, effects around the drawing and the debug outline.
#include <gtest/gtest.h>

#include <climits>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/effect.h"
#include "gui/gui_services.h"
#include "gui_fixtures.h"
#include "support/device_fixture.h"

using namespace guitest;
using velm::graphics::Color;
using velm::graphics::CRenderer;

namespace {

// Fills its rectangle in white (so only the inherited colour shows), then its children.
class FillWidget : public CWidget {
public:
    FillWidget(float x, float y, float w, float h) : CWidget(L"fill", 0, 0) {
        SetOffset(x, y);
        SetSize(w, h);
    }
    void DoDraw(CRenderer& r) override {
        const Vector<float> s = GetSize();
        r.RenderFilledPoly4(velm::misc::Poly4FromPoints(Vector<float>(0, 0), Vector<float>(s.X, 0), s,
                                                        Vector<float>(0, s.Y)),
                            Color(255, 255, 255, 255));
        CWidget::DoDraw(r);
    }
};
typedef boost::intrusive_ptr<FillWidget> FillPtr;
FillPtr Fill(float x, float y, float w, float h) { return FillPtr(new FillWidget(x, y, w, h)); }

// Draws a 10 by 10 square in its colour at its place, before or after the widget.
class SquareEffect : public velm::gui::CEffect {
public:
    SquareEffect(bool before, Vector<float> at, Color color) : m_before(before), m_at(at), m_color(color) {}
    void PreDraw(CBaseWidget&, CRenderer& r) override { if (m_before) Draw(r); }
    void PostDraw(CBaseWidget&, CRenderer& r) override { if (!m_before) Draw(r); }

private:
    void Draw(CRenderer& r) {
        r.RenderFilledPoly4(velm::misc::Poly4FromRect(velm::misc::Rect<float>(m_at.X, m_at.Y, 10, 10)), m_color);
    }
    bool m_before;
    Vector<float> m_at;
    Color m_color;
};

class WidgetDraw : public testsupport::DeviceTest {
protected:
    ::testing::AssertionResult Is(int x, int y, int r, int g, int b) {
        return testsupport::Near(Pixel(x, y), r, g, b) << " at (" << x << ", " << y << ")";
    }
    // A root at the origin holding the given widgets, drawn in one frame.
    bool Draw(std::initializer_list<CWidgetPtrT> widgets) {
        ProbeWidget root(L"root");
        for (const CWidgetPtrT& w : widgets) root.AddWidget(w);
        return Frame([&] { root.Render(R()); });
    }
};

} // namespace

TEST_F(WidgetDraw, ColoursMultiplyOverTwoLevels) {
    FillPtr parent = Fill(100, 100, 100, 100), child = Fill(10, 10, 50, 50);
    parent->SetColor(Color(255, 128, 255, 255));
    child->SetColor(Color(128, 255, 64, 255));
    parent->AddWidget(child);
    FillPtr faint = Fill(300, 100, 50, 50), inner = Fill(0, 0, 20, 20);
    faint->SetColor(Color(255, 255, 255, 128));
    inner->SetColor(Color(255, 0, 0, 255));
    faint->AddWidget(inner);

    ASSERT_TRUE(Draw({parent, faint}));
    EXPECT_TRUE(Is(105, 105, 255, 128, 255));
    EXPECT_TRUE(Is(130, 130, 128, 128, 64));
    // Alpha multiplies too: half of white, then half of red over it.
    EXPECT_TRUE(Is(340, 140, 128, 128, 128));
    EXPECT_TRUE(Is(310, 110, 192, 64, 64));
}

// Colours a script may give: components at the int limits multiply down the tree
// clamped (the test build traps on an overflow).
TEST_F(WidgetDraw, ColoursAtTheIntLimitsMultiplyClamped) {
    FillPtr bright = Fill(100, 100, 50, 50), child = Fill(10, 10, 20, 20), hidden = Fill(300, 100, 50, 50);
    bright->SetColor(Color(INT_MAX, INT_MIN, INT_MAX, INT_MAX));
    child->SetColor(Color(INT_MIN, INT_MAX, INT_MAX, INT_MAX));
    bright->AddWidget(child);
    hidden->SetColor(Color(INT_MAX, INT_MAX, INT_MAX, INT_MIN));

    ASSERT_TRUE(Draw({bright, hidden}));
    EXPECT_TRUE(Is(105, 105, 255, 0, 255));
    EXPECT_TRUE(Is(120, 120, 0, 0, 255));
    EXPECT_TRUE(Is(320, 120, 0, 0, 0));
}

TEST_F(WidgetDraw, ClippingHidingAndWholePixelOffsets) {
    FillPtr clip = Fill(100, 300, 50, 50), big = Fill(10, 10, 200, 200), hidden = Fill(0, 0, 10, 10);
    clip->AddFlags(CBaseWidget::FlagClipDraw);
    clip->SetColor(Color(0, 255, 0, 255));
    clip->AddWidget(big);
    clip->AddWidget(hidden);
    hidden->SetColor(Color(255, 0, 0, 255));
    hidden->AddFlags(CBaseWidget::FlagHidden);

    FillPtr whole = Fill(10.7f, 500.7f, 20, 20), exact = Fill(60.7f, 500.7f, 20, 20);
    exact->AddFlags(CBaseWidget::FlagDrawFloatRect);

    ASSERT_TRUE(Draw({clip, whole, exact}));
    EXPECT_TRUE(Is(140, 340, 0, 255, 0));
    EXPECT_TRUE(Is(160, 340, 0, 0, 0));   // the child goes on past the clip
    EXPECT_TRUE(Is(140, 360, 0, 0, 0));
    EXPECT_TRUE(Is(104, 304, 0, 255, 0));  // the parent's own fill, not the hidden red child

    EXPECT_TRUE(Is(10, 510, 255, 255, 255));  // 10.7 is drawn at 10
    EXPECT_TRUE(Is(29, 510, 255, 255, 255));
    EXPECT_TRUE(Is(30, 510, 0, 0, 0));
    EXPECT_TRUE(Is(60, 510, 0, 0, 0));        // the exact one starts past 60
    EXPECT_TRUE(Is(80, 510, 255, 255, 255));
}

TEST_F(WidgetDraw, EffectsDrawBeforeAndAfterTheWidget) {
    FillPtr w = Fill(100, 600, 40, 40);
    w->SetColor(Color(0, 0, 255, 255));
    w->AddEffect(new SquareEffect(true, Vector<float>(-5, 0), Color(255, 0, 0, 255)));   // under the widget
    w->AddEffect(new SquareEffect(false, Vector<float>(20, 0), Color(0, 255, 0, 255)));  // over it
    ASSERT_TRUE(Draw({w}));
    EXPECT_TRUE(Is(97, 605, 0, 0, 0));     // red tinted by the widget's blue: nothing left
    EXPECT_TRUE(Is(102, 605, 0, 0, 255));  // the widget over the red square
    EXPECT_TRUE(Is(125, 605, 0, 0, 0));    // green tinted blue: black over the widget
    EXPECT_TRUE(Is(135, 620, 0, 0, 255));
}

TEST_F(WidgetDraw, DebugOutlineFollowsTheSetting) {
    auto settings = ParseSettings("<root><settings debug_render='true'/></root>");
    velm::gui::SetAppSettings(&settings->GetFirstChild());
    boost::intrusive_ptr<ProbeWidget> w = Probe(L"outlined", 400, 400, 100, 50);
    w->SetColor(Color(255, 255, 0, 255));
    const bool drawn = Draw({w});
    velm::gui::SetAppSettings(nullptr);
    ASSERT_TRUE(drawn);
    // A line on a pixel edge may land on either side of it.
    EXPECT_TRUE(Is(450, 399, 255, 255, 0) || Is(450, 400, 255, 255, 0));
    EXPECT_TRUE(Is(399, 425, 255, 255, 0) || Is(400, 425, 255, 255, 0));
    EXPECT_TRUE(Is(450, 425, 0, 0, 0));
    EXPECT_FALSE(velm::gui::IsDebugRender());
}
