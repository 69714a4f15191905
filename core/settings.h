#pragma once
// The settings tree: one group per XML element, with its tag name, its
// attributes (text values, in document order) and its children. Every
// configuration and data file is read into one and consulted through the
// lookups and typed readers below.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "core/string_pool.h"
#include "misc/geometry.h"
#include "misc/interned_string.h"

namespace velm { namespace core {

class CSettingsGroup;
typedef boost::shared_ptr<CSettingsGroup> SettingsGroupPtrT;

class CSettingsGroup {
public:
    struct NamedChild {
        velm::misc::CInternedString Name;
        std::int32_t NameLength;
        SettingsGroupPtrT Group;
    };
    struct Attribute {
        velm::misc::CInternedString Name;
        std::int32_t NameLength;
        CSettingsRefCountedConstString Value;
    };
    typedef std::list<SettingsGroupPtrT> ChildListT;

    explicit CSettingsGroup(const std::wstring& name);
    explicit CSettingsGroup(const wchar_t* name);
    explicit CSettingsGroup(const velm::misc::CInternedString& name);
    ~CSettingsGroup();
    CSettingsGroup(const CSettingsGroup&) = delete;
    CSettingsGroup& operator=(const CSettingsGroup&) = delete;

    // The process-wide group that stands for "nothing found": chains of
    // lookups through it give empty values.
    static const CSettingsGroup& GetEmpty();

    // Tree queries. The Ref forms give null where the others give GetEmpty().
    const std::wstring& GetId() const { return m_name.GetString(); }
    const CSettingsGroup* GetFirstChildRef() const;
    const CSettingsGroup& GetFirstChild() const;
    const CSettingsGroup* GetNextSiblingRef() const;
    const CSettingsGroup& GetNextSibling() const;
    unsigned EnumChildren(const std::wstring& name) const;
    const CSettingsGroup* GetChildRef(const std::wstring& name, bool recursive = false) const;
    const CSettingsGroup& GetChild(const std::wstring& name, bool recursive = false) const;
    const CSettingsGroup* GetNamedChildRef(const std::wstring& name, bool recursive = false) const;
    const CSettingsGroup& GetNamedChild(const std::wstring& name, bool recursive = false) const;
    const CSettingsGroup* GetChildByAttributeRef(const std::wstring& element, const std::wstring& attribute,
                                                 const std::wstring& value, bool recursive = false) const;
    const CSettingsGroup& GetChildByAttribute(const std::wstring& element, const std::wstring& attribute,
                                              const std::wstring& value, bool recursive = false) const;
    unsigned EnumAttributes() const { return (unsigned)m_attributes.size(); }
    // The name of the attribute at that index; empty past the end.
    const std::wstring& GetAttribute(unsigned index) const;
    bool IsValue(const std::wstring& name) const;
    // The first value of that name; an empty text when there is none.
    const std::wstring& GetValue(const std::wstring& name) const;

    // Typed readers: "Read" forms leave the variable alone when the attribute
    // is missing; "Get" forms give zero. A number must be the whole text; a
    // value that is not is logged and treated as missing (Get gives 0).
    void ReadFloat(const std::wstring& name, float& value) const;
    void ReadInt(const std::wstring& name, int& value) const;
    float GetFloat(const std::wstring& name) const;
    void ReadString(const std::wstring& name, std::wstring& value) const;
    std::wstring GetString(const std::wstring& name) const;
    velm::misc::Vector<int> GetIntVector(const std::wstring& name) const;
    void ReadFloatVector(const std::wstring& name, velm::misc::Vector<float>& value) const;
    velm::misc::Vector<float> GetFloatVector(const std::wstring& name) const;
    void ReadIntRect(const std::wstring& name, velm::misc::Rect<int>& value) const;
    void ReadColor(const std::wstring& name, velm::graphics::Color& value) const;

