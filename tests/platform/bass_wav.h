#pragma once
// Builds WAV files in memory for the audio library's tests.
#include <cstdint>
#include <string>

namespace bassfixtures {

inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// tag 1 = integer PCM, 3 = float, 0xFFFE = extensible (sub-format integer PCM).
inline std::string MakeWav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples) {
    std::string fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    uint32_t align = channels * ((bits + 7) / 8);
    Put32(fmt, rate * align);
    Put16(fmt, align);
    Put16(fmt, bits);
    if (tag == 0xFFFE) {
        Put16(fmt, 22);
        Put16(fmt, bits);
        Put32(fmt, 0);
        Put16(fmt, 1);  // the sub-format GUID begins with the format tag
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string wav = "RIFF";
    Put32(wav, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()));
    wav += "WAVEfmt ";
    Put32(wav, static_cast<uint32_t>(fmt.size()));
    wav += fmt;
    wav += "data";
    Put32(wav, static_cast<uint32_t>(samples.size()));
    wav += samples;
    return wav;
}

} // namespace bassfixtures
