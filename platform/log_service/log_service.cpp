/*
 * Decodes the logging client's wire formats and runs a polling service over them. A client
 * announces itself with one mailslot message: a process id, the names of a shared-memory block and
 * two events, then recipients. CService maps that block read-only and opens both events. Each
 * filled block starts with a 32-bit little-endian payload length. The first payload from each
 * client is parsed as a hello and every later one as a record. Poll drains registrations, waits on
 * the clients' read events, serves ready blocks and drops clients whose process has ended, and
 * every outcome reaches one sink on the caller's thread.
 */
#include "platform/log_service/log_service.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace velm { namespace platform { namespace logservice {

const wchar_t* const DefaultMailslotName = L"velm_logging_service_mailslot";

// The literal's doubled backslashes are C++ escapes, so the default name yields
// \\.\mailslot\velm_logging_service_mailslot.
std::wstring MailslotPath(const std::wstring& name) { return L"\\\\.\\mailslot\\" + name; }

namespace {

// Little-endian read: bytes 0x34 0x12 give 0x1234. The caller must guarantee that two bytes are
// readable.
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Little-endian 32-bit read. Each caller checks that four bytes remain before calling it.
uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads a zero-terminated narrow string at pos; false when no terminator follows.
bool ReadNarrow(const unsigned char* data, size_t size, size_t& pos, std::string& out) {
    if (pos >= size) return false;
    // memchr searches only the remaining bytes, so an unterminated tail never reads past size.
    const void* zero = std::memchr(data + pos, 0, size - pos);
    if (!zero) return false;
    size_t end = static_cast<size_t>(static_cast<const unsigned char*>(zero) - data);
    out.assign(reinterpret_cast<const char*>(data) + pos, end - pos);
    // Skips the terminator so the next field starts after it; for example, "ab\0" at pos 0 leaves
    // pos at 3.
    pos = end + 1;
    return true;
}

// Reads UTF-16LE units at pos up to a 0 unit; false when the bytes end first
// (out then holds what there was).
bool ReadWide(const unsigned char* data, size_t size, size_t& pos, std::wstring& out) {
    out.clear();
    // Only whole 16-bit units are read. A lone trailing byte is ignored and counts as running out.
    while (pos + 2 <= size) {
        wchar_t c = static_cast<wchar_t>(Get16(data + pos));
        pos += 2;
        if (c == 0) return true;
        out.push_back(c);
    }
    // Marks the input as used up, so any read that follows also fails.
    pos = size;
    return false;
}

} // namespace

bool ParseRegistration(const unsigned char* data, size_t size, Registration& out, std::string& error) {
    // Resetting first means a failed parse never leaves fields from an earlier message.
    out = Registration();
    if (!data || size < 4) {
        error = "registration shorter than its process id";
        return false;
    }
    out.processId = Get32(data);
    size_t pos = 4;
    // The three handle names come in this fixed order. Each must be zero-terminated and non-empty.
    std::string* names[] = {&out.sharedMemoryName, &out.readEventName, &out.writeEventName};
    const char* what[] = {"shared-memory name", "read-event name", "write-event name"};
    for (int i = 0; i < 3; ++i) {
        if (!ReadNarrow(data, size, pos, *names[i])) {
            error = std::string("registration ends inside its ") + what[i];
            return false;
        }
        if (names[i]->empty()) {
            error = std::string("registration has an empty ") + what[i];
            return false;
        }
    }
    // Recipients run until an empty string. Zero recipients (just the closing empty string) is
    // accepted, but a message that ends without that empty string is rejected.
    for (;;) {
        std::string recipient;
        if (!ReadNarrow(data, size, pos, recipient)) {
            error = "registration lacks the empty string closing its recipients";
            return false;
        }
        if (recipient.empty()) break;
        out.recipients.push_back(recipient);
    }
    return true;
}

