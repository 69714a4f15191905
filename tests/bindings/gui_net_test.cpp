// velm.gui's network clients driven by a script against the local test
// servers: a download shown in a progress bar, then mailed as an attachment,
// all followed through the "changed" actions of a script-driven window.
#include "gui_fixture.h"

#include <windows.h>

#include <string>

#include "gui/http_client.h"
#include "gui/progress_bar_widget.h"
#include "gui/smtp_client.h"
#include "gui/window.h"
#include "support/net_servers.h"

namespace bindingstest {
namespace {

using velm::gui::CWindow;

// The script's side: starts the download, follows it in a progress bar, mails
// the file once it is complete and notes how it all ended in Fetch.done.
const char* const kFetchScript = R"(
Fetch = { progress = {} }

function Fetch.Start(window, url, file, server, to)
    Fetch.window, Fetch.file, Fetch.server, Fetch.to = window, file, server, to
    Fetch.bar = velm.gui.CProgressBarWidget('bar', 0, 0)
    window.AddWidget(Fetch.bar)
    Fetch.http = velm.gui.CreateHTTPClient('download', false)
    window.AddWidget(Fetch.http)
    Fetch.http.Get(url, file, true)
end

function Fetch.DoUpdate(window)
end

function Fetch.OnChildAction(window, action, sender)
    if action.c_str() ~= 'changed' then return end
    local id = sender.GetId().c_str()
    if id == 'download' then
        local state = Fetch.http.GetState()
        table.insert(Fetch.progress, Fetch.http.GetProgress())
        Fetch.bar.SetValue(Fetch.http.GetProgress())
        if state == velm.gui.CBaseHTTPClient.StateTransferringSuccessful and not Fetch.mail then
            Fetch.mail = velm.gui.CSMTPClient('mail')
            test.UseMailServer(Fetch.mail)
            window.AddWidget(Fetch.mail)
            Fetch.mail.Send(Fetch.server, Fetch.to, 'kesta@mail.test', 'Your picture', 'Here it is.', Fetch.file)
        elseif state == velm.gui.CBaseHTTPClient.StateTransferringFailed or
               state == velm.gui.CBaseHTTPClient.StateConnectingFailed then
            Fetch.done = 'download failed'
        end
    elseif id == 'mail' then
        local state = Fetch.mail.GetState()
        if state == velm.gui.CSMTPClient.StateTransferringSuccessful then
            Fetch.done = 'sent'
        elseif state == velm.gui.CSMTPClient.StateTransferringFailed or
               state == velm.gui.CSMTPClient.StateConnectingFailed then
            Fetch.done = 'mail failed'
        end
    end
end

-- The progress values seen, as one text, and whether they never went down.
function Fetch.Seen()
    local rising = true
    for i = 2, #Fetch.progress do
        if Fetch.progress[i] < Fetch.progress[i - 1] then rising = false end
    end
    return #Fetch.progress .. ' ' .. tostring(rising) .. ' ' .. Fetch.progress[#Fetch.progress]
end
)";

// The script calls this as test.UseMailServer on the SMTP client it has just created, before Send
// runs, so the mail goes to the local test server's port.
void UseMailServer(velm::gui::CSMTPClient& client) { client.SetPort(testsupport::NetServerPort("smtp")); }

// Control runs from Fetch.Start into the clients. Their "changed" actions reach
// Fetch.OnChildAction because the window's overload table is Fetch. The C++ loop only updates the
// window and polls Fetch.done.
TEST_F(GuiBindings, AScriptDownloadsWithAProgressBarAndMailsTheFile) {
    REQUIRE_NET_SERVERS();
    testsupport::TempDir dir;
    // The test namespace must exist before the download completes, because OnChildAction calls
    // test.UseMailServer at that point.
    host->InsertNamespace(mluabind::NamespaceDeclaration("test").AddFunction(mluabind::Function("UseMailServer", &UseMailServer)));
    ASSERT_TRUE(Run(kFetchScript));
    boost::intrusive_ptr<CWindow> window(new CWindow());
    window->SetLua(host.get());
    window->SetLuaOverloadTable("Fetch");
    SetGlobal("win", window.get());
    const std::wstring file = dir.File(L"picture.bin");
    // The value n=60000 is the byte count checked later against both the saved file and the
    // attachment.
    const std::wstring url = testsupport::ServerUrl(L"/drip?n=60000&step=4000&ms=20");
    testsupport::ForgetMail("player@mail.test");
    // The file path goes inside Lua long brackets, so the backslashes of a Windows path are not
    // read as escapes.
    ASSERT_TRUE(Run("Fetch.Start(win, '" + Narrow(url) + "', [[" + Narrow(file) + "]], '127.0.0.1', 'player@mail.test')"));
    // The loop gives up after at most 1500 rounds of 10 ms sleeps, roughly 15 seconds plus update
    // time. Fetch.done is copied into a global each round because Global reads only globals; "nil"
    // means the script has not finished yet.
    for (int i = 0; i < 1500; ++i) {
        window->Update();
        Run("done = Fetch.done");
        if (Global("done") != "nil") break;
        Sleep(10);
    }
    // Fetch.Seen indexes the last progress entry, so it needs at least one recorded report.
    ASSERT_TRUE(Run("done = Fetch.done seen = Fetch.Seen()"));
    EXPECT_EQ(Global("done"), "sent");
    const std::string seen = Global("seen");
    // Seen returns "<count> <rising> <last>". A result such as "15 true 1" means the progress
    // values never fell and ended at 1.
    EXPECT_NE(seen.find(" true 1"), std::string::npos) << seen;  // rising to 1
    // The trailing space matters here: "10 true 1" starts with "10", not "1 ". Only a single
    // recorded report fails this check.
    EXPECT_NE(seen.substr(0, 2), "1 ") << "the download was followed over several frames: " << seen;
    auto bar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(window.get(), L"bar");
    ASSERT_TRUE(bar);
    // The bar was last set from the final progress value, so it is expected to hold exactly 1.0.
    EXPECT_EQ(bar->GetValue(), 1.0f);

    std::string body, summary, raw;
    ASSERT_TRUE(testsupport::ReadBytes(file, body));
    EXPECT_EQ(body.size(), 60000u);
    ASSERT_TRUE(testsupport::WaitForMail("player@mail.test", summary, raw, 5000));
    // The attachment must carry the SHA-256 of the bytes that were downloaded, their size and the
    // file's name. This ties the mailed content to the file on disk.
    EXPECT_NE(summary.find("attachment " + testsupport::Sha256Hex(body) + " 60000 picture.bin"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("header FROM: kesta@mail.test"), std::string::npos) << summary;
    EXPECT_TRUE(Reports().empty());
    // The Lua references are dropped and collected while the window is still alive, before the
    // intrusive pointer releases it.
    Run("Fetch = nil win = nil");
    Collect();
}

TEST_F(GuiBindings, ClientClassesAndTheFactory) {
    // Each case gives a name, a script and the expected value of r. The first case concatenates 6,
    // 6 and 5 into "665". In the second, the factory returns the base type owned by the script,
    // which casts to the socket client and starts at state 0 with progress 0. In the third, port 1
    // on the local machine is refused, and either failure state is accepted.
    Check({
        {"both families share the states",
         "r = velm.gui.CSocketHTTPClient.StateCancelled .. velm.gui.CSMTPClient.StateCancelled .. "
         "velm.gui.CWinHTTPClient.StateTransferringSuccessful",
         "665", {}},
        // Wine reports Windows 6.1 but nothing has loaded WinHTTP here.
        {"the factory makes a socket client the script owns",
         "local c = velm.gui.CreateHTTPClient('c', false) r = __get_typeex(c) .. ' ' .. "
         "__get_type(__cast(c, 'velm.gui.CSocketHTTPClient')) .. ' ' .. c.GetState() .. ' ' .. c.GetProgress()",
         "velm.gui.CBaseHTTPClient owned velm.gui.CSocketHTTPClient 0 0", {}},
        {"a bare base client ends failed",
         "local c = velm.gui.CBaseHTTPClient('b', false) c.Get('http://127.0.0.1:1/x', 'unused', false) "
         "r = tostring(c.GetState() == velm.gui.CBaseHTTPClient.StateConnectingFailed or "
         "c.GetState() == velm.gui.CBaseHTTPClient.StateTransferringFailed)",
         "true", {}},
    });
}

}  // namespace
}  // namespace bindingstest
