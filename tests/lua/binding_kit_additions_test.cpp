// Kit pieces for engine classes that need more than a plain constructor and
// plain references: creators, explicit constructors, holders kept alive,
// adoption of owned objects only, refusals reported, generic iterator ends.
#include "binding_classes.h"

#include <stdexcept>

namespace bindtest {
namespace {

// The copy constructor is deleted, so a script copy can only come from the CloneOf creator.
struct TClone : Counted {
    int id = 0;
    bool cloned = false;
    explicit TClone(int i) : id(i) {}
    TClone(const TClone&) = delete;
    int Id() const { return id; }
    bool Cloned() const { return cloned; }
};
// Creator used when a Clone is built from a Clone. It returns a new heap object with id shifted by
// 100 and cloned set: source id 5 gives 105 and true, read by the test as "105true".
TClone* CloneOf(const TClone& source) {
    TClone* c = new TClone(source.id + 100);
    c->cloned = true;
    return c;
}
// Takes a Clone by const reference. A plain number must not be turned into one through the
// explicit int constructor, so Take(5) fails to match.
int TakeClone(const TClone& c) { return c.id; }
struct TMade : Counted {
    int V() const { return 7; }
};
// Counts its own references, as the engine's widgets do.
struct TShared : Counted {
    int refs = 0;
    int GetRefCount() const { return refs; }
};
// Found by argument-dependent lookup for boost::intrusive_ptr<TShared>. The release that reaches 0
// deletes the object.
void intrusive_ptr_add_ref(TShared* p) { ++p->refs; }
void intrusive_ptr_release(TShared* p) {
    if (--p->refs == 0) delete p;
}
typedef boost::intrusive_ptr<TShared> TSharedPtr;
std::vector<TSharedPtr>& SharedKept() {
    static std::vector<TSharedPtr> kept;
    return kept;
}
// Storing the copy adds one reference. The return is the count right after that, which shows how
// many holders exist at that moment.
int KeepShared(const TSharedPtr& p) {
    SharedKept().push_back(p);
    return p ? p->refs : 0;
}
// Hands out a raw pointer without adding a reference; the vector alone keeps the object alive.
TShared* FirstKept() { return SharedKept().empty() ? nullptr : SharedKept().front().get(); }
// An object nothing counts (the test's own): a pointer taking it would delete
// what it does not own.
TShared* s_unmanaged = nullptr;
// Returns the test's stack object, whose refs stays 0. A pointer that adopted it would delete an
// object it does not own, so the test checks that refs is still 0 afterwards.
TShared* Unmanaged() { return s_unmanaged; }
// Parameter is a pointer taken by const reference. nil must arrive as a null pointer and an object
// as its address.
const char* PointerByRef(TBase* const& p) { return p ? p->Kind() : "null"; }
// Always throws std::out_of_range. The test expects the message to be reported while pcall still
// succeeds with nil.
int Far(int) { throw std::out_of_range("far out"); }
// A record inside a record inside a counted object.
struct TLeaf {
    int v = 3;
};
struct TBranch {
    TLeaf leaf;
    TLeaf& Leaf() { return leaf; }
};
// Only the trunk is counted, so Alive counts trunks. Branch and leaf live inside it and are freed
// with it.
struct TTrunk : Counted {
    TBranch branch;
};

struct Case {
    const char* name;
    const char* script;
    const char* result;
    std::vector<std::string> reports;
};

class KitAdditions : public BindingTest {
protected:
    void SetUp() override {
        // Runs first so the host exists and the test namespace is already registered before more
        // is added.
        BindingTest::SetUp();
        using namespace mluabind;
        NamespaceDeclaration more("more");
        // A Clone is made either from an int, which must be matched exactly, or from another Clone
        // through CloneOf.
        more.AddClass(Class<TClone>("Clone")
                          .AddExplicitConstructor<int>()
                          .AddCreator(&CloneOf)
                          .AddMethod("Id", &TClone::Id)
                          .AddMethod("Cloned", &TClone::Cloned));
        more.AddClass(Class<TMade>("Made").AddCreator(&CreateDefault<TMade>).AddMethod("V", &TMade::V));
        more.AddClass(Class<TShared>("Shared").AddConstructor<>().AddMethod("Refs", &TShared::GetRefCount));
        // Binds the intrusive pointer type. Building one from a Shared object is what exercises
        // the adoption rules.
        more.AddClass(PtrClass<TSharedPtr>("SharedPtrT"));
        more.AddFunction(Function("KeepShared", &KeepShared));
        more.AddFunction(Function("FirstKept", &FirstKept));
        more.AddFunction(Function("Unmanaged", &Unmanaged));
        more.AddFunction(Function("Take", &TakeClone));
        more.AddFunction(Function("PointerByRef", &PointerByRef));
        more.AddFunction(Function("Far", &Far));
        more.AddClass(Class<TLeaf>("Leaf").AddProperty("v", &TLeaf::v));
        more.AddClass(Class<TBranch>("Branch").AddMethod("Leaf", &TBranch::Leaf));
        more.AddClass(Class<TTrunk>("Trunk").AddConstructor<>().AddProperty("branch", &TTrunk::branch));
        host->InsertNamespace(NamespaceDeclaration().Merge(more));
    }
    // Each case clears r first, then compares tostring(r) with the expected result. Only reports
    // added during the case are compared, and each by prefix, so a report may carry more text
    // after the expected part. A full collection after each case frees its objects before the next
    // one starts.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            size_t before = errors.Reports().size();
            EXPECT_TRUE(Run(std::string("r = nil\n") + c.script));
            EXPECT_EQ(Global("r"), c.result);
            std::vector<std::string> all = Reports();
            // before counts the reports of earlier cases, so they are skipped here.
            std::vector<std::string> got(all.begin() + static_cast<long>(before), all.end());
            EXPECT_EQ(got.size(), c.reports.size());
            for (size_t i = 0; i < got.size() && i < c.reports.size(); ++i) EXPECT_EQ(got[i].substr(0, c.reports[i].size()), c.reports[i]);
            Collect();
        }
    }
};

