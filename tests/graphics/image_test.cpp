// Images: defaults, rectangles, animation timers and reading an image element.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/image.h"
#include "graphics/image_fixtures.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::misc::Rect;

namespace {

// A still texture of one surface, and an animated one of three 100 ms frames.
struct Textures {
    // Both surfaces are 32-bit ARGB, and every animation frame shares surface.
    CSurface surface{32, 16, CSurface::PF_A8R8G8B8, 0};
    CSurface wide{100, 50, CSurface::PF_A8R8G8B8, 0};
    // still and big have one frame each, anim has three.
    CAnimatedTexture still, anim, big;
    Textures() {
        still.Frames.resize(1);
        still.Frames[0].Texture = CTexture(&surface);
        still.Width = 32;
        still.Height = 16;
        big.Frames.resize(1);
        big.Frames[0].Texture = CTexture(&wide);
        big.Width = 100;
        big.Height = 50;
        anim.Frames.resize(3);
        for (auto& f : anim.Frames) {
            f.Texture = CTexture(&surface);
            // Frames last 100 ms each, so the tests treat frame n as covering n*100 to (n+1)*100
            // ms.
            f.Duration = 100;
        }
        anim.FrameMap = {0, 1, 2};
        anim.Width = 32;
        anim.Height = 16;
        anim.UpdateAnimTime();
    }
};

class ImageTest : public ::testing::Test {
protected:
    // The clock returns m_now. Members are initialised in declaration order, so m_now and m_clock
    // exist before m_time uses them. CImage's time manager is shared by all images, so the
    // destructor clears it again.
    ImageTest() : m_clock([this] { return m_now; }), m_time(m_clock) { CImage::SetTimeManager(&m_time); }
    ~ImageTest() override { CImage::SetTimeManager(nullptr); }
    // Moves the clock forward; m_now counts thousandths of a millisecond, so 150 ms adds 150000.
    void Advance(double ms) {
        m_now += int64_t(ms * 1000);
        m_time.Update();
    }
    int64_t m_now = 0;
    velm::core::CTimeManager::Clock m_clock;
    velm::core::CTimeManager m_time;
    Textures m_tex;
};

} // namespace

TEST_F(ImageTest, DefaultsRectanglesAndSourceRect) {
    CImage none;
    EXPECT_EQ(none.GetTexture(), nullptr);
    EXPECT_EQ(none.GetTextureSize(), velm::misc::Vector<int>(0, 0));
    EXPECT_EQ(none.GetCurrentTexture(), nullptr);
    // An image without a texture still reports speed 1.
    EXPECT_FLOAT_EQ(none.GetAnimationK(), 1);
    none.SetRect(Rect<float>(1, 2, 0, 0));
    EXPECT_EQ(none.GetRect(), Rect<float>(1, 2, 0, 0));

    CImage img(&m_tex.still);
    EXPECT_EQ(img.GetRect(), Rect<float>(0, 0, 32, 16));
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(0, 0, 32, 16));
    EXPECT_EQ(img.GetColor(), Color(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(img.GetScale(), 1);
    EXPECT_EQ(img.GetTimer(), nullptr) << "still pictures have no timer";
    img.SetRect(Rect<float>(10, 20, 0, 0));
    EXPECT_EQ(img.GetRect(), Rect<float>(10, 20, 32, 16));
    // A width of -1 means the whole frame.
    img.SetSourceRect(Rect<int>(0, 0, -1, 5));
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(0, 0, 32, 16));
    img.SetSourceRect(Rect<int>(20, 4, 50, 50));
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(20, 4, 50, 50)) << "an explicit rectangle is kept";
    img.SetSourceRect(Rect<int>(4, 2, -1, -1));
    // -1 sizes run to the frame's edge: 32-4 by 16-2.
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(4, 2, 28, 14)) << "clipped to the frame";
    EXPECT_EQ(img.GetCurrentTexture(), &m_tex.still.Frames[0].Texture);
}

