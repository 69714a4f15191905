// cut_demo: cuts a catalogue picture into pieces the way the game does and writes each
// piece's images as PNG files, plus the pieces put back together (composed.png) and
// spread apart on a table (spread.png), so a person can look at the result.
//
//   cut_demo [--data DIR] [--puzzle FILE] [--grid CxR] [--size-class NAME] [--seed N] [--skew K]
//            --out DIR
//
// DIR is the game's data folder (default "data"); FILE a puzzle description in it
// (default the first in properties/puzzles). The size class is a child of the `draw`
// group of the constants (default its first child).
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "graphics/renderer_surface_factory.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/cut_parameter.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/piece_cutting.h"
#include "game/puzzle_piece.h"
#include "misc/utils.h"
#include "tests/graphics/image_fixtures.h"

using velm::graphics::CSurface;

namespace {

void Usage() {
    std::fwprintf(stderr,
                  L"usage: cut_demo [--data DIR] [--puzzle FILE] [--grid CxR] [--size-class NAME] [--seed N] "
                  L"[--skew K] --out DIR\n");
}

// Returns an empty vector for a null surface. A surface without a CPU buffer gets one only for the
// copy and has it dropped again, so it is left as it was found.
std::vector<uint32_t> Pixels(CSurface* s) {
    if (!s) return {};
    const bool made = !s->HasBuffer();
    if (made) {
        s->CreateBuffer();
        s->LoadBuffer();
    }
    std::vector<uint32_t> p(s->GetBuffer(), s->GetBuffer() + size_t(s->GetWidth()) * s->GetHeight());
    if (made) s->DropBuffer();
    return p;
}

// Draws src (straight alpha) over dst at (x, y); alpha scaled by opacity, colour by tint.
void Blend(std::vector<uint32_t>& dst, int dw, int dh, const std::vector<uint32_t>& src, int sw, int sh, int x, int y,
           float opacity = 1.0f, bool black = false) {
    for (int r = 0; r < sh; ++r) {
        const int ty = y + r;
        if (ty < 0 || ty >= dh) continue;
        for (int c = 0; c < sw; ++c) {
            const int tx = x + c;
            if (tx < 0 || tx >= dw) continue;
            const uint32_t s = src[size_t(r) * sw + c];
            // Source alpha is scaled by opacity: alpha 128 at opacity 0.6 gives about 0.30.
            const float a = float(s >> 24) / 255.0f * opacity;
            // Fully transparent source pixels leave dst untouched.
            if (a <= 0.0f) continue;
            uint32_t& d = dst[size_t(ty) * dw + tx];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // With black set the source colour counts as zero, so the pixel only darkens by a;
                // this is how the shadow is drawn.
                const float sc = black ? 0.0f : float((s >> shift) & 0xFF);
                const float dc = float((d >> shift) & 0xFF);
                // Per channel out = s*a + d*(1-a), rounded: s = 200, d = 100, a = 0.5 gives 150.5
                // before the cast, which truncates it to 150. The result is always opaque.
                out |= uint32_t(sc * a + dc * (1.0f - a) + 0.5f) << shift;
            }
            d = out;
        }
    }
}

// A felt-like table: dark green with a little grain.
std::vector<uint32_t> Table(int w, int h) {
    std::vector<uint32_t> t(size_t(w) * h);
    // The generator starts from a fixed seed, so every run produces the same grain.
    uint32_t state = 12345;
    for (auto& p : t) {
        state = state * 1103515245u + 12345u;
        // The grain is in -4..4 and is added equally to all three channels around (34, 78, 52).
        const int grain = int((state >> 16) % 9) - 4;
        p = 0xFF000000u | (uint32_t(34 + grain) << 16) | (uint32_t(78 + grain) << 8) | uint32_t(52 + grain);
    }
    return t;
}

