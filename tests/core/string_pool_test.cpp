// The pool of counted constant texts behind settings values.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/string_pool.h"
#include "support/test_support.h"

using velm::core::CSettingsRefCountedConstString;
typedef CSettingsRefCountedConstString PooledT;

TEST(StringPool, CountsAndSizes) {
    PooledT::Collect();  // start from a pool without unused entries
    const unsigned pooled = PooledT::GetPooledSize();
    const unsigned used = PooledT::GetUsedSize();
    // Right after a collection every pooled entry is in use, so both sizes agree.
    ASSERT_EQ(pooled, used);
    {
        PooledT a(std::wstring(L"q7z"));
        {
            PooledT b(std::wstring(L"q7z"));
            EXPECT_EQ(PooledT::GetCount(L"q7z"), 2);
        }
        EXPECT_EQ(PooledT::GetCount(L"q7z"), 1);
        // Sizes count characters plus one per entry: 'q7z' adds 3 + 1 = 4, and the second handle
        // to the same text adds nothing.
        EXPECT_EQ(PooledT::GetPooledSize(), pooled + 4);
        EXPECT_EQ(PooledT::GetUsedSize(), used + 4);
        EXPECT_EQ(a.GetString(), L"q7z");
    }
    // The last release keeps the entry until a collection.
    EXPECT_EQ(PooledT::GetCount(L"q7z"), 0);
    EXPECT_EQ(PooledT::GetPooledSize(), pooled + 4);
    EXPECT_EQ(PooledT::GetUsedSize(), used);
    PooledT again(std::wstring(L"q7z"));  // reused, not pooled twice
    EXPECT_EQ(PooledT::GetPooledSize(), pooled + 4);
    EXPECT_EQ(PooledT::GetUsedSize(), used + 4);
}

TEST(StringPool, SetsByLength) {
    // Texts are sorted into sets by length: lengths 0 to 15 each have their own set, and every
    // length from 16 up shares set 16.
    EXPECT_EQ(PooledT::GetSetIndex(0), 0);
    EXPECT_EQ(PooledT::GetSetIndex(15), 15);
    EXPECT_EQ(PooledT::GetSetIndex(16), 16);
    EXPECT_EQ(PooledT::GetSetIndex(5000), 16);
    std::size_t before15 = PooledT::GetSetEntryCount(15), before16 = PooledT::GetSetEntryCount(16);
    // This text is 15 characters and the next is 16, so each lands in a different set.
    PooledT fifteen(std::wstring(L"abcdefghijklmn1"));
    PooledT sixteen(std::wstring(L"abcdefghijklmno1"));
    EXPECT_EQ(PooledT::GetSetEntryCount(15), before15 + 1);
    EXPECT_EQ(PooledT::GetSetEntryCount(16), before16 + 1);
    // A default handle reads as empty text and holds a count on the pooled empty string.
    PooledT empty;
    EXPECT_EQ(empty.GetString(), L"");
    EXPECT_GE(PooledT::GetCount(L""), 1);
}

// A collection runs only when the pooled size goes past 4096 units and enough of it is unused;
// reaching exactly 4096 does not start one.
TEST(StringPool, CollectionOnlyAboveTheFloorAndWhenEnoughIsUnused) {
    PooledT::Collect();
    const unsigned base = PooledT::GetPooledSize();
    ASSERT_LT(base, 3000u);
    testsupport::LogCapture log;
    // Fill the pool to exactly 4096 units with texts nobody keeps.
    std::vector<std::wstring> texts;
    unsigned remaining = 4096 - base;
    while (remaining > 0) {
        std::wstring t = L"gc-fill-" + std::to_wstring(texts.size()) + L"-";
        // Each filler costs length + 1 units. While more than 40 units remain, fillers of 19 + 1 =
        // 20 are used; the last takes remaining - 1, so the total ends at exactly 4096.
        std::size_t length = remaining > 40 ? 19 : remaining - 1;  // the last one takes the rest
        t.resize(length, L'x');
        texts.push_back(t);
        remaining -= (unsigned)length + 1;
        // The handle dies at the end of each pass, leaving its entry pooled with a count of 0.
        PooledT p(t);
    }
    ASSERT_EQ(PooledT::GetPooledSize(), 4096u);
    for (const auto& t : texts) EXPECT_EQ(PooledT::GetCount(t), 0) << "collected at or below the floor";
    EXPECT_FALSE(log.Contains(L"gc start"));

    { PooledT over(std::wstring(L"tips-it-over")); }
    // GetCount returns -1 for a text that is no longer pooled.
    EXPECT_EQ(PooledT::GetCount(texts[0]), -1);
    EXPECT_EQ(PooledT::GetCount(L"tips-it-over"), -1);
    EXPECT_EQ(PooledT::GetPooledSize(), base);
    bool start = false, end = false;
    for (const auto& r : log.Records()) {
        // 4109 is 4096 plus the 12 characters of 'tips-it-over' plus 1.
        if (r.text == L"CSettingsRefCountedConstString strings gc start. bytes: 4109") start = r.level == 0 && r.channel == L"core";
        if (r.text == L"CSettingsRefCountedConstString strings gc end. bytes: " + std::to_wstring(base)) end = true;
    }
    EXPECT_TRUE(start);
    EXPECT_TRUE(end);
}

