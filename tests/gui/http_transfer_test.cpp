#include "gui/http_transfer.h"
#include "misc/utils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/net_servers.h"
#include "support/test_support.h"

using namespace velm::gui;
using testsupport::ServerUrl;

namespace {

// Any path whose attributes can be read counts, directories included.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Outcome {
    int state;
    float progress;
};

// Runs one socket transfer to its end on the calling thread. Begin comes first so the status
// starts busy, and the check after the run shows the runner always clears that. An empty post body
// makes a GET request.
Outcome Fetch(const std::wstring& url, const std::wstring& file, int timeout = 10000, const std::wstring& post = L"",
              bool systemProxy = false)
{
    CTransferStatus status;
    status.Begin();
    // The fields in order are URL, post body, target file, and whether the system proxy is used.
    HttpRequest request{url, post, file, systemProxy};
    RunSocketHttpTransfer(request, status, timeout);
    EXPECT_FALSE(status.IsBusy());
    return {status.GetState(), status.GetProgress()};
}

} // namespace

TEST(HttpUrl, SplitsHostPortAndPath)
{
    // The host is upper-cased and the port defaults to 80 when it is absent or empty. In the path,
    // backslashes become slashes and spaces and control bytes are percent-encoded. An https scheme
    // or a port above 65535 still splits but is marked invalid.
    const struct {
        const wchar_t* url;
        const wchar_t* host;
        int port;
        const wchar_t* path;
        bool valid;
    } cases[] = {
        {L"http://www.example-1.com:8080/dir name\\file.txt", L"WWW.EXAMPLE-1.COM", 8080, L"/dir%20name/file.txt", true},
        {L"example.com", L"EXAMPLE.COM", 80, L"/", true},
        {L"http://host?x=1&y", L"HOST", 80, L"?x=1&y", true},
        {L"http://host:/p", L"HOST", 80, L"/p", true},
        // Line breaks and other control characters never reach the request line as they are.
        {L"http://h/a\r\nX-Evil: 1\x01\x7f", L"H", 80, L"/a%0D%0AX-Evil:%201%01%7F", true},
        // Only ASCII letters change case (a locale could turn "i" into a dotted capital).
        {L"http://index.idn/", L"INDEX.IDN", 80, L"/", true},
        {L"http://h\u00e9.com/", L"H", 80, L"\u00e9.com/", true},
        {L"https://secure.example/", L"SECURE.EXAMPLE", 80, L"/", false},
        {L"HTTPS://secure.example:443/x", L"SECURE.EXAMPLE", 443, L"/x", false},
        {L"http://h:99999/", L"H", 99999, L"/", false},
    };
    // In the case with a non-ASCII letter, that letter ends the host, so the host is "H" and the
    // letter starts the path without being encoded.
    for (const auto& c : cases) {
        const velm::gui::HttpUrl url = ParseHttpUrl(c.url);
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.valid, c.valid) << c.url;
    }
    // A path of 5000 characters is over the length limit and one of 4000 is under it, so the limit
    // lies between them.
    EXPECT_FALSE(ParseHttpUrl(L"http://h/" + std::wstring(5000, L'a')).valid);
    EXPECT_TRUE(ParseHttpUrl(L"http://h/" + std::wstring(4000, L'a')).valid);
}

TEST(HttpRequestText, GetAndPost)
{
    const velm::gui::HttpUrl url = ParseHttpUrl(L"http://Host.test:81/a b");
    const std::string common =
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
        "application/vnd.ms-powerpoint, */*\r\nAccept-Language: en-us\r\nUser-Agent: Mozilla/4.0\r\n";
    // The request line carries the absolute URL with the port, but the Host header carries only
    // the upper-cased host.
    EXPECT_EQ(BuildHttpRequest(url, ""),
              "GET HTTP://HOST.TEST:81/a%20b HTTP/1.1\r\n" + common + "Host: HOST.TEST\r\n\r\n");
    // A POST adds a Content-Length of the body's byte count (7 for "a=1&b=2") before Host, and a
    // form Content-Type after it.
    EXPECT_EQ(BuildHttpRequest(url, "a=1&b=2"),
              "POST HTTP://HOST.TEST:81/a%20b HTTP/1.1\r\n" + common +
                  "Content-Length: 7\r\nHost: HOST.TEST\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2");
}

