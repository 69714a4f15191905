/*
 * Mixes decoded streams into 16-bit stereo on a background thread. CMixer keeps channels in a
 * handle-keyed map under one mutex; Init starts a thread that feeds waveOut buffers, or with
 * device 0, or after the device fails or stalls, renders on a timer and discards the result. Each
 * Render asks every playing CChannel to pull blocks from its decoder, resample them to the output
 * rate by linear interpolation and add them, scaled and panned, into a float buffer, which is then
 * saturated to 16 bits. Free stops and joins the thread before the channels are dropped.
 */
#include "platform/bass/mixer.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>

namespace velm { namespace bass {

namespace {
const size_t BlockFrames = 1024;
const int MinFrequency = 100;
const int MaxFrequency = 384000;
}

// ---- CChannel ---------------------------------------------------------------

CChannel::CChannel(std::unique_ptr<CDecoder> decoder, DWORD flags) : m_decoder(std::move(decoder)), m_flags(flags) {
    // m_block holds BlockFrames interleaved frames at the decoder's channel count, taken as at
    // least one.
    m_block.resize(BlockFrames * static_cast<size_t>(std::max(1, m_decoder->Channels())));
}

void CChannel::SetAttributes(int freq, int volume, int pan) {
    // A freq of 50 is raised to 100 and 500000 is cut to 384000.
    if (freq == 0)
        m_freq = 0;
    else if (freq > 0)
        m_freq = std::min(std::max(freq, MinFrequency), MaxFrequency);
    if (volume != KeepVolume) m_volume = std::min(std::max(volume, 0), 100);
    if (pan != KeepPan) m_pan = std::min(std::max(pan, -100), 100);
}

bool CChannel::Play(bool restart) {
    if (IsDecodeOnly()) return false;
    // A channel that ran out starts again from the beginning.
    if (restart || m_ended) Rewind();
    m_state = StatePlaying;
    return true;
}

bool CChannel::Pause() {
    // Paused or stopped channels stay as they are and report failure.
    if (m_state != StatePlaying) return false;
    m_state = StatePaused;
    return true;
}

void CChannel::Rewind() {
    m_decoder->Rewind();
    m_blockPos = m_blockLen = 0;
    // Clearing m_primed makes the next MixInto load the first frames again.
    m_primed = m_nextValid = m_ended = false;
    m_frac = 0;
}

bool CChannel::NextFrame(float* frame) {
    // Refills the block once it is used up; an empty read from the decoder means the end of the
    // data.
    if (m_blockPos >= m_blockLen) {
        m_blockLen = m_decoder->Read(m_block.data(), BlockFrames);
        m_blockPos = 0;
        if (!m_blockLen) return false;
    }
    const int channels = m_decoder->Channels();
    const int16_t* s = &m_block[m_blockPos * channels];
    frame[0] = s[0] / 32768.0f;
    // Mono is copied to both sides; only the first two source channels are used.
    frame[1] = channels > 1 ? s[1] / 32768.0f : frame[0];
    ++m_blockPos;
    return true;
}

void CChannel::MixInto(float* mix, size_t frames, int outRate) {
    if (m_state != StatePlaying || outRate <= 0) return;
    // Priming loads the current and next source frames; a stream without frames stops at once.
    if (!m_primed) {
        if (!NextFrame(m_cur)) {
            m_ended = true;
            m_state = StateStopped;
            return;
        }
        m_nextValid = NextFrame(m_next);
        m_frac = 0;
        m_primed = true;
    }
    // Source frames advanced per output frame: 22050 Hz into 44100 Hz gives 0.5, so each source
    // frame is output twice, at fraction 0 and 0.5 toward the next.
    const double step = static_cast<double>(Frequency()) / outRate;
    const float volume = m_volume / 100.0f;
    // Pan lowers only the opposite side: pan 50 keeps right at full volume and left at half, and
    // pan -100 silences the right.
    const float left = volume * (m_pan > 0 ? (100 - m_pan) / 100.0f : 1.0f);
    const float right = volume * (m_pan < 0 ? (100 + m_pan) / 100.0f : 1.0f);
    for (size_t i = 0; i < frames; ++i) {
        float f = static_cast<float>(m_frac);
        float l = m_cur[0], r = m_cur[1];
        if (m_nextValid) {
            l += (m_next[0] - m_cur[0]) * f;
            r += (m_next[1] - m_cur[1]) * f;
        }
        mix[2 * i] += l * left;
        mix[2 * i + 1] += r * right;
        m_frac += step;
        // A step above 1 can pass several source frames per output frame; moving past the last
        // frame stops the channel and leaves the rest of mix unchanged.
        while (m_frac >= 1.0) {
            m_frac -= 1.0;
            if (!m_nextValid) {
                m_ended = true;
                m_state = StateStopped;
                return;
            }
            m_cur[0] = m_next[0];
            m_cur[1] = m_next[1];
            m_nextValid = NextFrame(m_next);
        }
    }
}

// ---- CMixer -----------------------------------------------------------------

CMixer& CMixer::Instance() {
    // Never destroyed: joining the thread while the DLL unloads would deadlock
    // on the loader lock. Hosts call Free before unloading.
    static CMixer* mixer = new CMixer;
    return *mixer;
}

CMixer::~CMixer() { Free(); }

bool CMixer::Init(int device, int rate) {
    // A second Init fails until Free; rates outside 8000..192000 fall back to 44100.
    if (m_initialised || device < -1) return false;
    m_device = device;
    m_rate = rate >= 8000 && rate <= 192000 ? rate : 44100;
    // A manual-reset event stays signalled once set, so every later wait in the thread loops sees
    // the stop.
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_stop) return false;
    m_thread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    if (!m_thread) {
        CloseHandle(m_stop);
        m_stop = nullptr;
        return false;
    }
    m_initialised = true;
    return true;
}

bool CMixer::Free() {
    if (!m_initialised) return false;
    SetEvent(m_stop);
    // The thread is joined before m_lock is taken, since its Render calls take the same lock.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_stop);
    m_thread = m_stop = nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    m_channels.clear();
    m_initialised = false;
    m_hasDevice = false;
    return true;
}

DWORD CMixer::Add(std::unique_ptr<CChannel> channel) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Handles count up and, after wrapping, skip 0 and any still in use.
    do {
        ++m_lastHandle;
    } while (m_lastHandle == 0 || m_channels.count(m_lastHandle));
    m_channels[m_lastHandle] = std::move(channel);
    return m_lastHandle;
}

