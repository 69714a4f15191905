#include "support/test_support.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>

namespace testsupport {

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
    static LONG counter = 0;
    // Wine hands out the same process ids run after run, and a run that was cut
    // short leaves its folders behind: a test must never start in such a folder.
    for (;;) {
        wchar_t name[MAX_PATH + 64];
        swprintf(name, MAX_PATH + 64, L"%lskesta_test_%lu_%ld", base, GetCurrentProcessId(),
                 (long)InterlockedIncrement(&counter));
        m_path = name;
        if (CreateDirectoryW(m_path.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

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
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

TempDir::~TempDir() { RemoveTree(m_path); }

struct LogCapture::Impl {
    mutable std::mutex lock;
    std::vector<LogRecord> records;
    velm::core::LogRecordHook previous;
};

LogCapture::LogCapture() : m_impl(new Impl) {
    Impl* impl = m_impl;
    std::lock_guard<std::mutex> g(impl->lock);
    impl->previous = velm::core::SetLogRecordHook([impl](const std::wstring& c, int l, const std::wstring& t) {
        velm::core::LogRecordHook previous;
        {
            std::lock_guard<std::mutex> g(impl->lock);
            impl->records.push_back({c, l, t});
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
    velm::core::SetLogRecordHook(previous);
    delete m_impl;
}

std::vector<LogRecord> LogCapture::Records() const {
    std::lock_guard<std::mutex> g(m_impl->lock);
    return m_impl->records;
}

std::wstring LogCapture::Text() const {
    std::wstring text;
    for (const auto& r : Records()) text += r.text + L"\n";
    return text;
}

bool LogCapture::Contains(const std::wstring& part) const {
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
    ok = (fclose(f) == 0) && ok;
    return ok;
}

velm::core::CTimer* TimerAtAddress(velm::core::CTimeManager& manager, const void* address,
                                   std::vector<velm::core::CTimer*>& spares) {
    for (int i = 0; i < 64; ++i) {
        velm::core::CTimer* t = manager.AttachTimer(L"", nullptr);
        if (t == address) return t;
        spares.push_back(t);
    }
    return nullptr;
}

} // namespace testsupport
