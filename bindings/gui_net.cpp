// velm.gui's network clients: the HTTP clients, their factory and the mail
// client. Transfers run on the engine's worker threads; scripts follow them
// through the state, the progress and the "changed" action.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "gui/http_client.h"
#include "gui/net_transfer.h"
#include "gui/smtp_client.h"
#include "lua/lua_host.h"

#include <string>

namespace velm { namespace gui {

namespace {

using mluabind::Class;
typedef std::wstring Text;

template <class T>
mluabind::impl::CustomClass<T>& AddStates(mluabind::impl::CustomClass<T>& cls) {
    return cls.AddConstant("StateConnecting", StateConnecting)
        .AddConstant("StateConnectingFailed", StateConnectingFailed)
        .AddConstant("StateConnectingSuccessful", StateConnectingSuccessful)
        .AddConstant("StateTransferring", StateTransferring)
        .AddConstant("StateTransferringFailed", StateTransferringFailed)
        .AddConstant("StateTransferringSuccessful", StateTransferringSuccessful)
        .AddConstant("StateCancelled", StateCancelled);
}

} // namespace

void RegisterNetScriptClasses(lua::CLua& host) {
    typedef CBaseHTTPClient Http;
    script::NamespaceDeclaration gui("gui");

    // A bare base client has no transfer: its requests end failed at once.
    gui.AddClass(AddStates(Class<Http>("CBaseHTTPClient").AddBase<CWidget>())
                     .AddConstructor<const Text&, bool>()
                     .AddMethod("Get", &Http::Get)
                     .AddMethod("Post", &Http::Post)
                     .AddMethod("Abort", &Http::Abort)
                     .AddMethod("Pause", &Http::Pause)
                     .AddMethod("GetState", &Http::GetState)
                     .AddMethod("GetProgress", &Http::GetProgress));
    script::AddWidgetClass<CSocketHTTPClient, Http>(gui, "CSocketHTTPClient").AddConstructor<const Text&, bool>();
    script::AddWidgetClass<CWinHTTPClient, Http>(gui, "CWinHTTPClient").AddConstructor<const Text&, bool>();
    // The new client belongs to the script (one counted reference) until a
    // window or pointer shares it: a result nobody keeps is freed.
    gui.AddFunction(mluabind::Function("CreateHTTPClient", &CreateHTTPClient, mluabind::Adopt(-1)));

    AddStates(script::AddWidgetClass<CSMTPClient>(gui, "CSMTPClient"))
        .AddConstructor<const Text&>()
        .AddMethod("Send", &CSMTPClient::Send)
        .AddMethod("Abort", &CSMTPClient::Abort)
        .AddMethod("Pause", &CSMTPClient::Pause)
        .AddMethod("GetState", &CSMTPClient::GetState)
        .AddMethod("GetProgress", &CSMTPClient::GetProgress);

    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
