/*
 * Tests a tree of timers driven by a CTimeManager: each Update reads a microsecond clock, and the
 * elapsed milliseconds flow down from the root, scaled by each timer's speed factor and stopped
 * below any paused timer. Most tests inject a clock moved by hand through the TimerTest fixture,
 * and one uses the system clock. The rest cover id lookups and refused duplicates, removing whole
 * subtrees, holds that keep removed timers readable, cloning, precision over long runs and counter
 * wrap. They also cover the wrapper and reference types that end or find timers by liveness and
 * serial.
 */
#include "core/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "support/test_support.h"

using velm::core::CTimeManager;
using velm::core::CTimer;
using velm::core::CTimerWrapper;

namespace {

// A clock the test moves by hand, in microseconds.
struct FakeClock {
    // Shared so the clock function given to the manager sees later advances; it starts at 5000000
    // µs, yet manager time still starts at 0.
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(5000000);
    CTimeManager::Clock Function() const
    {
        // The lambda captures its own copy of the shared pointer, so it stays valid even if it
        // outlives this FakeClock.
        auto p = now;
        return [p] { return *p; };
    }
    // Milliseconds become whole microseconds, truncated: 0.25 ms becomes 250.
    void AdvanceMs(double ms) { *now += static_cast<std::int64_t>(ms * 1000.0); }
};

class TimerTest : public ::testing::Test {
protected:
    FakeClock clock;
    // Declared after clock, so the clock already exists when the manager is built from it; members
    // are initialised in declaration order.
    CTimeManager manager{clock.Function()};
    // Advances the clock and runs one frame.
    void Frame(double ms)
    {
        clock.AdvanceMs(ms);
        manager.Update();
    }
};

} // namespace

// Time is measured from the manager's creation, not from the clock's first reading, and the frame
// delta covers only the last frame (17).
TEST_F(TimerTest, TimeStartsAtZeroAndFollowsTheClock)
{
    EXPECT_EQ(manager.GetTime(), 0.0f);
    CTimer* t = manager.AttachTimer(L"t", nullptr);
    Frame(16);
    Frame(17);
    EXPECT_FLOAT_EQ(manager.GetTime(), 33.0f);
    EXPECT_FLOAT_EQ(t->GetTime(), 33.0f);
    EXPECT_FLOAT_EQ(t->GetFrameDelta(), 17.0f);
    // A null parent attaches the timer under the manager's root.
    EXPECT_EQ(t->GetParent(), manager.GetRoot());
}

// Each timer runs at its own factor times its parent's effective speed: 2, then 2 × 0.5 = 1, then
// 1 × 3 = 3, so 100 ms of clock gives 200, 100 and 300.
TEST_F(TimerTest, SpeedFactorsMultiplyDownTheTree)
{
    CTimer* parent = manager.AttachTimer(L"parent", nullptr);
    CTimer* child = parent->AttachTimer(L"child");
    CTimer* grandchild = child->AttachTimer(L"grandchild");
    parent->SetK(2.0f);
    child->SetK(0.5f);
    grandchild->SetK(3.0f);
    Frame(100);
    EXPECT_DOUBLE_EQ(parent->GetTimeExact(), 200.0);
    EXPECT_DOUBLE_EQ(child->GetTimeExact(), 100.0);  // 2 * 0.5: real speed
    EXPECT_DOUBLE_EQ(grandchild->GetTimeExact(), 300.0);
    EXPECT_FLOAT_EQ(grandchild->GetFrameDelta(), 300.0f);
}

