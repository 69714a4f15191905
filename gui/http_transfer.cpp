/*
 * Runs a plain HTTP/1.1 transfer over the engine's socket. It splits the URL, sends the request
 * text in pieces, reads until the head's blank line, and accepts only 2xx responses. The body,
 * whether of fixed length, chunked or running to the close, is written through CBodyFile into a
 * ".part" file that is renamed over the target only on success. CTransferStatus carries the state,
 * progress and abort flag between this code and the client, and every exit ends with busy cleared.
 */
#include "gui/http_transfer.h"

#include "misc/socket.h"
#include "misc/utils.h"

#include <cstdio>
#include <vector>

namespace velm { namespace gui {

namespace {

// ASCII-only helpers, so results do not depend on the locale. Bytes and characters outside A–Z
// stay as they are.
bool IsAsciiAlnum(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'); }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares with a NUL-terminated literal and is true only when both end at the same place. For
// example, "content-length" matches "Content-Length", but "Content-Lengths" does not.
bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return i == a.size() && !b[i];
}

// Leading spaces and tabs are cut, and trailing spaces, tabs and CRs. So " 200 OK\r" gives "200
// OK", and an all-blank string gives an empty one.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Size of the piece the body is received in (the socket copies into it directly).
constexpr int kReceiveBlock = 64 * 1024;
// A response head longer than this is refused rather than held.
constexpr size_t kMaxHeadLength = 64 * 1024;
// Bound on a single trailer line, counted without its CRs.
constexpr size_t kMaxTrailerLength = 64 * 1024;

enum class ReadResult { Data, Closed, Failed, Aborted, TimedOut };

// One receive that brought bytes, the peer's close, a failure, an abort or a
// whole time-out without bytes.
ReadResult ReceiveSome(misc::CSocket& socket, CTransferStatus& status, char* buffer, int length, int& got, int timeout)
{
    // The abort flag is checked before the error code, so an abort reports Aborted even when the
    // receive also failed.
    got = 0;
    const DWORD start = GetTickCount();
    for (;;) {
        const int received = socket.Receive(buffer, length);
        const int error = WSAGetLastError();
        if (status.IsAborting()) return ReadResult::Aborted;
        if (error != 0) return ReadResult::Failed;
        if (received > 0) {
            got = received;
            return ReadResult::Data;
        }
        // A receive that brought no bytes and is not classed as close, time-out or failure is
        // retried.
        switch (socket.GetLastReceive()) {
        case misc::CSocket::ReceivePeerClosed: return ReadResult::Closed;
        case misc::CSocket::ReceiveTimedOut: return ReadResult::TimedOut;
        case misc::CSocket::ReceiveFailed: return ReadResult::Failed;
        default: break;
        }
        // The unsigned tick difference stays correct across a counter wrap. A timeout of zero or
        // less gives up after the first empty receive.
        if (GetTickCount() - start >= static_cast<DWORD>(timeout > 0 ? timeout : 0)) return ReadResult::TimedOut;
    }
}

// Finds the blank line that ends a head; returns the offset just past it.
size_t FindHeadEnd(const std::string& data)
{
    // A line made only of CRs counts as blank. For "HTTP/1.1 200 OK\r\n\r\nabc", the LF at offset
    // 18 ends a blank line, so 19 is returned and "abc" is left as the start of the body.
    size_t lineStart = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\n') continue;
        bool blank = true;
        for (size_t j = lineStart; j < i; ++j)
            if (data[j] != '\r') blank = false;
        if (blank) return i + 1;
        lineStart = i + 1;
    }
    return std::string::npos;
}

} // namespace

// ---- URL and request ------------------------------------------------------------------

HttpUrl ParseHttpUrl(const std::wstring& url)
{
    HttpUrl out;
    // The default "/" is cleared so the path can be rebuilt from what follows host and port; an
    // empty result gets "/" back below.
    out.path.clear();
    size_t pos = 0;
    // The scheme is optional. Any scheme other than HTTPS is skipped without a check; with no
    // "://" the host starts at the first character.
    const size_t scheme = url.find(L"://");
    if (scheme != std::wstring::npos) {
        std::wstring name = url.substr(0, scheme);
        for (wchar_t& c : name) c = AsciiUpper(c);
        // A secure URL must not be fetched in clear.
        if (name == L"HTTPS") out.valid = false;
        pos = scheme + 3;
    }
    // The host ends at the first character that is not a letter, digit, '-' or '.'.
    while (pos < url.size() && (IsAsciiAlnum(url[pos]) || url[pos] == L'-' || url[pos] == L'.'))
        out.host += AsciiUpper(url[pos++]);
    if (pos < url.size() && url[pos] == L':') {
        ++pos;
        int port = 0;
        int digits = 0;
        while (pos < url.size() && url[pos] >= L'0' && url[pos] <= L'9') {
            // Digits stop adding once the value passes 65535, which keeps the int from overflowing
            // while they are still consumed. For example, ":99999" leaves 99999, and the URL is
            // marked invalid.
            if (port <= 65535) port = port * 10 + (url[pos] - L'0');
            ++digits;
            ++pos;
        }
        // A colon with no digits keeps port 80.
        if (digits > 0) {
            out.port = port;
            if (port > 65535) out.valid = false;
        }
    }
    for (; pos < url.size(); ++pos) {
        const wchar_t c = url[pos];
        if (c == L' ') {
            out.path += L"%20";
        } else if (c == L'\\') {
            out.path += L'/';
        } else if (c < 0x20 || c == 0x7F) {
            wchar_t escaped[4];
            swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(c));
            out.path += escaped;
        } else {
            out.path += c;
        }
    }
    if (out.path.empty()) out.path = L"/";
    // The limit applies to the full form the request line carries, port included.
    if (FormatAbsoluteUrl(out).size() > MaxHttpUrlLength) out.valid = false;
    return out;
}