bool ParseHello(const unsigned char* payload, size_t size, Hello& out, std::string& error) {
    out = Hello();
    size_t pos = 0;
    std::wstring magic, closing;
    // The payload must begin with the UTF-16 string "velmlog1" and its 0 unit.
    if (!payload || !ReadWide(payload, size, pos, magic) || magic != L"velmlog1") {
        error = "first block is not a hello (no \"velmlog1\")";
        return false;
    }
    if (!ReadWide(payload, size, pos, out.computer) || !ReadWide(payload, size, pos, out.project)) {
        error = "hello ends inside its names";
        return false;
    }
    // After the computer and project names, one more 0 unit must follow. So a hello is the magic,
    // two names and an empty string. The check reads that unit without consuming it.
    if (pos + 2 > size || Get16(payload + pos) != 0) {
        error = "hello lacks its closing 0";
        return false;
    }
    return true;
}

bool ParseRecord(const unsigned char* payload, size_t size, Record& out, std::string& error) {
    out = Record();
    // The 20 bytes are the 32-bit length plus eight 16-bit time fields.
    if (!payload || size < 20) {
        error = "record shorter than its length and time";
        return false;
    }
    out.length = Get32(payload);
    WORD* fields[] = {&out.time.wYear, &out.time.wMonth, &out.time.wDayOfWeek, &out.time.wDay,
                      &out.time.wHour, &out.time.wMinute, &out.time.wSecond, &out.time.wMilliseconds};
    // Time fields are read in SYSTEMTIME member order starting at offset 4, so the year sits at
    // bytes 4..5 and the milliseconds at 18..19.
    for (int i = 0; i < 8; ++i) *fields[i] = Get16(payload + 4 + 2 * i);
    size_t pos = 20;
    if (!ReadWide(payload, size, pos, out.channel)) {
        error = "record ends inside its channel name";
        return false;
    }
    if (pos + 4 > size) {
        error = "record ends before its level";
        return false;
    }
    out.level = static_cast<int32_t>(Get32(payload + pos));
    pos += 4;
    // On a missing terminator, ReadWide leaves the partial text in out.text, so the record keeps
    // whatever text there was.
    bool terminated = ReadWide(payload, size, pos, out.text);
    // A missing terminator or an oversized length field still yields a record, only flagged cut.
    // For example, a length of 100 with 60 carried bytes sets cut.
    out.cut = !terminated || out.length > size;
    return true;
}

size_t CarriedPayload(const unsigned char* view, size_t viewSize) {
    if (!view || viewSize < 4) return 0;
    // The length field is clamped to the bytes after it. A 4096-byte view whose field says 10000
    // gives 4092; a field of 12 gives 12.
    return std::min<size_t>(Get32(view), viewSize - 4);
}

std::wstring LevelName(int level) {
    switch (level) {
    case 0: return L"TRACE";
    case 10: return L"INFO";
    case 20: return L"WARNING";
    case 30: return L"ERROR";
    case 40: return L"CRITICAL";
    case 50: return L"FATAL";
    // Any other number is named by its value, e.g. 25 becomes "LEVEL25".
    default: return L"LEVEL" + std::to_wstring(level);
    }
}

