#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/renderer.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/piece_cutter.h"
#include "game/piece_cutting.h"
#include "game/piece_images.h"
#include "game/puzzle_piece.h"
#include "memory_surfaces.h"
#include "support/test_support.h"

using kesta::CPuzzlePiece;
using velm::graphics::Color;
using velm::graphics::CSurface;
using velm::misc::Vector;

namespace {

using gametest::MemorySurfaces;

const char* kTemplate =
    "<curve_coefficient size_increase_power=\"0.1\" skew_power=\"0.4\">"
    "<point x=\"0.22\" y=\"0.0\"/><point x=\"0.44\" y=\"-0.02\"/><point x=\"0.40\" y=\"0.08\"/>"
    "<point x=\"0.30\" y=\"0.19\"/><point x=\"0.35\" y=\"0.29\"/><point x=\"0.50\" y=\"0.29\"/>"
    "<point x=\"0.65\" y=\"0.29\"/><point x=\"0.70\" y=\"0.19\"/><point x=\"0.60\" y=\"0.08\"/>"
    "<point x=\"0.56\" y=\"-0.02\"/><point x=\"0.78\" y=\"0.0\"/></curve_coefficient>";

// A picture whose every pixel has its own colour: (x, y, x ^ y) mixed, opaque.
uint32_t PicturePixel(int x, int y) {
    return 0xFF000000u | (uint32_t(x * 7 & 0xFF) << 16) | (uint32_t(y * 5 & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
}

class PieceCutting : public ::testing::Test {
protected:
    velm::core::CSettings tree;
    MemorySurfaces factory;
    velm::core::CResourceManager manager;
    CSurface* picture = nullptr;

    void SetUp() override {
        manager.SetSurfaceFactory(&factory);
        kesta::SetResourceManager(&manager);
        Constants(2, "");
    }
    void TearDown() override {
        if (picture) picture->RemoveUse();
        kesta::SetResourceManager(nullptr);
        kesta::SetSettingsRoot(nullptr);
    }

    void Constants(int shadow, const std::string& extraDraw, const char* curve = kTemplate) {
        std::string xml = "<?xml version=\"1.0\"?><Constants>"
                          "<puzzle_piece max_piece_amount=\"1000\" min_side_size=\"10\"/>" +
                          std::string(curve) + "<draw shadow_size=\"" + std::to_string(shadow) + "\">" + extraDraw +
                          "</draw></Constants>";
        kesta::SetSettingsRoot(nullptr);
        tree.~CSettings();
        new (&tree) velm::core::CSettings();
        ASSERT_TRUE(tree.ParseXml(xml.data(), int(xml.size())));
        kesta::SetSettingsRoot(&tree);
    }
    const velm::core::CSettingsGroup& SizeClass(const wchar_t* name) {
        return kesta::GetConstantsSettings().GetChild(L"draw").GetChild(name);
    }

    // The picture lives on the device alone, as a loaded picture does.
    void MakePicture(int w, int h, uint32_t (*pixel)(int, int) = PicturePixel) {
        picture = manager.CreateSurface(unsigned(w), unsigned(h), CSurface::PF_A8R8G8B8, false);
        ASSERT_TRUE(picture);
        picture->AddUse();  // held by its texture in the game
        picture->CreateBuffer();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture->GetBuffer()[y * w + x] = pixel(x, y);
        picture->CommitBits();
        picture->DropBuffer();
    }

    struct Cut {
        std::unique_ptr<kesta::CCutParameter> parameter;
        std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
    };
    Cut CutAll(int columns, int rows, int seed, const velm::core::CSettingsGroup& sizeClass) {
        Cut cut;
        cut.parameter.reset(new kesta::CCutParameter(false, seed, 0.2f, 1.0f, 0, 0));
        kesta::CPuzzleCurveBuilder builder(cut.parameter.get(), picture->GetWidth(), picture->GetHeight());
        cut.parameter->SetGrid(columns, rows);
        kesta::CutAllPieces(sizeClass, columns, rows, picture, &builder,
                            [&](CPuzzlePiece* piece, int, int) { cut.pieces.push_back(piece); });
        return cut;
    }

    static std::vector<uint32_t> Pixels(const CPuzzlePiece& piece, int key) {
        CSurface* s = piece.GetImageSurface(key);
        if (!s) return {};
        const bool made = !s->HasBuffer();
        if (made) {
            s->CreateBuffer();
            s->LoadBuffer();  // what the device shows
        }
        std::vector<uint32_t> p(s->GetBuffer(), s->GetBuffer() + size_t(s->GetWidth()) * s->GetHeight());
        if (made) s->DropBuffer();
        return p;
    }
    // An image's own pixels, read from the device through its texture's tile, wherever
    // the tile lies in its surface.
    static std::vector<uint32_t> ImagePixels(const CPuzzlePiece& piece, int key) {
        const velm::graphics::CImage* image = piece.GetImage(key);
        const velm::graphics::CAnimatedTexture* texture = image ? image->GetTexture() : nullptr;
        if (!texture || texture->Frames.empty() || !texture->Frames[0].Texture.GetTile(0)) return {};
        const velm::graphics::CTexture::CTile& tile = *texture->Frames[0].Texture.GetTile(0);
        CSurface* s = tile.GetSurface();
        CSurface copy(s->GetWidth(), s->GetHeight(), s->GetFormat(), 0);
        copy.SetDirectDrawSurface(s->PeekDirectDrawSurface());
        if (s->PeekDirectDrawSurface()) s->PeekDirectDrawSurface()->AddRef();
        copy.CreateBuffer();
        copy.LoadBuffer();
        std::vector<uint32_t> p;
        for (int y = 0; y < tile.Height; ++y)
            for (int x = 0; x < tile.Width; ++x)
                p.push_back(copy.GetBuffer()[size_t(tile.PixelY + y) * size_t(s->GetWidth()) + size_t(tile.PixelX + x)]);
        return p;
    }
};

// A hand-made surface with a buffer and no device surface.
struct Buffer {
    CSurface s;
    Buffer(int w, int h, uint32_t fill = 0) : s(w, h, CSurface::PF_A8R8G8B8, 0) {
        s.CreateBuffer();
        std::fill(s.GetBuffer(), s.GetBuffer() + w * h, fill);
    }
    uint32_t& at(int x, int y) { return s.GetBuffer()[y * s.GetWidth() + x]; }
    // Rows of '#' (opaque, colour 0) and '.' (transparent).
    Buffer(std::initializer_list<const char*> rows)
        : Buffer(int(std::strlen(*rows.begin())), int(rows.size())) {
        int y = 0;
        for (const char* row : rows) {
            for (int x = 0; row[x]; ++x) at(x, y) = row[x] == '#' ? 0xFF000000u : 0u;
            ++y;
        }
    }
};

bool LoggedError(const testsupport::LogCapture& log, int level = velm::core::CLogClient::Error) {
    for (const auto& r : log.Records())
        if (r.channel == L"game" && r.level >= level) return true;
    return false;
}

} // namespace

// ------------------------------------------------------------ outline helpers

TEST(OutlineHelpers, NeighboursAndBackDirections) {
    const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    for (int d = 0; d < 8; ++d) {
        Vector<int> n = kesta::GetNeighbourPixel(d, 10, 20);
        EXPECT_EQ(n.X, 10 + dx[d]);
        EXPECT_EQ(n.Y, 20 + dy[d]);
        EXPECT_TRUE(kesta::GetNeighbourPixel(d + 8, 10, 20) == n);
        // A step in direction d looks back in direction d + 4.
        EXPECT_EQ(kesta::GetBackDirection(Vector<int>(10, 20), n), (d + 4) % 8) << d;
    }
    // Far steps: by the signs alone.
    EXPECT_EQ(kesta::GetBackDirection(Vector<int>(0, 0), Vector<int>(5, 2)), 1);
    EXPECT_EQ(kesta::GetBackDirection(Vector<int>(0, 0), Vector<int>(-5, -2)), 5);
    EXPECT_EQ(kesta::GetBackDirection(Vector<int>(0, 0), Vector<int>(0, 9)), 2);
    EXPECT_EQ(kesta::GetBackDirection(Vector<int>(0, 0), Vector<int>(-9, 0)), 4);
}

TEST(OutlineHelpers, NextOutlinePixelSearchesClockwiseAfterTheBackDirection) {
    Buffer b = Buffer({"#.#", ".#.", "..."});
    Vector<int> next;
    // From the centre looking back west (0): north-west (1) comes first.
    ASSERT_TRUE(kesta::FindNextOutlinePixel(b.s, 0, 1, 1, next));
    EXPECT_TRUE(next == Vector<int>(0, 0));
    ASSERT_TRUE(kesta::FindNextOutlinePixel(b.s, 1, 1, 1, next));
    EXPECT_TRUE(next == Vector<int>(2, 0));
    // Alpha below 255 is not opaque; outside the surface neither.
    b.at(0, 0) = 0xFE000000u;
    b.at(2, 0) = 0;
    EXPECT_FALSE(kesta::FindNextOutlinePixel(b.s, 0, 1, 1, next));
    EXPECT_TRUE(next == Vector<int>(0, 0));
}

TEST(OutlineHelpers, CornerWalkFindsTheNextCornerAndIsBounded) {
    Buffer b = Buffer({"........", "........", "..####..", "..####..", "..####..", "..####..",
                                 "........", "........"});
    Vector<int> corner;
    ASSERT_TRUE(kesta::FindNextOutlineCorner(b.s, 7, 2, 2, corner));
    EXPECT_TRUE(corner == Vector<int>(5, 2));
    ASSERT_TRUE(kesta::FindNextOutlineCorner(b.s, 0, 5, 2, corner));
    EXPECT_TRUE(corner == Vector<int>(5, 5));
    // The walk needs moves along the edge: with no step left it gives up.
    long long budget = 0;
    EXPECT_FALSE(kesta::FindNextOutlineCorner(b.s, 7, 2, 2, corner, &budget));
    EXPECT_TRUE(corner == Vector<int>(0, 0));
    // A lone pixel has nowhere to go.
    Buffer lone = Buffer({"...", ".#.", "..."});
    EXPECT_FALSE(kesta::FindNextOutlineCorner(lone.s, 7, 1, 1, corner));
}

TEST(OutlineHelpers, AlphaRampValues) {
    Buffer source(6, 3, 0xC0123456u), target(6, 3, 0);
    struct Case {
        bool flag;
        Vector<int> start, end;
        std::vector<uint32_t> alphas;  // from the start
    } cases[] = {
        {true, {1, 1}, {2, 1}, {42, 127}},
        {false, {1, 1}, {2, 1}, {149, 191}},
        {true, {3, 0}, {3, 0}, {127}},
        {false, {3, 0}, {3, 0}, {0xC0}},  // the source's own alpha
        {true, {5, 2}, {5, 0}, {31, 95, 159}},
        {false, {4, 0}, {0, 0}, {138, 159, 181, 202, 223}},
    };
    for (const Case& c : cases) {
        std::fill(target.s.GetBuffer(), target.s.GetBuffer() + 18, 0u);
        kesta::DrawAlphaRamp(target.s, source.s, c.flag, c.start, c.end);
        const int n = int(c.alphas.size());
        const int sx = c.end.X > c.start.X ? 1 : c.end.X < c.start.X ? -1 : 0;
        const int sy = c.end.Y > c.start.Y ? 1 : c.end.Y < c.start.Y ? -1 : 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t p = target.at(c.start.X + i * sx, c.start.Y + i * sy);
            EXPECT_EQ(p >> 24, c.alphas[size_t(i)]) << c.flag << " i=" << i;
            EXPECT_EQ(p & 0xFFFFFFu, 0x123456u);
        }
        int written = 0;
        for (int i = 0; i < 18; ++i) written += target.s.GetBuffer()[i] != 0;
        EXPECT_EQ(written, n);
    }
    // Off one line, or partly outside: nothing outside is touched, nothing crashes.
    std::fill(target.s.GetBuffer(), target.s.GetBuffer() + 18, 0u);
    kesta::DrawAlphaRamp(target.s, source.s, true, Vector<int>(0, 0), Vector<int>(2, 2));
    kesta::DrawAlphaRamp(target.s, source.s, true, Vector<int>(4, 1), Vector<int>(9, 1));
    EXPECT_EQ(target.at(0, 0), 0u);
    EXPECT_NE(target.at(5, 1), 0u);
}

TEST(OutlineHelpers, LightBandTakesPixelsBelowTransparentOnes) {
    Buffer source = Buffer({"......", ".####.", ".####.", ".#..#.", ".####.", "######"});
    source.at(0, 5) = 0x01000000u;  // any alpha but 0 counts
    Buffer target(6, 6, 0xDEADBEEFu);
    kesta::FillLightBand(target.s, source.s, Color(10, 20, 30, 40), 0, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool shows = source.at(x, y) >> 24;
            const bool aboveClear = y < 2 || (source.at(x, y - 2) >> 24) == 0;
            EXPECT_EQ(target.at(x, y), shows && aboveClear ? 0x280A141Eu : 0u) << x << "," << y;
        }
}

TEST(OutlineHelpers, RepairFillsTheNotchBesideACounterClockwiseTurn) {
    Buffer mask = Buffer({"##....", "##....", "######", "######"});
    Buffer cell(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) cell.at(x, y) = PicturePixel(x, y);
    EXPECT_TRUE(kesta::RepairOutline(mask.s, cell.s, Vector<int>(0, 0)));
    EXPECT_EQ(mask.at(2, 1), cell.at(2, 1));  // the notch above the diagonal step
    EXPECT_EQ(mask.at(3, 1), 0u);
    EXPECT_EQ(mask.at(3, 0), 0u);
    // A start without an opaque neighbour ends the trace at once.
    Buffer lone = Buffer({"#..", "..#", ".##"});
    EXPECT_FALSE(kesta::RepairOutline(lone.s, cell.s, Vector<int>(0, 0)));
    EXPECT_FALSE(kesta::RepairOutline(mask.s, cell.s, Vector<int>(4, 0)));  // not opaque
}

TEST(OutlineHelpers, OnePixelNotchIsFilledAndItsCornersKept) {
    Buffer mask = Buffer({"#.#", "###"});
    Buffer edge = Buffer({"#.#", "###"});
    Buffer cell(3, 2, 0xFF405060u);
    EXPECT_TRUE(kesta::SmoothOutlineEdges(mask.s, edge.s, cell.s, Vector<int>(0, 0)));
    EXPECT_EQ(edge.at(1, 0), 0xFF405060u);
    EXPECT_EQ(edge.at(2, 0) >> 24, 255u);
    EXPECT_EQ(edge.at(0, 0) >> 24, 255u);
}

TEST(OutlineHelpers, SmoothingSoftensAStaircase) {
    Buffer mask = Buffer({"........", "#.......", "####....", "########", "########"});
    Buffer edge = Buffer({"........", "#.......", "####....", "########", "########"});
    Buffer cell(8, 5, 0xFF808080u);
    EXPECT_TRUE(kesta::SmoothOutlineEdges(mask.s, edge.s, cell.s, Vector<int>(0, 1)));
    // Opaque pixels stay opaque; some of the step's outside pixels now show partly.
    int soft = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t a = edge.at(x, y) >> 24;
            if (mask.at(x, y) >> 24) EXPECT_EQ(a, 255u) << x << "," << y;
            else if (a) {
                ++soft;
                EXPECT_LT(a, 255u);
            }
        }
    EXPECT_GT(soft, 0);
    Buffer lone = Buffer({"#..", "..#", ".##"});
    EXPECT_FALSE(kesta::SmoothOutlineEdges(lone.s, edge.s, cell.s, Vector<int>(0, 0)));
}