    // Building and changing a tree. AddChild refuses (with a log record) this
    // group itself or a group it lies under, which would make a loop.
    void AddChild(const SettingsGroupPtrT& child, const std::wstring& name = std::wstring());
    // True when this group is root or lies anywhere in root's subtree.
    bool IsInTreeOf(const CSettingsGroup& root) const;
    void AddAttribute(const std::wstring& name, const std::wstring& value);
    void AddAttribute(const wchar_t* name, const wchar_t* value);
    void AddAttribute(const wchar_t* name, std::size_t nameLength, const wchar_t* value, std::size_t valueLength);
    void AddAttribute(const velm::misc::CInternedString& name, const wchar_t* value, std::size_t valueLength);
    void RemoveChild(const CSettingsGroup* child);
    // Deep copy: target takes this name, gets copies of the children after
    // its own, and this group's attributes in place of its own.
    void CopyTo(CSettingsGroup& target) const;

    CSettingsGroup* GetParent() const { return m_parent; }
    const ChildListT& GetChildren() const { return m_children; }
    const std::vector<NamedChild>& GetNamedChildren() const { return m_namedChildren; }
    const std::vector<Attribute>& GetAttributes() const { return m_attributes; }

private:
    // AddChild without the loop check, for groups known to be new.
    void Append(const SettingsGroupPtrT& child, const std::wstring& name);
    const CSettingsRefCountedConstString* FindValue(const std::wstring& name) const;
    bool ReadNumber(const std::wstring& name, const CSettingsRefCountedConstString* v, float* f, int* i) const;

    velm::misc::CInternedString m_name;
    CSettingsGroup* m_parent;
    ChildListT m_children;
    std::vector<NamedChild> m_namedChildren;
    std::vector<Attribute> m_attributes;
};

// Positions of the open elements while a document is read.
struct XmlStackEntry {
    const char* Name;
    unsigned NameLength;
    CSettingsGroup* Group;       // null for a named_object
    const char* ObjectName;      // the named_object's name, set only for one
    unsigned ObjectNameLength;
};

const int XmlMaxDepth = 64;

typedef void (*XmlElementCallback)(void* context, XmlStackEntry* stack, int depth);
typedef void (*XmlAttributeCallback)(void* context, XmlStackEntry* stack, int depth, const char* name,
                                     unsigned nameLength, const char* value, unsigned valueLength, bool utf8);

// Results of ParseXmlBuffer.
enum XmlParseResult {
    XmlParseNotXml = 0,     // no ">" at all, or the declaration lacks "xml"
    XmlParseComplete = 1,   // the whole document was read
    XmlParseStopped = -1,   // malformed or truncated: reading stopped early
};

// Walks a document once and reports each start tag and attribute. Never reads
// outside [data, data + length).
int ParseXmlBuffer(const char* data, unsigned length, void* context, XmlElementCallback onElement,
                   XmlAttributeCallback onAttribute);

// The root of a tree: a group with an empty name that loads XML documents.
class CSettings : public CSettingsGroup {
public:
    CSettings();
    ~CSettings();

    // Adds the document's top-level elements below the root. False (and a
    // logged message) when the file cannot be read, is not XML or is
    // malformed or truncated; what was read before the fault stays.
    bool LoadXml(const std::wstring& path);
    bool ParseXml(const char* data, int length);

    static void OnXmlElement(void* context, XmlStackEntry* stack, int depth);
    static void OnXmlAttribute(void* context, XmlStackEntry* stack, int depth, const char* name,
                               unsigned nameLength, const char* value, unsigned valueLength, bool utf8);
};

// A relative path joined to the current folder; absolute paths unchanged.
std::wstring ResolvePath(const std::wstring& path);
// Appends the full path of every entry matching the mask.
void ListFiles(std::list<std::wstring>& out, const std::wstring& mask);
// Loads every file matching the mask, or else the fallback; returns how many were found.
int LoadSettingsFiles(CSettings& settings, const std::wstring& mask, const std::wstring& fallbackMask);
// Gathers the children of every top-level `element` of the files into a new
// group `group` appended to the destination.
bool LoadSettingsGroupFromFiles(CSettingsGroup& destination, const std::wstring& file,
                                const std::wstring& folderMask, const std::wstring& group,
                                const std::wstring& element, bool fileFirst);

}} // namespace velm::core