// Pause(true) adds a pause and Pause(false) removes one, never going below 0; a timer with any
// pauses gets no time and passes none to its children.
TEST_F(TimerTest, PausesNestAndFreezeDescendants)
{
    CTimer* parent = manager.AttachTimer(L"parent", nullptr);
    CTimer* child = parent->AttachTimer(L"child");
    parent->Pause(false);  // unpaused: stays at 0
    EXPECT_FALSE(parent->IsPaused());
    EXPECT_EQ(parent->GetPauseCount(), 0);
    Frame(10);
    parent->Pause(true);
    parent->Pause(true);
    Frame(10);
    EXPECT_FLOAT_EQ(parent->GetTime(), 10.0f);
    EXPECT_FLOAT_EQ(child->GetTime(), 10.0f);
    EXPECT_EQ(parent->GetFrameDelta(), 0.0f);
    EXPECT_EQ(child->GetFrameDelta(), 0.0f);  // not paused itself, but fed nothing
    EXPECT_FALSE(child->IsPaused());
    parent->Pause(false);
    Frame(10);
    // Two pauses were taken, so releasing one leaves it paused.
    EXPECT_TRUE(parent->IsPaused());
    EXPECT_FLOAT_EQ(child->GetTime(), 10.0f);
    parent->Pause(false);
    Frame(10);
    // The child resumes only once both pauses are lifted: 10 from before plus 10 now.
    EXPECT_FLOAT_EQ(child->GetTime(), 20.0f);
}

// Clock time that passes while the root is paused is skipped, not delivered on unpause: 100 + 20 =
// 120.
TEST_F(TimerTest, RootPauseSkipsThePausedSpan)
{
    CTimer* t = manager.AttachTimer(L"t", nullptr);
    Frame(100);
    manager.Pause(true);
    clock.AdvanceMs(5000);  // no updates while paused
    manager.Pause(false);
    Frame(20);
    EXPECT_FLOAT_EQ(t->GetTime(), 120.0f);
    EXPECT_FLOAT_EQ(t->GetFrameDelta(), 20.0f);

    // Updates while paused feed nothing, and a nested root pause counts once lifted.
    manager.Pause(true);
    manager.Pause(true);
    Frame(50);
    manager.Pause(false);
    clock.AdvanceMs(70);
    manager.Pause(false);
    Frame(5);
    // The 50 ms frame under the double pause and the 70 ms while one pause remained are both lost,
    // leaving 120 + 5 = 125.
    EXPECT_FLOAT_EQ(t->GetTime(), 125.0f);
}

// A second timer with the same non-empty id is refused with nullptr and exactly one logged warning
// on the core channel; once the first is removed, the id is free again.
TEST_F(TimerTest, DuplicateIdsAreRefusedWithAWarning)
{
    testsupport::LogCapture log;
    CTimer* first = manager.AttachTimer(L"x", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.AttachTimer(L"x", nullptr), nullptr);
    auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].channel, L"core");
    EXPECT_EQ(records[0].level, 20);
    EXPECT_EQ(records[0].text, L"Timer with id=\"x\" already exist!");
    manager.RemoveTimer(first);
    EXPECT_NE(manager.AttachTimer(L"x", nullptr), nullptr);
    // Unnamed timers never collide.
    EXPECT_NE(manager.AttachTimer(L"", nullptr), nullptr);
    EXPECT_NE(manager.AttachTimer(L"", nullptr), nullptr);
}

// Manager lookups search the whole tree, while GetChildTimer checks direct children only; the
// empty id never matches, so it cannot reach the root or unnamed timers.
TEST_F(TimerTest, LookupsByIdIgnoreTheEmptyId)
{
    CTimer* a = manager.AttachTimer(L"a", nullptr);
    CTimer* b = a->AttachTimer(L"b");
    EXPECT_EQ(manager.GetTimer(L"a"), a);
    EXPECT_EQ(manager.GetTimer(L"b"), b);
    EXPECT_EQ(a->GetChildTimer(L"b"), b);
    EXPECT_EQ(manager.GetTimer(L""), nullptr);  // not the root
    EXPECT_EQ(manager.GetTimer(L"missing"), nullptr);
    EXPECT_EQ(a->GetChildTimer(L""), nullptr);
    // b is a's child, not the root's, so the root's direct lookup misses it.
    EXPECT_EQ(manager.GetRoot()->GetChildTimer(L"b"), nullptr);
}