bool CMixer::Remove(DWORD handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_channels.erase(handle) != 0;
}

CChannel* CMixer::Find(DWORD handle) {
    auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second.get();
}

void CMixer::StopAll() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& c : m_channels) c.second->Stop();
}

void CMixer::Render(int16_t* out, size_t frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    RenderUnlocked(out, frames);
}

void CMixer::RenderUnlocked(int16_t* out, size_t frames) {
    // Sums all channels into a zeroed float buffer, then saturates: two channels at 0.75 sum to
    // 1.5 and clip to 32767.
    m_mix.assign(frames * 2, 0.0f);
    for (auto& c : m_channels) c.second->MixInto(m_mix.data(), frames, m_rate);
    for (size_t i = 0; i < frames * 2; ++i) {
        float v = m_mix[i] * 32768.0f;
        out[i] = static_cast<int16_t>(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v);
    }
}

DWORD WINAPI CMixer::ThreadMain(void* self) {
    static_cast<CMixer*>(self)->Run();
    return 0;
}

void CMixer::Run() {
    // Device 0 goes straight to the clock; a device that cannot open, fails or stalls hands over
    // to the clock, and only a stop request ends the thread from RunDevice.
    if (m_device != DeviceNone && RunDevice()) return;
    RunClock();
}

