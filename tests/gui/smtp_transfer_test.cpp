/*
 * Tests how mail is built and sent. ComposeMail turns a MailMessage and a fixed clock into the
 * full message text, so its headers can be compared line by line. MimeParameter quotes or
 * percent-encodes attachment names. RunMailTransfer drives a socket and a CTransferStatus against
 * local test SMTP servers, and the mail they received is read back as a summary of lines, each a
 * key followed by a value. The helpers split text on CRLF, pick one summary value by its key,
 * hex-encode bytes and wrap one synchronous transfer. After each transfer they check that the
 * status is no longer busy and the socket is closed.
 */
#include "gui/smtp_transfer.h"
#include "misc/socket.h"
#include "misc/utils.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/net_servers.h"
#include "support/test_support.h"

using namespace velm::gui;

namespace {

// Returns the same SYSTEMTIME on every run, so composed dates and the headers built from them
// never vary. wDayOfWeek is 1, which is Monday in SYSTEMTIME's numbering, and the expected date
// strings below start with "Mon".
SYSTEMTIME FixedTime()
{
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDayOfWeek = 1;
    t.wDay = 14;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    return t;
}

// Splits at each CRLF and always appends the piece after the last one. Text ending in CRLF
// therefore gives a final empty string, and empty text gives one empty line. Example: "a\r\n\r\n"
// gives {"a", "", ""}: "a" before the CRLF at 1, then "" between 3 and 3, then "" from 5.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Records a test failure when ComposeMail returns false, but still returns whatever text it left,
// so the caller's comparisons report the mismatch too.
std::string Compose(const MailMessage& message)
{
    std::string text;
    EXPECT_TRUE(ComposeMail(message, FixedTime(), text));
    return text;
}

// The summary line that starts with key, without the key.
std::string Fact(const std::string& summary, const std::string& key)
{
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    return std::string();
}

// Writes two lowercase digits per byte, high nibble first. c is unsigned, so a byte such as 0xe9
// shifts to 14 and gives "e9" rather than a negative index.
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The final state and progress of one transfer, read once RunMailTransfer has returned.
struct MailRun {
    int state;
    float progress;
};

// Runs one transfer on the calling thread with a fresh socket and its own status. The status is
// begun before the transfer. Whatever the outcome, it must no longer be busy afterwards and the
// socket must be closed.
MailRun SendMail(const MailMessage& message, int port, int timeout = 10000)
{
    velm::misc::CSocket socket;
    socket.SetTimeout(timeout);
    CTransferStatus status;
    status.Begin();
    RunMailTransfer(message, socket, status, port);
    EXPECT_FALSE(status.IsBusy());
    EXPECT_FALSE(socket.IsOpen());
    return {status.GetState(), status.GetProgress()};
}

} // namespace

TEST(MailText, DateCarriesTheZone)
{
    EXPECT_EQ(FormatMailDate(FixedTime()), "Mon, 14 Dec 2026 09:05:07 +0000");
}

TEST(MailText, OnePartWithoutAttachment)
{
    // The last field is the attachment path; an empty path means the mail has only the text part.
    // The 3000 body characters make a base64 text long enough to wrap over many lines.
    MailMessage message{L"mail.test", L"to@x.test", L"Me <me@x.test>", L"Hello", std::wstring(3000, L'b'), L""};
    const std::vector<std::string> lines = Lines(Compose(message));
    const std::vector<std::string> head = {"DATE: Mon, 14 Dec 2026 09:05:07 +0000", "FROM: Me <me@x.test>",
                                           "To: to@x.test", "Subject: Hello", "MIME-Version: 1.0",
                                           "Content-Type: multipart/mixed; boundary=\"----------DA160DF1380FFA3\"", "",
                                           "------------DA160DF1380FFA3", "Content-Type: text/plain; charset=us-ascii",
                                           "Content-Transfer-Encoding: base64", ""};
    // The text needs at least one line between the head and the four tail lines, so tail below
    // lies past the head.
    ASSERT_GT(lines.size(), head.size() + 4);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]);
    // The text follows in short lines, then the closing boundary at once, then the end of data.
    const size_t tail = lines.size() - 4;
    EXPECT_EQ(lines[tail], "------------DA160DF1380FFA3--");
    EXPECT_EQ(lines[tail + 1], "");
    EXPECT_EQ(lines[tail + 2], ".");
    EXPECT_EQ(lines[tail + 3], "");
    for (size_t i = head.size(); i < tail; ++i) EXPECT_LE(lines[i].size(), 76u) << i;
    // 3000 bytes become 4000 base64 characters (3000 / 3 * 4). At 76 per line that is 52 full
    // lines and one line of 48, so 4000 / 76 + 1 = 53 lines.
    EXPECT_EQ(tail - head.size(), 4000u / 76 + 1);
}

