/*
 * Windows helpers used across the program: text conversion between code pages, the OS version, a
 * CRC-32 over memory or a file, path and file writing, gzip copies, granting the Users group
 * modify rights, clipboard text, and the per-user proxy setting. Readers pass their path through
 * CheckPlainFile first, which refuses device and pipe names, and the gzip copies also refuse a
 * target that resolves to the source. Every conversion goes through NarrowInto or WideInto, which
 * always leave a terminated buffer that is empty on failure. The clipboard's owner window comes
 * from a getter that is installed and read under a mutex.
 */
#include "misc/utils.h"

#include "misc/log_seam.h"

#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace velm { namespace misc {

// ---- text conversions ------------------------------------------------------

namespace {

// Converts 'length' narrow characters (no terminator) into 'out'.
void NarrowInto(const char* text, int length, UINT codePage, std::vector<wchar_t>& out)
{
    out.clear();
    if (length > 0) {
        // The first call only asks for the size; e.g. "abc" needs 3 wide characters, and 0
        // (failure) leaves just the terminator.
        int n = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
        if (n > 0) {
            out.resize(static_cast<size_t>(n));
            n = MultiByteToWideChar(codePage, 0, text, length, out.data(), n);
            // A second call that fails or writes fewer units trims the buffer to what was really
            // written.
            out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    // Always appended, so data() is a C string even for empty or failed input.
    out.push_back(L'\0');
}

void WideInto(const wchar_t* text, int length, UINT codePage, std::vector<char>& out)
{
    out.clear();
    if (length > 0) {
        int n = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            out.resize(static_cast<size_t>(n));
            n = WideCharToMultiByte(codePage, 0, text, length, out.data(), n, nullptr, nullptr);
            out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
    }
    out.push_back('\0');
}

// A null pointer counts as length 0, so converting null gives an empty string.
int LengthOf(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }
int LengthOf(const wchar_t* text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

// Rotating result buffers, one set per thread, so that the loader thread and the
// UI thread never write into each other's results. Each slot grows as needed.
template <typename Char>
struct RotatingBuffers {
    // A pointer handed out by a *Buffer function stays valid only until eight further calls on the
    // same thread; the ninth call reuses its slot.
    std::vector<Char> slots[8];
    unsigned next = 0;
    std::vector<Char>& Take()
    {
        std::vector<Char>& slot = slots[next];
        // Room for ordinary texts up front, so a slot rarely moves its storage.
        if (slot.capacity() < 16384) slot.reserve(16384);
        next = (next + 1) % 8;
        return slot;
    }
};

} // namespace

std::string WideToNarrow(const std::wstring& text, UINT codePage)
{
    std::vector<char> buffer;
    // The length comes from wcslen, so only the text before the first embedded null character is
    // converted.
    WideInto(text.c_str(), LengthOf(text.c_str()), codePage, buffer);
    return std::string(buffer.data());
}

std::string WideToAnsi(const std::wstring& text) { return WideToNarrow(text, CP_ACP); }
std::string WideToUtf8(const std::wstring& text) { return WideToNarrow(text, CP_UTF8); }

std::wstring NarrowToWide(const std::string& text, UINT codePage)
{
    std::vector<wchar_t> buffer;
    NarrowInto(text.c_str(), LengthOf(text.c_str()), codePage, buffer);
    return std::wstring(buffer.data());
}

std::wstring AnsiToWide(const std::string& text) { return NarrowToWide(text, CP_ACP); }
std::wstring Utf8ToWide(const std::string& text) { return NarrowToWide(text, CP_UTF8); }

const wchar_t* AnsiToWideBuffer(const char* text)
{
    // thread_local gives each thread its own eight slots.
    static thread_local RotatingBuffers<wchar_t> buffers;
    std::vector<wchar_t>& slot = buffers.Take();
    NarrowInto(text, LengthOf(text), CP_ACP, slot);
    return slot.data();
}

const char* WideToAnsiBuffer(const wchar_t* text)
{
    static thread_local RotatingBuffers<char> buffers;
    std::vector<char>& slot = buffers.Take();
    WideInto(text, LengthOf(text), CP_ACP, slot);
    return slot.data();
}

// ---- system ----------------------------------------------------------------

int MapWindowsVersion(DWORD platformId, DWORD major, DWORD minor)
{
    // Worked cases: NT 5.1 gives 7, NT 4.0 gives 5, NT 6.1 and 6.2 give 0 because only 6.0 and
    // major 7 or above are listed, and an unknown platform gives 0.
    switch (platformId) {
    case VER_PLATFORM_WIN32s:
        return 1;
    case VER_PLATFORM_WIN32_WINDOWS:
        if (major == 4 && minor == 0) return 2;
        if (major == 4 && minor == 10) return 3;
        if (major == 4 && minor == 90) return 4;
        return 0;
    case VER_PLATFORM_WIN32_NT:
        if (major <= 4) return 5;
        if (major == 5 && minor == 0) return 6;
        if (major == 5 && minor == 1) return 7;
        if (major == 5 && minor == 2) return 8;
        if (major == 6 && minor == 0) return 9;
        if (major >= 7) return 10;
        return 0;
    default:
        return 0;
    }
}

int ParseServicePack(const wchar_t* csdVersion)
{
    if (!csdVersion || !*csdVersion) return 0;
    long pack = 0;
    // "Service Pack 3" gives 3; any text not in exactly that form gives 0.
    if (swscanf(csdVersion, L"Service Pack %ld", &pack) != 1) return 0;
    return static_cast<int>(pack);
}

namespace {
bool ReadVersion(OSVERSIONINFOW& info)
{
    std::memset(&info, 0, sizeof(info));
    // GetVersionExW requires the size field to be set before the call.
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExW(&info) != 0;
#pragma GCC diagnostic pop
}
} // namespace

std::pair<int, int> GetWindowsVersion()
{
    OSVERSIONINFOW info;
    // {0, 0} when the version cannot be read at all.
    if (!ReadVersion(info)) return {0, 0};
    return {MapWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion),
            ParseServicePack(info.szCSDVersion)};
}

bool IsCurrentWindowsVersion(DWORD platformId, DWORD major, DWORD minor)
{
    // NT 6.1 maps to 0 and is caught by the second test; Windows 9x (2 to 4) and NT 4 (5) give
    // false; NT 5.0 and later give true.
    return MapWindowsVersion(platformId, major, minor) > 5 ||
           (platformId == VER_PLATFORM_WIN32_NT && (major > 6 || (major == 6 && minor >= 1)));
}

bool IsCurrentWindows()
{
    OSVERSIONINFOW info;
    return ReadVersion(info) && IsCurrentWindowsVersion(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

// ---- CRC-32 ------------------------------------------------------------------

namespace {

struct CrcTable {
    unsigned values[256];
    CrcTable()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            // One entry per byte value, made by shifting right through the reflected polynomial
            // eight times.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            values[i] = c;
        }
    }
};

const CrcTable& Table()
{
    static const CrcTable table;
    return table;
}

unsigned CrcUpdate(unsigned crc, const unsigned char* data, size_t length)
{
    const unsigned* table = Table().values;
    // One table lookup per byte. The CRC starts at 0 with no inversion before or after, so CalcCRC
    // and CalcFileCRC agree on the same bytes and empty input gives 0.
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFFu];
    return crc;
}

} // namespace

unsigned CalcCRC(unsigned length, const unsigned char* data)
{
    // Null data gives 0 whatever the length.
    if (!data) return 0;
    return CrcUpdate(0, data, length);
}

int CalcFileCRC(const std::wstring& path)
{
    if (!CheckPlainFile(path, L"CalcFileCRC")) return -1;
    // Sharing write access lets the file be read while another program has it open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return -1;
    }
    // Read in pieces rather than all at once: same result without holding the file in memory.
    std::vector<unsigned char> buffer(1 << 16);
    // Starts at 0 as in CalcCRC, so feeding the file in 64 KiB pieces gives the same value as one
    // call over all of it.
    unsigned crc = 0;
    long long total = 0;
    for (;;) {
        DWORD got = 0;
        // The loop ends at the first failed read or at end of file.
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0) break;
        crc = CrcUpdate(crc, buffer.data(), got);
        total += got;
    }
    CloseHandle(file);
    // The size is taken before reading: a file that shrank, or a read error before that size,
    // gives -1, while bytes added meanwhile are included.
    if (total < size.QuadPart) {
        std::printf("crc: file \"%s\" was not read properly\n", WideToAnsi(path).c_str());
        std::fflush(stdout);
        return -1;
    }
    // Values with the top bit set come out negative.
    return static_cast<int>(crc);
}

