// The loading screen's splash and logo sequence.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "core/timer.h"
#include "game/game_services.h"
#include "game/load_window.h"
#include "graphics/image.h"
#include "graphics/resource_manager.h"
#include "gui/button_widget.h"
#include "gui/widget_factory.h"
#include "memory_surfaces.h"
#include "misc/utils.h"
#include "support/test_support.h"

using kesta::CBranch;
using velm::misc::Vector;

namespace {


// Each test builds one CBranch with in-memory surfaces and a clock it sets by hand, so fades are
// checked at exact instants without a real display or real time.
class Branch : public ::testing::Test {
protected:
    void SetUp() override {
        velm::gui::RegisterStandardWidgets();
        manager.SetSurfaceFactory(&factory);
        velm::graphics::CImage::SetResourceManager(&manager);
        kesta::SetResourceManager(&manager);
        kesta::SetTimeManager(&time);
    }
    void TearDown() override {
        // The branch is released first, while the resource and time managers it was built with are
        // still installed.
        branch.reset();
        kesta::SetTimeManager(nullptr);
        kesta::SetResourceManager(nullptr);
        velm::graphics::CImage::SetResourceManager(nullptr);
    }
    // Writes branch.xml into the test folder with the pictures and the sequence "loading".
    CBranch& Make(const std::string& sequence) {
        std::string xml = "<?xml version=\"1.0\"?><Branch_file><Resources>";
        for (const char* name : {"app_close", "check_box", "check_mark", "logo"})
            xml += std::string("<image id='") + name + "' file='images/gui/" + name + ".png'/>";
        // The branch "other" has a splash of its own; only "loading" is asked for, so the splash
        // counts in the tests show the other branch is not read.
        xml += "</Resources><Branch id='other'><Splash image='logo'/></Branch><Branch id='loading'>" + sequence +
               "</Branch></Branch_file>";
        EXPECT_TRUE(testsupport::WriteBytes(dir.File(L"branch.xml"), xml));
        // The branch file's own folder is explicit; its pictures are found from the current directory.
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str());
        branch = new CBranch(L"branch.xml", dir.Path(), L"loading");
        SetCurrentDirectoryW(cwd);
        return *branch;
    }
    void At(int ms) {
        // The clock counts microseconds, so At(100) sets 100000; time is updated before the branch
        // so that Update sees the new instant.
        now = (std::int64_t)ms * 1000;
        time.Update();
        branch->Update();
    }
    int Alpha() { return branch->GetSplashWidget()->GetColor().Alpha; }

    testsupport::TempDir dir;
    gametest::MemorySurfaces factory;
    velm::core::CResourceManager manager;
    std::int64_t now = 0;
    // The clock function reads now on each call, so At alone moves time forward.
    velm::core::CTimeManager time{[this]() { return now; }};
    kesta::CBranchPtrT branch;
};

TEST_F(Branch, SplashesFadeInHoldAndFadeOutOneAfterAnother) {
    Make("<Splash image='logo' time='1000' show_time='200'/><Splash image='logo' time='1000' show_time='200'/>");
    ASSERT_EQ(branch->GetSplashes().size(), 2u);
    EXPECT_EQ(branch->GetSplashWidget()->GetSize(), Vector<float>(560, 170));
    // 232 = (1024 - 560) / 2 and 299 = (768 - 170) / 2.
    EXPECT_EQ(branch->GetSplashWidget()->GetOffset(), Vector<float>(232, 299)) << "centred in 1024 by 768";
    // Alpha rises over show_time, holds, then falls over the last show_time of the splash's time,
    // truncated: at 100 ms it is 255 * 100 / 200 = 127.5, kept as 127; at 999 ms, 1 ms before the
    // end, 255 * 1 / 200 gives 1; at 1000 ms the second splash starts again from 0.
    const struct {
        int ms, alpha;
    } steps[] = {{0, 0}, {100, 127}, {200, 255}, {800, 255}, {900, 127}, {999, 1}, {1000, 0}, {1100, 127},
                 {1200, 255}, {1700, 255}};
    for (const auto& s : steps) {
        At(s.ms);
        EXPECT_EQ(Alpha(), s.alpha) << s.ms << " ms";
    }
    EXPECT_FALSE(branch->IsFinished());
    // The second splash ends at 2000 ms; the branch gets two updates past that before it is
    // expected to be finished.
    At(2100);
    At(2100);
    EXPECT_TRUE(branch->IsFinished());
}

