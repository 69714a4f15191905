// The settings tree: lookups, typed readers, building, removing and copying.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <boost/make_shared.hpp>

#include "core/settings.h"
#include "support/test_support.h"

using velm::core::CSettings;
using velm::core::CSettingsGroup;
using velm::core::SettingsGroupPtrT;

namespace {

// Makes a group that no tree holds yet, tagged with the given name.
SettingsGroupPtrT Group(const std::wstring& name) { return boost::make_shared<CSettingsGroup>(name); }

// Adds a new group under parent and returns it, so the test keeps its own shared handle while the
// tree holds one too; a non-empty as also files the child under that name for the named lookups.
SettingsGroupPtrT Child(CSettingsGroup& parent, const std::wstring& name, const std::wstring& as = L"") {
    SettingsGroupPtrT g = Group(name);
    parent.AddChild(g, as);
    return g;
}

} // namespace

// Every lookup that misses returns the shared empty group by reference, or nullptr in the Ref
// forms, so calls can be chained through missing names without checks; the empty group itself has
// no children and no attributes.
TEST(SettingsTree, EmptyGroupAndChainsThroughMissingNames) {
    CSettings root;
    const CSettingsGroup& empty = CSettingsGroup::GetEmpty();
    EXPECT_EQ(&root.GetChild(L"nope"), &empty);
    EXPECT_EQ(root.GetChildRef(L"nope"), nullptr);
    // Two misses in a row still land on the empty group, and its value for any key is an empty
    // string.
    EXPECT_EQ(root.GetChild(L"a").GetChild(L"b").GetValue(L"c"), L"");
    EXPECT_EQ(empty.EnumChildren(L""), 0u);
    EXPECT_EQ(empty.EnumAttributes(), 0u);
    EXPECT_EQ(root.GetFirstChildRef(), nullptr);
    EXPECT_EQ(&root.GetFirstChild(), &empty);
    EXPECT_EQ(&root.GetNamedChild(L"x", true), &empty);
    EXPECT_EQ(&root.GetChildByAttribute(L"a", L"b", L"c", true), &empty);
}

// An empty-named group added to outer reports outer as its parent, yet it has no next sibling even
// though 'after' follows it in outer's list.
TEST(SettingsTree, RootHasNoNextSiblingEvenWithAParent) {
    CSettings outer;
    SettingsGroupPtrT anonymous = Group(L"");
    outer.AddChild(anonymous);
    Child(outer, L"after");
    EXPECT_EQ(anonymous->GetParent(), &outer);
    EXPECT_EQ(anonymous->GetNextSiblingRef(), nullptr);
    EXPECT_EQ(&anonymous->GetNextSibling(), &CSettingsGroup::GetEmpty());
}

TEST(SettingsTree, SiblingWalkInDocumentOrder) {
    CSettings root;
    Child(root, L"a");
    Child(root, L"b");
    Child(root, L"c");
    std::wstring seen;
    // Walks the children through the first-child and next-sibling links; the ids come out in the
    // order AddChild added them.
    for (const CSettingsGroup* g = root.GetFirstChildRef(); g; g = g->GetNextSiblingRef()) seen += g->GetId();
    EXPECT_EQ(seen, L"abc");
    // A group that was never added anywhere has no list to find a sibling in, so the walk ends at
    // once.
    CSettingsGroup detached(L"lonely");
    EXPECT_EQ(detached.GetNextSiblingRef(), nullptr);
}

// Attributes are kept as a list, not a map: a repeated key adds a second entry, GetAttribute takes
// a 0-based index and returns that entry's key, and a lookup by key returns the first match.
TEST(SettingsTree, DuplicateAttributesKeepOrderAndFirstWins) {
    CSettingsGroup g(L"g");
    g.AddAttribute(L"x", L"first");
    g.AddAttribute(L"x", L"second");
    g.AddAttribute(L"y", L"");
    EXPECT_EQ(g.EnumAttributes(), 3u);
    EXPECT_EQ(g.GetAttribute(1), L"x");
    EXPECT_EQ(g.GetAttribute(2), L"y");
    // Index 3 is past the three entries and gives an empty string.
    EXPECT_EQ(g.GetAttribute(3), L"");
    EXPECT_EQ(g.GetValue(L"x"), L"first");
    // IsValue is true for a key that is present with an empty value, so presence and emptiness are
    // told apart.
    EXPECT_TRUE(g.IsValue(L"y"));
    EXPECT_FALSE(g.IsValue(L"X"));  // case-sensitive
    EXPECT_FALSE(g.IsValue(L"xx"));
}