// Field names match in any case, values are trimmed of spaces, bare "\n" line ends are accepted,
// and "chunked" is found anywhere in a coding list. A missing length reads as -1. An overflowing,
// non-numeric or repeated Content-Length, or a status line that is not HTTP with a numeric code,
// rejects the head.
TEST(HttpResponseHead, FieldsInAnyCase)
{
    const struct {
        const char* head;
        bool ok;
        int status;
        bool chunked;
        long long length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, 200, false, 12},
        {"HTTP/1.1 200 OK\r\ncontent-length:   7  \r\n\r\n", true, 200, false, 7},
        {"HTTP/1.0 206 Partial\nCONTENT-LENGTH: 0\n\n", true, 206, false, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n", true, 200, true, -1},
        {"HTTP/1.1 404 Not Found\r\n\r\n", true, 404, false, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, 200, false, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", false, 200, false, -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, 200, false, -1},
        {"ICY 200 OK\r\n\r\n", false, 0, false, -1},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, 0, false, -1},
    };
    for (const auto& c : cases) {
        HttpResponseHead head;
        EXPECT_EQ(ParseHttpResponseHead(c.head, head), c.ok) << c.head;
        // A rejected head leaves its fields unchecked.
        if (!c.ok) continue;
        EXPECT_EQ(head.status, c.status) << c.head;
        EXPECT_EQ(head.chunked, c.chunked) << c.head;
        EXPECT_EQ(head.contentLength, c.length) << c.head;
    }
}

TEST(ChunkedDecoder, DecodesInAnyPiecesAndRefusesBrokenCoding)
{
    // The text after ";" is a chunk extension and is dropped. The hex "E" is 14 bytes: " in", two
    // CRLFs and "chunks.". The trailer after the zero chunk is skipped, and "extra" after the
    // final blank line is never output.
    const std::string coded = "4;name=v\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\nextra";
    // Steps of 1 byte, 3 bytes and the whole text show that pieces may split the coding anywhere.
    for (size_t step : {size_t(1), size_t(3), coded.size()}) {
        CChunkedDecoder decoder;
        std::string out;
        for (size_t i = 0; i < coded.size(); i += step)
            ASSERT_TRUE(decoder.Feed(coded.data() + i, std::min(step, coded.size() - i), out));
        EXPECT_TRUE(decoder.IsDone());
        EXPECT_EQ(out, "Wikipedia in\r\n\r\nchunks.");
    }
    // The cases are a non-hex size, data not followed by CRLF, an empty size line, and 17 hex
    // digits, which overflow 64 bits. Each is refused and leaves the decoder broken.
    for (const char* broken : {"x\r\n", "4\r\nWikiXX", "\r\n", "fffffffffffffffff\r\n"}) {
        CChunkedDecoder decoder;
        std::string out;
        EXPECT_FALSE(decoder.Feed(broken, strlen(broken), out)) << broken;
        EXPECT_TRUE(decoder.IsBroken());
    }
    // Input that is fine but has no zero chunk yet is accepted without being done.
    CChunkedDecoder unfinished;
    std::string out;
    EXPECT_TRUE(unfinished.Feed("3\r\nabc\r\n", 8, out));
    EXPECT_FALSE(unfinished.IsDone());
}

