// The puzzle model: containers and their cached boxes, groups, pieces' pixel
// tests, and the puzzle's lifecycle.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/puzzle.h"
#include "graphics/ddraw_fixture.h"
#include "lua/lua_host.h"
#include "puzzle_test_pieces.h"
#include "support/test_support.h"

using kesta::CCompositePuzzlePiece;
using kesta::CCompositePuzzlePiecePtr;
using kesta::CPuzzle;
using kesta::CPuzzlePiecePtr;
using kesta::CPuzzleState;
using velm::graphics::CSurface;
using velm::misc::Vector;

namespace {

// Renders a vector as "X Y" through std::to_string, so float parts carry six decimals; float
// expectations therefore go through Str of a float Vector rather than a literal.
template <class T>
std::string Str(const Vector<T>& v) {
    return std::to_string(v.X) + " " + std::to_string(v.Y);
}

// Each test gets its own PieceMaker, whose Make takes a grid column and row, a pixel position, and
// an image width and height, as the box arithmetic below bears out.
class PuzzleModel : public ::testing::Test {
protected:
    puzzletest::PieceMaker maker;
};

TEST_F(PuzzleModel, EmptyGroupHasZeroBoxesAndNoPieces) {
    // A default-built group has zero boxes, all three dirty flags set and an edge-piece container
    // that exists but is empty.
    CCompositePuzzlePiece g;
    EXPECT_EQ(Str(g.GetGridOrigin()), "0 0");
    EXPECT_EQ(Str(g.GetGridSize()), "0 0");
    EXPECT_EQ(Str(g.GetOrigin()), Str(Vector<float>(0, 0)));
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(0, 0)));
    // Cells on both sides of the origin, negative ones included, must all miss.
    for (int c = -1; c < 2; ++c)
        for (int r = -1; r < 2; ++r) EXPECT_FALSE(g.FindPiece(c, r));
    EXPECT_FALSE(g.HitTest(0, 0));
    EXPECT_EQ(g.GetAngleNumber(), 0);
    EXPECT_EQ(g.GetFlags(), 0);
    EXPECT_TRUE(g.IsEdgePiecesDirty() && g.IsColorDirty() && g.IsAreaDirty());
    EXPECT_EQ(g.GetColor().Alpha, 255);
    ASSERT_TRUE(g.GetEdgePieces());
    EXPECT_EQ(g.GetEdgePieces()->GetCount(), 0u);
}

TEST_F(PuzzleModel, GroupBoxesCoverItsPieces) {
    CCompositePuzzlePiece g;
    CPuzzlePiecePtr a = maker.Make(2, 1, 100.0f, 50.0f, 60, 50);
    CPuzzlePiecePtr b = maker.Make(3, 1, 140.0f, 45.0f, 60, 50);
    g.Add(a);
    g.Add(b);
    // The grid box spans the columns 2..3 and the single row 1, so its size is 2 by 1.
    EXPECT_EQ(Str(g.GetGridOrigin()), "2 1");
    EXPECT_EQ(Str(g.GetGridSize()), "2 1");
    // The pixel box runs from x 100 to 140 + 60 = 200 and from y 45 to 50 + 50 = 100, giving the
    // origin (100, 45) and the size (100, 55).
    EXPECT_EQ(Str(g.GetOrigin()), Str(Vector<float>(100, 45)));
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(100, 55)));
    EXPECT_EQ(g.FindPiece(3, 1), b);
    EXPECT_EQ(g.FindPiece(2, 1), a);
    EXPECT_FALSE(g.FindPiece(4, 1));
    EXPECT_FALSE(g.FindPiece(2, 0));
    EXPECT_FALSE(g.FindPiece(1, 1));

    // A piece up and left of the others moves the origin and grows the size.
    g.Add(maker.Make(0, 3, -10.5f, 200.0f, 20, 20));
    // Column 0 and row 3 widen the grid box to columns 0..3 and rows 1..3, which is 4 by 3.
    EXPECT_EQ(Str(g.GetGridOrigin()), "0 1");
    EXPECT_EQ(Str(g.GetGridSize()), "4 3");
    // The new piece spans x -10.5..9.5 and y 200..220, so the box runs x -10.5..200 (210.5 wide)
    // and y 45..220 (175 high).
    EXPECT_EQ(Str(g.GetOrigin()), Str(Vector<float>(-10.5f, 45)));
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(210.5f, 175)));
}

