/*
 * Builds and sends one SMTP mail. RunMailTransfer checks the fields with CheckMailFields, then
 * builds the whole text with ComposeMail, which reads the attachment, Base64-encodes both parts
 * and uses MimeParameter and FormatMailDate for the headers. It then connects and walks the
 * dialogue: greeting, EHLO, MAIL, RCPT, DATA, the text, QUIT. One CSmtpReplyReader reads every
 * reply and keeps bytes past a reply's end for the next Read. The shared CTransferStatus carries
 * state, progress and busy to the widget, and the aborting flag is checked after each step.
 */
#include "gui/smtp_transfer.h"

#include "misc/base64.h"
#include "misc/socket.h"
#include "misc/utils.h"

#include "core/log_client.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace velm { namespace gui {

const char* const MailBoundary = "----------DA160DF1380FFA3";

namespace {

void LogError(const std::wstring& text) { core::GetCoreLog().LogString(core::CLogClient::Error, text); }

// Takes the text after the last slash or backslash, or the whole path when it has neither; a path
// ending in "\mail\log.xml" gives "log.xml".
std::wstring FileNamePart(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The c != 0 test matters because strchr would otherwise match the terminating NUL of the mark
// list.
bool IsAttributeChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$&+-.^_`|~", c) != nullptr);
}

} // namespace

std::string MimeParameter(const char* name, const std::wstring& value)
{
    // A value is plain only when every character is printable ASCII (0x20 to 0x7E); an empty value
    // counts as plain and gives name="".
    bool plain = true;
    for (wchar_t c : value)
        if (c < 0x20 || c > 0x7E) plain = false;
    if (plain) {
        std::string out = std::string(" ") + name + "=\"";
        for (wchar_t c : value) {
            // Quotes and backslashes get a backslash before them so the quoted string stays
            // closed: a"b becomes "a\"b".
            if (c == L'"' || c == L'\\') out += '\\';
            out += static_cast<char>(c);
        }
        return out + "\"";
    }
    // Any other name goes in UTF-8, percent-encoded, so no code page loses it,
    // on lines of its own, in numbered pieces when long, so lines stay short.
    static const char* const hex = "0123456789ABCDEF";
    // Only the first piece carries the charset and the empty language tag; later pieces hold
    // encoded bytes alone.
    std::vector<std::string> pieces(1, "UTF-8''");
    for (unsigned char c : misc::WideToUtf8(value)) {
        // Bytes outside the attribute set become %XX, so the UTF-8 byte 0xC3 gives "%C3". A piece
        // of 52 characters cannot take that 3-character code, since 55 is over 54, so a new piece
        // starts instead.
        const std::string code = IsAttributeChar(c) ? std::string(1, static_cast<char>(c))
                                                    : std::string{'%', hex[c >> 4], hex[c & 15]};
        // A piece ends only between characters, never inside one.
        if ((c & 0xC0) != 0x80 && pieces.back().size() + code.size() > 54) pieces.emplace_back();
        pieces.back() += code;
    }
    // A short value stays one piece on its own folded line, such as name*=UTF-8''%C3%A9.
    if (pieces.size() == 1) return std::string("\r\n ") + name + "*=" + pieces[0];
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i)
        out += std::string(i == 0 ? "\r\n " : ";\r\n ") + name + "*" + std::to_string(i) + "*=" + pieces[i];
    return out;
}

namespace {

// The attachment's bytes: a UTF-16 text (with its mark) as ANSI text, anything else as it is.
// False when the file is too long; an unreadable file gives no bytes.
bool ReadAttachment(const std::wstring& path, std::string& out)
{
    out.clear();
    // A path that fails this check, like one that cannot be opened, yields true with no bytes, so
    // the mail goes out with an empty attachment part.
    if (!misc::CheckPlainFile(path, L"mail attachment")) return true;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    LARGE_INTEGER size = {};
    // The function returns false only when the size read is above MaxMailAttachment; any other way
    // out of this branch leaves the part empty.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > static_cast<LONGLONG>(MaxMailAttachment)) {
        CloseHandle(file);
        return size.QuadPart <= static_cast<LONGLONG>(MaxMailAttachment);
    }
    out.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A failed read counts as zero bytes, and a short read keeps only what arrived.
    if (!out.empty() && (!ReadFile(file, &out[0], static_cast<DWORD>(out.size()), &read, nullptr))) read = 0;
    out.resize(read);
    CloseHandle(file);
    // A UTF-16 little-endian byte order mark (FF FE) marks text. The bytes after it are taken as
    // wchar_t and converted to ANSI, and an odd last byte is dropped by the halving.
    if (out.size() >= 2 && static_cast<unsigned char>(out[0]) == 0xFF && static_cast<unsigned char>(out[1]) == 0xFE) {
        std::wstring text((out.size() - 2) / 2, L'\0');
        if (!text.empty()) memcpy(&text[0], out.data() + 2, text.size() * sizeof(wchar_t));
        out = misc::WideToAnsi(text);
    }
    return true;
}

} // namespace

std::string FormatMailDate(const SYSTEMTIME& utc)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The 31-character result fits this 64-byte buffer with room to spare.
    char text[64];
    // wDayOfWeek 0 is Sunday and wMonth runs from 1 to 12, so (wMonth + 11) % 12 maps 1 to Jan and
    // 12 to Dec. The modulo keeps out-of-range fields inside the tables.
    snprintf(text, sizeof(text), "%s, %02u %s %04u %02u:%02u:%02u +0000", days[utc.wDayOfWeek % 7], utc.wDay,
             months[(utc.wMonth + 11) % 12], utc.wYear, utc.wHour, utc.wMinute, utc.wSecond);
    return text;
}

bool CheckMailFields(const MailMessage& message, std::wstring& reason)
{
    // These are the fields that go into SMTP commands or header lines. The body is left out
    // because it reaches the message only in Base64.
    const std::pair<const wchar_t*, const std::wstring*> fields[] = {
        {L"server", &message.server}, {L"recipient", &message.to}, {L"sender", &message.from},
        {L"subject", &message.subject}, {L"attachment path", &message.attachmentPath}};
    for (const auto& field : fields) {
        if (HasControlCharacters(*field.second)) {
            // Fields are checked in order, and the first one that fails names the reason.
            reason = std::wstring(L"Mail refused: the ") + field.first + L" holds a line break or a control character";
            return false;
        }
    }
    // The body may hold line breaks, but a NUL would end its text early.
    if (message.body.find(L'\0') != std::wstring::npos) {
        reason = L"Mail refused: the body holds a NUL character";
        return false;
    }
    return true;
}

bool ComposeMail(const MailMessage& message, const SYSTEMTIME& utc, std::string& out)
{
    std::string attachment;
    // An empty attachmentPath skips the read, and the attachment part below is then not written at
    // all.
    if (!message.attachmentPath.empty() && !ReadAttachment(message.attachmentPath, attachment)) return false;
    const std::string boundary = MailBoundary;
    misc::CBase64 base64;
    std::string encoded;
    // The body is converted to the ANSI code page, then Base64-encoded in lines of MailLineLength
    // characters.
    const std::string body = misc::WideToAnsi(message.body);
    base64.Encode(encoded, body.data(), static_cast<int>(body.size()), MailLineLength);

    // out is cleared only here, so a refused attachment above leaves out as the caller passed it.
    out.clear();
    out += "DATE: " + FormatMailDate(utc) + "\r\n";
    out += "FROM: " + misc::WideToAnsi(message.from) + "\r\n";
    out += "To: " + misc::WideToAnsi(message.to) + "\r\n";
    out += "Subject: " + misc::WideToAnsi(message.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Each part below opens with "--" plus this boundary, and the message closes with
    // "--boundary--".
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=us-ascii\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    out += encoded + "\r\n";
    if (!message.attachmentPath.empty()) {
        const std::wstring name = FileNamePart(message.attachmentPath);
        base64.Encode(encoded, attachment.data(), static_cast<int>(attachment.size()), MailLineLength);
        // Swapping with an empty string frees the raw attachment bytes at once, so they are not
        // held alongside the encoded copy while the message grows.
        std::string().swap(attachment);
        // The reserve lets the encoded attachment, about 4/3 of its raw size plus line breaks, be
        // appended without repeated reallocation.
        out.reserve(out.size() + encoded.size() + 512);
        out += "--" + boundary + "\r\n";
        // MimeParameter brings its own leading space or CR LF fold, so it follows the ';'
        // directly.
        out += "Content-Type: application/xml;" + MimeParameter("name", name) + "\r\n";
        out += "Content-transfer-encoding: base64\r\n";
        out += "Content-Disposition: attachment;" + MimeParameter("filename", name) + "\r\n";
        out += "\r\n";
        out += encoded;
        out += "\r\n\r\n";
    }
    out += "--" + boundary + "--\r\n";
    // An empty line and then a line holding only '.' end the data the server accepted after DATA.
    out += "\r\n.\r\n";
    return true;
}

bool CSmtpReplyReader::Read(std::string& reply)
{
    reply.clear();
    // Bytes that arrive past the end of a reply stay in m_pending and start the next Read.
    std::vector<char> block(4096);
    // The quiet time restarts whenever bytes arrive, so m_timeout bounds each silence rather than
    // the whole reply.
    DWORD quietSince = GetTickCount();
    for (;;) {
        // Hand out whole lines; a line whose fourth character is not "-" ends the reply.
        size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            const std::string line = m_pending.substr(0, end + 1);
            m_pending.erase(0, end + 1);
            reply += line;
            if (reply.size() > MaxReply) return false;
            // For example, "250-SIZE\r\n" continues the reply and "250 OK\r\n" ends it; a line
            // shorter than four characters, such as "\r\n", also ends it.
            if (line.size() < 4 || line[3] != '-') return true;
        }
        // This is checked before each receive, so a server that never sends a newline cannot grow
        // m_pending past MaxReply plus one block.
        if (reply.size() + m_pending.size() > MaxReply) return false;
        const int got = m_socket.Receive(block.data(), static_cast<int>(block.size()));
        // Any Winsock error left by Receive fails the read. The system's text for the error is
        // logged, or the bare number when FormatMessageW gives none.
        if (WSAGetLastError() != 0) {
            const int error = WSAGetLastError();
            wchar_t* text = nullptr;
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
            LogError(text ? std::wstring(text) : L"Socket error " + std::to_wstring(error));
            if (text) LocalFree(text);
            return false;
        }
        if (got > 0) {
            m_pending.append(block.data(), got);
            quietSince = GetTickCount();
            continue;
        }
        // When nothing was received and no error is set, a close, a failure or a time-out from the
        // socket fails the read. So does m_timeout milliseconds without bytes; otherwise the loop
        // tries again.
        const auto how = m_socket.GetLastReceive();
        if (how == misc::CSocket::ReceivePeerClosed || how == misc::CSocket::ReceiveFailed ||
            how == misc::CSocket::ReceiveTimedOut || GetTickCount() - quietSince >= static_cast<DWORD>(m_timeout)) {
            LogError(L"Mail server: no complete reply");
            return false;
        }
    }
}

void RunMailTransfer(const MailMessage& message, misc::CSocket& socket, CTransferStatus& status, int port)
{
    socket.Startup();
    // Busy is set before any check, and every exit after it goes through end.
    status.SetBusy(true);
    status.SetProgress(0.0f);
    status.SetState(StateConnecting);
    // end sets the final state first and clears busy last, so a watcher that sees busy false
    // already sees the final state.
    auto end = [&](int state) {
        status.SetState(state);
        socket.Close();
        status.SetBusy(false);
    };

    std::wstring reason;
    // Bad fields are reported as a connecting failure, before any connection is made.
    if (!CheckMailFields(message, reason)) {
        LogError(reason);
        return end(StateConnectingFailed);
    }
    SYSTEMTIME now;
    GetSystemTime(&now);
    std::string text;
    // The whole text is built in memory here; the send loop below only slices it.
    if (!ComposeMail(message, now, text)) {
        LogError(L"Mail refused: the attachment is longer than 32 MiB");
        return end(StateTransferringFailed);
    }

    if (!socket.Connect(message.server, port)) return end(StateConnectingFailed);
    // One reader serves the whole dialogue, so bytes after one reply carry over to the next
    // exchange. It waits as long as the socket's own time-out.
    CSmtpReplyReader reader(socket, status, socket.GetTimeout());
    // Sends a command (empty: none) and checks the reply's code.
    auto exchange = [&](const std::string& command, const char* expected) {
        if (!command.empty()) socket.Send(command.data(), static_cast<int>(command.size()));
        std::string reply;
        if (!reader.Read(reply)) return false;
        // Only the three-digit reply code is compared. A null expected accepts any reply that was
        // read whole.
        if (expected && reply.compare(0, 3, expected) != 0) {
            LogError(misc::AnsiToWide(reply));
            return false;
        }
        return true;
    };

    // The server speaks first, so nothing is sent before its 220 greeting is read.
    if (!exchange(std::string(), "220")) return end(StateConnectingFailed);
    if (status.IsAborting()) return end(StateCancelled);
    if (!exchange("EHLO " + misc::WideToAnsi(message.server) + "\r\n", "250")) return end(StateConnectingFailed);
    if (status.IsAborting()) return end(StateCancelled);
    // The two states are set back to back, so a watcher may see only the later one.
    status.SetState(StateConnectingSuccessful);
    status.SetState(StateTransferring);
    // The envelope sender is the empty path <>, while the From header carries message.from.
    const std::string commands[] = {"MAIL FROM: <>\r\n", "RCPT TO: <" + misc::WideToAnsi(message.to) + ">\r\n", "DATA\r\n"};
    const char* const expected[] = {"250", "250", "354"};
    // Each command has its own expected code (250, 250, 354), and an abort is seen between
    // commands.
    for (int i = 0; i < 3; ++i) {
        if (!exchange(commands[i], expected[i])) return end(StateTransferringFailed);
        if (status.IsAborting()) return end(StateCancelled);
    }

    // Small pieces, so that the progress moves and an abort is seen soon.
    const size_t piece = 1024;
    for (size_t sent = 0; sent < text.size();) {
        // For example, a 2500-byte text goes out as 1024, 1024 and 452 bytes, with progress about
        // 0.41, 0.82 and 1.0.
        const int count = static_cast<int>(std::min(piece, text.size() - sent));
        const int done = socket.Send(text.data() + sent, count);
        const int error = WSAGetLastError();
        // Abort is checked before the send result, so an aborted mail ends as cancelled even if
        // the piece also failed.
        if (status.IsAborting()) return end(StateCancelled);
        // A short send counts as a failure; the rest of the piece is not retried.
        if (error != 0 || done != count) return end(StateTransferringFailed);
        sent += count;
        status.SetProgress(static_cast<float>(static_cast<double>(sent) / static_cast<double>(text.size())));
    }
    // The message text is freed before waiting for the server's reply to the final dot.
    std::string().swap(text);
    // The 250 after the dot is the server accepting the mail, and only that decides success.
    if (!exchange(std::string(), "250")) return end(StateTransferringFailed);
    // QUIT's reply is read but its result is ignored, because the mail is already accepted.
    exchange("QUIT\r\n", nullptr);
    end(StateTransferringSuccessful);
}

}} // namespace velm::gui