// Returns the first file FindFirstFileW reports, as a path relative to data, or an empty string
// when there is none; the empty name then fails LoadXml below.
std::wstring FirstPuzzle(const std::wstring& data) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(velm::misc::AppendPath(data, L"properties\\puzzles\\*.xml").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring name = std::wstring(L"properties\\puzzles\\") + fd.cFileName;
    FindClose(h);
    return name;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring data = L"data", puzzle, out, sizeClassName;
    // With no options, the picture is cut 6 x 4 with seed 2024 and skew 0.2.
    int columns = 6, rows = 4, seed = 2024;
    float skew = 0.2f;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        const bool more = i + 1 < argc;
        if (a == L"--data" && more) data = argv[++i];
        else if (a == L"--puzzle" && more) puzzle = argv[++i];
        else if (a == L"--out" && more) out = argv[++i];
        else if (a == L"--size-class" && more) sizeClassName = argv[++i];
        else if (a == L"--seed" && more) seed = _wtoi(argv[++i]);
        else if (a == L"--skew" && more) skew = float(_wtof(argv[++i]));
        else if (a == L"--grid" && more) {
            // Expects text such as "8x6"; fewer than two numbers or a count below 1 is a usage
            // error.
            if (std::swscanf(argv[++i], L"%dx%d", &columns, &rows) != 2 || columns < 1 || rows < 1) {
                Usage();
                return 2;
            }
        } else {
            Usage();
            return 2;
        }
    }
    if (out.empty()) {
        Usage();
        return 2;
    }
    // The output path is made absolute before the working directory changes to the data folder.
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(out.c_str(), MAX_PATH, full, nullptr)) return 1;
    out = full;
    CreateDirectoryW(out.c_str(), nullptr);
    if (!SetCurrentDirectoryW(data.c_str())) {
        std::fwprintf(stderr, L"no data folder %ls\n", data.c_str());
        return 1;
    }
    // Called with "." because the working directory is already the data folder.
    if (puzzle.empty()) puzzle = FirstPuzzle(L".");

    velm::core::CSettings constants, description;
    if (!constants.LoadXml(L"properties\\constants.xml") || !description.LoadXml(puzzle)) {
        std::fwprintf(stderr, L"cannot read properties\\constants.xml or %ls\n", puzzle.c_str());
        return 1;
    }
    // The constants become the process-wide settings root that GetConstantsSettings reads below;
    // the root is cleared before returning.
    kesta::SetSettingsRoot(&constants);
    const velm::core::CSettingsGroup& resources = description.GetChild(L"Resources", true);
    // The picture is the "file" value of the first child of the first child of Resources.
    const std::wstring pictureFile = resources.GetFirstChild().GetFirstChild().GetString(L"file");

    bench::Host host;
    host.window = bench::MakeWindow(L"cut demo");
    velm::graphics::CRenderer renderer(&host);
    // A device is needed even though nothing is shown, because surfaces are made through the
    // renderer's factory.
    if (!renderer.InitWindow(false, true, 1024, 768)) {
        std::fwprintf(stderr, L"no Direct3D device\n");
        return 1;
    }
    velm::core::CRendererSurfaceFactory factory(&renderer);
    velm::core::CResourceManager manager;
    manager.SetSurfaceFactory(&factory);
    // Game code reaches the manager through this global; it is set back to null at the end, after
    // the pieces are released.
    kesta::SetResourceManager(&manager);

    CSurface* picture = manager.LoadSurface(pictureFile, false, false);
    if (!picture) {
        std::fwprintf(stderr, L"cannot load the picture %ls\n", pictureFile.c_str());
        return 1;
    }
    picture->AddUse();  // as its texture holds it in the game
    const int W = picture->GetWidth(), H = picture->GetHeight();

    // An empty --size-class selects the first child of draw.
    const velm::core::CSettingsGroup& draw = kesta::GetConstantsSettings().GetChild(L"draw");
    const velm::core::CSettingsGroup& sizeClass =
        sizeClassName.empty() ? draw.GetFirstChild() : draw.GetChild(sizeClassName);

    kesta::CCutParameter cut(false, seed, skew, 1.0f, columns, rows);
    kesta::CPuzzleCurveBuilder builder(&cut, W, H);
    cut.SetGrid(columns, rows);

    std::vector<boost::intrusive_ptr<kesta::CPuzzlePiece>> pieces;
    // GetTickCount counts milliseconds; the unsigned subtraction stays correct even if the counter
    // wraps during the cut.
    const DWORD start = GetTickCount();
    // The callback collects each piece it is given; a piece can be null, and those are counted as
    // missing below.
    kesta::CutAllPieces(sizeClass, columns, rows, picture, &builder,
                        [&](kesta::CPuzzlePiece* piece, int, int) { pieces.push_back(piece); });
    std::wprintf(L"cut %ls (%dx%d) into %dx%d pieces in %lu ms\n", pictureFile.c_str(), W, H, columns, rows,
                 (unsigned long)(GetTickCount() - start));

    // Each entry pairs an image key with the suffix that ends its file name, so every piece yields
    // seven PNGs.
    static const struct { int key; const wchar_t* suffix; } images[] = {
        {kesta::CPuzzlePiece::ImagePiece, L""},          {kesta::CPuzzlePiece::ImageShadow, L"_shadow"},
        {kesta::CPuzzlePiece::ImageSilhouette, L"_silhouette"}, {0, L"_lit0"}, {1, L"_lit1"}, {2, L"_lit2"},
        {3, L"_lit3"}};
    const int gap = 24, border = 40;
    // The spread canvas adds a 40-pixel border and a 24-pixel gap between neighbours: a 1200 x 800
    // picture cut 6 x 4 gives 1400 x 952.
    const int sw = W + 2 * border + gap * (columns - 1), sh = H + 2 * border + gap * (rows - 1);
    std::vector<uint32_t> composed = Table(W, H), spread = Table(sw, sh);
    int missing = 0;
    for (const auto& p : pieces) {
        if (!p) {
            ++missing;
            continue;
        }
        const int w = p->GetSize().X, h = p->GetSize().Y;
        for (const auto& image : images) {
            wchar_t name[64];
            // Column and row are zero-padded, for example piece_03_01_shadow.png.
            std::swprintf(name, 64, L"piece_%02d_%02d%ls.png", p->GetColumn(), p->GetRow(), image.suffix);
            fixtures::WritePng(out + L"\\" + name, w, h, Pixels(p->GetImageSurface(image.key)));
        }
        // The piece position is used directly as picture coordinates, which is how composed.png
        // reassembles the picture.
        const int x = int(p->GetPosition().X), y = int(p->GetPosition().Y);
        const auto lit = Pixels(p->GetImageSurface(0));
        const auto shadow = Pixels(p->GetImageSurface(kesta::CPuzzlePiece::ImageShadow));
        Blend(composed, W, H, Pixels(p->GetImageSurface(kesta::CPuzzlePiece::ImagePiece)), w, h, x, y);
        // Each piece moves right by one gap per column and down by one gap per row, plus the
        // border.
        const int sx = x + border + gap * p->GetColumn(), sy = y + border + gap * p->GetRow();
        // The shadow is drawn first, offset by (4, 5), as black at 60 percent, and the lit image
        // is then drawn over it.
        Blend(spread, sw, sh, shadow, w, h, sx + 4, sy + 5, 0.6f, true);
        Blend(spread, sw, sh, lit, w, h, sx, sy);
    }
    fixtures::WritePng(out + L"\\composed.png", W, H, composed);
    fixtures::WritePng(out + L"\\spread.png", sw, sh, spread);
    std::wprintf(L"wrote %d pieces to %ls%ls\n", int(pieces.size()) - missing, out.c_str(),
                 missing ? L" (some pieces could not be cut)" : L"");
    // The pieces are released before the picture's extra use is removed and before the global
    // resource manager and settings root are cleared.
    pieces.clear();
    picture->RemoveUse();
    kesta::SetResourceManager(nullptr);
    kesta::SetSettingsRoot(nullptr);
    return missing ? 1 : 0;
}
