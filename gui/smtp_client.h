#pragma once
// The mail client: a widget without a look that sends one MIME mail at a time
// (a Base64 text part and an optional attachment) and tells its parent
// "changed" once per frame in which the mail moved.
#include <string>

#include "gui/net_transfer.h"
#include "gui/smtp_transfer.h"
#include "gui/widget.h"
#include "misc/socket.h"

namespace velm { namespace gui {

class CSMTPClient : public CWidget {
public:
    explicit CSMTPClient(const std::wstring& id);
    // Aborts a mail still under way and waits for its worker.
    ~CSMTPClient() override;

    // Starts the mail on a worker thread; refused while a mail is under way.
    void Send(const std::wstring& server, const std::wstring& to, const std::wstring& from, const std::wstring& subject,
              const std::wstring& body, const std::wstring& attachmentPath);
    void Abort();
    void Pause(bool pause) { m_status.Pause(pause); }
    int GetState() const { return m_status.GetState(); }
    float GetProgress() const { return m_status.GetProgress(); }
    bool IsBusy() const { return m_status.IsBusy(); }
    void SetProgress(float progress) { m_status.SetProgress(progress); }

    // The server's port (25) and the bound of every wait; for tests.
    void SetPort(int port) { m_port = port; }
    void SetTimeout(int milliseconds) { m_socket.SetTimeout(milliseconds); }

    void DoUpdate() override;

private:
    misc::CSocket m_socket;
    MailMessage m_message;
    int m_port = DefaultSmtpPort;
    CTransferStatus m_status;
    CTransferWorker m_worker;
};

}} // namespace velm::gui