std::wstring FormatRecord(const std::wstring& project, uint32_t processId, const Record& record) {
    wchar_t stamp[64];
    const SYSTEMTIME& t = record.time;
    // The stamp uses the record's own time fields, not the service's clock. wDayOfWeek is not
    // shown.
    swprintf(stamp, 64, L"%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    std::wstring line = stamp;
    // An empty project, which covers no hello yet or an empty name, shows as "?".
    line += L" [" + (project.empty() ? std::wstring(L"?") : project) + L" " + std::to_wstring(processId) + L"] ";
    line += record.channel + L" " + LevelName(record.level) + L": " + record.text;
    if (record.cut) line += L" [cut]";
    return line;
}

// One registered process. It owns the mapped view and every opened handle, and its destructor
// releases them when it leaves m_clients.
struct CService::Client {
    Registration registration;
    HANDLE mapping = nullptr;
    HANDLE readEvent = nullptr;
    HANDLE writeEvent = nullptr;
    HANDLE process = nullptr;
    const unsigned char* view = nullptr;
    // Set from VirtualQuery in AddClient; the registration carries no size.
    size_t viewSize = 0;
    bool helloSeen = false;
    std::wstring project;

    ~Client() {
        if (view) UnmapViewOfFile(view);
        for (HANDLE h : {mapping, readEvent, writeEvent, process})
            if (h) CloseHandle(h);
    }
};

CService::CService(const std::wstring& mailslotName) : m_path(MailslotPath(mailslotName)) {}

CService::~CService() {
    // Clients are cleared before the mailslot closes, which unmaps each view and closes its
    // handles.
    m_clients.clear();
    if (m_slot != INVALID_HANDLE_VALUE) CloseHandle(m_slot);
}

bool CService::Start(std::wstring& error) {
    // A repeated Start keeps the existing mailslot and reports success.
    if (m_slot != INVALID_HANDLE_VALUE) return true;
    // Any message size, and reads that never block: Poll does the waiting.
    m_slot = CreateMailslotW(m_path.c_str(), 0, 0, nullptr);
    if (m_slot == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        error = L"cannot create " + m_path + L" (error " + std::to_wstring(code) + L")";
        if (code == ERROR_ALREADY_EXISTS) error += L": is another logging service running?";
        return false;
    }
    return true;
}

void CService::TakeRegistrations(const EventSink& sink) {
    if (m_slot == INVALID_HANDLE_VALUE) return;
    for (;;) {
        DWORD next = MAILSLOT_NO_MESSAGE, count = 0;
        // Stops when the mailslot is empty or the query fails. Each pass reads exactly one
        // message.
        if (!GetMailslotInfo(m_slot, nullptr, &next, &count, nullptr) || next == MAILSLOT_NO_MESSAGE) return;
        // A zero-length message still gets a one-byte buffer so data() is valid. ParseRegistration
        // then rejects it because read is 0.
        std::vector<unsigned char> message(next ? next : 1);
        DWORD read = 0;
        if (!ReadFile(m_slot, message.data(), (DWORD)message.size(), &read, nullptr)) return;
        Registration registration;
        std::string error;
        // A malformed message is reported and skipped, and the loop moves on to the next one.
        if (!ParseRegistration(message.data(), read, registration, error)) {
            Event e;
            e.kind = Event::Error;
            e.error = error;
            if (sink) sink(e);
            continue;
        }
        AddClient(registration, sink);
    }
}

void CService::AddClient(const Registration& registration, const EventSink& sink) {
    std::unique_ptr<Client> client(new Client);
    client->registration = registration;
    Event e;
    e.processId = registration.processId;
    e.registration = registration;
    client->mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, registration.sharedMemoryName.c_str());
    if (client->mapping) client->view = static_cast<const unsigned char*>(MapViewOfFile(client->mapping, FILE_MAP_READ, 0, 0, 0));
    if (client->view) {
        // The view's real extent bounds every read, whatever the block's length field says.
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(client->view, &info, sizeof info)) client->viewSize = info.RegionSize;
    }
    // Fewer than four bytes cannot hold the length prefix that Serve and CarriedPayload read.
    if (!client->view || client->viewSize < 4) {
        e.kind = Event::Error;
        e.error = "cannot map shared memory \"" + registration.sharedMemoryName + "\" of process " +
                  std::to_string(registration.processId);
        if (sink) sink(e);
        return;
    }
    // SYNCHRONIZE lets Poll wait on readEvent. EVENT_MODIFY_STATE lets Serve reset readEvent and
    // set writeEvent.
    const DWORD access = SYNCHRONIZE | EVENT_MODIFY_STATE;
    client->readEvent = OpenEventA(access, FALSE, registration.readEventName.c_str());
    client->writeEvent = OpenEventA(access, FALSE, registration.writeEventName.c_str());
    // On any failure the unique_ptr destroys the Client on return, closing whatever was already
    // opened, and nothing is added.
    if (!client->readEvent || !client->writeEvent) {
        e.kind = Event::Error;
        e.error = "cannot open the events of process " + std::to_string(registration.processId);
        if (sink) sink(e);
        return;
    }
    // Lets the client be dropped when its process ends; without it the client just stays.
    client->process = OpenProcess(SYNCHRONIZE, FALSE, registration.processId);
    // A client joins m_clients only here, so Registered is sent only after full setup.
    m_clients.push_back(std::move(client));
    e.kind = Event::Registered;
    if (sink) sink(e);
}

