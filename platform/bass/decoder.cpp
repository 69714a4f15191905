/*
 * Turns WAV, Ogg Vorbis and MP3 data into interleaved 16-bit samples behind the CSource and
 * CDecoder interfaces. A CSource is built over a memory block or a window of a file.
 * CDecoder::Open sniffs its first bytes, seeks it back to 0 and hands ownership to the matching
 * decoder, whose own Open parses headers and sets the rate and channel count. After that, Read
 * pulls bytes from the source as needed and converts them, and Rewind returns to the first sample.
 * Each decoder owns its source; the Ogg and MP3 decoders reach it through vorbisfile callbacks or
 * mpg123 feed calls.
 */
#include "platform/bass/decoder.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velm { namespace bass {

namespace {

// Reads from a block the caller keeps alive; the position runs from 0 to size, and a read at the
// end copies nothing and returns 0.
class CMemorySource : public CSource {
public:
    CMemorySource(const void* data, uint32_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}
    size_t Read(void* buffer, size_t bytes) override {
        size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, m_size - m_pos));
        if (n) memcpy(buffer, m_data + m_pos, n);
        m_pos += n;
        return n;
    }
    bool Seek(uint64_t position) override {
        if (position > m_size) return false;
        m_pos = position;
        return true;
    }
    uint64_t Tell() const override { return m_pos; }
    uint64_t Size() const override { return m_size; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    uint64_t m_pos = 0;
};

// Presents bytes m_start to m_start+m_size of an open file as positions 0 to m_size, and owns the
// handle, closing it when destroyed.
class CFileSource : public CSource {
public:
    CFileSource(HANDLE file, uint64_t start, uint64_t size) : m_file(file), m_start(start), m_size(size) {}
    ~CFileSource() override { CloseHandle(m_file); }
    size_t Read(void* buffer, size_t bytes) override {
        size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, m_size - m_pos));
        size_t total = 0;
        while (total < want) {
            // ReadFile takes a DWORD count, so large reads go in 1 MB pieces; a failed or empty
            // read ends the loop and the partial total is returned.
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(want - total, 1u << 20));
            DWORD got = 0;
            if (!ReadFile(m_file, static_cast<char*>(buffer) + total, chunk, &got, nullptr) || got == 0) break;
            total += got;
        }
        m_pos += total;
        return total;
    }
    bool Seek(uint64_t position) override {
        if (position > m_size) return false;
        LARGE_INTEGER at;
        // Positions are relative to the window: offset 200 and position 10 put the file pointer at
        // byte 210.
        at.QuadPart = static_cast<LONGLONG>(m_start + position);
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN)) return false;
        m_pos = position;
        return true;
    }
    uint64_t Tell() const override { return m_pos; }
    uint64_t Size() const override { return m_size; }

private:
    HANDLE m_file;
    uint64_t m_start;
    uint64_t m_size;
    uint64_t m_pos = 0;
};

