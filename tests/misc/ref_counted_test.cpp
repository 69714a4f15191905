/*
 * Checks that intrusive reference counting destroys an object on its last release and keeps it
 * through self-assignment. It also checks that the generic list iterators walk, modify and report
 * their end. A counter passed to each test object tracks how many are alive.
 */
#include <gtest/gtest.h>

#include <list>

#include "misc/ref_counted.h"

using velm::misc::CRefCountedObj;

namespace {
struct Counted : CRefCountedObj {
    explicit Counted(int* alive) : alive(alive) { ++*alive; }
    ~Counted() override { --*alive; }
    int* alive;
};
} // namespace

TEST(RefCounted, LastReleaseDestroys) {
    int alive = 0;
    {
        boost::intrusive_ptr<Counted> p(new Counted(&alive));
        EXPECT_EQ(p->GetRefCount(), 1);
        boost::intrusive_ptr<CRefCountedObj> base = p;
        EXPECT_EQ(p->GetRefCount(), 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(RefCounted, SelfAssignmentKeepsObject) {
    int alive = 0;
    boost::intrusive_ptr<Counted> p(new Counted(&alive));
    Counted* raw = p.get();
    // Assigning the pointer it already holds takes the new reference before dropping the old one,
    // so the count stays 1 and the object lives.
    p = raw;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(p->GetRefCount(), 1);
    auto& same = p;
    p = same;
    EXPECT_EQ(p->GetRefCount(), 1);
    p.reset();
    EXPECT_EQ(alive, 0);
}

TEST(GenericIterator, WalksAndEnds) {
    std::list<int> empty;
    // Both an iterator over an empty list and a default-constructed one start at the end.
    velm::misc::CGenericIterator<int> e(empty);
    EXPECT_TRUE(e.IsEnd());
    velm::misc::CGenericIterator<int> none;
    EXPECT_TRUE(none.IsEnd());

    std::list<int> l = {1, 2, 3};
    int sum = 0;
    for (velm::misc::CGenericIterator<int> it(l); !it.IsEnd(); it.Next()) {
        // Get returns a reference, so the list becomes 10, 20, 30 and the sum is 60.
        it.Get() *= 10;
        sum += it.Get();
    }
    EXPECT_EQ(sum, 60);
    const std::list<int>& cl = l;
    velm::misc::CConstGenericIterator<int> c(cl);
    EXPECT_EQ(c.Get(), 10);
}
