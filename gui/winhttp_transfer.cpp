// The HTTP transfer through the system's WinHTTP library, reached by entry points
// looked up at run time in a library something else has already loaded.
#include "gui/http_transfer.h"

#include <winhttp.h>

#include <mutex>
#include <vector>

#include "core/log_client.h"
#include "misc/utils.h"

namespace velm { namespace gui {

// The entry points, looked up by name and kept by position. An entry stays null when the library
// is not loaded or lacks that name, and the transfer checks each pointer before calling it.
struct WinHttpEntryPoints {
    enum Index {
        CrackUrl, CreateUrl, CheckPlatform, GetDefaultProxyConfiguration, SetDefaultProxyConfiguration, Open,
        CloseHandle, Connect, WriteData, QueryDataAvailable, QueryOption, SetTimeouts, OpenRequest,
        AddRequestHeaders, SendRequest, SetCredentials, QueryAuthSchemes, ReceiveResponse, QueryHeaders,
        GetProxyForUrl, GetIEProxyConfigForCurrentUser, ReadData, Count
    };
    FARPROC entries[Count] = {};

    // Casts the stored address to the function type the caller names; nothing checks that the type
    // matches the index, so the caller must pick the right pair.
    template <class F>
    F Get(Index index) const { return reinterpret_cast<F>(reinterpret_cast<void*>(entries[index])); }
};

namespace {

// Must list the names in the order of the Index enum, since LoadWinHttpEntryPoints pairs names and
// slots by position.
const char* const kEntryNames[WinHttpEntryPoints::Count] = {
    "WinHttpCrackUrl", "WinHttpCreateUrl", "WinHttpCheckPlatform", "WinHttpGetDefaultProxyConfiguration",
    "WinHttpSetDefaultProxyConfiguration", "WinHttpOpen", "WinHttpCloseHandle", "WinHttpConnect",
    "WinHttpWriteData", "WinHttpQueryDataAvailable", "WinHttpQueryOption", "WinHttpSetTimeouts",
    "WinHttpOpenRequest", "WinHttpAddRequestHeaders", "WinHttpSendRequest", "WinHttpSetCredentials",
    "WinHttpQueryAuthSchemes", "WinHttpReceiveResponse", "WinHttpQueryHeaders", "WinHttpGetProxyForUrl",
    "WinHttpGetIEProxyConfigForCurrentUser", "WinHttpReadData",
};

// Formats into a fixed buffer of 2048 wide characters; longer text is cut, and the last slot is
// forced to the terminator in any case.
void LogInfo(const wchar_t* format, ...)
{
    wchar_t text[2048];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 2047, format, args);
    va_end(args);
    text[2047] = L'\0';
    core::GetCoreLog().LogString(core::CLogClient::Info, text);
}

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

} // namespace

bool IsWinHttpLoaded() { return GetModuleHandleW(L"winhttp.dll") != nullptr; }

// Looks the names up only in a module already in the process, since GetModuleHandleW loads
// nothing. It refills the one shared table on every call, under a lock. When the module is absent,
// the table keeps whatever it held, which is all nulls at first.
const WinHttpEntryPoints& LoadWinHttpEntryPoints()
{
    static WinHttpEntryPoints api;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (HMODULE module = GetModuleHandleW(L"winhttp.dll"))
        for (int i = 0; i < WinHttpEntryPoints::Count; ++i) api.entries[i] = GetProcAddress(module, kEntryNames[i]);
    return api;
}

// WinHTTP is chosen only from major version 6 up and only when the library is already loaded: (5,
// true) and (6, false) both give false.
bool ChooseWinHttpClient(int windowsVersion, bool winHttpLoaded) { return windowsVersion >= 6 && winHttpLoaded; }

void RunWinHttpTransfer(const HttpRequest& request, CTransferStatus& status, const WinHttpEntryPoints& api)
{
    using E = WinHttpEntryPoints;
    auto open = api.Get<decltype(&WinHttpOpen)>(E::Open);
    auto closeHandle = api.Get<decltype(&WinHttpCloseHandle)>(E::CloseHandle);
    auto setTimeouts = api.Get<decltype(&WinHttpSetTimeouts)>(E::SetTimeouts);
    auto connect = api.Get<decltype(&WinHttpConnect)>(E::Connect);
    auto openRequest = api.Get<decltype(&WinHttpOpenRequest)>(E::OpenRequest);
    auto sendRequest = api.Get<decltype(&WinHttpSendRequest)>(E::SendRequest);
    auto receiveResponse = api.Get<decltype(&WinHttpReceiveResponse)>(E::ReceiveResponse);
    auto queryHeaders = api.Get<decltype(&WinHttpQueryHeaders)>(E::QueryHeaders);
    auto queryData = api.Get<decltype(&WinHttpQueryDataAvailable)>(E::QueryDataAvailable);
    auto readData = api.Get<decltype(&WinHttpReadData)>(E::ReadData);
    auto ieConfig = api.Get<decltype(&WinHttpGetIEProxyConfigForCurrentUser)>(E::GetIEProxyConfigForCurrentUser);
    auto proxyForUrl = api.Get<decltype(&WinHttpGetProxyForUrl)>(E::GetProxyForUrl);
    auto defaultProxy = api.Get<decltype(&WinHttpGetDefaultProxyConfiguration)>(E::GetDefaultProxyConfiguration);

    LogInfo(L"CWinHTTPClient::HTTPSend()...");
    const HttpUrl url = ParseHttpUrl(request.url);
    // Strings the library hands out are ours to free.
    std::vector<LPWSTR> owned;
    // Without the system proxy, or when none of the settings below applies, the session goes out
    // without a proxy.
    WINHTTP_PROXY_INFO proxy = {WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
    if (request.useSystemProxy && ieConfig) {
        LogInfo(L"CWinHTTPClient use IE settings...");
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
        ieConfig(&config);
        // Null strings go into the list too; the freeing loop at the end skips them.
        owned.insert(owned.end(), {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass});
        LogInfo(L"proxy_config.fAutoDetect: %i", config.fAutoDetect ? 1 : 0);
        LogInfo(L"proxy_config.lpszAutoConfigUrl: %ls", OrEmpty(config.lpszAutoConfigUrl));
        LogInfo(L"proxy_config.lpszProxy: %ls", OrEmpty(config.lpszProxy));
        LogInfo(L"proxy_config.lpszProxyBypass: %ls", OrEmpty(config.lpszProxyBypass));
        // A manual proxy wins over an auto-config script, which wins over auto-detection; only one
        // of the three is tried.
        if (config.lpszProxy) {
            LogInfo(L"Manual settings used.");
            proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
            proxy.lpszProxy = config.lpszProxy;
            proxy.lpszProxyBypass = config.lpszProxyBypass;
        } else if (config.lpszAutoConfigUrl) {
            LogInfo(L"AutoConfigUrl used.");
            if (open && proxyForUrl && closeHandle) {
                // A throwaway session used only to resolve the script; it is closed again whether
                // the lookup succeeds or not.
                if (HINTERNET temp = open(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
                    WINHTTP_AUTOPROXY_OPTIONS options = {};
                    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
                    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
                    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
                    const std::wstring target = FormatAbsoluteUrl(url);
                    // The proxy strings come from the library, and need freeing, only when the
                    // lookup succeeds.
                    if (proxyForUrl(temp, target.c_str(), &options, &proxy)) owned.insert(owned.end(), {proxy.lpszProxy, proxy.lpszProxyBypass});
                    closeHandle(temp);
                }
            }
        } else if (config.fAutoDetect) {
            LogInfo(L"AutoDetect used.");
            if (defaultProxy && defaultProxy(&proxy)) owned.insert(owned.end(), {proxy.lpszProxy, proxy.lpszProxyBypass});
        }
    }
    LogInfo(L"proxy_info.dwAccessType: %ld", static_cast<long>(proxy.dwAccessType));
    LogInfo(L"proxy_info.lpszProxy: %ls", OrEmpty(proxy.lpszProxy));
    LogInfo(L"proxy_info.lpszProxyBypass: %ls", OrEmpty(proxy.lpszProxyBypass));

    status.SetState(StateConnecting);
    HINTERNET session = nullptr, connection = nullptr, handle = nullptr;
    CBodyFile file;
    bool cancelled = false;
    if (url.valid && open && connect) {
        session = open(L"", proxy.dwAccessType, proxy.lpszProxy ? proxy.lpszProxy : WINHTTP_NO_PROXY_NAME,
                       proxy.lpszProxyBypass ? proxy.lpszProxyBypass : WINHTTP_NO_PROXY_BYPASS, 0);
        // Ten seconds each for resolving, connecting, sending and receiving.
        if (session && setTimeouts) setTimeouts(session, 10000, 10000, 10000, 10000);
        // Only the low 16 bits of the parsed port are used: 65616 would become 80.
        if (session) connection = connect(session, url.host.c_str(), static_cast<INTERNET_PORT>(url.port & 0xFFFF), 0);
    }
    if (connection) {
        status.SetState(StateConnectingSuccessful);
        // Both states are reported at once, one after the other, so observers see the connection
        // succeed before the transfer starts.
        status.SetState(StateTransferring);
        std::string post = misc::WideToAnsi(request.postData);
        // The verb follows the narrowed post data: an empty body sends GET, and anything else is
        // sent as POST with that body.
        const wchar_t* verb = post.empty() ? L"GET" : L"POST";
        if (openRequest) handle = openRequest(connection, verb, url.path.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
        DWORD code = 0;
        DWORD codeSize = sizeof(code);
        // Stops at the first missing entry point or failing call. A status outside 200 to 299,
        // such as 404, also counts as failure, and the body is then not read.
        bool ok = handle && sendRequest && receiveResponse && queryHeaders && queryData && readData &&
                  sendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, post.empty() ? WINHTTP_NO_REQUEST_DATA : &post[0],
                              static_cast<DWORD>(post.size()), static_cast<DWORD>(post.size()), 0) &&
                  receiveResponse(handle, nullptr) &&
                  queryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                               &code, &codeSize, WINHTTP_NO_HEADER_INDEX) &&
                  code >= 200 && code <= 299;
        // The announced length, when there is one, drives the progress.
        int64_t length = -1;
        wchar_t lengthText[128] = {};
        // The size is in bytes and leaves the last zeroed character free, so the text stays
        // terminated.
        DWORD lengthSize = sizeof(lengthText) - sizeof(wchar_t);
        if (ok && queryHeaders(handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText, &lengthSize,
                               WINHTTP_NO_HEADER_INDEX))
            length = _wtoi64(lengthText);
        // The target file is opened only once the response was a 2xx.
        ok = ok && file.Open(request.filePath);
        std::vector<char> block(64 * 1024);
        int64_t received = 0;
        while (ok) {
            DWORD available = 0;
            if (!queryData(handle, &available)) {
                ok = false;
                break;
            }
            // Nothing more available marks the end of the body.
            if (available == 0) break;
            DWORD got = 0;
            if (!readData(handle, block.data(), std::min<DWORD>(available, static_cast<DWORD>(block.size())), &got)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            // Abort is checked after each read, so the block just read is dropped rather than
            // written.
            if (status.IsAborting()) {
                cancelled = true;
                break;
            }
            if (!file.Write(block.data(), got)) {
                ok = false;
                break;
            }
            received += got;
            // Progress is the received share of the announced length: 32768 of 131072 bytes gives
            // 0.25.
            if (length > 0) status.SetProgress(static_cast<float>(static_cast<double>(received) / static_cast<double>(length)));
        }
        if (cancelled) {
            file.Discard();
            status.SetState(StateCancelled);
        } else if (ok && (length < 0 || received == length) && file.Commit()) {
            // Without a usable length, no progress was reported during the loop, so a non-empty
            // body jumps to 1 at the end.
            if (length <= 0 && received > 0) status.SetProgress(1.0f);
            status.SetState(StateTransferringSuccessful);
        } else {
            file.Discard();
            status.SetState(StateTransferringFailed);
        }
    } else {
        status.SetState(StateConnectingFailed);
    }
    // Closed innermost first: the request, then the connection, then the session.
    if (closeHandle) {
        if (handle) closeHandle(handle);
        if (connection) closeHandle(connection);
        if (session) closeHandle(session);
    }
    for (LPWSTR text : owned)
        if (text) GlobalFree(text);
    // Busy is cleared last on every path, after the final state is set.
    status.SetBusy(false);
}

}} // namespace velm::gui
