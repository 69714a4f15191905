// The logging client against a bare-hands service in the test: the exact bytes of the
// registration, the hello and the records, the time-out, log.ini and the channel texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/log_client.h"
#include "support/test_support.h"

using velm::core::CLogClient;
using velm::core::CSubSystemLogClient;
using Bytes = std::vector<unsigned char>;

namespace {

// Each call returns a new name, built from the process id and a counter that is increased
// atomically, so no two services in a run share a mailslot.
std::wstring UniqueMailslotPath() {
    static LONG counter = 0;
    return L"\\\\.\\mailslot\\velm_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&counter));
}

// Reads four bytes as a little-endian value. For example, bytes 48 00 00 00 give 72.
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Appends the value as four little-endian bytes, lowest byte first.
void Add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(v >> (8 * i)));
}

// A narrow string followed by a single zero byte.
void AddNarrow(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// UTF-16 little-endian, two bytes for each 16-bit wchar_t, then a two-byte terminator.
void AddWide(Bytes& b, const std::wstring& s) {
    for (wchar_t c : s) {
        b.push_back((unsigned char)(c & 0xFF));
        b.push_back((unsigned char)(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

// A zero time-out only checks the event and never waits.
bool Signalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Plays the service by hand: owns the mailslot, reads the registration and maps the block.
struct RawService {
    std::wstring path = UniqueMailslotPath();
    // The maximum message size of 0 allows any size. The 3000 ms read time-out makes ReadMessage
    // fail instead of hanging when no message comes.
    HANDLE slot = CreateMailslotW(path.c_str(), 0, 3000, nullptr);
    HANDLE mapping = nullptr, readEvent = nullptr, writeEvent = nullptr;
    const unsigned char* view = nullptr;

    ~RawService() {
        if (view) UnmapViewOfFile(view);
        for (HANDLE h : {mapping, readEvent, writeEvent})
            if (h) CloseHandle(h);
        // CreateMailslotW reports failure as INVALID_HANDLE_VALUE, not as null.
        if (slot != INVALID_HANDLE_VALUE) CloseHandle(slot);
    }

    Bytes ReadMessage() {
        // One ReadFile takes one whole mailslot message, which is cut to the number of bytes
        // actually read. It returns an empty vector on a failed read or a time-out.
        Bytes b(8192);
        DWORD read = 0;
        if (!ReadFile(slot, b.data(), (DWORD)b.size(), &read, nullptr)) return Bytes();
        b.resize(read);
        return b;
    }

    DWORD PendingMessages() {
        DWORD next = 0, count = 0;
        GetMailslotInfo(slot, nullptr, &next, &count, nullptr);
        return count;
    }

    // Opens the shared block and both events under the names the client publishes. A failed ASSERT
    // returns only from this function, so callers check view again afterwards.
    void Open(const CLogClient& client) {
        mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, client.GetSharedMemoryName().c_str());
        ASSERT_NE(mapping, nullptr);
        view = (const unsigned char*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, CLogClient::BlockSize);
        ASSERT_NE(view, nullptr);
        // SYNCHRONIZE allows polling the event, and EVENT_MODIFY_STATE allows Release to reset or
        // set it.
        readEvent = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, client.GetReadEventName().c_str());
        writeEvent = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, client.GetWriteEventName().c_str());
        ASSERT_NE(readEvent, nullptr);
        ASSERT_NE(writeEvent, nullptr);
    }

    // Length field and the bytes after it, as many as the length says.
    Bytes Block() const { return Bytes(view + 4, view + 4 + Get32(view)); }

    // Acts as a service that has read the block. It clears the read event the client set after
    // writing and sets the write event the client waits on before its next write.
    void Release() {
        ResetEvent(readEvent);
        SetEvent(writeEvent);
    }
};

// Runs a test inside its own working directory, where log.ini is looked for.
struct ScopedWorkDir {
    testsupport::TempDir dir;
    std::wstring previous;
    // log.ini is looked for in the current folder, so each client must be built while this scope
    // is alive.
    ScopedWorkDir() {
        wchar_t buf[MAX_PATH * 2];
        GetCurrentDirectoryW(MAX_PATH * 2, buf);
        previous = buf;
        SetCurrentDirectoryW(dir.Path().c_str());
    }
    ~ScopedWorkDir() { SetCurrentDirectoryW(previous.c_str()); }
    void WriteIni(const std::string& text) { ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"log.ini"), text)); }
};

