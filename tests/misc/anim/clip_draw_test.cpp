// Clips drawn on the device: the clip's transform and flips, clipping to its
// rectangle, its colour, image flips and a nested clip, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_view_object.h"
#include "misc/anim/image_object.h"
#include "clip_fixture.h"
#include "graphics/image_fixtures.h"
#include "support/device_fixture.h"
#include "support/test_support.h"

using namespace velm::misc::anim;
using velm::graphics::Color;
using velm::misc::Vector;

namespace {

typedef Vector<float> V;

// Pixel tests that install the clip services on top of a device. Images are written as PNG files
// and registered with a resource manager whose surfaces the renderer makes, and nested clip files
// go to a temporary folder.
class ClipDraw : public testsupport::DeviceTest, public cliptest::ClipWorld {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The factory is held in a member so it lives as long as the resource manager that uses
        // it.
        m_factory.reset(new velm::core::CRendererSurfaceFactory(&R()));
        m_resources.SetSurfaceFactory(m_factory.get());
        // Pixel values are 0xAARRGGBB, and all pictures are fully opaque.
        Picture(L"red", 20, 20, [](int, int) { return 0xFFFF0000u; });
        Picture(L"green", 10, 10, [](int, int) { return 0xFF00FF00u; });
        // Red and green on top, blue and white below.
        Picture(L"quad", 64, 64, [](int x, int y) {
            return y < 32 ? (x < 32 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 32 ? 0xFF0000FFu : 0xFFFFFFFFu);
        });
        // The image elements that Picture collected are loaded as one Resources document, so every
        // Picture call must come before this line.
        auto resources = Parse(Doc("<Resources>" + m_images + "</Resources>"));
        m_resources.LoadResources(resources->GetFirstChild());
        SetResources(&m_resources);
        // Points the library at the temporary folder, so a clip_id in a test resolves to files
        // written there.
        CClipLibrary::Instance().SetFolder(m_dir.Path() + L"\\");
    }
    void TearDown() override {
        CClipLibrary::Instance().SetFolder(L"clips\\");
        SetResources(nullptr);
        for (const std::wstring& f : m_files) DeleteFileW(f.c_str());
    }

    // Fills a row-major ARGB buffer from pixel(x, y), writes it as a PNG, and records the file so
    // TearDown deletes it. It then appends an image element that pairs the id with the file. A
    // failed ASSERT leaves only this helper, not the test.
    template <class F>
    void Picture(const std::wstring& id, int w, int h, F pixel) {
        std::vector<std::uint32_t> argb(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) argb[size_t(y) * w + x] = pixel(x, y);
        // Image files are named from the working folder.
        const std::wstring file = L"clip_draw_" + id + L".png";
        ASSERT_TRUE(fixtures::WritePng(file, w, h, argb));
        m_files.push_back(file);
        m_images += "<image id='" + std::string(id.begin(), id.end()) + "' file='" + std::string(file.begin(), file.end()) +
                    "'/>";
    }

    void Load(CClip& clip, const std::string& body) {
        // The parsed document is kept in m_docs because the clip is loaded from one of its
        // elements. Passing true resets the clip's transform from the file.
        m_docs.push_back(Parse(Doc(body)));
        clip.Load(m_docs.back()->GetFirstChild(), true);
    }