TEST_F(PuzzleModel, CachesFollowTheDirtyFlags) {
    CCompositePuzzlePiece g;
    CPuzzlePiecePtr a = maker.Make(0, 0, 0.0f, 0.0f, 10, 10);
    CPuzzlePiecePtr b = maker.Make(1, 0, 10.0f, 0.0f, 10, 10);
    CPuzzlePiecePtr stranger = maker.Make(5, 5, 50.0f, 50.0f, 10, 10);
    g.Add(a);
    g.Add(b);
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(20, 10)));
    // Clearing the flags by hand makes the following reads come from the cached boxes and not from
    // the pieces.
    g.SetEdgePiecesDirty(false);
    g.SetColorDirty(false);
    g.SetAreaDirty(false);

    // Moving a piece does not mark the group: the cached box stays.
    b->SetPosition(Vector<float>(30.0f, 0.0f));
    // The stranger is not in the group, so the count stays at 2 and no flag is set again.
    g.Remove(stranger);
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(20, 10))) << "removing a stranger must not dirty the caches";
    EXPECT_FALSE(g.IsEdgePiecesDirty());
    EXPECT_EQ(g.GetCount(), 2u);

    // SetDirty raises every flag; the next GetSize recomputes from b, now at x 30, so the width
    // becomes 30 + 10 = 40.
    g.SetDirty();
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(40, 10)));
    EXPECT_TRUE(g.IsEdgePiecesDirty() && g.IsColorDirty() && g.IsAreaDirty());

    g.Remove(a);
    // Only b remains, at column 1 and x 30, so both origins follow it alone.
    EXPECT_EQ(Str(g.GetGridOrigin()), "1 0");
    EXPECT_EQ(Str(g.GetOrigin()), Str(Vector<float>(30, 0)));
    g.Clear();
    EXPECT_EQ(g.GetCount(), 0u);
    EXPECT_EQ(Str(g.GetGridSize()), "0 0");
}

TEST_F(PuzzleModel, ContainerKeepsOrderAndCountsReferences) {
    // Each piece starts with one reference, held by the test's pointer.
    CPuzzlePiecePtr a = maker.Make(0, 0, 0, 0, 4, 4), b = maker.Make(1, 0, 4, 0, 4, 4), c = maker.Make(2, 0, 8, 0, 4, 4);
    {
        kesta::CPieceContainer list;
        list.Add(a);
        list.Add(b);
        list.Add(c);
        // The container holds its own reference, which raises a's count from 1 to 2.
        EXPECT_EQ(a->GetRefCount(), 2);
        list.Remove(b);
        ASSERT_EQ(list.GetCount(), 2u);
        // Removal closes the gap and keeps the order of the remaining elements.
        EXPECT_EQ(list.GetAt(0), a);
        EXPECT_EQ(list.GetAt(1), c);
        EXPECT_EQ(b->GetRefCount(), 1);

        boost::intrusive_ptr<kesta::CPieceContainer> copy(new kesta::CPieceContainer(list));
        EXPECT_EQ(copy->GetRefCount(), 1) << "a copy starts its own count";
        EXPECT_EQ(copy->GetCount(), 2u);
        EXPECT_EQ(copy->GetAt(1), c);
        // The copy holds a at column 0 and c at column 2, so its grid box spans three columns even
        // though b is gone.
        EXPECT_EQ(Str(copy->GetGridSize()), "3 1");
        // The copy takes its own reference to each element, so a is held by the test, the list and
        // the copy.
        EXPECT_EQ(a->GetRefCount(), 3);
    }
    // When the scope ends, both containers are destroyed and a falls back to the test's single
    // reference.
    EXPECT_EQ(a->GetRefCount(), 1) << "containers release their elements";
    EXPECT_EQ(c->GetRefCount(), 1);
}