// Checks the 8-4-4-4-12 layout: dashes at positions 8, 13, 18 and 23, and hex digits everywhere
// else.
bool IsUuidText(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isxdigit((unsigned char)s[i])) return false;
    }
    return true;
}

// Turns a time into 100 ns file-time ticks, so that stamps can be compared in order.
ULONGLONG Ticks(const SYSTEMTIME& t) {
    FILETIME f;
    SystemTimeToFileTime(&t, &f);
    return (ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

} // namespace

TEST(LogClientWire, RegistrationHelloAndRecordAreByteExact) {
    ScopedWorkDir work;
    // "recepient" is the key as the client spells it.
    work.WriteIni("[general]\r\nrecepient=alpha,beta\r\n");
    RawService service;
    ASSERT_NE(service.slot, INVALID_HANDLE_VALUE);
    CLogClient client(L"untitled_project", false);
    client.SetMailslotPath(service.path);
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(client.Connect());  // already connected: no second registration

    // Registration: pid, three names from one UUID, recipients, closing empty string.
    std::string base = client.GetSharedMemoryName().substr(0, 36);
    EXPECT_TRUE(IsUuidText(base)) << base;
    EXPECT_EQ(client.GetSharedMemoryName(), base + "_file");
    EXPECT_EQ(client.GetReadEventName(), base + "_readevent");
    EXPECT_EQ(client.GetWriteEventName(), base + "_writeevent");
    Bytes expected;
    Add32(expected, GetCurrentProcessId());
    for (const char* s : {"_file", "_readevent", "_writeevent"}) AddNarrow(expected, base + s);
    for (const char* s : {"localhost", "alpha", "beta"}) AddNarrow(expected, s);
    // The lone 0 is the empty string that closes the list of recipients.
    expected.push_back(0);
    EXPECT_EQ(service.ReadMessage(), expected);
    // The second Connect sent no second registration.
    EXPECT_EQ(service.PendingMessages(), 0u);

    // Hello: magic, computer, project, one more 0; the block is handed over.
    service.Open(client);
    ASSERT_NE(service.view, nullptr);
    wchar_t computer[1024];
    DWORD size = 1024;
    ASSERT_TRUE(GetComputerNameW(computer, &size));
    EXPECT_EQ(client.GetComputer(), computer);
    Bytes hello;
    AddWide(hello, L"velmlog1");
    AddWide(hello, computer);
    AddWide(hello, L"untitled_project");
    hello.push_back(0);
    hello.push_back(0);
    // "velmlog1" is 9 units with its terminator, and the project is 17. The computer name adds its
    // length plus 1. Each unit is 2 bytes, and then come the two extra zero bytes.
    EXPECT_EQ(hello.size(), 2 * (9 + (wcslen(computer) + 1) + 17) + 2u);
    EXPECT_EQ(Get32(service.view), hello.size());
    EXPECT_EQ(service.Block(), hello);
    // After writing, the client has set the read event and still holds the write event, so the
    // block waits for the service.
    EXPECT_TRUE(Signalled(service.readEvent));
    EXPECT_FALSE(Signalled(service.writeEvent));

    // Record: "core", 20, "BeginScene failed!" is L = 28 + 8 + 36 = 72 in a 76-byte block.
    service.Release();
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    ASSERT_TRUE(client.SendRecord(L"core", 20, L"BeginScene failed!"));
    GetLocalTime(&after);
    EXPECT_TRUE(Signalled(service.readEvent));
    EXPECT_FALSE(Signalled(service.writeEvent));
    // The block's length field matches the length the record carries in its first four bytes.
    ASSERT_EQ(Get32(service.view), 72u);
    Bytes record = service.Block();
    EXPECT_EQ(Get32(record.data()), 72u);
    SYSTEMTIME stamp;
    WORD* fields[] = {&stamp.wYear, &stamp.wMonth, &stamp.wDayOfWeek, &stamp.wDay,
                      &stamp.wHour, &stamp.wMinute, &stamp.wSecond, &stamp.wMilliseconds};
    // Bytes 4 to 19 are the eight little-endian WORDs of the SYSTEMTIME, in its own field order.
    for (int i = 0; i < 8; ++i) *fields[i] = WORD(record[4 + 2 * i] | record[5 + 2 * i] << 8);
    EXPECT_LE(Ticks(before), Ticks(stamp));
    EXPECT_LE(Ticks(stamp), Ticks(after));
    Bytes tail;
    AddWide(tail, L"core");
    Add32(tail, 20);
    AddWide(tail, L"BeginScene failed!");
    // From byte 20 on: the channel, the 4-byte level, then the text.
    EXPECT_EQ(Bytes(record.begin() + 20, record.end()), tail);

    // A negative level travels as its two's complement.
    service.Release();
    ASSERT_TRUE(client.SendRecord(L"gui", -5, L""));
    record = service.Block();
    // "gui" with its terminator takes 8 bytes, so the level sits at 4 + 16 + 8 = 28. The empty
    // text leaves only its 2-byte terminator, giving 34 bytes in all.
    ASSERT_EQ(record.size(), 28u + 6u);
    EXPECT_EQ(Get32(record.data() + 28), 0xFFFFFFFBu);
}

TEST(LogClientWire, BlockNeverAnnouncesMoreThanItCarries) {
    RawService service;
    CLogClient client(L"p", false);
    client.SetMailslotPath(service.path);
    ASSERT_TRUE(client.Connect());
    // Drops the registration message.
    service.ReadMessage();
    service.Open(client);
    ASSERT_NE(service.view, nullptr);

    // A raw block over the limit: the length field says what was copied.
    service.Release();
    // Far more than MaxPayload. The i*7 pattern lets memcmp catch any shifted byte.
    Bytes big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = (unsigned char)(i * 7);
    ASSERT_TRUE(client.WriteBlock(big.data(), (unsigned)big.size()));
    // The length field is capped at MaxPayload, and the block holds the first MaxPayload bytes of
    // the data.
    EXPECT_EQ(Get32(service.view), CLogClient::MaxPayload);
    EXPECT_EQ(0, std::memcmp(service.view + 4, big.data(), CLogClient::MaxPayload));

    // An over-long record is cut to fit, keeping its terminator and both lengths true.
    service.Release();
    std::wstring text(40000, L'x');
    ASSERT_TRUE(client.SendRecord(L"core", 30, text.c_str()));
    EXPECT_EQ(Get32(service.view), CLogClient::MaxPayload);
    Bytes record = service.Block();
    EXPECT_EQ(Get32(record.data()), CLogClient::MaxPayload);
    // With "core" as the channel, the level sits at 4 + 16 + 10 = 30 and the text starts at 34.
    EXPECT_EQ(Get32(record.data() + 30), 30u);
    const size_t textUnits = (CLogClient::MaxPayload - 28 - 8) / 2;  // 32748
    // The cut keeps textUnits characters and then the two-byte terminator, so the record fills
    // exactly MaxPayload bytes.
    EXPECT_EQ(record[34 + 2 * textUnits - 2], 'x');
    EXPECT_EQ(record[34 + 2 * textUnits], 0);
    EXPECT_EQ(record[35 + 2 * textUnits], 0);
    EXPECT_EQ(record.size(), 34 + 2 * textUnits + 2);

    // The cut never separates the halves of a surrogate pair.
    service.Release();
    // The pair would take units textUnits-1 and textUnits, and only the first of those fits. The
    // client drops the whole pair and stops after the y's.
    std::wstring pair = std::wstring(textUnits - 1, L'y') + L"\xD83D\xDE00" + L"zz";
    ASSERT_TRUE(client.SendRecord(L"core", 30, pair.c_str()));
    record = service.Block();
    // The record ends two bytes short of MaxPayload, because the lone half was not kept.
    EXPECT_EQ(Get32(record.data()), 28 + 8 + 2 * (textUnits - 1));
    // record.size()-4 is the low byte of the last y.
    EXPECT_EQ(record[record.size() - 4], 'y');  // then y's high byte and the terminator
}

TEST(LogClientTimeout, StuckServiceTurnsLoggingOffForGood) {
    RawService service;
    CLogClient client(L"p", false);
    client.SetMailslotPath(service.path);
    client.SetWriteTimeout(200);
    ASSERT_TRUE(client.Connect());  // the hello finds the block free
    // The registration is read but the block is never released, so it stays held after the hello.
    service.ReadMessage();

    // Nobody frees the block: the next record waits out the time-out and fails.
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(client.SendRecord(L"core", 10, L"lost"));
    // Checks that the failing call really waited for about the time-out.
    EXPECT_GE(GetTickCount64() - start, 150u);
    EXPECT_FALSE(client.IsConnected());

    // From now on nothing waits, even with the full time-out back, and nothing reconnects.
    client.SetWriteTimeout(CLogClient::DefaultWriteTimeoutMs);
    start = GetTickCount64();
    EXPECT_FALSE(client.SendRecord(L"core", 10, L"later"));
    EXPECT_FALSE(client.WriteBlock("x", 1));
    // The disconnection is final: Connect refuses, and no new registration reaches the mailslot.
    EXPECT_FALSE(client.Connect());
    EXPECT_LT(GetTickCount64() - start, 1000u);
    EXPECT_EQ(service.PendingMessages(), 0u);
}

TEST(LogClientTimeout, WriterQueuedBehindTheTimeOutDoesNotWaitAgain) {
    RawService service;
    CLogClient client(L"p", false);
    client.SetMailslotPath(service.path);
    client.SetWriteTimeout(3000);
    ASSERT_TRUE(client.Connect());

    std::atomic<bool> firstResult{true};
    // This writer waits on the block that the hello still holds.
    std::thread first([&] { firstResult = client.SendRecord(L"core", 10, L"first"); });
    Sleep(200);  // the first writer now waits on the block while holding the lock
    ULONGLONG start = GetTickCount64();
    // Blocks on the client's lock until the first writer times out, then fails without starting a
    // wait of its own.
    bool secondResult = client.SendRecord(L"core", 10, L"second");
    ULONGLONG waited = GetTickCount64() - start;
    first.join();
    EXPECT_FALSE(firstResult);
    EXPECT_FALSE(secondResult);
    // It only waits for the first writer's remaining ~2800 ms, not a whole time-out of its own.
    EXPECT_LT(waited, 4500u);
}

TEST(LogClientConnect, MissingServiceIsSilentAndEveryCallFails) {
    testsupport::LogCapture capture;
    // Catches standard output, to prove the client prints nothing when it cannot connect.
    testing::internal::CaptureStdout();
    CLogClient client(L"p", false);
    // No mailslot was ever created under this name.
    client.SetMailslotPath(L"\\\\.\\mailslot\\velm_test_nobody_listens");
    bool connected = client.Connect();
    CSubSystemLogClient channel(&client, L"misc");
    bool logged = channel.LogString(CLogClient::Error, L"into the void");
    bool formatted = channel.LogFormat(CLogClient::Info, "%d", 5);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(connected);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(logged);
    EXPECT_FALSE(formatted);
    EXPECT_FALSE(client.SendRecord(L"misc", 0, L"x"));
    EXPECT_FALSE(client.WriteBlock("x", 1));
    EXPECT_EQ(printed, "");
    // The test hook still sees what the channel was asked to log.
    auto records = capture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].channel, L"misc");
    EXPECT_EQ(records[0].level, CLogClient::Error);
    EXPECT_EQ(records[0].text, L"into the void");
    // LogFormat's "%d" with 5 reaches the hook as "5", even though the send failed.
    EXPECT_EQ(records[1].text, L"5");

    // A channel with no client returns false.
    CSubSystemLogClient unbound(nullptr, L"core");
    EXPECT_FALSE(unbound.LogString(CLogClient::Info, "no connection"));
}

