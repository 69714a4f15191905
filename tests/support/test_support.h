#pragma once
// Helpers shared by the tests.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/log_client.h"
#include "core/timer.h"
#include "platform/error_report.h"

namespace testsupport {

// Windows path of a file in the checkout, e.g. SourcePath("data/game.xml").
std::wstring SourcePath(const std::wstring& relative);

// A fresh, empty folder for one test; removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }
private:
    std::wstring m_path;
};

// Removes a folder with everything in it.
void RemoveTree(const std::wstring& path);

// Copies a folder with everything in it; false when anything was not copied.
bool CopyTree(const std::wstring& from, const std::wstring& to);

// Sets (or adds) an attribute of the one element of a small settings file.
bool SetXmlAttribute(std::string& xml, const std::string& name, const std::string& value);

// A copy of the checkout's data folder whose game.xml names a company of its own (and
// any other settings given), so that a game started in it keeps its players' data in a
// fresh folder of the common application-data folder: a test neither reads nor changes
// the saves of whoever plays on this machine, and leaves nothing behind for later runs.
class PrivateDataFolder {
public:
    explicit PrivateDataFolder(const std::string& company,
                               const std::vector<std::pair<std::string, std::string>>& settings = {});
    ~PrivateDataFolder();
    PrivateDataFolder(const PrivateDataFolder&) = delete;
    PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;
    bool Ready() const { return m_ready; }
    const std::wstring& Path() const { return m_path; }
    // The company's folder under the common application-data folder.
    const std::wstring& CompanyFolder() const { return m_company; }

private:
    TempDir m_temp;
    std::wstring m_path, m_company;
    bool m_ready = false;
};

struct LogRecord {
    std::wstring channel;
    int level;
    std::wstring text;
};

// Collects log records while alive (and hands them on to a capture it is nested in).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogRecord> Records() const;
    bool Contains(const std::wstring& textPart) const;
    // One record a line, for a failure's message.
    std::wstring Text() const;
private:
    struct Impl;
    Impl* m_impl;
};

// Collects error reports (the would-be message boxes) while alive.
class ErrorCapture {
public:
    ErrorCapture();
    ~ErrorCapture();
    std::vector<std::pair<std::wstring, std::wstring>> Reports() const;
private:
    velm::platform::ErrorReportHook m_previous;
    struct Impl;
    Impl* m_impl;
};

// Runs its call when the scope ends, however it ends (an ASSERT returns at once):
// puts back what a test pointed at objects of its own, before they go.
class OnScopeEnd {
public:
    explicit OnScopeEnd(std::function<void()> call) : m_call(std::move(call)) {}
    ~OnScopeEnd() {
        if (m_call) m_call();
    }
    OnScopeEnd(const OnScopeEnd&) = delete;
    OnScopeEnd& operator=(const OnScopeEnd&) = delete;

private:
    std::function<void()> m_call;
};

// Reads / writes a whole file as bytes (narrow path helpers for fixtures).
bool ReadBytes(const std::wstring& path, std::string& out);
bool WriteBytes(const std::wstring& path, const std::string& bytes);

// A new timer of the manager made at `address` (a gone timer's), when the heap
// hands the address out again within a few tries, else null; the other timers
// made on the way go into `spares`.
velm::core::CTimer* TimerAtAddress(velm::core::CTimeManager& manager, const void* address,
                                   std::vector<velm::core::CTimer*>& spares);

} // namespace testsupport
