/*
 * Measures text widths from glyph advances, kerning and the symbol gap. It also binds each glyph
 * to the tile of the font texture's first frame that holds its cell, filling the glyph's surface,
 * pixel position and texture coordinates. BindGlyphs must run after the glyphs are read and the
 * texture is set, and it adds the space and line-feed glyphs last.
 */
#include "graphics/font.h"

#include <cwchar>

#include "core/log_client.h"
#include "graphics/animated_texture.h"
#include "graphics/surface.h"
#include "graphics/texture.h"

namespace velm { namespace graphics {

int CFont::GetStringWidth(const std::wstring& text) const {
    return GetStringWidth(text.c_str(), int(text.size()));
}

int CFont::GetStringWidth(const wchar_t* text, int length) const {
    if (!text) return 0;
    // Every kerning pair counts, the last one too, so that this agrees with the layout.
    int pen = 0;
    wchar_t previous = 0;
    // A character without a glyph adds no width, but it still becomes the previous character for
    // the next kerning lookup.
    for (int i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (const CGlyph* g = FindGlyph(c)) {
            pen += g->GetKerning(previous);
            pen += g->Advance + SymbolGap;
        }
        previous = c;
    }
    return pen;
}

bool CFont::BindGlyphs() {
    const CTexture* frame = Texture ? Texture->GetTexture(0.0f) : nullptr;
    if (!frame) {
        core::GetGraphicsLog().LogFormat(core::CLogClient::Error, L"Font '%ls' has no texture", Id.c_str());
        return false;
    }
    const CTexture::CTile* first = frame->GetTile(0);
    if (!first) return false;

    for (auto& entry : Glyphs) {
        CGlyph& g = entry.second;
        const CTexture::CTile* found = nullptr;
        for (const auto& t : frame->GetTiles()) {
            // The first tile that wholly contains the glyph cell wins. A cell that straddles two
            // tiles matches none, and the whole binding fails.
            if (t.X <= g.X && t.Y <= g.Y && t.X + t.Width >= g.X + g.Width && t.Y + t.Height >= g.Y + g.Height) {
                found = &t;
                break;
            }
        }
        if (!found) {
            core::GetGraphicsLog().LogFormat(core::CLogClient::Error, L"Character '%lc' do not found in font '%ls'",
                                             (wint_t)entry.first, Id.c_str());
            return false;
        }
        g.Surface = found->GetSurface();
        // The cell's offset inside the tile is added to the tile's place in its surface: a glyph
        // at X 130 in a tile that starts at X 128 and sits at PixelX 0 lands at PixelX 2.
        g.PixelX = float(g.X + found->PixelX - found->X);
        g.PixelY = float(g.Y + found->PixelY - found->Y);
        g.PixelWidth = float(g.Width);
        g.PixelHeight = float(g.Height);
        const int sw = g.Surface ? g.Surface->GetWidth() : 0;
        const int sh = g.Surface ? g.Surface->GetHeight() : 0;
        if (sw > 0 && sh > 0) {
            g.U0 = g.PixelX / float(sw);
            g.V0 = g.PixelY / float(sh);
            g.U1 = (g.PixelX + float(g.Width)) / float(sw);
            g.V1 = (g.PixelY + float(g.Height)) / float(sh);
        } else {
            g.U0 = g.V0 = g.U1 = g.V1 = 0;
        }
    }

    // The space always advances by the font's space width, and a line feed not at all.
    CGlyph blank;
    blank.Surface = first->GetSurface();
    blank.Advance = SpaceWidth;
    Glyphs[L' '] = blank;
    blank.Advance = 0;
    Glyphs[L'\n'] = blank;
    return true;
}

}} // namespace velm::graphics