TEST(LogClientIni, ProjectAndRecipients) {
    // The recipients always start with localhost. Splitting on commas keeps a leading comma on its
    // item (",b"), drops a trailing empty item, and keeps spaces. An empty value, or keys outside
    // [general], leave the default project and localhost alone.
    struct Case {
        const char* ini;  // nullptr: no log.ini at all
        std::wstring project;
        std::vector<std::string> recipients;
    };
    const std::string long300(300, 'r');
    const Case cases[] = {
        {nullptr, L"untitled_project", {"localhost"}},
        {"[general]\r\nproject=kesta\r\nrecepient=a,b\r\n", L"kesta", {"localhost", "a", "b"}},
        {"[general]\r\nrecepient=,b\r\n", L"untitled_project", {"localhost", ",b"}},
        {"[general]\r\nrecepient=a,\r\n", L"untitled_project", {"localhost", "a"}},
        {"[general]\r\nrecepient=a,,b\r\n", L"untitled_project", {"localhost", "a", ",b"}},
        {"[general]\r\nrecepient=host one, host two\r\n", L"untitled_project", {"localhost", "host one", " host two"}},
        {"[general]\r\nproject=\r\nrecepient=\r\n", L"untitled_project", {"localhost"}},
        {"[other]\r\nproject=elsewhere\r\nrecepient=x\r\n", L"untitled_project", {"localhost"}},
    };
    // Each case gets a fresh folder, and the client reads log.ini when it is constructed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "(no log.ini)");
        ScopedWorkDir work;
        if (c.ini) work.WriteIni(c.ini);
        CLogClient client(L"untitled_project", false);
        EXPECT_EQ(client.GetProject(), c.project);
        EXPECT_EQ(client.GetRecipients(), c.recipients);
        EXPECT_FALSE(client.IsConnected());
    }

    // Both keys are read up to 255 characters.
    ScopedWorkDir work;
    // The 300-character values come back cut to 255.
    work.WriteIni("[general]\r\nproject=" + std::string(300, 'p') + "\r\nrecepient=" + long300 + "\r\n");
    CLogClient client(L"untitled_project", false);
    EXPECT_EQ(client.GetProject(), std::wstring(255, L'p'));
    EXPECT_EQ(client.GetRecipients(), (std::vector<std::string>{"localhost", std::string(255, 'r')}));
}

