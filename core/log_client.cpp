// Minimal logging client: channels, formatting and the test hook.
// The connection to the logging service is not made yet.
#include "core/log_client.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cwchar>
#include <mutex>

namespace velm { namespace core {

namespace {
std::mutex g_hookLock;
LogRecordHook g_hook;

void CallHook(const std::wstring& channel, int level, const std::wstring& text) {
    LogRecordHook hook;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        hook = g_hook;
    }
    if (hook) hook(channel, level, text);
}
} // namespace

LogRecordHook SetLogRecordHook(LogRecordHook hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    LogRecordHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

CLogClient::CLogClient(const std::wstring& project, bool connect) : m_project(project) {
    InitializeCriticalSection(&m_lock);
    if (connect) Connect();
}

CLogClient::~CLogClient() { DeleteCriticalSection(&m_lock); }

bool CLogClient::Connect() { return m_connected; }

bool CLogClient::SendRecord(const wchar_t* channel, int level, const wchar_t* text) {
    return m_connected;
}

bool CLogClient::WriteBlock(const void* bytes, unsigned length) { return false; }

CLogClient& GetLogConnection() {
    static CLogClient client(L"untitled_project", true);
    return client;
}

CSubSystemLogClient::CSubSystemLogClient(CLogClient* connection, const std::wstring& name)
    : m_name(name), m_connection(connection) {}

bool CSubSystemLogClient::LogString(int level, const wchar_t* text) {
    CallHook(m_name, level, text ? text : L"");
    if (!m_connection) return false;
    return m_connection->SendRecord(m_name.c_str(), level, text ? text : L"");
}

bool CSubSystemLogClient::LogString(int level, const char* text) {
    std::wstring wide;
    if (text && *text) {
        int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (n > 32768) n = 32768;
        wide.resize(n > 0 ? n : 1);
        n = MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], (int)wide.size());
        wide.resize(n > 0 ? n - 1 : 0);
    }
    return LogString(level, wide.c_str());
}

bool CSubSystemLogClient::LogString(int level, const std::wstring& text) { return LogString(level, text.c_str()); }
bool CSubSystemLogClient::LogString(int level, const std::string& text) { return LogString(level, text.c_str()); }

bool CSubSystemLogClient::LogFormat(int level, const char* format, ...) {
    std::string buf(65536, '\0');
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(&buf[0], buf.size(), format, ap);
    va_end(ap);
    if (n < 0) n = 0;
    buf.resize(std::min<size_t>(n, buf.size() - 1));
    return LogString(level, buf);
}

bool CSubSystemLogClient::LogFormat(int level, const wchar_t* format, ...) {
    std::wstring buf(32768, L'\0');
    va_list ap;
    va_start(ap, format);
    int n = std::vswprintf(&buf[0], buf.size(), format, ap);
    va_end(ap);
    if (n < 0) n = (int)wcsnlen(buf.c_str(), buf.size() - 1);
    buf.resize(std::min<size_t>(n, buf.size() - 1));
    return LogString(level, buf);
}

static CSubSystemLogClient& Channel(const wchar_t* name) {
    // Channels live for the whole process; never destroyed so late loggers stay safe.
    return *new CSubSystemLogClient(&GetLogConnection(), name);
}

CSubSystemLogClient& GetCoreLog() { static CSubSystemLogClient& c = Channel(L"core"); return c; }
CSubSystemLogClient& GetGraphicsLog() { static CSubSystemLogClient& c = Channel(L"graphics"); return c; }
CSubSystemLogClient& GetGuiLog() { static CSubSystemLogClient& c = Channel(L"gui"); return c; }
CSubSystemLogClient& GetMiscLog() { static CSubSystemLogClient& c = Channel(L"misc"); return c; }

}} // namespace velm::core

namespace velm { namespace lua {
velm::core::CSubSystemLogClient& GetLog() {
    static velm::core::CSubSystemLogClient& c = *new velm::core::CSubSystemLogClient(&velm::core::GetLogConnection(), L"lua");
    return c;
}
}}
