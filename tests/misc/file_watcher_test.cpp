/*
 * Tests CFileWatcher in its polled and threaded modes, the constructor taking the threaded switch
 * and an interval in milliseconds. The polled cases drive every check through IsFilesChanged and
 * move time by hand through an injected tick source. The threaded cases sleep and ask again until
 * the threads report. Between them they cover repeated watches, files marked changed when added
 * and the order they are listed in, in-place writes and rename-over saves, missing and deleted
 * files, and ClearWatches with and without waiting.
 */
#include "misc/file_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/test_support.h"

using velm::misc::CFileWatcher;

namespace {

// Waits up to two seconds for a threaded watcher to mark a change.
bool WaitForChange(CFileWatcher& watcher)
{
    // 200 tries of 10 ms each make the two-second limit.
    for (int i = 0; i < 200; ++i) {
        if (watcher.IsFilesChanged()) return true;
        Sleep(10);
    }
    return false;
}

// Saves the way editors do: write a new file beside it, then rename it over the old one.
bool ReplaceByRename(const testsupport::TempDir& dir, const std::wstring& name, const std::string& bytes)
{
    // The temporary file sits in the same directory, so MoveFileExW with MOVEFILE_REPLACE_EXISTING
    // renames it over the watched file instead of writing into it.
    std::wstring temp = dir.File(name + L".tmp");
    return testsupport::WriteBytes(temp, bytes) &&
           MoveFileExW(temp.c_str(), dir.File(name).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

struct FakeTicks {
    // The start is 4096 ticks below the 32-bit wrap, and the test adds 2000, 8000 and 1, so the
    // interval is only met if elapsed time is counted across the wrap to zero.
    std::shared_ptr<std::uint32_t> now = std::make_shared<std::uint32_t>(0xFFFFF000u);  // wraps during the test
    CFileWatcher::TickSource Function() const
    {
        // The lambda holds its own copy of the shared pointer, so it sees every later change to
        // *now and stays valid after the FakeTicks object is gone.
        auto p = now;
        return [p] { return *p; };
    }
};

} // namespace

TEST(FileWatcher, WatchingTwiceKeepsOneEntry)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"a.txt"), "a"));
    // The same check runs once for each mode.
    for (bool threaded : {false, true}) {
        CFileWatcher watcher(threaded, 1000);
        EXPECT_TRUE(watcher.WatchFile(dir.File(L"a.txt")));
        // A second WatchFile on the same path still returns true but adds no entry.
        EXPECT_TRUE(watcher.WatchFile(dir.File(L"a.txt")));
        EXPECT_EQ(watcher.GetWatchCount(), 1u);
    }
}

TEST(FileWatcher, InitiallyChangedAndOrderOfChangedFiles)
{
    testsupport::TempDir dir;
    for (const wchar_t* name : {L"c", L"a", L"b"}) ASSERT_TRUE(testsupport::WriteBytes(dir.File(name), "x"));
    CFileWatcher watcher(false, 10000);
    // The second argument marks the file changed at once. GetChangedFiles lists marked files in
    // the order they were added, c before b, not by name.
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"c"), true));
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"a"), false));
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"b"), true));
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"c"), false));  // already watched: mark kept
    EXPECT_TRUE(watcher.IsFilesChanged());
    EXPECT_EQ(watcher.GetChangedFiles(), (std::vector<std::wstring>{dir.File(L"c"), dir.File(L"b")}));
    watcher.ResetChanges();
    EXPECT_FALSE(watcher.IsFilesChanged());
    EXPECT_TRUE(watcher.GetChangedFiles().empty());
}

TEST(FileWatcher, PolledWaitsForTheIntervalAfterAdding)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), "one"));
    FakeTicks ticks;
    CFileWatcher watcher(false, 10000);
    watcher.SetTickSource(ticks.Function());
    ASSERT_TRUE(watcher.WatchFile(dir.File(L"s.xml")));
    *ticks.now += 2000;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), "two!"));
    EXPECT_FALSE(watcher.IsFilesChanged());
    *ticks.now += 8000;  // exactly the interval: not yet
    EXPECT_FALSE(watcher.IsFilesChanged());
    *ticks.now += 1;
    EXPECT_TRUE(watcher.IsFilesChanged());
    EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{dir.File(L"s.xml")});
    // From then on every poll compares.
    watcher.ResetChanges();
    EXPECT_FALSE(watcher.IsFilesChanged());
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), "three"));
    // Once the first interval has passed, the write is seen at the next poll with no further tick
    // advance.
    EXPECT_TRUE(watcher.IsFilesChanged());
}

