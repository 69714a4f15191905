/*
 * Shares transfer state between a worker and the GUI thread through atomics. The worker reports
 * through SetProgress, the GUI thread polls TellParentOfChanges to raise "changed" to the client's
 * parent, and Abort requests a stop and waits for the worker.
 */
#include "gui/net_transfer.h"

#include <windows.h>

#include "gui/widget.h"

namespace velm { namespace gui {

void CTransferStatus::SetProgress(float progress)
{
    // Written as a negated comparison so that NaN, like any value at or below 0, becomes 0.
    if (!(progress > 0.0f)) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    m_progress.store(progress);
    m_changed.store(true);
}

void CTransferStatus::Begin()
{
    m_abort.store(false);
    m_pause.store(false);
    m_busy.store(true);
    m_progress.store(0.0f);
    m_changed.store(true);
}

bool CTransferStatus::TakeChange(bool hasListener)
{
    // While paused or without a listener the change flag stays set for a later poll.
    if (m_pause.load() || !hasListener) return false;
    // exchange reads and clears the flag in one step, so each change is taken once.
    return m_changed.exchange(false);
}

void CTransferWorker::Abort(CTransferStatus& status, int stepMs)
{
    status.RequestAbort();
    while (status.IsBusy()) Sleep(stepMs);
    Join();
}

void TellParentOfChanges(CTransferStatus& status, CWidget& client)
{
    CBaseWidget* parent = client.GetParent();
    // A null parent makes TakeChange return false, so the parent is never dereferenced.
    if (status.TakeChange(parent != nullptr)) parent->OnChildAction(L"changed", &client);
}

bool HasControlCharacters(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

}} // namespace velm::gui
