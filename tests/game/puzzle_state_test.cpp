// The puzzle state and its `puzzle_state` element.
#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"
#include "game/game_services.h"
#include "game/puzzle_state.h"
#include "lua/lua_host.h"
#include "misc/xml_writer.h"
#include "support/test_support.h"

using kesta::CGameState;
using kesta::CPuzzleState;
using kesta::CPuzzleStatePtr;
using velm::core::CSettings;
using velm::core::CSettingsGroup;
using velm::misc::Vector;

namespace {

// The element `name` found anywhere in XML text parsed into the tree.
const CSettingsGroup& Parse(CSettings& tree, const std::string& body, const wchar_t* name) {
    // An XML declaration is put in front of the body, and the length is passed as an int.
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body;
    EXPECT_TRUE(tree.ParseXml(xml.data(), int(xml.size()))) << body;
    return tree.GetChild(name, true);
}

std::string SaveText(const CPuzzleState& state) {
    // The state is written under a "records" root, and Flush closes that element before the text
    // is taken.
    velm::misc::CXmlWriter writer(true);
    velm::misc::CXmlElement root(writer, "records");
    state.Save(root);
    root.Flush();
    return writer.GetText();
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // Each search resumes one character past the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void ExpectSameTool(const kesta::CToolState& a, const kesta::CToolState& b, const char* what) {
    EXPECT_EQ(a.Enable, b.Enable) << what;
    EXPECT_EQ(a.Size, b.Size) << what;
    EXPECT_EQ(a.Offset.X, b.Offset.X) << what;
    EXPECT_EQ(a.Offset.Y, b.Offset.Y) << what;
}

// Compares every stored field of two states, the cut's parameters included.
void ExpectSameState(const CPuzzleState& a, const CPuzzleState& b) {
    EXPECT_EQ(a.GetImageId(), b.GetImageId());
    EXPECT_EQ(a.GetThumbnailId(), b.GetThumbnailId());
    EXPECT_EQ(a.GetDefaultFileName(), b.GetDefaultFileName());
    EXPECT_EQ(a.GetSaveFileName(), b.GetSaveFileName());
    EXPECT_EQ(a.GetOwnerTabId(), b.GetOwnerTabId());
    EXPECT_EQ(a.GetCut().GetPiecesCoefficient(), b.GetCut().GetPiecesCoefficient());
    EXPECT_EQ(a.GetCut().GetSkewCoefficient(), b.GetCut().GetSkewCoefficient());
    EXPECT_EQ(a.GetCut().GetSeed(), b.GetCut().GetSeed());
    EXPECT_EQ(a.GetCut().IsRotate(), b.GetCut().IsRotate());
    EXPECT_EQ(a.GetCut().GetColumns(), b.GetCut().GetColumns());
    EXPECT_EQ(a.GetCut().GetRows(), b.GetCut().GetRows());
    EXPECT_EQ(a.GetWidgetOffset().X, b.GetWidgetOffset().X);
    EXPECT_EQ(a.GetWidgetOffset().Y, b.GetWidgetOffset().Y);
    const CGameState &x = a.GetGameState(), &y = b.GetGameState();
    EXPECT_EQ(x.PieceAmount, y.PieceAmount);
    EXPECT_EQ(x.Ghost, y.Ghost);
    ExpectSameTool(x.ImageTool, y.ImageTool, "image tool");
    EXPECT_EQ(x.ImageOffset.X, y.ImageOffset.X);
    EXPECT_EQ(x.ImageOffset.Y, y.ImageOffset.Y);
    ExpectSameTool(x.Magnifier, y.Magnifier, "magnifier");
    EXPECT_EQ(x.UsedHintAmount, y.UsedHintAmount);
    EXPECT_EQ(x.LastHintNumber, y.LastHintNumber);
    EXPECT_EQ(x.FirstHintPiece.X, y.FirstHintPiece.X);
    EXPECT_EQ(x.FirstHintPiece.Y, y.FirstHintPiece.Y);
    EXPECT_EQ(x.SecondHintPiece.X, y.SecondHintPiece.X);
    EXPECT_EQ(x.SecondHintPiece.Y, y.SecondHintPiece.Y);
    EXPECT_EQ(x.BorderOnly, y.BorderOnly);
    EXPECT_EQ(x.PlayTime, y.PlayTime);
    // The date is compared byte by byte over the whole SYSTEMTIME, so day of week and milliseconds
    // must match too.
    EXPECT_EQ(0, std::memcmp(&x.LastPlayDate, &y.LastPlayDate, sizeof(SYSTEMTIME)));
}

// A state with no field at its default.
CPuzzleStatePtr FullState() {
    CPuzzleStatePtr s(new CPuzzleState(CSettingsGroup::GetEmpty()));
    // Non-ASCII letters and the XML special characters <, >, & and " test the escaping when saving
    // and reading back.
    s->SetImageId(L"sea \u00e9t\u00e9 <1> & \"2\"");
    s->SetDefaultFileName(L"puzzles\\sea.xml");
    s->SetSaveFileName(L"s\u00e4ve 7.xml");
    s->SetOwnerTabId(L"tab_nature");
    s->GetCut() = kesta::CCutParameter(true, -123456, 0.75f, 0.5f, 12, 9);
    s->SetWidgetOffset(Vector<float>(12.5f, -3.0f));
    CGameState& g = s->GetGameState();
    g.PieceAmount = 57;
    g.Ghost = true;
    // Enable false and Size 3 differ from the defaults true and 2 that
    // MissingPartsTakeTheirDefaults checks.
    g.ImageTool = {false, 3, Vector<float>(640.25f, 12.0f)};
    g.ImageOffset = Vector<float>(-8.0f, 400.5f);
    g.Magnifier = {false, 1, Vector<float>(7.0f, 8.125f)};
    g.UsedHintAmount = 4;
    g.LastHintNumber = 2;
    g.FirstHintPiece = Vector<int>(3, 4);
    g.SecondHintPiece = Vector<int>(0, 11);
    g.BorderOnly = true;
    g.PlayTime = 3671.5f;
    g.LastPlayDate.wYear = 2029;
    g.LastPlayDate.wMonth = 12;
    g.LastPlayDate.wDay = 31;
    g.LastPlayDate.wHour = 23;
    g.LastPlayDate.wMinute = 59;
    g.LastPlayDate.wSecond = 58;
    return s;
}

TEST(PuzzleStateElement, SaveThenReadGivesEveryField) {
    CPuzzleStatePtr original = FullState();
    std::string text = SaveText(*original);
    CSettings tree;
    CPuzzleState read(Parse(tree, text, L"puzzle_state"));
    ExpectSameState(*original, read);
    // The thumbnail id is not set on the original; on reading it is derived as the image id plus
    // "_small".
    EXPECT_EQ(read.GetThumbnailId(), original->GetImageId() + L"_small");

    // Every attribute name stands once in the element.
    EXPECT_EQ(Count(text, " image_offset="), 1) << text;
    EXPECT_EQ(Count(text, " image_panel_offset="), 1) << text;
    // The default file name is written before the save file name, and the backslash is kept as it
    // stands.
    EXPECT_NE(text.find("<puzzle_state default_file_name=\"puzzles\\sea.xml\" save_file_name="), std::string::npos)
        << text;
    // The date is written as six numbers separated by spaces, in the order year, month, day, hour,
    // minute and second.
    EXPECT_NE(text.find("last_play_date=\"2029 12 31 23 59 58\""), std::string::npos) << text;
    // Child elements come in the order cut, widget_state, game_state. The offset 12.5 is written
    // as 12.500 and -3.0 as plain -3.
    EXPECT_LT(text.find("<cut "), text.find("<widget_state offset=\"12.500 -3\""));
    EXPECT_LT(text.find("<widget_state"), text.find("<game_state piece_amount=\"57\" ghost=\"true\" image_enable="));
}

TEST(PuzzleStateElement, MissingPartsTakeTheirDefaults) {
    // Both a bare element and an element with an empty game_state must give the same defaults.
    for (const char* body : {"<puzzle_state/>", "<puzzle_state><game_state/></puzzle_state>"}) {
        CSettings tree;
        CPuzzleState s(Parse(tree, body, L"puzzle_state"));
        const CGameState& g = s.GetGameState();
        EXPECT_TRUE(s.GetImageId().empty() && s.GetSaveFileName().empty()) << body;
        // With no image id, the derived thumbnail id is just the suffix "_small".
        EXPECT_EQ(s.GetThumbnailId(), L"_small");
        EXPECT_EQ(g.PieceAmount, 0);
        EXPECT_FALSE(g.Ghost);
        EXPECT_TRUE(g.ImageTool.Enable);
        EXPECT_EQ(g.ImageTool.Size, 2);
        EXPECT_EQ(g.ImageTool.Offset.X, 100.0f);
        EXPECT_EQ(g.ImageTool.Offset.Y, 100.0f);
        EXPECT_TRUE(g.Magnifier.Enable);
        EXPECT_EQ(g.Magnifier.Size, 2);
        EXPECT_EQ(g.Magnifier.Offset.Y, 100.0f);
        EXPECT_EQ(g.UsedHintAmount, 0);
        EXPECT_EQ(g.FirstHintPiece.X, -1);
        EXPECT_EQ(g.SecondHintPiece.Y, -1);
        EXPECT_FALSE(g.BorderOnly);
        EXPECT_EQ(g.PlayTime, 0.0f);
        SYSTEMTIME zero{};
        EXPECT_EQ(0, std::memcmp(&g.LastPlayDate, &zero, sizeof zero)) << "a missing date reads as zeros";
        EXPECT_EQ(s.GetWidgetOffset().X, 0.0f);
    }
    // A state built from the empty settings group takes the same defaults.
    CPuzzleState empty(CSettingsGroup::GetEmpty());
    EXPECT_EQ(empty.GetGameState().ImageTool.Size, 2);
}

TEST(PuzzleStateElement, ReadingRules) {
    struct Case {
        const char* attributes;
        bool imageEnable;
        int pieceAmount;
        Vector<int> firstHint;
        int year, month, day, second;
    } cases[] = {
        {"image_enable=\"false\"", false, 0, {-1, -1}, 0, 0, 0, 0},
        {"image_enable=\"True\"", false, 0, {-1, -1}, 0, 0, 0, 0},
        {"image_enable=\"\" piece_amount=\"\"", false, 0, {-1, -1}, 0, 0, 0, 0},
        {"image_enable=\"true\" piece_amount=\"42\"", true, 42, {-1, -1}, 0, 0, 0, 0},
        {"piece_amount=\"4x\"", true, 0, {-1, -1}, 0, 0, 0, 0},
        {"first_hint_piece=\"3 4\"", true, 0, {3, 4}, 0, 0, 0, 0},
        {"first_hint_piece=\"\"", true, 0, {0, 0}, 0, 0, 0, 0},
        {"first_hint_piece=\"7\"", true, 0, {7, 0}, 0, 0, 0, 0},
        {"last_play_date=\"2024 5\"", true, 0, {-1, -1}, 2024, 5, 0, 0},
        {"last_play_date=\"2024 5 6 7 8 9\"", true, 0, {-1, -1}, 2024, 5, 6, 9},
        {"last_play_date=\"garbage\"", true, 0, {-1, -1}, 0, 0, 0, 0},
    };
    // Only the exact lowercase "true" reads as true: "True" and "" read as false, while a missing
    // image_enable keeps its default of true. A number with trailing letters, such as "4x", reads
    // as 0.
    for (const Case& c : cases) {
        CSettings tree;
        std::string body = std::string("<puzzle_state><game_state ") + c.attributes + "/></puzzle_state>";
        CPuzzleState s(Parse(tree, body, L"puzzle_state"));
        const CGameState& g = s.GetGameState();
        EXPECT_EQ(g.ImageTool.Enable, c.imageEnable) << c.attributes;
        EXPECT_EQ(g.PieceAmount, c.pieceAmount) << c.attributes;
        // A missing first_hint_piece keeps the default (-1, -1), but a present one fills any
        // missing part with 0: "" gives (0, 0) and "7" gives (7, 0).
        EXPECT_EQ(g.FirstHintPiece.X, c.firstHint.X) << c.attributes;
        EXPECT_EQ(g.FirstHintPiece.Y, c.firstHint.Y) << c.attributes;
        // A short date fills only its leading fields and leaves the rest at 0, and text that does
        // not parse gives all zeros.
        EXPECT_EQ(g.LastPlayDate.wYear, c.year) << c.attributes;
        EXPECT_EQ(g.LastPlayDate.wMonth, c.month) << c.attributes;
        EXPECT_EQ(g.LastPlayDate.wDay, c.day) << c.attributes;
        EXPECT_EQ(g.LastPlayDate.wSecond, c.second) << c.attributes;
        // Day of week and milliseconds are never read, so they stay 0.
        EXPECT_EQ(g.LastPlayDate.wDayOfWeek, 0) << c.attributes;
        EXPECT_EQ(g.LastPlayDate.wMilliseconds, 0) << c.attributes;
    }
}

// The play timer resumes from the stored time: one it cannot count on starts at 0.
TEST(PuzzleStateElement, PlayTimesThatCannotBeCountedOnStartAtZero) {
    const std::pair<const char*, float> cases[] = {
        {"1500.5", 1500.5f}, {"inf", 0.0f}, {"-inf", 0.0f}, {"nan", 0.0f}, {"1e999", 0.0f}, {"-5", 0.0f}, {"", 0.0f},
    };
    for (const auto& c : cases) {
        CSettings tree;
        std::string body = std::string("<puzzle_state><game_state play_time=\"") + c.first + "\"/></puzzle_state>";
        CPuzzleState s(Parse(tree, body, L"puzzle_state"));
        EXPECT_EQ(s.GetGameState().PlayTime, c.second) << c.first;
    }
}

TEST(PuzzleStateElement, ImageOffsetFromOlderFiles) {
    struct Case {
        const char* attributes;
        Vector<float> tool, image;
    } cases[] = {
        // Written twice by older versions: the tool's first, then the toolbar's.
        {"image_offset=\"10 20\" image_offset=\"30 40\"", {10, 20}, {30, 40}},
        {"image_offset=\"10 20\"", {10, 20}, {10, 20}},
        {"", {100, 100}, {100, 100}},
        {"image_offset=\"10 20\" image_panel_offset=\"5 6\" image_offset=\"30 40\"", {10, 20}, {5, 6}},
        {"image_panel_offset=\"\"", {100, 100}, {0, 0}},
    };
    // One image_offset sets both offsets, and an image_panel_offset wins over a second
    // image_offset. An empty image_panel_offset gives (0, 0) while the tool keeps its default of
    // (100, 100).
    for (const Case& c : cases) {
        CSettings tree;
        std::string body = std::string("<puzzle_state><game_state ") + c.attributes + "/></puzzle_state>";
        CPuzzleState s(Parse(tree, body, L"puzzle_state"));
        const CGameState& g = s.GetGameState();
        EXPECT_EQ(g.ImageTool.Offset.X, c.tool.X) << c.attributes;
        EXPECT_EQ(g.ImageTool.Offset.Y, c.tool.Y) << c.attributes;
        EXPECT_EQ(g.ImageOffset.X, c.image.X) << c.attributes;
        EXPECT_EQ(g.ImageOffset.Y, c.image.Y) << c.attributes;
    }
}

TEST(PuzzleStateElement, CloneDropsTheSaveNameAndOwnsItsTables) {
    CPuzzleStatePtr original = FullState();
    // GenerateGrid fills the cut's node table, so there is a table for the clone to copy.
    original->GetCut().GenerateGrid(1024, 768);
    ASSERT_FALSE(original->GetCut().GetNodeTable().empty());
    CPuzzleStatePtr clone = original->Clone();
    EXPECT_TRUE(clone->GetSaveFileName().empty());
    EXPECT_EQ(clone->GetRefCount(), 1);
    // The save name is copied back only so that ExpectSameState can compare every other field.
    clone->SetSaveFileName(original->GetSaveFileName());
    ExpectSameState(*original, *clone);
    EXPECT_EQ(clone->GetCut().GetTabTableA(), original->GetCut().GetTabTableA());
    // Clearing the original's grid leaves the clone's node table full, which shows that the clone
    // owns its own tables.
    original->GetCut().ClearGrid();
    EXPECT_FALSE(clone->GetCut().GetNodeTable().empty());

    // The plain copy constructor keeps the save name, unlike Clone.
    CPuzzleState copy(*clone);
    EXPECT_EQ(copy.GetSaveFileName(), original->GetSaveFileName()) << "a plain copy keeps the name";
}

TEST(PuzzleStateElement, DateText) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDayOfWeek = 4;
    t.wDay = 29;
    t.wHour = 0;
    t.wMinute = 7;
    t.wSecond = 59;
    t.wMilliseconds = 999;
    // Day of week and milliseconds are left out, and fields are not zero-padded, so minute 7 is
    // written as "7".
    EXPECT_EQ(kesta::DateToString(t), L"2024 2 29 0 7 59");
    EXPECT_EQ(kesta::DateToString(SYSTEMTIME{}), L"0 0 0 0 0 0");
}

