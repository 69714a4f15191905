// The exported entry points of bass.dll. Each one takes the mixer's lock for
// the channel it touches; the output thread takes the same lock to mix.
#include <string>

#include "platform/bass/bass_api.h"
#include "platform/bass/mixer.h"

using namespace velm::bass;

// C linkage keeps the export names unmangled so they can be looked up by name.
#define BASS_EXPORT extern "C" __declspec(dllexport)

namespace {

// Converts an ANSI code page string to UTF-16; n counts the terminator, which the final resize
// drops, and a failed conversion gives an empty path that then fails to open.
std::wstring Widen(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Holds the mixer's lock over both the lookup and f, so the output thread cannot mix the channel
// and no other export can free it meanwhile; an unknown handle gives FALSE without calling f.
template <class F>
BOOL WithChannel(DWORD handle, F f) {
    CMixer& mixer = CMixer::Instance();
    std::lock_guard<std::mutex> hold(mixer.Lock());
    CChannel* channel = mixer.Find(handle);
    return channel ? f(*channel) : FALSE;
}

} // namespace

BASS_EXPORT BOOL WINAPI BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* deviceId) {
    // Device 1 is folded into -1 so both reach the default output; Init itself refuses a second
    // call and devices below -1.
    return CMixer::Instance().Init(device == 1 ? DeviceDefault : device, static_cast<int>(freq)) ? TRUE : FALSE;
}

BASS_EXPORT BOOL WINAPI BASS_Stop() {
    CMixer& mixer = CMixer::Instance();
    if (!mixer.IsInitialised()) return FALSE;
    // Only stops the channels; they stay allocated and can be played again.
    mixer.StopAll();
    return TRUE;
}

BASS_EXPORT BOOL WINAPI BASS_Free() { return CMixer::Instance().Free() ? TRUE : FALSE; }

BASS_EXPORT DWORD WINAPI BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    CMixer& mixer = CMixer::Instance();
    bool decodeOnly = (flags & FlagDecode) != 0;
    // Playable streams need the output; decoding ones do not.
    if (!file || (!decodeOnly && !mixer.IsInitialised())) return 0;
    std::unique_ptr<CSource> source;
    // For memory, offset is added to the pointer and length must be non-zero; for files, length 0
    // means the rest of the file.
    if (mem) {
        if (!length) return 0;
        source = CSource::FromMemory(static_cast<const char*>(file) + offset, length);
    } else {
        std::wstring path = (flags & FlagUnicode) ? std::wstring(static_cast<const wchar_t*>(file))
                                                  : Widen(static_cast<const char*>(file));
        source = CSource::FromFile(path, offset, length);
    }
    // A null source, from a file that cannot be opened or null data, makes Open return null, so
    // each failure ends in 0 here.
    std::unique_ptr<CDecoder> decoder = CDecoder::Open(std::move(source));
    if (!decoder) return 0;
    return mixer.Add(std::unique_ptr<CChannel>(new CChannel(std::move(decoder), flags)));
}

BASS_EXPORT BOOL WINAPI BASS_StreamFree(DWORD stream) { return CMixer::Instance().Remove(stream) ? TRUE : FALSE; }

BASS_EXPORT BOOL WINAPI BASS_ChannelGetInfo(DWORD channel, ChannelInfo* info) {
    if (!info) return FALSE;
    return WithChannel(channel, [&](CChannel& c) {
        info->freq = static_cast<DWORD>(c.NativeRate());
        info->chans = static_cast<DWORD>(c.SourceChannels());
        info->flags = c.Flags();
        // Decoders always deliver 16-bit samples, so bits is fixed.
        info->bits = 16;
        return TRUE;
    });
}

BASS_EXPORT BOOL WINAPI BASS_ChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan) {
    return WithChannel(channel, [&](CChannel& c) {
        if (freq) *freq = static_cast<DWORD>(c.Frequency());
        if (volume) *volume = static_cast<DWORD>(c.Volume());
        if (pan) *pan = c.Pan();
        return TRUE;
    });
}

BASS_EXPORT BOOL WINAPI BASS_ChannelSetAttributes(DWORD channel, int freq, int volume, int pan) {
    return WithChannel(channel, [&](CChannel& c) {
        c.SetAttributes(freq, volume, pan);
        return TRUE;
    });
}

BASS_EXPORT BOOL WINAPI BASS_ChannelPlay(DWORD channel, BOOL restart) {
    return WithChannel(channel, [&](CChannel& c) { return c.Play(restart != FALSE) ? TRUE : FALSE; });
}

BASS_EXPORT BOOL WINAPI BASS_ChannelPause(DWORD channel) {
    return WithChannel(channel, [&](CChannel& c) { return c.Pause() ? TRUE : FALSE; });
}

BASS_EXPORT BOOL WINAPI BASS_ChannelStop(DWORD channel) {
    return WithChannel(channel, [&](CChannel& c) {
        c.Stop();
        return TRUE;
    });
}

BASS_EXPORT DWORD WINAPI BASS_ChannelIsActive(DWORD channel) {
    DWORD state = StateStopped;
    // An unknown handle leaves state at StateStopped.
    WithChannel(channel, [&](CChannel& c) {
        state = c.State();
        return TRUE;
    });
    return state;
}

BASS_EXPORT DWORD WINAPI BASS_ChannelGetData(DWORD channel, void* buffer, DWORD length) {
    // DataEnd covers a null buffer, an unknown handle, a playable stream and the end of the data
    // alike.
    DWORD result = DataEnd;
    if (!buffer) return result;
    WithChannel(channel, [&](CChannel& c) {
        if (!c.IsDecodeOnly()) return FALSE;
        size_t frameBytes = static_cast<size_t>(c.SourceChannels()) * 2;
        // A buffer smaller than one frame returns 0 rather than DataEnd, as the stream may still
        // have data.
        if (length < frameBytes) {
            result = 0;
            return TRUE;
        }
        // length is rounded down to whole frames: with stereo, 1001 bytes reads at most 250 frames
        // and returns 1000.
        size_t frames = c.ReadPcm(static_cast<int16_t*>(buffer), length / frameBytes);
        if (frames) result = static_cast<DWORD>(frames * frameBytes);
        return TRUE;
    });
    return result;
}