TEST_F(ImageTest, AnimationTimerFollowsTheTexture) {
    // The timer count before the image is created, since other timers may already exist.
    const size_t base = m_time.GetTimerCount();
    CImage img(&m_tex.anim);
    ASSERT_NE(img.GetTimer(), nullptr);
    EXPECT_EQ(img.GetTimer()->GetParent(), m_time.GetRoot());
    EXPECT_EQ(m_time.GetTimerCount(), base + 1);
    // Animated images report an empty source rectangle and ignore SetSourceRect.
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(0, 0, 0, 0)) << "frames are drawn whole";
    img.SetSourceRect(Rect<int>(1, 1, 5, 5));
    EXPECT_EQ(img.GetSourceRect(), Rect<int>(0, 0, 0, 0));

    // 150 ms lies in the second 100 ms frame.
    Advance(150);
    EXPECT_EQ(img.GetCurrentTexture(), &m_tex.anim.Frames[1].Texture);
    img.SetFrame(2);
    // Jumping to frame 2 sets the time to that frame's start, 200.
    EXPECT_FLOAT_EQ(img.GetTime(), 200);
    img.SetAnimationK(2);
    // At speed 2, 25 ms adds 50: 200+50 = 250, still in frame 2.
    Advance(25);
    EXPECT_FLOAT_EQ(img.GetTime(), 250);
    EXPECT_EQ(img.GetCurrentTexture(), &m_tex.anim.Frames[2].Texture);
    img.PauseAnimation(true);
    Advance(500);
    EXPECT_FLOAT_EQ(img.GetTime(), 250);
    img.PauseAnimation(false);

    // A copy runs its own timer from the same time.
    CImage copy(img);
    ASSERT_NE(copy.GetTimer(), nullptr);
    EXPECT_NE(copy.GetTimer(), img.GetTimer());
    EXPECT_FLOAT_EQ(copy.GetTime(), 250);
    EXPECT_FLOAT_EQ(copy.GetAnimationK(), 2);
    EXPECT_EQ(m_time.GetTimerCount(), base + 2);
    // Setting the copy's time leaves the original untouched.
    copy.SetTime(0);
    EXPECT_FLOAT_EQ(img.GetTime(), 250);

    // Init resets time and speed; a still texture removes the timer.
    img.Init();
    EXPECT_FLOAT_EQ(img.GetTime(), 0);
    EXPECT_FLOAT_EQ(img.GetAnimationK(), 1);
    img.SetTexture(&m_tex.still, false);
    EXPECT_NE(img.GetTimer(), nullptr) << "without reinit the timer stays";
    // Reinitialising with a still texture drops the timer, bringing the count back to base + 1.
    img.SetTexture(&m_tex.still, true);
    EXPECT_EQ(img.GetTimer(), nullptr);
    EXPECT_EQ(m_time.GetTimerCount(), base + 1);
    // Switching back to an animated texture creates a timer again even without reinit, making the
    // count base + 2.
    img.SetTexture(&m_tex.anim, false);
    EXPECT_NE(img.GetTimer(), nullptr);
    {
        CImage gone(&m_tex.anim);
        EXPECT_EQ(m_time.GetTimerCount(), base + 3);
    }
    // Destroying an image removes its timer.
    EXPECT_EQ(m_time.GetTimerCount(), base + 2);
}

TEST_F(ImageTest, LoadReadsAnImageElement) {
    testsupport::TempDir dir;
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // The element's file path is relative, so the current directory moves to the temp folder and
    // is restored at the end.
    SetCurrentDirectoryW(dir.Path().c_str());
    ASSERT_TRUE(fixtures::WritePng(dir.File(L"big.png"), 100, 50, fixtures::Pattern(100, 50)));
    {
        velm::core::CResourceManager manager;  // the texture by id; on demand, so no device is needed
        velm::core::CSettings s;
        std::string doc = R"(<?xml version="1.0"?>
          <R><group flags="load_on_demand"><image id="big" file="big.png"/></group></R>
          <images>
            <image image_id="big" x="5" y="6" angle="1.5708" center_x="1000000" center_y="1000000"/>
            <image image_id="big" x="1" width="10" src_rect="2 3 4 5" scale="2" color="#128 1 2 3"/>
            <image image_id="nothing" x="3"/>
          </images>)";
        ASSERT_TRUE(s.ParseXml(doc.data(), int(doc.size())));
        manager.LoadResources(s.GetChild(L"R"));
        ASSERT_NE(manager.GetTexture(L"big"), nullptr);
        auto it = s.GetChild(L"images").GetChildren().begin();
        const velm::core::CSettingsGroup& rotated = **it++;
        const velm::core::CSettingsGroup& plain = **it++;
        const velm::core::CSettingsGroup& missing = **it++;

        CImage img;
        // angle 1.5708 is about a quarter turn in radians.
        ASSERT_TRUE(img.Load(rotated));
        EXPECT_EQ(img.GetRect(), Rect<float>(5, 6, 100, 50));
        // Turns about the middle of the picture.
        auto centre = velm::misc::Vector<float>(50, 25).Transform(img.GetTransformationMatrix());
        // Even with center_x and center_y far outside the picture, the point (50,25) stays fixed.
        EXPECT_NEAR(centre.X, 50, 1e-3);
        EXPECT_NEAR(centre.Y, 25, 1e-3);
        auto corner = velm::misc::Vector<float>(0, 0).Transform(img.GetTransformationMatrix());
        // The corner (0,0) lies 50 and 25 from the middle; a quarter turn swaps the offsets, so
        // their sum stays 75.
        EXPECT_NEAR(std::fabs(corner.X - 50) + std::fabs(corner.Y - 25), 75, 1e-2);

        CImage other(L"big");
        ASSERT_TRUE(other.Load(plain));
        // width overrides 100; the height keeps the texture's 50, and y defaults to 0.
        EXPECT_EQ(other.GetRect(), Rect<float>(1, 0, 10, 50));
        EXPECT_EQ(other.GetSourceRect(), Rect<int>(2, 3, 4, 5));
        EXPECT_FLOAT_EQ(other.GetScale(), 2);
        // The first number of color is the alpha: #128 1 2 3 gives red 1, green 2, blue 3, alpha
        // 128.
        EXPECT_EQ(other.GetColor(), Color(1, 2, 3, 128));
        // Scale 2 does not enter the matrix; without an angle m[0][0] stays 1.
        EXPECT_EQ(other.GetTransformationMatrix().m[0][0], 1.0f);

        // An unknown image_id fails and leaves the image without a texture.
        EXPECT_FALSE(img.Load(missing));
        EXPECT_EQ(img.GetTexture(), nullptr);
    }
    SetCurrentDirectoryW(old);
}