TEST_F(PuzzleModel, PuzzleBoxAndFindComposite) {
    // The puzzle is built with a null state pointer.
    CPuzzle puzzle(kesta::CPuzzleStatePtr(), false);
    EXPECT_EQ(Str(puzzle.GetGridSize()), "0 0");
    EXPECT_FALSE(puzzle.FindComposite(0, 0));
    CCompositePuzzlePiecePtr left(new CCompositePuzzlePiece), right(new CCompositePuzzlePiece);
    left->Add(maker.Make(1, 2, 0, 0, 4, 4));
    left->Add(maker.Make(1, 3, 0, 4, 4, 4));
    right->Add(maker.Make(4, 1, 0, 0, 4, 4));
    puzzle.Add(left);
    puzzle.Add(right);
    // The groups' cells (1, 2), (1, 3) and (4, 1) give the grid box columns 1..4 and rows 1..3,
    // which is 4 by 3.
    EXPECT_EQ(Str(puzzle.GetGridOrigin()), "1 1");
    EXPECT_EQ(Str(puzzle.GetGridSize()), "4 3");
    EXPECT_EQ(puzzle.FindComposite(1, 2), left);
    EXPECT_EQ(puzzle.FindComposite(4, 1), right);
    EXPECT_FALSE(puzzle.FindComposite(1, 3)) << "a group is found by its grid origin only";
    EXPECT_FALSE(puzzle.FindComposite(5, 1));
    EXPECT_FALSE(puzzle.FindComposite(0, 2));
}

// Alpha: opaque only at (1, 1) and (3, 2) of a 4 x 3 image.
bool Sparse(int x, int y) { return (x == 1 && y == 1) || (x == 3 && y == 2); }

// The piece hit-tested through a mask of its image, the image's pixels then cleared: the
// tests must give what the pixels gave.
CPuzzlePiecePtr Masked(CPuzzlePiecePtr p) {
    // The mask is built from the piece image's pixel buffer, which is then zeroed. The width is
    // widened to size_t before the multiply.
    CSurface* s = p->GetImageSurface(kesta::CPuzzlePiece::ImagePiece);
    p->SetHitMask(s->GetBuffer(), s->GetWidth(), s->GetHeight());
    std::fill(s->GetBuffer(), s->GetBuffer() + size_t(s->GetWidth()) * s->GetHeight(), 0u);
    return p;
}