TEST(SocketHttpTransfer, EveryRouteEndsInItsState)
{
    REQUIRE_NET_SERVERS();
    // Every successful body is a prefix of this one pattern, so one string checks them all.
    const std::string pattern = testsupport::PatternBytes(300000);
    const struct {
        const wchar_t* path;
        int state;
        size_t bytes; // of the pattern, when the file is written
    } cases[] = {
        {L"/length?n=300000", StateTransferringSuccessful, 300000},
        {L"/length?n=0", StateTransferringSuccessful, 0},
        {L"/lower?n=3000", StateTransferringSuccessful, 3000},
        {L"/chunked?n=100000", StateTransferringSuccessful, 100000},
        {L"/close?n=50000", StateTransferringSuccessful, 50000},
        {L"/404", StateTransferringFailed, 0},
        {L"/short?n=1000", StateTransferringFailed, 0},
        {L"/cuthead", StateTransferringFailed, 0},
        {L"/hugelength", StateTransferringFailed, 0},
        {L"/bighead", StateTransferringFailed, 0},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        // The target sits in a subdirectory of the temporary directory, so a successful case must
        // leave it readable there.
        const std::wstring file = dir.File(L"sub\\body.bin");
        const Outcome outcome = Fetch(ServerUrl(c.path), file);
        EXPECT_EQ(outcome.state, c.state) << c.path;
        std::string body;
        if (c.state == StateTransferringSuccessful) {
            ASSERT_TRUE(testsupport::ReadBytes(file, body)) << c.path;
            EXPECT_TRUE(body == pattern.substr(0, c.bytes)) << c.path << ": " << body.size() << " bytes";
            // Progress is only pinned to 1 when bytes arrived; a zero-length body's progress is
            // left unchecked.
            if (c.bytes > 0) {
                EXPECT_EQ(outcome.progress, 1.0f) << c.path;
            }
        } else {
            EXPECT_FALSE(FileExists(file)) << c.path;
        }
        // Whatever the outcome, the ".part" file beside the target must be gone.
        EXPECT_FALSE(FileExists(file + L".part")) << c.path;
    }
}

TEST(SocketHttpTransfer, FailuresBeforeTheTransfer)
{
    testsupport::TempDir dir;
    // Refused before anything is sent.
    EXPECT_EQ(Fetch(L"https://127.0.0.1/", dir.File(L"a")).state, StateConnectingFailed);
    // A name under ".invalid" cannot resolve, so connecting fails within the shorter 3000
    // time-out.
    EXPECT_EQ(Fetch(L"http://no-such-host.invalid/", dir.File(L"b"), 3000).state, StateConnectingFailed);
    // The remaining cases need the local HTTP server, and a port of 0 means there is none.
    if (testsupport::NetServerPort("http") == 0) return;
    // A silent server is given up after the time-out, long before the minute it stays silent.
    const DWORD start = GetTickCount();
    // With a 500 time-out the silent route must fail, and well within 20000 ticks.
    EXPECT_EQ(Fetch(ServerUrl(L"/silence"), dir.File(L"c"), 500).state, StateTransferringFailed);
    EXPECT_LT(GetTickCount() - start, 20000u);
    // A body that cannot be stored is a failure, not a success.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"plain"), "x"));
    // "plain" is a file, so no directory can be made under it and the body cannot be stored.
    EXPECT_EQ(Fetch(ServerUrl(L"/length?n=10"), dir.File(L"plain\\under\\body")).state, StateTransferringFailed);
    // A failed request leaves an earlier file as it was.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"kept"), "old"));
    // A 404 must not replace or delete the existing "kept" file.
    EXPECT_EQ(Fetch(ServerUrl(L"/404"), dir.File(L"kept")).state, StateTransferringFailed);
    std::string kept;
    EXPECT_TRUE(testsupport::ReadBytes(dir.File(L"kept"), kept));
    EXPECT_EQ(kept, "old");
}

// The echo route returns the bytes of the request it received as the body, so the stored file
// shows exactly what was sent.
TEST(SocketHttpTransfer, EchoShowsTheExactRequestBytes)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    const int port = testsupport::NetServerPort("http");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string common =
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
        "application/vnd.ms-powerpoint, */*\r\nAccept-Language: en-us\r\nUser-Agent: Mozilla/4.0\r\n";
    std::string echoed;
    // The space and the CRLF in the query arrive percent-encoded, so no extra header line can be
    // injected.
    ASSERT_EQ(Fetch(ServerUrl(L"/echo?q=a b\r\nX: y"), dir.File(L"get")).state, StateTransferringSuccessful);
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"get"), echoed));
    EXPECT_EQ(echoed, "GET HTTP://" + host + "/echo?q=a%20b%0D%0AX:%20y HTTP/1.1\r\n" + common + "Host: 127.0.0.1\r\n\r\n");

    const std::wstring post = L"name=caf\u00e9&x=" + std::wstring(3000, L'z');
    // A 3000-byte filler makes the post body long, and its non-ASCII letter tests the conversion.
    ASSERT_EQ(Fetch(ServerUrl(L"/echo"), dir.File(L"post"), 10000, post).state, StateTransferringSuccessful);
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"post"), echoed));
    // Content-Length counts the bytes after WideToAnsi conversion, not the wide characters.
    const std::string postBytes = velm::misc::WideToAnsi(post);
    EXPECT_EQ(echoed, "POST HTTP://" + host + "/echo HTTP/1.1\r\n" + common + "Content-Length: " +
                          std::to_string(postBytes.size()) +
                          "\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + postBytes);
}

