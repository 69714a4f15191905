// The interface skin shipped in data/: the shapes the widgets cut the images into.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "graphics/image_readers.h"
#include "support/test_support.h"

namespace {

struct SkinImage {
    std::wstring group, file;
    int width = 0, height = 0;
};

std::map<std::wstring, SkinImage> LoadSkin() {
    std::map<std::wstring, SkinImage> images;
    velm::core::CSettings tree;
    EXPECT_TRUE(tree.LoadXml(testsupport::SourcePath(L"data/properties/resources/resources.xml")));
    for (const auto& group : tree.GetChild(L"Resources").GetChildren())
        for (const auto& image : group->GetChildren()) {
            SkinImage& s = images[image->GetValue(L"id")];
            s.group = group->GetValue(L"id");
            s.file = image->GetValue(L"file");
            EXPECT_TRUE(velm::graphics::GetImageFileSize(testsupport::SourcePath(L"data/" + s.file), &s.width, &s.height))
                << s.file;
        }
    return images;
}

} // namespace

TEST(SkinData, StripsAndLinePiecesDivideEvenly) {
    const std::map<std::wstring, SkinImage> skin = LoadSkin();
    ASSERT_FALSE(skin.empty());
    // Buttons, tabs and scroll-bar parts are strips of four states side by side.
    for (const wchar_t* id : {L"gui_button", L"gui_button_primary", L"gui_tab", L"gui_scroll_up", L"gui_scroll_down",
                              L"gui_scroll_thumb", L"gui_dock_sort", L"gui_dock_options", L"gui_dock_exit",
                              L"gui_dock_hint", L"gui_picture_small", L"gui_picture_medium", L"gui_picture_big",
                              L"gui_picture_close", L"gui_delete_save", L"gui_app_close", L"gui_app_windowed",
                              L"gui_app_minimize"}) {
        SCOPED_TRACE(id);
        auto it = skin.find(id);
        ASSERT_NE(it, skin.end());
        EXPECT_EQ(it->second.width % 4, 0);
        EXPECT_GT(it->second.width / 4, 2);
    }
    // The table's grid: 15 pieces, each losing a pixel column on both sides.
    auto lines = skin.find(L"gui_table_lines");
    ASSERT_NE(lines, skin.end());
    EXPECT_EQ(lines->second.width % 15, 0);
    EXPECT_GE(lines->second.width / 15, 4);
}

TEST(SkinData, PointerAndLoadingScreenComeWithTheFirstGroup) {
    // The group "load" is loaded before the loading screen opens; the rest later.
    const std::map<std::wstring, SkinImage> skin = LoadSkin();
    for (const wchar_t* id : {L"gui_cursors_pointer", L"gui_cursors_hand", L"gui_cursors_text", L"gui_loading_back",
                              L"gui_logo"}) {
        SCOPED_TRACE(id);
        auto it = skin.find(id);
        ASSERT_NE(it, skin.end());
        EXPECT_EQ(it->second.group, L"load");
    }
    // Full-screen pictures are drawn at the design size.
    for (const wchar_t* id : {L"gui_loading_back", L"gui_menu_back", L"gui_table_back"}) {
        SCOPED_TRACE(id);
        auto it = skin.find(id);
        ASSERT_NE(it, skin.end());
        EXPECT_EQ(it->second.width, 1024);
        EXPECT_EQ(it->second.height, 768);
    }
}

// The table draws its frame inside its rectangle, where its rows end: the frame's lines
// (corners, the outer lines of the junctions, borders) run along the pieces' outer edges,
// so that no row shows past the frame and the last row ends on it; the separators and
// the crossing, drawn across the row and column boundaries, keep their lines centred.
TEST(SkinData, TheTableFramesLinesLieOnThePiecesOuterEdges) {
    const std::map<std::wstring, SkinImage> skin = LoadSkin();
    auto lines = skin.find(L"gui_table_lines");
    ASSERT_NE(lines, skin.end());
    velm::graphics::ImageBuffer strip;
    ASSERT_TRUE(velm::graphics::LoadImageFile(testsupport::SourcePath(L"data/" + lines->second.file), false, &strip));
    struct Free {
        velm::graphics::ImageBuffer& b;
        ~Free() { b.Free(); }
    } release{strip};
    const int piece = strip.width / 15, w = piece - 2, h = strip.height;
    // The rows (or columns) of a piece, as the table draws it, that hold any drawn pixel.
    auto drawn = [&](int index, bool columns) {
        std::vector<bool> any(size_t(columns ? w : h), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (strip.pixels[size_t(y) * size_t(strip.width) + size_t(1 + index * piece + x)] >> 24)
                    any[size_t(columns ? x : y)] = true;
        return any;
    };
    // The line of a border: only its few rows next to the edge are drawn.
    auto expectAtEdge = [&](int index, bool columns, bool farSide, const char* what) {
        const std::vector<bool> any = drawn(index, columns);
        const int n = int(any.size());
        for (int i = 0; i < n; ++i) {
            const int fromEdge = farSide ? n - 1 - i : i;
            if (fromEdge >= n / 3) {
                EXPECT_FALSE(any[size_t(i)]) << what << ": drawn " << fromEdge << " in from the edge";
            }
        }
        EXPECT_TRUE(any[size_t(farSide ? n - 1 : 0)]) << what << ": nothing on its edge";
    };
    expectAtEdge(9, false, false, "top border");
    expectAtEdge(10, false, true, "bottom border");
    expectAtEdge(11, true, false, "left border");
    expectAtEdge(12, true, true, "right border");
    // A separator's line: in the middle, clear of both edges.
    for (int index : {13, 14}) {
        const std::vector<bool> any = drawn(index, index == 14);
        EXPECT_FALSE(any.front()) << index;
        EXPECT_FALSE(any.back()) << index;
    }
}