TEST_F(PuzzleModel, PieceHitTestReadsThePieceImage) {
    CPuzzlePiecePtr p = maker.Make(0, 0, 10.5f, 20.0f, 4, 3, Sparse);
    EXPECT_EQ(Str(p->GetSize()), "4 3");
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {
        {10, 21, false},  // left of position.x
        {11, 21, true},   // 11 - trunc(10.5) = column 1
        {12, 21, false},
        {13, 22, true},   // column 3, row 2
        {14, 22, false},  // inside the half-open box, but column 4 is past the image
        {15, 22, false},  // right edge
        {11, 23, false},  // bottom edge
        {11, 19, false},
    };
    // Every case runs against both the image-backed piece and a masked copy, so the two paths must
    // agree.
    for (const CPuzzlePiecePtr& q : {p, Masked(maker.Make(0, 0, 10.5f, 20.0f, 4, 3, Sparse))})
        for (const Case& c : cases) EXPECT_EQ(q->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    // A piece with no image has a zero size and never hits, at a point or in a rectangle.
    CPuzzlePiecePtr bare(new kesta::CPuzzlePiece(0, 0, Vector<float>(0, 0)));
    EXPECT_EQ(Str(bare->GetSize()), "0 0");
    EXPECT_FALSE(bare->HitTest(0, 0));
    EXPECT_FALSE(bare->IsOpaqueInRect(0, 0, 10, 10));
}

TEST_F(PuzzleModel, PieceOpaqueInRect) {
    CPuzzlePiecePtr p = maker.Make(0, 0, 10.0f, 20.0f, 4, 3, Sparse);
    struct Case {
        int x, y, w, h;
        bool opaque;
    } cases[] = {
        {0, 0, 10, 100, false},      // wholly left: nothing tested
        {0, 0, 100, 20, false},      // wholly above
        {10, 20, 4, 3, true},        // the whole image
        {10, 20, 1, 3, false},       // column 0 only: transparent
        {11, 21, 1, 1, true},
        {12, 20, 1, 3, false},
        {13, 22, 1000, 1000, true},  // clipped to the image
        {5, 15, 7, 7, true},         // starts outside, reaches (1, 1)
        {11, 22, 2, 1, false},
        {-2000000000, -2000000000, 2100000000, 2100000000, true},  // no wrap-around
        {10, 20, 0, 3, false},
        {10, 20, -5, 3, false},
    };
    // (11, 22, 2, 1) covers image columns 1 and 2 of row 2, both transparent, since row 2 is
    // opaque only at column 3.
    for (const CPuzzlePiecePtr& q : {p, Masked(maker.Make(0, 0, 10.0f, 20.0f, 4, 3, Sparse))})
        for (const Case& c : cases)
            EXPECT_EQ(q->IsOpaqueInRect(c.x, c.y, c.w, c.h), c.opaque) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST_F(PuzzleModel, PixelBufferIsReadFromTheSurfaceOnce) {
    // The surface is backed by a real A8R8G8B8 DirectDraw surface, so the test is stopped when no
    // DirectDraw object can be had.
    fixtures::DirectDraw dd;
    ASSERT_TRUE(dd.Get());
    CSurface* s = maker.Surface(4, 3);
    s->SetDirectDrawSurface(dd.Make(4, 3, CSurface::PF_A8R8G8B8));
    ASSERT_TRUE(s->IsValid());
    s->CreateBuffer();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) s->GetBuffer()[y * 4 + x] = Sparse(x, y) ? 0xFF000000u : 0x00FFFFFFu;
    s->CommitBits();
    s->DropBuffer();

    CPuzzlePiecePtr p(new kesta::CPuzzlePiece(0, 0, Vector<float>(0, 0)));
    p->AddImage(s, kesta::CPuzzlePiece::ImagePiece);
    // This first test has to bring the pixels back from the surface into a buffer.
    EXPECT_TRUE(p->HitTest(1, 1));
    ASSERT_TRUE(s->HasBuffer()) << "the buffer stays for later tests";
    uint32_t* buffer = s->GetBuffer();
    EXPECT_FALSE(p->HitTest(0, 0));
    EXPECT_TRUE(p->IsOpaqueInRect(3, 2, 1, 1));
    // An unchanged buffer pointer shows that the later tests reuse the buffer rather than reading
    // the surface again.
    EXPECT_EQ(s->GetBuffer(), buffer);
    p.reset();
}

TEST_F(PuzzleModel, GroupHitTestInGroupCoordinates) {
    CCompositePuzzlePiece g;
    // Hit points are taken relative to the group origin (100, 50), so group x 5 is x 2 of the
    // second piece, which sits at 103.
    g.Add(maker.Make(0, 0, 100.0f, 50.0f, 4, 3, Sparse));
    g.Add(maker.Make(1, 0, 103.0f, 50.0f, 4, 3, [](int x, int y) { return x == 2 && y == 0; }));
    EXPECT_EQ(Str(g.GetSize()), Str(Vector<float>(7, 3)));
    EXPECT_TRUE(g.HitTest(1, 1));   // first piece (1, 1)
    EXPECT_TRUE(g.HitTest(5, 0));   // second piece (2, 0)
    EXPECT_TRUE(g.HitTest(3, 2));   // first piece (3, 2)
    EXPECT_FALSE(g.HitTest(0, 0));
    // The box covers x 100..107, or group x 0..6, so x 7 lies outside it.
    EXPECT_FALSE(g.HitTest(7, 0));  // right edge of the box
    EXPECT_FALSE(g.HitTest(-1, 1));
    EXPECT_FALSE(g.HitTest(1, 3));
}

// A main script host whose "game.GetDataTime" stamps a fixed date and counts calls.
class StampingHost {
public:
    // The host is named "main", the one UpdateLastPlayDate calls into. The script keeps a global
    // call counter and fills the date table it is given.
    StampingHost() : lua(L"main", false) {
        EXPECT_TRUE(lua.Run("calls = 0 game = {} function game.GetDataTime(t) calls = calls + 1 "
                            "t.wYear = 2031 t.wMonth = 7 t.wDay = 9 t.wHour = 8 t.wMinute = 30 t.wSecond = 5 end"));
    }
    int Calls() {
        // The counter is read through the Lua stack and popped again, so the stack stays balanced.
        lua_getglobal(lua.GetState(), "calls");
        int n = int(lua_tonumber(lua.GetState(), -1));
        lua_pop(lua.GetState(), 1);
        return n;
    }
    velm::lua::CLua lua;
};

TEST_F(PuzzleModel, ClearStampsThePlayDateOnlyWithGroups) {
    StampingHost host;
    // The state is shared by both puzzles below, so the date written by the second puzzle can be
    // read after it is gone.
    kesta::CPuzzleStatePtr state(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    {
        CPuzzle empty(state, false);
        empty.Clear();
    }
    EXPECT_EQ(host.Calls(), 0) << "a puzzle without groups neither stamps nor writes";
    EXPECT_EQ(state->GetGameState().LastPlayDate.wYear, 0);
    {
        CPuzzle puzzle(state, false);
        maker.Cut(puzzle, 2, 1);
        // Clearing a puzzle that has groups calls the script once and writes its year into the
        // shared state.
        puzzle.Clear();
        EXPECT_EQ(puzzle.GetCount(), 0u);
        EXPECT_EQ(host.Calls(), 1);
        EXPECT_EQ(state->GetGameState().LastPlayDate.wYear, 2031);
        // The puzzle is cut again and left with groups, so its destructor has groups to clear.
        maker.Cut(puzzle, 1, 1);
    }
    EXPECT_EQ(host.Calls(), 2) << "releasing a puzzle with groups clears it";
}

TEST_F(PuzzleModel, CloneHasAFreshStateWithoutSaveName) {
    kesta::CPuzzleStatePtr state(new CPuzzleState(velm::core::CSettingsGroup::GetEmpty()));
    state->SetSaveFileName(L"save1.xml");
    state->SetImageId(L"sea");
    state->GetGameState().PlayTime = 12.5f;
    CPuzzle original(state, false);
    EXPECT_EQ(original.GetState(), state);
    maker.Cut(original, 2, 2);
    kesta::CPuzzlePtr clone = original.Clone();
    // The clone has its own state object. The image id and play time are copied, while the save
    // name is left empty.
    EXPECT_NE(clone->GetState(), state);
    EXPECT_TRUE(clone->GetState()->GetSaveFileName().empty());
    EXPECT_EQ(clone->GetState()->GetImageId(), L"sea");
    EXPECT_EQ(clone->GetState()->GetGameState().PlayTime, 12.5f);
    // The clone carries no groups, picture file or description path, and the original keeps its
    // save name.
    EXPECT_EQ(clone->GetCount(), 0u);
    EXPECT_TRUE(clone->GetPictureFile().empty() && clone->GetDescriptionPath().empty());
    EXPECT_EQ(state->GetSaveFileName(), L"save1.xml");
}

} // namespace