// ---- WAV ----------------------------------------------------------------

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
// Header fields are little-endian, low byte first.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Scales a float sample in -1..1 to 16 bits and saturates: 0.5 gives 16384, 1.0 would give 32768
// and becomes 32767, and anything at or below -1.0 becomes -32768.
int16_t ClampSample(double v) {
    v *= 32768.0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

// Decodes integer PCM (8, 16, 24 or 32 bits) and IEEE float (32 or 64 bits) WAV with 1 to 8
// channels by reading raw frames from the data chunk and converting each sample.
class CWavDecoder : public CDecoder {
public:
    explicit CWavDecoder(std::unique_ptr<CSource> source) : m_source(std::move(source)) {}

    bool Open() {
        uint8_t head[12];
        if (m_source->Read(head, 12) != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4)) return false;
        bool haveFormat = false;
        // Walks the chunks in file order; a data chunk seen before any fmt chunk fails the open,
        // and unknown chunks are skipped.
        for (;;) {
            uint8_t chunk[8];
            if (m_source->Read(chunk, 8) != 8) return false;
            uint32_t size = U32(chunk + 4);
            uint64_t body = m_source->Tell();
            if (!memcmp(chunk, "fmt ", 4)) {
                // Only the first 40 bytes of fmt are read; the Seek at the end of the loop skips
                // any remainder, and the zero fill keeps fields of shorter blocks defined.
                uint8_t fmt[40] = {};
                if (size < 16) return false;
                size_t n = std::min<size_t>(size, sizeof fmt);
                if (m_source->Read(fmt, n) != n) return false;
                unsigned tag = U16(fmt);
                m_channels = U16(fmt + 2);
                m_rate = static_cast<int>(U32(fmt + 4));
                m_bits = U16(fmt + 14);
                // WAVE_FORMAT_EXTENSIBLE keeps the real format code in the first two bytes of its
                // sub-format at offset 24, which needs a chunk of at least 26 bytes.
                if (tag == 0xFFFE && size >= 26) tag = U16(fmt + 24);  // extensible: sub-format
                m_float = tag == 3;
                // Tag 1 is integer PCM and tag 3 is IEEE float; any other format code is refused.
                if (tag != 1 && tag != 3) return false;
                if (m_channels < 1 || m_channels > 8 || m_rate < 1000 || m_rate > 384000) return false;
                if (m_float ? (m_bits != 32 && m_bits != 64) : (m_bits != 8 && m_bits != 16 && m_bits != 24 && m_bits != 32))
                    return false;
                haveFormat = true;
            } else if (!memcmp(chunk, "data", 4)) {
                if (!haveFormat) return false;
                m_dataStart = body;
                // Counts frames from the smaller of the declared size and the bytes actually
                // present, so a truncated file promises no frames it lacks; with 16-bit stereo
                // (4-byte frames), 1000 declared bytes but 802 left gives 200 frames.
                uint64_t left = m_source->Size() - body;
                m_frameBytes = static_cast<size_t>(m_channels) * (m_bits / 8);
                m_frames = std::min<uint64_t>(size, left) / m_frameBytes;
                return true;
            }
            // Chunks are padded to an even size, so a 7-byte chunk is skipped as 8; a Seek past
            // the end of the source fails the open.
            if (!m_source->Seek(body + size + (size & 1))) return false;
        }
    }

    size_t Read(int16_t* out, size_t frames) override {
        // Reading stops at the end of the data chunk, so chunks after it are never decoded as
        // sound, and a short read is rounded down to whole frames.
        frames = static_cast<size_t>(std::min<uint64_t>(frames, m_frames - m_pos));
        if (!frames) return 0;
        m_raw.resize(frames * m_frameBytes);
        size_t got = m_source->Read(m_raw.data(), m_raw.size()) / m_frameBytes;
        const uint8_t* p = m_raw.data();
        // p advances one sample (bits/8 bytes) at a time across every channel of the frames read.
        for (size_t i = 0; i < got * m_channels; ++i, p += m_bits / 8) {
            int16_t s;
            if (m_float) {
                double v;
                if (m_bits == 32) {
                    float f;
                    memcpy(&f, p, 4);
                    v = f;
                } else {
                    memcpy(&v, p, 8);
                }
                // NaN samples (v != v) become silence instead of going through the conversion.
                s = v != v ? 0 : ClampSample(v);
            } else if (m_bits == 8) {
                // 8-bit WAV is unsigned around 128: 255 gives 32512, 128 gives 0 and 0 gives
                // -32768.
                s = static_cast<int16_t>((p[0] - 128) * 256);
            } else {
                // Little-endian signed: the top two bytes are the 16-bit sample.
                s = static_cast<int16_t>(U16(p + m_bits / 8 - 2));
            }
            out[i] = s;
        }
        m_pos += got;
        if (got < frames) m_frames = m_pos;  // the file is shorter than its header says
        return got;
    }

    bool Rewind() override {
        m_pos = 0;
        // Only the data position is restored; the format parsed by Open stays valid.
        return m_source->Seek(m_dataStart);
    }

private:
    std::unique_ptr<CSource> m_source;
    int m_bits = 0;
    bool m_float = false;
    uint64_t m_dataStart = 0;
    size_t m_frameBytes = 1;
    uint64_t m_frames = 0;
    uint64_t m_pos = 0;
    std::vector<uint8_t> m_raw;
};

