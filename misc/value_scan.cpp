/*
 * Reads numbers from wide text bounded by an explicit length, following the scanf conventions for
 * "%i" and "%f". ScanInt and ScanFloat each read one value at a position and move that position
 * past it only on success. ScanInts and ScanFloats chain those reads from the start and stop at
 * the first failure. ParseWholeInt and ParseWholeFloat accept only text that is one number and
 * nothing else. ParseColor and ParseIntRect build settings values on top of these.
 */
#include "misc/value_scan.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace velm { namespace core {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    // 99 is above every base, so the digit loop in ScanInt stops at any character that is not a
    // digit of the current base.
    return 99;
}

// Sign, digits, optional point and digits, optional exponent. Returns the
// length matched (0 when no digit was found).
std::size_t MatchFloat(const wchar_t* t, std::size_t n) {
    std::size_t i = 0;
    if (i < n && (t[i] == L'+' || t[i] == L'-')) ++i;
    std::size_t digits = 0;
    while (i < n && IsDigit(t[i])) { ++i; ++digits; }
    if (i < n && t[i] == L'.') {
        ++i;
        while (i < n && IsDigit(t[i])) { ++i; ++digits; }
    }
    // A sign or a point alone matches nothing: "-." gives 0, while "5." and ".5" both give 2.
    if (digits == 0) return 0;
    // The exponent is taken only when a digit follows it. "1e" matches 1 and leaves the e unread;
    // "2e+3" matches 4.
    if (i < n && (t[i] == L'e' || t[i] == L'E')) {
        std::size_t j = i + 1;
        if (j < n && (t[j] == L'+' || t[j] == L'-')) ++j;
        if (j < n && IsDigit(t[j])) {
            while (j < n && IsDigit(t[j])) ++j;
            i = j;
        }
    }
    return i;
}

// strtof needs a terminated narrow string. The casts keep every character because the matched text
// holds only ASCII signs, digits, point and e.
float ToFloat(const wchar_t* t, std::size_t n) {
    char buf[128];
    std::string big;
    char* p = buf;
    // A match of 128 or more characters would leave no room for the terminator in buf, so a heap
    // string is used instead.
    if (n >= sizeof buf) {
        big.resize(n + 1);
        p = &big[0];
    }
    for (std::size_t i = 0; i < n; ++i) p[i] = (char)t[i];
    p[n] = 0;
    return std::strtof(p, nullptr);
}

} // namespace

bool ScanInt(const wchar_t* t, std::size_t n, std::size_t* pos, int* out) {
    std::size_t i = *pos;
    while (i < n && IsSpace(t[i])) ++i;
    bool negative = false;
    if (i < n && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
    int base = 10;
    std::uint32_t value = 0;
    bool any = false;
    // A leading 0 switches to octal, or to hexadecimal before x. "010" reads 8 and "0x1F" reads
    // 31. "09" reads 0 and leaves *pos at the 9. "0x" followed by a non-hex character reads 0 and
    // leaves *pos at the x.
    if (i < n && t[i] == L'0') {
        // A lone "0" (or "0x" with no hex digit after it) still reads as 0.
        any = true;
        ++i;
        if (i < n && (t[i] == L'x' || t[i] == L'X') && i + 1 < n && DigitValue(t[i + 1]) < 16) {
            base = 16;
            ++i;
        } else {
            base = 8;
        }
    }
    while (i < n && DigitValue(t[i]) < base) {
        // Unsigned arithmetic wraps modulo 2^32 instead of overflowing, so "4294967297" reads 1.
        value = value * (std::uint32_t)base + (std::uint32_t)DigitValue(t[i]);
        any = true;
        ++i;
    }
    // A sign with no digits, or white space only, fails. *pos and *out are then left unchanged.
    if (!any) return false;
    // Negating in unsigned and casting back gives the usual two's complement result: "-5" becomes
    // 4294967291, which the cast turns into -5.
    if (negative) value = 0u - value;
    *out = (int)value;
    *pos = i;
    return true;
}

bool ScanFloat(const wchar_t* t, std::size_t n, std::size_t* pos, float* out) {
    std::size_t i = *pos;
    while (i < n && IsSpace(t[i])) ++i;
    std::size_t m = MatchFloat(t + i, n - i);
    if (m == 0) return false;
    *out = ToFloat(t + i, m);
    *pos = i + m;
    return true;
}

int ScanInts(const wchar_t* text, std::size_t length, int* out, int count) {
    std::size_t pos = 0;
    int read = 0;
    while (read < count && ScanInt(text, length, &pos, &out[read])) ++read;
    return read;
}

int ScanFloats(const wchar_t* text, std::size_t length, float* out, int count) {
    std::size_t pos = 0;
    int read = 0;
    while (read < count && ScanFloat(text, length, &pos, &out[read])) ++read;
    return read;
}

bool ParseWholeInt(const wchar_t* t, std::size_t n, int* out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (t[i] == L'+' || t[i] == L'-')) negative = t[i++] == L'-';
    // Empty text and a lone sign both fail. No white space is allowed and only decimal is read.
    if (i >= n) return false;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(t[i])) return false;
        value = value * 10 + (t[i] - L'0');
        // Capping the magnitude at INT_MAX + 1 keeps the int64 from overflowing and still lets
        // "-2147483648" through. "2147483648" passes this check but fails at the range check
        // below.
        if (value > (std::int64_t)INT_MAX + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    *out = (int)value;
    return true;
}

bool ParseWholeFloat(const wchar_t* t, std::size_t n, float* out) {
    // The match must cover the whole text, so " 1.5", "1.5x" and "1e" all fail.
    if (n == 0 || MatchFloat(t, n) != n) return false;
    *out = ToFloat(t, n);
    return true;
}

velm::graphics::Color ParseColor(const std::wstring& text) {
    if (text.empty()) return velm::graphics::Color(0, 0, 0, 0);
    if (text[0] == L'#') {
        // ScanInts also reads "0x" and leading-0 forms here: "#0x80 255" gives alpha 128 and red
        // 255, with green and blue left at 255.
        int v[4] = {255, 255, 255, 255};  // alpha, red, green, blue
        ScanInts(text.data() + 1, text.size() - 1, v, 4);
        return velm::graphics::Color(v[1], v[2], v[3], v[0]);
    }
    // Signed 32-bit decimal, clamped at its ends; its bits are 0xAARRGGBB.
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::int64_t value = 0;
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Clamping the magnitude at 2^31 keeps the int64 from overflowing and keeps "-2147483648"
        // exact. Text without digits reads 0 and gives (0,0,0,0).
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    // "-1" gives bits 0xFFFFFFFF, which is opaque white. "16711680" is 0x00FF0000: red 255 with
    // alpha 0.
    std::uint32_t bits = (std::uint32_t)(std::int32_t)value;
    return velm::graphics::Color((int)((bits >> 16) & 0xFF), (int)((bits >> 8) & 0xFF), (int)(bits & 0xFF),
                                 (int)(bits >> 24));
}

velm::misc::Rect<int> ParseIntRect(const std::wstring& text) {
    int v[4] = {0, 0, 0, 0};
    ScanInts(text.data(), text.size(), v, 4);
    return velm::misc::Rect<int>(v[0], v[1], v[2], v[3]);
}

}} // namespace velm::core