TEST_F(KitAdditions, CreatorsAndExplicitConstructors) {
    Check({
        {"explicit constructor called directly", "r = more.Clone(5).Id()", "5", {}},
        {"a copy comes from the creator", "local c = more.Clone(more.Clone(5)) r = c.Id() .. tostring(c.Cloned())", "105true",
         {}},
        {"an explicit constructor converts nothing", "r = more.Take(5)", "nil",
         {"LuaGlobalFunctionDispatcher: can't match function to call.Candidates are:\nmore.Take(const more.Clone&)\n"}},
        {"a default creator", "r = more.Made().V() .. __get_typeex(more.Made())", "7more.Made owned", {}},
    });
}

TEST_F(KitAdditions, PointerTakenByConstReference) {
    Check({
        {"object", "r = more.PointerByRef(test.Derived())", "derived", {}},
        {"nil is a null pointer", "r = more.PointerByRef(nil)", "null", {}},
    });
    // The parameter text shows just the pointer type, without the const reference around it.
    EXPECT_EQ(host->FindFunctions("more.PointerByRef")->front()->ParameterText(*host), "test.Base*");
}

TEST_F(KitAdditions, ReferencesKeepTheirHolderAlive) {
    Check({
        {"a member of a collected object", "local p = test.Base().pos collectgarbage() collectgarbage() p.X = 4 r = p.X", "4",
         {}},
        {"an iterator of a collected container",
         "local it do local l = test.IntList() l.push_back(7) it = l.begin() end collectgarbage() collectgarbage() "
         "r = (it + 0).value",
         "7", {}},
    });
    // After both cases and their collections no counted object is left. So the holder kept alive
    // by p or it was freed once these were collected.
    EXPECT_EQ(Counts::Alive(), 0);
}

// A reference read from a reference keeps the object the first one came from.
TEST_F(KitAdditions, ReferencesThroughReferencesKeepTheFirstHolder) {
    // The branch reference comes from a Trunk property and the leaf reference from the branch.
    // Only leaf survives the block.
    ASSERT_TRUE(Run("do local b = more.Trunk().branch b.Leaf() leaf = b.Leaf() end"));
    Collect();
    // Alive is 1: the trunk, the one counted object, is kept only through leaf.
    EXPECT_EQ(Counts::Alive(), 1);
    EXPECT_TRUE(Run("r = leaf.v"));
    EXPECT_EQ(Global("r"), "3");
    EXPECT_TRUE(Run("leaf = nil"));
    Collect();
    // Dropping leaf lets the trunk go, so no counted object remains.
    EXPECT_EQ(Counts::Alive(), 0);
}