TEST(StringPool, AssignmentTakesTheNewEntryBeforeReleasingTheOld) {
    PooledT a(std::wstring(L"self-assign-text"));
    PooledT& alias = a;
    // Assigning a handle to itself must not drop the count to zero in between.
    a = alias;
    EXPECT_EQ(a.GetString(), L"self-assign-text");
    EXPECT_EQ(PooledT::GetCount(L"self-assign-text"), 1);
    // Assigning from a temporary copy of its own text still leaves one count.
    a = std::wstring(a.GetString());
    EXPECT_EQ(PooledT::GetCount(L"self-assign-text"), 1);
    PooledT b(std::wstring(L"other-text"));
    a = b;
    EXPECT_EQ(PooledT::GetCount(L"other-text"), 2);
    EXPECT_EQ(PooledT::GetCount(L"self-assign-text"), 0);
}

// Three threads take, copy and drop handles at the same time; when all have finished, only keep's
// count on the shared text remains.
TEST(StringPool, LoaderAndUiThreadsShareThePool) {
    const std::wstring shared = L"shared-between-threads";
    PooledT keep(shared);
    std::atomic<bool> go(false);
    auto work = [&](int seed) {
        while (!go) std::this_thread::yield();
        std::vector<PooledT> mine;
        for (int i = 0; i < 20000; ++i) {
            mine.emplace_back(shared);
            mine.emplace_back(std::wstring(L"t") + std::to_wstring(seed) + L"-" + std::to_wstring(i % 997));
            // Keeps at most 64 handles, so entries are released while other threads are taking
            // them.
            if (mine.size() > 64) mine.erase(mine.begin(), mine.begin() + 32);
            if (i % 50 == 0) {
                PooledT copy = mine.back();
                mine.back() = mine.front();
            }
        }
    };
    std::thread t1(work, 1), t2(work, 2);
    go = true;
    work(3);
    t1.join();
    t2.join();
    EXPECT_EQ(PooledT::GetCount(shared), 1);
    EXPECT_EQ(keep.GetString(), shared);
    PooledT::Collect();
    // After the threads finish, a collection leaves no unused entries.
    EXPECT_EQ(PooledT::GetPooledSize(), PooledT::GetUsedSize());
}

TEST(StringPool, MovesAndEntriesReusedBeforeACollection) {
    {
        PooledT a(std::wstring(L"move-me-text"));
        PooledT b(std::move(a));
        EXPECT_EQ(PooledT::GetCount(L"move-me-text"), 1);
        EXPECT_EQ(b.GetString(), L"move-me-text");
        EXPECT_EQ(a.GetString(), L"");  // a moved-from handle reads as empty
        PooledT c(std::wstring(L"other-move"));
        c = std::move(b);
        EXPECT_EQ(PooledT::GetCount(L"move-me-text"), 1);
        // Move-assigning into c releases the entry c held.
        EXPECT_EQ(PooledT::GetCount(L"other-move"), 0);
        PooledT copyOfMoved(a);  // copying a moved-from handle counts nothing
    }
    // An entry that falls idle and is taken again survives the next collection.
    { PooledT once(std::wstring(L"idle-then-used")); }
    PooledT again(std::wstring(L"idle-then-used"));
    PooledT::Collect();
    EXPECT_EQ(PooledT::GetCount(L"idle-then-used"), 1);
    EXPECT_EQ(again.GetString(), L"idle-then-used");
    { PooledT drop(std::move(again)); }
    EXPECT_EQ(PooledT::GetCount(L"idle-then-used"), 0);
    PooledT::Collect();
    EXPECT_EQ(PooledT::GetCount(L"idle-then-used"), -1);
    EXPECT_EQ(PooledT::GetCount(L"move-me-text"), -1);
}
