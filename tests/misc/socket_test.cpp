/*
 * Drives the socket wrapper against local test servers. It covers a large echo round trip,
 * zero-length sends, connecting through a proxy, failed connects and their log records, and
 * receive timeouts versus a peer that has closed. Tests that need the servers start with
 * REQUIRE_NET_SERVERS and get ports from testsupport::NetServerPort. One helper collects replies
 * until enough bytes arrive or a final receive state is reached; the other finds a loopback port
 * with no listener. Tests read WSAGetLastError after calls to check that successful ones leave it
 * at 0.
 */
#include "misc/socket.h"

#include <gtest/gtest.h>

#include <string>

#include "support/net_servers.h"
#include "support/test_support.h"

using velm::misc::CSocket;

namespace {

// Receives until want bytes arrived, the peer closed or a receive timed out.
std::string ReceiveAll(CSocket& socket, size_t want)
{
    std::string out;
    char buffer[8192];
    // The round cap keeps a peer that holds the socket waiting from hanging the test. A zero-byte
    // receive ends the loop only when its state is not ReceiveWaited.
    for (int rounds = 0; out.size() < want && rounds < 100000; ++rounds) {
        const int got = socket.Receive(buffer, sizeof(buffer));
        // Even a receive that only waited must leave no socket error.
        EXPECT_EQ(WSAGetLastError(), 0);
        out.append(buffer, got);
        if (got == 0 && socket.GetLastReceive() != CSocket::ReceiveWaited) break;
    }
    return out;
}

// A loopback port nobody listens on.
int UnusedPort()
{
    CSocket started; // holds the socket library
    // The port stays 0 in the address, so bind takes a free one from the system; getsockname reads
    // it back before the socket is closed.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

} // namespace

TEST(Socket, MegabyteEchoRoundTrip)
{
    REQUIRE_NET_SERVERS();
    CSocket socket;
    ASSERT_TRUE(socket.Connect(L"127.0.0.1", testsupport::NetServerPort("echo")));
    const std::string data = testsupport::PatternBytes(1 << 20);
    // The echo answers while we send, so send in pieces and collect as we go.
    std::string back;
    char buffer[65536];
    // 1 << 20 is sixteen pieces of 65536 bytes. One receive after each send drains the echo so
    // neither side's buffers fill.
    for (size_t sent = 0; sent < data.size(); sent += 65536) {
        ASSERT_EQ(socket.Send(data.data() + sent, 65536), 65536);
        ASSERT_EQ(WSAGetLastError(), 0);
        const int got = socket.Receive(buffer, sizeof(buffer));
        back.append(buffer, got);
    }
    // Collects whatever the receives inside the loop had not yet picked up.
    back += ReceiveAll(socket, data.size() - back.size());
    EXPECT_TRUE(back == data) << back.size() << " bytes came back";
}

TEST(Socket, ZeroBytesSendNothing)
{
    REQUIRE_NET_SERVERS();
    CSocket socket;
    ASSERT_TRUE(socket.Connect(L"127.0.0.1", testsupport::NetServerPort("echo")));
    // Presets an error so the check below shows that a zero-length send clears it.
    WSASetLastError(WSAEINVAL);
    EXPECT_EQ(socket.Send("x", 0), 0);
    EXPECT_EQ(WSAGetLastError(), 0);
}

TEST(Socket, ProxyTakesTheLookUpAndTheConnect)
{
    REQUIRE_NET_SERVERS();
    CSocket socket;
    const int echo = testsupport::NetServerPort("echo");
    // The echo server is set as proxy, while GetHost and GetPort still report the requested
    // target.
    socket.SetProxy(L"127.0.0.1", echo);
    // The target's name is never looked up: only the proxy is reached.
    ASSERT_TRUE(socket.Connect(L"no-such-host.invalid", 8080));
    EXPECT_EQ(socket.GetHost(), L"no-such-host.invalid");
    EXPECT_EQ(socket.GetPort(), 8080);
    EXPECT_EQ(socket.Send("ping", 4), 4);
    EXPECT_EQ(ReceiveAll(socket, 4), "ping");
}

TEST(Socket, ConnectFailuresAreLoggedAndLeaveNoSocket)
{
    testsupport::LogCapture log;
    {
        CSocket socket;
        // With a timeout of 0 the test expects even the name step to fail and be logged as a
        // resolve failure.
        socket.SetTimeout(0);
        EXPECT_FALSE(socket.Connect(L"127.0.0.1", 80));
        EXPECT_FALSE(socket.IsOpen());
        EXPECT_TRUE(log.Contains(L"Resolving host name: failed. Error: "));
    }
    {
        CSocket socket;
        socket.SetTimeout(3000);
        EXPECT_FALSE(socket.Connect(L"no-such-host.invalid", 80));
        EXPECT_FALSE(socket.IsOpen());
    }
    CSocket socket;
    socket.SetTimeout(3000);
    // Reaches a loopback port with no listener, which logs a connection failure.
    EXPECT_FALSE(socket.Connect(L"127.0.0.1", UnusedPort()));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(log.Contains(L"Connection to server: failed. Error: "));
    // Every failure goes to the core channel at level 30.
    int failures = 0;
    for (const auto& record : log.Records())
        if (record.text.find(L": failed. Error: ") != std::wstring::npos) {
            ++failures;
            EXPECT_EQ(record.channel, L"core") << std::string(record.text.begin(), record.text.end());
            EXPECT_EQ(record.level, 30);
        }
    // At least the resolve and connection failures are expected.
    EXPECT_GE(failures, 2);
    // A failed connect leaves the object usable for the next one.
    if (testsupport::NetServerPort("echo") != 0) {
        ASSERT_TRUE(socket.Connect(L"127.0.0.1", testsupport::NetServerPort("echo")));
        EXPECT_EQ(socket.Send("again", 5), 5);
        EXPECT_EQ(ReceiveAll(socket, 5), "again");
    }
}

TEST(Socket, ReceiveWaitsOutQuietPeersAndReturnsAtOnceAfterClose)
{
    REQUIRE_NET_SERVERS();
    CSocket socket;
    // The timeout is 300 ms, and the echo stays quiet until something is sent.
    socket.SetTimeout(300);
    ASSERT_TRUE(socket.Connect(L"127.0.0.1", testsupport::NetServerPort("echo")));
    char buffer[64];
    const DWORD start = GetTickCount();
    EXPECT_EQ(socket.Receive(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(WSAGetLastError(), 0);
    EXPECT_EQ(socket.GetLastReceive(), CSocket::ReceiveTimedOut);
    // Leaves 50 ms of slack for the coarse tick count.
    EXPECT_GE(GetTickCount() - start, 250u);
    ASSERT_EQ(socket.Send("late", 4), 4);
    EXPECT_EQ(ReceiveAll(socket, 4), "late");

    // The HTTP server answers and closes: after the answer every receive ends at once.
    CSocket http;
    http.SetTimeout(5000);
    ASSERT_TRUE(http.Connect(L"127.0.0.1", testsupport::NetServerPort("http")));
    const std::string request = "GET /404 HTTP/1.1\r\n\r\n";
    ASSERT_EQ(http.Send(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    // Asking for far more than the answer holds makes ReceiveAll run until the server closes.
    const std::string answer = ReceiveAll(http, 1 << 20);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404");
    EXPECT_EQ(http.GetLastReceive(), CSocket::ReceivePeerClosed);
    const DWORD closedAt = GetTickCount();
    EXPECT_EQ(http.Receive(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(http.GetLastReceive(), CSocket::ReceivePeerClosed);
    // A closed peer answers at once instead of after the 5000 ms timeout.
    EXPECT_LT(GetTickCount() - closedAt, 1000u);
}