void CService::Serve(Client& client, const EventSink& sink) {
    size_t size = CarriedPayload(client.view, client.viewSize);
    // Copies exactly the clamped length, starting after the 4-byte prefix, so parsing never
    // touches the shared view.
    std::vector<unsigned char> payload(client.view + 4, client.view + 4 + size);
    // Copied: the client may now fill the block again. Reset first so its next signal counts.
    ResetEvent(client.readEvent);
    SetEvent(client.writeEvent);

    Event e;
    e.processId = client.registration.processId;
    std::string error;
    // Only the first block from each client is read as a hello. helloSeen is set even when that
    // parse fails, so every later block goes to ParseRecord.
    if (!client.helloSeen) {
        client.helloSeen = true;
        if (ParseHello(payload.data(), payload.size(), e.hello, error)) {
            client.project = e.hello.project;
            e.kind = Event::HelloReceived;
        } else {
            e.kind = Event::Error;
        }
    } else if (ParseRecord(payload.data(), payload.size(), e.record, error)) {
        e.kind = Event::RecordReceived;
    } else {
        e.kind = Event::Error;
    }
    // project stays empty until a hello parses, and from then on it is attached to each event for
    // this client. error stays empty on success.
    e.project = client.project;
    e.error = error;
    if (sink) sink(e);
}

void CService::Poll(unsigned timeoutMs, const EventSink& sink) {
    TakeRegistrations(sink);
    std::vector<HANDLE> events;
    for (const auto& c : m_clients) {
        // WaitForMultipleObjects accepts at most MAXIMUM_WAIT_OBJECTS handles. Clients past that
        // are not waited on, but the loop below still checks them.
        if (events.size() == MAXIMUM_WAIT_OBJECTS) break;
        events.push_back(c->readEvent);
    }
    // With no clients the call still sleeps for the timeout, so a caller's loop does not spin.
    if (events.empty())
        Sleep(timeoutMs);
    else
        WaitForMultipleObjects((DWORD)events.size(), events.data(), FALSE, timeoutMs);

    // Every client is tested with a zero timeout, so each ready block is served in this pass, not
    // only the one that ended the wait.
    for (size_t i = 0; i < m_clients.size();) {
        Client& c = *m_clients[i];
        if (WaitForSingleObject(c.readEvent, 0) == WAIT_OBJECT_0) Serve(c, sink);
        if (c.process && WaitForSingleObject(c.process, 0) == WAIT_OBJECT_0) {
            // A block written just before the process ended is still due.
            if (WaitForSingleObject(c.readEvent, 0) == WAIT_OBJECT_0) Serve(c, sink);
            // The event is filled before the erase, because c refers to the Client that erase
            // destroys.
            Event e;
            e.kind = Event::ClientGone;
            e.processId = c.registration.processId;
            e.project = c.project;
            // i is not advanced, because the next client shifts into this slot.
            m_clients.erase(m_clients.begin() + i);
            if (sink) sink(e);
            continue;
        }
        ++i;
    }
    // A second drain picks up registrations that arrived during the wait, so they join before the
    // next Poll.
    TakeRegistrations(sink);
}

}}} // namespace velm::platform::logservice
