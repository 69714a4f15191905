// The cut's settings: the `cut` element, the Constants it reads, the tab template.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_settings.h"
#include "misc/xml_writer.h"
#include "support/test_support.h"

using kesta::CCutParameter;

namespace {
// Parses XML text into a tree and installs it as the game's settings for the test.
struct SettingsRoot {
    // Installs the parsed tree as the settings root for as long as the object lives, and clears
    // the root on destruction, so no later test reads a destroyed tree.
    velm::core::CSettings tree;
    explicit SettingsRoot(const char* body) {
        std::string xml = std::string("<?xml version=\"1.0\"?>") + body;
        EXPECT_TRUE(tree.ParseXml(xml.data(), (int)xml.size()));
        kesta::SetSettingsRoot(&tree);
    }
    ~SettingsRoot() { kesta::SetSettingsRoot(nullptr); }
};

// Returns the cut element inside tree, so the caller's tree must outlive the returned reference.
const velm::core::CSettingsGroup& ParseCut(velm::core::CSettings& tree, const char* body) {
    std::string xml = std::string("<?xml version=\"1.0\"?>") + body;
    EXPECT_TRUE(tree.ParseXml(xml.data(), (int)xml.size()));
    return tree.GetChild(L"cut", true);
}
} // namespace

TEST(CutElement, LoadReadsOnlyPresentAttributes) {
    struct Case {
        const char* xml;
        int seed, columns, rows;
        bool rotate;
        float pieces;
    } cases[] = {
        {"<cut pieces_coefficient=\"0.25\" seed=\"9\" rotate=\"true\" piece_amount=\"12 9\"/>", 9, 12, 9, true, 0.25f},
        {"<cut rotate=\"True\"/>", 77, 5, 4, false, 0.5f},       // not exactly "true"; seed kept
        {"<cut piece_amount=\"12\"/>", 77, 12, 0, true, 0.5f},    // a missing number reads 0
        {"<cut seed=\"\" pieces_coefficient=\"\"/>", 0, 5, 4, true, 0.0f},  // empty values are 0
    };
    for (const auto& c : cases) {
        velm::core::CSettings tree;
        // Every case starts from rotation on, seed 77, skew 1, pieces 0.5 and a 5 x 4 grid, so any
        // attribute that is absent shows up as its start value.
        CCutParameter p(true, 77, 1.0f, 0.5f, 5, 4);
        p.Load(ParseCut(tree, c.xml));
        EXPECT_EQ(p.GetSeed(), c.seed) << c.xml;
        EXPECT_EQ(p.GetColumns(), c.columns) << c.xml;
        // piece_amount holds columns then rows, so "12 9" gives 12 x 9.
        EXPECT_EQ(p.GetRows(), c.rows) << c.xml;
        EXPECT_EQ(p.IsRotate(), c.rotate) << c.xml;
        EXPECT_EQ(p.GetPiecesCoefficient(), c.pieces) << c.xml;
    }
}

TEST(CutElement, SaveWritesAttributesInOrderAndRoundTrips) {
    velm::misc::CXmlWriter writer(true);
    {
        velm::misc::CXmlElement state(writer, "puzzle_state");
        CCutParameter(true, -42, 1.5f, 0.25f, 12, 9).Save(state);
        // Save adds the cut to the state element, and Flush writes it out before the text is read.
        state.Flush();
    }
    std::string text = writer.GetText();
    size_t at = text.find("<cut ");
    ASSERT_NE(at, std::string::npos) << text;
    // Only the cut element's own attributes, from "<cut " to its "/>", are searched.
    std::string cut = text.substr(at, text.find("/>", at) - at);
    const char* order[] = {"pieces_coefficient=\"0.250\"", "skew_coefficient=\"1.500\"", "seed=\"-42\"",
                           "rotate=\"true\"", "piece_amount=\"12 9\""};
    // Each attribute must start at or after the previous one, which fixes the written order.
    // Floats are written with three decimals.
    size_t pos = 0;
    for (const char* attr : order) {
        size_t found = cut.find(attr);
        ASSERT_NE(found, std::string::npos) << attr << " in " << cut;
        EXPECT_GE(found, pos) << attr;
        pos = found;
    }
    velm::core::CSettings tree;
    ASSERT_TRUE(tree.ParseXml(text.data(), (int)text.size()));
    // Loading into a cut built from zeros shows that every value comes from the text.
    CCutParameter back(false, 0, 0, 0, 0, 0);
    back.Load(tree.GetChild(L"cut", true));
    EXPECT_EQ(back.GetSeed(), -42);
    EXPECT_TRUE(back.IsRotate());
    EXPECT_EQ(back.GetSkewCoefficient(), 1.5f);
    EXPECT_EQ(back.GetPiecesCoefficient(), 0.25f);
    EXPECT_EQ(back.GetColumns(), 12);
    EXPECT_EQ(back.GetRows(), 9);
}