TEST(MailText, AttachmentParts)
{
    testsupport::TempDir dir;
    // Builds a little-endian UTF-16 file: the FF FE mark, then each ANSI byte followed by a zero
    // byte.
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("caf\xe9 ok")) utf16 += std::string{c, '\0'};
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"notes.xml"), utf16));
    // std::string("\xff\xfe", 1) keeps only the first byte, so raw.bin is FF 01 and has no
    // complete mark. It is expected to be sent as it is.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"raw.bin"), std::string("\xff\xfe", 1) + "\x01"));
    const struct { std::wstring path; const char* data; } cases[] = {
        {dir.File(L"notes.xml"), "Y2Fm6SBvaw=="},  // the ANSI text after the mark
        {dir.File(L"raw.bin"), "/wE="},            // other bytes as they are
        {dir.File(L"missing.xml"), ""},            // the headers with an empty data line
    };
    for (const auto& c : cases) {
        MailMessage message{L"s", L"t@x", L"f@x", L"s", L"body", c.path};
        const std::string text = Compose(message);
        // The part headers carry the name after the last backslash, converted to ANSI.
        const std::string name = velm::misc::WideToAnsi(c.path.substr(c.path.find_last_of(L'\\') + 1));
        // The expected end of the text: the attachment part's headers, its single base64 line
        // (empty for a file that cannot be read), a blank line, the closing boundary and the
        // end-of-data dot.
        const std::string part = "------------DA160DF1380FFA3\r\nContent-Type: application/xml; name=\"" + name +
                                 "\"\r\nContent-transfer-encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
                                 name + "\"\r\n\r\n" + c.data + "\r\n\r\n------------DA160DF1380FFA3--\r\n\r\n.\r\n";
        ASSERT_GE(text.size(), part.size());
        EXPECT_EQ(text.substr(text.size() - part.size()), part);
    }
}

TEST(MailText, AttachmentNamesAreQuotedOrEncoded)
{
    // Pure ASCII names are quoted on the header's own line, with a backslash before each quote and
    // backslash. Any non-ASCII character switches to the RFC 2231 form on a folded line,
    // percent-encoding UTF-8 bytes. Space, quote, percent, apostrophe and asterisk are encoded
    // there as well.
    const struct { std::wstring name; const char* parameter; } cases[] = {
        {L"save 1.xml", " filename=\"save 1.xml\""},
        {L"a\"b;c\\.xml", " filename=\"a\\\"b;c\\\\.xml\""},  // a quote cannot end the value
        {L"caf\u00e9 \u00fc.xml", "\r\n filename*=UTF-8''caf%C3%A9%20%C3%BC.xml"},
        {L"\u65e5\u672c.xml", "\r\n filename*=UTF-8''%E6%97%A5%E6%9C%AC.xml"},
        {L"x\"\u00e9%'*.xml", "\r\n filename*=UTF-8''x%22%C3%A9%25%27%2A.xml"},
    };
    for (const auto& c : cases) EXPECT_EQ(MimeParameter("filename", c.name), c.parameter);
    // A long name goes in numbered pieces on folded lines, each line short and
    // no character split between two pieces.
    const std::vector<std::string> lines = Lines("Content-Type: application/xml;" + MimeParameter("name", std::wstring(40, L'\u00e9')));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], " name*0*=UTF-8''%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9;");
    EXPECT_EQ(lines[2], " name*1*=%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9;");
    EXPECT_EQ(lines[5], " name*4*=%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 78u);

    // Both headers of the part carry the name that way.
    testsupport::TempDir dir;
    const std::wstring path = dir.File(L"caf\u00e9.xml");
    ASSERT_TRUE(testsupport::WriteBytes(path, "<a/>"));
    const std::string text = Compose(MailMessage{L"s", L"t@x", L"f@x", L"s", L"body", path});
    // A short non-ASCII name fits in one unnumbered name*= parameter, still folded onto its own
    // line.
    EXPECT_NE(text.find("Content-Type: application/xml;\r\n name*=UTF-8''caf%C3%A9.xml\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Disposition: attachment;\r\n filename*=UTF-8''caf%C3%A9.xml\r\n"), std::string::npos);
}