TEST(CellOutline, SidesJoinClockwiseWithLinesOnTheBorderAndBeziersInside) {
    kesta::CurveTemplate tmpl;
    tmpl.xs = {0.22f, 0.44f, 0.40f, 0.30f, 0.35f, 0.50f, 0.65f, 0.70f, 0.60f, 0.56f, 0.78f};
    tmpl.ys = {0.0f, -0.02f, 0.08f, 0.19f, 0.29f, 0.29f, 0.29f, 0.19f, 0.08f, -0.02f, 0.0f};
    const int n = int(tmpl.xs.size());
    kesta::CCutParameter cut(false, 9, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&cut, 300, 200, tmpl);
    cut.SetGrid(3, 2);
    std::vector<POINT> pts;
    std::vector<BYTE> types;

    // The first cell: up the left border from its lower-left corner, right along the top,
    // then its two inner sides as Bezier groups.
    ASSERT_TRUE(kesta::BuildCellOutline(builder, 0, 0, pts, types));
    ASSERT_EQ(pts.size(), size_t(2 + 2 + 2 * (n + 2)));  // two border sides, two inner ones
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_GT(pts[0].y, 0);
    EXPECT_EQ(types[1], PT_LINETO);
    EXPECT_EQ(pts[1].x, 0);
    EXPECT_EQ(pts[1].y, 0);
    EXPECT_EQ(types[2], PT_LINETO);
    EXPECT_EQ(types[3], PT_LINETO);
    EXPECT_EQ(pts[3].y, 0);
    for (int side = 0; side < 2; ++side) {
        const size_t first = 4 + size_t(side) * size_t(n + 2);
        EXPECT_EQ(types[first], PT_LINETO);
        for (size_t i = first + 1; i < first + size_t(n + 2); ++i)
            EXPECT_EQ(types[i] & ~PT_CLOSEFIGURE, PT_BEZIERTO) << i;
        EXPECT_EQ((n + 1) % 3, 0) << "whole Bezier groups";
    }
    EXPECT_EQ(types.back(), PT_BEZIERTO | PT_CLOSEFIGURE);
    EXPECT_EQ(pts.back().x, pts[0].x);
    EXPECT_EQ(pts.back().y, pts[0].y);

    // One cell: the picture's rectangle, all lines.
    cut.SetGrid(1, 1);
    ASSERT_TRUE(kesta::BuildCellOutline(builder, 0, 0, pts, types));
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_EQ(types[0], PT_MOVETO);
    for (size_t i = 1; i + 1 < types.size(); ++i) EXPECT_EQ(types[i], PT_LINETO);
    EXPECT_EQ(types.back(), PT_LINETO | PT_CLOSEFIGURE);
    for (const POINT& p : pts) {
        EXPECT_TRUE(p.x == 0 || p.x == 300);
        EXPECT_TRUE(p.y == 0 || p.y == 200);
    }
}