// ---- paths and files -------------------------------------------------------

bool CheckExistPath(const std::wstring& path)
{
    return PathFileExistsW(path.c_str()) != FALSE;
}

namespace {

// The system's full form of a name: devices come back as \\.\NAME.
std::wstring FullPath(const std::wstring& path)
{
    // The first call returns the size needed including the terminator; on failure the name is
    // returned unchanged.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::vector<wchar_t> buffer(n + 1);
    DWORD m = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // A result as long as the buffer means the name changed between the two calls.
    if (m == 0 || m >= buffer.size()) return path;
    return std::wstring(buffer.data(), m);
}

// A name in the device namespace (\\.\ or \\?\) other than a drive or share path.
bool IsDeviceName(const std::wstring& full)
{
    // Three device-namespace prefixes; "\\.\COM1" counts as a device, "\\?\C:\x" as a drive path
    // and "\\?\UNC\host\share" as a share path.
    if (full.size() < 4 || (full.compare(0, 4, L"\\\\.\\") != 0 && full.compare(0, 4, L"\\\\?\\") != 0 &&
                            full.compare(0, 4, L"\\??\\") != 0))
        return false;
    const std::wstring rest = full.substr(4);
    const bool drive = rest.size() >= 3 && iswalpha(rest[0]) && rest[1] == L':' && (rest[2] == L'\\' || rest[2] == L'/');
    const bool share = rest.size() >= 4 && CompareStringOrdinal(rest.c_str(), 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL;
    return !drive && !share;
}

} // namespace

bool CheckPlainFile(const std::wstring& path, const wchar_t* user)
{
    // A path that cannot be opened here still passes; the caller's own open then decides.
    bool plain = !IsDeviceName(FullPath(path));
    if (plain) {
        // Opened without access rights: nothing is read, a pipe's or device's kind still shows.
        HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // Anything other than a disk file, such as a pipe or character device, is refused.
            plain = GetFileType(file) == FILE_TYPE_DISK;
            CloseHandle(file);
        }
    }
    if (!plain) LogFormat(LogWarning, L"%ls: \"%ls\" is not a file on disk, not read", user, path.c_str());
    return plain;
}

