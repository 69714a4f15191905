#pragma once
// Base64 text (standard alphabet, "=" padding) of a block of bytes. Encoding only.
#include <cstddef>
#include <string>

namespace velm { namespace misc {

class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64() = default;

    // out is emptied and receives the text of the length bytes at data, as one line.
    std::string& Encode(std::string& out, const char* data, int length);
    // The same broken into lines of lineLength characters, each ended by CR LF
    // (mail bodies must keep their lines short); the last line is not ended.
    std::string& Encode(std::string& out, const char* data, int length, int lineLength);

    // The next n (1..24) bits of the input, most significant first. got is the
    // number of real bits delivered (0 at the end); a short tail is padded with zeros.
    unsigned ReadBits(int n, int& got, int& position);

    // Characters of the unbroken text for length input bytes.
    static size_t EncodedLength(size_t length) { return (length + 2) / 3 * 4; }

private:
    const unsigned char* m_data = nullptr;
    int m_length = 0;
    int m_bitsHeld = 0;
    unsigned m_bits = 0;
};

}} // namespace velm::misc