// ------------------------------------------------------------ the cut piece's images

TEST_F(PieceCutting, ImagesOfAHandMadePiece) {
    Constants(1, "<plain/><glow><blur radius=\"1\" vector=\"0 0\" k=\"2\" color=\"0\"/></glow>");
    CSurface* f = manager.CreateSurface(3, 3, CSurface::PF_A8R8G8B8, false);
    ASSERT_TRUE(f);
    f->CreateBuffer();
    for (int i = 0; i < 9; ++i) f->GetBuffer()[i] = 0xFF5A5A5Au;  // 90 in each channel
    f->GetBuffer()[0] = 0x80102030u;                               // alpha 128, (16, 32, 48)
    f->CommitBits();

    boost::intrusive_ptr<CPuzzlePiece> plain(new CPuzzlePiece(SizeClass(L"plain"), f, 2, 1, 7, 9));
    EXPECT_EQ(plain->GetColumn(), 2);
    EXPECT_EQ(plain->GetRow(), 1);
    EXPECT_EQ(plain->GetPosition().X, 7.0f);
    EXPECT_EQ(plain->GetPosition().Y, 9.0f);
    for (int key = -3; key <= 3; ++key) ASSERT_TRUE(plain->GetImage(key)) << key;
    const auto piece = Pixels(*plain, CPuzzlePiece::ImagePiece);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Pixels(*plain, r), piece) << "no light passes: lit equals the piece";
    const auto silhouette = Pixels(*plain, CPuzzlePiece::ImageSilhouette);
    EXPECT_EQ(silhouette[0], 0x80FFFFFFu);
    EXPECT_EQ(silhouette[4], 0xFFFFFFFFu);
    // Shadow radius 1, in place: the first pixel averages its clamped window over 9.
    const auto shadow = Pixels(*plain, CPuzzlePiece::ImageShadow);
    EXPECT_EQ(shadow[0] >> 24, (128u + 255u * 3u) / 9u);
    EXPECT_EQ(shadow[0] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(plain->GetOpaquePixelCount(), 9);
    const Color avg = plain->GetAverageColor();
    EXPECT_EQ(avg.Red, (16 + 8 * 90) / 9);
    EXPECT_EQ(avg.Alpha, (128 + 8 * 255) / 9);

    // Light of (0, 0): every non-zero pixel spreads trunc(2 * trunc(90 / 9)) = 20 per channel.
    boost::intrusive_ptr<CPuzzlePiece> glow(new CPuzzlePiece(SizeClass(L"glow"), f, 0, 0, 0, 0));
    const auto lit = Pixels(*glow, 0);
    // The first pixel (blue 48) adds 2 * trunc(48 / 9) = 10 where it reaches.
    EXPECT_EQ(lit[4] & 0xFF, std::min(255u, 90u + 8 * 20u + 10u));  // centre: all nine
    EXPECT_EQ(lit[8] & 0xFF, 90u + 4 * 20u);                       // far corner: four, the first not among them
    EXPECT_EQ(lit[8] >> 24, 255u);
    EXPECT_EQ(lit[0] >> 24, 128u);
}

