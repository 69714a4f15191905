#pragma once
// Logging client: named channels that hand records to the local logging service.
#include <windows.h>

#include <atomic>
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

    // Size of the shared block and the most payload bytes it carries after the length.
    static constexpr unsigned BlockSize = 65536;
    static constexpr unsigned MaxPayload = BlockSize - 4;
    static constexpr unsigned RegistrationLimit = 4096;
    static constexpr unsigned DefaultWriteTimeoutMs = 5000;
    // The service's mailslot, "\\.\mailslot\velm_logging_service_mailslot".
    static const wchar_t* const ServiceMailslot;
    static const char* const LoopbackName;

    bool Connect();
    bool SendRecord(const wchar_t* channel, int level, const wchar_t* text);
    bool WriteBlock(const void* bytes, unsigned length);

    bool IsConnected() const { return m_connected; }
    const std::vector<std::string>& GetRecipients() const { return m_recipients; }
    const std::wstring& GetProject() const { return m_project; }
    const std::wstring& GetComputer() const { return m_computer; }
    const std::string& GetSharedMemoryName() const { return m_sharedMemoryName; }
    const std::string& GetReadEventName() const { return m_readEventName; }
    const std::string& GetWriteEventName() const { return m_writeEventName; }

    // Test seams: another mailslot path (set before Connect) and a shorter wait
    // for a busy service than the default 5000 ms.
    void SetMailslotPath(const std::wstring& path) { m_mailslotPath = path; }
    void SetWriteTimeout(unsigned milliseconds) { m_writeTimeoutMs = milliseconds; }

    // Splits a `recepient` value at commas; a comma opening an item belongs to it.
    static std::vector<std::string> SplitRecipients(const std::string& value);

private:
    void ReadIni();
    void ReleaseHandles();

    std::vector<std::string> m_recipients;
    std::wstring m_project;
    std::wstring m_computer;
    std::string m_sharedMemoryName;
    std::string m_readEventName;
    std::string m_writeEventName;
    std::atomic<bool> m_connected{false};
    HANDLE m_fileMapping = nullptr;
    HANDLE m_readEvent = nullptr;
    HANDLE m_writeEvent = nullptr;
    void* m_view = nullptr;
    CRITICAL_SECTION m_lock;
    std::wstring m_mailslotPath;
    std::atomic<unsigned> m_writeTimeoutMs{DefaultWriteTimeoutMs};
    // Set by a write time-out: the service is gone or stuck, so never wait on it again.
    std::atomic<bool> m_gaveUp{false};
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
