/*
 * Builds XML documents as narrow text and formats the values written into attributes. CXmlWriter
 * appends raw bytes to heap blocks of BlockSize; every block is full except the last, whose byte
 * count is m_used. CXmlElement writes straight to the end of its writer. Its constructor opens
 * "<name ", Attr adds pairs, the first child closes the parent's start tag, and Flush writes the
 * end. Because of this, a child must be created and flushed before its parent writes more or
 * flushes. SaveToFile writes the blocks to a temporary sibling file, then renames it over the
 * target. ValueToString formats into per-thread buffers.
 */
#include "misc/xml_writer.h"

#include <windows.h>
#include <io.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "misc/log_seam.h"
#include "misc/value_scan.h"
#include "misc/utils.h"

namespace velm { namespace misc {

namespace {

// Room for eight floats of the largest magnitude; snprintf bounds it anyway.
const int kTextBuffer = 512;

// ValueToString for int and for Color share this buffer, so a result of either is overwritten by
// the next call of either.
thread_local char t_floatText[kTextBuffer];
thread_local char t_intText[kTextBuffer];  // int and colour
thread_local char t_floatVectorText[kTextBuffer];
thread_local char t_intVectorText[kTextBuffer];
thread_local char t_rectText[kTextBuffer];
thread_local char t_polyText[kTextBuffer];

// Three decimals when the value has a fraction worth a thousandth, else none.
int Decimals(float x) {
    // 2.5 gives 3 and prints as "2.500"; -3.0 gives 0 and prints as "-3".
    float fraction = x - std::trunc(x);
    float thousandths = fraction * 1000.0f;
    return thousandths != 0.0f ? 3 : 0;
}

} // namespace

// ---------------------------------------------------------------- writer

CXmlWriter::CXmlWriter(bool withHeader) : m_used(0) {
    m_blocks.reserve(16);
    // The first block exists from the start. This keeps m_blocks.back() valid and (size - 1) in
    // GetText from wrapping.
    m_blocks.push_back(new char[BlockSize]);
    if (withHeader) Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", -1);
}

CXmlWriter::~CXmlWriter() {
    for (char* b : m_blocks) delete[] b;
}

void CXmlWriter::Write(const char* text, int length) {
    if (!text) return;
    // A null text is ignored, as is any negative length other than -1.
    std::size_t n = length == -1 ? std::strlen(text) : (length > 0 ? (std::size_t)length : 0);
    // Fills the current block to its end before opening the next one. With m_used at 0x3FFF0, a
    // write of 0x20 bytes puts 0x10 bytes in each block. The test is strict, so a text that
    // exactly fills a block opens no new one until the next write.
    while (n > BlockSize - m_used) {
        std::size_t room = BlockSize - m_used;
        std::memcpy(m_blocks.back() + m_used, text, room);
        text += room;
        n -= room;
        m_blocks.push_back(new char[BlockSize]);
        m_used = 0;
    }
    std::memcpy(m_blocks.back() + m_used, text, n);
    m_used += (unsigned)n;
}

void CXmlWriter::Write(const std::wstring& text) {
    std::string escaped = EscapeXml(text);
    Write(escaped.data(), (int)escaped.size());
}

std::string CXmlWriter::GetText() const {
    std::string out;
    out.reserve((m_blocks.size() - 1) * (std::size_t)BlockSize + m_used);
    for (std::size_t i = 0; i + 1 < m_blocks.size(); ++i) out.append(m_blocks[i], BlockSize);
    out.append(m_blocks.back(), m_used);
    return out;
}

bool CXmlWriter::SaveToFile(const std::wstring& path) {
    // Write a sibling file and swap it in at the end, so that a full disk or
    // a crash halfway never leaves the player with half a file.
    wchar_t suffix[48];
    // The thread id keeps two threads that save the same path on different temporaries, such as
    // "data.xml.1234.tmp".
    swprintf(suffix, 48, L".%lu.tmp", (unsigned long)GetCurrentThreadId());
    std::wstring temp = path + suffix;

    // Each "\n" is stored as CR LF, so the file is longer than GetText.
    FILE* f = _wfopen(temp.c_str(), L"wt");  // text mode: line feeds stored as CR LF
    if (!f) {
        LogFormat(LogWarning, L"Cannot open file to save (\"%ls\")", path.c_str());
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; ok && i < m_blocks.size(); ++i) {
        std::size_t n = i + 1 < m_blocks.size() ? BlockSize : m_used;
        // An empty last block is skipped.
        if (n && std::fwrite(m_blocks[i], 1, n, f) != n) ok = false;
    }
    if (ok && std::fflush(f) != 0) ok = false;
    // _commit pushes the data to disk before the rename, so the target is replaced only by a
    // complete file.
    if (ok && _commit(_fileno(f)) != 0) ok = false;
    // fclose runs even after a failure so that the temporary can be deleted.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        LogFormat(LogError, L"Cannot write file to save (\"%ls\")", path.c_str());
        DeleteFileW(temp.c_str());
        return false;
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        unsigned long error = GetLastError();
        LogFormat(LogError, L"Cannot replace file to save (\"%ls\"), error %lu",
                                     path.c_str(), error);
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- elements

CXmlElement::CXmlElement(CXmlWriter& writer, const char* name)
    : m_name(name ? name : ""), m_hasChild(false), m_closed(false), m_writer(writer) {
    // The start tag is left open with a trailing space so that Attr calls can follow; ">" or "/>"
    // comes later.
    m_writer.Write("<", 1);
    m_writer.Write(m_name.c_str(), static_cast<int>(m_name.size()));
    m_writer.Write(" ", 1);
}

CXmlElement::CXmlElement(CXmlElement& parent, const char* name)
    : m_name(name ? name : ""), m_hasChild(false), m_closed(false), m_writer(parent.m_writer) {
    // Only the first child closes the parent's start tag. After that the parent must not call
    // Attr.
    if (!parent.m_hasChild) {
        m_writer.Write(">\n", 2);
        parent.m_hasChild = true;
    }
    m_writer.Write("<", 1);
    m_writer.Write(m_name.c_str(), static_cast<int>(m_name.size()));
    m_writer.Write(" ", 1);
}

// Each pair ends with a space, giving text like <item x="1" />.
void CXmlElement::Attr(const char* name, const char* value) {
    m_writer.Write(name, -1);
    m_writer.Write("=\"", 2);
    m_writer.Write(value, -1);
    m_writer.Write("\" ", 2);
}

// The float's text is written at once, before its per-thread buffer can be reused.
void CXmlElement::Attr(const char* name, float value) { Attr(name, ValueToString(value)); }

void CXmlElement::Flush() {
    if (m_closed) return;
    m_closed = true;
    // An element with no child ends as "<name a="1" />". Because the destructor flushes, locals
    // declared in nested scopes close innermost first.
    if (!m_hasChild) {
        m_writer.Write("/>\n", 3);
    } else {
        m_writer.Write("</", 2);
        m_writer.Write(m_name.c_str(), static_cast<int>(m_name.size()));
        m_writer.Write(">\n", 2);
    }
}

// ---------------------------------------------------------------- value texts

const char* ValueToString(float value) {
    std::snprintf(t_floatText, kTextBuffer, "%.*f", Decimals(value), (double)value);
    return t_floatText;
}

const char* ValueToString(bool value) { return value ? "true" : "false"; }

const char* ValueToString(int value) {
    std::snprintf(t_intText, kTextBuffer, "%d", value);
    return t_intText;
}

const char* ValueToString(const Vector<float>& v) {
    std::snprintf(t_floatVectorText, kTextBuffer, "%.*f %.*f", Decimals(v.X), (double)v.X, Decimals(v.Y),
                  (double)v.Y);
    return t_floatVectorText;
}

const char* ValueToString(const Vector<int>& v) {
    std::snprintf(t_intVectorText, kTextBuffer, "%i %i", v.X, v.Y);
    return t_intVectorText;
}

const char* ValueToString(const Rect<float>& r) {
    std::snprintf(t_rectText, kTextBuffer, "%.*f %.*f %.*f %.*f", Decimals(r.X), (double)r.X, Decimals(r.Y),
                  (double)r.Y, Decimals(r.Width), (double)r.Width, Decimals(r.Height), (double)r.Height);
    return t_rectText;
}

const char* ValueToString(const Poly<4>& p) {
    int at = 0;
    t_polyText[0] = 0;
    // snprintf returns the length it wanted to write, so at may pass kTextBuffer; the loop then
    // stops and the text ends where the buffer did. A negative return also stops it.
    for (int i = 0; i < 4 && at >= 0 && at < kTextBuffer; ++i) {
        const Vector<float>& c = p.Points[i];
        at += std::snprintf(t_polyText + at, (std::size_t)(kTextBuffer - at), i ? " %.*f %.*f" : "%.*f %.*f",
                            Decimals(c.X), (double)c.X, Decimals(c.Y), (double)c.Y);
    }
    return t_polyText;
}

const char* ValueToString(const velm::graphics::Color& c) {
    // Components are clamped to 0..255 and packed as 0xAARRGGBB, then printed signed so that
    // ParseColor reads them back. Red (255,0,0) with alpha 255 is 0xFFFF0000 and prints "-65536".
    auto clamp = [](int v) -> std::uint32_t { return (std::uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    std::uint32_t packed = clamp(c.Alpha) << 24 | clamp(c.Red) << 16 | clamp(c.Green) << 8 | clamp(c.Blue);
    std::snprintf(t_intText, kTextBuffer, "%d", (int)packed);
    return t_intText;
}

std::string EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Tab and line feed count as control bytes too; a line feed becomes "&#x0A;". Bytes of
            // 128 and above pass unchanged because c is unsigned char.
            if (c < 32) {
                char ref[8];
                std::snprintf(ref, sizeof ref, "&#x%02X;", (unsigned)c);
                out += ref;
            } else {
                out += (char)c;
            }
        }
    }
    return out;
}

// Every byte of a multibyte UTF-8 sequence is 128 or above, so the escaping step leaves those
// sequences whole.
std::string EscapeXml(const std::wstring& text) { return EscapeXml(WideToUtf8(text)); }

std::string ToXmlUtf8(const std::wstring& text) { return EscapeXml(text); }

}} // namespace velm::misc