TEST(MailText, OversizedAttachmentIsRefused)
{
    testsupport::TempDir dir;
    // Gives the file a length one byte past MaxMailAttachment by moving its end, without writing
    // any data.
    HANDLE file = CreateFileW(dir.File(L"big").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(MaxMailAttachment) + 1;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    std::string text;
    EXPECT_FALSE(ComposeMail(MailMessage{L"s", L"t@x", L"f@x", L"s", L"b", dir.File(L"big")}, FixedTime(), text));
}

TEST(MailTransfer, MailWithAttachmentArrivesWhole)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    std::string attachment;
    // 300000 deterministic bytes of varied values. The received copy is then checked by SHA-256
    // and length rather than by content.
    for (unsigned i = 0; i < 300000; ++i) attachment += static_cast<char>((i * 7919u) >> 3);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"puzzle save.xml"), attachment));
    testsupport::ForgetMail("whole@mail.test");
    // A body with CRLFs and a non-ASCII é, then 2000 more characters so the text part spans many
    // lines.
    const std::wstring body = L"Line one\r\nLine two \u00e9\r\n" + std::wstring(2000, L'x');
    const MailRun run = SendMail(MailMessage{L"127.0.0.1", L"whole@mail.test", L"Player <player@mail.test>", L"Saved puzzle",
                                             body, dir.File(L"puzzle save.xml")},
                                 testsupport::NetServerPort("smtp"));
    EXPECT_EQ(run.state, StateTransferringSuccessful);
    EXPECT_EQ(run.progress, 1.0f);
    std::string summary, raw;
    ASSERT_TRUE(testsupport::WaitForMail("whole@mail.test", summary, raw, 5000));
    // The envelope sender is expected to be the empty path <>, even though the From header names
    // an address.
    EXPECT_EQ(Fact(summary, "mail_from"), "<>");
    EXPECT_EQ(Fact(summary, "rcpt"), "whole@mail.test");
    EXPECT_NE(summary.find("header Subject: Saved puzzle\n"), std::string::npos);
    EXPECT_NE(summary.find("header FROM: Player <player@mail.test>\n"), std::string::npos);
    // The text part is compared as hex of the body's ANSI bytes, so the é and every CRLF must
    // arrive byte for byte.
    EXPECT_EQ(Fact(summary, "text"), Hex(velm::misc::WideToAnsi(body)));
    EXPECT_EQ(Fact(summary, "attachment"),
              testsupport::Sha256Hex(attachment) + " " + std::to_string(attachment.size()) + " puzzle save.xml");
    // 998 characters is the SMTP limit for a line; the 300000-byte attachment must be wrapped
    // within it.
    EXPECT_LE(std::stoi(Fact(summary, "longest_line")), 998);
}

TEST(MailTransfer, AnAttachmentNameOutsideAsciiArrivesWhole)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    // Latin, CJK and 50 ü (100 UTF-8 bytes, 300 escaped characters), enough to need numbered,
    // folded name pieces.
    const std::wstring name = L"caf\u00e9 \u65e5\u672c " + std::wstring(50, L'\u00fc') + L".xml";
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(name), "<save/>"));
    testsupport::ForgetMail("named@mail.test");
    const MailRun run = SendMail(MailMessage{L"127.0.0.1", L"named@mail.test", L"f@mail.test", L"s", L"b", dir.File(name)},
                                 testsupport::NetServerPort("smtp"));
    EXPECT_EQ(run.state, StateTransferringSuccessful);
    std::string summary, raw;
    ASSERT_TRUE(testsupport::WaitForMail("named@mail.test", summary, raw, 5000));
    // The server reports the decoded name in UTF-8. 7 is the length of "<save/>".
    EXPECT_EQ(Fact(summary, "attachment"),
              testsupport::Sha256Hex("<save/>") + " 7 " + velm::misc::WideToUtf8(name));
    EXPECT_LE(std::stoi(Fact(summary, "longest_line")), 78);
}

TEST(MailTransfer, ServerFaults)
{
    REQUIRE_NET_SERVERS();
    const MailMessage message{L"127.0.0.1", L"someone@mail.test", L"f@mail.test", L"s", L"body", L""};
    MailMessage refused = message;
    refused.to = L"refused@mail.test";
    // Each server is paired with the state it must lead to. smtp_554 fails while connecting, a
    // refused recipient fails during the transfer, and smtp_split still succeeds.
    const struct { const char* server; MailMessage message; int state; } cases[] = {
        {"smtp_554", message, StateConnectingFailed},
        {"smtp", refused, StateTransferringFailed},
        {"smtp_split", message, StateTransferringSuccessful},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        const MailRun run = SendMail(c.message, testsupport::NetServerPort(c.server));
        EXPECT_EQ(run.state, c.state) << c.server;
        // A failed transfer must leave the progress at zero and log at least one record.
        if (c.state != StateTransferringSuccessful) {
            EXPECT_EQ(run.progress, 0.0f) << c.server;
            EXPECT_FALSE(log.Records().empty()) << c.server;
        }
    }
    // Given up after the time-out, long before the minute the server stays silent.
    const DWORD start = GetTickCount();
    // A 500 timeout with a server that never answers must end in StateConnectingFailed, and well
    // within 20 seconds.
    EXPECT_EQ(SendMail(message, testsupport::NetServerPort("smtp_silent"), 500).state, StateConnectingFailed);
    EXPECT_LT(GetTickCount() - start, 20000u);
}