std::wstring FormatAbsoluteUrl(const HttpUrl& url)
{
    // The port is always written, even 80. The host appears as stored, upper-cased.
    return L"HTTP://" + url.host + L":" + std::to_wstring(url.port) + url.path;
}

std::string BuildHttpRequest(const HttpUrl& url, const std::string& postData)
{
    // POST is chosen only by non-empty data, so a Post call with empty data sends a GET.
    const bool post = !postData.empty();
    std::string text = post ? "POST " : "GET ";
    text += misc::WideToAnsi(FormatAbsoluteUrl(url));
    text += " HTTP/1.1\r\n";
    text += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
            "application/msword, application/vnd.ms-powerpoint, */*\r\n";
    text += "Accept-Language: en-us\r\n";
    text += "User-Agent: Mozilla/4.0\r\n";
    if (post) text += "Content-Length: " + std::to_string(postData.size()) + "\r\n";
    text += "Host: " + misc::WideToAnsi(url.host) + "\r\n";
    if (post) text += "Content-Type: application/x-www-form-urlencoded\r\n";
    text += "\r\n";
    text += postData;
    return text;
}

// ---- response ---------------------------------------------------------------------------

bool ParseHttpResponseHead(const std::string& head, HttpResponseHead& out)
{
    // out is reset first, so a failed parse never leaves fields from an earlier response.
    out = HttpResponseHead();
    size_t lineEnd = head.find('\n');
    const std::string statusLine = Trim(head.substr(0, lineEnd));
    if (statusLine.compare(0, 5, "HTTP/") != 0) return false;
    const size_t space = statusLine.find(' ');
    // The space must be followed by three characters, and all three must be digits. For example,
    // "HTTP/1.1 404 Not Found" gives status 404.
    if (space == std::string::npos || space + 4 > statusLine.size()) return false;
    for (int i = 1; i <= 3; ++i)
        if (statusLine[space + i] < '0' || statusLine[space + i] > '9') return false;
    out.status = std::stoi(statusLine.substr(space + 1, 3));
    // Each following line is examined. Lines without a colon, including the final blank one, are
    // skipped.
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = head.find('\n', start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            // At most 18 digits keeps the int64 from overflowing, since 10^18 is below its limit.
            if (value.empty() || value.size() > 18) return false;
            int64_t length = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                length = length * 10 + (c - '0');
            }
            // A repeated Content-Length must carry the same value, or the head is refused.
            if (out.contentLength >= 0 && out.contentLength != length) return false;
            out.contentLength = length;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            std::string lower;
            for (char c : value) lower += AsciiLower(c);
            // The body counts as chunked when the field ends in "chunked" in any case, so "gzip,
            // Chunked" is chunked.
            out.chunked = lower.size() >= 7 && lower.compare(lower.size() - 7, 7, "chunked") == 0;
        }
    }
    return true;
}