TEST_F(PieceCutting, AverageColourOfAUniformPieceAndTheWholePicture) {
    Constants(0, "<plain/>");
    MakePicture(40, 30, [](int, int) { return 0xFF204060u; });
    Cut cut = CutAll(1, 1, 5, SizeClass(L"plain"));
    ASSERT_EQ(cut.pieces.size(), 1u);
    ASSERT_TRUE(cut.pieces[0]);
    const CPuzzlePiece& p = *cut.pieces[0];
    // One cell: the whole picture rectangle, every pixel fully opaque, no margin.
    EXPECT_EQ(p.GetSize().X, 40);
    EXPECT_EQ(p.GetSize().Y, 30);
    EXPECT_EQ(p.GetPosition().X, 0.0f);
    EXPECT_EQ(p.GetPosition().Y, 0.0f);
    EXPECT_EQ(p.GetOpaquePixelCount(), 1200);
    EXPECT_EQ(p.GetAverageColor().Red, 32);
    EXPECT_EQ(p.GetAverageColor().Green, 64);
    EXPECT_EQ(p.GetAverageColor().Blue, 96);
    EXPECT_EQ(p.GetAverageColor().Alpha, 255);
    // With no margin the shadow equals the piece image.
    EXPECT_EQ(Pixels(p, CPuzzlePiece::ImageShadow), Pixels(p, CPuzzlePiece::ImagePiece));
    for (uint32_t px : Pixels(p, CPuzzlePiece::ImagePiece)) ASSERT_EQ(px, 0xFF204060u);
}

// ------------------------------------------------------------ cutting a picture

TEST_F(PieceCutting, PiecesCoverThePictureWithItsColoursAndOverlapOnlyAtTheirEdges) {
    const int W = 120, H = 90, shadow = 3;
    Constants(shadow, "<small><blur radius=\"1\" vector=\"2 2\" k=\"1\" color=\"#255 255 255 255\"/>"
                      "<blur radius=\"1\" vector=\"-2 -2\" k=\"-1\" color=\"#255 255 255 255\"/></small>");
    MakePicture(W, H);
    for (auto grid : {std::make_pair(4, 3), std::make_pair(5, 4), std::make_pair(1, 1)}) {
        const int cols = grid.first, rows = grid.second;
        Cut cut = CutAll(cols, rows, 1234, SizeClass(L"small"));
        ASSERT_EQ(cut.pieces.size(), size_t(cols * rows));
        std::vector<int> fully(size_t(W * H), 0), shown(size_t(W * H), 0);
        for (size_t i = 0; i < cut.pieces.size(); ++i) {
            ASSERT_TRUE(cut.pieces[i]) << i;
            const CPuzzlePiece& p = *cut.pieces[i];
            EXPECT_EQ(p.GetColumn(), int(i) % cols);
            EXPECT_EQ(p.GetRow(), int(i) / cols);
            const int pw = p.GetSize().X, ph = p.GetSize().Y;
            const int px = int(p.GetPosition().X), py = int(p.GetPosition().Y);
            const auto pixels = Pixels(p, CPuzzlePiece::ImagePiece);
            ASSERT_EQ(pixels.size(), size_t(pw * ph));
            // The margin is transparent, and the trimmed piece touches it on every side.
            int minX = pw, maxX = -1, minY = ph, maxY = -1;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    const uint32_t v = pixels[size_t(y * pw + x)];
                    if (!(v >> 24)) continue;
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                    const int gx = px + x, gy = py + y;
                    ASSERT_TRUE(gx >= 0 && gy >= 0 && gx < W && gy < H) << i;
                    EXPECT_EQ(v & 0xFFFFFFu, PicturePixel(gx, gy) & 0xFFFFFFu) << i << " at " << gx << "," << gy;
                    if ((v >> 24) == 255) ++fully[size_t(gy * W + gx)];
                    ++shown[size_t(gy * W + gx)];
                }
            EXPECT_EQ(minX, shadow);
            EXPECT_EQ(minY, shadow);
            EXPECT_EQ(maxX, pw - 1 - shadow);
            EXPECT_EQ(maxY, ph - 1 - shadow);
            EXPECT_GT(p.GetOpaquePixelCount(), 0);
            // Every image has the piece image's size.
            for (int key = -2; key <= 3; ++key) {
                CSurface* s = p.GetImageSurface(key);
                ASSERT_TRUE(s) << key;
                EXPECT_EQ(s->GetWidth(), pw);
                EXPECT_EQ(s->GetHeight(), ph);
            }
        }
        for (int i = 0; i < W * H; ++i) ASSERT_GE(fully[size_t(i)], 1) << "pixel " << i % W << "," << i / W;
        // Where two pieces show, each is within a few pixels of its own edge.
        for (const auto& piece : cut.pieces) {
            const CPuzzlePiece& p = *piece;
            const int pw = p.GetSize().X, ph = p.GetSize().Y;
            const int px = int(p.GetPosition().X), py = int(p.GetPosition().Y);
            const auto pixels = Pixels(p, CPuzzlePiece::ImagePiece);
            auto clear = [&](int x, int y) {
                return x < 0 || y < 0 || x >= pw || y >= ph || (pixels[size_t(y * pw + x)] >> 24) < 255;
            };
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    if (!(pixels[size_t(y * pw + x)] >> 24) || shown[size_t((py + y) * W + px + x)] < 2) continue;
                    bool nearEdge = false;
                    for (int dy = -3; dy <= 3 && !nearEdge; ++dy)
                        for (int dx = -3; dx <= 3 && !nearEdge; ++dx) nearEdge = clear(x + dx, y + dy);
                    EXPECT_TRUE(nearEdge) << "overlap deep inside piece " << p.GetColumn() << "," << p.GetRow();
                }
        }
        // Lit images are the piece lightened at the upper left and shaded at the lower right.
        const CPuzzlePiece& first = *cut.pieces[0];
        EXPECT_NE(Pixels(first, 0), Pixels(first, CPuzzlePiece::ImagePiece));
    }
}