// Destroy removes a timer together with all its descendants: b and c go, leaving a and its unnamed
// child.
TEST_F(TimerTest, RemovingATimerRemovesItsSubtree)
{
    size_t base = manager.GetTimerCount();
    CTimer* a = manager.AttachTimer(L"a", nullptr);
    CTimer* b = a->AttachTimer(L"b");
    b->AttachTimer(L"c");
    a->AttachTimer(L"");
    EXPECT_EQ(manager.GetTimerCount(), base + 4);
    b->Destroy();
    EXPECT_EQ(manager.GetTimerCount(), base + 2);
    EXPECT_EQ(manager.GetTimer(L"c"), nullptr);
    EXPECT_EQ(a->GetChildTimer(L"b"), nullptr);
    EXPECT_EQ(a->GetChildren().size(), 1u);
    manager.RemoveTimer(a);
    EXPECT_EQ(manager.GetTimerCount(), base);
    // RemoveTimer ignores a pointer that is not a registered timer, even one that points at some
    // other object.
    manager.RemoveTimer(a);  // no longer registered: ignored
    int local = 0;
    manager.RemoveTimer(reinterpret_cast<CTimer*>(&local));
    EXPECT_EQ(manager.GetTimerCount(), base);
}

// Removing a timer frees every unheld timer of its subtree, and none is read
// once it may be freed: this program overwrites freed memory.
TEST_F(TimerTest, RemovingASubtreeReadsNoFreedTimer)
{
    // parent: the index of an earlier node, or -1 for the timer removed.
    struct Node { int parent; const wchar_t* id; bool held; };
    struct Case { const char* name; std::vector<Node> nodes; };
    // Nodes are listed in build order, so a parent index always refers to a timer already made.
    const std::vector<Case> cases = {
        {"named children", {{-1, L"a", false}, {-1, L"b", false}, {-1, L"c", false}}},
        {"named and unnamed children", {{-1, L"", false}, {-1, L"a", false}, {-1, L"", false}, {-1, L"b", false}}},
        {"grandchildren", {{-1, L"a", false}, {0, L"a1", false}, {0, L"a2", false}, {-1, L"b", false}, {3, L"b1", false}}},
        {"a held child among unheld ones", {{-1, L"a", false}, {-1, L"b", true}, {1, L"b1", false}, {-1, L"c", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t base = manager.GetTimerCount();
        CTimer* top = manager.AttachTimer(L"top", nullptr);
        ASSERT_NE(top, nullptr);
        std::vector<CTimer*> made;
        for (const Node& n : c.nodes) {
            CTimer* t = (n.parent < 0 ? top : made[static_cast<size_t>(n.parent)])->AttachTimer(n.id);
            ASSERT_NE(t, nullptr);
            // A held timer survives removal as a removed timer until its holder releases it.
            if (n.held) t->Hold();
            made.push_back(t);
        }
        top->Destroy();
        EXPECT_EQ(manager.GetTimerCount(), base);
        for (size_t i = 0; i < made.size(); ++i) {
            // Only held timers may still be allocated here, so only they are read and released.
            if (!c.nodes[i].held) continue;
            EXPECT_TRUE(made[i]->IsRemoved());
            CTimer::Release(made[i]);
        }
        // Their ids are free again.
        for (const wchar_t* id : {L"top", L"a", L"b", L"a1"}) {
            CTimer* again = manager.AttachTimer(id, nullptr);
            EXPECT_NE(again, nullptr);
            manager.RemoveTimer(again);
        }
        EXPECT_EQ(manager.GetTimerCount(), base);
    }
}

// A holder outside the tree (a script object) keeps a removed timer readable:
// cut loose from its manager and tree, it is freed by its last release.
TEST_F(TimerTest, AHeldTimerRemovedWithItsParentIsCutLoose)
{
    // child is held twice and needs two releases before it is freed.
    size_t base = manager.GetTimerCount();
    CTimer* parent = manager.AttachTimer(L"p", nullptr);
    CTimer* child = parent->AttachTimer(L"c");
    CTimer* grandchild = child->AttachTimer(L"g");
    child->Hold();
    child->Hold();
    grandchild->Hold();
    parent->Destroy();
    EXPECT_EQ(manager.GetTimerCount(), base);
    for (CTimer* t : {child, grandchild}) {
        EXPECT_TRUE(t->IsRemoved());
        EXPECT_FALSE(CTimeManager::IsLiveTimer(t));
        EXPECT_EQ(t->GetManager(), nullptr);
        EXPECT_EQ(t->GetParent(), nullptr);
        EXPECT_TRUE(t->GetChildren().empty());
        // A removed timer refuses new children and cloning.
        EXPECT_EQ(t->AttachTimer(L"more"), nullptr);
        EXPECT_EQ(t->Clone(nullptr), nullptr);
        t->Destroy();  // nothing left to remove
    }
    EXPECT_EQ(child->GetChildTimer(L"g"), nullptr);
    // Their ids are free again, and the next frame reaches none of them.
    CTimer* again = manager.AttachTimer(L"c", nullptr);
    ASSERT_NE(again, nullptr);
    Frame(10);
    // child was cut loose before this frame and stays at 0, while the new c receives the 10 ms.
    EXPECT_EQ(child->GetTime(), 0.0f);
    EXPECT_EQ(again->GetTime(), 10.0f);
    CTimer::Release(grandchild);
    CTimer::Release(child);
    EXPECT_TRUE(child->IsRemoved());  // one hold is left
    CTimer::Release(child);

    // Holds on a live timer leave it to the tree.
    again->Hold();
    // Releasing the last hold on a live timer neither frees nor removes it; the tree still owns
    // it.
    CTimer::Release(again);
    EXPECT_TRUE(CTimeManager::IsLiveTimer(again));
    EXPECT_FALSE(again->IsRemoved());
    manager.RemoveTimer(again);
    EXPECT_EQ(manager.GetTimerCount(), base);
}

// Clone copies the subtree with every id dropped, keeping speed factors, pause counts and
// accumulated times; given a null target, it attaches the copy under the root.
TEST_F(TimerTest, CloneCopiesTheSubtreeUnnamed)
{
    CTimer* a = manager.AttachTimer(L"a", nullptr);
    CTimer* b = a->AttachTimer(L"b");
    CTimer* c = a->AttachTimer(L"c");
    a->SetK(2.0f);
    b->SetK(3.0f);
    c->Pause(true);
    Frame(10);
    size_t before = manager.GetTimerCount();

    CTimer* clone = a->Clone(nullptr);
    ASSERT_NE(clone, nullptr);
    // a, b and c are copied, so there are three new timers.
    EXPECT_EQ(manager.GetTimerCount(), before + 3);
    EXPECT_EQ(clone->GetParent(), manager.GetRoot());
    EXPECT_TRUE(clone->GetId().empty());
    EXPECT_FLOAT_EQ(clone->GetK(), 2.0f);
    // a runs at factor 2, so 10 ms gave it 20, and the clone starts from there.
    EXPECT_FLOAT_EQ(clone->GetTime(), 20.0f);
    EXPECT_FLOAT_EQ(clone->GetFrameDelta(), 20.0f);
    ASSERT_EQ(clone->GetChildren().size(), 2u);
    int paused = 0;
    double times = 0;
    for (CTimer* child : clone->GetChildren()) {
        EXPECT_TRUE(child->GetId().empty());
        paused += child->GetPauseCount();
        times += child->GetTimeExact();
    }
    EXPECT_EQ(paused, 1);
    EXPECT_DOUBLE_EQ(times, b->GetTimeExact() + c->GetTimeExact());
    // The originals keep their names; the clone runs on its own.
    EXPECT_EQ(manager.GetTimer(L"b"), b);
    clone->SetK(1.0f);
    Frame(10);
    // a: 20 + 2 × 10 = 40; the clone at factor 1: 20 + 10 = 30.
    EXPECT_FLOAT_EQ(a->GetTime(), 40.0f);
    EXPECT_FLOAT_EQ(clone->GetTime(), 30.0f);

    // Cloning under the timer itself copies only the original children.
    CTimer* inner = a->Clone(a);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetParent(), a);
    EXPECT_EQ(inner->GetChildren().size(), 2u);
    EXPECT_EQ(a->GetChildren().size(), 3u);
}

TEST_F(TimerTest, StaysExactAfterDaysOfPlay)
{
    CTimer* t = manager.AttachTimer(L"game", nullptr);
    // Four days pass, then millisecond frames: a float accumulator would stop moving.
    Frame(4.0 * 24 * 3600 * 1000);
    double start = t->GetTimeExact();
    for (int i = 0; i < 1000; ++i) Frame(1);
    EXPECT_DOUBLE_EQ(t->GetTimeExact() - start, 1000.0);
    EXPECT_FLOAT_EQ(t->GetFrameDelta(), 1.0f);
    EXPECT_DOUBLE_EQ(manager.GetTimeExact(), 4.0 * 24 * 3600 * 1000 + 1000.0);
    // Sub-millisecond frames still add up.
    for (int i = 0; i < 3; ++i) Frame(0.25);
    // Three quarter-millisecond frames of 250 µs add 0.75 ms.
    EXPECT_NEAR(t->GetTimeExact() - start, 1000.75, 1e-6);
}

// Extend turns a wrapping 32-bit counter into a 64-bit count. A reading below the previous one is
// taken as a wrap and adds 2^32, so 0x10 after 0xFFFFFF00 gives 0x100000010, and later readings
// keep that offset.
TEST(WrapExtender, CountsPastTheWrapOfTheMillisecondCounter)
{
    velm::core::CWrapExtender extender;
    EXPECT_EQ(extender.Extend(0xFFFFFF00u), 0xFFFFFF00LL);
    EXPECT_EQ(extender.Extend(0x10u), 0x100000010LL);
    EXPECT_EQ(extender.Extend(0x20u), 0x100000020LL);
}

// The wrapper destroys the timer it holds when reset to another timer or when it goes out of
// scope; resetting it to the same timer keeps that timer.
TEST(TimerWrapper, DestroysItsTimer)
{
    CTimeManager manager([] { return std::int64_t(0); });
    size_t base = manager.GetTimerCount();
    {
        CTimerWrapper wrapper(manager.AttachTimer(L"w", nullptr));
        EXPECT_NE(wrapper.Get(), nullptr);
        wrapper.Reset(wrapper.Get());  // the same timer: kept alive
        EXPECT_EQ(manager.GetTimer(L"w"), wrapper.Get());
        wrapper.Reset(manager.AttachTimer(L"v", nullptr));
        EXPECT_EQ(manager.GetTimer(L"w"), nullptr);
        // Of w and v, only v is left.
        EXPECT_EQ(manager.GetTimerCount(), base + 1);
    }
    EXPECT_EQ(manager.GetTimerCount(), base);
    CTimerWrapper empty;
    // Resetting an empty wrapper does nothing.
    empty.Reset();
    EXPECT_EQ(empty.Get(), nullptr);
}

// The default manager picks a system clock source and logs its choice; after a 30 ms sleep, at
// least 20 ms must show.
TEST(SystemClock, ChoosesASourceAndMovesForward)
{
    testsupport::LogCapture log;
    CTimeManager manager;
    EXPECT_TRUE(log.Contains(L"Time system choose"));
    CTimer* t = manager.AttachTimer(L"t", nullptr);
    Sleep(30);
    manager.Update();
    EXPECT_GE(manager.GetTime(), 20.0f);
    EXPECT_GT(t->GetTime(), 0.0f);
}

// Cloning a under its own descendant b copies a, b and c once each, without going into the clone
// as it is added.
TEST_F(TimerTest, CloneUnderADescendantEnds)
{
    CTimer* a = manager.AttachTimer(L"a", nullptr);
    CTimer* b = a->AttachTimer(L"b");
    b->AttachTimer(L"c");
    size_t before = manager.GetTimerCount();
    CTimer* clone = a->Clone(b);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParent(), b);
    EXPECT_EQ(manager.GetTimerCount(), before + 3);
}

TEST(TimerWrapper, OutlivingTheManagerIsHarmless)
{
    // Declared first so it outlives the manager in the inner scope.
    CTimerWrapper wrapper;
    {
        CTimeManager manager([] { return std::int64_t(0); });
        wrapper.Reset(manager.AttachTimer(L"late", nullptr));
        wrapper.Get()->AttachTimer(L"child");
    }
    // The manager is gone: its timers are cut off rather than freed.
    EXPECT_EQ(wrapper.Get()->GetManager(), nullptr);
    EXPECT_EQ(wrapper.Get()->AttachTimer(L"more"), nullptr);
    EXPECT_EQ(wrapper.Get()->Clone(nullptr), nullptr);
}

TEST(TimerWrapper, NeverDestroysWhatItWasNotGiven)
{
    CTimeManager manager([] { return std::int64_t(0); });
    size_t base = manager.GetTimerCount();
    {
        // The root is refused: the wrapper holds nothing and the tree stays.
        CTimerWrapper root(manager.GetRoot());
        EXPECT_EQ(root.Get(), nullptr);
        root.Reset(manager.GetRoot());
        EXPECT_EQ(root.Get(), nullptr);
        // A timer removed elsewhere first is not destroyed twice.
        CTimer* t = manager.AttachTimer(L"early", nullptr);
        CTimerWrapper held(t);
        manager.RemoveTimer(t);
        EXPECT_FALSE(CTimeManager::IsLiveTimer(t));
        // DestroyLiveTimer returns false for a timer that is no longer live, so the wrapper's end
        // does not destroy it again.
        EXPECT_FALSE(CTimeManager::DestroyLiveTimer(t));
    }
    EXPECT_EQ(manager.GetRoot() != nullptr, true);
    EXPECT_EQ(manager.GetTimerCount(), base);
    CTimeManager other([] { return std::int64_t(0); });
    CTimer* foreign = other.AttachTimer(L"foreign", nullptr);
    EXPECT_TRUE(CTimeManager::IsLiveTimer(foreign));
    // Liveness is checked across managers: a timer of another manager can be destroyed through the
    // static call, but a root cannot.
    EXPECT_TRUE(CTimeManager::DestroyLiveTimer(foreign));
    EXPECT_FALSE(CTimeManager::DestroyLiveTimer(other.GetRoot()));
}

// Each timer gets a non-zero serial, and the checks that take a serial tell a new timer at a
// reused address apart from the removed one.
TEST(TimerSerials, ATimerMadeAtAGoneOnesAddressIsAnotherTimer)
{
    CTimeManager manager([] { return std::int64_t(0); });
    CTimer* first = manager.AttachTimer(L"", nullptr);
    const std::uint64_t serial = first->GetSerial();
    EXPECT_NE(serial, 0u);
    EXPECT_EQ(CTimeManager::LiveSerial(first), serial);
    EXPECT_TRUE(CTimeManager::IsLiveTimer(first, serial));
    // CTimerRef resolves to nullptr once its timer is removed.
    velm::core::CTimerRef ref(first);
    EXPECT_EQ(ref.Get(), first);
    manager.RemoveTimer(first);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(CTimeManager::LiveSerial(first), 0u);
    // The heap usually hands the address out again at once.
    std::vector<CTimer*> others;
    CTimer* again = testsupport::TimerAtAddress(manager, first, others);
    // A null result means no timer was found at the old address, and the test is skipped.
    if (!again) GTEST_SKIP() << "the heap never gave the address out again";
    EXPECT_NE(again->GetSerial(), serial);
    EXPECT_TRUE(CTimeManager::IsLiveTimer(again));
    EXPECT_FALSE(CTimeManager::IsLiveTimer(again, serial));
    EXPECT_EQ(ref.Get(), nullptr);
    // Destroying through the stale reference or the old serial leaves the new timer alive.
    ref.Destroy();
    EXPECT_FALSE(CTimeManager::DestroyLiveTimer(again, serial));
    EXPECT_TRUE(CTimeManager::IsLiveTimer(again));
    // A wrapper given the new timer at the old address holds it and ends it.
    {
        CTimerWrapper wrapper(again);
        // GetLive returns the timer because its serial is current, and the wrapper's end destroys
        // it.
        EXPECT_EQ(wrapper.GetLive(), again);
    }
    EXPECT_FALSE(CTimeManager::IsLiveTimer(again));
}
