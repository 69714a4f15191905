// Logging client: registers with the local logging service through its mailslot and
// hands each record over in a shared block guarded by two events.
#include "core/log_client.h"

#include "misc/log_seam.h"
#include "misc/utils.h"

#include <rpc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace velm { namespace core {

const wchar_t* const CLogClient::ServiceMailslot = L"\\\\.\\mailslot\\velm_logging_service_mailslot";
const char* const CLogClient::LoopbackName = "localhost";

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

// The block layout is little-endian whatever the host; write it byte by byte.
void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void PutWide(std::vector<unsigned char>& out, const wchar_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) Put16(out, static_cast<uint16_t>(s[i]));
    Put16(out, 0);
}

// Keeps a cut from ending between the two halves of a surrogate pair.
size_t CutWide(const wchar_t* s, size_t length, size_t limit) {
    if (length <= limit) return length;
    if (limit > 0 && IS_HIGH_SURROGATE(s[limit - 1])) --limit;
    return limit;
}

std::wstring ReadIniValue(const std::wstring& file, const wchar_t* key) {
    wchar_t buf[256] = {0};  // at most 255 characters
    DWORD n = GetPrivateProfileStringW(L"general", key, L"", buf, 256, file.c_str());
    return std::wstring(buf, std::min<DWORD>(n, 255));
}
} // namespace

LogRecordHook SetLogRecordHook(LogRecordHook hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    LogRecordHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

CLogClient::CLogClient(const std::wstring& project, bool connect)
    : m_project(project), m_mailslotPath(ServiceMailslot) {
    m_recipients.push_back(LoopbackName);
    wchar_t name[1024] = {0};
    DWORD size = 1024;
    if (GetComputerNameW(name, &size)) m_computer.assign(name, std::min<DWORD>(size, 1023));
    ReadIni();
    InitializeCriticalSection(&m_lock);
    if (connect) Connect();
}

// The handles and the view stay open: the service may still be reading the last block.
CLogClient::~CLogClient() { DeleteCriticalSection(&m_lock); }

void CLogClient::ReadIni() {
    DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return;
    std::wstring file(need, L'\0');
    DWORD got = GetCurrentDirectoryW(need, &file[0]);
    if (got == 0 || got >= need) return;
    file.resize(got);
    if (!file.empty() && file.back() != L'\\' && file.back() != L'/') file += L'\\';
    file += L"log.ini";

    std::wstring project = ReadIniValue(file, L"project");
    if (!project.empty()) m_project = project;

    std::wstring recipients = ReadIniValue(file, L"recepient");
    if (!recipients.empty()) {
        std::string narrow = misc::WideToAnsi(recipients);
        if (narrow.size() > 255) narrow.resize(255);
        for (auto& item : SplitRecipients(narrow)) m_recipients.push_back(item);
    }
}

std::vector<std::string> CLogClient::SplitRecipients(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < value.size()) {
        // The item's first character is never a separator, so no item is empty.
        size_t comma = value.find(',', start + 1);
        if (comma == std::string::npos) comma = value.size();
        items.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

void CLogClient::ReleaseHandles() {
    if (m_view) UnmapViewOfFile(m_view);
    if (m_fileMapping) CloseHandle(m_fileMapping);
    if (m_readEvent) CloseHandle(m_readEvent);
    if (m_writeEvent) CloseHandle(m_writeEvent);
    m_view = nullptr;
    m_fileMapping = m_readEvent = m_writeEvent = nullptr;
}

bool CLogClient::Connect() {
    if (m_connected) return true;
    // A service that let a write time out is not asked again.
    if (m_gaveUp) return false;
    ReleaseHandles();

    UUID uuid;
    if (UuidCreate(&uuid) != RPC_S_OK) return false;
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&uuid, &text) != RPC_S_OK || !text) return false;
    std::string base(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    m_sharedMemoryName = base + "_file";
    m_readEventName = base + "_readevent";
    m_writeEventName = base + "_writeevent";

    m_fileMapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BlockSize,
                                       m_sharedMemoryName.c_str());
    if (!m_fileMapping) return false;
    m_view = MapViewOfFile(m_fileMapping, FILE_MAP_WRITE, 0, 0, BlockSize);
    if (!m_view) {
        ReleaseHandles();
        return false;
    }

    m_writeEvent = CreateEventA(nullptr, TRUE, TRUE, m_writeEventName.c_str());
    if (m_writeEvent) m_readEvent = CreateEventA(nullptr, TRUE, FALSE, m_readEventName.c_str());
    if (!m_writeEvent || !m_readEvent) {
        std::printf("failed on CreateEvent()\n");
        std::fflush(stdout);
        ReleaseHandles();
        return false;
    }

    // No service running is the normal case for players: fail without a word.
    HANDLE slot = CreateFileW(m_mailslotPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot == INVALID_HANDLE_VALUE) {
        ReleaseHandles();
        return false;
    }

    std::vector<unsigned char> message;
    message.reserve(RegistrationLimit);
    Put32(message, GetCurrentProcessId());
    for (const std::string* name : {&m_sharedMemoryName, &m_readEventName, &m_writeEventName})
        message.insert(message.end(), name->c_str(), name->c_str() + name->size() + 1);
    // Recipients that would overflow the message are left out; the closing 0 always fits.
    for (const std::string& r : m_recipients) {
        if (message.size() + r.size() + 1 + 1 > RegistrationLimit) break;
        message.insert(message.end(), r.c_str(), r.c_str() + r.size() + 1);
    }
    message.push_back(0);

    DWORD written = 0;
    BOOL ok = WriteFile(slot, message.data(), (DWORD)message.size(), &written, nullptr);
    if (!ok || written == 0) {
        std::printf("failed on WriteFile()\n");
        std::fflush(stdout);
    }
    CloseHandle(slot);
    m_connected = ok && written != 0;
    if (!m_connected) {
        ReleaseHandles();
        return false;
    }

    static const wchar_t magic[] = L"velmlog1";
    std::vector<unsigned char> hello;
    PutWide(hello, magic, wcslen(magic));
    PutWide(hello, m_computer.c_str(), m_computer.size());
    PutWide(hello, m_project.c_str(), m_project.size());
    Put16(hello, 0);
    return WriteBlock(hello.data(), (unsigned)hello.size());
}

