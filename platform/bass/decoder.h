#pragma once
// Sources of encoded bytes and the decoders that turn them into 16-bit PCM.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace velm { namespace bass {

// Random-access bytes: a block in memory (not owned) or a window of a file.
class CSource {
public:
    static std::unique_ptr<CSource> FromMemory(const void* data, uint32_t size);
    // length 0 means to the end of the file; null when the file cannot be opened.
    static std::unique_ptr<CSource> FromFile(const std::wstring& path, uint32_t offset, uint32_t length);
    virtual ~CSource() {}
    // Bytes read (0 at the end).
    virtual size_t Read(void* buffer, size_t bytes) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
};

class CDecoder {
public:
    // Picks the decoder by the data's signature (RIFF/WAVE, OggS, else MP3);
    // null when the data is none of them or is damaged.
    static std::unique_ptr<CDecoder> Open(std::unique_ptr<CSource> source);
    virtual ~CDecoder() {}
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // Reads up to frames frames of interleaved samples; 0 at the end.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    // Back to the first sample.
    virtual bool Rewind() = 0;

protected:
    int m_rate = 0;
    int m_channels = 0;
};

}} // namespace velm::bass
