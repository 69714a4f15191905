#pragma once
// The audio library (bass.dll), loaded at run time and called by exported
// name. Each call looks its export up when it is made; while the library or
// the export is missing the call is skipped and gives 0 (FALSE, no handle).
#include <windows.h>

#include <functional>
#include <string>

#include "platform/bass/bass_api.h"

namespace velm { namespace sound {

class CBassLibrary {
public:
    // Finds an export by name; null when there is none.
    using ExportLookup = std::function<void*(const char* name)>;

    // Loads the library (counted: each Load needs an Unload). False when it is missing.
    static bool Load();
    static void Unload();
    static bool IsLoaded();

    // Tests put a stand-in in place of the DLL: Load then uses lookup instead
    // (and fails when lookup is empty and present is false). Call before Load.
    static void SetStandIn(ExportLookup lookup, bool present = true);
    static void ClearStandIn();

    static BOOL Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* deviceId);
    static BOOL Stop();
    static BOOL Free();
    static DWORD StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
    static BOOL StreamFree(DWORD stream);
    static BOOL ChannelGetInfo(DWORD channel, bass::ChannelInfo* info);
    static BOOL ChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan);
    static BOOL ChannelSetAttributes(DWORD channel, int freq, int volume, int pan);
    static BOOL ChannelPlay(DWORD channel, BOOL restart);
    static BOOL ChannelPause(DWORD channel);
    static BOOL ChannelStop(DWORD channel);
    static DWORD ChannelIsActive(DWORD channel);

private:
    static void* Find(const char* name);
};

}} // namespace velm::sound
