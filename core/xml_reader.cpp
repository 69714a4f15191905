// Reading XML documents into settings trees: a one-pass tokenizer over a
// memory-mapped file and the callbacks that build groups from it.
#include "core/settings.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/log_client.h"
#include "misc/utils.h"

namespace velm { namespace core {

namespace {

// Name characters are ASCII letters, digits and the underscore. Any other byte, including every
// byte at or above 0x80, ends a tag or attribute name.
struct NameTable {
    bool name[256];
    NameTable() {
        for (int c = 0; c < 256; ++c)
            name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};
const NameTable g_chars;

inline bool IsName(char c) { return g_chars.name[(unsigned char)c]; }

bool Contains(const char* begin, const char* end, const char* what) {
    std::size_t n = std::strlen(what);
    return std::search(begin, end, what, what + n) != end;
}

const char* Find(const char* begin, const char* end, const char* what) {
    std::size_t n = std::strlen(what);
    const char* at = std::search(begin, end, what, what + n);
    return at == end ? nullptr : at;
}

const char* FindChar(const char* begin, const char* end, char c) {
    return begin < end ? static_cast<const char*>(std::memchr(begin, c, (std::size_t)(end - begin))) : nullptr;
}

// Bytes a UTF-8 sequence takes, from its lead byte.
inline std::ptrdiff_t Utf8Step(unsigned char c) {
    // Bytes 0x80 to 0xC1 and 0xF5 and above are not valid lead bytes. Like ASCII, they advance a
    // single byte, so the value scan always moves forward.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Exactly length bytes are compared, and only A to Z in text are lowered. word must be lower case,
// so "Named_Object" matches "named_object".
bool EqualsNoCase(const char* text, unsigned length, const char* word) {
    std::size_t n = std::strlen(word);
    if (length != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Replaces the five named entities and "&#xHH;" references; anything else
// that starts with "&" is kept as it stands.
void ReplaceEntities(const char* p, const char* end, std::string& out) {
    out.clear();
    static const struct { const char* text; std::size_t length; char c; } entities[] = {
        {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    while (p < end) {
        const char* amp = FindChar(p, end, '&');
        if (!amp) {
            out.append(p, end);
            break;
        }
        out.append(p, amp);
        p = amp;
        std::size_t left = (std::size_t)(end - p);
        bool done = false;
        for (const auto& e : entities) {
            if (left >= e.length && std::memcmp(p, e.text, e.length) == 0) {
                out += e.c;
                p += e.length;
                done = true;
                break;
            }
        }
        if (done) continue;
        // Exactly two hex digits are accepted and the result is one byte: "&#x41;" gives 4 * 16 +
        // 1 = 65, "A". "&#x4;" and "&#65;" fail this test.
        if (left >= 6 && p[1] == '#' && p[2] == 'x' && HexValue(p[3]) >= 0 && HexValue(p[4]) >= 0 && p[5] == ';') {
            out += (char)(HexValue(p[3]) * 16 + HexValue(p[4]));
            p += 6;
            continue;
        }
        // An unrecognised "&" is copied and scanning resumes after it, so the rest of the
        // reference comes through as plain text.
        out += '&';
        ++p;
    }
}

// Element and attribute names repeat throughout a document: each distinct
// name is converted and interned once per parse.
class NameCache {
public:
    // There are 256 direct-mapped slots. A name goes to the slot picked by the low eight bits of
    // its hash, and a different name landing there replaces it.
    NameCache() : m_slots(256) {}
    const velm::misc::CInternedString& Get(const char* text, unsigned n, std::vector<wchar_t>& buf);
private:
    struct Slot {
        std::string bytes;
        velm::misc::CInternedString name;
        bool used = false;
    };
    std::vector<Slot> m_slots;
};

// Per-parse state of the settings loader.
struct LoadContext {
    NameCache nameCache;
    CSettingsGroup* root;
    std::vector<wchar_t> names;   // conversion buffers, grown as needed
    std::vector<wchar_t> values;
    std::string objectNames[XmlMaxDepth];  // named_object names, copied: the
                                           // entity buffer is reused per value

    explicit LoadContext(CSettingsGroup* r) : root(r), names(1024), values(1024) {}
};

// Converts n bytes to UTF-16 into buf; returns the length in code units.
std::size_t Widen(const char* text, unsigned n, UINT codePage, std::vector<wchar_t>& buf) {
    // The buffer needs room for n units plus a terminator. When it is short it grows to 2n + 4;
    // for example, n = 1500 on a 1024-unit buffer grows it to 3004.
    if (buf.size() < (std::size_t)n + 2) buf.resize((std::size_t)n * 2 + 4);
    bool ascii = true;
    for (unsigned i = 0; i < n; ++i) {
        if ((unsigned char)text[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // ASCII reads the same in every ANSI code page and in UTF-8.
        for (unsigned i = 0; i < n; ++i) buf[i] = (wchar_t)text[i];
        buf[n] = 0;
        return n;
    }
    // The capacity passed is one below the buffer size so the terminator always fits. A failed
    // conversion yields an empty string, not an error.
    int w = MultiByteToWideChar(codePage, 0, text, (int)n, buf.data(), (int)buf.size() - 1);
    if (w <= 0) w = 0;
    buf[(std::size_t)w] = 0;
    return (std::size_t)w;
}

const velm::misc::CInternedString& NameCache::Get(const char* text, unsigned n, std::vector<wchar_t>& buf) {
    // Each byte is xored into the running value, which is then multiplied. Only an exact byte
    // match in the chosen slot reuses its interned name; otherwise the name is widened with the
    // ANSI code page and replaces the slot's entry.
    std::uint32_t h = 2166136261u;
    for (unsigned i = 0; i < n; ++i) h = (h ^ (unsigned char)text[i]) * 16777619u;
    Slot& slot = m_slots[h & 255];
    if (slot.used && slot.bytes.size() == n && std::memcmp(slot.bytes.data(), text, n) == 0) return slot.name;
    std::size_t w = Widen(text, n, CP_ACP, buf);
    slot.bytes.assign(text, n);
    slot.name = velm::misc::CInternedString(buf.data(), w);
    slot.used = true;
    // The reference is tied to the slot, and a later Get landing in the same slot changes it. Use
    // it before the next lookup.
    return slot.name;
}

} // namespace

// Scans the document once, calling onElement as each start tag's name is read and onAttribute for
// each attribute value; text between tags is skipped. It returns XmlParseNotXml for null data or a
// first tag without "xml". It returns XmlParseStopped for malformed or truncated input or nesting
// deeper than XmlMaxDepth.
int ParseXmlBuffer(const char* data, unsigned length, void* context, XmlElementCallback onElement,
                   XmlAttributeCallback onAttribute) {
    if (!data) return XmlParseNotXml;
    const char* const end = data + length;
    const char* gt = FindChar(data, end, '>');
    if (!gt) return XmlParseNotXml;
    // Only the bytes up to and including the first ">" are searched, so the declaration must come
    // first. Its encoding decides whether values are stepped and reported as UTF-8.
    if (!Contains(data, gt + 1, "xml")) return XmlParseNotXml;
    const bool utf8 = Contains(data, gt + 1, "utf-8") || Contains(data, gt + 1, "UTF-8");

    XmlStackEntry stack[XmlMaxDepth];
    std::memset(stack, 0, sizeof stack);
    int depth = 0;
    // Holds entity-replaced values. It is reused for every attribute, so a pointer into it lasts
    // only until the next value containing "&".
    std::string work;
    work.reserve(128);

    const char* p = gt + 1;
    for (;;) {
        p = FindChar(p, end, '<');
        if (!p) break;
        const std::size_t left = (std::size_t)(end - p);
        // End tags are not matched against the open name; each one just closes the innermost
        // element.
        if (left >= 2 && p[1] == '/') {
            if (depth == 0) return XmlParseStopped;  // more end tags than start tags
            --depth;
            const char* q = FindChar(p + 2, end, '>');
            if (!q) return XmlParseStopped;
            p = q + 1;
            continue;
        }
        if (left >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            const char* q = Find(p + 4, end, "-->");
            if (!q) return XmlParseStopped;
            p = q + 3;
            continue;
        }
        // Directives and sections that hold no settings are stepped over whole.
        if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            const char* q = Find(p + 9, end, "]]>");
            if (!q) return XmlParseStopped;
            p = q + 3;
            continue;
        }
        if (left >= 2 && (p[1] == '!' || p[1] == '?')) {
            const char* q = p[1] == '?' ? Find(p + 2, end, "?>") : FindChar(p + 2, end, '>');
            if (!q) return XmlParseStopped;
            p = q + (p[1] == '?' ? 2 : 1);
            continue;
        }

        // A start tag: its name is the first run of name characters.
        ++p;
        while (p < end && !IsName(*p)) ++p;
        const char* name = p;
        while (p < end && IsName(*p)) ++p;
        if (p == end) return XmlParseStopped;
        if (depth >= XmlMaxDepth) return XmlParseStopped;
        XmlStackEntry& entry = stack[depth];
        entry.Name = name;
        entry.NameLength = (unsigned)(p - name);
        entry.Group = nullptr;
        entry.ObjectName = nullptr;
        entry.ObjectNameLength = 0;
        // onElement runs before the tag's attributes are read. The callback therefore sets Group
        // and ObjectName first, and the onAttribute calls at the same depth see and fill them.
        if (onElement) onElement(context, stack, depth);

        for (;;) {
            while (p < end && !IsName(*p) && *p != '/' && *p != '>') ++p;
            if (p == end) return XmlParseStopped;
            // Only "/>" closes an empty element, and it leaves depth unchanged. A "/" followed by
            // anything else stops the parse.
            if (*p == '/') {
                if (p + 1 < end && p[1] == '>') {
                    p += 2;
                    break;
                }
                return XmlParseStopped;
            }
            if (*p == '>') {
                ++depth;
                ++p;
                break;
            }
            const char* attrName = p;
            while (p < end && IsName(*p)) ++p;
            const unsigned attrNameLength = (unsigned)(p - attrName);
            while (p < end && *p != '"' && *p != '\'') ++p;
            if (p == end) return XmlParseStopped;
            ++p;
            const char* value = p;
            // In UTF-8 mode the scan moves by whole sequences. A lead byte whose sequence would
            // run past the buffer end stops the parse.
            if (utf8) {
                while (p < end && *p != '"' && *p != '\'') {
                    std::ptrdiff_t step = Utf8Step((unsigned char)*p);
                    if (step > end - p) return XmlParseStopped;
                    p += step;
                }
            } else {
                while (p < end && *p != '"' && *p != '\'') ++p;
            }
            if (p >= end) return XmlParseStopped;
            const char* valueEnd = p;
            ++p;
            const char* text = value;
            unsigned textLength = (unsigned)(valueEnd - value);
            // Values without "&" are passed straight from the buffer with no copy; the others are
            // rewritten into work first.
            if (FindChar(value, valueEnd, '&')) {
                ReplaceEntities(value, valueEnd, work);
                text = work.data();
                textLength = (unsigned)work.size();
            }
            if (onAttribute) onAttribute(context, stack, depth, attrName, attrNameLength, text, textLength, utf8);
        }
    }
    // Elements still open mean the document was cut short.
    return depth == 0 ? XmlParseComplete : XmlParseStopped;
}

// ---------------------------------------------------------------- CSettings

CSettings::CSettings() : CSettingsGroup(std::wstring()) {}
CSettings::~CSettings() {}

// Builds a group for every element except named_object. A named_object gets a null Group, which
// marks it so that its name attribute is recorded and its children become named children.
void CSettings::OnXmlElement(void* context, XmlStackEntry* stack, int depth) {
    LoadContext& ctx = *static_cast<LoadContext*>(context);
    XmlStackEntry& entry = stack[depth];
    if (EqualsNoCase(entry.Name, entry.NameLength, "named_object")) {
        entry.Group = nullptr;
        // Clears a name left at this depth by an earlier sibling, so a named_object without a name
        // attribute gives empty-named children.
        ctx.objectNames[depth].clear();
        return;
    }
    SettingsGroupPtrT group = boost::make_shared<CSettingsGroup>(ctx.nameCache.Get(entry.Name, entry.NameLength, ctx.names));
    entry.Group = group.get();
    if (depth == 0) {
        ctx.root->AddChild(group, std::wstring());
    } else if (stack[depth - 1].Group) {
        stack[depth - 1].Group->AddChild(group, std::wstring());
    } else {
        // Inside a named_object: a named child of the nearest enclosing group.
        const XmlStackEntry& named = stack[depth - 1];
        std::size_t m = Widen(named.ObjectName ? named.ObjectName : "", named.ObjectNameLength, CP_ACP, ctx.names);
        std::wstring childName(ctx.names.data(), m);
        CSettingsGroup* owner = ctx.root;
        // Walks up past the named_object, and any named_objects around it, to the nearest real
        // group. If there is none, the root owns the child.
        for (int d = depth - 2; d >= 0; --d) {
            if (stack[d].Group) {
                owner = stack[d].Group;
                break;
            }
        }
        owner->AddChild(group, childName);
    }
}

// An element with a group passes its attributes on to that group, with values decoded as UTF-8
// when the document declared it. A named_object keeps only "name" (any case) and drops the rest.
void CSettings::OnXmlAttribute(void* context, XmlStackEntry* stack, int depth, const char* name,
                               unsigned nameLength, const char* value, unsigned valueLength, bool utf8) {
    LoadContext& ctx = *static_cast<LoadContext*>(context);
    XmlStackEntry& entry = stack[depth];
    if (entry.Group) {
        const velm::misc::CInternedString& interned = ctx.nameCache.Get(name, nameLength, ctx.names);
        std::size_t v = Widen(value, valueLength, utf8 ? CP_UTF8 : CP_ACP, ctx.values);
        entry.Group->AddAttribute(interned, ctx.values.data(), v);
    } else if (EqualsNoCase(name, nameLength, "name")) {
        // The value is copied because it may point into the parser's shared entity buffer, which
        // the next value can overwrite.
        ctx.objectNames[depth].assign(value, valueLength);
        entry.ObjectName = ctx.objectNames[depth].data();
        entry.ObjectNameLength = valueLength;
    }
}

// Groups join this tree as the parse goes, so a stopped parse returns false but keeps everything
// added before it stopped.
bool CSettings::ParseXml(const char* data, int length) {
    if (!data || length < 0) return false;
    LoadContext ctx(this);
    return ParseXmlBuffer(data, (unsigned)length, &ctx, &CSettings::OnXmlElement, &CSettings::OnXmlAttribute) ==
           XmlParseComplete;
}

// Maps the file read-only and parses it in place. Any of these gives false and an error log naming
// the path as passed in: an empty file, one over 0x7FFFFFFF bytes (the int length ParseXml takes),
// a failed CheckPlainFile, or a failed mapping.
bool CSettings::LoadXml(const std::wstring& path) {
    std::wstring resolved = ResolvePath(path);
    GetCoreLog().LogFormat(CLogClient::Trace, L"CSettings::LoadXml loading %ls", path.c_str());
    bool ok = false;
    HANDLE file = velm::misc::CheckPlainFile(resolved, L"CSettings::LoadXml")
                      ? CreateFileW(resolved.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= 0x7FFFFFFF) {
            HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapping) {
                const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
                if (view) {
                    ok = ParseXml(static_cast<const char*>(view), (int)size.QuadPart);
                    UnmapViewOfFile(view);
                }
                CloseHandle(mapping);
            }
        }
        CloseHandle(file);
    }
    if (!ok) GetCoreLog().LogFormat(CLogClient::Error, L"CSettings::LoadXml failed on file %ls", path.c_str());
    return ok;
}

// ---------------------------------------------------------------- files

std::wstring ResolvePath(const std::wstring& path) {
    if (!PathIsRelativeW(path.c_str())) return path;
    std::vector<wchar_t> dir(4096);
    DWORD n = GetCurrentDirectoryW((DWORD)dir.size(), dir.data());
    if (n == 0 || n >= dir.size()) return path;
    std::wstring folder(dir.data(), n);
    // PathAppendW needs a MAX_PATH buffer; the 2 covers a separator and the terminator. Otherwise
    // the parts are joined with a backslash: "C:\game" and "data\a.xml" give "C:\game\data\a.xml".
    if (folder.size() + path.size() + 2 < MAX_PATH) {
        wchar_t buf[MAX_PATH];
        wcscpy(buf, folder.c_str());
        if (PathAppendW(buf, path.c_str())) return buf;
    }
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder + path;
}

// Appends to out, without clearing it, the full path of each entry the search reports. "." and
// ".." are skipped, but matching directories are listed too.
void ListFiles(std::list<std::wstring>& out, const std::wstring& mask) {
    std::wstring m = mask;
    std::replace(m.begin(), m.end(), L'/', L'\\');
    // Slashes become backslashes only for finding the folder part; the search itself uses mask as
    // given. The zero-filled buffer of at least MAX_PATH keeps the copy terminated.
    std::vector<wchar_t> buf(std::max<std::size_t>(m.size() + 1, MAX_PATH));
    std::copy(m.begin(), m.end(), buf.begin());
    PathRemoveFileSpecW(buf.data());
    std::wstring folder(buf.data());
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';

    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(mask.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        out.push_back(velm::misc::AppendPath(folder, found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

// fallbackMask is searched only when mask matches nothing. The count is of files found, not of
// files that loaded.
int LoadSettingsFiles(CSettings& settings, const std::wstring& mask, const std::wstring& fallbackMask) {
    std::list<std::wstring> files;
    ListFiles(files, mask);
    if (files.empty()) ListFiles(files, fallbackMask);
    for (const std::wstring& f : files) settings.LoadXml(f);
    return (int)files.size();
}

// Copies the children of every top-level element named element into a new group named group under
// destination. fileFirst picks which mask is tried first. The group is added even when nothing
// matches, and the result is always true.
bool LoadSettingsGroupFromFiles(CSettingsGroup& destination, const std::wstring& file,
                                const std::wstring& folderMask, const std::wstring& group,
                                const std::wstring& element, bool fileFirst) {
    CSettings temporary;
    if (fileFirst)
        LoadSettingsFiles(temporary, file, folderMask);
    else
        LoadSettingsFiles(temporary, folderMask, file);
    SettingsGroupPtrT gathered = boost::make_shared<CSettingsGroup>(group);
    destination.AddChild(gathered, std::wstring());
    for (const SettingsGroupPtrT& top : temporary.GetChildren()) {
        if (top->GetId() != element) continue;
        for (const SettingsGroupPtrT& child : top->GetChildren()) {
            SettingsGroupPtrT copy = boost::make_shared<CSettingsGroup>(std::wstring());
            child->CopyTo(*copy);
            gathered->AddChild(copy, std::wstring());
        }
    }
    return true;
}

}} // namespace velm::core
