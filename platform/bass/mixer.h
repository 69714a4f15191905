#pragma once
// Channels and the mixer behind the audio library's exports.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bass/bass_api.h"
#include "platform/bass/decoder.h"

namespace velm { namespace bass {

// One stream: a decoder, its attributes and its play state. Not locked itself;
// the mixer's lock covers it.
class CChannel {
public:
    CChannel(std::unique_ptr<CDecoder> decoder, DWORD flags);

    int NativeRate() const { return m_decoder->Rate(); }
    int SourceChannels() const { return m_decoder->Channels(); }
    DWORD Flags() const { return m_flags; }
    bool IsDecodeOnly() const { return (m_flags & FlagDecode) != 0; }

    // freq 0 means the native rate.
    int Frequency() const { return m_freq > 0 ? m_freq : NativeRate(); }
    int Volume() const { return m_volume; }
    int Pan() const { return m_pan; }
    // Values outside the ranges are clamped; the Keep* values (and any negative
    // frequency) leave one alone.
    void SetAttributes(int freq, int volume, int pan);

    DWORD State() const { return m_state; }
    bool Play(bool restart);
    bool Pause();
    void Stop() { m_state = StateStopped; }

    // Adds frames of stereo output at outRate into mix (interleaved L/R, full
    // scale 1.0) when playing; the channel stops by itself at the end of its data.
    void MixInto(float* mix, size_t frames, int outRate);
    // Decode-only streams: native-format samples straight from the decoder.
    size_t ReadPcm(int16_t* out, size_t frames) { return m_decoder->Read(out, frames); }

private:
    bool NextFrame(float* frame);
    void Rewind();

    std::unique_ptr<CDecoder> m_decoder;
    DWORD m_flags;
    int m_freq = 0;
    int m_volume = 100;
    int m_pan = 0;
    DWORD m_state = StateStopped;
    bool m_ended = false;

    std::vector<int16_t> m_block;
    size_t m_blockPos = 0;
    size_t m_blockLen = 0;
    bool m_primed = false;
    bool m_nextValid = false;
    float m_cur[2] = {0, 0};
    float m_next[2] = {0, 0};
    double m_frac = 0;
};

// The library's state: the channels and the thread that feeds the device
// (or, without one, advances the channels in real time and discards the sound).
class CMixer {
public:
    static CMixer& Instance();
    CMixer() = default;
    ~CMixer();

    bool Init(int device, int rate);
    bool Free();
    bool IsInitialised() const { return m_initialised; }
    int OutputRate() const { return m_rate; }
    // True while sound reaches a real device (false in clock-only mode).
    bool HasDevice() const { return m_hasDevice; }

    DWORD Add(std::unique_ptr<CChannel> channel);
    bool Remove(DWORD handle);
    CChannel* Find(DWORD handle);  // call with Lock() held
    void StopAll();

    std::mutex& Lock() { return m_lock; }

    // Mixes frames of 16-bit stereo at the output rate; takes the lock.
    void Render(int16_t* out, size_t frames);

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    bool RunDevice();  // false when the device failed or stalled
    void RunClock();
    void RenderUnlocked(int16_t* out, size_t frames);

    std::mutex m_lock;
    std::map<DWORD, std::unique_ptr<CChannel>> m_channels;
    DWORD m_lastHandle = 0;
    bool m_initialised = false;
    volatile bool m_hasDevice = false;
    int m_device = DeviceDefault;
    int m_rate = 44100;
    HANDLE m_thread = nullptr;
    HANDLE m_stop = nullptr;
    std::vector<float> m_mix;
};

}} // namespace velm::bass
