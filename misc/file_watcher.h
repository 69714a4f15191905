#pragma once
// Notices that watched files were rewritten, so that scripts, texts and clips can
// be reloaded while the program runs.
//
// Threaded: one thread per file looks at it every second. Polled: the files are
// looked at when the owner asks IsFilesChanged, each once its interval has passed
// since it was added. Files are looked up by path at every check and never held
// open, so a file that an editor replaces by renaming a new one over it is seen,
// and the watcher never stands in the way of that rename.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm { namespace misc {

class CFileWatcher {
public:
    // Milliseconds, wrapping like GetTickCount.
    using TickSource = std::function<std::uint32_t()>;

    CFileWatcher(bool threaded, unsigned intervalMs);
    ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    // True when the path is watched (also when it already was). Polled mode:
    // false when the file cannot be opened; the path then stays listed unwatched.
    bool WatchFile(const std::wstring& path, bool initiallyChanged = false);
    // Polled mode checks the files first. True when any file is marked changed.
    bool IsFilesChanged();
    // Paths marked changed, in the order they were added.
    std::vector<std::wstring> GetChangedFiles() const;
    void ResetChanges();
    // Stops watching. Without wait a threaded watcher only asks its threads to end
    // (their entries and marks stay); otherwise every entry is removed once its
    // thread has ended.
    void ClearWatches(bool wait);

    bool IsThreaded() const { return m_threaded; }
    unsigned GetInterval() const { return m_interval; }
    size_t GetWatchCount() const { return m_entries.size(); }

    // Test seams: the polled mode's clock, and how often threads look (1000 ms).
    void SetTickSource(TickSource ticks) { m_ticks = std::move(ticks); }
    void SetCheckPeriod(unsigned ms) { m_checkPeriod = ms; }

private:
    struct Stamp {
        std::uint64_t lastWrite = 0;
        std::uint64_t size = 0;
        bool operator!=(const Stamp& o) const { return lastWrite != o.lastWrite || size != o.size; }
    };
    struct Entry {
        std::wstring path;
        std::atomic<bool> running{false};
        std::atomic<bool> stopRequested{false};
        std::atomic<bool> changed{false};
        bool watched = false;  // polled mode: the file could be opened when added
        Stamp stamp;
        std::uint32_t addedAt = 0;
        std::thread thread;
        std::mutex lock;
        std::condition_variable wake;
    };

    static bool ReadStamp(const std::wstring& path, Stamp& out);
    static bool CanOpen(const std::wstring& path);
    void WatchThread(Entry* entry, unsigned period);
    void Poll();
    std::uint32_t Now() const;

    std::list<std::unique_ptr<Entry>> m_entries;
    bool m_threaded;
    unsigned m_interval;
    unsigned m_checkPeriod = 1000;
    TickSource m_ticks;
};

}} // namespace velm::misc
