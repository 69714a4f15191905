/*
 * Loads numbered texts from an XML file into a map keyed by id and keeps every registered
 * CLocalString expanded against that map. SetFileName and CheckChanges both reload through
 * LoadFile, re-arm the file watcher only when the load succeeded, and then re-expand each
 * registered local string through UpdateLocalStrings. Each CLocalString constructor registers the
 * object with the singleton and its destructor unregisters it, so the table's set follows the
 * living objects. ExpandStringReferences does the "$N" and "$$" substitution behind both
 * CLocalString::Update and FormatByStringsID.
 */
#include "misc/string_table.h"

#include <tinyxml.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "misc/utils.h"

namespace velm { namespace misc {

CStringTable* CStringTable::Instance()
{
    // Never destroyed: local strings in static objects may outlive any exit order.
    static CStringTable* instance = CreateInstance();
    return instance;
}

CStringTable* CStringTable::CreateInstance()
{
    return new CStringTable();
}

CStringTable::CStringTable() : m_watcher(false, 10000)
{
    // Texts keep their white space exactly as written (a process-wide setting).
    TiXmlBase::SetCondenseWhiteSpace(false);
}

CStringTable::~CStringTable()
{
    m_watcher.ClearWatches(true);
    m_localStrings.clear();
    m_entries.clear();
}

// The XML is parsed into a local document before m_entries is touched, so every failure up to the
// root check returns false with the old entries intact.
bool CStringTable::LoadFile(const std::wstring& path)
{
    if (!CheckPlainFile(path, L"CStringTable::LoadFile")) return false;
    // Opened by wide path so that folders outside the ANSI code page work too.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    TiXmlDocument document;
    bool loaded = document.LoadFile(file);
    std::fclose(file);
    if (!loaded) return false;
    const TiXmlElement* root = document.RootElement();
    if (!root) return false;

    // From here the old entries are gone: a file whose root has no usable string elements leaves
    // the table empty and still returns true.
    m_entries.clear();
    for (const TiXmlElement* entry = root->FirstChildElement("string"); entry;
         entry = entry->NextSiblingElement("string")) {
        const char* id = entry->Attribute("id");
        if (!id) continue;
        const TiXmlNode* first = entry->FirstChild();
        // Elements with no id, or whose first child is not text (empty, or starting with a nested
        // element or comment), are skipped.
        if (!first || !first->ToText()) continue;
        // Like atoi, but clamped rather than undefined on overflow.
        long value = std::strtol(id, nullptr, 10);
        // An id of "99999999999" becomes INT_MAX, a non-numeric id such as "abc" becomes 0, and a
        // later duplicate id replaces the earlier text.
        int key = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
        m_entries[key] = Utf8ToWide(first->Value() ? first->Value() : "");
    }
    return true;
}

void CStringTable::UpdateLocalStrings()
{
    for (CLocalString* text : m_localStrings) {
        // Each string is marked changed before it is re-expanded; Update on its own never sets the
        // flag.
        text->SetChanged(true);
        text->Update();
    }
}

void CStringTable::SetFileName(const std::wstring& path)
{
    m_watcher.ClearWatches(true);
    m_fileName = path;
    // A failed load leaves the file unwatched, so CheckChanges will not reload it until
    // SetFileName is called again.
    if (LoadFile(path)) m_watcher.WatchFile(path);
    UpdateLocalStrings();
}

void CStringTable::CheckChanges()
{
    if (!m_watcher.IsFilesChanged()) return;
    // Changes are reset before the reload so that a change arriving during the load is not lost.
    m_watcher.ResetChanges();
    if (LoadFile(m_fileName)) m_watcher.WatchFile(m_fileName);
    UpdateLocalStrings();
}

const std::wstring& CStringTable::GetString(int id) const
{
    auto it = m_entries.find(id);
    if (it != m_entries.end()) return it->second;
    // Shared by all misses: a reference from an earlier miss now reads the newest message, e.g. id
    // 7 gives "String "$7" has not found!".
    static std::wstring missing;
    wchar_t buffer[256];
    FormatString(buffer, L"String \"$%i\" has not found!", id);
    missing = buffer;
    return missing;
}

std::wstring CStringTable::FormatByStringsID(const std::wstring& text) const
{
    return ExpandStringReferences(text, *this);
}

// Trace: "a$12b$$c" gives "a", then entry 12's text, then "b$c". An id with no entry expands to
// nothing, and a "$" followed by a non-digit looks up id 0.
std::wstring ExpandStringReferences(const std::wstring& text, const CStringTable& table)
{
    std::wstring result;
    result.reserve(text.size());
    bool open = false;
    long long number = 0;
    auto close = [&] {
        // Ids above INT_MAX are never looked up; the growth cap keeps number within long long, at
        // most INT_MAX * 10 + 9.
        if (number <= INT_MAX) {
            auto it = table.GetEntries().find(static_cast<int>(number));
            if (it != table.GetEntries().end()) result += it->second;
        }
        open = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (open) {
            if (c >= L'0' && c <= L'9') {
                // Past the largest id nothing can match; stop growing.
                if (number <= INT_MAX) number = number * 10 + (c - L'0');
                continue;
            }
            close();
        }
        if (c == L'$') {
            if (i + 1 < text.size() && text[i + 1] == L'$') {
                result += L'$';
                ++i;
            } else {
                open = true;
                number = 0;
            }
        } else {
            result += c;
        }
    }
    // A reference that ends the text is closed here.
    if (open) close();
    return result;
}

int FormatString(wchar_t* buffer, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, 256, format, args);
    va_end(args);
    // vswprintf reports a cut with a negative value, so a terminator is forced into the last slot.
    if (n < 0) buffer[255] = L'\0';
    return n;
}

// ---- CLocalString -----------------------------------------------------------------

CLocalString::CLocalString()
{
    // Nothing is expanded here: the text stays empty until a source is assigned or the table
    // reloads.
    CStringTable::Instance()->RegisterLocalString(this);
}

CLocalString::CLocalString(const std::wstring& source) : m_source(source)
{
    CStringTable::Instance()->RegisterLocalString(this);
    Update();
}

// A null pointer is taken as an empty source.
CLocalString::CLocalString(const wchar_t* source) : CLocalString(std::wstring(source ? source : L""))
{
}

CLocalString::CLocalString(const CLocalString& other)
    : m_source(other.m_source), m_text(other.m_text), m_changed(other.m_changed)
{
    // The copy registers under its own address and takes the other's text as it is, without
    // expanding it again.
    CStringTable::Instance()->RegisterLocalString(this);
}

CLocalString::~CLocalString()
{
    CStringTable::Instance()->UnregisterLocalString(this);
}

CLocalString& CLocalString::operator=(const std::wstring& source)
{
    m_source = source;
    Update();
    return *this;
}

CLocalString& CLocalString::operator=(const CLocalString& other)
{
    // Only the contents are copied; each object stays registered under its own address.
    m_source = other.m_source;
    m_text = other.m_text;
    m_changed = other.m_changed;
    return *this;
}

void CLocalString::Update()
{
    m_text = CStringTable::Instance()->FormatByStringsID(m_source);
}

}} // namespace velm::misc
