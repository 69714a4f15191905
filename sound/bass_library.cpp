#include "sound/bass_library.h"

#include <mutex>

namespace velm { namespace sound {

namespace {

struct LibraryState {
    std::mutex lock;
    HMODULE module = nullptr;  // the process-wide handle of bass.dll
    int loads = 0;
    bool standInSet = false;
    bool standInPresent = false;
    CBassLibrary::ExportLookup standIn;
    bool standInLoaded = false;
};

// A function-local static is built on first use, so the state exists before any static method
// runs.
LibraryState& State() {
    static LibraryState state;
    return state;
}

// Result is deduced from calling the pointer as Fn; for BOOL and DWORD, Result() is 0, so a
// missing export yields FALSE or a null handle.
template <class Fn, class... Args>
auto Call(void* function, Args... args) -> decltype(reinterpret_cast<Fn>(function)(args...)) {
    using Result = decltype(reinterpret_cast<Fn>(function)(args...));
    if (!function) return Result();
    return reinterpret_cast<Fn>(function)(args...);
}

} // namespace

bool CBassLibrary::Load() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.standInSet) {
        if (!s.standInPresent) return false;
        ++s.loads;
        s.standInLoaded = true;
        return true;
    }
    // The DLL is loaded only by the first successful Load; later calls only raise the count.
    if (!s.module) s.module = LoadLibraryW(L"bass.dll");
    if (!s.module) return false;
    ++s.loads;
    return true;
}

void CBassLibrary::Unload() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // An unmatched Unload is ignored, so the count never goes below zero.
    if (s.loads <= 0) return;
    // With loads at 2, one Unload leaves 1 and returns; at 1 it reaches 0 and releases below.
    if (--s.loads) return;
    s.standInLoaded = false;
    if (s.module) {
        FreeLibrary(s.module);
        s.module = nullptr;
    }
}

bool CBassLibrary::IsLoaded() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.standInSet ? s.standInLoaded : s.module != nullptr;
}

void CBassLibrary::SetStandIn(ExportLookup lookup, bool present) {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.standInSet = true;
    s.standInPresent = present;
    s.standIn = std::move(lookup);
}

// The loaded flag is dropped too, so the real module path decides IsLoaded again; loads keeps its
// value.
void CBassLibrary::ClearStandIn() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.standInSet = s.standInPresent = s.standInLoaded = false;
    s.standIn = nullptr;
}

void* CBassLibrary::Find(const char* name) {
    LibraryState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    // The lookup runs with the lock held, so it must not call back into CBassLibrary; an empty
    // function gives null.
    if (s.standInSet) return s.standInLoaded && s.standIn ? s.standIn(name) : nullptr;
    if (!s.module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(s.module, name));
}

BOOL CBassLibrary::Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* deviceId) {
    return Call<bass::InitFn>(Find("BASS_Init"), device, freq, flags, window, deviceId);
}
BOOL CBassLibrary::Stop() { return Call<bass::StopFn>(Find("BASS_Stop")); }
BOOL CBassLibrary::Free() { return Call<bass::FreeFn>(Find("BASS_Free")); }
DWORD CBassLibrary::StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    return Call<bass::StreamCreateFileFn>(Find("BASS_StreamCreateFile"), mem, file, offset, length, flags);
}
BOOL CBassLibrary::StreamFree(DWORD stream) { return Call<bass::StreamFreeFn>(Find("BASS_StreamFree"), stream); }
BOOL CBassLibrary::ChannelGetInfo(DWORD channel, bass::ChannelInfo* info) {
    return Call<bass::ChannelGetInfoFn>(Find("BASS_ChannelGetInfo"), channel, info);
}
BOOL CBassLibrary::ChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan) {
    return Call<bass::ChannelGetAttributesFn>(Find("BASS_ChannelGetAttributes"), channel, freq, volume, pan);
}
BOOL CBassLibrary::ChannelSetAttributes(DWORD channel, int freq, int volume, int pan) {
    return Call<bass::ChannelSetAttributesFn>(Find("BASS_ChannelSetAttributes"), channel, freq, volume, pan);
}
BOOL CBassLibrary::ChannelPlay(DWORD channel, BOOL restart) {
    return Call<bass::ChannelPlayFn>(Find("BASS_ChannelPlay"), channel, restart);
}
BOOL CBassLibrary::ChannelPause(DWORD channel) { return Call<bass::ChannelPauseFn>(Find("BASS_ChannelPause"), channel); }
BOOL CBassLibrary::ChannelStop(DWORD channel) { return Call<bass::ChannelStopFn>(Find("BASS_ChannelStop"), channel); }
DWORD CBassLibrary::ChannelIsActive(DWORD channel) {
    return Call<bass::ChannelIsActiveFn>(Find("BASS_ChannelIsActive"), channel);
}

}} // namespace velm::sound