TEST(FileWatcher, PolledSeesAFileReplacedByRename)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"s.xml"), "one"));
    // An interval of 0 makes each polled call compare at once.
    CFileWatcher watcher(false, 0);
    ASSERT_TRUE(watcher.WatchFile(dir.File(L"s.xml")));
    Sleep(20);
    // The watcher must not hold the file in a way that blocks the rename.
    ASSERT_TRUE(ReplaceByRename(dir, L"s.xml", "one"));
    Sleep(5);
    EXPECT_TRUE(watcher.IsFilesChanged());
    watcher.ResetChanges();
    ASSERT_TRUE(ReplaceByRename(dir, L"s.xml", "two"));
    EXPECT_TRUE(watcher.IsFilesChanged());
}

TEST(FileWatcher, PolledMissingAndDeletedFilesAreNotReported)
{
    testsupport::TempDir dir;
    CFileWatcher watcher(false, 0);
    // A missing file makes WatchFile return false, yet it stays listed.
    EXPECT_FALSE(watcher.WatchFile(dir.File(L"missing")));
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"missing")));  // listed, not retried
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"missing"), "now here"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"gone"), "x"));
    ASSERT_TRUE(watcher.WatchFile(dir.File(L"gone")));
    ASSERT_TRUE(DeleteFileW(dir.File(L"gone").c_str()));
    Sleep(5);
    // Neither the file that appeared after watching nor the deleted one is reported.
    EXPECT_FALSE(watcher.IsFilesChanged());
}

TEST(FileWatcher, ThreadedSeesWritesAndRenames)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"main.lua"), "print(1)"));
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"other.lua"), "print(2)"));
    CFileWatcher watcher(true, 1000);
    // The threads check every 20 ms.
    watcher.SetCheckPeriod(20);
    ASSERT_TRUE(watcher.WatchFile(dir.File(L"main.lua")));
    ASSERT_TRUE(watcher.WatchFile(dir.File(L"other.lua")));
    EXPECT_FALSE(watcher.IsFilesChanged());

    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"other.lua"), "print(3)"));
    ASSERT_TRUE(WaitForChange(watcher));
    EXPECT_EQ(watcher.GetChangedFiles(), std::vector<std::wstring>{dir.File(L"other.lua")});

    // A thread may see the truncation and the write as two changes, late on a
    // loaded machine: only ask that the renamed-over file is among the changes.
    watcher.ResetChanges();
    ASSERT_TRUE(ReplaceByRename(dir, L"main.lua", "print(4)"));
    bool seen = false;
    // The loop asks again for up to two seconds, 200 tries of 10 ms.
    for (int i = 0; i < 200 && !seen; ++i) {
        auto changed = watcher.GetChangedFiles();
        seen = std::find(changed.begin(), changed.end(), dir.File(L"main.lua")) != changed.end();
        if (!seen) Sleep(10);
    }
    EXPECT_TRUE(seen);
}

TEST(FileWatcher, ThreadedMissingFileIsNeverReported)
{
    testsupport::TempDir dir;
    CFileWatcher watcher(true, 1000);
    watcher.SetCheckPeriod(10);
    // In threaded mode a missing file is accepted with true, unlike the polled mode's false.
    EXPECT_TRUE(watcher.WatchFile(dir.File(L"missing")));
    Sleep(50);
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"missing"), "late"));
    Sleep(100);
    EXPECT_FALSE(watcher.IsFilesChanged());
}

TEST(FileWatcher, ClearWithoutWaitKeepsMarksAndClearWithWaitEmpties)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"a"), "a"));
    auto watcher = std::make_unique<CFileWatcher>(true, 1000);
    ASSERT_TRUE(watcher->WatchFile(dir.File(L"a"), true));
    // In threaded mode, clearing without waiting keeps both the entry and its mark.
    watcher->ClearWatches(false);
    EXPECT_TRUE(watcher->IsFilesChanged());
    EXPECT_EQ(watcher->GetWatchCount(), 1u);
    DWORD start = GetTickCount();
    // Waiting removes every entry and mark. The limit of 900 ms lies below the 1000 ms interval,
    // so the threads cannot have ended by timing out.
    watcher->ClearWatches(true);
    EXPECT_EQ(watcher->GetWatchCount(), 0u);
    EXPECT_FALSE(watcher->IsFilesChanged());
    EXPECT_LT(GetTickCount() - start, 900u);  // the stop wakes the threads at once

    // The destructor waits for threads that were only asked to stop.
    ASSERT_TRUE(watcher->WatchFile(dir.File(L"a")));
    watcher->ClearWatches(false);
    watcher.reset();

    CFileWatcher polled(false, 0);
    ASSERT_TRUE(polled.WatchFile(dir.File(L"a"), true));
    polled.ClearWatches(false);  // polled: always removes
    EXPECT_EQ(polled.GetWatchCount(), 0u);
}