TEST_F(Branch, ShortAndZeroFadesAndMissingPictures) {
    // A splash without a picture is skipped; show_time 0 shows full colour at once.
    Make("<Splash image='nothing'/><Splash image='logo' time='500' show_time='0'/>"
         "<Splash image='logo' time='300' show_time='200'/>");
    // The splash whose picture "nothing" is not among the resources is dropped, leaving two.
    EXPECT_EQ(branch->GetSplashes().size(), 2u);
    At(0);
    EXPECT_EQ(Alpha(), 255);
    // At 500 ms the first splash's time is over and the second begins, so at 600 ms it is 100 ms
    // in.
    At(500);
    At(600);
    // Fade in and out overlap: the fade-in rule wins while e < 200, so it never reaches 255.
    EXPECT_EQ(Alpha(), 127);
    // 250 ms in, 50 ms remain: 255 * 50 / 200 = 63.75, kept as 63.
    At(750);
    EXPECT_EQ(Alpha(), 63);
}

TEST_F(Branch, MissingFileOrSequenceEndsAtTheFirstFrame) {
    // Make is not called, so branch.xml was never written and the branch has nothing to show.
    branch = new CBranch(L"absent.xml", dir.Path(), L"loading");
    branch->Update();
    EXPECT_TRUE(branch->IsFinished());
}

TEST_F(Branch, LogosGroupLaysLogosOutInItsDirection) {
    Make("<LogosGroup x='100' y='50' dx='10' align='bottom'>"
         "<Logo image='app_close'/><Logo image='check_box' x='3' y='3'/><Logo image='check_mark'/></LogosGroup>"
         "<LogosGroup x='900' y='0' dx='10' direction='left' align='center'>"
         "<Logo image='app_close'/><Logo image='check_box'/></LogosGroup>"
         "<Logo image='check_box' x='5' y='6' url='https://example.com/'/>");
    std::vector<Vector<float>> placed;
    for (const auto& child : branch->GetChildren())
        if (child != branch->GetSplashWidget()) placed.push_back(child->GetOffset());
    // Group logos show from the start; the stand-alone logo only at the end.
    ASSERT_EQ(placed.size(), 5u);
    // Sorting by X makes the checks independent of the order in which the logos were added as
    // children.
    std::sort(placed.begin(), placed.end(), [](const Vector<float>& a, const Vector<float>& b) {
        return a.X < b.X;
    });
    EXPECT_EQ(placed[0], Vector<float>(100, 50));
    EXPECT_EQ(placed[1], Vector<float>(222, 54)) << "after the first, its gap and its width; bottom-aligned";
    EXPECT_EQ(placed[2], Vector<float>(246, 54)) << "later logos touch";
    EXPECT_EQ(placed[3], Vector<float>(866, 2)) << "leftwards: 900 - 10 - 24, centred on the 28 px first";
    EXPECT_EQ(placed[4], Vector<float>(900, 0));
    ASSERT_EQ(branch->GetLinks().size(), 1u);
    // With no splash in the sequence the first frame ends it and adds the stand-alone logo.
    At(0);
    EXPECT_TRUE(branch->IsFinished());
    // One splash widget, five group logos and the stand-alone logo make seven children.
    EXPECT_EQ(branch->GetChildren().size(), 7u);
}

TEST_F(Branch, OnlyWebLinksAreOpened) {
    const struct {
        const wchar_t* url;
        bool open;
    } cases[] = {{L"https://example.com/", true}, {L"HTTP://example.com", true},  {L"http://", false},
                 {L"file:///C:/windows/system32/calc.exe", false}, {L"C:\\game\\setup.exe", false},
                 {L"mailto:someone@example.com", false}, {L"", false}, {L" https://x", false}};
    // The scheme is matched in any case, as HTTP shows, but it must start the string and be
    // followed by more text; other schemes, bare paths and the empty string fail.
    for (const auto& c : cases) EXPECT_EQ(CBranch::IsOpenableLink(c.url), c.open) << c.url;

    Make("<Logo image='check_box' url='cmd.exe'/>");
    // The capture starts before the press, so the refusal that OnChildAction logs is recorded.
    testsupport::LogCapture log;
    ASSERT_EQ(branch->GetLinks().size(), 1u);
    // The links are keyed by the logo's widget, which is what a press passes to OnChildAction.
    branch->OnChildAction(L"pressed", branch->GetLinks().begin()->first);
    EXPECT_TRUE(log.Contains(L"Refused to open the logo link \"cmd.exe\""));
}

} // namespace