TEST_F(PieceCutting, SameSeedSizeAndConstantsGiveIdenticalPieces) {
    Constants(2, "<small><blur radius=\"1\" vector=\"1 1\" k=\"1\" color=\"#255 255 255 255\"/></small>");
    MakePicture(90, 60);
    Cut a = CutAll(3, 2, 77, SizeClass(L"small"));
    Cut b = CutAll(3, 2, 77, SizeClass(L"small"));
    Cut other = CutAll(3, 2, 78, SizeClass(L"small"));
    ASSERT_EQ(a.pieces.size(), 6u);
    bool differs = false;
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        ASSERT_TRUE(a.pieces[i] && b.pieces[i] && other.pieces[i]);
        EXPECT_TRUE(a.pieces[i]->GetPosition() == b.pieces[i]->GetPosition());
        for (int key = -3; key <= 3; ++key) EXPECT_EQ(Pixels(*a.pieces[i], key), Pixels(*b.pieces[i], key)) << key;
        differs |= Pixels(*a.pieces[i], -3) != Pixels(*other.pieces[i], -3);
    }
    EXPECT_TRUE(differs) << "another seed cuts other tabs";
}

TEST_F(PieceCutting, ThePictureIsReadBackOncePerCut) {
    MakePicture(60, 40);
    const int before = factory.created;
    {
        kesta::CPictureBufferHold hold(picture);
        ASSERT_TRUE(picture->HasBuffer());
        // Pixels changed in the held buffer are the ones cut: nothing reads the device again.
        picture->GetBuffer()[0] = 0xFF010203u;
        Cut cut = CutAll(2, 2, 3, SizeClass(L"none"));
        ASSERT_TRUE(cut.pieces[0]);
        EXPECT_EQ(Pixels(*cut.pieces[0], -3)[size_t(2 * cut.pieces[0]->GetSize().X + 2)], 0xFF010203u);
    }
    EXPECT_FALSE(picture->HasBuffer()) << "the hold drops the buffer it made";
    EXPECT_GT(factory.created, before);
}

TEST_F(PieceCutting, FailuresGiveNoPieceAndAreLogged) {
    MakePicture(60, 40);
    kesta::CCutParameter parameter(false, 1, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&parameter, 60, 40);
    parameter.SetGrid(2, 2);
    {
        testsupport::LogCapture log;
        kesta::SetResourceManager(nullptr);
        EXPECT_EQ(kesta::CutPuzzlePiece(SizeClass(L"none"), 0, 0, picture, &builder), nullptr);
        kesta::SetResourceManager(&manager);
        CSurface* none = nullptr;
        EXPECT_EQ(kesta::CutPuzzlePiece(SizeClass(L"none"), 0, 0, none, &builder), nullptr);
        EXPECT_EQ(kesta::CutPuzzlePiece(SizeClass(L"none"), 0, 0, picture, nullptr), nullptr);
        EXPECT_TRUE(LoggedError(log));
    }
    // The piece image's surface failing (the scratch images live in memory alone).
    {
        testsupport::LogCapture log;
        factory.failAfter = 0;
        EXPECT_EQ(kesta::CutPuzzlePiece(SizeClass(L"none"), 1, 1, picture, &builder), nullptr);
        factory.failAfter = -1;
        EXPECT_TRUE(LoggedError(log));
    }
    // The piece's other images failing: the piece image stands in for them.
    {
        testsupport::LogCapture log;
        factory.failAfter = 1;
        boost::intrusive_ptr<CPuzzlePiece> p(kesta::CutPuzzlePiece(SizeClass(L"none"), 1, 0, picture, &builder));
        factory.failAfter = -1;
        ASSERT_TRUE(p);
        for (int key = -2; key <= 3; ++key) EXPECT_EQ(p->GetImageSurface(key), p->GetImageSurface(-3)) << key;
        EXPECT_TRUE(LoggedError(log));
    }
    // Collected surfaces of the failed attempts do not pile up.
    manager.CollectUnusedResources();
    EXPECT_LT(manager.GetSurfaceCount(), 12u);
}

TEST_F(PieceCutting, CellsWithoutPixelsGiveNoPiece) {
    // Four by four over three by three pixels: some cells have no area at all.
    MakePicture(3, 3);
    testsupport::LogCapture log;
    Cut cut = CutAll(4, 4, 1, SizeClass(L"none"));
    ASSERT_EQ(cut.pieces.size(), 16u);
    int made = 0;
    for (const auto& p : cut.pieces) {
        if (!p) continue;
        ++made;
        EXPECT_GT(p->GetSize().X, 0);
        EXPECT_GT(p->GetSize().Y, 0);
    }
    EXPECT_LT(made, 16);
    EXPECT_GT(made, 0);
    EXPECT_TRUE(LoggedError(log));
}

TEST_F(PieceCutting, NegativeShadowSizeMeansNoMargin) {
    Constants(-4, "");
    MakePicture(40, 30);
    Cut cut = CutAll(1, 1, 1, SizeClass(L"none"));
    ASSERT_TRUE(cut.pieces[0]);
    EXPECT_EQ(cut.pieces[0]->GetSize().X, 40);
    EXPECT_EQ(cut.pieces[0]->GetPosition().X, 0.0f);
}

// The pixels of a whole cut with the game's constants, fixed once: any change to the
// making of pieces (order of work, where images live, threads) must give the same images.
TEST_F(PieceCutting, CutWithTheGameConstantsKeepsItsPixels) {
    velm::core::CSettings constants;
    ASSERT_TRUE(constants.LoadXml(testsupport::SourcePath(L"data/properties/constants.xml")));
    kesta::SetSettingsRoot(&constants);
    MakePicture(170, 130);
    const auto& draw = kesta::GetConstantsSettings().GetChild(L"draw");
    // Small pieces light a band of one pixel; a large class lights a wider band.
    const struct {
        const wchar_t* sizeClass;
        int columns, rows;
        uint64_t hash;
    } cases[] = {{L"small", 7, 5, 0xb87fb2e94e06116cull}, {L"large", 2, 2, 0x3ca566d55a951280ull}};
    for (const auto& c : cases) {
        Cut cut = CutAll(c.columns, c.rows, 4242, draw.GetChild(c.sizeClass));
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) {
            for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
        };
        for (const auto& p : cut.pieces) {
            ASSERT_TRUE(p);
            mix(uint64_t(int64_t(p->GetPosition().X))), mix(uint64_t(int64_t(p->GetPosition().Y)));
            mix(uint64_t(p->GetSize().X)), mix(uint64_t(p->GetSize().Y));
            mix(uint64_t(p->GetOpaquePixelCount()));
            const Color a = p->GetAverageColor();
            mix(uint64_t(a.Red)), mix(uint64_t(a.Green)), mix(uint64_t(a.Blue)), mix(uint64_t(a.Alpha));
            for (int key = -3; key <= 3; ++key)
                for (uint32_t px : ImagePixels(*p, key)) mix(px);
        }
        EXPECT_EQ(h, c.hash) << std::hex << "0x" << h << " for " << std::string(c.sizeClass, c.sizeClass + 5);
    }
    kesta::SetSettingsRoot(nullptr);
}