// ---- Ogg Vorbis -----------------------------------------------------------

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
    // vorbisfile callbacks over a CSource: this one returns whole items of size bytes, as fread
    // does.
    if (!size) return 0;
    return static_cast<CSource*>(source)->Read(ptr, size * count) / size;
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
    CSource* s = static_cast<CSource*>(source);
    // Maps whence to a base (SEEK_CUR from Tell, SEEK_END from Size, otherwise 0); a negative
    // target or a failed Seek returns -1, success 0.
    int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(s->Tell()) : whence == SEEK_END ? static_cast<int64_t>(s->Size()) : 0;
    int64_t to = base + offset;
    return to >= 0 && s->Seek(static_cast<uint64_t>(to)) ? 0 : -1;
}
long OggTell(void* source) { return static_cast<long>(static_cast<CSource*>(source)->Tell()); }

class COggDecoder : public CDecoder {
public:
    explicit COggDecoder(std::unique_ptr<CSource> source) : m_source(std::move(source)) {}
    ~COggDecoder() override {
        // ov_clear runs whenever ov_open_callbacks succeeded, also when Open then rejected the
        // stream info.
        if (m_open) ov_clear(&m_file);
    }

    bool Open() {
        // There is no close callback; the source belongs to m_source and is freed with the
        // decoder.
        ov_callbacks callbacks = {OggRead, OggSeek, nullptr, OggTell};
        if (ov_open_callbacks(m_source.get(), &m_file, nullptr, 0, callbacks) != 0) return false;
        m_open = true;
        vorbis_info* info = ov_info(&m_file, -1);
        if (!info || info->channels < 1 || info->rate < 1) return false;
        m_channels = info->channels;
        m_rate = static_cast<int>(info->rate);
        return true;
    }

    size_t Read(int16_t* out, size_t frames) override {
        size_t done = 0;
        int holes = 0;
        while (done < frames) {
            int section = 0;
            // ov_read's arguments ask for little-endian, 2-byte, signed samples written straight
            // into out after the frames already done, at most 64 KB per call.
            size_t bytes = (frames - done) * m_channels * 2;
            long n = ov_read(&m_file, reinterpret_cast<char*>(out + done * m_channels),
                             static_cast<int>(std::min<size_t>(bytes, 1 << 16)), 0, 2, 1, &section);
            // A hole in the stream is skipped and reading goes on, at most 15 times per call;
            // beyond that, like an error or end of file, it ends the read with what was gathered.
            if (n == OV_HOLE && ++holes < 16) continue;
            if (n <= 0) break;
            // Converts bytes back to frames: 4096 bytes of stereo is 1024 frames.
            done += static_cast<size_t>(n) / (2 * m_channels);
        }
        return done;
    }

    bool Rewind() override { return ov_pcm_seek(&m_file, 0) == 0; }

private:
    std::unique_ptr<CSource> m_source;
    OggVorbis_File m_file;
    bool m_open = false;
};

// ---- MP3 ------------------------------------------------------------------

