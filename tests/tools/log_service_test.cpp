// The development logging service: its decoders on broken input, the service loop with
// the real logging client, and log_service.exe run as a child process.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log_client.h"
#include "platform/log_service/log_service.h"
#include "support/test_support.h"

namespace ls = velm::platform::logservice;
using velm::core::CLogClient;
using Bytes = std::vector<unsigned char>;

namespace {

// Process id plus a per-process counter, so each test, and each test process running alongside,
// gets its own mailslot.
std::wstring UniqueMailslotName() {
    static LONG counter = 0;
    return L"velm_test_service_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&counter));
}

// Little-endian, lowest byte first.
void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}
// Followed by a NUL terminator.
void AddNarrow(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// UTF-16 little-endian, two bytes per wchar_t, then a two-byte zero terminator.
void AddWide(Bytes& b, const std::wstring& s) {
    for (wchar_t c : s) {
        b.push_back((unsigned char)(c & 0xFF));
        b.push_back((unsigned char)(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

// Layout: 4-byte length, eight 16-bit time fields in SYSTEMTIME order (year, month, day of week,
// day, hour, minute, second, milliseconds), channel, 4-byte level, text. The length counts itself:
// 4 + 16 + (2c + 2) + 4 + (2t + 2) = 28 + 2c + 2t; for "core" and "BeginScene failed!" that is 28
// + 8 + 36 = 72.
Bytes MakeRecord(const std::wstring& channel, int32_t level, const std::wstring& text) {
    Bytes r;
    Add32(r, uint32_t(28 + 2 * channel.size() + 2 * text.size()));
    const uint16_t time[8] = {2026, 12, 1, 14, 9, 5, 7, 42};
    for (uint16_t v : time) {
        r.push_back((unsigned char)(v & 0xFF));
        r.push_back((unsigned char)(v >> 8));
    }
    AddWide(r, channel);
    Add32(r, uint32_t(level));
    AddWide(r, text);
    return r;
}

// A service polled on its own thread, collecting every event.
class RunningService {
public:
    // m_thread is assigned in the body, after every member, m_lock and m_events included, has been
    // built. The poll thread starts even when Start failed; tests check Started() instead.
    explicit RunningService(const std::wstring& name) : m_service(name) {
        std::wstring error;
        m_started = m_service.Start(error);
        m_thread = std::thread([this] {
            // m_stop is read only between Poll calls, so the destructor's join waits for at most
            // one Poll to return.
            while (!m_stop)
                m_service.Poll(10, [this](const ls::Event& e) {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_events.push_back(e);
                });
        });
    }
    ~RunningService() {
        // Stop, then join before the members go, so the thread never touches a destroyed service
        // or vector.
        m_stop = true;
        m_thread.join();
    }
    bool Started() const { return m_started; }
    std::vector<ls::Event> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    // Filters a copy, so the caller may keep the result while the poll thread adds more.
    std::vector<ls::Event> Of(ls::Event::Kind kind) {
        std::vector<ls::Event> out;
        for (auto& e : Events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    // Waits up to five seconds for count events of a kind.
    bool WaitFor(ls::Event::Kind kind, size_t count) {
        // Each try copies the events under the lock; 500 tries with 10 ms sleeps make up the wait.
        for (int i = 0; i < 500; ++i) {
            if (Of(kind).size() >= count) return true;
            Sleep(10);
        }
        return false;
    }

private:
    ls::CService m_service;
    bool m_started = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<ls::Event> m_events;
};

std::wstring ServiceExePath() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir = dir.substr(0, dir.find_last_of(L"\\/"));  // build/<kind>/tests
    // The service binary is found relative to this test executable's own folder, one level up
    // under tools.
    return dir + L"\\..\\tools\\log_service\\log_service.exe";
}

struct Child {
    PROCESS_INFORMATION pi = {};
    bool started = false;
    explicit Child(const std::wstring& arguments) {
        std::wstring command = L"\"" + ServiceExePath() + L"\" " + arguments;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        // CreateProcessW may write into its command line, hence the mutable buffer of command; the
        // quotes keep spaces in the path from splitting it.
        started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
    }
    ~Child() {
        if (!started) return;
        // A child still running when the test ends, for example after a failed ASSERT, is killed
        // with exit code 99 so it does not outlive the test.
        if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // Exit code, or -1 when it did not end within ten seconds.
    long Wait() {
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return (long)code;
    }
};

std::wstring FromUtf8(const std::string& s) {
    // An empty string returns at once, since a zero length would make the size query fail;
    // otherwise one call sizes the result and a second fills it.
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

} // namespace

// Registration: 4-byte process id, NUL-terminated names of shared memory, read event and write
// event, then recipients until an empty string. The "a,b" recipient shows that a comma does not
// split one.
TEST(LogServiceDecode, RegistrationNeedsEveryPartAndItsClosingString) {
    Bytes message;
    Add32(message, 0x01020304);
    for (const char* s : {"m_file", "m_readevent", "m_writeevent", "localhost", "a,b"}) AddNarrow(message, s);
    message.push_back(0);
    ls::Registration r;
    std::string error;
    ASSERT_TRUE(ls::ParseRegistration(message.data(), message.size(), r, error)) << error;
    EXPECT_EQ(r.processId, 0x01020304u);
    EXPECT_EQ(r.sharedMemoryName, "m_file");
    EXPECT_EQ(r.readEventName, "m_readevent");
    EXPECT_EQ(r.writeEventName, "m_writeevent");
    EXPECT_EQ(r.recipients, (std::vector<std::string>{"localhost", "a,b"}));

    // Any message cut short is refused with a reason.
    for (size_t n = 0; n < message.size(); ++n) {
        Bytes part(message.begin(), message.begin() + n);
        EXPECT_FALSE(ls::ParseRegistration(part.data(), part.size(), r, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    // Here the read event's name is empty, which is refused even though the message is otherwise
    // complete.
    Bytes emptyName;
    Add32(emptyName, 1);
    AddNarrow(emptyName, "m_file");
    AddNarrow(emptyName, "");
    AddNarrow(emptyName, "w");
    emptyName.push_back(0);
    EXPECT_FALSE(ls::ParseRegistration(emptyName.data(), emptyName.size(), r, error));
    EXPECT_FALSE(ls::ParseRegistration(nullptr, 0, r, error));
}

// Hello: three UTF-16 strings (the "velmlog1" marker, computer, project) and a closing empty
// string, 18 + 6 + 34 + 2 = 60 bytes.
TEST(LogServiceDecode, HelloAndRecordOnBrokenInput) {
    Bytes hello;
    AddWide(hello, L"velmlog1");
    AddWide(hello, L"PC");
    AddWide(hello, L"untitled_project");
    hello.push_back(0);
    hello.push_back(0);
    EXPECT_EQ(hello.size(), 60u);
    ls::Hello h;
    std::string error;
    ASSERT_TRUE(ls::ParseHello(hello.data(), hello.size(), h, error)) << error;
    EXPECT_EQ(h.computer, L"PC");
    EXPECT_EQ(h.project, L"untitled_project");
    for (size_t n = 0; n < hello.size(); ++n) EXPECT_FALSE(ls::ParseHello(hello.data(), n, h, error)) << n;
    // A different marker is refused even though the rest is well formed.
    Bytes wrong;
    AddWide(wrong, L"velmlog2");
    AddWide(wrong, L"PC");
    AddWide(wrong, L"p");
    wrong.push_back(0);
    wrong.push_back(0);
    EXPECT_FALSE(ls::ParseHello(wrong.data(), wrong.size(), h, error));

    Bytes record = MakeRecord(L"core", 20, L"BeginScene failed!");
    ASSERT_EQ(record.size(), 72u);
    ls::Record r;
    ASSERT_TRUE(ls::ParseRecord(record.data(), record.size(), r, error)) << error;
    EXPECT_EQ(r.length, 72u);
    EXPECT_EQ(r.time.wYear, 2026);
    EXPECT_EQ(r.time.wMilliseconds, 42);
    EXPECT_EQ(r.channel, L"core");
    EXPECT_EQ(r.level, 20);
    EXPECT_EQ(r.text, L"BeginScene failed!");
    EXPECT_FALSE(r.cut);

    // Cut inside the head, the channel or the level: refused. Cut inside the text:
    // what arrived is kept and marked.
    const size_t textStart = 20 + 10 + 4;
    // textStart is 20 bytes of length and time, 10 for "core" with its terminator and 4 for the
    // level. At n = 40, six text bytes arrived, so the kept text is "Beg"; an odd count drops the
    // half character.
    for (size_t n = 0; n < record.size(); ++n) {
        bool ok = ls::ParseRecord(record.data(), n, r, error);
        if (n < textStart) {
            EXPECT_FALSE(ok) << n;
        } else {
            ASSERT_TRUE(ok) << n;
            EXPECT_TRUE(r.cut) << n;
            EXPECT_EQ(r.text, std::wstring(L"BeginScene failed!").substr(0, (n - textStart) / 2)) << n;
        }
    }

    // The block's length field never reaches past the view.
    Bytes view(100, 0xFF);
    // All 0xFF claims far more than the 96 bytes after the length field, so the payload is capped
    // at 96; a length of 10 fits and is used as is; fewer than four bytes hold no length, giving
    // 0.
    EXPECT_EQ(ls::CarriedPayload(view.data(), view.size()), 96u);
    view[0] = 10, view[1] = view[2] = view[3] = 0;
    EXPECT_EQ(ls::CarriedPayload(view.data(), view.size()), 10u);
    EXPECT_EQ(ls::CarriedPayload(view.data(), 3), 0u);
}

TEST(LogServiceDecode, FormatsOneLinePerRecord) {
    Bytes bytes = MakeRecord(L"core", 20, L"BeginScene failed!");
    ls::Record r;
    std::string error;
    ASSERT_TRUE(ls::ParseRecord(bytes.data(), bytes.size(), r, error));
    // Level 20 is named WARNING; process name and id appear in brackets, and the time is shown to
    // the millisecond.
    EXPECT_EQ(ls::FormatRecord(L"kesta", 1234, r), L"2026-12-14 09:05:07.042 [kesta 1234] core WARNING: BeginScene failed!");
    r.level = 15;
    r.cut = true;
    // An empty process name prints as "?", an unnamed level as LEVEL with its number, and a cut
    // record ends in " [cut]".
    EXPECT_EQ(ls::FormatRecord(L"", 1, r), L"2026-12-14 09:05:07.042 [? 1] core LEVEL15: BeginScene failed! [cut]");
    EXPECT_EQ(ls::LevelName(0), L"TRACE");
    EXPECT_EQ(ls::LevelName(50), L"FATAL");
}

TEST(LogService, ReceivesEverythingTheClientSends) {
    std::wstring name = UniqueMailslotName();
    RunningService service(name);
    ASSERT_TRUE(service.Started());
    CLogClient client(L"kesta", false);
    client.SetMailslotPath(ls::MailslotPath(name));
    ASSERT_TRUE(client.Connect());
    // Only the hello is waited for; the registration is checked right after, so it must have
    // arrived first.
    ASSERT_TRUE(service.WaitFor(ls::Event::HelloReceived, 1));

    auto registered = service.Of(ls::Event::Registered);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].processId, GetCurrentProcessId());
    EXPECT_EQ(registered[0].registration.sharedMemoryName, client.GetSharedMemoryName());
    EXPECT_EQ(registered[0].registration.recipients, client.GetRecipients());
    auto hello = service.Of(ls::Event::HelloReceived)[0];
    EXPECT_EQ(hello.hello.computer, client.GetComputer());
    EXPECT_EQ(hello.hello.project, L"kesta");

    // Includes a surrogate pair, which must arrive as the same two wchar_t values.
    const std::wstring unicode = L"gr\x00FC\x00DF \xD83D\xDE00 \x4E2D";
    const std::wstring longText(40000, L'L');
    EXPECT_TRUE(client.SendRecord(L"core", CLogClient::Warning, L"BeginScene failed!"));
    EXPECT_TRUE(client.SendRecord(L"lua", CLogClient::Trace, unicode.c_str()));
    EXPECT_TRUE(client.SendRecord(L"gui", 99, L""));
    EXPECT_TRUE(client.SendRecord(L"misc", CLogClient::Fatal, longText.c_str()));
    velm::core::CSubSystemLogClient channel(&client, L"graphics");
    // Sends under its own channel name, with printf-style formatting.
    EXPECT_TRUE(channel.LogFormat(CLogClient::Error, L"%ls=%d", L"x", 5));
    ASSERT_TRUE(service.WaitFor(ls::Event::RecordReceived, 5));

    auto records = service.Of(ls::Event::RecordReceived);
    ASSERT_EQ(records.size(), 5u);
    // The fatal record's 40000 characters do not fit: the client shortens the text so the whole
    // record is MaxPayload bytes, and 28 fixed bytes plus 8 for "misc" leave (MaxPayload - 36) / 2
    // characters. The service gets a complete record, so cut stays false.
    struct Want {
        std::wstring channel;
        int level;
        std::wstring text;
    } want[] = {{L"core", 20, L"BeginScene failed!"},
                {L"lua", 0, unicode},
                {L"gui", 99, L""},
                {L"misc", 50, longText.substr(0, (CLogClient::MaxPayload - 28 - 8) / 2)},
                {L"graphics", 30, L"x=5"}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].project, L"kesta");
        EXPECT_EQ(records[i].record.channel, want[i].channel);
        EXPECT_EQ(records[i].record.level, want[i].level);
        EXPECT_EQ(records[i].record.text, want[i].text);
        EXPECT_FALSE(records[i].record.cut);
    }
    EXPECT_EQ(records[3].record.length, CLogClient::MaxPayload);
    EXPECT_TRUE(service.Of(ls::Event::Error).empty());
}

// Four threads share one client. Only each thread's own order is checked; records of different
// threads may interleave.
TEST(LogService, RecordsFromManyThreadsAllArriveInTheirOrder) {
    std::wstring name = UniqueMailslotName();
    RunningService service(name);
    ASSERT_TRUE(service.Started());
    CLogClient client(L"threads", false);
    client.SetMailslotPath(ls::MailslotPath(name));
    ASSERT_TRUE(client.Connect());

    const int threads = 4, each = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                std::wstring text = std::to_wstring(t) + L":" + std::to_wstring(i);
                if (!client.SendRecord(L"core", CLogClient::Info, text.c_str())) ++failures;
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(service.WaitFor(ls::Event::RecordReceived, threads * each));
    std::vector<int> next(threads, 0);
    for (const auto& e : service.Of(ls::Event::RecordReceived)) {
        // Text is "t:i"; for each t, i must count up from 0 with no gap or repeat.
        int t = std::stoi(e.record.text.substr(0, e.record.text.find(L':')));
        int i = std::stoi(e.record.text.substr(e.record.text.find(L':') + 1));
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(i, next[t]++);
    }
}

TEST(LogService, BadRegistrationsAreReportedAndTheServiceGoesOn) {
    std::wstring name = UniqueMailslotName();
    RunningService service(name);
    ASSERT_TRUE(service.Started());

    // bad[0] is too short to hold a process id; bad[1] is well formed but names objects that do
    // not exist; bad[2] lacks the empty string that ends the recipients.
    std::vector<Bytes> bad(3);
    bad[0] = {1, 2};
    Add32(bad[1], 77);  // names of objects that do not exist
    for (const char* s : {"nosuch_file", "nosuch_readevent", "nosuch_writeevent", ""}) AddNarrow(bad[1], s);
    Add32(bad[2], 78);  // no closing empty string
    for (const char* s : {"a", "b", "c"}) AddNarrow(bad[2], s);
    // Opened write-only like any mailslot client, so the raw bytes reach the service as messages
    // of their own.
    HANDLE slot = CreateFileW(ls::MailslotPath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(slot, INVALID_HANDLE_VALUE);
    for (const Bytes& b : bad) {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(slot, b.data(), (DWORD)b.size(), &written, nullptr));
    }
    CloseHandle(slot);
    // One error per bad message, and none of them registered.
    ASSERT_TRUE(service.WaitFor(ls::Event::Error, 3));
    EXPECT_TRUE(service.Of(ls::Event::Registered).empty());

    // A proper client afterwards shows the bad messages left the service working.
    CLogClient client(L"after", false);
    client.SetMailslotPath(ls::MailslotPath(name));
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(client.SendRecord(L"core", 10, L"still here"));
    ASSERT_TRUE(service.WaitFor(ls::Event::RecordReceived, 1));
    EXPECT_EQ(service.Of(ls::Event::RecordReceived)[0].record.text, L"still here");

    // A second service cannot take the same mailslot, and says so.
    ls::CService second(name);
    std::wstring error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find(ls::MailslotPath(name)), std::wstring::npos);
}

TEST(LogServiceExe, WritesTheRecordsOfAClientToItsFile) {
    testsupport::TempDir dir;
    std::wstring name = UniqueMailslotName();
    std::wstring out = dir.File(L"records.txt");
    // --max-records 2 makes the service end by itself after two records, so service.Wait below
    // returns once both are written.
    Child service(L"--mailslot " + name + L" --out \"" + out + L"\" --quiet --max-records 2");
    ASSERT_TRUE(service.started) << "cannot start " << std::string(ServiceExePath().begin(), ServiceExePath().end());

    CLogClient client(L"exe_test", false);
    client.SetMailslotPath(ls::MailslotPath(name));
    bool connected = false;
    // Up to 200 tries, 50 ms apart, since the child needs time to create its mailslot.
    for (int i = 0; i < 200 && !(connected = client.Connect()); ++i) Sleep(50);  // until it listens
    ASSERT_TRUE(connected);

    // Only one service per mailslot: a second one refuses to start.
    Child second(L"--mailslot " + name + L" --quiet");
    ASSERT_TRUE(second.started);
    // Exit code 1 marks the refused start.
    EXPECT_EQ(second.Wait(), 1);

    EXPECT_TRUE(client.SendRecord(L"core", CLogClient::Warning, L"BeginScene failed!"));
    EXPECT_TRUE(client.SendRecord(L"gui", CLogClient::Info, L"gr\x00FC\x00DF"));

    // Exit code 0 after its two records; only then is the file complete.
    ASSERT_EQ(service.Wait(), 0);
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadBytes(out, bytes));
    // The file is read as UTF-8, so the non-ASCII text can be compared.
    std::wstring text = FromUtf8(bytes);
    std::wstring who = L"[exe_test " + std::to_wstring(GetCurrentProcessId()) + L"] ";
    // Registration and hello each leave a line of their own before the records.
    EXPECT_NE(text.find(L"-- process " + std::to_wstring(GetCurrentProcessId()) + L" registered (recipients: localhost"),
              std::wstring::npos)
        << bytes;
    EXPECT_NE(text.find(L"is project \"exe_test\" on " + client.GetComputer()), std::wstring::npos) << bytes;
    EXPECT_NE(text.find(who + L"core WARNING: BeginScene failed!\n"), std::wstring::npos) << bytes;
    EXPECT_NE(text.find(who + L"gui INFO: gr\x00FC\x00DF\n"), std::wstring::npos) << bytes;

    Child usage(L"--no-such-switch");
    ASSERT_TRUE(usage.started);
    // An unknown switch ends with code 2, apart from the 1 of a mailslot already taken.
    EXPECT_EQ(usage.Wait(), 2);
}
