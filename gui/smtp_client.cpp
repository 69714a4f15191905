/*
 * Runs one mail at a time on m_worker: Send keeps the fields and starts RunMailTransfer with them,
 * the port, the socket and the shared status. DoUpdate passes that status's changes to the parent
 * each frame.
 */
#include "gui/smtp_client.h"

namespace velm { namespace gui {

CSMTPClient::CSMTPClient(const std::wstring& id) : CWidget(id, 0, 0) {}

CSMTPClient::~CSMTPClient() { m_worker.Stop(m_status); }

void CSMTPClient::Send(const std::wstring& server, const std::wstring& to, const std::wstring& from,
                       const std::wstring& subject, const std::wstring& body, const std::wstring& attachmentPath)
{
    if (m_status.IsBusy()) return;
    m_message = MailMessage{server, to, from, subject, body, attachmentPath};
    // The lambda gets its own copy, so the worker reads that copy and not m_message.
    const MailMessage message = m_message;
    const int port = m_port;
    m_worker.Start(m_status, [this, message, port] { RunMailTransfer(message, m_socket, m_status, port); });
}

void CSMTPClient::Abort() { m_worker.Abort(m_status, 20); }

void CSMTPClient::DoUpdate()
{
    CWidget::DoUpdate();
    TellParentOfChanges(m_status, *this);
}

}} // namespace velm::gui
