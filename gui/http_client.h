#pragma once
// HTTP clients: widgets without a look that run one GET or POST at a time,
// store the response body in a file and tell their parent "changed" once per
// frame in which the transfer moved.
#include <string>

#include "gui/http_transfer.h"
#include "gui/net_transfer.h"
#include "gui/widget.h"

namespace velm { namespace gui {

class CBaseHTTPClient : public CWidget {
public:
    CBaseHTTPClient(const std::wstring& id, bool useSystemProxy);
    // Aborts a transfer still running and waits for its worker.
    ~CBaseHTTPClient() override;

    // Both are refused (nothing happens) while a transfer runs. With async the
    // transfer runs on a worker thread; otherwise the call returns when it is over.
    void Get(const std::wstring& url, const std::wstring& filePath, bool async);
    void Post(const std::wstring& url, const std::wstring& postData, const std::wstring& filePath, bool async);
    // Ends the transfer and returns once its worker has finished.
    void Abort();
    // Holds back "changed" while set; the transfer goes on.
    void Pause(bool pause) { m_status.Pause(pause); }
    int GetState() const { return m_status.GetState(); }
    float GetProgress() const { return m_status.GetProgress(); }
    bool IsBusy() const { return m_status.IsBusy(); }

    const std::wstring& GetHost() const { return m_host; }
    const std::wstring& GetPath() const { return m_path; }
    int GetPort() const { return m_port; }
    bool UsesSystemProxy() const { return m_useSystemProxy; }

    void DoUpdate() override;

protected:
    // The transfer of this kind; runs on the worker (or the caller) and must
    // clear busy at its end. The base has none: its requests fail at once.
    virtual void HTTPSend(const HttpRequest& request);
    // Derived destructors call this first, so no worker runs into a half-destroyed object.
    void StopWorker();

    CTransferStatus m_status;

private:
    void Start(const std::wstring& url, const std::wstring& postData, const std::wstring& filePath, bool async);

    bool m_useSystemProxy;
    std::wstring m_host;
    std::wstring m_path;
    int m_port = 80;
    std::wstring m_postData;
    std::wstring m_filePath;
    CTransferWorker m_worker;
};

// Writes the request itself over the engine's socket.
class CSocketHTTPClient : public CBaseHTTPClient {
public:
    CSocketHTTPClient(const std::wstring& id, bool useSystemProxy);
    ~CSocketHTTPClient() override;
    // Bound of every blocking step (10000 ms unless set).
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

protected:
    void HTTPSend(const HttpRequest& request) override;

private:
    int m_timeout = 10000;
};

// Goes through the system's WinHTTP library when something has loaded it;
// without the library every request fails to connect.
class CWinHTTPClient : public CBaseHTTPClient {
public:
    CWinHTTPClient(const std::wstring& id, bool useSystemProxy);
    ~CWinHTTPClient() override;

protected:
    void HTTPSend(const HttpRequest& request) override;
};

// The WinHTTP kind on a system of version code 6 or more with WinHTTP already
// loaded in the process, the socket kind otherwise. Nobody owns the result yet.
CBaseHTTPClient* CreateHTTPClient(const std::wstring& id, bool useSystemProxy);

}} // namespace velm::gui
