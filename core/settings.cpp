/*
 * Implements the settings tree's group operations: lookups that fall back to the shared empty
 * group, typed readers that parse attribute text, and building, removing and deep-copying groups.
 * Each group keeps its children in a list, plus a vector of named entries that share those same
 * pointers, and its attributes in document order, each with its name length cached. The raw parent
 * pointer is set in Append and cleared by RemoveChild and by a dying parent. Failed number parses
 * and refused children are reported through the core log.
 */
#include "core/settings.h"

#include <cwchar>

#include <boost/make_shared.hpp>

#include "core/log_client.h"
#include "misc/tree_search.h"
#include "misc/value_scan.h"
#include "misc/xml_writer.h"

namespace velm { namespace core {

namespace {

// Allocated once and never freed, so the reference that GetAttribute and GetValue hand out stays
// valid even during static destruction.
const std::wstring& EmptyText() {
    static const std::wstring* empty = new std::wstring;
    return *empty;
}

// Exact, case-sensitive comparison: "Font" and "font" differ. The length test lets wmemcmp run
// over equal-length text only.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return a.length() == b.length() && std::wmemcmp(a.data(), b.data(), a.length()) == 0;
}

// Entries carry their name's length, which is compared first.
template <class EntryT>
bool EntryMatches(const EntryT& e, const std::wstring& name) {
    // Checking the cached length first means wmemcmp only reads as many characters as an entry
    // name of that same length holds.
    return (std::size_t)e.NameLength == name.length() &&
           std::wmemcmp(e.Name.GetString().data(), name.data(), name.length()) == 0;
}

// Built before main: lookups may run from static initialisers of other files.
const CSettingsGroup& g_emptyAtStart = CSettingsGroup::GetEmpty();

} // namespace

// A new group has no parent until Append sets one.
CSettingsGroup::CSettingsGroup(const std::wstring& name) : m_name(name), m_parent(nullptr) {}
CSettingsGroup::CSettingsGroup(const wchar_t* name) : m_name(name), m_parent(nullptr) {}
CSettingsGroup::CSettingsGroup(const velm::misc::CInternedString& name) : m_name(name), m_parent(nullptr) {}

// The use_count test means only children that outlive this group through other holders have their
// pointer cleared.
CSettingsGroup::~CSettingsGroup() {
    // Children that live on elsewhere must not point back at a dead parent.
    for (const SettingsGroupPtrT& child : m_children)
        if (child && child->m_parent == this && child.use_count() > 1) child->m_parent = nullptr;
    // A named child is held by both m_namedChildren and m_children, so it is freed only after both
    // containers let it go.
    m_attributes.clear();
    m_namedChildren.clear();
    m_children.clear();
}

const CSettingsGroup& CSettingsGroup::GetEmpty() {
    // Never freed and never given a parent; its empty id makes GetNextSiblingRef return null for
    // it.
    static const CSettingsGroup* empty = new CSettingsGroup(std::wstring());
    return *empty;
}

const CSettingsGroup* CSettingsGroup::GetFirstChildRef() const {
    return m_children.empty() ? nullptr : m_children.front().get();
}

const CSettingsGroup& CSettingsGroup::GetFirstChild() const {
    const CSettingsGroup* g = GetFirstChildRef();
    return g ? *g : GetEmpty();
}

const CSettingsGroup* CSettingsGroup::GetNextSiblingRef() const {
    // Any group with an empty id, such as a root or the empty group, reports no next sibling even
    // when it has a parent.
    if (m_name.empty() || !m_parent) return nullptr;
    // A linear search of the parent's list for this group, so stepping through n siblings this way
    // costs O(n²).
    const ChildListT& list = m_parent->m_children;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            ++it;
            return it == list.end() ? nullptr : it->get();
        }
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetNextSibling() const {
    const CSettingsGroup* g = GetNextSiblingRef();
    return g ? *g : GetEmpty();
}

unsigned CSettingsGroup::EnumChildren(const std::wstring& name) const {
    // An empty name counts every child; otherwise only children whose tag equals the name are
    // counted.
    if (name.empty()) return (unsigned)m_children.size();
    unsigned n = 0;
    for (const SettingsGroupPtrT& c : m_children)
        if (SameText(c->GetId(), name)) ++n;
    return n;
}

const CSettingsGroup* CSettingsGroup::GetChildRef(const std::wstring& name, bool recursive) const {
    // Depth-first: each child's whole subtree is searched before the next sibling. With children A
    // (holding B) and B, a recursive lookup of "B" returns the B inside A.
    for (const SettingsGroupPtrT& c : m_children) {
        if (SameText(c->GetId(), name)) return c.get();
        if (recursive) {
            if (const CSettingsGroup* found = c->GetChildRef(name, true)) return found;
        }
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChild(const std::wstring& name, bool recursive) const {
    const CSettingsGroup* g = GetChildRef(name, recursive);
    return g ? *g : GetEmpty();
}

const CSettingsGroup* CSettingsGroup::GetNamedChildRef(const std::wstring& name, bool recursive) const {
    // Matches only the names given to AddChild, not tag ids. Recursion descends only into named
    // children that have children of their own.
    for (const NamedChild& e : m_namedChildren) {
        if (EntryMatches(e, name)) return e.Group.get();
        if (recursive && !e.Group->m_children.empty()) {
            if (const CSettingsGroup* found = e.Group->GetNamedChildRef(name, true)) return found;
        }
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetNamedChild(const std::wstring& name, bool recursive) const {
    const CSettingsGroup* g = GetNamedChildRef(name, recursive);
    return g ? *g : GetEmpty();
}

const CSettingsGroup* CSettingsGroup::GetChildByAttributeRef(const std::wstring& element,
                                                             const std::wstring& attribute,
                                                             const std::wstring& value, bool recursive) const {
    for (const SettingsGroupPtrT& c : m_children) {
        if (SameText(c->GetId(), element)) {
            // Only the first attribute of that name is compared, because FindValue stops at the
            // first match.
            const CSettingsRefCountedConstString* v = c->FindValue(attribute);
            if (v && SameText(v->GetString(), value)) return c.get();
        }
        if (recursive) {
            if (const CSettingsGroup* found = c->GetChildByAttributeRef(element, attribute, value, true))
                return found;
        }
    }
    return nullptr;
}

const CSettingsGroup& CSettingsGroup::GetChildByAttribute(const std::wstring& element,
                                                          const std::wstring& attribute,
                                                          const std::wstring& value, bool recursive) const {
    const CSettingsGroup* g = GetChildByAttributeRef(element, attribute, value, recursive);
    return g ? *g : GetEmpty();
}

const std::wstring& CSettingsGroup::GetAttribute(unsigned index) const {
    return index < m_attributes.size() ? m_attributes[index].Name.GetString() : EmptyText();
}

// Returns the first attribute with this name; a later duplicate is never seen by any lookup.
const CSettingsRefCountedConstString* CSettingsGroup::FindValue(const std::wstring& name) const {
    for (const Attribute& a : m_attributes)
        if (EntryMatches(a, name)) return &a.Value;
    return nullptr;
}

bool CSettingsGroup::IsValue(const std::wstring& name) const { return FindValue(name) != nullptr; }

const std::wstring& CSettingsGroup::GetValue(const std::wstring& name) const {
    const CSettingsRefCountedConstString* v = FindValue(name);
    return v ? v->GetString() : EmptyText();
}

// Parses a present value; an empty text is 0. Logs and returns false when the
// text is not wholly a number.
bool CSettingsGroup::ReadNumber(const std::wstring& name, const CSettingsRefCountedConstString* v, float* f,
                                int* i) const {
    // The caller must pass a present value. A non-null f selects float parsing; otherwise the int
    // is parsed.
    const std::wstring& text = v->GetString();
    // An empty attribute reads as 0 without a log record.
    if (text.empty()) {
        if (f) *f = 0.0f;
        if (i) *i = 0;
        return true;
    }
    bool ok = f ? ParseWholeFloat(text.data(), text.size(), f) : ParseWholeInt(text.data(), text.size(), i);
    if (!ok)
        GetCoreLog().LogFormat(CLogClient::Warning, L"Settings value %ls=\"%ls\" of element <%ls> is not a number",
                               name.c_str(), text.c_str(), GetId().c_str());
    return ok;
}

void CSettingsGroup::ReadFloat(const std::wstring& name, float& value) const {
    const CSettingsRefCountedConstString* v = FindValue(name);
    float f;
    // The variable is left untouched when the attribute is missing or its text does not parse; an
    // empty text sets it to 0.
    if (v && ReadNumber(name, v, &f, nullptr)) value = f;
}

void CSettingsGroup::ReadInt(const std::wstring& name, int& value) const {
    const CSettingsRefCountedConstString* v = FindValue(name);
    int i;
    if (v && ReadNumber(name, v, nullptr, &i)) value = i;
}

float CSettingsGroup::GetFloat(const std::wstring& name) const {
    const CSettingsRefCountedConstString* v = FindValue(name);
    float f = 0.0f;
    // Missing and unparsable values both give 0, so callers can't tell them apart from a stored 0.
    if (!v || !ReadNumber(name, v, &f, nullptr)) return 0.0f;
    return f;
}

void CSettingsGroup::ReadString(const std::wstring& name, std::wstring& value) const {
    if (const CSettingsRefCountedConstString* v = FindValue(name)) value = v->GetString();
}

std::wstring CSettingsGroup::GetString(const std::wstring& name) const { return GetValue(name); }

velm::misc::Vector<int> CSettingsGroup::GetIntVector(const std::wstring& name) const {
    // A missing attribute is scanned as empty text. Both components start at 0, and, unlike
    // ReadInt, nothing is logged.
    int v[2] = {0, 0};
    const std::wstring& text = GetValue(name);
    ScanInts(text.data(), text.size(), v, 2);
    return velm::misc::Vector<int>(v[0], v[1]);
}

void CSettingsGroup::ReadFloatVector(const std::wstring& name, velm::misc::Vector<float>& value) const {
    const CSettingsRefCountedConstString* v = FindValue(name);
    // A missing attribute leaves value alone. A present one always overwrites it with whatever the
    // scan gives, starting from (0, 0).
    if (!v) return;
    float f[2] = {0.0f, 0.0f};
    ScanFloats(v->c_str(), v->length(), f, 2);
    value = velm::misc::Vector<float>(f[0], f[1]);
}

velm::misc::Vector<float> CSettingsGroup::GetFloatVector(const std::wstring& name) const {
    float f[2] = {0.0f, 0.0f};
    const std::wstring& text = GetValue(name);
    ScanFloats(text.data(), text.size(), f, 2);
    return velm::misc::Vector<float>(f[0], f[1]);
}

void CSettingsGroup::ReadIntRect(const std::wstring& name, velm::misc::Rect<int>& value) const {
    // No check is made on the parse: any present attribute replaces the value.
    if (const CSettingsRefCountedConstString* v = FindValue(name)) value = ParseIntRect(v->GetString());
}

void CSettingsGroup::ReadColor(const std::wstring& name, velm::graphics::Color& value) const {
    if (const CSettingsRefCountedConstString* v = FindValue(name)) value = ParseColor(v->GetString());
}

bool CSettingsGroup::IsInTreeOf(const CSettingsGroup& root) const {
    // True when this group is root itself or lies anywhere below it, walking each group's child
    // list.
    return velm::misc::IsInSubtree(this, root,
                                   [](const CSettingsGroup& g) -> const ChildListT& { return g.m_children; });
}

void CSettingsGroup::AddChild(const SettingsGroupPtrT& child, const std::wstring& name) {
    if (!child) return;
    // If this group lies in the child's subtree, adding the child would make a loop. Example:
    // adding parent P to its own child C gives C.IsInTreeOf(P), which is true, so the add is
    // refused.
    if (IsInTreeOf(*child)) {
        GetCoreLog().LogFormat(CLogClient::Warning,
                               L"Settings group <%ls> can't hold <%ls>: that is the group itself or holds it",
                               GetId().c_str(), child->GetId().c_str());
        return;
    }
    Append(child, name);
}

// The same shared pointer goes into both containers. A named entry is only made when name is
// non-empty.
void CSettingsGroup::Append(const SettingsGroupPtrT& child, const std::wstring& name) {
    child->m_parent = this;
    m_children.push_back(child);
    if (!name.empty()) m_namedChildren.push_back(NamedChild{velm::misc::CInternedString(name), (std::int32_t)name.length(), child});
}

void CSettingsGroup::AddAttribute(const std::wstring& name, const std::wstring& value) {
    // Duplicates are not checked. A repeated name is appended, but lookups keep returning the
    // first value.
    m_attributes.push_back(Attribute{velm::misc::CInternedString(name), (std::int32_t)name.length(),
                                     CSettingsRefCountedConstString(value)});
}

void CSettingsGroup::AddAttribute(const wchar_t* name, const wchar_t* value) {
    // Null pointers are taken as empty strings.
    AddAttribute(std::wstring(name ? name : L""), std::wstring(value ? value : L""));
}

void CSettingsGroup::AddAttribute(const wchar_t* name, std::size_t nameLength, const wchar_t* value,
                                  std::size_t valueLength) {
    m_attributes.push_back(Attribute{velm::misc::CInternedString(name, nameLength), (std::int32_t)nameLength,
                                     CSettingsRefCountedConstString(value, valueLength)});
}

void CSettingsGroup::AddAttribute(const velm::misc::CInternedString& name, const wchar_t* value,
                                  std::size_t valueLength) {
    // The already-interned name is reused, and its length is cached as it is for the other forms.
    m_attributes.push_back(
        Attribute{name, (std::int32_t)name.length(), CSettingsRefCountedConstString(value, valueLength)});
}

// Matches by address. A group that is not a direct child leaves everything unchanged.
void CSettingsGroup::RemoveChild(const CSettingsGroup* child) {
    auto it = m_children.begin();
    while (it != m_children.end() && it->get() != child) ++it;
    if (it == m_children.end()) return;
    // Only the first named entry that points at this child is removed.
    for (auto n = m_namedChildren.begin(); n != m_namedChildren.end(); ++n) {
        if (n->Group.get() == child) {
            m_namedChildren.erase(n);
            break;
        }
    }
    (*it)->m_parent = nullptr;
    // The parent pointer is cleared before erase, because erase may drop the last reference and
    // destroy the child.
    m_children.erase(it);
}

void CSettingsGroup::CopyTo(CSettingsGroup& target) const {
    // The target's existing children stay, and the copies are appended after them.
    target.m_name = m_name;
    // Work from a snapshot, so copying into this group or one below it ends.
    std::vector<SettingsGroupPtrT> children(m_children.begin(), m_children.end());
    std::vector<NamedChild> named(m_namedChildren);
    for (const SettingsGroupPtrT& child : children) {
        std::wstring copyName;
        // A copy gets the name of the first named entry that points at its source, or no name at
        // all.
        for (const NamedChild& e : named) {
            if (e.Group == child) {
                copyName = e.Name.GetString();
                break;
            }
        }
        // Each copy is a fresh group that takes its id and contents from the recursive CopyTo.
        SettingsGroupPtrT copy = boost::make_shared<CSettingsGroup>(std::wstring());
        child->CopyTo(*copy);
        // A new group: it can hold nothing of the target's tree.
        target.Append(copy, copyName);
    }
    // The target's own attributes are replaced; a group copied into itself keeps its own
    // unchanged.
    if (&target != this) target.m_attributes = m_attributes;
}

}} // namespace velm::core