namespace {

// Sets the current user's proxy in the registry for one test and puts the old values back.
class SystemProxy {
public:
    // Opens the key, creating it if needed, and saves whether each value existed together with its
    // raw bytes before overwriting them.
    explicit SystemProxy(const std::wstring& server)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        m_hadEnable = Read(L"ProxyEnable", m_enable);
        m_hadServer = Read(L"ProxyServer", m_server);
        DWORD one = 1;
        RegSetValueExW(m_key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        // The size includes the terminating null, as REG_SZ data requires.
        RegSetValueExW(m_key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    }
    // Puts back each saved value, or deletes the value if it did not exist before, so the user's
    // settings survive the test.
    ~SystemProxy()
    {
        Restore(L"ProxyEnable", m_hadEnable, m_enable, REG_DWORD);
        Restore(L"ProxyServer", m_hadServer, m_server, REG_SZ);
        RegCloseKey(m_key);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    // The first query only gets the size, and the std::string then serves as the byte buffer for
    // the second.
    bool Read(const wchar_t* name, std::string& value)
    {
        DWORD size = 0;
        if (RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
        value.resize(size);
        return RegQueryValueExW(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value[0]), &size) == ERROR_SUCCESS;
    }
    // Writes the saved bytes back under the type given by the caller.
    void Restore(const wchar_t* name, bool had, const std::string& value, DWORD type)
    {
        if (had)
            RegSetValueExW(m_key, name, 0, type, reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()));
        else
            RegDeleteValueW(m_key, name);
    }
    HKEY m_key = nullptr;
    bool m_hadEnable = false, m_hadServer = false;
    std::string m_enable, m_server;
};

} // namespace

// With the system proxy on, an unresolvable name is sent to the proxy unresolved; here the proxy
// is the echo server.
TEST(SocketHttpTransfer, SystemProxyIsReachedForANameThatDoesNotResolve)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    SystemProxy proxy(L"127.0.0.1:" + std::to_wstring(testsupport::NetServerPort("http")));
    ASSERT_EQ(Fetch(L"http://no-such-host.invalid/echo", dir.File(L"echo"), 10000, L"", true).state,
              StateTransferringSuccessful);
    std::string echoed;
    ASSERT_TRUE(testsupport::ReadBytes(dir.File(L"echo"), echoed));
    // Through a proxy the request line spells out ":80" even though the URL has no port, while the
    // Host header stays without one.
    EXPECT_EQ(echoed.substr(0, echoed.find("\r\n")), "GET HTTP://NO-SUCH-HOST.INVALID:80/echo HTTP/1.1");
    EXPECT_NE(echoed.find("\r\nHost: NO-SUCH-HOST.INVALID\r\n"), std::string::npos);
    // Without the system proxy the name is looked up and not found.
    EXPECT_EQ(Fetch(L"http://no-such-host.invalid/echo", dir.File(L"direct"), 3000).state, StateConnectingFailed);
}

// The drip route sends 1000 bytes every 20 ms out of 200000, roughly 4 s in all, so an abort lands
// mid-body.
TEST(SocketHttpTransfer, AbortStopsADripFeedPartWay)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    CTransferStatus status;
    CTransferWorker worker;
    // The request is captured by reference in the job, so it must outlive the worker's run.
    HttpRequest request{ServerUrl(L"/drip?n=200000&step=1000&ms=20"), L"", dir.File(L"drip"), false};
    ASSERT_TRUE(worker.Start(status, [&] { RunSocketHttpTransfer(request, status, 10000); }));
    // A second job is refused while the first runs.
    EXPECT_FALSE(worker.Start(status, [] {}));
    // Waits up to 500 × 10 ms for progress to reach 2 %, so the abort is known to come after some
    // data.
    for (int i = 0; i < 500 && status.GetProgress() < 0.02f; ++i) Sleep(10);
    const float before = status.GetProgress();
    EXPECT_GT(before, 0.0f);
    EXPECT_LT(before, 0.5f);
    // After Abort returns, the status must read cancelled and not busy, and neither the target nor
    // its ".part" may exist.
    worker.Abort(status, 100);
    EXPECT_FALSE(status.IsBusy());
    EXPECT_EQ(status.GetState(), StateCancelled);
    EXPECT_FALSE(FileExists(dir.File(L"drip")));
    EXPECT_FALSE(FileExists(dir.File(L"drip.part")));
}