TEST(MailTransfer, InjectionIsRefusedWithNothingSent)
{
    // A listener of our own: any connection at all would show that something was sent.
    velm::misc::CSocket started; // holds the socket library
    // The port is left at zero in address, so bind takes a free loopback port, which getsockname
    // then reads back.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    // Winsock's getsockname takes the length as an int, which it reads and updates.
    int size = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);

    // Each attempt below spoils one field of good with one bad value and keeps the rest.
    const MailMessage good{L"127.0.0.1", L"a@b.test", L"c@d.test", L"subject", L"body\r\n.\r\nQUIT", L""};
    std::vector<MailMessage> attempts;
    // The five bad values carry CR with LF, a lone LF, a lone CR, 0x01 and 0x7f. Each goes in turn
    // into to, from, subject, server and the attachment path, giving 25 attempts.
    for (const wchar_t* evil : {L"x\r\nRCPT TO: <victim@e.test>", L"x\nBcc: victim@e.test", L"x\rDATA", L"x\x01", L"x\x7f"}) {
        MailMessage m = good;
        m.to = evil;
        attempts.push_back(m);
        m = good;
        m.from = evil;
        attempts.push_back(m);
        m = good;
        m.subject = evil;
        attempts.push_back(m);
        m = good;
        m.server = std::wstring(L"127.0.0.1") + evil;
        attempts.push_back(m);
        // The attachment's name goes into two headers.
        m = good;
        m.attachmentPath = std::wstring(L"C:\\saves\\") + evil + L".xml";
        attempts.push_back(m);
    }
    // A NUL would cut the body's text short, or the path to another file.
    MailMessage m = good;
    // The explicit length 10 and the appended L'\0' put a real NUL inside the string, which a
    // C-string constructor would have stopped at.
    m.body = std::wstring(L"first half", 10) + L'\0' + L"second half";
    attempts.push_back(m);
    m = good;
    m.attachmentPath = std::wstring(L"C:\\saves\\a.xml") + L'\0' + L".exe";
    attempts.push_back(m);
    for (const MailMessage& m : attempts) {
        testsupport::LogCapture log;
        // Every attempt must be stopped before any connection, ending in StateConnectingFailed
        // with a "Mail refused" record.
        EXPECT_EQ(SendMail(m, port).state, StateConnectingFailed);
        EXPECT_TRUE(log.Contains(L"Mail refused"));
    }
    fd_set pending;
    FD_ZERO(&pending);
    FD_SET(listener, &pending);
    timeval none = {0, 0};
    // A zero-timeout select reports the listener readable only if a connection is waiting. 0 means
    // nobody ever connected.
    EXPECT_EQ(select(0, &pending, nullptr, nullptr, &none), 0);
    closesocket(listener);
}

TEST(MailTransfer, AbortDuringTheMessage)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    // 6 << 20 is 6 MiB of 'a', long enough for the slow server to still be receiving when Abort
    // comes.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"long.bin"), std::string(6 << 20, 'a')));
    velm::misc::CSocket socket;
    CTransferStatus status;
    CTransferWorker worker;
    const MailMessage message{L"127.0.0.1", L"slow@mail.test", L"f@x", L"s", L"b", dir.File(L"long.bin")};
    const int port = testsupport::NetServerPort("smtp_slow");
    // The lambda captures message, socket, status and port by reference, so they must outlive the
    // worker's run.
    ASSERT_TRUE(worker.Start(status, [&] { RunMailTransfer(message, socket, status, port); }));
    // Polls at most 1000 times, sleeping 10 between polls, until the transfer reports some
    // progress.
    for (int i = 0; i < 1000 && status.GetProgress() == 0.0f; ++i) Sleep(10);
    EXPECT_GT(status.GetProgress(), 0.0f);
    // Aborting mid-message must end in StateCancelled with the progress short of 1 and the socket
    // closed.
    worker.Abort(status, 20);
    EXPECT_EQ(status.GetState(), StateCancelled);
    EXPECT_LT(status.GetProgress(), 1.0f);
    EXPECT_FALSE(socket.IsOpen());
    // A finished client's Abort returns at once.
    const DWORD start = GetTickCount();
    worker.Abort(status, 20);
    EXPECT_LT(GetTickCount() - start, 500u);
}
