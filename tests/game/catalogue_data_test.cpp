#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/settings.h"
#include "game/cut_parameter.h"
#include "game/game_settings.h"
#include "game/load_level_window.h"
#include "game/play_effects.h"
#include "graphics/image_readers.h"
#include "support/test_support.h"

// The catalogue's puzzle descriptions and the drawing constants shipped in data/.

namespace {
std::wstring DataPath(const std::wstring& relative) { return testsupport::SourcePath(L"data/" + relative); }
} // namespace

TEST(CatalogueData, EveryDescriptionNamesItsPictureAndThumbnail) {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(DataPath(L"properties/puzzles/*.xml").c_str(), &fd);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int count = 0;
    // The main menu's catalogue tabs; a box naming another tab is shown nowhere.
    const std::set<std::wstring> tabs = {L"landscapes", L"animals", L"still_life", L"patterns"};
    std::map<std::wstring, std::set<std::pair<float, float>>> placed;
    // The cut window's skew slider spans 0 to max_skew: a skew beyond it would
    // be clamped the moment the window opens.
    velm::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(DataPath(L"properties/constants.xml")));
    const float maxSkew = constants.GetChild(L"Constants", true).GetChild(L"cut_window").GetFloat(L"max_skew");
    ASSERT_GT(maxSkew, 0.0f);
    do {
        ++count;
        SCOPED_TRACE(fd.cFileName);
        velm::core::CSettings tree;
        ASSERT_TRUE(tree.LoadXml(DataPath(std::wstring(L"properties/puzzles/") + fd.cFileName)));
        const velm::core::CSettingsGroup& resources = tree.GetChild(L"Resources", true);
        ASSERT_EQ(resources.GetChildren().size(), 2u);
        const velm::core::CSettingsGroup& picture = resources.GetFirstChild().GetFirstChild();
        const velm::core::CSettingsGroup& thumbnail = resources.GetFirstChild().GetNextSibling().GetFirstChild();
        EXPECT_EQ(resources.GetFirstChild().GetValue(L"flags"), L"load_on_demand");
        EXPECT_EQ(thumbnail.GetValue(L"id"), picture.GetValue(L"id") + L"_small");
        int w = 0, h = 0;
        ASSERT_TRUE(velm::graphics::GetImageFileSize(DataPath(picture.GetValue(L"file")), &w, &h));
        // The size the table is laid out for (the play area holds it whole).
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        ASSERT_TRUE(velm::graphics::GetImageFileSize(DataPath(thumbnail.GetValue(L"file")), &w, &h));
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 150);
        const velm::core::CSettingsGroup& state = tree.GetChild(L"Puzzle", true).GetChild(L"puzzle_state");
        EXPECT_EQ(state.GetValue(L"image_id"), picture.GetValue(L"id"));
        const velm::core::CSettingsGroup& cut = state.GetChild(L"cut");
        EXPECT_TRUE(cut.IsValue(L"seed"));
        const float skew = cut.GetFloat(L"skew_coefficient");
        EXPECT_GE(skew, 0.0f);
        EXPECT_LE(skew, maxSkew);
        const velm::misc::Vector<int> amount = cut.GetIntVector(L"piece_amount");
        EXPECT_EQ(state.GetChild(L"game_state").GetValue(L"piece_amount"), std::to_wstring(amount.X * amount.Y));
        // Saving a description writes it back to its own file.
        EXPECT_EQ(state.GetValue(L"default_file_name"), std::wstring(L"properties/puzzles/") + fd.cFileName);
        const std::wstring tab = state.GetValue(L"owner_tab_id");
        EXPECT_EQ(tabs.count(tab), 1u) << "tab " << testing::PrintToString(tab);
        // Boxes of one tab must not lie on top of each other.
        const velm::misc::Vector<float> offset = state.GetChild(L"widget_state").GetFloatVector(L"offset");
        EXPECT_TRUE(placed[tab].insert({offset.X, offset.Y}).second);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    EXPECT_GE(count, 12);
    EXPECT_EQ(placed.size(), tabs.size()) << "a tab without pictures";
}

TEST(CatalogueData, DrawConstantsLightPiecesFromTheUpperLeft) {
    velm::core::CSettings tree;
    ASSERT_TRUE(tree.LoadXml(DataPath(L"properties/constants.xml")));
    const velm::core::CSettingsGroup& draw = tree.GetChild(L"Constants").GetChild(L"draw");
    EXPECT_GT(draw.GetFloat(L"shadow_size"), 0.0f);
    ASSERT_FALSE(draw.GetChildren().empty());
    for (const auto& sizeClass : draw.GetChildren()) {
        SCOPED_TRACE(sizeClass->GetId());
        bool light = false, shade = false;
        for (const auto& pass : sizeClass->GetChildren()) {
            ASSERT_EQ(pass->GetId(), L"blur");
            const velm::misc::Vector<int> v = pass->GetIntVector(L"vector");
            const float k = pass->GetFloat(L"k");
            light |= v.X > 0 && v.Y > 0 && k > 0;
            shade |= v.X < 0 && v.Y < 0 && k < 0;
        }
        EXPECT_TRUE(light);
        EXPECT_TRUE(shade);
    }
}

// Every grid the cut window offers for a picture of the catalogue's size, from the
// coarsest to the finest (972 pieces), gets a drawing class and a hint glow, and a
// finer grid never gets a class meant for larger pieces.
TEST(CatalogueData, EveryGridOfAPictureHasADrawingClassAndAHintGlow) {
    velm::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(DataPath(L"properties/constants.xml")));
    kesta::SetSettingsRoot(&constants);
    struct Restore {
        ~Restore() { kesta::SetSettingsRoot(nullptr); }
    } restore;
    const int w = 800, h = 600;  // as EveryDescriptionNamesItsPictureAndThumbnail finds them
    const velm::core::CSettingsGroup& draw = kesta::GetConstantsSettings().GetChild(L"draw");
    std::vector<const velm::core::CSettingsGroup*> classes;
    for (const auto& c : draw.GetChildren()) classes.push_back(c.get());
    size_t coarsest = classes.size();
    // The cut window's rows run from the least the constants allow to the most the
    // picture takes; a landscape picture's columns follow its shape.
    const kesta::CutConstants limits = kesta::ReadCutConstants();
    int maxColumns = 0, maxRows = 0;
    kesta::ComputeMaximumGrid(w, h, limits.maxPieceAmount, limits.minSideSize, maxColumns, maxRows);
    ASSERT_GT(maxRows, limits.minYSize);
    int pieces = 0;
    std::wstring first, last;
    for (int rows = limits.minYSize; rows <= maxRows; ++rows) {
        const int columns = rows * w / h;
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        ASSERT_GT(columns * rows, 0);
        const velm::core::CSettingsGroup* sizeClass =
            kesta::CLoadLevelWindow::ChooseSizeClass(draw, unsigned(w / columns), unsigned(h / rows));
        ASSERT_TRUE(sizeClass);
        const size_t index = size_t(std::find(classes.begin(), classes.end(), sizeClass) - classes.begin());
        EXPECT_LE(index, coarsest);
        coarsest = index;
        (rows == limits.minYSize ? first : last) = sizeClass->GetId();
        // The hint measures a piece as the play screen does.
        const int side = std::max(int(float(w) / float(columns)), int(float(h) / float(rows)));
        EXPECT_FALSE(kesta::FindHintEffectId(side).empty()) << side;
        pieces = columns * rows;
    }
    EXPECT_EQ(pieces, 972) << "the finest grid";
    EXPECT_EQ(first, L"large");
    EXPECT_EQ(last, L"small");
}
