// Interned texts: one stored copy per text for the whole run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "misc/interned_string.h"

using velm::misc::CInternedString;

// Intern returns the address of the single stored copy, so equal text given as a wstring, a
// literal or a pointer with length yields the same pointer.
TEST(InternedString, SameTextSameStoredCopy) {
    std::wstring text = L"interned-id";
    const std::wstring* a = CInternedString::Intern(text);
    const std::wstring* b = CInternedString::Intern(L"interned-id");
    const std::wstring* c = CInternedString::Intern(text.data(), text.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // A CInternedString refers to that same stored copy.
    EXPECT_EQ(&CInternedString(text).GetString(), a);
    // Texts that differ only in letter case are stored apart.
    EXPECT_NE(CInternedString::Intern(L"interned-iD"), a);
    EXPECT_TRUE(CInternedString::GetSet().count(text) == 1);
    // Default construction, an empty literal and a null pointer all give the empty string.
    EXPECT_TRUE(CInternedString().empty());
    EXPECT_EQ(CInternedString(), CInternedString(L""));
    EXPECT_EQ(CInternedString(static_cast<const wchar_t*>(nullptr)), CInternedString());
}

TEST(InternedString, OrdersByContent) {
    // The set orders by content, not by stored address, and the duplicate "a" collapses.
    std::set<CInternedString> ordered = {CInternedString(L"b"), CInternedString(L"ab"), CInternedString(L"a"),
                                         CInternedString(L"a")};
    std::vector<std::wstring> seen;
    for (const auto& s : ordered) seen.push_back(s);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"a", L"ab", L"b"}));
    EXPECT_TRUE(CInternedString(L"a") < CInternedString(L"ab"));
    EXPECT_FALSE(CInternedString(L"a") < CInternedString(L"a"));
    EXPECT_TRUE(CInternedString(L"x") == L"x");
}

TEST(InternedString, ThreadsInterningAtOnceGetTheSamePointers) {
    const int kTexts = 500;
    std::vector<const std::wstring*> seen[3];
    // Three workers, two threads plus the calling one, intern the same 500 texts over 20 rounds.
    // (i + t) % 2 alternates the pointer and wstring overloads, so each text arrives both ways at
    // the same time.
    auto work = [&](int t) {
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < kTexts; ++i) {
                std::wstring text = L"thread-text-" + std::to_wstring(i);
                const std::wstring* p = (i + t) % 2 ? CInternedString::Intern(text.c_str())
                                                    : CInternedString::Intern(text);
                // Round 0 records each pointer; a later round that sees a different one nulls the
                // slot, which the ASSERT below catches.
                if (round == 0) seen[t].push_back(p);
                else if (seen[t][(std::size_t)i] != p) seen[t][(std::size_t)i] = nullptr;
            }
    };
    std::thread a(work, 0), b(work, 1);
    work(2);
    a.join();
    b.join();
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_NE(seen[0][(std::size_t)i], nullptr);
        EXPECT_EQ(seen[0][(std::size_t)i], seen[1][(std::size_t)i]);
        EXPECT_EQ(seen[0][(std::size_t)i], seen[2][(std::size_t)i]);
        EXPECT_EQ(*seen[0][(std::size_t)i], L"thread-text-" + std::to_wstring(i));
    }
}
