#pragma once
// Helpers of the puzzle tests: plain pieces over in-memory surfaces, a fresh
// "cut" of one-piece groups, and the game settings installed for a test.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "core/settings.h"
#include "game/game_settings.h"
#include "game/puzzle.h"
#include "graphics/surface.h"

namespace puzzletest {

using velm::graphics::CSurface;

// Makes pieces whose piece image is a w x h surface with a filled pixel buffer.
// The surfaces live as long as the maker: make it before the pieces.
class PieceMaker {
public:
    using Opaque = std::function<bool(int x, int y)>;

    kesta::CPuzzlePiecePtr Make(int column, int row, float x, float y, int w, int h,
                                const Opaque& opaque = [](int, int) { return true; }) {
        m_surfaces.emplace_back(new CSurface(w, h, CSurface::PF_A8R8G8B8, 0));
        CSurface* s = m_surfaces.back().get();
        s->CreateBuffer();
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) s->GetBuffer()[py * w + px] = opaque(px, py) ? 0xFF336699u : 0x00FFFFFFu;
        kesta::CPuzzlePiecePtr piece(new kesta::CPuzzlePiece(column, row, velm::misc::Vector<float>(x, y)));
        piece->AddImage(s, kesta::CPuzzlePiece::ImagePiece);
        return piece;
    }
    // A surface the caller fills and hands to pieces.
    CSurface* Surface(int w, int h) {
        m_surfaces.emplace_back(new CSurface(w, h, CSurface::PF_A8R8G8B8, 0));
        return m_surfaces.back().get();
    }

    // One group per cell of a columns x rows grid, as a fresh cut leaves a
    // puzzle (10 x 10 pixel pieces laid out by cell).
    void Cut(kesta::CPuzzle& puzzle, int columns, int rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                kesta::CCompositePuzzlePiecePtr g(new kesta::CCompositePuzzlePiece);
                g->Add(Make(c, r, float(c * 10), float(r * 10), 10, 10));
                puzzle.Add(g);
            }
    }

private:
    std::list<std::unique_ptr<CSurface>> m_surfaces;
};

// Parses XML text and installs it as the game's settings while alive.
struct GameSettings {
    velm::core::CSettings tree;
    explicit GameSettings(const std::string& body) {
        std::string xml = "<?xml version=\"1.0\"?>" + body;
        EXPECT_TRUE(tree.ParseXml(xml.data(), int(xml.size())));
        kesta::SetSettingsRoot(&tree);
    }
    ~GameSettings() { kesta::SetSettingsRoot(nullptr); }
};

// The cells of a group's pieces as "c,r c,r ...", in element order.
inline std::string Cells(const kesta::CCompositePuzzlePiece& g) {
    std::string out;
    for (const kesta::CPuzzlePiecePtr& p : g.GetElements())
        out += (out.empty() ? "" : " ") + std::to_string(p->GetColumn()) + "," + std::to_string(p->GetRow());
    return out;
}

} // namespace puzzletest