TEST_F(KitAdditions, OnlyOwnedObjectsAreAdopted) {
    Check({
        {"a viewed object is refused", "local p = test.RefPtrT(test.Ref()) local q = test.RefPtrT(p.get()) r = tostring(q)",
         "nil", {"AdoptPolicy: can't adopt a test.Ref object that the script does not own.\n"}},
        {"nor adopted by conversion", "local p = test.RefPtrT(test.Ref()) r = test.Keep(p.get())", "nil",
         {"AdoptPolicy: can't adopt a test.Ref object that the script does not own.\n"}},
        {"an owned one is", "local o = test.Ref() r = test.RefPtrT(o).Name() .. __get_typeex(o)", "reftest.Ref", {}},
    });
    // Releases the keeper's references so the fixture's counts balance at teardown.
    TKeeper::Kept().clear();
}

// A record of a counted class holds one reference instead of owning the
// object outright: engine pointers and the script share it.
TEST_F(KitAdditions, CountedObjectsAreShared) {
    // A stack object that is never deleted through a pointer. Its refs must still be 0 after the
    // cases, showing the refused pointer took no reference.
    TShared unmanaged;
    s_unmanaged = &unmanaged;
    // Counts are taken after unmanaged was made, because it is destroyed only when this scope
    // ends.
    const int made = Counts::made, destroyed = Counts::destroyed;
    Check({
        {"a record holds one reference", "r = more.Shared().Refs()", "1", {}},
        {"a pointer shares it and the record stays owned",
         "local s = more.Shared() local p = more.SharedPtrT(s) r = s.Refs() .. __get_typeex(s)", "2more.Shared owned", {}},
        // The record, the call's temporary pointer and the engine's.
        {"the engine keeps what the script let go", "r = more.KeepShared(more.Shared())", "3", {}},
        // The engine's, the pointer's, and one for each record that refers to it.
        {"a kept object is taken though the script does not own it",
         "local p = more.SharedPtrT(more.FirstKept()) r = p.get().Refs()", "4", {}},
        {"an object nothing counts is refused", "r = more.SharedPtrT(more.Unmanaged())", "nil",
         {"AdoptPolicy: can't adopt a more.Shared object that the script does not own.\n"}},
    });
    // Only the KeepShared case left an object in the engine's vector. Once every script holder was
    // collected, that vector holds the only reference.
    ASSERT_EQ(SharedKept().size(), 1u);
    EXPECT_EQ(SharedKept().front()->refs, 1);
    SharedKept().clear();
    // Everything made during the cases was destroyed, apart from the kept object still counted on
    // both sides as not yet destroyed, since its difference is zero.
    EXPECT_EQ(Counts::made - made, Counts::destroyed - destroyed);
    EXPECT_EQ(unmanaged.refs, 0);
    s_unmanaged = nullptr;
}

TEST_F(KitAdditions, RefusalsAreReportedWithoutALuaError) {
    // The thrown message goes to the reports, while pcall returns true with nil, read as
    // "truenil".
    Check({{"logic error", "local ok, v = pcall(more.Far, 1) r = tostring(ok) .. tostring(v)", "truenil", {"far out"}}});
}

// Reading past either end gives nil. Writing at the end, or moving before begin, past end or by +2
// on a one-element list, is reported instead of performed.
TEST_F(KitAdditions, GenericIteratorsStopAtTheirEnds) {
    Check({
        {"value at the end is nil", "local l = test.IntList() l.push_back(1) r = tostring(l._end().value) .. tostring(l.rend().value)",
         "nilnil", {}},
        {"writing at the end", "local l = test.IntList() local e = l._end() e.value = 3 r = tostring(e.value)",
         "nil", {"iterator: no element at the end"}},
        {"moves stay inside", "local l = test.IntList() l.push_back(1) local b = l.begin() b.dec() local e = l._end() e.inc() "
                              "local x = l.begin() + 2 r = tostring(b == l.begin()) .. tostring(e == l._end()) .. tostring(x)",
         "truetruenil", {"iterator moved out of its container"}},
    });
}

} // namespace
} // namespace bindtest
