/*
 * Wraps one WinSock TCP client socket whose connect, send and receive each wait at most m_timeout
 * ms. Connect closes any previous socket, resolves the host (or the proxy, when one is set) on a
 * helper thread, then connects through an event so the wait can time out. Send and Receive reuse
 * that event pattern on every call. Each successful Startup is counted in m_starts and matched by
 * a WSACleanup in Close or the destructor. Failures leave their code in the thread's last socket
 * error, and Connect also logs them on the core channel.
 */
#include "misc/socket.h"

#include <ws2tcpip.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "misc/log_seam.h"
#include "misc/utils.h"

namespace velm { namespace misc {

namespace {

// Connection failures belong to the engine's core log, like the mail dialogue's.
void LogFailure(const wchar_t* format, int error)
{
    LogFormatOn(LogChannelCore, LogError, format, error);
}

// Result of one look-up, shared by the waiting caller and the helper thread so
// that a helper finishing after the caller gave up writes into memory it owns.
struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    in_addr address = {};
    int error = 0;
};

// Runs on a detached thread with its own WinSock start-up and cleanup, so these stay balanced
// however the caller ends. The name is taken by value because the caller's copy may be gone. Only
// the first IPv4 address is kept.
void RunLookup(std::shared_ptr<Lookup> lookup, std::string name)
{
    WSADATA data;
    const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    const int status = started ? getaddrinfo(name.c_str(), nullptr, &hints, &result) : WSANOTINITIALISED;
    std::lock_guard<std::mutex> hold(lookup->lock);
    // A result too short for sockaddr_in counts as not found, reported as WSAHOST_NOT_FOUND when
    // getaddrinfo itself returned success.
    if (status == 0 && result && result->ai_addr && result->ai_addrlen >= static_cast<int>(sizeof(sockaddr_in))) {
        lookup->address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
        lookup->found = true;
    } else {
        lookup->error = status != 0 ? status : WSAHOST_NOT_FOUND;
    }
    if (result) freeaddrinfo(result);
    if (started) WSACleanup();
    // finished is set under the lock before notifying, so the caller's wait predicate cannot miss
    // it.
    lookup->finished = true;
    lookup->done.notify_all();
}

// Waits up to timeout ms for the socket's event and reads which network events
// came. False after a time-out (the thread's last socket error then says so).
bool WaitForEvents(SOCKET socket, WSAEVENT event, int timeout, WSANETWORKEVENTS& events)
{
    events = WSANETWORKEVENTS();
    // A zero or negative timeout polls once and fails at once when the event is not yet signalled.
    if (WSAWaitForMultipleEvents(1, &event, FALSE, timeout > 0 ? timeout : 0, FALSE) != WSA_WAIT_EVENT_0) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    WSAEnumNetworkEvents(socket, event, &events);
    return true;
}

} // namespace

// Each successful Startup adds one to m_starts, and the destructor calls WSACleanup once per start
// still counted.
CSocket::CSocket() { Startup(); }

CSocket::~CSocket()
{
    CloseHandle();
    while (m_starts > 0) {
        WSACleanup();
        --m_starts;
    }
}

bool CSocket::Startup()
{
    WSADATA data;
    const int error = WSAStartup(MAKEWORD(1, 1), &data);
    if (error != 0) {
        LogFailure(L"WSAStartup: failed. Error: %d", error);
        return false;
    }
    ++m_starts;
    return true;
}

// Closes the socket and undoes only one start-up; the destructor undoes any others.
void CSocket::Close()
{
    CloseHandle();
    if (m_starts > 0) {
        WSACleanup();
        --m_starts;
    }
}

void CSocket::CloseHandle()
{
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
}

void CSocket::SetProxy(const std::wstring& host, int port)
{
    m_proxyEnabled = true;
    m_proxyHost = host;
    m_proxyPort = port;
}

// Empty names (also after conversion to ANSI) and non-positive timeouts fail at once. Otherwise
// the caller waits up to timeout ms; on time-out it returns while the helper keeps running, and
// the shared Lookup lives until the helper drops its reference.
bool CSocket::ResolveHost(const std::wstring& name, in_addr& address, int timeout)
{
    const std::string ansi = WideToAnsi(name);
    if (timeout <= 0 || ansi.empty()) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    auto lookup = std::make_shared<Lookup>();
    try {
        // Failure to create the thread throws a std::exception-derived error, reported here as
        // WSAENOBUFS.
        std::thread(RunLookup, lookup, ansi).detach();
    } catch (const std::exception&) {
        WSASetLastError(WSAENOBUFS);
        return false;
    }
    std::unique_lock<std::mutex> hold(lookup->lock);
    if (!lookup->done.wait_for(hold, std::chrono::milliseconds(timeout), [&] { return lookup->finished; })) {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    if (!lookup->found) {
        WSASetLastError(lookup->error);
        return false;
    }
    address = lookup->address;
    return true;
}

// With a proxy set, both the name resolved and the port connected are the proxy's, though m_host
// and m_port are still stored. On any failure the new socket is closed again, leaving m_socket
// invalid.
bool CSocket::Connect(const std::wstring& host, int port)
{
    m_host = host;
    m_port = port;
    CloseHandle();
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        LogFailure(L"Socket creation: failed. Error: %d", WSAGetLastError());
        return false;
    }
    const std::wstring& name = m_proxyEnabled ? m_proxyHost : m_host;
    const int connectPort = m_proxyEnabled ? m_proxyPort : m_port;
    in_addr address = {};
    if (!ResolveHost(name, address, m_timeout)) {
        LogFailure(L"Resolving host name: failed. Error: %d", WSAGetLastError());
        CloseHandle();
        return false;
    }
    if (!ConnectWithTimeout(address, connectPort)) {
        LogFailure(L"Connection to server: failed. Error: %d", WSAGetLastError());
        CloseHandle();
        return false;
    }
    return true;
}

// WSAEventSelect makes the socket non-blocking, so connect normally fails with WSAEWOULDBLOCK and
// completion arrives as FD_CONNECT within m_timeout ms. A port outside 1..65535 fails before any
// socket call.
bool CSocket::ConnectWithTimeout(const in_addr& address, int port)
{
    if (port <= 0 || port > 65535) {
        WSASetLastError(WSAEADDRNOTAVAIL);
        return false;
    }
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<u_short>(port));
    target.sin_addr = address;
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) return false;
    bool connected = false;
    if (WSAEventSelect(m_socket, event, FD_CONNECT) == 0) {
        if (connect(m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            WSANETWORKEVENTS events;
            if (WaitForEvents(m_socket, event, m_timeout, events) && (events.lNetworkEvents & FD_CONNECT)) {
                if (events.iErrorCode[FD_CONNECT_BIT] == 0)
                    connected = true;
                else
                    WSASetLastError(events.iErrorCode[FD_CONNECT_BIT]);
            }
        }
    }
    WSACloseEvent(event);
    return connected;
}

