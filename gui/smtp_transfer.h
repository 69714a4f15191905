#pragma once
// The mail dialogue and the message text, apart from the client widget.
#include <windows.h>

#include <string>

#include "gui/net_transfer.h"

namespace velm { namespace misc { class CSocket; } }

namespace velm { namespace gui {

struct MailMessage {
    std::wstring server;
    std::wstring to;
    std::wstring from;
    std::wstring subject;
    std::wstring body;
    std::wstring attachmentPath; // empty for none
};

extern const char* const MailBoundary;
// Longest attachment file sent; a longer one fails the mail before anything is sent.
constexpr size_t MaxMailAttachment = 33554432;
// Base64 lines in the message stay within this many characters.
constexpr int MailLineLength = 76;
constexpr int DefaultSmtpPort = 25;

// "Mon, 14 Dec 2026 19:11:25 +0000" for a UTC time.
std::string FormatMailDate(const SYSTEMTIME& utc);
// False (with the reason) when a text that goes into a command or a header
// (the attachment's path included) holds a line break or another control
// character, or when the body holds a NUL.
bool CheckMailFields(const MailMessage& message, std::wstring& reason);
// A MIME header parameter as it follows a ";": ' name="value"' for printable
// ASCII (quotes and backslashes escaped), else the RFC 2231 form in UTF-8
// (name*=UTF-8''...), folded onto lines of its own and split into numbered
// pieces when long.
std::string MimeParameter(const char* name, const std::wstring& value);
// The whole message text (headers, parts, terminating dot line). False when the
// attachment is longer than MaxMailAttachment; an attachment that cannot be read
// leaves its part without data.
bool ComposeMail(const MailMessage& message, const SYSTEMTIME& utc, std::string& out);

// Reads SMTP replies line by line up to each reply's final line.
class CSmtpReplyReader {
public:
    CSmtpReplyReader(misc::CSocket& socket, CTransferStatus& status, int timeout)
        : m_socket(socket), m_status(status), m_timeout(timeout) {}
    // The reply's lines, CR LF kept. False on a failure, a close, a whole
    // time-out without bytes, or a reply longer than the cap.
    bool Read(std::string& reply);
    static constexpr size_t MaxReply = 64 * 1024;

private:
    misc::CSocket& m_socket;
    CTransferStatus& m_status;
    int m_timeout;
    std::string m_pending;
};

// One mail over socket (started again and closed at the end) to port, with
// state and progress in status; clears busy when it ends.
void RunMailTransfer(const MailMessage& message, misc::CSocket& socket, CTransferStatus& status, int port);

}} // namespace velm::gui
