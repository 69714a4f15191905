/*
 * Builds a font that needs no graphics device, for tests that measure text: a blank 256 by 256
 * surface wrapped in a one-frame animated texture, with one glyph for each code from 33 to 126
 * laid out on a grid of cells. The constructor binds the glyphs and fails the running test if
 * binding returns false.
 */
#pragma once
// A fixed-pitch font for measuring (no device): every printable ASCII
// character advances 10 pixels, lines are 20 pixels high.
#include <gtest/gtest.h>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/texture.h"

namespace guitest {

struct FixedFont {
    static const int kAdvance = 10;
    static const int kHeight = 20;

    FixedFont() : surface(256, 256, velm::graphics::CSurface::PF_A8R8G8B8, 0) {
        velm::graphics::CAnimatedTexture::CFrame frame;
        frame.Texture = velm::graphics::CTexture(&surface);
        texture.Frames.push_back(frame);
        texture.Width = texture.Height = 256;
        font.Id = L"fixed";
        font.PixHeight = kHeight;
        font.SpaceWidth = kAdvance;
        int cell = 0;
        for (wchar_t c = 33; c < 127; ++c, ++cell) {
            velm::graphics::CFont::CGlyph g;
            g.Advance = kAdvance;
            // Cells run 24 to a row, so cell 24 (code 57) starts at (0, 20); the 94 glyphs fill
            // four rows and end inside the texture.
            g.X = (cell % 24) * 10;
            g.Y = (cell / 24) * 20;
            g.Width = kAdvance;
            g.Height = kHeight;
            font.Glyphs[c] = g;
        }
        font.Texture = &texture;
        EXPECT_TRUE(font.BindGlyphs());
    }
    velm::graphics::CSurface surface;
    velm::graphics::CAnimatedTexture texture;
    velm::graphics::CFont font;
};

} // namespace guitest