TEST(PuzzleStateDate, TheMainScriptFillsTheDate) {
    CPuzzleStatePtr state(new CPuzzleState(CSettingsGroup::GetEmpty()));
    state->GetGameState().LastPlayDate.wYear = 1999;
    // No main Lua host exists yet, so nothing is called and no error is reported.
    state->UpdateLastPlayDate();  // no main host: the date stays
    EXPECT_EQ(state->GetGameState().LastPlayDate.wYear, 1999);

    // The capture is set up before the host, so it records the report for the missing function.
    testsupport::ErrorCapture errors;
    velm::lua::CLua lua(L"main", false);
    state->UpdateLastPlayDate();  // no function: reported, the date stays
    EXPECT_EQ(state->GetGameState().LastPlayDate.wYear, 1999);
    ASSERT_EQ(errors.Reports().size(), 1u);
    EXPECT_EQ(errors.Reports()[0].second, L"CallLuaFunction: error - can't find function game.GetDataTime.");

    ASSERT_TRUE(lua.Run("game = {} function game.GetDataTime(t) t.wYear = 2030 t.wMonth = 1 t.wDay = 2 "
                        "t.wHour = 3 t.wMinute = 4 t.wSecond = 5 t.wMilliseconds = 6 end"));
    // Once the function exists, every field it sets is copied into the date, milliseconds
    // included, and no new report is made.
    state->UpdateLastPlayDate();
    const SYSTEMTIME& d = state->GetGameState().LastPlayDate;
    EXPECT_EQ(d.wYear, 2030);
    EXPECT_EQ(d.wMonth, 1);
    EXPECT_EQ(d.wDay, 2);
    EXPECT_EQ(d.wSecond, 5);
    EXPECT_EQ(d.wMilliseconds, 6);
    EXPECT_EQ(errors.Reports().size(), 1u);
    // The call leaves nothing behind on the Lua stack.
    EXPECT_EQ(lua_gettop(lua.GetState()), 0);
}

} // namespace
