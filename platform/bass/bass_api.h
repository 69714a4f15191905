#pragma once
// The exports of our audio library, bass.dll. The engine loads the DLL at run
// time and finds these by name, so only the names, argument types and the
// meaning of the values below are binding; nothing links against the DLL.
//
// Handles are 32-bit and 0 means "none". Every call returns 0 (FALSE, no
// handle) on failure.
#include <windows.h>

namespace velm { namespace bass {

// Stream flags.
const DWORD FlagDecode = 0x00200000u;   // decoded with ChannelGetData only, never played
const DWORD FlagUnicode = 0x80000000u;  // the file name is a wide string

// Results of ChannelIsActive.
const DWORD StateStopped = 0;
const DWORD StatePlaying = 1;
const DWORD StatePaused = 3;

// Device numbers for Init.
const int DeviceNone = 0;      // no output: channels still run on the clock
const int DeviceDefault = -1;  // 1 means the same

// Attribute values that leave the current setting alone.
const int KeepFrequency = -1;
const int KeepVolume = -1;
const int KeepPan = -101;

// ChannelGetData's answer when a decoding stream has ended (or on error).
const DWORD DataEnd = 0xFFFFFFFFu;

// What ChannelGetInfo fills in. The first field must stay the default rate.
struct ChannelInfo {
    DWORD freq;      // the stream's own sample rate
    DWORD chans;     // channels in the source
    DWORD flags;     // the flags the stream was made with
    DWORD bits;      // bits per sample ChannelGetData delivers (16)
};

typedef BOOL (WINAPI* InitFn)(int device, DWORD freq, DWORD flags, HWND window, const GUID* deviceId);
typedef BOOL (WINAPI* StopFn)();
typedef BOOL (WINAPI* FreeFn)();
// mem TRUE: file points at data in memory (kept alive by the caller until the
// stream is freed), offset/length select the bytes. mem FALSE: file is a path,
// wide with FlagUnicode; length 0 reads to the end.
typedef DWORD (WINAPI* StreamCreateFileFn)(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
typedef BOOL (WINAPI* StreamFreeFn)(DWORD stream);
typedef BOOL (WINAPI* ChannelGetInfoFn)(DWORD channel, ChannelInfo* info);
// Any pointer may be null. freq is the rate in effect (the native one unless set).
typedef BOOL (WINAPI* ChannelGetAttributesFn)(DWORD channel, DWORD* freq, DWORD* volume, int* pan);
// freq 0 = the native rate; volume 0..100; pan -100 (left)..100 (right).
typedef BOOL (WINAPI* ChannelSetAttributesFn)(DWORD channel, int freq, int volume, int pan);
typedef BOOL (WINAPI* ChannelPlayFn)(DWORD channel, BOOL restart);
typedef BOOL (WINAPI* ChannelPauseFn)(DWORD channel);
typedef BOOL (WINAPI* ChannelStopFn)(DWORD channel);
typedef DWORD (WINAPI* ChannelIsActiveFn)(DWORD channel);
// Decoding streams: fills buffer with up to length bytes of 16-bit interleaved
// samples at the native rate; DataEnd once nothing is left.
typedef DWORD (WINAPI* ChannelGetDataFn)(DWORD channel, void* buffer, DWORD length);

}} // namespace velm::bass
