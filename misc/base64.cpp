/*
 * Turns a block of bytes into Base64 text. Encode converts whole three-byte groups straight to
 * four characters, then drains the one or two leftover bytes through ReadBits six bits at a time,
 * and pads the text with "=" to a multiple of four. The input pointer, length and bit buffer are
 * members that Encode sets and clears at its end, so one object must not run two encodings at
 * once.
 */
#include "misc/base64.h"

namespace velm { namespace misc {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

unsigned CBase64::ReadBits(int n, int& got, int& position)
{
    // Bytes are shifted in only as far as needed; older bits above m_bitsHeld stay in m_bits and
    // are masked off.
    while (m_bitsHeld < n && position < m_length) {
        m_bits = (m_bits << 8) | m_data[position++];
        m_bitsHeld += 8;
    }
    const unsigned mask = (1u << n) - 1;
    if (m_bitsHeld >= n) {
        got = n;
        m_bitsHeld -= n;
        return (m_bits >> m_bitsHeld) & mask;
    }
    // Short tail: with one leftover byte, the first 6-bit call takes 6 bits, the next gets 2 real
    // bits shifted up over four zero bits, and the call after returns got 0.
    got = m_bitsHeld;
    const unsigned value = (m_bits << (n - m_bitsHeld)) & mask;
    m_bitsHeld = 0;
    return value;
}

std::string& CBase64::Encode(std::string& out, const char* data, int length)
{
    return Encode(out, data, length, 0);
}

std::string& CBase64::Encode(std::string& out, const char* data, int length, int lineLength)
{
    m_data = reinterpret_cast<const unsigned char*>(data);
    m_length = data && length > 0 ? length : 0;
    m_bitsHeld = 0;
    const size_t chars = EncodedLength(static_cast<size_t>(m_length));
    // CR LF pairs go only between lines: 8 characters at lineLength 4 give (8 - 1) / 4 = 1 break,
    // so out holds 10 characters.
    const size_t breaks = lineLength > 0 && chars > 0 ? (chars - 1) / static_cast<size_t>(lineLength) : 0;
    out.assign(chars + 2 * breaks, '\0');
    char* cursor = &out[0];
    int column = 0;
    auto put = [&](char c) {
        // The break is written before the character that would overflow the line, so no CR LF ever
        // ends the text.
        if (lineLength > 0 && column == lineLength) {
            *cursor++ = '\r';
            *cursor++ = '\n';
            column = 0;
        }
        *cursor++ = c;
        ++column;
    };
    // Whole groups of three bytes directly; the tail (and its padding) bit by bit.
    int position = 0;
    for (; position + 3 <= m_length; position += 3) {
        const unsigned group = (m_data[position] << 16) | (m_data[position + 1] << 8) | m_data[position + 2];
        put(kAlphabet[group >> 18]);
        put(kAlphabet[(group >> 12) & 63]);
        put(kAlphabet[(group >> 6) & 63]);
        put(kAlphabet[group & 63]);
    }
    // Characters written so far, counted to decide padding: one tail byte yields 2 characters and
    // then 2 "=".
    size_t emitted = static_cast<size_t>(position) / 3 * 4;
    int got = 0;
    for (;;) {
        const unsigned value = ReadBits(6, got, position);
        if (got <= 0) break;
        put(kAlphabet[value]);
        ++emitted;
    }
    for (; emitted % 4 != 0; ++emitted) put('=');
    m_data = nullptr;
    m_length = 0;
    return out;
}

}} // namespace velm::misc
