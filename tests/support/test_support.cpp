/*
 * Shared Windows helpers for the tests: checkout paths, throwaway folders, recursive copy and
 * delete, editing one attribute of a small XML file, whole-file reads and writes, and hooks that
 * collect log records and error reports. PrivateDataFolder chains most of them: it clears its
 * company folder, copies the data folder into its TempDir, then rewrites game.xml through
 * ReadBytes, SetXmlAttribute and WriteBytes. LogCapture and ErrorCapture each install a hook when
 * built and put back the one they replaced when destroyed, so nested captures must end in reverse
 * order of their start. What they collect sits behind a mutex, as hooks may fire on other threads.
 */
#include "support/test_support.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <mutex>

namespace testsupport {

// The narrow source directory is widened one char per wchar_t, and every forward slash, those in
// relative included, becomes a backslash: "data/game.xml" ends in "\data\game.xml".
std::wstring SourcePath(const std::wstring& relative) {
    std::string root = KESTA_SOURCE_DIR;
    std::wstring path(root.begin(), root.end());
    path += L"/";
    path += relative;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // Shared by all TempDir objects; the interlocked increment gives each one a different number
    // even when several are built on different threads.
    static LONG counter = 0;
    // Wine hands out the same process ids run after run, and a run that was cut
    // short leaves its folders behind: a test must never start in such a folder.
    for (;;) {
        wchar_t name[MAX_PATH + 64];
        // GetTempPathW's result ends in a backslash, so the folder name follows it directly.
        swprintf(name, MAX_PATH + 64, L"%lskesta_test_%lu_%ld", base, GetCurrentProcessId(),
                 (long)InterlockedIncrement(&counter));
        m_path = name;
        // Only a folder that already exists makes the loop try the next number; success or any
        // other failure ends it.
        if (CreateDirectoryW(m_path.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

// Depth first: a folder's contents go before the folder, since RemoveDirectoryW only removes empty
// folders. Failures are ignored, and a path that does not exist just ends in a failed
// RemoveDirectoryW.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            std::wstring full = path + L"\\" + n;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                // The read-only attribute is cleared first, because DeleteFileW refuses read-only
                // files.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

TempDir::~TempDir() { RemoveTree(m_path); }

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    // An existing target folder is accepted, so the copy merges into it, and CopyFileW's FALSE
    // lets files of the same name be overwritten.
    if (!CreateDirectoryW(to.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return ok;
}

// The key carries a leading space and the opening quote, so "company" does not match inside
// "xcompany". In <game company="A"/>, setting company to B replaces the text up to the next quote,
// giving <game company="B"/>; in <game/> it is inserted before the last "/>", giving <game
// company="B" />. False when a found value has no closing quote or there is no "/>".
bool SetXmlAttribute(std::string& xml, const std::string& name, const std::string& value) {
    const std::string key = " " + name + "=\"";
    size_t at = xml.find(key);
    if (at != std::string::npos) {
        const size_t end = xml.find('"', at + key.size());
        if (end == std::string::npos) return false;
        xml.replace(at + key.size(), end - at - key.size(), value);
        return true;
    }
    at = xml.rfind("/>");
    if (at == std::string::npos) return false;
    xml.insert(at, key + value + "\" ");
    return true;
}

PrivateDataFolder::PrivateDataFolder(const std::string& company,
                                     const std::vector<std::pair<std::string, std::string>>& settings) {
    wchar_t common[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
    // The process id keeps runs in other Wine prefixes or on other checkouts apart;
    // a folder a cut-short run left under the same name goes first.
    const std::string unique = company + " " + std::to_string(GetCurrentProcessId());
    m_company = std::wstring(common) + L"\\" + std::wstring(unique.begin(), unique.end());
    // Clears whatever a cut-short run left under that name; a missing folder is no error.
    RemoveTree(m_company);
    m_path = m_temp.File(L"data");
    std::string xml;
    // m_ready stays true only while every step succeeds, each step running only after the earlier
    // ones did; the company is set before the caller's settings, and the file is written once at
    // the end.
    m_ready = CopyTree(SourcePath(L"data"), m_path) && ReadBytes(m_path + L"\\game.xml", xml) &&
              SetXmlAttribute(xml, "company", unique);
    for (const auto& setting : settings) m_ready = m_ready && SetXmlAttribute(xml, setting.first, setting.second);
    m_ready = m_ready && WriteBytes(m_path + L"\\game.xml", xml);
}

// The copied data folder goes with m_temp, whose destructor runs after this one.
PrivateDataFolder::~PrivateDataFolder() { RemoveTree(m_company); }

struct LogCapture::Impl {
    mutable std::mutex lock;
    std::vector<LogRecord> records;
    velm::core::LogRecordHook previous;
};

LogCapture::LogCapture() : m_impl(new Impl) {
    Impl* impl = m_impl;
    std::lock_guard<std::mutex> g(impl->lock);
    // The lock is held while the hook is installed, so a record arriving on another thread
    // meanwhile waits until previous has been stored.
    impl->previous = velm::core::SetLogRecordHook([impl](const std::wstring& c, int l, const std::wstring& t) {
        velm::core::LogRecordHook previous;
        {
            std::lock_guard<std::mutex> g(impl->lock);
            impl->records.push_back({c, l, t});
            // Copied under the lock and called after it is released, so an outer capture's hook
            // never runs while this lock is held.
            previous = impl->previous;
        }
        // A capture around this one gets the records too.
        if (previous) previous(c, l, t);
    });
}

LogCapture::~LogCapture() {
    velm::core::LogRecordHook previous;
    {
        std::lock_guard<std::mutex> g(m_impl->lock);
        previous = m_impl->previous;
    }
    // The replaced hook goes back before the Impl is deleted, so the hook pointing at this Impl is
    // no longer the installed one.
    velm::core::SetLogRecordHook(previous);
    delete m_impl;
}

std::vector<LogRecord> LogCapture::Records() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->records;
}

std::wstring LogCapture::Text() const {
    std::wstring text;
    // Only each record's text; channel and level are left out.
    for (const auto& r : Records()) text += r.text + L"\n";
    return text;
}

bool LogCapture::Contains(const std::wstring& part) const {
    // Substring search over the texts only, not the channels.
    for (const auto& r : Records())
        if (r.text.find(part) != std::wstring::npos) return true;
    return false;
}

struct ErrorCapture::Impl {
    mutable std::mutex lock;
    std::vector<std::pair<std::wstring, std::wstring>> reports;
};

ErrorCapture::ErrorCapture() : m_impl(new Impl) {
    Impl* impl = m_impl;
    // Unlike LogCapture, reports are not handed on to the hook this one replaced.
    m_previous = velm::platform::SetErrorReportHook([impl](const std::wstring& t, const std::wstring& x) {
        std::lock_guard<std::mutex> g(impl->lock);
        impl->reports.emplace_back(t, x);
    });
}

ErrorCapture::~ErrorCapture() {
    velm::platform::SetErrorReportHook(m_previous);
    delete m_impl;
}

std::vector<std::pair<std::wstring, std::wstring>> ErrorCapture::Reports() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->reports;
}

bool ReadBytes(const std::wstring& path, std::string& out) {
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return false;
    // Cleared only once the file opened, so on failure out keeps its old contents; reading goes in
    // 64 KiB chunks.
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, as buffered bytes are written out there.
    ok = (fclose(f) == 0) && ok;
    return ok;
}

velm::core::CTimer* TimerAtAddress(velm::core::CTimeManager& manager, const void* address,
                                   std::vector<velm::core::CTimer*>& spares) {
    // At most 64 tries. Each timer not at address is kept alive in spares, so the heap cannot hand
    // its memory out again on a later try; the caller owns them, and the timer returned is not
    // among them.
    for (int i = 0; i < 64; ++i) {
        velm::core::CTimer* t = manager.AttachTimer(L"", nullptr);
        if (t == address) return t;
        spares.push_back(t);
    }
    return nullptr;
}

} // namespace testsupport