// TakeChange(false) reports nothing and keeps the change pending, while TakeChange(true) hands it
// over once.
TEST(TransferStatus, ChangesReachAListenerOnceAndWaitOutAPause)
{
    CTransferStatus status;
    status.Begin();
    EXPECT_FALSE(status.TakeChange(false)); // nobody listens: kept
    EXPECT_TRUE(status.TakeChange(true));
    EXPECT_FALSE(status.TakeChange(true));
    // While paused, changes build up without a notice. Unpausing yields one notice for both.
    status.Pause(true);
    status.SetProgress(0.5f);
    status.SetState(StateTransferring);
    EXPECT_FALSE(status.TakeChange(true));
    status.Pause(false);
    EXPECT_TRUE(status.TakeChange(true)); // one notice for both changes
    EXPECT_FALSE(status.TakeChange(true));
    // Progress is clamped to 0..1: 7 reads back as 1 and -1 as 0.
    status.SetProgress(7.0f);
    EXPECT_EQ(status.GetProgress(), 1.0f);
    status.SetProgress(-1.0f);
    EXPECT_EQ(status.GetProgress(), 0.0f);
}

TEST(WinHttpTransfer, ChoiceOfClientKind)
{
    const struct { int version; bool loaded; bool winHttp; } cases[] = {
        {0, true, false}, {5, true, false}, {6, false, false}, {6, true, true}, {10, true, true}, {10, false, false},
    };
    // WinHTTP is chosen only when the version is at least 6 and the library is loaded; version 5
    // or an unloaded library falls back.
    for (const auto& c : cases) EXPECT_EQ(ChooseWinHttpClient(c.version, c.loaded), c.winHttp) << c.version << c.loaded;
}

TEST(WinHttpTransfer, OnlySuccessfulResponsesAreStored)
{
    REQUIRE_NET_SERVERS();
    // The test loads winhttp.dll itself so that IsWinHttpLoaded holds and the entry points can be
    // fetched.
    HMODULE library = LoadLibraryW(L"winhttp.dll");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(IsWinHttpLoaded());
    const WinHttpEntryPoints& api = LoadWinHttpEntryPoints();
    const std::string pattern = testsupport::PatternBytes(100000);
    const struct { const wchar_t* path; int state; size_t bytes; } cases[] = {
        {L"/length?n=100000", StateTransferringSuccessful, 100000},
        {L"/chunked?n=70000", StateTransferringSuccessful, 70000},
        {L"/404", StateTransferringFailed, 0},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        CTransferStatus status;
        status.Begin();
        HttpRequest request{ServerUrl(c.path), L"", dir.File(L"body"), false};
        RunWinHttpTransfer(request, status, api);
        EXPECT_FALSE(status.IsBusy());
        EXPECT_EQ(status.GetState(), c.state) << c.path;
        std::string body;
        // The file is readable only after a success, so a 404 stores nothing. Its empty body then
        // equals the empty prefix.
        EXPECT_EQ(testsupport::ReadBytes(dir.File(L"body"), body), c.state == StateTransferringSuccessful) << c.path;
        EXPECT_TRUE(body == pattern.substr(0, c.bytes)) << c.path;
    }
    testsupport::TempDir dir;
    CTransferStatus status;
    status.Begin();
    // An https URL fails at connecting without any server involved.
    RunWinHttpTransfer(HttpRequest{L"https://127.0.0.1/", L"", dir.File(L"x"), false}, status, api);
    EXPECT_EQ(status.GetState(), StateConnectingFailed);
}