// Returns the bytes sent, fewer than length on failure, with the last error saying why. A full
// send, or null data or a non-positive length (which return 0), leaves the last error at 0.
int CSocket::Send(const char* data, int length)
{
    WSASetLastError(0);
    if (!data || length <= 0) return 0;
    if (m_socket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTCONN);
        return 0;
    }
    int sent = 0;
    while (sent < length) {
        // Each pass makes a new event and selects it again; a wait that ends with room to write
        // loops back to send. For example, 10000 bytes with 8192 accepted and then a WOULDBLOCK
        // sends the remaining 1808 after FD_WRITE.
        WSAEVENT event = WSACreateEvent();
        if (event == WSA_INVALID_EVENT) break;
        bool passOk = false;
        if (WSAEventSelect(m_socket, event, FD_WRITE | FD_CLOSE) == 0) {
            const int result = send(m_socket, data + sent, length - sent, 0);
            if (result != SOCKET_ERROR) {
                sent += result;
                passOk = true;
            } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
                // Nothing went out in this pass: wait for room, then try again.
                WSANETWORKEVENTS events;
                if (WaitForEvents(m_socket, event, m_timeout, events)) {
                    // A close during the wait ends the send, with WSAECONNRESET when the close
                    // carries no error code.
                    if (events.lNetworkEvents & FD_CLOSE)
                        WSASetLastError(events.iErrorCode[FD_CLOSE_BIT] ? events.iErrorCode[FD_CLOSE_BIT] : WSAECONNRESET);
                    else if (events.iErrorCode[FD_WRITE_BIT] != 0)
                        WSASetLastError(events.iErrorCode[FD_WRITE_BIT]);
                    else
                        passOk = true;
                }
            }
        }
        WSACloseEvent(event);
        if (!passOk) break;
    }
    if (sent == length) WSASetLastError(0);
    return sent;
}

// Reads at most once: a WOULDBLOCK read only waits for data or a close and returns 0 with
// m_lastReceive set to ReceiveWaited or ReceiveTimedOut, so the caller must call again to get the
// bytes.
int CSocket::Receive(char* buffer, int length)
{
    WSASetLastError(0);
    if (!buffer || length <= 0) {
        m_lastReceive = ReceiveWaited;
        return 0;
    }
    if (m_socket == INVALID_SOCKET) {
        m_lastReceive = ReceiveFailed;
        WSASetLastError(WSAENOTCONN);
        return 0;
    }
    WSAEVENT event = WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
        m_lastReceive = ReceiveFailed;
        return 0;
    }
    int received = 0;
    int error = 0;
    if (WSAEventSelect(m_socket, event, FD_READ | FD_CLOSE) != 0) {
        error = WSAGetLastError();
        m_lastReceive = ReceiveFailed;
    } else {
        const int result = recv(m_socket, buffer, length, 0);
        if (result > 0) {
            received = result;
            m_lastReceive = ReceivedData;
        } else if (result == 0) {
            m_lastReceive = ReceivePeerClosed;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            error = WSAGetLastError();
            m_lastReceive = ReceiveFailed;
        } else {
            // Wait for data (or the peer's close) but leave the reading to the next call.
            WSANETWORKEVENTS events;
            const bool came = WaitForEvents(m_socket, event, m_timeout, events);
            m_lastReceive = came ? ReceiveWaited : ReceiveTimedOut;
            if (came) {
                // A clean close during the wait stays ReceiveWaited; the next recv then returns 0
                // and reports ReceivePeerClosed.
                if ((events.lNetworkEvents & FD_CLOSE) && events.iErrorCode[FD_CLOSE_BIT] != 0) {
                    error = events.iErrorCode[FD_CLOSE_BIT];
                    m_lastReceive = ReceiveFailed;
                }
            }
        }
    }
    WSACloseEvent(event);
    // error stays 0 for data, waits and time-outs, so those outcomes are told apart by
    // m_lastReceive, not by the last error.
    WSASetLastError(error);
    return received;
}

}} // namespace velm::misc