// All state lives in members, so a chunk line, a CRLF or data may be split across Feed calls
// anywhere. For example, "5\r\nhello\r\n0\r\n\r\n" appends "hello" and reaches Done.
bool CChunkedDecoder::Feed(const char* data, size_t length, std::string& out)
{
    for (size_t i = 0; i < length && m_phase != Done && m_phase != Broken;) {
        const char c = data[i];
        switch (m_phase) {
        case Size: {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit >= 0) {
                // More than 15 hex digits, beyond 60 bits, marks the coding broken. The loop ends
                // before the value is used.
                if (++m_digits > 15) m_phase = Broken;
                m_remaining = m_remaining * 16 + static_cast<unsigned>(digit);
            } else if (m_digits == 0) {
                m_phase = Broken;
            } else if (c == ';' || c == ' ' || c == '\t') {
                m_phase = SizeExtension;
            } else if (c == '\r') {
                m_phase = SizeLineEnd;
            } else if (c == '\n') {
                // A zero size goes to the trailer; any other size goes to its data.
                m_phase = m_remaining == 0 ? Trailer : Data;
            } else {
                m_phase = Broken;
            }
            ++i;
            break;
        }
        case SizeExtension:
            if (c == '\n') m_phase = m_remaining == 0 ? Trailer : Data;
            ++i;
            break;
        case SizeLineEnd:
            m_phase = c == '\n' ? (m_remaining == 0 ? Trailer : Data) : Broken;
            ++i;
            break;
        case Data: {
            // Copies as much of the current chunk as this piece holds.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(m_remaining, length - i));
            out.append(data + i, take);
            i += take;
            m_remaining -= take;
            if (m_remaining == 0) m_phase = DataEnd;
            break;
        }
        case DataEnd:
            // After the data either CRLF or a bare LF is accepted before the next size line.
            m_phase = c == '\r' ? DataEndLf : c == '\n' ? Size : Broken;
            if (m_phase == Size) m_digits = 0;
            ++i;
            break;
        case DataEndLf:
            m_phase = c == '\n' ? Size : Broken;
            m_digits = 0;
            ++i;
            break;
        // Trailer fields are ignored. An empty line, not counting CRs, ends the body.
        case Trailer:
            if (c == '\n') {
                if (m_trailerLine == 0) m_phase = Done;
                m_trailerLine = 0;
            } else if (c != '\r') {
                if (++m_trailerLine > kMaxTrailerLength) m_phase = Broken;
            }
            ++i;
            break;
        default:
            break;
        }
    }
    return m_phase != Broken;
}

// ---- body file ----------------------------------------------------------------------------

bool CBodyFile::Open(const std::wstring& path)
{
    // Any earlier part file is closed and deleted first. An empty path, or one whose folders
    // cannot be made, fails without creating a file.
    Discard();
    if (path.empty() || !misc::CreateFoldersForPath(path)) return false;
    m_path = path;
    m_partPath = path + L".part";
    // The part file is opened without sharing and truncated if it already exists.
    m_file = CreateFileW(m_partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file != INVALID_HANDLE_VALUE;
}

bool CBodyFile::Write(const char* data, size_t length)
{
    if (m_file == INVALID_HANDLE_VALUE) return false;
    while (length > 0) {
        // Writes go in pieces of at most 1 GiB, since WriteFile takes a DWORD length. A short
        // write counts as failure.
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(m_file, data, piece, &written, nullptr) || written != piece) return false;
        data += piece;
        length -= piece;
    }
    return true;
}

bool CBodyFile::Commit()
{
    if (m_file == INVALID_HANDLE_VALUE) return false;
    // The handle must be closed before the rename. If either step fails, the part file is deleted
    // and the target is left as it was.
    const bool closed = ::CloseHandle(m_file) != 0;
    m_file = INVALID_HANDLE_VALUE;
    if (!closed || !MoveFileExW(m_partPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(m_partPath.c_str());
        return false;
    }
    // Clearing the part path keeps Discard, and so the destructor, from deleting anything after a
    // successful rename.
    m_partPath.clear();
    return true;
}

void CBodyFile::Discard()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    if (!m_partPath.empty()) {
        DeleteFileW(m_partPath.c_str());
        m_partPath.clear();
    }
}

// ---- socket transfer -----------------------------------------------------------------------