// ------------------------------------------------------------ the cutter

// The cutter gives, cell by cell and in cell order, the pieces CutPuzzlePiece gives, with
// their images packed into a few shared surfaces, whatever the time budget: every image
// that is drawn has the same pixels. The piece image, drawn nowhere, shares the upright lit
// image's tile (same size, same alpha for the hit tests); pieces that never turn share it
// for every turn as well.
TEST_F(PieceCutting, CutterMakesTheSamePiecesInCellOrder) {
    Constants(3, "<small><blur radius=\"1\" vector=\"2 2\" k=\"1\" color=\"#255 255 255 255\"/>"
                 "<blur radius=\"1\" vector=\"-2 -2\" k=\"-1\" color=\"#255 255 255 255\"/></small>");
    MakePicture(150, 110);
    const int columns = 6, rows = 4;
    Cut one = CutAll(columns, rows, 99, SizeClass(L"small"));
    kesta::CCutParameter parameter(false, 99, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&parameter, 150, 110);
    parameter.SetGrid(columns, rows);
    for (bool turns : {true, false}) {
        for (double budget : {0.0, 1e6}) {
            const int surfacesBefore = factory.created;
            std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
            int calls = 0;
            {
                kesta::CPieceCutter cutter(SizeClass(L"small"), picture, &builder, columns, rows, turns);
                EXPECT_EQ(cutter.GetCellCount(), columns * rows);
                bool more = true;
                while (more) {
                    const size_t before = pieces.size();
                    more = cutter.Cut(budget, pieces);
                    ++calls;
                    // Every call makes at least one piece; a budget of nothing makes just one.
                    ASSERT_GT(pieces.size(), before);
                    if (budget == 0) {
                        EXPECT_EQ(pieces.size(), before + 1);
                    }
                    EXPECT_EQ(cutter.GetCutCount(), int(pieces.size()));
                }
                EXPECT_EQ(cutter.Cut(budget, pieces), false) << "nothing left";
            }
            EXPECT_EQ(calls, budget == 0 ? columns * rows : 1);
            ASSERT_EQ(pieces.size(), one.pieces.size());
            // The shared surfaces read back once each.
            struct Sheets {
                std::map<CSurface*, std::vector<uint32_t>> read;
                std::vector<uint32_t> Pixels(const CPuzzlePiece& piece, int key) {
                    const auto& tile = *piece.GetImage(key)->GetTexture()->Frames[0].Texture.GetTile(0);
                    CSurface* s = tile.GetSurface();
                    std::vector<uint32_t>& all = read[s];
                    if (all.empty()) {
                        CSurface copy(s->GetWidth(), s->GetHeight(), s->GetFormat(), 0);
                        s->PeekDirectDrawSurface()->AddRef();
                        copy.SetDirectDrawSurface(s->PeekDirectDrawSurface());
                        copy.CreateBuffer();
                        copy.LoadBuffer();
                        all.assign(copy.GetBuffer(), copy.GetBuffer() + size_t(s->GetWidth()) * s->GetHeight());
                    }
                    std::vector<uint32_t> p;
                    for (int y = 0; y < tile.Height; ++y)
                        for (int x = 0; x < tile.Width; ++x)
                            p.push_back(all[size_t(tile.PixelY + y) * size_t(s->GetWidth()) + size_t(tile.PixelX + x)]);
                    return p;
                }
            } sheets;
            for (size_t i = 0; i < pieces.size(); ++i) {
                ASSERT_TRUE(pieces[i] && one.pieces[i]) << i;
                const CPuzzlePiece& a = *pieces[i];
                const CPuzzlePiece& b = *one.pieces[i];
                EXPECT_EQ(a.GetColumn(), int(i) % columns);
                EXPECT_EQ(a.GetRow(), int(i) / columns);
                EXPECT_TRUE(a.GetPosition() == b.GetPosition());
                EXPECT_TRUE(a.GetSize() == b.GetSize());
                EXPECT_EQ(a.GetOpaquePixelCount(), b.GetOpaquePixelCount());
                EXPECT_EQ(a.GetAverageColor().Red, b.GetAverageColor().Red);
                const auto tileOf = [](const CPuzzlePiece& p, int key) {
                    const auto& t = *p.GetImage(key)->GetTexture()->Frames[0].Texture.GetTile(0);
                    return std::make_tuple(t.GetSurface(), t.PixelX, t.PixelY, t.Width, t.Height);
                };
                for (int key = -3; key <= 3; ++key) {
                    const bool upright = key == CPuzzlePiece::ImagePiece || (!turns && key > 0);
                    if (upright) {
                        ASSERT_TRUE(tileOf(a, key) == tileOf(a, 0)) << "piece " << i << " image " << key;
                        continue;
                    }
                    ASSERT_EQ(sheets.Pixels(a, key), ImagePixels(b, key)) << "piece " << i << " image " << key;
                }
                // The upright lit image carries the piece image's alpha.
                const std::vector<uint32_t> lit = ImagePixels(b, 0), own = ImagePixels(b, CPuzzlePiece::ImagePiece);
                ASSERT_EQ(lit.size(), own.size());
                for (size_t k = 0; k < lit.size(); ++k) ASSERT_EQ(lit[k] >> 24, own[k] >> 24) << i;
                // The hit tests hit where the piece image shows, and only there.
                const std::vector<uint32_t> shown = sheets.Pixels(a, CPuzzlePiece::ImagePiece);
                const int x0 = int(a.GetPosition().X), y0 = int(a.GetPosition().Y);
                const int w = a.GetSize().X, h = a.GetSize().Y;
                for (int y = y0 - 1; y <= y0 + h; y += 3)
                    for (int x = x0 - 1; x <= x0 + w; ++x) {
                        const int px = x - x0, py = y - y0;
                        const bool opaque = px >= 0 && py >= 0 && px < w && py < h && shown[size_t(py * w + px)] >> 24;
                        ASSERT_EQ(a.HitTest(x, y), opaque) << i << " at " << x << "," << y;
                        ASSERT_EQ(b.HitTest(x, y), opaque) << i << " at " << x << "," << y;
                    }
                EXPECT_EQ(a.IsOpaqueInRect(x0, y0, 4, 4), b.IsOpaqueInRect(x0, y0, 4, 4));
            }
            // Two shared surfaces, their pixels let go once uploaded (the hit tests keep a
            // mask): the piece and lit images, whose transparent borders overlap, and the rest.
            EXPECT_EQ(factory.created - surfacesBefore, 2) << turns;
            EXPECT_FALSE(pieces[0]->GetImageSurface(CPuzzlePiece::ImagePiece)->HasBuffer());
            EXPECT_FALSE(pieces[0]->GetImageSurface(CPuzzlePiece::ImageShadow)->HasBuffer());
        }
    }
}