// An empty string gives no items. A run of leading commas gives a "," item, and the comma just
// before an item stays on it.
TEST(LogClientIni, SplitRecipientsKeepsALeadingComma) {
    using V = std::vector<std::string>;
    EXPECT_EQ(CLogClient::SplitRecipients(""), V{});
    EXPECT_EQ(CLogClient::SplitRecipients(","), V{","});
    EXPECT_EQ(CLogClient::SplitRecipients(",,"), V{","});
    EXPECT_EQ(CLogClient::SplitRecipients(",,,x"), (V{",", ",x"}));
    EXPECT_EQ(CLogClient::SplitRecipients("a,b,c"), (V{"a", "b", "c"}));
}

TEST(LogClientChannel, TextsAreCutToTheirLimits) {
    testsupport::LogCapture capture;
    CSubSystemLogClient channel(nullptr, L"lua");
    channel.LogString(CLogClient::Info, std::string(40000, 'n'));      // ANSI text: at most 32767
    // Formatted narrow text is also cut to 32767 units, here after the 70000-character expansion.
    channel.LogFormat(CLogClient::Info, "%s", std::string(70000, 'f').c_str());
    channel.LogFormat(CLogClient::Info, L"%ls", std::wstring(40000, L'w').c_str());
    // In a wide format, %hs takes a narrow argument and %ls a wide one.
    channel.LogFormat(CLogClient::Info, L"%ls|%hs|%d", L"wide", "narrow", 7);
    auto records = capture.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].text, std::wstring(32767, L'n'));
    EXPECT_EQ(records[1].text, std::wstring(32767, L'f'));
    EXPECT_EQ(records[2].text, std::wstring(32767, L'w'));
    EXPECT_EQ(records[3].text, L"wide|narrow|7");
    for (const auto& r : records) EXPECT_EQ(r.channel, L"lua");
}

// Each accessor returns a channel with its own name, and the same object on every call. All of
// them share one connection, whose recipients begin with localhost.
TEST(LogClientChannel, AccessorsNameTheirChannelsAndShareOneConnection) {
    EXPECT_EQ(velm::core::GetCoreLog().GetName(), L"core");
    EXPECT_EQ(velm::core::GetGraphicsLog().GetName(), L"graphics");
    EXPECT_EQ(velm::core::GetGuiLog().GetName(), L"gui");
    EXPECT_EQ(velm::core::GetMiscLog().GetName(), L"misc");
    EXPECT_EQ(velm::lua::GetLog().GetName(), L"lua");
    EXPECT_EQ(&velm::core::GetCoreLog(), &velm::core::GetCoreLog());
    EXPECT_EQ(velm::core::GetLogConnection().GetRecipients().front(), "localhost");
}
