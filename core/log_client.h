#pragma once
// Logging client: named channels that hand records to the local logging service.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace velm { namespace core {

class CLogClient {
public:
    enum Levels { Trace = 0, Info = 10, Warning = 20, Error = 30, Critical = 40, Fatal = 50 };

    CLogClient(const std::wstring& project, bool connect);
    ~CLogClient();
    CLogClient(const CLogClient&) = delete;
    CLogClient& operator=(const CLogClient&) = delete;

    bool Connect();
    bool SendRecord(const wchar_t* channel, int level, const wchar_t* text);
    bool WriteBlock(const void* bytes, unsigned length);

    bool IsConnected() const { return m_connected; }
    const std::vector<std::string>& GetRecipients() const { return m_recipients; }
    const std::wstring& GetProject() const { return m_project; }
    const std::wstring& GetComputer() const { return m_computer; }

private:
    std::vector<std::string> m_recipients;
    std::wstring m_project;
    std::wstring m_computer;
    std::string m_sharedMemoryName;
    std::string m_readEventName;
    std::string m_writeEventName;
    volatile bool m_connected = false;
    HANDLE m_fileMapping = nullptr;
    HANDLE m_readEvent = nullptr;
    HANDLE m_writeEvent = nullptr;
    void* m_view = nullptr;
    CRITICAL_SECTION m_lock;
};

// The one shared connection, made on first use ("untitled_project", connecting).
CLogClient& GetLogConnection();

class CSubSystemLogClient {
public:
    CSubSystemLogClient(CLogClient* connection, const std::wstring& name);

    bool LogString(int level, const wchar_t* text);
    bool LogString(int level, const char* text);
    bool LogString(int level, const std::wstring& text);
    bool LogString(int level, const std::string& text);
    // printf-style; wide strings in wide formats are written %ls.
    bool LogFormat(int level, const char* format, ...);
    bool LogFormat(int level, const wchar_t* format, ...);

    const std::wstring& GetName() const { return m_name; }

private:
    std::wstring m_name;
    CLogClient* m_connection;
};

CSubSystemLogClient& GetCoreLog();
CSubSystemLogClient& GetGraphicsLog();
CSubSystemLogClient& GetGuiLog();
CSubSystemLogClient& GetMiscLog();

// Test seam: every record a channel sends is also handed to this hook
// (channel, level, text), connected or not. Empty function removes it.
using LogRecordHook = std::function<void(const std::wstring&, int, const std::wstring&)>;
LogRecordHook SetLogRecordHook(LogRecordHook hook);

}} // namespace velm::core

namespace velm { namespace lua {
velm::core::CSubSystemLogClient& GetLog();
}}