bool Mpg123Ready() {
    // mpg123_init runs once, on the first MP3 open; a function-local static is initialised only
    // once even with concurrent callers.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// Decodes MP3 with mpg123 in feed mode: source bytes are pushed in by Feed whenever mpg123 asks
// for more, so mpg123 never seeks.
class CMp3Decoder : public CDecoder {
public:
    explicit CMp3Decoder(std::unique_ptr<CSource> source) : m_source(std::move(source)) {}
    ~CMp3Decoder() override {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    bool Open() {
        if (!Mpg123Ready()) return false;
        int err = 0;
        m_handle = mpg123_new(nullptr, &err);
        if (!m_handle) return false;
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Clearing every format and then allowing only signed 16-bit mono or stereo at each
        // supported rate makes mpg123 output the sample type CDecoder promises.
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (!Start()) return false;
        // Find the first frame to learn the format; garbage of more than 256 KB is not an MP3.
        unsigned char scratch[4608];
        for (;;) {
            size_t done = 0;
            int ret = mpg123_read(m_handle, scratch, sizeof scratch, &done);
            if (ret == MPG123_NEW_FORMAT) break;
            // NEED_MORE is answered by feeding another chunk until 256 KB of the source are
            // consumed or it runs out; any other result fails the open.
            if (ret == MPG123_NEED_MORE && m_source->Tell() < (256u << 10) && Feed()) continue;
            return false;
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        // The encoding check confirms that the format restriction set above took effect.
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16) return false;
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        return m_rate > 0 && m_channels > 0;
    }

    size_t Read(int16_t* out, size_t frames) override {
        size_t frameBytes = static_cast<size_t>(m_channels) * 2;
        unsigned char* dst = reinterpret_cast<unsigned char*>(out);
        size_t want = frames * frameBytes, have = 0;
        // m_ended is set once the source and mpg123's buffered data are exhausted or an error
        // occurs, and keeps later calls from decoding until Rewind.
        while (have < want && !m_ended) {
            size_t done = 0;
            int ret = mpg123_read(m_handle, dst + have, want - have, &done);
            have += done;
            // NEW_FORMAT is passed over, which also covers the format announced again after a
            // Rewind.
            if (ret == MPG123_OK || ret == MPG123_NEW_FORMAT) continue;
            if (ret == MPG123_NEED_MORE && Feed()) continue;
            m_ended = true;
        }
        return have / frameBytes;
    }

    bool Rewind() override {
        // Closing the feed drops mpg123's buffered bytes while the handle and its format settings
        // remain; decoding then starts over from source byte 0.
        mpg123_close(m_handle);
        m_ended = false;
        return m_source->Seek(0) && Start();
    }

private:
    bool Start() { return mpg123_open_feed(m_handle) == MPG123_OK; }
    // Pushes up to 16 KB of the source; false at the end of the source or when mpg123 rejects the
    // bytes.
    bool Feed() {
        unsigned char chunk[16384];
        size_t n = m_source->Read(chunk, sizeof chunk);
        return n && mpg123_feed(m_handle, chunk, n) == MPG123_OK;
    }

    std::unique_ptr<CSource> m_source;
    mpg123_handle* m_handle = nullptr;
    bool m_ended = false;
};

template <class T>
std::unique_ptr<CDecoder> TryOpen(std::unique_ptr<CSource> source) {
    // On a failed Open the decoder, and with it the source, is destroyed, so the caller gets null
    // and owns nothing.
    std::unique_ptr<T> d(new T(std::move(source)));
    if (!d->Open()) return nullptr;
    return std::unique_ptr<CDecoder>(std::move(d));
}

} // namespace

std::unique_ptr<CSource> CSource::FromMemory(const void* data, uint32_t size) {
    // A zero size is accepted and gives a source that reads nothing.
    if (!data) return nullptr;
    return std::unique_ptr<CSource>(new CMemorySource(data, size));
}

std::unique_ptr<CSource> CSource::FromFile(const std::wstring& path, uint32_t offset, uint32_t length) {
    // FILE_SHARE_WRITE lets the file open while another process has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    // An offset beyond the end of the file fails rather than giving an empty window.
    if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) < offset) {
        CloseHandle(file);
        return nullptr;
    }
    uint64_t available = static_cast<uint64_t>(size.QuadPart) - offset;
    // A 1000-byte file at offset 200 gives 800 bytes for length 0 or 900, and 500 for length 500.
    uint64_t window = length ? std::min<uint64_t>(length, available) : available;
    std::unique_ptr<CSource> source(new CFileSource(file, offset, window));
    // Puts the file pointer at the window start; on failure the source's destructor closes the
    // handle.
    if (!source->Seek(0)) return nullptr;
    return source;
}

std::unique_ptr<CDecoder> CDecoder::Open(std::unique_ptr<CSource> source) {
    if (!source) return nullptr;
    // Sniffs up to 12 bytes and seeks back so the chosen decoder parses from byte 0; a shorter
    // source only rules out the longer signatures.
    uint8_t sig[12] = {};
    size_t n = source->Read(sig, sizeof sig);
    if (!source->Seek(0)) return nullptr;
    if (n >= 12 && !memcmp(sig, "RIFF", 4) && !memcmp(sig + 8, "WAVE", 4)) return TryOpen<CWavDecoder>(std::move(source));
    if (n >= 4 && !memcmp(sig, "OggS", 4)) return TryOpen<COggDecoder>(std::move(source));
    bool id3 = n >= 3 && !memcmp(sig, "ID3", 3);
    // An MPEG frame sync is 11 set bits: 0xFF, then the top three bits of the next byte.
    bool sync = n >= 2 && sig[0] == 0xFF && (sig[1] & 0xE0) == 0xE0;
    if (id3 || sync) return TryOpen<CMp3Decoder>(std::move(source));
    return nullptr;
}

}} // namespace velm::bass