bool IsSamePath(const std::wstring& a, const std::wstring& b)
{
    // Both names are made full first, so "a.txt" matches "C:\Work\A.TXT" when C:\Work is the
    // current folder; the comparison ignores case.
    const std::wstring fa = FullPath(a), fb = FullPath(b);
    return CompareStringOrdinal(fa.c_str(), static_cast<int>(fa.size()), fb.c_str(), static_cast<int>(fb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring AppendPath(const std::wstring& folder, const std::wstring& path)
{
    wchar_t buffer[512];
    // PathAppendW writes into a buffer that must hold MAX_PATH characters, so it is used only when
    // the joined result surely fits.
    if (folder.size() < 512 && folder.size() + path.size() + 2 < MAX_PATH) {
        std::wcsncpy(buffer, folder.c_str(), 511);
        buffer[511] = L'\0';
        if (PathAppendW(buffer, path.c_str())) return buffer;
    }
    // Too long for the shell helper: join by hand rather than lose the path.
    if (folder.empty()) return path;
    if (path.empty()) return folder;
    std::wstring result = folder;
    wchar_t last = result.back();
    size_t skip = 0;
    while (skip < path.size() && path[skip] == L'\\') ++skip;
    if (last != L'\\' && last != L'/') result += L'\\';
    result.append(path, skip, std::wstring::npos);
    return result;
}

namespace {

std::wstring CurrentFolder()
{
    wchar_t buffer[512];
    DWORD n = GetCurrentDirectoryW(512, buffer);
    // When the buffer is too small, n is the size needed including the terminator; n of 0 is a
    // failure and ends up returning an empty string.
    if (n == 0 || n >= 512) {
        // Longer than the usual buffer: ask for the real size.
        std::vector<wchar_t> big(n ? n + 1 : 1);
        DWORD m = GetCurrentDirectoryW(static_cast<DWORD>(big.size()), big.data());
        if (m == 0 || m >= big.size()) return std::wstring();
        return std::wstring(big.data(), m);
    }
    return std::wstring(buffer, n);
}

std::wstring Absolute(const std::wstring& path)
{
    if (!PathIsRelativeW(path.c_str())) return path;
    return AppendPath(CurrentFolder(), path);
}

} // namespace

bool CreateFoldersForPath(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    // A bare name lies in the current folder, which needs no creating.
    if (slash == std::wstring::npos) return true;
    // Made absolute, e.g. "logs/out.txt" with current folder C:\w becomes C:\w\logs\out.txt, and
    // only C:\w\logs is created.
    std::wstring full = Absolute(path);
    slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return true;
    std::wstring folder = full.substr(0, slash);
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    // An empty folder or a bare drive such as "C:" needs nothing created.
    if (folder.empty() || (folder.size() == 2 && folder[1] == L':')) return true;
    int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that already exists counts as success.
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS;
}

bool WriteFile(const std::wstring& path, const std::wstring& text, bool append, bool unicode)
{
    // The folder result is not checked; a missing folder shows up when the open fails.
    CreateFoldersForPath(path);
    // Narrow text uses the CRT's text mode, which turns "\n" into "\r\n"; the UTF-16 path writes
    // bytes exactly as built.
    const wchar_t* mode = unicode ? (append ? L"ab" : L"wb") : (append ? L"a" : L"w");
    FILE* file = _wfopen(path.c_str(), mode);
    if (!file) return false;
    bool ok = true;
    if (unicode) {
        if (!append) {
            // The byte-order mark is written only when the file is started afresh, never on
            // append.
            static const unsigned char mark[2] = {0xFF, 0xFE};
            ok = std::fwrite(mark, 1, 2, file) == 2;
        }
        // Little-endian code units, written byte by byte order-independently.
        std::vector<unsigned char> bytes;
        bytes.reserve(text.size() * 2);
        for (wchar_t c : text) {
            // Each unit goes low byte first, e.g. L'A' becomes 41 00.
            unsigned u = static_cast<unsigned>(c) & 0xFFFFu;
            bytes.push_back(static_cast<unsigned char>(u & 0xFF));
            bytes.push_back(static_cast<unsigned char>(u >> 8));
        }
        if (ok && !bytes.empty()) ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    } else {
        std::string narrow = WideToAnsi(text);
        if (!narrow.empty()) ok = std::fwrite(narrow.data(), 1, narrow.size(), file) == narrow.size();
    }
    // Buffered data is written out at close, so a failing fclose also fails the write.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool WriteFile(const std::wstring& path, const char* data, int size, bool append)
{
    // Bad arguments are refused before any folder or file is made; size 0 creates or empties the
    // file, or leaves it as it is on append.
    if (size < 0 || (size > 0 && !data)) return false;
    CreateFoldersForPath(path);
    FILE* file = _wfopen(path.c_str(), append ? L"ab" : L"wb");
    if (!file) return false;
    bool ok = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool ShDeleteFile(const std::wstring& path)
{
    if (path.empty()) return false;
    // Made absolute because the shell's delete needs a full path to move the file to the Recycle
    // Bin.
    std::wstring full = Absolute(path);
    // The shell's file operations take no path of MAX_PATH or more.
    if (full.size() >= MAX_PATH) return false;
    // pFrom is a list of names that ends with two null characters.
    std::vector<wchar_t> list(full.begin(), full.end());
    list.push_back(L'\0');
    list.push_back(L'\0');
    SHFILEOPSTRUCTW op;
    std::memset(&op, 0, sizeof(op));
    op.wFunc = FO_DELETE;
    op.pFrom = list.data();
    // Sent to the Recycle Bin, with no prompt, no error dialog and no progress window.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    return SHFileOperationW(&op) == 0;
}

// ---- gzip --------------------------------------------------------------------

namespace {
// Piece size for both gzip copies.
const size_t kPiece = 32768;
}

namespace {

// Source and target of a gzip copy: a plain source file, and a target that is not the source
// (opening the target for writing would empty the source before it is read).
bool CheckCopyPaths(const std::wstring& source, const std::wstring& target, const wchar_t* user)
{
    if (!CheckPlainFile(source, user)) return false;
    if (!IsSamePath(source, target)) return true;
    LogFormat(LogWarning, L"%ls: \"%ls\" is both source and target, refused", user, source.c_str());
    return false;
}

} // namespace

bool Compress(const std::wstring& source, const std::wstring& target)
{
    if (!CheckCopyPaths(source, target, L"Compress")) return false;
    FILE* in = _wfopen(source.c_str(), L"rb");
    if (!in) return false;
    // The wide open keeps paths that the ANSI code page cannot spell.
    gzFile out = gzopen_w(target.c_str(), "wb6 ");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> buffer(kPiece);
    bool ok = true;
    for (;;) {
        size_t got = std::fread(buffer.data(), 1, kPiece, in);
        // A short gzwrite means the compressed output could not be written.
        if (got > 0 && gzwrite(out, buffer.data(), static_cast<unsigned>(got)) != static_cast<int>(got)) {
            ok = false;
            break;
        }
        // A short read means end of file or an error; ferror tells the two apart.
        if (got < kPiece) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    std::fclose(in);
    // gzclose writes the rest of the stream, so its failure fails the copy.
    if (gzclose(out) != Z_OK) ok = false;
    // A partly written target is removed on any failure.
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

bool Uncompress(const std::wstring& source, const std::wstring& target)
{
    if (!CheckCopyPaths(source, target, L"Uncompress")) return false;
    gzFile in = gzopen_w(source.c_str(), "rb");
    if (!in) return false;
    FILE* out = _wfopen(target.c_str(), L"wb");
    if (!out) {
        gzclose(in);
        return false;
    }
    std::vector<char> buffer(kPiece);
    bool ok = true;
    for (;;) {
        // gzread is negative on damaged or unreadable data and 0 at the end of the stream.
        int got = gzread(in, buffer.data(), static_cast<unsigned>(kPiece));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
            ok = false;
            break;
        }
    }
    gzclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) DeleteFileW(target.c_str());
    return ok;
}

// ---- access rights -------------------------------------------------------------

DWORD AddUsersModifyEntry(PACL oldAcl, bool folder, PACL* newAcl)
{
    *newAcl = nullptr;
    // The SID of the built-in Users group; it is freed after the merge whether or not that
    // succeeds.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                  &users))
        return GetLastError();
    EXPLICIT_ACCESSW access;
    std::memset(&access, 0, sizeof(access));
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    access.grfAccessMode = GRANT_ACCESS;
    // On a folder the entry is inherited by subfolders and files.
    access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(users);
    // The new list merges the entry into oldAcl; the caller frees it with LocalFree.
    DWORD result = SetEntriesInAclW(1, &access, oldAcl, newAcl);
    FreeSid(users);
    return result;
}

namespace {

// Adds the Users entry to the object's access list, keeping what is there.
DWORD GrantUsersModify(const std::wstring& path, bool folder)
{
    // A writable copy, since the security functions take a non-const name.
    std::vector<wchar_t> name(path.begin(), path.end());
    name.push_back(L'\0');

    PACL oldAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // oldAcl points into descriptor, so descriptor is freed only after the new list is built.
    DWORD result = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &oldAcl, nullptr, &descriptor);
    if (result == ERROR_SUCCESS) {
        PACL newAcl = nullptr;
        result = AddUsersModifyEntry(oldAcl, folder, &newAcl);
        if (result == ERROR_SUCCESS) {
            result = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           newAcl, nullptr);
            LocalFree(newAcl);
        }
    }
    if (descriptor) LocalFree(descriptor);
    return result;
}

} // namespace

int SetNamedFullAccess(const std::wstring& path, bool recursive)
{
    // The error code is returned when the object cannot be found; 0 means success.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    if (recursive && folder) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(AppendPath(path, L"*.*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!std::wcscmp(found.cFileName, L".") || !std::wcscmp(found.cFileName, L"..")) continue;
                // Links lead out of the tree: leave them and what they point to alone.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
                std::wstring child = AppendPath(path, found.cFileName);
                // Results for the contents are not checked; only the top object's result is
                // returned, and it is granted after its contents.
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    SetNamedFullAccess(child, true);
                else
                    GrantUsersModify(child, false);
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
    }
    return static_cast<int>(GrantUsersModify(path, folder));
}

// ---- user interface ------------------------------------------------------------

namespace {
// Guards the stored getter; GetMainWindowHandle copies it under the lock and calls it after
// release, so a getter may itself install another.
std::mutex g_windowLock;
MainWindowGetter& WindowGetter()
{
    static MainWindowGetter getter;
    return getter;
}
} // namespace

// The previous getter is returned so that a caller can put it back.
MainWindowGetter SetMainWindowGetter(MainWindowGetter getter)
{
    std::lock_guard<std::mutex> lock(g_windowLock);
    MainWindowGetter previous = WindowGetter();
    WindowGetter() = std::move(getter);
    return previous;
}

HWND GetMainWindowHandle()
{
    MainWindowGetter getter;
    {
        std::lock_guard<std::mutex> lock(g_windowLock);
        getter = WindowGetter();
    }
    return getter ? getter() : nullptr;
}

bool SetClipboardText(const std::wstring& text)
{
    // With no getter installed the clipboard is opened with no owner window.
    if (!OpenClipboard(GetMainWindowHandle())) return false;
    EmptyClipboard();
    // The terminator is included in the copy.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) {
        CloseClipboard();
        return false;
    }
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        CloseClipboard();
        return false;
    }
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the system owns the memory, so it must not be freed here.
    bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!ok) GlobalFree(memory);  // still ours when the clipboard refused it
    CloseClipboard();
    return ok;
}

