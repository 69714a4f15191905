#pragma once
// A bitmap font: glyph cells in a font texture, advances, kerning and metrics.
#include <map>
#include <string>

#include "misc/geometry.h"

namespace velm { namespace graphics {

class CSurface;
struct CAnimatedTexture;

struct CFont {
    struct CGlyph {
        CGlyph() = default;

        // Offset added to the pen before this glyph when it follows `previous` (0 when none).
        int GetKerning(wchar_t previous) const {
            auto it = Kerning.find(previous);
            return it == Kerning.end() ? 0 : it->second;
        }

        int Advance = 0;                        // pen move after the glyph, before the symbol gap
        int X = 0, Y = 0, Width = 0, Height = 0;  // the cell in the font texture's picture
        float U0 = 0, V0 = 0, U1 = 0, V1 = 0;   // the cell's texture coordinates in its surface
        std::map<wchar_t, int> Kerning;         // preceding character -> offset
        CSurface* Surface = nullptr;
        float PixelX = 0, PixelY = 0, PixelWidth = 0, PixelHeight = 0;  // the cell in the surface
    };

    CFont() = default;

    // Glyph of a character, null when the font has none.
    const CGlyph* FindGlyph(wchar_t c) const {
        auto it = Glyphs.find(c);
        return it == Glyphs.end() ? nullptr : &it->second;
    }

    // Width of one unwrapped line, exactly as the text layout measures it.
    int GetStringWidth(const std::wstring& text) const;
    int GetStringWidth(const wchar_t* text, int length) const;

    // Places every glyph's cell in the texture's tiles; run after the glyphs and the texture are set.
    bool BindGlyphs();

    // Height of a glyph cell and of a line box.
    int GetLineHeight() const { return PaddingTop + PixHeight + PaddingBottom; }
    // Distance from one line's top to the next.
    int GetLinePitch() const { return PixHeight + LineSpacing; }
    // Baseline distance from the top of a line box.
    int GetBaseline() const { return PixHeight - Descent; }
    // Underline row from the top of a line box: just under the baseline, inside the box.
    int GetUnderlineOffset() const {
        const int y = GetBaseline() + 2;
        return y < GetLineHeight() - 1 ? y : GetLineHeight() - 1;
    }

    std::wstring Id;
    std::map<wchar_t, CGlyph> Glyphs;
    int PixHeight = 0;
    int SpaceWidth = 0;
    int LineSpacing = 0;
    int SymbolGap = 0;
    int Descent = 0;  // PixHeight less the properties file's baseline
    int PaddingLeft = 0, PaddingRight = 0, PaddingTop = 0, PaddingBottom = 0;
    Color FontColor = Color(255, 255, 255, 255);
    const CAnimatedTexture* Texture = nullptr;  // not owned; its first frame holds the cells
};

}} // namespace velm::graphics
