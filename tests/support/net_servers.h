#pragma once
// The local servers tests/servers/net_servers.py runs for the network tests
// (started and stopped around the test run by the test command).
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Port of a listed server ("http", "echo", "smtp", "smtp_554", "smtp_silent",
// "smtp_split"), 0 when the servers are not running.
int NetServerPort(const std::string& name);

#define REQUIRE_NET_SERVERS()                                                                       \
    do {                                                                                            \
        if (testsupport::NetServerPort("http") == 0)                                                \
            GTEST_SKIP() << "network test servers not running (tests/servers/net_servers.py start)"; \
    } while (0)

// "http://127.0.0.1:<http port><path>".
std::wstring ServerUrl(const std::wstring& path);
// The bytes the servers' length routes send for n bytes of body.
std::string PatternBytes(size_t n);

// The mail server's summary lines and raw message for a recipient, waiting up to ms.
bool WaitForMail(const std::string& recipient, std::string& summary, std::string& raw, int ms);
// Removes a recipient's earlier mail.
void ForgetMail(const std::string& recipient);

// Lower-case hex SHA-256 of bytes.
std::string Sha256Hex(const std::string& bytes);

} // namespace testsupport