bool CMixer::RunDevice() {
    const size_t BufferFrames = static_cast<size_t>(m_rate) / 25;  // 40 ms
    const int BufferCount = 4;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done) return false;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(m_rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4;
    HWAVEOUT out = nullptr;
    // Devices 2 and up pick waveOut device number minus 2; -1 and 1 use the wave mapper.
    UINT device = m_device > 1 ? static_cast<UINT>(m_device - 2) : WAVE_MAPPER;
    if (waveOutOpen(&out, device, &format, reinterpret_cast<DWORD_PTR>(done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        CloseHandle(done);
        return false;
    }
    // Four buffers of 40 ms each (1764 frames at 44100 Hz) are queued, about 160 ms ahead of the
    // speaker.
    std::vector<std::vector<int16_t>> buffers(BufferCount, std::vector<int16_t>(BufferFrames * 2));
    std::vector<WAVEHDR> headers(BufferCount);
    bool ok = true;
    for (int i = 0; i < BufferCount && ok; ++i) {
        WAVEHDR& h = headers[i];
        h.lpData = reinterpret_cast<LPSTR>(buffers[i].data());
        h.dwBufferLength = static_cast<DWORD>(BufferFrames * 4);
        ok = waveOutPrepareHeader(out, &h, sizeof h) == MMSYSERR_NOERROR;
        if (ok) {
            Render(buffers[i].data(), BufferFrames);
            ok = waveOutWrite(out, &h, sizeof h) == MMSYSERR_NOERROR;
        }
    }
    // m_hasDevice is true only if all four buffers were prepared and queued.
    m_hasDevice = ok;
    // A device that stops taking buffers is given up for the clock, so that
    // channels still end and time still runs.
    ULONGLONG lastDone = GetTickCount64();
    bool stopped = false;
    while (ok) {
        HANDLE waits[2] = {m_stop, done};
        // Waits for stop or the driver's done event, with a 100 ms timeout so the stall check
        // still runs when no event comes.
        DWORD r = WaitForMultipleObjects(2, waits, FALSE, 100);
        if (r == WAIT_OBJECT_0) {
            stopped = true;
            break;
        }
        for (WAVEHDR& h : headers) {
            // The driver marks finished buffers with WHDR_DONE; each one is refilled and queued
            // again.
            if (!(h.dwFlags & WHDR_DONE)) continue;
            lastDone = GetTickCount64();
            Render(reinterpret_cast<int16_t*>(h.lpData), BufferFrames);
            if (waveOutWrite(out, &h, sizeof h) != MMSYSERR_NOERROR) ok = false;
        }
        // No finished buffer for more than two seconds counts as a stalled device.
        if (GetTickCount64() - lastDone > 2000) ok = false;
    }
    m_hasDevice = false;
    // Resetting returns every queued buffer, so each can be unprepared before the device closes.
    waveOutReset(out);
    for (WAVEHDR& h : headers)
        if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out, &h, sizeof h);
    waveOutClose(out);
    CloseHandle(done);
    return stopped;
}

void CMixer::RunClock() {
    std::vector<int16_t> scratch;
    LARGE_INTEGER frequency, last, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&last);
    double pending = 0;
    // Wakes about every 10 ms until stop and renders as many frames as real time has passed, so
    // playing channels advance and end on schedule.
    while (WaitForSingleObject(m_stop, 10) == WAIT_TIMEOUT) {
        QueryPerformanceCounter(&now);
        // Turns counter ticks into frames: 10 ms at 44100 Hz is 441 frames, and the fraction left
        // over carries into the next pass.
        pending += static_cast<double>(now.QuadPart - last.QuadPart) * m_rate / static_cast<double>(frequency.QuadPart);
        last = now;
        // After a long stall (a debugger, a suspended machine) skip ahead at most a second.
        pending = std::min(pending, static_cast<double>(m_rate));
        size_t frames = static_cast<size_t>(pending);
        pending -= static_cast<double>(frames);
        scratch.resize(frames * 2);
        if (frames) Render(scratch.data(), frames);
    }
}

}} // namespace velm::bass
