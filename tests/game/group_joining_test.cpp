// Which groups join after a put, who survives, and that the survivor is
// placed so that no piece moves on the screen.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "game/group_joining.h"
#include "gui/widget.h"

using kesta::CCompositePuzzlePiece;
using kesta::CCompositePuzzlePiecePtr;
using kesta::CPuzzlePiece;
using kesta::CPuzzlePiecePtr;
using kesta::JoinGroup;
using velm::misc::Vector;

namespace {

const float kCell = 10.0f;

// Groups of pieces on a grid of 10-pixel cells, each shown by a plain widget.
class Table {
public:
    // A group of the given cells; its widget shows it at origin + shift, turned angle quarters.
    size_t Add(const std::vector<Vector<int> >& cells, Vector<float> shift = Vector<float>(), int angle = 0,
               const std::wstring& owner = L"table") {
        CCompositePuzzlePiecePtr g(new CCompositePuzzlePiece);
        for (const Vector<int>& c : cells)
            g->Add(CPuzzlePiecePtr(new CPuzzlePiece(c.X, c.Y, Vector<float>(c.X * kCell, c.Y * kCell))));
        g->SetAngleNumber(angle);
        g->SetOwnerId(owner);
        boost::intrusive_ptr<velm::gui::CWidget> w(new velm::gui::CWidget(L"", 0, 0));
        w->SetRotation(velm::misc::MatrixRotation(float(angle) * float(std::asin(1.0))));
        const Vector<float> o = g->GetOrigin();
        w->SetOffset(o.X + shift.X, o.Y + shift.Y);
        m_groups.push_back(g);
        m_widgets.push_back(w);
        return m_groups.size() - 1;
    }
    std::vector<JoinGroup> View() const {
        std::vector<JoinGroup> v;
        for (size_t i = 0; i < m_groups.size(); ++i) v.push_back(JoinGroup{m_widgets[i].get(), m_groups[i].get()});
        return v;
    }
    CCompositePuzzlePiece& Group(size_t i) { return *m_groups[i]; }
    velm::gui::CWidget& Widget(size_t i) { return *m_widgets[i]; }

private:
    std::vector<CCompositePuzzlePiecePtr> m_groups;
    std::vector<boost::intrusive_ptr<velm::gui::CWidget> > m_widgets;
};

std::vector<Vector<int> > Cells(std::initializer_list<Vector<int> > c) { return c; }

// The put group lies off its place by an error; joins are strict at the distance.
TEST(GroupJoining, JoinsOnlyCloserThanTheDistance) {
    struct Case {
        float dx, dy;
        bool joins;
    } cases[] = {
        {0, 0, true}, {4, 0, true}, {5, 0, false}, {-5, 0, false}, {0, 5, false},
        {3, 4, false},  // exactly 5 away diagonally
        {3, 3, true},   {-4, -2, true}, {40, 0, false},
    };
    for (const Case& c : cases) {
        Table t;
        t.Add(Cells({{0, 0}}));
        const size_t put = t.Add(Cells({{1, 0}}), Vector<float>(c.dx, c.dy));
        EXPECT_EQ(kesta::FindJoinCandidates(t.View(), put, 5.0f).size(), c.joins ? 1u : 0u)
            << "error " << c.dx << " " << c.dy;
    }
}

TEST(GroupJoining, OwnerAngleAndDisabledWidgetsNeverJoin) {
    {
        Table t;
        t.Add(Cells({{0, 0}}), Vector<float>(), 0, L"pocket");
        EXPECT_TRUE(kesta::FindJoinCandidates(t.View(), t.Add(Cells({{1, 0}})), 5.0f).empty());
    }
    {
        // Same place on the screen for the unturned pieces, but one group is turned.
        Table t;
        t.Add(Cells({{0, 0}}), Vector<float>(), 2);
        EXPECT_TRUE(kesta::FindJoinCandidates(t.View(), t.Add(Cells({{1, 0}})), 5.0f).empty());
    }
    {
        Table t;
        t.Widget(t.Add(Cells({{0, 0}}))).AddFlags(velm::gui::CBaseWidget::FlagDisabled);
        EXPECT_TRUE(kesta::FindJoinCandidates(t.View(), t.Add(Cells({{1, 0}})), 5.0f).empty());
    }
    {
        // Lying right but not grid neighbours (diagonal).
        Table t;
        t.Add(Cells({{0, 0}}));
        EXPECT_TRUE(kesta::FindJoinCandidates(t.View(), t.Add(Cells({{1, 1}})), 5.0f).empty());
    }
}

// Turned groups: the displacement is turned back before it is compared.
TEST(GroupJoining, TurnedGroupsJoinWhereTheTurnedPictureFits) {
    // Piece (1, 0) lies 10 pixels right of (0, 0) in the picture; turned n
    // quarters it lies that step turned on the screen.
    const Vector<int> steps[4] = {Vector<int>(10, 0), Vector<int>(0, 10), Vector<int>(-10, 0), Vector<int>(0, -10)};
    for (int angle = 0; angle < 4; ++angle)
        for (int err : {0, 3, 5, 6}) {
            Table t;
            const size_t left = t.Add(Cells({{0, 0}, {0, 1}}), Vector<float>(300, 200), angle);
            const size_t put = t.Add(Cells({{1, 0}}), Vector<float>(), angle);
            const Vector<int> target = t.Widget(left).LocalToParentPos(Vector<int>(0, 0)) + steps[angle];
            // The error lies along the screen's y axis whatever the turn.
            t.Widget(put).SetOffset(float(target.X), float(target.Y + err));
            EXPECT_EQ(kesta::FindJoinCandidates(t.View(), put, 5.0f).size(), err < 5 ? 1u : 0u)
                << "angle " << angle << " error " << err;
        }
}

TEST(GroupJoining, OnePutJoinsEveryFittingNeighbourInListOrder) {
    Table t;
    const size_t right = t.Add(Cells({{2, 0}, {2, 1}}));
    const size_t away = t.Add(Cells({{3, 0}}), Vector<float>(50, 0));  // not touching the put group anyway
    const size_t left = t.Add(Cells({{0, 0}}), Vector<float>(1, 1));
    const size_t below = t.Add(Cells({{1, 1}}), Vector<float>(0, 30));  // touching but out of place
    const size_t put = t.Add(Cells({{1, 0}}), Vector<float>(2, 0));
    (void)away;
    (void)below;
    EXPECT_EQ(kesta::FindJoinCandidates(t.View(), put, 5.0f), (std::vector<size_t>{right, left}));
}

TEST(GroupJoining, SurvivorIsTheLargerOrTheFixedGroup) {
    struct Case {
        std::vector<int> counts;  // [0] the put group, then the candidates
        int fixed;                // index of a fixed group, -1 none
        size_t survivor;
        std::vector<std::pair<size_t, size_t> > replaced;
    } cases[] = {
        {{1, 1}, -1, 0, {}},                   // a tie keeps the put group
        {{1, 3}, -1, 1, {{0, 1}}},             // the larger candidate takes over
        {{2, 3, 5, 4}, -1, 2, {{0, 1}, {1, 2}}},
        {{5, 1, 2}, 1, 1, {{0, 1}}},           // fixed wins over a larger put group
        {{1, 9, 2}, 2, 2, {{0, 1}, {1, 2}}},   // and over a larger survivor
        {{1, 1, 2, 9}, 1, 1, {{0, 1}}},        // a fixed survivor stays, whatever comes later
    };
    for (const Case& c : cases) {
        Table t;
        for (size_t i = 0; i < c.counts.size(); ++i) {
            std::vector<Vector<int> > cells;
            for (int k = 0; k < c.counts[i]; ++k) cells.push_back(Vector<int>(int(i), k));
            t.Add(cells);
            if (int(i) == c.fixed) t.Group(i).SetFlags(kesta::GroupFixed | kesta::GroupFrameComplete);
        }
        std::vector<size_t> candidates;
        for (size_t i = 1; i < c.counts.size(); ++i) candidates.push_back(i);
        std::vector<std::pair<size_t, size_t> > replaced;
        const size_t s = kesta::ChooseSurvivor(t.View(), 0, candidates,
                                               [&](size_t a, size_t b) { replaced.push_back(std::make_pair(a, b)); });
        EXPECT_EQ(s, c.survivor);
        EXPECT_EQ(replaced, c.replaced);
        // Every group but the survivor is left to merge.
        std::vector<size_t> all = candidates;
        all.push_back(s);
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
    }
}

// After the merge the survivor's new origin is the union's; its widget is
// moved so that every piece stays on its pixel, turned or not.
TEST(GroupJoining, MergedOffsetKeepsEveryPieceOnTheScreen) {
    for (int angle = 0; angle < 4; ++angle) {
        Table t;
        const size_t survivor = t.Add(Cells({{1, 1}, {2, 1}}), Vector<float>(400, 300), angle);
        const size_t other = t.Add(Cells({{0, 0}, {0, 1}, {1, 0}}), Vector<float>(), angle);
        // The other group lies joined up with the survivor: where the survivor would show its origin.
        const Vector<float> d = t.Group(other).GetOrigin() - t.Group(survivor).GetOrigin();
        const Vector<int> at = t.Widget(survivor).LocalToParentPos(Vector<int>(int(d.X), int(d.Y)));
        t.Widget(other).SetOffset(float(at.X), float(at.Y));
        auto screen = [](const CPuzzlePiecePtr& p, const velm::gui::CBaseWidget& w, const Vector<float>& origin) {
            const Vector<float> local = p->GetPosition() - origin;
            return w.LocalToParentPos(Vector<int>(int(local.X), int(local.Y)));
        };
        std::vector<Vector<int> > before;
        for (size_t g : {survivor, other})
            for (const CPuzzlePiecePtr& p : t.Group(g).GetElements())
                before.push_back(screen(p, t.Widget(g), t.Group(g).GetOrigin()));

        const std::vector<JoinGroup> view = t.View();
        const Vector<int> offset = kesta::MergedOffset(view[survivor], {&t.Group(other)});
        for (const CPuzzlePiecePtr& p : t.Group(other).GetElements()) t.Group(survivor).Add(p);
        t.Widget(survivor).SetOffset(float(offset.X), float(offset.Y));

        std::vector<Vector<int> > after;
        for (const CPuzzlePiecePtr& p : t.Group(survivor).GetElements())
            after.push_back(screen(p, t.Widget(survivor), t.Group(survivor).GetOrigin()));
        ASSERT_EQ(after.size(), before.size());
        // The survivor's own pieces come first in both lists, then the other group's.
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_LE(std::abs(after[i].X - before[i].X), 1) << "angle " << angle << " piece " << i;
            EXPECT_LE(std::abs(after[i].Y - before[i].Y), 1) << "angle " << angle << " piece " << i;
        }
    }
}

