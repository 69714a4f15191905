#pragma once
// The HTTP transfer itself, apart from the client widgets: URL splitting, the
// request text, reading the response and storing its body in a file.
#include <windows.h>

#include <cstdint>
#include <string>

#include "gui/net_transfer.h"

namespace velm { namespace gui {

struct HttpUrl {
    std::wstring host;        // upper-cased (ASCII letters only)
    int port = 80;
    std::wstring path = L"/"; // spaces, control and non-ASCII characters percent-encoded
    bool valid = true;        // false for the secure scheme (never sent in clear) or an overlong URL
};

// Longest "HTTP://host:port/path" the clients write.
constexpr size_t MaxHttpUrlLength = 4095;

HttpUrl ParseHttpUrl(const std::wstring& url);
// "HTTP://HOST:port/path", as written into the request line.
std::wstring FormatAbsoluteUrl(const HttpUrl& url);
// The request bytes: GET, or POST when postData (ANSI bytes) is not empty.
std::string BuildHttpRequest(const HttpUrl& url, const std::string& postData);

struct HttpResponseHead {
    int status = 0;
    bool chunked = false;
    int64_t contentLength = -1; // -1: none given (body runs to the close)
};
// The status line and the fields that shape the body; names are matched in any
// letter case. False for a head that is not an HTTP response or whose length is not a number.
bool ParseHttpResponseHead(const std::string& head, HttpResponseHead& out);

// Undoes the chunked transfer coding, fed in pieces of any size.
class CChunkedDecoder {
public:
    // Appends the decoded bytes of data to out. False once the coding is broken.
    bool Feed(const char* data, size_t length, std::string& out);
    bool IsDone() const { return m_phase == Done; }
    bool IsBroken() const { return m_phase == Broken; }

private:
    enum Phase { Size, SizeExtension, SizeLineEnd, Data, DataEnd, DataEndLf, Trailer, Done, Broken };
    Phase m_phase = Size;
    uint64_t m_remaining = 0;
    int m_digits = 0;
    size_t m_trailerLine = 0;
};

// A body written to "<path>.part" beside the target and moved over the target
// only when it is whole, so a failed transfer leaves no partial file behind.
class CBodyFile {
public:
    ~CBodyFile() { Discard(); }
    bool Open(const std::wstring& path);
    bool Write(const char* data, size_t length);
    bool Commit();
    void Discard();

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path;
    std::wstring m_partPath;
};

struct HttpRequest {
    std::wstring url;
    std::wstring postData;
    std::wstring filePath;
    bool useSystemProxy = false;
};

// Runs one request over the engine's socket, writing state and progress into
// status and clearing busy at the end. timeout bounds every blocking step.
void RunSocketHttpTransfer(const HttpRequest& request, CTransferStatus& status, int timeout);

// The WinHTTP entry points, looked up in the loaded library (never loaded by us).
struct WinHttpEntryPoints;
bool IsWinHttpLoaded();
const WinHttpEntryPoints& LoadWinHttpEntryPoints();
// Whether CreateHTTPClient makes the WinHTTP kind.
bool ChooseWinHttpClient(int windowsVersion, bool winHttpLoaded);
void RunWinHttpTransfer(const HttpRequest& request, CTransferStatus& status, const WinHttpEntryPoints& api);

}} // namespace velm::gui
