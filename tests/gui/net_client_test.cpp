/*
 * Drives the socket HTTP client, its base class, the client factory and the SMTP client against
 * local test servers, with each client a child widget of a CRecorder that logs the actions passed
 * up to it. Clients report through GetState, IsBusy and GetProgress, and a "changed" action
 * reaches the parent only on an Update, at most once per frame and none while the client is
 * paused. A second request made while one runs is refused, and Abort or destruction during a
 * transfer ends the worker.
 */
#include "gui/http_client.h"
#include "gui/smtp_client.h"
#include "misc/utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/net_servers.h"
#include "support/test_support.h"

using namespace velm::gui;
using testsupport::ServerUrl;

namespace {

// A parent that records what its children report.
class CRecorder : public CWidget {
public:
    // Holds each (action, sender) pair so the tests can check both the name and which child sent
    // it.
    CRecorder() : CWidget(L"recorder", 0, 0) {}
    void OnChildAction(const std::wstring& action, CWidget* sender) override { actions.push_back({action, sender}); }
    std::vector<std::pair<std::wstring, CWidget*>> actions;
};

// Polls up to 1500 times, 10 ms apart, about 15 seconds, and gives whether the client finished in
// that time.
bool WaitUntilIdle(const CBaseHTTPClient& client)
{
    for (int i = 0; i < 1500 && client.IsBusy(); ++i) Sleep(10);
    return !client.IsBusy();
}

} // namespace

TEST(HttpClient, ParentHearsChangedOncePerFrameUnlessPaused)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    boost::intrusive_ptr<CRecorder> parent(new CRecorder);
    boost::intrusive_ptr<CSocketHTTPClient> client(new CSocketHTTPClient(L"http", false));
    EXPECT_EQ(client->GetState(), StateConnecting);
    parent->AddWidget(client);

    // Synchronous: final when the call returns; the parent hears it at the next frame.
    client->Get(ServerUrl(L"/length?n=5000"), dir.File(L"a"), false);
    EXPECT_EQ(client->GetState(), StateTransferringSuccessful);
    EXPECT_FALSE(client->IsBusy());
    EXPECT_EQ(client->GetHost(), L"127.0.0.1");
    EXPECT_EQ(client->GetPath(), L"/length?n=5000");
    EXPECT_EQ(client->GetPort(), testsupport::NetServerPort("http"));
    EXPECT_TRUE(parent->actions.empty());
    parent->Update();
    ASSERT_EQ(parent->actions.size(), 1u);
    EXPECT_EQ(parent->actions[0].first, L"changed");
    EXPECT_EQ(parent->actions[0].second, client.get());
    parent->Update();
    EXPECT_EQ(parent->actions.size(), 1u);

    // Paused for a whole transfer: nothing, then one notice after the pause.
    parent->actions.clear();
    // A true flag starts an asynchronous transfer. The refused /404 request leaves the path and
    // state of the running one untouched.
    client->Get(ServerUrl(L"/drip?n=3000&step=500&ms=20"), dir.File(L"b"), true);
    // A second request while one runs is refused.
    client->Get(ServerUrl(L"/404"), dir.File(L"c"), true);
    // The pause holds back notices across two updates, and a single one follows once it is lifted.
    client->Pause(true);
    ASSERT_TRUE(WaitUntilIdle(*client));
    parent->Update();
    parent->Update();
    EXPECT_EQ(client->GetState(), StateTransferringSuccessful);
    EXPECT_EQ(client->GetPath(), L"/drip?n=3000&step=500&ms=20");
    client->Pause(false);
    parent->Update();
    parent->Update();
    EXPECT_EQ(parent->actions.size(), 1u);
}

TEST(HttpClient, WithoutParentTheTransferStillRuns)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    boost::intrusive_ptr<CSocketHTTPClient> client(new CSocketHTTPClient(L"http", false));
    client->Get(ServerUrl(L"/404"), dir.File(L"x"), true);
    ASSERT_TRUE(WaitUntilIdle(*client));
    client->Update();
    EXPECT_EQ(client->GetState(), StateTransferringFailed);
    // Abort after the end returns at once.
    const DWORD start = GetTickCount();
    client->Abort();
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_EQ(client->GetState(), StateTransferringFailed);
}