// An empty name counts every direct child; any other name counts only the direct children with
// that tag.
TEST(SettingsTree, EnumChildrenCountsByNameOrAll) {
    CSettings root;
    Child(root, L"a");
    Child(root, L"b");
    Child(root, L"c");
    EXPECT_EQ(root.EnumChildren(L""), 3u);
    EXPECT_EQ(root.EnumChildren(L"b"), 1u);
    EXPECT_EQ(root.EnumChildren(L"z"), 0u);
}

// With the recursive flag the search goes depth-first in list order: a's subtree is searched
// before c, so b1 wins over b2. Without the flag only direct children are checked.
TEST(SettingsTree, RecursiveChildSearchIsDepthFirstInDocumentOrder) {
    CSettings root;
    SettingsGroupPtrT a = Child(root, L"a");
    SettingsGroupPtrT c = Child(root, L"c");
    SettingsGroupPtrT b1 = Child(*a, L"b");
    SettingsGroupPtrT b2 = Child(*c, L"b");
    EXPECT_EQ(root.GetChildRef(L"b", true), b1.get());
    EXPECT_EQ(root.GetChildRef(L"b", false), nullptr);
    // A match at the top level still wins over one deeper in an earlier child.
    SettingsGroupPtrT top = Child(root, L"b");
    // The non-recursive search now finds the direct b that was added last.
    EXPECT_EQ(root.GetChildRef(L"b", false), top.get());
    // The recursive search still returns b1, found inside a, which comes before the direct b in
    // the list.
    EXPECT_EQ(root.GetChildRef(L"b", true), b1.get());
}

// When recursive, a window whose id does not match is still searched below, so inner is found
// under menu; the non-recursive search checks direct children only.
TEST(SettingsTree, ChildByAttributeSearchesBelowNonMatchingWindows) {
    CSettings root;
    SettingsGroupPtrT menu = Child(root, L"window");
    menu->AddAttribute(L"id", L"menu");
    SettingsGroupPtrT inner = Child(*menu, L"window");
    inner->AddAttribute(L"id", L"loading");
    SettingsGroupPtrT noId = Child(root, L"window");
    EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"loading", true), inner.get());
    EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"loading", false), nullptr);
    EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"menu", false), menu.get());
    EXPECT_EQ(root.GetChildByAttributeRef(L"window", L"id", L"", true), nullptr);  // missing is not empty
    // The tag must match as well as the attribute; no panel exists, so nothing is found.
    EXPECT_EQ(root.GetChildByAttributeRef(L"panel", L"id", L"menu", true), nullptr);
}

// Named children are found by the name given to AddChild, not by their tag. A recursive named
// search goes down only through named children, so inner under the named first is reached but deep
// under plain is not.
TEST(SettingsTree, NamedChildrenAndTheirRecursiveSearch) {
    CSettings root;
    SettingsGroupPtrT first = Child(root, L"item", L"first");
    SettingsGroupPtrT plain = Child(root, L"plain");
    Child(*plain, L"deep", L"deep");  // below a plain child: not reached
    SettingsGroupPtrT inner = Child(*first, L"x", L"inner");
    EXPECT_EQ(root.GetNamedChildRef(L"first"), first.get());
    EXPECT_EQ(root.GetNamedChildRef(L"item"), nullptr);  // a tag name is not a name
    EXPECT_EQ(root.GetNamedChildRef(L"inner"), nullptr);
    EXPECT_EQ(root.GetNamedChildRef(L"inner", true), inner.get());
    EXPECT_EQ(root.GetNamedChildRef(L"deep", true), nullptr);
    EXPECT_EQ(root.EnumChildren(L""), 2u);  // named children are ordinary children too
}

TEST(SettingsTree, RemoveChild) {
    CSettings root;
    SettingsGroupPtrT named = Child(root, L"n", L"name");
    SettingsGroupPtrT other = Child(root, L"o");
    SettingsGroupPtrT grandchild = Child(*other, L"g");

    root.RemoveChild(grandchild.get());  // not a direct child: nothing happens
    EXPECT_EQ(root.EnumChildren(L""), 2u);
    EXPECT_EQ(grandchild->GetParent(), other.get());

    // Removing a named child also drops its entry in the name lookup.
    root.RemoveChild(named.get());
    EXPECT_EQ(root.EnumChildren(L""), 1u);
    EXPECT_EQ(root.GetNamedChildRef(L"name"), nullptr);
    EXPECT_EQ(named->GetParent(), nullptr);
    // A use count of 1 shows the tree let go of every shared reference it had, the name entry
    // included, leaving only the test's handle.
    EXPECT_EQ(named.use_count(), 1);
}

