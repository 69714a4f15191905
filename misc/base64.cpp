#include "misc/base64.h"

namespace velm { namespace misc {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

unsigned CBase64::ReadBits(int n, int& got, int& position)
{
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
    out.clear();
    m_data = reinterpret_cast<const unsigned char*>(data);
    m_length = data && length > 0 ? length : 0;
    m_bitsHeld = 0;
    const size_t chars = EncodedLength(static_cast<size_t>(m_length));
    out.reserve(chars + (lineLength > 0 ? chars / lineLength * 2 : 0));
    int position = 0;
    int got = 0;
    int column = 0;
    size_t emitted = 0;
    auto put = [&](char c) {
        if (lineLength > 0 && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
        ++emitted;
    };
    for (;;) {
        const unsigned value = ReadBits(6, got, position);
        if (got <= 0) break;
        put(kAlphabet[value]);
    }
    while (emitted % 4 != 0) put('=');
    m_data = nullptr;
    m_length = 0;
    return out;
}

}} // namespace velm::misc