void RunSocketHttpTransfer(const HttpRequest& request, CTransferStatus& status, int timeout)
{
    // Every exit sets its final state and clears busy through this lambda.
    auto finish = [&](int state) {
        status.SetState(state);
        status.SetBusy(false);
    };
    const HttpUrl url = ParseHttpUrl(request.url);
    status.SetState(StateConnecting);
    // An invalid URL fails before any socket is made.
    if (!url.valid) return finish(StateConnectingFailed);

    misc::CSocket socket;
    socket.SetTimeout(timeout);
    if (request.useSystemProxy) {
        misc::ProxySettings proxy;
        // Port 80 is preset in case the proxy settings give none. The proxy is used only when
        // enabled.
        proxy.Port = 80;
        if (misc::GetProxySettings(proxy) && proxy.Enable) socket.SetProxy(proxy.Host, proxy.Port);
    }
    const std::string text = BuildHttpRequest(url, misc::WideToAnsi(request.postData));

    if (!socket.Connect(url.host, url.port)) return finish(StateConnectingFailed);
    // The connect is reported as a change before the abort check, and the successful connect is
    // recorded before Transferring.
    status.MarkChanged();
    if (status.IsAborting()) return finish(StateCancelled);
    status.SetState(StateConnectingSuccessful);
    status.SetState(StateTransferring);

    for (size_t sent = 0; sent < text.size();) {
        // The request goes out in pieces of up to 1024 bytes. A partial send fails the transfer.
        const int piece = static_cast<int>(std::min<size_t>(1024, text.size() - sent));
        const int count = socket.Send(text.data() + sent, piece);
        const int error = WSAGetLastError();
        if (status.IsAborting()) return finish(StateCancelled);
        if (error != 0 || count != piece) return finish(StateTransferringFailed);
        sent += piece;
    }

    // The head, and whatever part of the body came with it.
    std::vector<char> block(kReceiveBlock);
    std::string data;
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        int got = 0;
        switch (ReceiveSome(socket, status, block.data(), static_cast<int>(block.size()), got, timeout)) {
        case ReadResult::Data: break;
        case ReadResult::Aborted: return finish(StateCancelled);
        default: return finish(StateTransferringFailed);
        }
        data.append(block.data(), got);
        headEnd = FindHeadEnd(data);
        // A head still unfinished after more than 64 KiB fails the transfer.
        if (headEnd == std::string::npos && data.size() > kMaxHeadLength) return finish(StateTransferringFailed);
    }
    HttpResponseHead head;
    // Only 2xx responses are accepted.
    if (!ParseHttpResponseHead(data.substr(0, headEnd), head) || head.status < 200 || head.status > 299)
        return finish(StateTransferringFailed);
    data.erase(0, headEnd);

    CBodyFile file;
    if (!file.Open(request.filePath)) return finish(StateTransferringFailed);
    const bool noBody = head.status == 204;
    // A 204 has no body. Chunked bodies have no known length (-1). Otherwise the Content-Length is
    // used, or -1, which means the body runs to the close.
    const int64_t length = noBody ? 0 : head.chunked ? -1 : head.contentLength;
    CChunkedDecoder chunks;
    int64_t received = 0;
    std::string decoded;
    // Takes bytes of the body as they arrive; false when the file cannot take them.
    auto take = [&](const char* bytes, size_t count) -> bool {
        if (head.chunked) {
            decoded.clear();
            if (!chunks.Feed(bytes, count, decoded)) return false;
            return file.Write(decoded.data(), decoded.size());
        }
        // A known length clips extra bytes. With length 100, 90 received and 64 arriving, only 10
        // are written, and progress becomes 100/100 = 1.0.
        if (length >= 0) count = static_cast<size_t>(std::min<int64_t>(count, length - received));
        received += static_cast<int64_t>(count);
        if (!file.Write(bytes, count)) return false;
        if (length > 0) status.SetProgress(static_cast<float>(static_cast<double>(received) / static_cast<double>(length)));
        return true;
    };
    // A Content-Length of 0 is complete at once, so an empty file is committed.
    auto complete = [&]() { return head.chunked ? chunks.IsDone() : length >= 0 && received >= length; };

    if (!noBody && !data.empty() && !take(data.data(), data.size())) return finish(StateTransferringFailed);
    while (!noBody && !complete()) {
        int got = 0;
        const ReadResult result = ReceiveSome(socket, status, block.data(), static_cast<int>(block.size()), got, timeout);
        if (result == ReadResult::Aborted) return finish(StateCancelled);
        // The peer's close ends the body successfully only when no length and no chunking were
        // given.
        if (result == ReadResult::Closed && !head.chunked && length < 0) break; // the close ends such a body
        if (result != ReadResult::Data) return finish(StateTransferringFailed);
        if (!take(block.data(), static_cast<size_t>(got))) return finish(StateTransferringFailed);
    }
    if (!file.Commit()) return finish(StateTransferringFailed);
    // Progress is reported only for known lengths during the transfer, so it is set to 1 here when
    // the length was unknown.
    if (length < 0) status.SetProgress(1.0f);
    finish(StateTransferringSuccessful);
}

}} // namespace velm::gui
