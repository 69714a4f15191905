#pragma once
// TCP client connection for the network clients. Every step that could block
// (name look-up, connect, send, receive) waits at most one time-out.
#include <winsock2.h>

#include <string>

namespace velm { namespace misc {

class CSocket {
public:
    // How the last Receive ended, beside its byte count.
    enum ReceiveResult { ReceivedData, ReceiveWaited, ReceiveTimedOut, ReceivePeerClosed, ReceiveFailed };

    static constexpr int DefaultTimeout = 10000;

    CSocket();
    virtual ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Starts the socket library; each start is released by Close or the destructor.
    bool Startup();
    // Closes the connection and releases one start of the socket library.
    void Close();

    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }
    int GetTimeout() const { return m_timeout; }
    // Routes the look-up and the connect to the proxy; the target stays stored.
    void SetProxy(const std::wstring& host, int port);

    bool Connect(const std::wstring& host, int port);
    // Bytes sent. The thread's last socket error is 0 when all went out.
    int Send(const char* data, int length);
    // Bytes received (0 also after a wait or when the peer has closed; see
    // GetLastReceive). The thread's last socket error is non-zero only on failure.
    int Receive(char* buffer, int length);
    ReceiveResult GetLastReceive() const { return m_lastReceive; }

    bool IsOpen() const { return m_socket != INVALID_SOCKET; }
    const std::wstring& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    bool IsProxyEnabled() const { return m_proxyEnabled; }
    const std::wstring& GetProxyHost() const { return m_proxyHost; }
    int GetProxyPort() const { return m_proxyPort; }

    // Looks the name up on a helper thread that owns its result, waiting at
    // most timeout ms (the helper may finish later; nothing is written then).
    static bool ResolveHost(const std::wstring& name, in_addr& address, int timeout);

private:
    bool ConnectWithTimeout(const in_addr& address, int port);
    void CloseHandle();

    SOCKET m_socket = INVALID_SOCKET;
    std::wstring m_host;
    int m_port = 0;
    bool m_proxyEnabled = false;
    std::wstring m_proxyHost;
    int m_proxyPort = 0;
    int m_timeout = DefaultTimeout;
    int m_starts = 0;
    ReceiveResult m_lastReceive = ReceivedData;
};

}} // namespace velm::misc
