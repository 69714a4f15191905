// The hint walk over touching pairs of groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <vector>

#include "game/hint_search.h"

using kesta::CCompositePuzzlePiece;
using kesta::CCompositePuzzlePiecePtr;
using kesta::CPuzzlePiece;
using kesta::CPuzzlePiecePtr;
using kesta::HintGroup;
using velm::misc::Vector;

namespace {

std::string Str(const Vector<int>& v) { return std::to_string(v.X) + "," + std::to_string(v.Y); }

// Groups built from a picture of cell labels: one text row per grid row,
// one character per cell, equal characters one group; '.' is no piece.
// Upper-case groups lie in the pocket.
struct Board {
    std::vector<CCompositePuzzlePiecePtr> groups;
    std::vector<HintGroup> view;
    std::vector<char> names;

    explicit Board(std::initializer_list<const char*> rows, const std::string& order = "") {
        int r = 0;
        for (const char* row : rows) {
            for (int c = 0; row[c]; ++c) {
                if (row[c] == '.') continue;
                Group(row[c]).Add(CPuzzlePiecePtr(new CPuzzlePiece(c, r, Vector<float>(c * 10.0f, r * 10.0f))));
            }
            ++r;
        }
        // The widget list order: as given, else in order of first appearance.
        std::vector<char> sequence = order.empty() ? names : std::vector<char>(order.begin(), order.end());
        for (char n : sequence) view.push_back(HintGroup{&Group(n), false});
    }
    CCompositePuzzlePiece& Group(char name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return *groups[i];
        names.push_back(name);
        groups.push_back(new CCompositePuzzlePiece);
        groups.back()->SetOwnerId(std::isupper((unsigned char)name) ? L"pocket" : L"table");
        return *groups.back();
    }
    // One press: "first second" cells, and the walk position.
    std::string Press(int& walk) {
        Vector<int> first, second;
        kesta::FindHintPair(view, first, second, walk, L"table");
        return Str(first) + " " + Str(second);
    }
};

TEST(HintSearch, NothingWithFewerThanTwoGroups) {
    Board one({"aa", "aa"});
    int walk = 7;
    EXPECT_EQ(one.Press(walk), "-1,-1 -1,-1");
    EXPECT_EQ(walk, -1);
    // Two groups that do not touch have no pair either.
    Board apart({"a.b"});
    walk = -1;
    EXPECT_EQ(apart.Press(walk), "-1,-1 -1,-1");
    EXPECT_EQ(walk, -1);
}

TEST(HintSearch, TwoTouchingGroupsShowTheSamePairEveryPress) {
    Board b({"abb"});
    int walk = -1;
    for (int press = 0; press < 3; ++press) {
        EXPECT_EQ(b.Press(walk), "0,0 1,0") << press;
        EXPECT_EQ(walk, 2 * 0 + 0 + 1);  // b is the larger group: row 0 of the walk
    }
}

// Three groups touching each other: smallest-largest, middle-largest,
// smallest-middle, then the walk starts again.
TEST(HintSearch, ThreeMutuallyTouchingGroupsWalkAllPairs) {
    // Sizes c 4, m 2, s 2; the widget list is c, s, m, so the ascending list is s, m, c.
    Board b({"mmcc", "sscc"}, "csm");
    int walk = -1;
    EXPECT_EQ(b.Press(walk), "1,1 2,1");  // s-c: s's piece (1,1) has c to its right
    EXPECT_EQ(b.Press(walk), "1,0 2,0");  // m-c
    EXPECT_EQ(b.Press(walk), "0,1 0,0");  // s-m: the upward neighbour comes first
    EXPECT_EQ(b.Press(walk), "1,1 2,1");  // again from the start
}

TEST(HintSearch, UpwardNeighbourIsPreferred) {
    // Piece (1,1) of the small group has the large group above it and to its right.
    Board b({"bbb", ".ab", "..b"});
    int walk = -1;
    EXPECT_EQ(b.Press(walk), "1,1 1,0");
}

TEST(HintSearch, DisabledGroupsNeverTakePartAndTableGroupsComeFirst) {
    {
        Board b({"abc"});
        b.view[1].disabled = true;  // b sits between a and c
        int walk = -1;
        EXPECT_EQ(b.Press(walk), "-1,-1 -1,-1");
    }
    {
        // Three single pieces: P in the pocket listed first, then the table pieces a and b.
        // Ascending: a, b, P (table first); descending likewise: a, b, P.
        Board b({"aPb"}, "Pab");
        int walk = -1;
        // P is tried last as the larger group and meets a; were it first it would show "1,0 0,0".
        EXPECT_EQ(b.Press(walk), "0,0 1,0");
    }
}

// A walk position from an older arrangement is reduced into the pairs.
TEST(HintSearch, StaleWalkPositionWrapsIntoTheList) {
    Board b({"abb"});
    int walk = 4 * 1000 + 1;  // 4001 % 4 = 1: the first pair already shown, the walk wraps
    EXPECT_EQ(b.Press(walk), "0,0 1,0");
    EXPECT_EQ(walk, 1);
}

// The search written out plainly, as a reference for the fast walk.
void PlainFindHintPair(const std::vector<HintGroup>& groups, Vector<int>& first, Vector<int>& second, int& walk,
                       const std::wstring& tableId) {
    std::vector<const CCompositePuzzlePiece*> f;
    std::vector<bool> table;
    for (const HintGroup& g : groups)
        if (!g.disabled) f.push_back(g.group);
    auto onTable = [&](const CCompositePuzzlePiece* g) {
        return g->GetOwnerId().empty() || g->GetOwnerId() == tableId;
    };
    std::vector<const CCompositePuzzlePiece*> asc = f, desc = f;
    std::stable_sort(asc.begin(), asc.end(), [&](const CCompositePuzzlePiece* x, const CCompositePuzzlePiece* y) {
        return x->GetCount() != y->GetCount() ? x->GetCount() < y->GetCount() : onTable(x) && !onTable(y);
    });
    std::stable_sort(desc.begin(), desc.end(), [&](const CCompositePuzzlePiece* x, const CCompositePuzzlePiece* y) {
        return x->GetCount() != y->GetCount() ? x->GetCount() > y->GetCount() : onTable(x) && !onTable(y);
    });
    first = second = Vector<int>(-1, -1);
    int k = walk;
    walk = -1;
    if (asc.size() < 2) return;
    const int n = int(asc.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        int s = k == -1 ? -1 : k % (n * n);
        for (int b = 0; b < n; ++b) {
            if (s > n) {
                s -= n;
                continue;
            }
            for (int a = 0; a < n; ++a) {
                --s;
                if (asc[a] == desc[b]) break;
                if (s >= 0) continue;
                if (!kesta::AreGroupsAdjacent(desc[b], asc[a])) continue;
                for (const CPuzzlePiecePtr& p : asc[a]->GetElements()) {
                    const int c = p->GetColumn(), r = p->GetRow();
                    const Vector<int> look[4] = {Vector<int>(c, r - 1), Vector<int>(c, r + 1), Vector<int>(c - 1, r),
                                                 Vector<int>(c + 1, r)};
                    for (const Vector<int>& cell : look)
                        if (desc[b]->FindPiece(cell.X, cell.Y)) {
                            first = Vector<int>(c, r);
                            second = cell;
                            walk = n * b + a + 1;
                            return;
                        }
                }
            }
        }
        k = -1;
    }
}

// Random arrangements: the fast walk gives exactly the plain search's pairs,
// press after press, from fresh and from stale walk positions.
TEST(HintSearch, MatchesThePlainSearchOnRandomBoards) {
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        const int cols = 2 + int(rng() % 7), rows = 2 + int(rng() % 6);
        // Grow groups by random joins of neighbouring cells.
        std::vector<int> label(cols * rows);
        for (int i = 0; i < cols * rows; ++i) label[i] = i;
        const int joins = int(rng() % (cols * rows));
        for (int j = 0; j < joins; ++j) {
            const int i = int(rng() % (cols * rows));
            const int n = (rng() % 2) ? i + 1 : i + cols;
            if (n >= cols * rows || (n == i + 1 && n % cols == 0)) continue;
            const int from = label[n], to = label[i];
            for (int& l : label)
                if (l == from) l = to;
        }
        std::vector<CCompositePuzzlePiecePtr> groups;
        std::vector<int> groupOf(cols * rows, -1);
        for (int i = 0; i < cols * rows; ++i) {
            int& g = groupOf[label[i]];
            if (g < 0) {
                g = int(groups.size());
                groups.push_back(new CCompositePuzzlePiece);
                groups.back()->SetOwnerId(rng() % 4 == 0 ? L"pocket" : (rng() % 2 ? L"table" : L""));
            }
            if (rng() % 9 == 0) continue;  // a hole: the piece lies in no group
            groups[g]->Add(CPuzzlePiecePtr(new CPuzzlePiece(i % cols, i / cols, Vector<float>())));
        }
        std::shuffle(groups.begin(), groups.end(), rng);
        std::vector<HintGroup> view;
        for (const CCompositePuzzlePiecePtr& g : groups) view.push_back(HintGroup{g.get(), rng() % 10 == 0});
        int fast = round % 3 == 0 ? int(rng() % 500) : -1, plain = fast;
        for (int press = 0; press < 8; ++press) {
            Vector<int> f1, s1, f2, s2;
            kesta::FindHintPair(view, f1, s1, fast, L"table");
            PlainFindHintPair(view, f2, s2, plain, L"table");
            ASSERT_EQ(Str(f1) + " " + Str(s1) + " " + std::to_string(fast),
                      Str(f2) + " " + Str(s2) + " " + std::to_string(plain))
                << "round " << round << " press " << press;
        }
    }
}

} // namespace
