/*
 * Checks CBase64 encoding against the standard test vectors, against a small group-by-group
 * encoder written here for every byte value, and for line wrapping, where a line length of 0 means
 * no breaks.
 */
#include "misc/base64.h"

#include <gtest/gtest.h>

#include <string>

using velm::misc::CBase64;

namespace {

std::string Encode(const std::string& bytes, int lineLength = 0)
{
    CBase64 encoder;
    // The output string starts out non-empty, and the expected values contain none of its text, so
    // Encode must replace the contents rather than append to them.
    std::string out = "left over";
    return encoder.Encode(out, bytes.data(), static_cast<int>(bytes.size()), lineLength);
}

// Independent reference: whole groups of three bytes at a time.
std::string Reference(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Each group of three bytes is packed into 24 bits, first byte highest. Bytes past the end
        // stay zero.
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        // A missing second or third byte gives '=' padding in place of that character.
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

} // namespace

TEST(Base64, StandardVectors)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"\xff", "/w=="},
    };
    for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.in;
}

TEST(Base64, EveryByteValueInEveryPosition)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Three shifted copies put each value at each position of a group, and the
    // lengths cover all three tails.
    for (int shift = 0; shift < 3; ++shift) {
        // The lengths are 256, 257 and 258, which leave remainders of 1, 2 and 0 modulo 3, so
        // every kind of padding is reached.
        const std::string bytes = all.substr(shift) + all.substr(0, shift) + std::string(shift, '\x80');
        EXPECT_EQ(Encode(bytes), Reference(bytes)) << "shift " << shift;
    }
}

TEST(Base64, LongTextIsOneLineUnlessLinesAreAsked)
{
    std::string text(5000, 'q');
    const std::string one = Encode(text);
    EXPECT_EQ(one.find_first_of("\r\n"), std::string::npos);
    // EncodedLength gives the unwrapped size, 4 × ceil(5000 / 3) = 6668 characters.
    EXPECT_EQ(one.size(), CBase64::EncodedLength(text.size()));

    // Lines are split by CRLF. Every line before a break must be exactly 76 characters, and the
    // last one at most 76.
    const std::string wrapped = Encode(text, 76);
    std::string joined;
    size_t start = 0;
    for (;;) {
        const size_t end = wrapped.find("\r\n", start);
        const std::string line = wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos) {
            EXPECT_EQ(line.size(), 76u);
        }
        EXPECT_LE(line.size(), 76u);
        joined += line;
        if (end == std::string::npos) break;
        start = end + 2;
    }
    EXPECT_EQ(joined, one);
    // Exactly one line's worth ends without a break.
    EXPECT_EQ(Encode(std::string(57, 'x'), 76).find('\r'), std::string::npos);
}
