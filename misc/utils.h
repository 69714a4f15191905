#pragma once
// Small platform helpers: text conversions, CRC, paths, files, gzip, clipboard,
// colour chooser, access rights and proxy settings.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace velm { namespace graphics { struct Color; } }

namespace velm { namespace misc {

// ---- text conversions ------------------------------------------------------
// Each converts up to the first terminator. The string forms are safe from any
// thread; the buffer forms hand out one of eight rotating buffers per thread, so
// a result stays valid until eight more calls of the same function on that thread.
std::string WideToNarrow(const std::wstring& text, UINT codePage);
std::string WideToAnsi(const std::wstring& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring NarrowToWide(const std::string& text, UINT codePage);
std::wstring AnsiToWide(const std::string& text);
std::wstring Utf8ToWide(const std::string& text);
const wchar_t* AnsiToWideBuffer(const char* text);
const char* WideToAnsiBuffer(const wchar_t* text);

// ---- system ----------------------------------------------------------------
// (code, service pack): 1 Win32s, 2 95, 3 98, 4 ME, 5 NT4 or older, 6 2000,
// 7 XP, 8 2003, 9 Vista, 10 NT 7.x or later, 0 anything else.
std::pair<int, int> GetWindowsVersion();
// The mapping itself, for a version record read elsewhere.
int MapWindowsVersion(DWORD platformId, DWORD major, DWORD minor);
int ParseServicePack(const wchar_t* csdVersion);
// A system of our time: Windows 2000 or later by the codes above (code above
// 5), or any NT system from 6.1 on, which the codes leave at 0 (a program
// without a manifest is told 6.2 by every Windows since 8).
bool IsCurrentWindows();
bool IsCurrentWindowsVersion(DWORD platformId, DWORD major, DWORD minor);

// ---- CRC-32 (reflected 0xEDB88320, register starts at 0, no final inversion) --
unsigned CalcCRC(unsigned length, const unsigned char* data);
// -1 when the file cannot be opened or not wholly read.
int CalcFileCRC(const std::wstring& path);

// ---- paths and files -------------------------------------------------------
bool CheckExistPath(const std::wstring& path);
// Whether a name opened for reading gives a file on disk. A device (CON, AUX,
// NUL, COM1, LPT1 ... in any folder, with any extension), a pipe or anything
// else a read may wait on for good is refused with a warning on the misc
// channel that names `user`. A name that opens nothing passes: the caller's own
// open then fails as for any missing file.
bool CheckPlainFile(const std::wstring& path, const wchar_t* user);
// Both names resolved to full paths, compared without regard to case.
bool IsSamePath(const std::wstring& a, const std::wstring& b);
// Joins folder and path with a backslash where needed.
std::wstring AppendPath(const std::wstring& folder, const std::wstring& path);
// Creates every missing folder of the path's folder part (relative paths from
// the current folder). Returns false when a folder could not be made.
bool CreateFoldersForPath(const std::wstring& path);
// Text: ANSI with CR LF line ends, or UTF-16 LE (with FF FE when not appending).
bool WriteFile(const std::wstring& path, const std::wstring& text, bool append, bool unicode);
bool WriteFile(const std::wstring& path, const char* data, int size, bool append);
// Moves a file or folder (with its contents) to the recycle bin, silently.
bool ShDeleteFile(const std::wstring& path);

// gzip files (level 6). False on any open, read, write or close failure.
bool Compress(const std::wstring& source, const std::wstring& target);
bool Uncompress(const std::wstring& source, const std::wstring& target);

// Lets every local user read and change the tree under path (records shared by
// all players): grants the local Users group modify rights, inherited by what
// the folder holds. Returns the system error code of the last change (0 = ok).
int SetNamedFullAccess(const std::wstring& path, bool recursive);
// The access list SetNamedFullAccess applies: oldAcl plus the Users entry
// (inherited when folder). Free *newAcl with LocalFree. Returns a system error code.
DWORD AddUsersModifyEntry(PACL oldAcl, bool folder, PACL* newAcl);

// ---- user interface ----------------------------------------------------------
// The application's main window, for dialogs and the clipboard; the application
// installs the getter. Without one, null (the desktop) is used.
using MainWindowGetter = std::function<HWND()>;
MainWindowGetter SetMainWindowGetter(MainWindowGetter getter);
HWND GetMainWindowHandle();

velm::graphics::Color ShowColorDialog(const velm::graphics::Color& color);
bool SetClipboardText(const std::wstring& text);
bool GetClipboardText(std::wstring& out);

// ---- proxy -----------------------------------------------------------------
struct ProxySettings {
    bool Enable = false;
    std::wstring Host;
    int Port = 0;
};

bool GetProxySettings(ProxySettings& out);
// "protocol=host:port", protocol and port optional. False for an empty host.
bool ParseProxyEntry(const std::wstring& entry, std::wstring& protocol, std::wstring& host, int& port);
// Picks the first entry of a ";"-separated list whose protocol is empty or "http".
bool SelectProxyFromList(const std::wstring& list, ProxySettings& out);

}} // namespace velm::misc
