/*
 * Helpers for clip files that read attributes into narrow strings, booleans, ints, four-point
 * polygons and rectangles, and write text attributes as escaped UTF-8. The Read functions leave
 * the target untouched when the attribute is absent, and the Get functions fall back to zeros.
 */
#include "misc/anim/clip_file.h"

#include <climits>
#include <cmath>

#include "core/settings.h"
#include "misc/value_scan.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

std::string GetNarrowValue(const core::CSettingsGroup& element, const std::wstring& name) {
    return WideToAnsi(element.GetValue(name));
}

void ReadNarrowValue(const core::CSettingsGroup& element, const std::wstring& name, std::string& value) {
    // Presence is checked first, so a missing attribute keeps the caller's default.
    if (element.IsValue(name)) value = GetNarrowValue(element, name);
}

void ReadBool(const core::CSettingsGroup& element, const std::wstring& name, bool& value) {
    if (element.IsValue(name)) value = element.GetValue(name) == L"true";
}

int GetInt(const core::CSettingsGroup& element, const std::wstring& name) {
    int v = 0;
    element.ReadInt(name, v);
    return v;
}

Poly<4> GetPoly4(const core::CSettingsGroup& element, const std::wstring& name) {
    float f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const std::wstring& text = element.GetValue(name);
    // At most eight floats are scanned. For "1 2 3", points are (1,2), (3,0), (0,0) and (0,0).
    core::ScanFloats(text.data(), text.size(), f, 8);
    Poly<4> p;
    for (int i = 0; i < 4; ++i) p.Points[i] = Vector<float>(f[2 * i], f[2 * i + 1]);
    return p;
}

Rect<float> GetFloatRect(const core::CSettingsGroup& element, const std::wstring& name) {
    float f[4] = {0, 0, 0, 0};
    const std::wstring& text = element.GetValue(name);
    core::ScanFloats(text.data(), text.size(), f, 4);
    return Rect<float>(f[0], f[1], f[2], f[3]);
}

// The narrow overload widens the text and writes it through the wide one.
void WriteText(CXmlElement& element, const char* name, const std::string& ansi) {
    WriteText(element, name, AnsiToWide(ansi));
}

void WriteText(CXmlElement& element, const char* name, const std::wstring& text) {
    element.Attr(name, ToXmlUtf8(text).c_str());
}

int RoundToInt(double value) {
    // NaN fails the self-comparison and gives 0.
    if (!(value == value)) return 0;
    // Shifting by a half before truncating rounds halves away from zero: 2.5 gives 3 and -2.5
    // gives -3.
    return TruncateToInt(value < 0 ? value - 0.5 : value + 0.5);
}

}}} // namespace velm::misc::anim
