/*
 * Watches files by comparing a stamp of last write time and size against the one taken when
 * watching began. In threaded mode WatchFile starts one thread per readable file, which rechecks
 * it each period and sets the entry's changed flag. In polled mode IsFilesChanged runs Poll, which
 * rechecks each readable file once its interval has passed since it was added. Entries live in a
 * list of unique pointers so each thread's Entry pointer stays valid, and ClearWatches must stop
 * and join the threads before entries are freed, which the destructor does.
 */
#include "misc/file_watcher.h"

#include <chrono>

namespace velm { namespace misc {

CFileWatcher::CFileWatcher(bool threaded, unsigned intervalMs) : m_threaded(threaded), m_interval(intervalMs)
{
}

CFileWatcher::~CFileWatcher()
{
    ClearWatches(true);
}

std::uint32_t CFileWatcher::Now() const
{
    // The test clock, when set, replaces GetTickCount; both wrap at 2^32 milliseconds.
    return m_ticks ? m_ticks() : static_cast<std::uint32_t>(GetTickCount());
}

bool CFileWatcher::ReadStamp(const std::wstring& path, Stamp& out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    out.lastWrite = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    out.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool CFileWatcher::CanOpen(const std::wstring& path)
{
    // Opened only to prove the file can be read, with every share mode so that writers and renames
    // are not blocked, and closed at once.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool CFileWatcher::WatchFile(const std::wstring& path, bool initiallyChanged)
{
    // A path already listed, watched or not, is not added twice.
    for (const auto& entry : m_entries)
        if (entry->path == path) return true;

    m_entries.push_back(std::make_unique<Entry>());
    Entry* entry = m_entries.back().get();
    entry->path = path;
    entry->changed = initiallyChanged;

    // The first stamp is taken here, not in the thread, so a change made right
    // after this call is never mistaken for the starting state.
    bool readable = CanOpen(path) && ReadStamp(path, entry->stamp);
    if (m_threaded) {
        if (!readable) return true;  // a missing file is never reported
        entry->running = true;
        // The thread gets the check period in force now; a later SetCheckPeriod does not reach it.
        entry->thread = std::thread(&CFileWatcher::WatchThread, this, entry, m_checkPeriod);
        return true;
    }
    if (!readable) return false;
    entry->watched = true;
    entry->addedAt = Now();
    return true;
}

void CFileWatcher::WatchThread(Entry* entry, unsigned period)
{
    Stamp noted = entry->stamp;
    // The lock is held while the stamp is read and released only inside the wait, so a
    // stopRequested set under the lock by ClearWatches is never missed between check and wait.
    std::unique_lock<std::mutex> lock(entry->lock);
    while (!entry->stopRequested) {
        entry->wake.wait_for(lock, std::chrono::milliseconds(period), [entry] { return entry->stopRequested.load(); });
        if (entry->stopRequested) break;
        // Looked up by path: a file replaced under the same name is the one seen.
        Stamp now;
        if (ReadStamp(entry->path, now) && now != noted) {
            noted = now;
            entry->changed = true;
        }
    }
    entry->running = false;
}

void CFileWatcher::Poll()
{
    std::uint32_t now = Now();
    for (const auto& entry : m_entries) {
        if (!entry->watched || entry->changed) continue;
        // Unsigned subtraction keeps the elapsed time right across a tick wraparound; a file is
        // checked only once more than the interval has passed.
        if (static_cast<std::uint32_t>(now - entry->addedAt) <= m_interval) continue;
        Stamp stamp;
        // The new stamp becomes the reference, and the entry, now marked, is skipped by later
        // polls until ResetChanges.
        if (ReadStamp(entry->path, stamp) && stamp != entry->stamp) {
            entry->stamp = stamp;
            entry->changed = true;
        }
    }
}

bool CFileWatcher::IsFilesChanged()
{
    if (!m_threaded) Poll();
    for (const auto& entry : m_entries)
        if (entry->changed) return true;
    return false;
}

std::vector<std::wstring> CFileWatcher::GetChangedFiles() const
{
    std::vector<std::wstring> paths;
    for (const auto& entry : m_entries)
        if (entry->changed) paths.push_back(entry->path);
    return paths;
}

void CFileWatcher::ResetChanges()
{
    for (const auto& entry : m_entries) entry->changed = false;
}

void CFileWatcher::ClearWatches(bool wait)
{
    for (const auto& entry : m_entries) {
        {
            std::lock_guard<std::mutex> lock(entry->lock);
            entry->stopRequested = true;
        }
        entry->wake.notify_all();
    }
    // Threaded without wait: entries, threads and marks stay, and the destructor's
    // ClearWatches(true) later joins them.
    if (!wait && m_threaded) return;
    // Each entry lives until its thread has ended.
    for (const auto& entry : m_entries)
        if (entry->thread.joinable()) entry->thread.join();
    m_entries.clear();
}

}} // namespace velm::misc
