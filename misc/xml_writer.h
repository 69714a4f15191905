#pragma once
// The XML writer every data file is written with, and the fixed text forms of
// the values written into attributes (with the two parsers that read colours
// and integer rectangles back).
#include <string>
#include <vector>

#include "misc/geometry.h"
#include "misc/value_scan.h"  // the value texts the writer's callers also read (ParseColor, ...)

namespace velm { namespace misc {

// Collects a document as narrow text in blocks of 256 KB and saves it at once.
class CXmlWriter {
public:
    static constexpr unsigned BlockSize = 0x40000;

    explicit CXmlWriter(bool withHeader);
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    // Appends `length` bytes unchanged; -1 takes the text up to its terminator.
    void Write(const char* text, int length = -1);
    // Appends the text as escaped UTF-8.
    void Write(const std::wstring& text);

    // Writes the document beside the target first and replaces the target only
    // once everything is on disk; the old file survives any failure, which is
    // logged. Returns true when the file was written.
    bool SaveToFile(const std::wstring& path);

    // The document so far (tests, tools).
    std::string GetText() const;
    std::size_t GetBlockCount() const { return m_blocks.size(); }
    unsigned GetUsed() const { return m_used; }

private:
    std::vector<char*> m_blocks;
    unsigned m_used;
};

// One element being written; flushed innermost first.
class CXmlElement {
public:
    CXmlElement(CXmlWriter& writer, const char* name);
    CXmlElement(CXmlElement& parent, const char* name);
    // An element never flushed is closed when it goes.
    ~CXmlElement() { Flush(); }
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    // The value is written exactly as passed: callers escape it (ToXmlUtf8).
    void Attr(const char* name, const char* value);
    void Attr(const char* name, float value);
    // Ends the element; later calls do nothing.
    void Flush();

private:
    std::string m_name;  // a copy: callers' name texts may go before the end tag is written
    bool m_hasChild;
    bool m_closed;
    CXmlWriter& m_writer;
};

// Value texts. Except for bool, each kind returns its own per-thread buffer,
// valid until the next call of the same kind on that thread.
const char* ValueToString(float value);
const char* ValueToString(bool value);
const char* ValueToString(int value);
const char* ValueToString(const Vector<float>& value);
const char* ValueToString(const Vector<int>& value);
const char* ValueToString(const Rect<float>& value);
const char* ValueToString(const Poly<4>& value);
const char* ValueToString(const velm::graphics::Color& value);

// Byte by byte: & < > " ' as entities, bytes below 32 as "&#xHH;".
std::string EscapeXml(const std::string& text);
// The text as UTF-8, escaped as above.
std::string EscapeXml(const std::wstring& text);
std::string ToXmlUtf8(const std::wstring& text);

}} // namespace velm::misc
