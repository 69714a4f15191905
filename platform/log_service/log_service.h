#pragma once
// A small logging service of our own for development: takes the registrations the
// logging client writes into the service mailslot, maps each client's shared block
// and hands back every record it receives. The decoding functions trust nothing
// in the bytes they are given.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velm { namespace platform { namespace logservice {

// Mailslot name the client writes to, without the "\\.\mailslot\" prefix.
extern const wchar_t* const DefaultMailslotName;
std::wstring MailslotPath(const std::wstring& name);

struct Registration {
    uint32_t processId = 0;
    std::string sharedMemoryName;
    std::string readEventName;
    std::string writeEventName;
    std::vector<std::string> recipients;
};

struct Hello {
    std::wstring computer;
    std::wstring project;
};

struct Record {
    uint32_t length = 0;     // the record's own length field
    SYSTEMTIME time = {};
    std::wstring channel;
    int32_t level = 0;
    std::wstring text;
    bool cut = false;        // the text ran to the end of the carried bytes without its terminator
};

// Each returns false and says why for bytes that do not hold a whole message.
bool ParseRegistration(const unsigned char* data, size_t size, Registration& out, std::string& error);
bool ParseHello(const unsigned char* payload, size_t size, Hello& out, std::string& error);
bool ParseRecord(const unsigned char* payload, size_t size, Record& out, std::string& error);

// Payload bytes a block of viewSize bytes carries according to its length field
// (never more than follow the length field in the view).
size_t CarriedPayload(const unsigned char* view, size_t viewSize);

// "TRACE", "INFO", ... for the standard levels, the number for any other.
std::wstring LevelName(int level);
// One line: "2026-12-14 14:12:48.123 [kesta 1234] core WARNING: text".
std::wstring FormatRecord(const std::wstring& project, uint32_t processId, const Record& record);

struct Event {
    enum Kind { Registered, HelloReceived, RecordReceived, ClientGone, Error };
    Kind kind = Error;
    uint32_t processId = 0;
    std::wstring project;    // from the client's hello, once it came
    Registration registration;
    Hello hello;
    Record record;
    std::string error;
};

using EventSink = std::function<void(const Event&)>;

class CService {
public:
    explicit CService(const std::wstring& mailslotName = DefaultMailslotName);
    ~CService();
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;

    // Creates the mailslot; false (with a reason) when it cannot, e.g. another service runs.
    bool Start(std::wstring& error);
    // Takes waiting registrations and serves every block that is ready, waiting up to
    // timeoutMs for one. Events reach the sink on the calling thread.
    void Poll(unsigned timeoutMs, const EventSink& sink);
    size_t ClientCount() const { return m_clients.size(); }
    const std::wstring& Path() const { return m_path; }

private:
    struct Client;
    void TakeRegistrations(const EventSink& sink);
    void AddClient(const Registration& registration, const EventSink& sink);
    void Serve(Client& client, const EventSink& sink);

    std::wstring m_path;
    HANDLE m_slot = INVALID_HANDLE_VALUE;
    std::vector<std::unique_ptr<Client>> m_clients;
};

}}} // namespace velm::platform::logservice