TEST(GroupJoining, UnionParticleCountAndConnectionSound) {
    // amount = 0.001 * 100 * 100 * pieces / groups
    EXPECT_EQ(kesta::UnionParticleCount(0.001f, 100, 100, 4, 2, 0, 100), 20);
    EXPECT_EQ(kesta::UnionParticleCount(0.001f, 100, 100, 4, 2, 10, 5), 10);    // bounds in either order
    EXPECT_EQ(kesta::UnionParticleCount(0.001f, 100, 100, 1, 50, 3, 10), 3);    // lower bound
    EXPECT_EQ(kesta::UnionParticleCount(0.001f, 100, 100, 100, 1, 3, 50), 50);  // last join: clamped
    EXPECT_EQ(kesta::UnionParticleCount(1.0f, 100, 100, 2, 0, 0, 0), 0);        // no groups left reads as one
    EXPECT_EQ(kesta::ConnectionSound(0), L"");
    EXPECT_EQ(kesta::ConnectionSound(1), L"");
    EXPECT_EQ(kesta::ConnectionSound(2), L"element_connection_low");
    EXPECT_EQ(kesta::ConnectionSound(3), L"element_connection_med");
    EXPECT_EQ(kesta::ConnectionSound(5), L"element_connection_med");
    EXPECT_EQ(kesta::ConnectionSound(6), L"element_connection_high");
}

} // namespace
