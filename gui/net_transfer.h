#pragma once
// What a network job's worker shares with the UI thread: the transfer state,
// the progress and the abort, busy, pause and changed flags. Each field is read
// and written whole; the worker writes state or progress before it sets changed.
#include <atomic>
#include <string>
#include <thread>

namespace velm { namespace gui {

class CWidget;

enum TransferState {
    StateConnecting = 0,
    StateConnectingFailed = 1,
    StateConnectingSuccessful = 2,
    StateTransferring = 3,
    StateTransferringFailed = 4,
    StateTransferringSuccessful = 5,
    StateCancelled = 6,
};

class CTransferStatus {
public:
    int GetState() const { return m_state.load(); }
    float GetProgress() const { return m_progress.load(); }
    bool IsAborting() const { return m_abort.load(); }
    bool IsBusy() const { return m_busy.load(); }
    bool IsPaused() const { return m_pause.load(); }
    bool HasChanged() const { return m_changed.load(); }

    // Worker side.
    void SetState(int state) { m_state.store(state); m_changed.store(true); }
    void SetProgress(float progress);
    void MarkChanged() { m_changed.store(true); }
    void SetBusy(bool busy) { m_busy.store(busy); }

    // UI side.
    void RequestAbort() { m_abort.store(true); }
    void Pause(bool pause) { m_pause.store(pause); }
    // Before a new job: abort and pause cleared, progress 0, busy and changed set.
    // The state keeps its last value until the job sets it.
    void Begin();
    // True once for the changes since the last call, unless paused or nobody
    // listens (then the change stays pending).
    bool TakeChange(bool hasListener);

private:
    std::atomic<int> m_state{StateConnecting};
    std::atomic<float> m_progress{0.0f};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_pause{false};
    std::atomic<bool> m_changed{false};
};

// The worker thread of one client. Start refuses while a job still runs, so a
// client runs one job at a time; the destructor joins a job still running.
class CTransferWorker {
public:
    CTransferWorker() = default;
    CTransferWorker(const CTransferWorker&) = delete;
    CTransferWorker& operator=(const CTransferWorker&) = delete;
    ~CTransferWorker() { Join(); }

    template <class Job>
    bool Start(CTransferStatus& status, Job job)
    {
        if (status.IsBusy()) return false;
        Join();
        status.Begin();
        try {
            m_thread = std::thread(std::move(job));
        } catch (...) {
            status.SetState(StateConnectingFailed);
            status.SetBusy(false);
            return false;
        }
        return true;
    }
    // Sets abort and waits, sleeping stepMs at a time, until the job is over.
    void Abort(CTransferStatus& status, int stepMs);
    // For the owner's destructor: asks a running job to end and joins it.
    void Stop(CTransferStatus& status)
    {
        if (status.IsBusy()) status.RequestAbort();
        Join();
    }
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

// A client's per-frame step: its parent hears "changed" once for the changes
// since the last frame, unless the client is paused.
void TellParentOfChanges(CTransferStatus& status, CWidget& client);

// True for a text holding a line break or another control character.
bool HasControlCharacters(const std::wstring& text);

}} // namespace velm::gui