// When the root is destroyed, a child still held elsewhere has its parent link cleared, so its
// parent and sibling queries report none instead of following the destroyed root.
TEST(SettingsTree, ChildrenOutlivingTheirParentLoseTheParentPointer) {
    SettingsGroupPtrT kept;
    {
        CSettings root;
        kept = Child(root, L"kept");
    }
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetNextSiblingRef(), nullptr);
}

// CopyTo overwrites the target's id and attributes with the source's, but appends copies of the
// source's children after the target's own; names are copied too, and each copied child gets the
// target as its parent.
TEST(SettingsTree, CopyToReplacesAttributesKeepsChildrenAndNames) {
    CSettings source;
    SettingsGroupPtrT top = Child(source, L"top");
    top->AddAttribute(L"a", L"1");
    SettingsGroupPtrT named = Child(*top, L"item", L"special");
    named->AddAttribute(L"v", L"x");
    Child(*named, L"leaf");
    Child(*top, L"plain");

    CSettingsGroup target(L"old");
    target.AddAttribute(L"gone", L"1");
    Child(target, L"existing");
    top->CopyTo(target);

    EXPECT_EQ(target.GetId(), L"top");
    EXPECT_FALSE(target.IsValue(L"gone"));
    EXPECT_EQ(target.GetValue(L"a"), L"1");
    // 3 is the existing child plus the copies of item and plain.
    EXPECT_EQ(target.EnumChildren(L""), 3u);
    EXPECT_EQ(target.GetFirstChild().GetId(), L"existing");
    const CSettingsGroup* special = target.GetNamedChildRef(L"special");
    ASSERT_NE(special, nullptr);
    EXPECT_NE(special, named.get());  // a copy, not the same group
    EXPECT_EQ(special->GetId(), L"item");
    EXPECT_EQ(special->GetValue(L"v"), L"x");
    EXPECT_NE(special->GetChildRef(L"leaf"), nullptr);
    EXPECT_EQ(special->GetParent(), &target);
    // plain was added without a name, so its copy cannot be reached by name.
    EXPECT_EQ(target.GetNamedChildRef(L"plain"), nullptr);
}

// Copying into itself or into a descendant ends instead of looping; the counts show what each copy
// added.
TEST(SettingsTree, CopyIntoItselfOrADescendantEnds) {
    CSettings root;
    SettingsGroupPtrT top = Child(root, L"top");
    SettingsGroupPtrT sub = Child(*top, L"sub");
    top->CopyTo(*top);
    // top had one child, sub, so copying top into itself appends one copy of sub, which gives 2.
    EXPECT_EQ(top->EnumChildren(L""), 2u);
    top->CopyTo(*sub);
    EXPECT_EQ(sub->GetId(), L"top");
    // sub takes top's id and ends with exactly two direct children, as many as top had.
    EXPECT_EQ(sub->EnumChildren(L""), 2u);
}