    ::testing::AssertionResult Is(int x, int y, int r, int g, int b) {
        // Compares the pixel within a tolerance and adds the coordinates to any failure message.
        return testsupport::Near(Pixel(x, y), r, g, b) << " at (" << x << ", " << y << ")";
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<velm::core::CRendererSurfaceFactory> m_factory;
    velm::core::CResourceManager m_resources;
    std::string m_images;
    std::vector<std::wstring> m_files;
    std::vector<std::unique_ptr<velm::core::CSettings>> m_docs;
};

// A red square at the centre of the file rectangle (10, 20, 100, 50), green near its right edge.
const char* const kMarks =
    "<Clip id='marks' x='10' y='20' w='100' h='50'>"
    "<image i_id='red' p='60 45' py='-10 -10 10 -10 10 10 -10 10' c='-1'/>"
    "<image i_id='green' p='105 45' py='-5 -5 5 -5 5 5 -5 5' c='-1'/></Clip>";

// The file rectangle is 100 by 50 with its centre at file (60, 45). A size of 200 by 50 doubles x
// and leaves y alone, so the 20-wide red square covers 280..320 and ends before 324. The green at
// file x 105 lies (105 - 60) * 2 = 90 to the right, at 390, and the red's half height of 10 leaves
// 312 black.
TEST_F(ClipDraw, TheFileRectangleIsScaledTurnedAndPlaced) {
    CClip clip;
    Load(clip, kMarks);
    clip.SetSize(V(200, 50));
    clip.SetPos(V(300, 300));
    ASSERT_TRUE(Frame([&] { clip.Draw(&R()); }));
    EXPECT_TRUE(Is(300, 300, 255, 0, 0));  // the centre lands on the position
    EXPECT_TRUE(Is(317, 300, 255, 0, 0));  // twice as wide
    EXPECT_TRUE(Is(324, 300, 0, 0, 0));
    EXPECT_TRUE(Is(390, 300, 0, 255, 0));  // file x 105 lies 90 to the right
    EXPECT_TRUE(Is(300, 312, 0, 0, 0));

    // A horizontal flip mirrors about the position, so the green moves from 300 + 90 to 300 - 90 =
    // 210.
    clip.SetFlipFlags(CClip::FlipHorizontal);
    ASSERT_TRUE(Frame([&] { clip.Draw(&R()); }));
    EXPECT_TRUE(Is(210, 300, 0, 255, 0));
    EXPECT_TRUE(Is(390, 300, 0, 0, 0));

    clip.SetFlipFlags(0);
    clip.SetSize(V(100, 50));
    // Scale is 1 again, and the green's file offset (+45, 0) turns to (0, +45), which lands at
    // (300, 345).
    clip.SetAngle(1.5707964f);  // a quarter turn: right becomes down
    ASSERT_TRUE(Frame([&] { clip.Draw(&R()); }));
    EXPECT_TRUE(Is(300, 345, 0, 255, 0));
    EXPECT_TRUE(Is(345, 300, 0, 0, 0));
}

// The red sits on the rectangle's left edge at file x 10. At double size, file x 0..20 maps to
// 180..220, and only the part from 200 onward is drawn.
TEST_F(ClipDraw, NothingShowsOutsideTheRectangleAndTheColourTints) {
    CClip clip;
    Load(clip, "<Clip x='10' y='20' w='100' h='50'><image i_id='red' p='10 45' py='-10 -10 10 -10 10 10 -10 10' "
               "c='-1'/></Clip>");
    clip.SetSize(V(200, 100));
    clip.SetPos(V(300, 300));
    ASSERT_TRUE(Frame([&] { clip.Draw(&R()); }));
    EXPECT_TRUE(Is(210, 300, 255, 0, 0));
    EXPECT_TRUE(Is(190, 300, 0, 0, 0));  // the half left of the rectangle is cut off

    // An alpha of 128 over the black clear colour halves the red channel to 128.
    clip.SetColor(Color(255, 255, 255, 128));
    ASSERT_TRUE(Frame([&] { clip.Draw(&R()); }));
    EXPECT_TRUE(Is(210, 300, 128, 0, 0));

    CClip empty;  // a rectangle without area draws nothing
    // A width of zero makes a rectangle with no area, so the clip draws nothing even at the
    // origin.
    Load(empty, "<Clip w='0' h='50'><image i_id='red' c='-1'/></Clip>");
    ASSERT_TRUE(Frame([&] { empty.Draw(&R()); }));
    EXPECT_TRUE(Is(0, 0, 0, 0, 0));
}

TEST_F(ClipDraw, ImagesFlipTheirCorners) {
    // Built from the 64 by 64 picture, the image's corners sit 32 either way from the origin.
    CImageObject image("quad");
    EXPECT_EQ(velm::misc::Poly4FromPoints(V(-32, -32), V(32, -32), V(32, 32), V(-32, 32)), image.GetPoly());
    image.SetPos(V(200, 200));
    ASSERT_TRUE(Frame([&] { image.Draw(&R()); }));
    // At (200, 200), the top-left quadrant is red and the bottom-right quadrant is white.
    EXPECT_TRUE(Is(180, 180, 255, 0, 0));
    EXPECT_TRUE(Is(220, 220, 255, 255, 255));
    // GetQuadBuildCount counts rebuilds of the drawn quad. A colour change must not add one, and a
    // flip must add exactly one.
    const int builds = image.GetQuadBuildCount();
    image.SetColor(Color(255, 255, 255, 255));
    ASSERT_TRUE(Frame([&] { image.Draw(&R()); }));
    EXPECT_EQ(builds, image.GetQuadBuildCount());  // a colour leaves the quad alone

    // With both flips, the bottom-right white shows top-left, the bottom-left blue shows top-right
    // and the top-left red shows bottom-right.
    image.SetFlipFlags(FlipHorizontal | FlipVertical);  // half a turn
    ASSERT_TRUE(Frame([&] { image.Draw(&R()); }));
    EXPECT_EQ(builds + 1, image.GetQuadBuildCount());
    EXPECT_TRUE(Is(180, 180, 255, 255, 255));
    EXPECT_TRUE(Is(220, 180, 0, 0, 255));
    EXPECT_TRUE(Is(220, 220, 255, 0, 0));

    image.SetFlipFlags(0);
    // The flags are cleared first, so the black pixel comes only from the image being hidden.
    image.SetVisible(false);
    ASSERT_TRUE(Frame([&] { image.Draw(&R()); }));
    EXPECT_TRUE(Is(180, 180, 0, 0, 0));
}

// The inner clip is 100 by 50 with a 20-pixel red square at its centre. The object's polygon is
// 200 by 50, so x is doubled and y kept: red covers 480..520 across and 390..410 down, around the
// outer clip's centre at (500, 400).
TEST_F(ClipDraw, ANestedClipIsDrawnAtTheObjectsSize) {
    ASSERT_TRUE(testsupport::WriteBytes(
        m_dir.File(L"inner.xml"),
        Doc("<Clip id='inner' x='0' y='0' w='100' h='50'><image i_id='red' p='50 25' "
            "py='-10 -10 10 -10 10 10 -10 10' c='-1'/></Clip>")));
    CClip outer;
    Load(outer, "<Clip id='outer' x='0' y='0' w='400' h='200'><clip clip_id='inner' p='200 100' "
                "py='-100 -25 100 -25 100 25 -100 25' c='-1'/></Clip>");
    outer.SetPos(V(500, 400));
    ASSERT_TRUE(Frame([&] { outer.Draw(&R()); }));
    EXPECT_TRUE(Is(500, 400, 255, 0, 0));
    EXPECT_TRUE(Is(517, 400, 255, 0, 0));  // twice as wide: 40 pixels of red
    EXPECT_TRUE(Is(524, 400, 0, 0, 0));
    EXPECT_TRUE(Is(500, 408, 255, 0, 0));
    EXPECT_TRUE(Is(500, 412, 0, 0, 0));
}

} // namespace