bool GetClipboardText(std::wstring& out)
{
    out.clear();
    // Checked before opening, so a missing format never leaves the clipboard open.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return false;
    if (!OpenClipboard(GetMainWindowHandle())) return false;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    // A null handle still returns true with an empty text.
    if (data) {
        const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
        if (!text) {
            CloseClipboard();
            return false;
        }
        // Bounded by the block's size in case the text lacks its terminator.
        size_t limit = GlobalSize(data) / sizeof(wchar_t);
        size_t length = 0;
        while (length < limit && text[length]) ++length;
        out.assign(text, length);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return true;
}

// ---- proxy ---------------------------------------------------------------------

bool ParseProxyEntry(const std::wstring& entry, std::wstring& protocol, std::wstring& host, int& port)
{
    // "http=proxy:8080" gives protocol "http", host "proxy" and port 8080; "proxy" alone sets only
    // host. protocol is left untouched without "=", and port without a number after ":".
    size_t hostStart = 0;
    size_t equals = entry.find(L'=');
    if (equals != std::wstring::npos) {
        protocol = entry.substr(0, equals);
        hostStart = equals + 1;
    }
    size_t colon = entry.find(L':', hostStart);
    std::wstring name;
    if (colon == std::wstring::npos) {
        name = entry.substr(hostStart);
    } else {
        name = entry.substr(hostStart, colon - hostStart);
        // A non-numeric port such as "h:abc" becomes 0.
        if (colon + 1 < entry.size()) port = static_cast<int>(std::wcstol(entry.c_str() + colon + 1, nullptr, 10));
    }
    if (name.empty()) return false;
    host = name;
    return true;
}

// Entries are separated by ";" and the first usable one wins, e.g. "ftp=f:21;http=h:80" gives h
// and 80; an entry without a port keeps out.Port.
bool SelectProxyFromList(const std::wstring& list, ProxySettings& out)
{
    size_t start = 0;
    for (;;) {
        size_t end = list.find(L';', start);
        std::wstring entry = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Each entry names its own protocol; one without applies to every protocol.
        std::wstring protocol, host;
        int port = out.Port;
        if (ParseProxyEntry(entry, protocol, host, port) && (protocol.empty() || protocol == L"http")) {
            out.Host = host;
            out.Port = port;
            return true;
        }
        if (end == std::wstring::npos) return false;
        start = end + 1;
    }
}

bool GetProxySettings(ProxySettings& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    DWORD type = 0;
    DWORD enable = 0;
    DWORD size = sizeof(enable);
    if (RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&enable), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size > 0) {
        // Only the low byte of the value is compared with 1.
        out.Enable = (enable & 0xFF) == 1;
        wchar_t server[512 + 1];
        // 1024 bytes is 512 wide characters; the extra slot leaves room for the terminator at
        // index 512.
        size = 1024;
        if (RegQueryValueExW(key, L"ProxyServer", nullptr, &type, reinterpret_cast<BYTE*>(server), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size > 0) {
            // A registry string need not end in a terminator, so one is placed after the data
            // read.
            server[size / sizeof(wchar_t) < 512 ? size / sizeof(wchar_t) : 512] = L'\0';
            ok = SelectProxyFromList(server, out);
        }
    }
    RegCloseKey(key);
    // False when the key or values are missing or of the wrong type, or when no http or
    // all-protocol entry exists; Enable may already be set then.
    return ok;
}

}} // namespace velm::misc
