// Key states, the current time of the three animation types, interpolation,
// playing and the sounds of the keys a frame passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "misc/anim/image_object.h"
#include "misc/anim/path_object.h"
#include "clip_fixture.h"

using namespace velm::misc::anim;
using velm::graphics::Color;
using velm::misc::Vector;

namespace {

class Animation : public cliptest::ClipFixture {
protected:
    static CClipObjectState At(float x, float y) {
        CClipObjectState s;
        s.Pos = Vector<float>(x, y);
        return s;
    }
};

TEST_F(Animation, TimeOfEachTypeAndDirection) {
    struct Case {
        int type, direction;
        float timer;
        int expected;
    } cases[] = {
        {CClipObject::AnimationTypeOnce, 0, 1500, 1000},     {CClipObject::AnimationTypeOnce, 1, 1500, 0},
        {CClipObject::AnimationTypeOnce, 0, -20, 0},         {CClipObject::AnimationTypeOnce, 1, -20, 1000},
        {CClipObject::AnimationTypeOnce, 0, 400.9f, 400},    {CClipObject::AnimationTypeLoop, 0, 1000, 1000},
        {CClipObject::AnimationTypeLoop, 0, 1001, 0},        {CClipObject::AnimationTypeLoop, 0, 2500, 498},
        {CClipObject::AnimationTypeLoop, 1, 2500, 502},      {CClipObject::AnimationTypePingPong, 0, 1500, 500},
        {CClipObject::AnimationTypePingPong, 0, 2000, 0},    {CClipObject::AnimationTypePingPong, 0, 999, 999},
        {CClipObject::AnimationTypePingPong, 1, 300, 700},   {CClipObject::AnimationTypePingPong, 1, 1300, 300},
    };
    for (const Case& c : cases) {
        CImageObject o;
        o.InsertKeyState(0, true, At(0, 0), false);
        o.InsertKeyState(1000, false, At(10, 0), false);
        o.SetAnimationType(c.type);
        o.SetAnimationDirection(c.direction);
        o.SetTime(0, false);
        o.GetTimer()->SetTime(c.timer);
        EXPECT_EQ(c.expected, o.GetTime()) << "type " << c.type << " direction " << c.direction << " at " << c.timer;
        EXPECT_EQ(c.type == CClipObject::AnimationTypePingPong ? 2000 : 1000, o.GetPeriodTime());
    }
}

TEST_F(Animation, TypeAndDirectionRefuseValuesAboveTheirRange) {
    CImageObject o;
    o.InsertKeyState(0, true, At(0, 0), false);
    o.InsertKeyState(1000, false, At(10, 0), false);
    o.SetAnimationType(CClipObject::AnimationTypeLoop);
    o.SetAnimationType(3);
    EXPECT_EQ(CClipObject::AnimationTypeLoop, o.GetAnimationType());
    o.SetAnimationDirection(2);
    EXPECT_EQ(CClipObject::AnimationDirectionForward, o.GetAnimationDirection());
    // An unknown type below the range is stored, and the time then stands at 0.
    o.SetAnimationType(-1);
    EXPECT_EQ(-1, o.GetAnimationType());
    o.SetTime(700, false);
    EXPECT_EQ(0, o.GetTime());
}

TEST_F(Animation, ExtremeKeyTimesNeitherOverflowNorDivideByZero) {
    CImageObject o;
    o.InsertKeyState(-1, false, At(0, 0), false);  // a loop of length 0
    o.SetAnimationType(CClipObject::AnimationTypeLoop);
    o.SetTime(12345, false);
    EXPECT_EQ(0, o.GetTime());
    CImageObject distant;
    distant.InsertKeyState(0, false, At(0, 0), false);
    distant.InsertKeyState(2147483647, false, At(1, 0), false);
    for (int type : {0, 1, 2}) {
        distant.SetAnimationType(type);
        distant.GetTimer()->SetTimeExact(1e12);
        const int t = distant.GetTime();
        EXPECT_GE(t, 0);
        distant.ApplyTime(t);
    }
}

TEST_F(Animation, WithoutKeysTheTimeIsZeroAndSetTimeDoesNothing) {
    CImageObject o;
    o.SetTime(500, true);
    EXPECT_EQ(0, o.GetTime());
    EXPECT_EQ(0.0f, o.GetTimer()->GetTime());
    EXPECT_EQ(0, o.GetPeriodTime());
    // One key at 0: the time stays 0 and its state is applied.
    o.InsertKeyState(0, false, At(7, 8), true);
    o.GetTimer()->SetTime(900);
    EXPECT_EQ(0, o.GetTime());
    EXPECT_EQ(Vector<float>(7, 8), o.GetPos());
}

TEST_F(Animation, KeysStayOrderedAndUnique) {
    CImageObject o;
    EXPECT_TRUE(o.InsertKeyState(500, false, At(5, 0), false));
    EXPECT_TRUE(o.InsertKeyState(100, false, At(1, 0), false));
    EXPECT_TRUE(o.InsertKeyState(900, false, At(9, 0), false));
    EXPECT_FALSE(o.InsertKeyState(500, true, At(6, 0), false));
    std::vector<int> times;
    for (auto it = o.GetKeyStates(); !it.IsEnd(); it.Next()) times.push_back(it.Get().Time);
    EXPECT_EQ((std::vector<int>{100, 500, 900}), times);
    EXPECT_EQ(5.0f, o.FindKeyState(500)->State.Pos.X);
    EXPECT_EQ(nullptr, o.FindKeyState(501));

    CImageObject other;
    other.InsertKeyState(500, false, At(5, 0), false);
    EXPECT_FALSE(o.DeleteKeyState(other.FindKeyState(500), false));
    EXPECT_TRUE(o.DeleteKeyState(o.FindKeyState(500), false));
    EXPECT_EQ(2, o.EnumKeyStates());
    o.ClearKeyStates();
    EXPECT_EQ(0, o.EnumKeyStates());
    EXPECT_EQ(CClipObject::AnimationStateStoped, o.GetAnimationState());
    EXPECT_TRUE(o.GetTimer()->IsPaused());
}

TEST_F(Animation, StateBetweenAroundAndAtKeys) {
    CImageObject o;
    o.InsertKeyState(100, false, At(10, 0), false);
    o.InsertKeyState(200, true, At(20, 0), false);
    o.InsertKeyState(300, false, At(30, 0), false);
    struct Case {
        int time;
        float x;
    } cases[] = {
        {50, 10},   // before the first key: its state
        {150, 10},  // the key before does not interpolate
        {200, 10},  // at a key after a key that does not interpolate: the one before
        {250, 25},  // interpolated
        {300, 30},  // at a key after one that interpolates: fully that key
        {400, 30},  // after the last key: its state
    };
    for (const Case& c : cases) {
        o.ApplyTime(c.time);
        EXPECT_FLOAT_EQ(c.x, o.GetPos().X) << "at " << c.time;
        EXPECT_EQ(c.time, o.GetLastAppliedTime());
    }
}

TEST_F(Animation, ColourTruncatesAndFlipsSwitchAtTheEnd) {
    CImageObject o;
    CClipObjectState a = At(0, 0), b = At(0, 0);
    a.Color = Color(0, 0, 0, 0);
    b.Color = Color(255, 100, 300, 255);
    b.FlipFlags = FlipHorizontal | FlipVertical;
    o.InsertKeyState(0, true, a, false);
    o.InsertKeyState(1000, false, b, false);
    o.ApplyTime(500);
    EXPECT_EQ(Color(127, 50, 150, 127), o.GetColor());
    o.ApplyTime(999);
    EXPECT_EQ(0, o.GetFlipFlags());
    o.ApplyTime(1000);
    EXPECT_EQ(FlipHorizontal | FlipVertical, o.GetFlipFlags());
    EXPECT_EQ(Color(255, 100, 255, 255), o.GetColor());  // clamped
}

TEST_F(Animation, PathParameterGoesTheShortWayRoundAClosedPath) {
    CPathObject closed;  // closed, the default
    CPathObject open;
    open.SetClosed(false);
    struct Case {
        CPathObject* path;
        float from, to, t, expected;
    } cases[] = {
        {&closed, 0.875f, 0.125f, 0.5f, 1.0f},    // forward over the end
        {&closed, 0.875f, 0.125f, 1.0f, 0.125f},  // 1.125 folded back
        {&open, 0.875f, 0.125f, 0.5f, 0.5f},      // an open path goes straight
        {nullptr, 0.25f, 0.75f, 0.5f, 0.0f},      // a tie goes backward
        {nullptr, -0.25f, 0.75f, 0.0f, 0.75f},    // negative counts from the end
        {nullptr, 2.5f, 0.5f, 0.0f, 0.5f},        // whole turns dropped
    };
    for (const Case& c : cases) {
        CImageObject o;
        o.SetPath(c.path);
        CClipObjectState a = At(0, 0), b = At(0, 0);
        a.Coef = c.from;
        b.Coef = c.to;
        o.InsertKeyState(0, true, a, false);
        o.InsertKeyState(1000, false, b, false);
        o.ApplyTime(int(c.t * 1000));
        EXPECT_NEAR(c.expected, o.GetCurrentState().Coef, 1e-5) << c.from << " -> " << c.to << " at " << c.t;
    }
}

TEST_F(Animation, AFollowerMovesAlongItsPath) {
    CPathObject track;
    track.GetPathData().SetClosed(false);
    track.GetPathData().AddAbsPoint(Vector<float>(0, 0), Vector<float>(0, 0), Vector<float>(0, 0));
    track.GetPathData().AddAbsPoint(Vector<float>(100, 0), Vector<float>(100, 0), Vector<float>(100, 0));
    CImageObject o;
    o.InsertKeyState(0, true, At(0, 30), false);
    o.InsertKeyState(1000, false, At(100, 30), false);
    o.SetPath(&track);
    o.SnapToPath(true);
    EXPECT_NEAR(0.0f, o.FindKeyState(0)->State.Coef, 1e-4);
    EXPECT_NEAR(1.0f, o.FindKeyState(1000)->State.Coef, 1e-4);
    o.ApplyTime(250);
    EXPECT_NEAR(25.0f, o.GetPos().X, 0.2f);
    EXPECT_NEAR(0.0f, o.GetPos().Y, 1e-3);
    o.SetPos(Vector<float>(60, 40));  // snaps to the nearest point of the path
    EXPECT_NEAR(60.0f, o.GetPos().X, 0.2f);
    EXPECT_NEAR(0.0f, o.GetPos().Y, 1e-3);
    EXPECT_NEAR(0.6f, o.GetState().Coef, 1e-3);
}

TEST_F(Animation, AFollowerForgetsAPathObjectThatGoes) {
    CImageObject o;
    {
        CPathObject track;
        o.SetPath(&track);
        EXPECT_EQ(1u, track.GetFollowerCount());
        CImageObject copy(o);  // copies follow too
        EXPECT_EQ(2u, track.GetFollowerCount());
    }
    EXPECT_EQ(nullptr, o.GetPath());
    o.SnapToPath(true);
    o.SetPos(Vector<float>(3, 4));
    EXPECT_EQ(Vector<float>(3, 4), o.GetPos());
}

TEST_F(Animation, PlayPauseAndStop) {
    CImageObject o;
    o.InsertKeyState(0, true, At(0, 0), false);
    o.InsertKeyState(1000, false, At(100, 0), false);
    EXPECT_EQ(CClipObject::AnimationStateStoped, o.GetAnimationState());
    Advance(300);
    EXPECT_EQ(0, o.GetTime());  // stopped: the timer stands
    o.Play();
    Advance(300);
    EXPECT_EQ(300, o.GetTime());
    o.Pause();
    EXPECT_EQ(CClipObject::AnimationStatePaused, o.GetAnimationState());
    Advance(500);
    EXPECT_EQ(300, o.GetTime());
    o.Play();  // continues where it paused
    Advance(100);
    EXPECT_EQ(400, o.GetTime());
    o.Stop();
    EXPECT_EQ(0, o.GetTime());
    o.Play();  // starts from 0
    Advance(50);
    EXPECT_EQ(50, o.GetTime());
    o.UpdateState();
    EXPECT_FLOAT_EQ(5.0f, o.GetPos().X);
}

class KeySounds : public Animation {
protected:
    // Keys 0, 300, 600 and 1000, each with a sound named after its time.
    void SetUp() override {
        Animation::SetUp();
        for (int t : {0, 300, 600, 1000}) {
            o.InsertKeyState(t, false, At(float(t), 0), false);
            o.SetSound(t, "k" + std::to_string(t));
        }
        o.Play();
    }
    // One frame whose timer shows ms.
    std::vector<std::wstring> FrameAt(float ms) {
        m_played.clear();
        o.GetTimer()->SetTime(ms);
        o.UpdateState();
        return m_played;
    }
    CImageObject o;
};

typedef std::vector<std::wstring> Names;

TEST_F(KeySounds, OnceSoundsTheKeysPassedOnly) {
    EXPECT_EQ((Names{L"k300"}), FrameAt(450));
    EXPECT_EQ(Names{}, FrameAt(450));  // the key at the last applied time does not sound again
    EXPECT_EQ((Names{L"k600", L"k1000"}), FrameAt(5000));
    EXPECT_EQ(Names{}, FrameAt(6000));
}

TEST_F(KeySounds, ALoopWrapSoundsTheEndAndTheStartNotTheMiddle) {
    o.SetAnimationType(CClipObject::AnimationTypeLoop);
    EXPECT_EQ((Names{L"k300", L"k600"}), FrameAt(950));
    // 950 on to 1011 shows 10: the keys 1000 and 0 were passed, not 300 or 600.
    EXPECT_EQ((Names{L"k0", L"k1000"}), FrameAt(1011));
    EXPECT_EQ((Names{L"k300"}), FrameAt(1400));
    // A whole turn or more in one frame: every key once.
    EXPECT_EQ((Names{L"k0", L"k300", L"k600", L"k1000"}), FrameAt(2500));
}

TEST_F(KeySounds, ABackwardLoopWrapsTheOtherWay) {
    o.SetAnimationType(CClipObject::AnimationTypeLoop);
    o.SetAnimationDirection(CClipObject::AnimationDirectionBackward);
    o.ApplyTime(o.GetTime());  // shows 1000 at timer 0
    EXPECT_EQ((Names{L"k300", L"k600"}), FrameAt(750));  // shows 250; sounds go in key order
    // 750 on to 1050 shows 951: down through 0, then from 1000.
    EXPECT_EQ((Names{L"k0", L"k1000"}), FrameAt(1050));
}

TEST_F(KeySounds, PingPongSoundsTheTurningKeyOnce) {
    o.SetAnimationType(CClipObject::AnimationTypePingPong);
    EXPECT_EQ((Names{L"k300", L"k600"}), FrameAt(950));
    EXPECT_EQ((Names{L"k1000"}), FrameAt(1060));  // 950 up to 1000 and back to 940
    EXPECT_EQ((Names{L"k300", L"k600"}), FrameAt(1990));
    EXPECT_EQ((Names{L"k0"}), FrameAt(2020));  // 10 down to 0 and up to 20
    // A frame that shows the time of the last one applies nothing, turn or not.
    EXPECT_EQ(Names{}, FrameAt(2020));
}

TEST_F(KeySounds, NoSoundsUnlessPlayingAndNoneAfterAStop) {
    EXPECT_EQ((Names{L"k300", L"k600"}), FrameAt(700));
    o.Pause();
    m_played.clear();
    o.ApplyTime(1000);
    EXPECT_TRUE(m_played.empty());
    o.Play();
    FrameAt(800);
    o.Stop();
    o.Play();
    // Back at 0 after the stop: going on to 100 passes nothing.
    EXPECT_EQ(Names{}, FrameAt(100));
    o.UnsetSound(300);
    EXPECT_EQ(Names{}, FrameAt(400));
    EXPECT_EQ("", o.GetSound(300));
    EXPECT_EQ("k600", o.GetSound(600));
}

} // namespace
