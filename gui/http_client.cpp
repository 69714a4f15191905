/*
 * Get and Post both go through Start, which records the split URL and builds a self-contained
 * HttpRequest. It then runs the virtual HTTPSend either on the worker thread or on the calling
 * thread. m_status is shared by the transfer, which writes state, progress and busy, and by
 * DoUpdate, which passes its changes to the parent once per frame. Derived destructors stop the
 * worker before their own part goes away.
 */
#include "gui/http_client.h"

#include "misc/utils.h"

namespace velm { namespace gui {

CBaseHTTPClient::CBaseHTTPClient(const std::wstring& id, bool useSystemProxy)
    : CWidget(id, 0, 0), m_useSystemProxy(useSystemProxy)
{
}

CBaseHTTPClient::~CBaseHTTPClient() { StopWorker(); }

void CBaseHTTPClient::StopWorker() { m_worker.Stop(m_status); }

void CBaseHTTPClient::Get(const std::wstring& url, const std::wstring& filePath, bool async)
{
    Start(url, std::wstring(), filePath, async);
}

void CBaseHTTPClient::Post(const std::wstring& url, const std::wstring& postData, const std::wstring& filePath, bool async)
{
    Start(url, postData, filePath, async);
}

void CBaseHTTPClient::Start(const std::wstring& url, const std::wstring& postData, const std::wstring& filePath, bool async)
{
    // A request made while busy is dropped silently, and host, path and port keep describing the
    // running transfer.
    if (m_status.IsBusy()) return;
    const HttpUrl parsed = ParseHttpUrl(url);
    m_host = parsed.host;
    m_path = parsed.path;
    m_port = parsed.port;
    m_postData = postData;
    m_filePath = filePath;
    // The request is captured by value, so the worker never refers to the caller's strings after
    // Start returns.
    const HttpRequest request{url, postData, filePath, m_useSystemProxy};
    if (async) {
        m_worker.Start(m_status, [this, request] { HTTPSend(request); });
    } else {
        // On the synchronous path any finished worker is joined first. Begin is then called here,
        // because the worker's Start is not used.
        m_worker.Join();
        m_status.Begin();
        HTTPSend(request);
    }
}

void CBaseHTTPClient::Abort() { m_worker.Abort(m_status, 100); }

void CBaseHTTPClient::DoUpdate()
{
    CWidget::DoUpdate();
    TellParentOfChanges(m_status, *this);
}

void CBaseHTTPClient::HTTPSend(const HttpRequest&)
{
    // The base kind has no transport, so it reports a connect failure and clears busy at once.
    m_status.SetState(StateConnectingFailed);
    m_status.SetBusy(false);
}

CSocketHTTPClient::CSocketHTTPClient(const std::wstring& id, bool useSystemProxy) : CBaseHTTPClient(id, useSystemProxy) {}

CSocketHTTPClient::~CSocketHTTPClient() { StopWorker(); }

void CSocketHTTPClient::HTTPSend(const HttpRequest& request) { RunSocketHttpTransfer(request, m_status, m_timeout); }

CWinHTTPClient::CWinHTTPClient(const std::wstring& id, bool useSystemProxy) : CBaseHTTPClient(id, useSystemProxy)
{
    // The entry points are looked up here, and again on each HTTPSend, where the result is passed
    // to the transfer.
    LoadWinHttpEntryPoints();
}

CWinHTTPClient::~CWinHTTPClient() { StopWorker(); }

void CWinHTTPClient::HTTPSend(const HttpRequest& request) { RunWinHttpTransfer(request, m_status, LoadWinHttpEntryPoints()); }

CBaseHTTPClient* CreateHTTPClient(const std::wstring& id, bool useSystemProxy)
{
    // Only the first member of the version pair is compared, together with whether WinHTTP is
    // already loaded. The caller owns the returned client.
    if (ChooseWinHttpClient(misc::GetWindowsVersion().first, IsWinHttpLoaded())) return new CWinHTTPClient(id, useSystemProxy);
    return new CSocketHTTPClient(id, useSystemProxy);
}

}} // namespace velm::gui