TEST_F(PieceCutting, CutterGivesNullForCellsWithoutAPiece) {
    MakePicture(3, 3);
    kesta::CCutParameter parameter(false, 1, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&parameter, 3, 3);
    parameter.SetGrid(4, 4);
    Cut one = CutAll(4, 4, 1, SizeClass(L"none"));
    std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
    {
        testsupport::LogCapture log;
        kesta::CPieceCutter cutter(SizeClass(L"none"), picture, &builder, 4, 4);
        while (cutter.Cut(1e6, pieces)) {
        }
        EXPECT_TRUE(LoggedError(log));
    }
    ASSERT_EQ(pieces.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(bool(pieces[i]), bool(one.pieces[i])) << i;

    // Without a resource manager every cell is logged and gives nothing.
    testsupport::LogCapture log;
    kesta::SetResourceManager(nullptr);
    pieces.clear();
    {
        kesta::CPieceCutter cutter(SizeClass(L"none"), picture, &builder, 2, 2);
        while (cutter.Cut(1e6, pieces)) {
        }
    }
    kesta::SetResourceManager(&manager);
    ASSERT_EQ(pieces.size(), 4u);
    for (const auto& p : pieces) EXPECT_FALSE(p);
    EXPECT_TRUE(LoggedError(log));
}

// A cutter let go of halfway leaves the pieces made so far whole.
TEST_F(PieceCutting, CutterStoppedHalfwayKeepsItsPieces) {
    MakePicture(200, 150);
    kesta::CCutParameter parameter(false, 5, 0.2f, 1.0f, 0, 0);
    kesta::CPuzzleCurveBuilder builder(&parameter, 200, 150);
    parameter.SetGrid(10, 8);
    std::vector<boost::intrusive_ptr<CPuzzlePiece>> pieces;
    {
        kesta::CPieceCutter cutter(SizeClass(L"none"), picture, &builder, 10, 8);
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(cutter.Cut(0, pieces));
    }
    ASSERT_EQ(pieces.size(), 5u);
    for (const auto& p : pieces) {
        ASSERT_TRUE(p);
        EXPECT_FALSE(ImagePixels(*p, CPuzzlePiece::ImagePiece).empty());
    }
}

namespace {

// An image of one colour placed in an atlas.
struct Placed {
    CSurface* surface;
    int x, y, w, h;
    uint32_t fill;
};

} // namespace

// Sheets pack images one pixel apart, start a new sheet when full, and give an image
// larger than a sheet a surface of its own.
TEST_F(PieceCutting, AtlasPacksImagesApartAndUploadsThem) {
    std::vector<Placed> placed;
    {
        kesta::CPieceAtlas atlas(manager, CSurface::PF_A8R8G8B8, 16);
        const int sizes[][2] = {{5, 4}, {6, 6}, {4, 3}, {7, 2}, {16, 5}, {8, 8}, {9, 9}, {20, 3}, {3, 3}};
        uint32_t fill = 0xFF000001u;
        for (const auto& s : sizes) {
            std::vector<uint32_t> pixels(size_t(s[0] * s[1]), fill);
            int x = -1, y = -1;
            CSurface* surface = atlas.Place(pixels.data(), s[0], s[1], false, x, y);
            ASSERT_TRUE(surface);
            surface->AddUse();  // as a piece's tile would
            placed.push_back({surface, x, y, s[0], s[1], fill++});
        }
        EXPECT_EQ(placed[7].surface->GetWidth(), 20) << "too wide for a sheet: a surface of its own";
        EXPECT_EQ(placed[7].x, 0);
        EXPECT_EQ(atlas.GetSurfaceCount(), 4);
        EXPECT_EQ(atlas.GetPlacedPixels(), 20 + 36 + 12 + 14 + 80 + 64 + 81 + 60 + 9);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        ASSERT_LE(p.x + p.w, p.surface->GetWidth());
        ASSERT_LE(p.y + p.h, p.surface->GetHeight());
        for (size_t j = 0; j < i; ++j) {
            const Placed& q = placed[j];
            if (q.surface != p.surface) continue;
            const bool apart = p.x >= q.x + q.w + 1 || q.x >= p.x + p.w + 1 || p.y >= q.y + q.h + 1 || q.y >= p.y + p.h + 1;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
        EXPECT_FALSE(p.surface->HasBuffer()) << "uploaded, and the pixels let go";
    }
    // What the device holds: each image where it was placed, and nothing between them.
    for (CSurface* s : {placed[0].surface, placed[5].surface}) {
        s->CreateBuffer();
        s->LoadBuffer();
        for (int y = 0; y < s->GetHeight(); ++y)
            for (int x = 0; x < s->GetWidth(); ++x) {
                uint32_t want = 0;
                for (const Placed& p : placed)
                    if (p.surface == s && x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) want = p.fill;
                ASSERT_EQ(s->GetBuffer()[y * s->GetWidth() + x], want) << x << "," << y;
            }
        s->DropBuffer();
    }
    for (const Placed& p : placed) p.surface->RemoveUse();
}

// Told how many pieces are to come, the atlas makes a later sheet only as high as they
// need; every image still fits, a pixel apart from the others.
TEST_F(PieceCutting, AtlasSizesLaterSheetsToWhatIsLeft) {
    std::vector<Placed> placed;
    {
        kesta::CPieceAtlas atlas(manager, CSurface::PF_A8R8G8B8, 64);
        const int total = 40;
        for (int i = 0; i < total; ++i) {
            atlas.ExpectPieces(i, total);
            std::vector<uint32_t> pixels(100, 0xFF000100u + uint32_t(i));
            int x = -1, y = -1;
            CSurface* surface = atlas.Place(pixels.data(), 10, 10, false, x, y);
            ASSERT_TRUE(surface);
            surface->AddUse();
            placed.push_back({surface, x, y, 10, 10, 0xFF000100u + uint32_t(i)});
        }
        // 25 images fill the first sheet; the other 15 take four rows of five.
        EXPECT_EQ(atlas.GetSurfaceCount(), 2);
    }
    ASSERT_NE(placed.front().surface, placed.back().surface);
    EXPECT_EQ(placed.front().surface->GetHeight(), 64) << "nothing to judge the first by";
    EXPECT_EQ(placed.back().surface->GetWidth(), 64);
    EXPECT_GE(placed.back().surface->GetHeight(), 44);
    EXPECT_LT(placed.back().surface->GetHeight(), 64);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        ASSERT_LE(p.y + p.h, p.surface->GetHeight()) << i;
        for (size_t j = 0; j < i; ++j) {
            const Placed& q = placed[j];
            if (q.surface != p.surface) continue;
            EXPECT_TRUE(p.x >= q.x + q.w + 1 || q.x >= p.x + p.w + 1 || p.y >= q.y + q.h + 1 || q.y >= p.y + p.h + 1)
                << i << " and " << j;
        }
    }
    CSurface* last = placed.back().surface;
    last->CreateBuffer();
    last->LoadBuffer();
    for (const Placed& p : placed) {
        if (p.surface == last) {
            EXPECT_EQ(last->GetBuffer()[size_t(p.y + 9) * 64 + size_t(p.x + 9)], p.fill);
        }
    }
    last->DropBuffer();
    for (const Placed& p : placed) p.surface->RemoveUse();
}

// Images with transparent rings overlap only where both are transparent: every image
// reads back as placed, keeps a transparent pixel around what it shows, and such images
// take fewer sheets than images that show up to their edge.
TEST_F(PieceCutting, AtlasOverlapsTransparentBordersOnly) {
    struct Image {
        int w, h, rings;
        std::vector<uint32_t> pixels;
        CSurface* surface = nullptr;
        int x = 0, y = 0;
    };
    std::vector<Image> images;
    uint32_t colour = 0xFF102030u;
    // Rings of 4 (the game's pieces), a plain one between them, rings of 1 (too few to share).
    const int shapes[][3] = {{12, 12, 4}, {13, 11, 4}, {12, 12, 0}, {11, 14, 4}, {10, 10, 1},
                             {12, 13, 4}, {14, 12, 4}, {12, 12, 4}, {11, 11, 4}, {13, 13, 4}};
    for (int round = 0; round < 2; ++round)
        for (const auto& s : shapes) {
            Image im;
            im.w = s[0], im.h = s[1], im.rings = s[2];
            im.pixels.assign(size_t(im.w * im.h), 0u);
            for (int y = im.rings; y < im.h - im.rings; ++y)
                for (int x = im.rings; x < im.w - im.rings; ++x) im.pixels[size_t(y * im.w + x)] = colour++;
            images.push_back(im);
        }
    int surfaces = 0;
    {
        kesta::CPieceAtlas atlas(manager, CSurface::PF_A8R8G8B8, 32);
        for (Image& im : images) {
            im.surface = atlas.Place(im.pixels.data(), im.w, im.h, false, im.x, im.y);
            ASSERT_TRUE(im.surface);
            im.surface->AddUse();
        }
        surfaces = atlas.GetSurfaceCount();
    }
    // A pixel apart and without overlap, the 16 bordered images would take four sheets and
    // the other four one more.
    EXPECT_LE(surfaces, 4);
    std::map<CSurface*, std::vector<uint32_t>> sheets;
    for (const Image& im : images) {
        std::vector<uint32_t>& all = sheets[im.surface];
        if (all.empty()) {
            im.surface->CreateBuffer();
            im.surface->LoadBuffer();
            all.assign(im.surface->GetBuffer(), im.surface->GetBuffer() + 32 * 32);
            im.surface->DropBuffer();
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& im = images[i];
        ASSERT_LE(im.x + im.w, 32);
        ASSERT_LE(im.y + im.h, 32);
        const std::vector<uint32_t>& all = sheets[im.surface];
        for (int y = -1; y <= im.h; ++y)
            for (int x = -1; x <= im.w; ++x) {
                const int sx = im.x + x, sy = im.y + y;
                if (sx < 0 || sy < 0 || sx >= 32 || sy >= 32) continue;
                const bool inside = x >= 0 && y >= 0 && x < im.w && y < im.h;
                ASSERT_EQ(all[size_t(sy * 32 + sx)], inside ? im.pixels[size_t(y * im.w + x)] : 0u)
                    << "image " << i << " at " << x << "," << y;
            }
    }
    for (const Image& im : images) im.surface->RemoveUse();
}

// Sheets hold no copy of their pixels in memory: the images placed reach the surface at
// each commit and when the queue of waiting images is full, while the sheet stays open
// for more, and nothing between them is left uncleared.
TEST_F(PieceCutting, AtlasWritesPlacedImagesAtEachCommitWithoutABuffer) {
    std::vector<Placed> placed;
    auto readBack = [](CSurface* s) {
        std::vector<uint32_t> all;
        s->CreateBuffer();
        s->LoadBuffer();
        all.assign(s->GetBuffer(), s->GetBuffer() + size_t(s->GetWidth()) * size_t(s->GetHeight()));
        s->DropBuffer();
        return all;
    };
    auto expectHolds = [&](CSurface* s, size_t count) {
        const std::vector<uint32_t> all = readBack(s);
        for (int y = 0; y < s->GetHeight(); ++y)
            for (int x = 0; x < s->GetWidth(); ++x) {
                uint32_t want = 0;
                for (size_t i = 0; i < count; ++i) {
                    const Placed& p = placed[i];
                    if (p.surface == s && x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h) want = p.fill;
                }
                ASSERT_EQ(all[size_t(y) * size_t(s->GetWidth()) + size_t(x)], want) << x << "," << y << " of " << count;
            }
    };
    {
        kesta::CPieceAtlas atlas(manager, CSurface::PF_A8R8G8B8, 512);
        // Images of 40000 pixels: the second one finds the queue full enough to write the first.
        const int sizes[][2] = {{200, 200}, {180, 220}, {100, 90}, {250, 160}, {60, 70}};
        uint32_t fill = 0xFF0000A1u;
        for (size_t i = 0; i < 5; ++i) {
            std::vector<uint32_t> pixels(size_t(sizes[i][0] * sizes[i][1]), fill);
            int x = -1, y = -1;
            CSurface* surface = atlas.Place(pixels.data(), sizes[i][0], sizes[i][1], false, x, y);
            ASSERT_TRUE(surface);
            surface->AddUse();
            EXPECT_FALSE(surface->HasBuffer()) << "the sheet keeps no copy of its pixels";
            placed.push_back({surface, x, y, sizes[i][0], sizes[i][1], fill++});
            if (i == 2) {
                // Written straight into the surface, and counted once there, so
                // that pictures drawn of the sheet before are drawn again.
                const unsigned written = velm::graphics::CRenderer::GetWriteGeneration();
                atlas.Commit();
                expectHolds(surface, 3);
                EXPECT_GT(velm::graphics::CRenderer::GetWriteGeneration(), written);
            }
        }
        EXPECT_EQ(atlas.GetSurfaceCount(), 1);
        atlas.Commit();
        expectHolds(placed[0].surface, 5);
        // A commit with nothing new leaves the sheet as it is.
        const unsigned written = velm::graphics::CRenderer::GetWriteGeneration();
        atlas.Commit();
        expectHolds(placed[0].surface, 5);
        EXPECT_EQ(velm::graphics::CRenderer::GetWriteGeneration(), written) << "nothing written, nothing to draw again";
    }
    expectHolds(placed[0].surface, 5);
    for (const Placed& p : placed) p.surface->RemoveUse();
}