// Destroying the last reference mid-transfer leaves neither the target file nor its ".part" file
// in the directory.
TEST(HttpClient, DestroyedWhileBusyAbortsAndJoins)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    {
        boost::intrusive_ptr<CBaseHTTPClient> client(new CSocketHTTPClient(L"http", false));
        client->Get(ServerUrl(L"/drip?n=100000&step=1000&ms=20"), dir.File(L"drip"), true);
        EXPECT_TRUE(client->IsBusy());
        Sleep(100);
    }
    EXPECT_EQ(GetFileAttributesW(dir.File(L"drip").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(dir.File(L"drip.part").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(HttpClient, BaseClientHasNoTransferOfItsOwn)
{
    // The base class performs no transfer, so a request ends as StateConnectingFailed.
    boost::intrusive_ptr<CBaseHTTPClient> client(new CBaseHTTPClient(L"base", false));
    client->Get(L"http://127.0.0.1/", L"unused", true);
    ASSERT_TRUE(WaitUntilIdle(*client));
    EXPECT_EQ(client->GetState(), StateConnectingFailed);
}

TEST(HttpClient, FactoryChoosesTheKindByVersionAndLoadedLibrary)
{
    // Before winhttp.dll is loaded the factory gives a socket client, and the caller holds the
    // only reference.
    if (!IsWinHttpLoaded()) {
        boost::intrusive_ptr<CBaseHTTPClient> client(CreateHTTPClient(L"c", false));
        EXPECT_NE(dynamic_cast<CSocketHTTPClient*>(client.get()), nullptr);
        EXPECT_EQ(client->GetRefCount(), 1);
    }
    ASSERT_NE(LoadLibraryW(L"winhttp.dll"), nullptr);
    boost::intrusive_ptr<CBaseHTTPClient> client(CreateHTTPClient(L"c", false));
    // With the library loaded, Windows major version 6 or later gets the WinHTTP client; earlier
    // versions still get the socket one.
    if (velm::misc::GetWindowsVersion().first >= 6)
        EXPECT_NE(dynamic_cast<CWinHTTPClient*>(client.get()), nullptr);
    else
        EXPECT_NE(dynamic_cast<CSocketHTTPClient*>(client.get()), nullptr);
    if (testsupport::NetServerPort("http") == 0) return;
    testsupport::TempDir dir;
    client->Get(ServerUrl(L"/length?n=1000"), dir.File(L"w"), false);
    EXPECT_EQ(client->GetState(), StateTransferringSuccessful);
}

TEST(SmtpClient, SendsAndReportsToItsParent)
{
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    // The 7-byte "<save/>" attachment is what the mail summary later names by its SHA-256, its
    // size and its file name.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"save.xml"), "<save/>"));
    boost::intrusive_ptr<CRecorder> parent(new CRecorder);
    boost::intrusive_ptr<CSMTPClient> client(new CSMTPClient(L"mail"));
    parent->AddWidget(client);
    client->SetPort(testsupport::NetServerPort("smtp"));
    // Clears the test mailbox for this address so WaitForMail sees only this send.
    testsupport::ForgetMail("client@mail.test");
    client->Send(L"127.0.0.1", L"client@mail.test", L"me@mail.test", L"Save", L"Attached.", dir.File(L"save.xml"));
    // Busy from the call on, so an Abort right now would wait for the worker.
    EXPECT_TRUE(client->IsBusy());
    // Refused while under way.
    client->Send(L"127.0.0.1", L"other@mail.test", L"me@mail.test", L"x", L"x", L"");
    // Pumps the parent's Update while the worker runs, for up to about 10 seconds, so "changed"
    // notices are delivered.
    for (int i = 0; i < 1000 && client->IsBusy(); ++i) {
        parent->Update();
        Sleep(10);
    }
    parent->Update();
    EXPECT_FALSE(client->IsBusy());
    EXPECT_EQ(client->GetState(), StateTransferringSuccessful);
    EXPECT_EQ(client->GetProgress(), 1.0f);
    ASSERT_FALSE(parent->actions.empty());
    for (const auto& action : parent->actions) EXPECT_EQ(action.first, L"changed");
    std::string summary, raw;
    ASSERT_TRUE(testsupport::WaitForMail("client@mail.test", summary, raw, 5000));
    EXPECT_NE(summary.find("attachment " + testsupport::Sha256Hex("<save/>") + " 7 save.xml"), std::string::npos);
    std::string other;
    // The refused second send must never reach its mailbox within 300 ms.
    EXPECT_FALSE(testsupport::WaitForMail("other@mail.test", other, raw, 300));
    const DWORD start = GetTickCount();
    client->Abort();
    EXPECT_LT(GetTickCount() - start, 500u);
}
