/*
 * Turns a font properties settings tree into a CFont. The KernPairs and KernData lists become
 * per-glyph kerning maps keyed by the preceding character, each Char child becomes a glyph with
 * its cell and advance, and the Font element's values fill the metrics. Kerning is gathered before
 * the glyphs so that each glyph can copy its map when it is made.
 */
#include "graphics/font_file.h"

#include <cwchar>
#include <cwctype>
#include <map>
#include <vector>

#include "core/log_client.h"
#include "core/settings.h"
#include "misc/value_scan.h"

namespace velm { namespace graphics {

namespace {

// Parts between blanks; an empty part (two blanks in a row, a leading blank) is an entry too.
std::vector<std::wstring> SplitAtBlanks(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(L' ', from);
        // With no further blank the rest of the text is the last part, so a trailing blank gives
        // an empty last entry.
        parts.push_back(text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos) break;
        from = at + 1;
    }
    return parts;
}

// The leading number of a text after white space; 0 without one.
int LeadingInt(const std::wstring& text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::iswspace(text[pos])) ++pos;
    int value = 0;
    if (!core::ScanInt(text.data(), text.size(), &pos, &value)) return 0;
    return value;
}

void ScanFour(const std::wstring& text, int out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    // Any entries that ScanInts does not fill keep the 0 set on the line above.
    core::ScanInts(text.data(), text.size(), out, 4);
}

} // namespace

void ReadFontProperties(const core::CSettingsGroup& document, CFont& font) {
    const core::CSettingsGroup& data = document.GetChild(L"data");
    const core::CSettingsGroup& metrics = data.GetChild(L"Font");

    // Kerning: for "AV" with -2, V moves by -2 when it follows A.
    std::map<wchar_t, std::map<wchar_t, int>> kerning;
    if (metrics.IsValue(L"KernPairs")) {
        const std::vector<std::wstring> pairs = SplitAtBlanks(metrics.GetValue(L"KernPairs"));
        std::vector<std::wstring> values =
            metrics.IsValue(L"KernData") ? SplitAtBlanks(metrics.GetValue(L"KernData")) : std::vector<std::wstring>();
        // The value list is padded with empty texts, which LeadingInt reads as 0, so a pair
        // without a value gets offset 0. Surplus values are dropped.
        values.resize(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].size() >= 2) kerning[pairs[i][1]][pairs[i][0]] = LeadingInt(values[i]);
    }

    for (const auto& child : data.GetChildren()) {
        if (child->GetId() != L"Char") continue;
        const std::wstring& code = child->GetValue(L"Code");
        if (code.size() != 1) {
            core::GetCoreLog().LogFormat(core::CLogClient::Warning,
                                         L"Font '%ls': skipped a glyph whose code \"%ls\" is not one character",
                                         font.Id.c_str(), code.c_str());
            continue;
        }
        int r[4];
        ScanFour(child->GetValue(L"Rect"), r);
        CFont::CGlyph glyph;
        glyph.X = r[0];
        glyph.Y = r[1];
        // For Rect 10 20 18 31, the cell is 8 wide and 12 high.
        glyph.Width = r[2] - r[0];       // the right edge is not part of the cell
        glyph.Height = r[3] - r[1] + 1;  // the bottom edge is
        child->ReadInt(L"Width", glyph.Advance);
        auto k = kerning.find(code[0]);
        if (k != kerning.end()) glyph.Kerning = k->second;
        // A later Char with the same code replaces the earlier glyph.
        font.Glyphs[code[0]] = glyph;
    }

    if (metrics.IsValue(L"Padding")) {
        int p[4];
        ScanFour(metrics.GetValue(L"Padding"), p);
        font.PaddingLeft = p[0];
        font.PaddingTop = p[1];
        font.PaddingRight = p[2];
        font.PaddingBottom = p[3];
    }
    int baseline = 0;
    metrics.ReadInt(L"Space", font.SpaceWidth);
    metrics.ReadInt(L"PixHeight", font.PixHeight);
    metrics.ReadInt(L"Baseline", baseline);
    metrics.ReadInt(L"SymbolGap", font.SymbolGap);
    metrics.ReadInt(L"LineGap", font.LineSpacing);
    // The file gives the whole cell height; the font keeps the letters' height.
    font.PixHeight -= font.PaddingTop + font.PaddingBottom;
    font.Descent = font.PixHeight - baseline;
}

bool LoadFontProperties(const std::wstring& file, CFont& font) {
    core::CSettings document;
    if (!document.LoadXml(file)) {
        core::GetCoreLog().LogFormat(core::CLogClient::Error, L"Cannot find '%ls' font's properties file '%ls'",
                                     font.Id.c_str(), file.c_str());
        return false;
    }
    ReadFontProperties(document, font);
    return true;
}

}} // namespace velm::graphics