// A group may sit in two child lists at once, so a loop can close through a
// holder that the group's parent link no longer names. Every refusal leaves
// the tree as it was, and the recursive walks still end.
TEST(SettingsTree, AGroupCannotHoldItselfOrAGroupAboveIt) {
    // Each case builds a tree and returns the pair (group, child) where adding child to group
    // would put child at or below itself.
    struct Case {
        const char* name;
        // Builds the tree under root and gives the group to add to and the child.
        std::function<std::pair<SettingsGroupPtrT, SettingsGroupPtrT>(CSettings&)> build;
    };
    const Case cases[] = {
        {"itself",
         [](CSettings& root) {
             SettingsGroupPtrT g = Child(root, L"g");
             return std::make_pair(g, g);
         }},
        {"its parent",
         [](CSettings& root) {
             SettingsGroupPtrT p = Child(root, L"p");
             return std::make_pair(Child(*p, L"c"), p);
         }},
        {"a grandparent",
         [](CSettings& root) {
             SettingsGroupPtrT p = Child(root, L"p");
             SettingsGroupPtrT c = Child(*p, L"c");
             return std::make_pair(Child(*c, L"g"), p);
         }},
        {"its first parent after a second one took it",
         [](CSettings& root) {
             // g stays in first's list while second holds it too; its parent link now names only
             // second, so the loop through first cannot be seen from the link.
             SettingsGroupPtrT first = Child(root, L"first");
             SettingsGroupPtrT g = Child(*first, L"g");
             SettingsGroupPtrT second = Child(root, L"second");
             second->AddChild(g);
             EXPECT_EQ(g->GetParent(), second.get());
             return std::make_pair(g, first);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettings root;
        auto pair = c.build(root);
        CSettingsGroup& group = *pair.first;
        const SettingsGroupPtrT& child = pair.second;
        // Captured before the add so the test can show the refusal changed nothing.
        CSettingsGroup* const parentBefore = child->GetParent();
        const unsigned childrenBefore = group.EnumChildren(L"");
        testsupport::LogCapture log;
        // The add is refused, the refusal is logged, and no name entry is made.
        group.AddChild(child, L"named");
        EXPECT_TRUE(log.Contains(L"can't hold"));
        EXPECT_EQ(group.EnumChildren(L""), childrenBefore);
        EXPECT_EQ(group.GetNamedChildRef(L"named"), nullptr);
        EXPECT_EQ(child->GetParent(), parentBefore);
        // Searches for names that exist nowhere must visit the whole tree, so they would not end
        // if a loop had been added.
        EXPECT_EQ(root.GetChildRef(L"none", true), nullptr);
        EXPECT_EQ(root.GetChildByAttributeRef(L"x", L"id", L"none", true), nullptr);
        EXPECT_EQ(root.GetNamedChildRef(L"none", true), nullptr);
        // Copying the whole tree also ends, and it copies each direct child once.
        CSettingsGroup copy(L"");
        root.CopyTo(copy);
        EXPECT_EQ(copy.EnumChildren(L""), root.EnumChildren(L""));
    }
}

// A group may sit in two child lists when neither holds the other, and a group may take its former
// holder as a child once RemoveChild ended that holding.
TEST(SettingsTree, GroupsBesideOrOnceAboveAreNoLoop) {
    CSettings root;
    SettingsGroupPtrT a = Child(root, L"a");
    SettingsGroupPtrT b = Child(root, L"b");
    testsupport::LogCapture log;
    a->AddChild(b);  // a sibling: now in two lists, no loop
    EXPECT_EQ(a->EnumChildren(L""), 1u);
    SettingsGroupPtrT holder = Child(root, L"holder");
    SettingsGroupPtrT held = Child(*holder, L"held");
    holder->RemoveChild(held.get());
    held->AddChild(holder);  // its holder of before no longer holds it
    EXPECT_EQ(held->GetFirstChildRef(), holder.get());
    EXPECT_FALSE(log.Contains(L"can't hold"));
}

// The numeric readers take the whole attribute or nothing. A missing key leaves the output as it
// was, and empty text gives zero. Leading blanks, trailing characters or an int out of range also
// leave the output as it was, and log a message.
TEST(SettingsReaders, NumbersWholeOrNothing) {
    CSettingsGroup g(L"g");
    g.AddAttribute(L"empty", L"");
    g.AddAttribute(L"f", L"-2.5e1");
    g.AddAttribute(L"i", L"-42");
    g.AddAttribute(L"blank", L" 7");
    g.AddAttribute(L"junk", L"7px");
    // 2147483648 is one past the largest 32-bit int, so ReadInt refuses it.
    g.AddAttribute(L"big", L"2147483648");

    float f = 9.0f;
    g.ReadFloat(L"missing", f);
    EXPECT_EQ(f, 9.0f);
    g.ReadFloat(L"empty", f);
    EXPECT_EQ(f, 0.0f);
    g.ReadFloat(L"f", f);
    EXPECT_EQ(f, -25.0f);
    // GetFloat returns 0 in the cases where ReadFloat would leave its output unchanged.
    EXPECT_EQ(g.GetFloat(L"missing"), 0.0f);
    EXPECT_EQ(g.GetFloat(L"f"), -25.0f);

    int i = 5;
    g.ReadInt(L"missing", i);
    EXPECT_EQ(i, 5);
    g.ReadInt(L"i", i);
    EXPECT_EQ(i, -42);
    g.ReadInt(L"empty", i);
    EXPECT_EQ(i, 0);

    testsupport::LogCapture log;
    i = 5;
    f = 9.0f;
    for (const wchar_t* bad : {L"blank", L"junk", L"big"}) {
        g.ReadInt(bad, i);
        EXPECT_EQ(i, 5) << bad;
    }
    g.ReadFloat(L"junk", f);
    EXPECT_EQ(f, 9.0f);
    // GetFloat on ' 7' also yields 0, not 7.
    EXPECT_EQ(g.GetFloat(L"blank"), 0.0f);
    EXPECT_TRUE(log.Contains(L"is not a number"));
}

// GetIntVector reads up to two integers the way a formatted scan does, detecting the base: 0x
// means hex and a leading 0 means octal, so '0x10 010' gives (16, 8). Whitespace and signs are
// accepted, and the scan stops at the first text that is not a number, so '5,6' gives (5, 0) and
// 'x 5' gives (0, 0).
TEST(SettingsReaders, PairsScanLikeFormattedInput) {
    CSettingsGroup g(L"g");
    struct Case { const wchar_t* text; int x, y; } cases[] = {
        {L"10 20", 10, 20}, {L"7", 7, 0}, {L"0x10 010", 16, 8}, {L"  -3\t+4 junk", -3, 4},
        {L"x 5", 0, 0},     {L"", 0, 0},  {L"0X1f 0", 31, 0},   {L"5,6", 5, 0},
    };
    for (const Case& c : cases) {
        CSettingsGroup h(L"h");
        h.AddAttribute(L"v", c.text);
        velm::misc::Vector<int> v = h.GetIntVector(L"v");
        EXPECT_EQ(v.X, c.x) << c.text;
        EXPECT_EQ(v.Y, c.y) << c.text;
    }
    EXPECT_EQ(g.GetIntVector(L"missing"), velm::misc::Vector<int>(0, 0));

    g.AddAttribute(L"f", L"1.5 -2e1");
    g.AddAttribute(L"half", L".5");
    EXPECT_EQ(g.GetFloatVector(L"f"), velm::misc::Vector<float>(1.5f, -20.0f));
    // '.5' parses as 0.5, and the missing second number gives 0.
    EXPECT_EQ(g.GetFloatVector(L"half"), velm::misc::Vector<float>(0.5f, 0.0f));
    velm::misc::Vector<float> fv(3.0f, 4.0f);
    g.ReadFloatVector(L"missing", fv);
    EXPECT_EQ(fv, velm::misc::Vector<float>(3.0f, 4.0f));
    g.ReadFloatVector(L"half", fv);  // set to (0, 0) first
    EXPECT_EQ(fv, velm::misc::Vector<float>(0.5f, 0.0f));
}

// A string is copied as it is, a rect fills its fields in order from the numbers found, and a
// colour reads a #-prefixed number followed by three more.
TEST(SettingsReaders, StringsRectsAndColours) {
    CSettingsGroup g(L"g");
    g.AddAttribute(L"s", L"text");
    g.AddAttribute(L"r", L"1 2 3");
    g.AddAttribute(L"c", L"#128 255 0 0");
    std::wstring s = L"default";
    g.ReadString(L"missing", s);
    EXPECT_EQ(s, L"default");
    g.ReadString(L"s", s);
    EXPECT_EQ(s, L"text");
    EXPECT_EQ(g.GetString(L"missing"), L"");

    velm::misc::Rect<int> r(9, 9, 9, 9);
    g.ReadIntRect(L"missing", r);
    EXPECT_EQ(r.X, 9);
    g.ReadIntRect(L"r", r);
    EXPECT_EQ(r.X, 1);
    EXPECT_EQ(r.Y, 2);
    EXPECT_EQ(r.Width, 3);
    // Only three numbers were given, so Height gets 0.
    EXPECT_EQ(r.Height, 0);

    velm::graphics::Color c(1, 2, 3, 4);
    g.ReadColor(L"missing", c);
    EXPECT_EQ(c, velm::graphics::Color(1, 2, 3, 4));
    g.ReadColor(L"c", c);
    // The number after # goes to the fourth Color argument and the next three fill the first
    // three, so '#128 255 0 0' gives Color(255, 0, 0, 128).
    EXPECT_EQ(c, velm::graphics::Color(255, 0, 0, 128));
}