bool CLogClient::SendRecord(const wchar_t* channel, int level, const wchar_t* text) {
    if (!m_connected) return false;
    if (!channel) channel = L"";
    if (!text) text = L"";

    // A record never outgrows the block: the text (then the channel) is cut so that both
    // length fields tell the bytes the service actually receives.
    const size_t maxUnits = (MaxPayload - 28) / 2;
    size_t channelLength = CutWide(channel, wcslen(channel), maxUnits);
    size_t textLength = CutWide(text, wcslen(text), maxUnits - channelLength);
    uint32_t length = (uint32_t)(28 + 2 * channelLength + 2 * textLength);

    SYSTEMTIME now;
    GetLocalTime(&now);
    std::vector<unsigned char> record;
    record.reserve(length);
    Put32(record, length);
    for (WORD v : {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
                   now.wMilliseconds})
        Put16(record, v);
    PutWide(record, channel, channelLength);
    Put32(record, static_cast<uint32_t>(level));
    PutWide(record, text, textLength);
    return WriteBlock(record.data(), length);
}

bool CLogClient::WriteBlock(const void* bytes, unsigned length) {
    if (!m_connected) return false;
    if (!bytes && length) return false;
    bool written = false;
    EnterCriticalSection(&m_lock);
    // Another thread may have timed out while this one waited for the lock: don't wait twice.
    if (m_connected) {
        DWORD wait = WaitForSingleObject(m_writeEvent, m_writeTimeoutMs);
        if (wait != WAIT_OBJECT_0) {
            m_gaveUp = true;
            m_connected = false;
        } else {
            // The length tells what the block carries, never more than fits behind it.
            uint32_t carried = std::min<uint32_t>(length, MaxPayload);
            unsigned char* view = static_cast<unsigned char*>(m_view);
            for (int i = 0; i < 4; ++i) view[i] = static_cast<unsigned char>((carried >> (8 * i)) & 0xFF);
            if (carried) std::memcpy(view + 4, bytes, carried);
            ResetEvent(m_writeEvent);
            SetEvent(m_readEvent);
            written = true;
        }
    }
    LeaveCriticalSection(&m_lock);
    return written;
}

CLogClient& GetLogConnection() {
    // Never destroyed: records may still be written from other objects' destructors at exit.
    static CLogClient& client = *new CLogClient(L"untitled_project", true);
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
    const size_t maxChars = 32767;
    std::wstring wide;
    if (text && *text) {
        // An ANSI byte never gives more than one UTF-16 unit, so 2x the limit in bytes is plenty.
        size_t bytes = strnlen(text, 2 * maxChars);
        wide = misc::NarrowToWide(std::string(text, bytes), CP_ACP);
        if (wide.size() > maxChars) wide.resize(CutWide(wide.c_str(), wide.size(), maxChars));
    }
    return LogString(level, wide.c_str());
}

bool CSubSystemLogClient::LogString(int level, const std::wstring& text) { return LogString(level, text.c_str()); }
bool CSubSystemLogClient::LogString(int level, const std::string& text) { return LogString(level, text.c_str()); }

bool CSubSystemLogClient::LogFormat(int level, const char* format, ...) {
    if (!format) format = "";
    std::string buf(65536, '\0');
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(&buf[0], buf.size(), format, ap);
    va_end(ap);
    if (n < 0) n = (int)strnlen(buf.c_str(), buf.size() - 1);
    buf.resize(std::min<size_t>(n, buf.size() - 1));
    return LogString(level, buf);
}

bool CSubSystemLogClient::LogFormat(int level, const wchar_t* format, ...) {
    if (!format) format = L"";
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

namespace {
// misc cannot reach this client itself; its records come in through its seam.
void ForwardMiscRecord(int channel, int level, const wchar_t* text) {
    (channel == misc::LogChannelCore ? GetCoreLog() : GetMiscLog()).LogString(level, text);
}
struct MiscLogSinkInstaller {
    MiscLogSinkInstaller() { misc::SetLogSink(&ForwardMiscRecord); }
} g_miscLogSinkInstaller;
} // namespace

}} // namespace velm::core

namespace velm { namespace lua {
velm::core::CSubSystemLogClient& GetLog() {
    static velm::core::CSubSystemLogClient& c = *new velm::core::CSubSystemLogClient(&velm::core::GetLogConnection(), L"lua");
    return c;
}
}}