TEST(CutConstants, MaximumGridFollowsSettings) {
    // With at most 100 pieces, the largest grid for 1024 x 768 is 10 x 8, which is 80 pieces.
    SettingsRoot root("<Constants><puzzle_piece max_piece_amount=\"100\" min_side_size=\"20\"/></Constants>");
    kesta::CutConstants c = kesta::ReadCutConstants();
    EXPECT_EQ(c.maxPieceAmount, 100u);
    EXPECT_EQ(c.minSideSize, 20u);
    CCutParameter p(false, 1, 1.0f, 1.0f, 0, 0);
    p.GenerateGrid(1024, 768);
    EXPECT_LE(p.GetMaxColumns() * p.GetMaxRows(), 100);
    EXPECT_EQ(p.GetMaxRows(), 8);  // side 96: 768 / 96 rows, 8 * 1024 / 768 columns
    EXPECT_EQ(p.GetMaxColumns(), 10);
}

// The fewest rows (and so columns) come from the settings of the moment, whatever
// settings an earlier cut of the run read.
TEST(CutConstants, LeastGridFollowsSettings) {
    // Columns and rows of a 1024 x 768 picture cut into the fewest pieces.
    auto least = [](const std::string& sizes) {
        // A pieces coefficient of 0 asks for the fewest pieces. min_x_size and min_y_size in the
        // Constants' cut element set that fewest.
        SettingsRoot root(("<Constants><puzzle_piece max_piece_amount=\"100\" min_side_size=\"20\"/><cut " + sizes +
                           "/></Constants>").c_str());
        CCutParameter p(false, 1, 1.0f, 0.0f, 0, 0);
        p.GenerateGrid(1024, 768);
        return std::make_pair(p.GetColumns(), p.GetRows());
    };
    EXPECT_EQ(least("min_x_size=\"4\" min_y_size=\"3\""), std::make_pair(4, 3));
    EXPECT_EQ(least("min_x_size=\"6\" min_y_size=\"5\""), std::make_pair(6, 5));
    // Repeating the first settings after the second shows that the 6 x 5 from the earlier call was
    // not kept.
    EXPECT_EQ(least("min_x_size=\"4\" min_y_size=\"3\""), std::make_pair(4, 3));
}

TEST(CutConstants, DefaultsWithoutSettings) {
    // With no settings root, the built-in defaults apply.
    kesta::SetSettingsRoot(nullptr);
    kesta::CutConstants c = kesta::ReadCutConstants();
    EXPECT_EQ(c.maxPieceAmount, 1000u);
    EXPECT_EQ(c.minSideSize, 10u);
}

TEST(CurveTemplate, ReadFromConstantsInDocumentOrder) {
    // Every child of curve_coefficient becomes a point in document order, whatever its tag. A
    // missing coordinate or an empty attribute reads as 0.
    SettingsRoot root(
        "<Constants><curve_coefficient size_increase_power=\"0.2\" skew_power=\"\">"
        "<p x=\"0.25\" y=\"0.5\"/><point x=\"0.75\"/><q/></curve_coefficient></Constants>");
    kesta::CurveTemplate t = kesta::ReadCurveTemplate();
    EXPECT_EQ(t.sizeIncreasePower, 0.2f);
    EXPECT_EQ(t.skewPower, 0.0f);
    ASSERT_EQ(t.xs.size(), 3u);
    EXPECT_EQ(t.xs[0], 0.25f);
    EXPECT_EQ(t.ys[0], 0.5f);
    EXPECT_EQ(t.xs[1], 0.75f);
    EXPECT_EQ(t.ys[1], 0.0f);
    EXPECT_EQ(t.xs[2], 0.0f);
}

// The game's own data: the shipped tab template forms whole Bezier groups.
TEST(CurveTemplate, ShippedConstantsGiveWholeBezierGroups) {
    velm::core::CSettings tree;
    // The game's constants file, read from the source tree.
    ASSERT_TRUE(tree.LoadXml(testsupport::SourcePath(L"data/properties/constants.xml")));
    kesta::SetSettingsRoot(&tree);
    kesta::CurveTemplate t = kesta::ReadCurveTemplate();
    kesta::SetSettingsRoot(nullptr);
    ASSERT_FALSE(t.xs.empty());
    // The point count must be one short of a multiple of three, such as 11, and every x after the
    // first must be positive.
    EXPECT_EQ((t.xs.size() + 1) % 3, 0u);
    for (size_t i = 1; i < t.xs.size(); ++i) EXPECT_GT(t.xs[i], 0.0f);
}
