/*
 * Reads and writes what is kept about one puzzle as a `puzzle_state` element. The constructor
 * reads the top-level attributes, hands the `cut` child to the cut parameters, and hands the
 * `game_state` child to LoadGameState; Save writes the same names back in the same shape.
 * LoadGameState builds a fresh CGameState and assigns it only at the end, so any attribute the
 * readers leave unset keeps the struct's default. The image panel offset is read through a
 * fallback chain so older files still load. Clone copies everything but the save file name.
 */
#include "game/puzzle_state.h"

#include <cmath>

#include "misc/value_scan.h"
#include "game/game_services.h"
#include "game/script_calls.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::misc::CXmlElement;
using velm::misc::ToXmlUtf8;
using velm::misc::ValueToString;
using velm::misc::Vector;

namespace {
// The toolbar offset of the game window. Files written before it had a name of
// its own wrote it as a second `image_offset`, after the image tool's.
const wchar_t kImagePanelOffset[] = L"image_panel_offset";

// Only the exact text "true" reads as true; any other present value, such as "1" or "True", reads
// as false, and an absent value gives `missing`.
bool ReadBool(const CSettingsGroup& g, const std::wstring& name, bool missing) {
    if (!g.IsValue(name)) return missing;
    return g.GetValue(name) == L"true";
}

// An absent value gives (-1, -1), the same as CGameState's default for the hint pieces.
Vector<int> ReadHintPiece(const CSettingsGroup& g, const wchar_t* name) {
    return g.IsValue(name) ? g.GetIntVector(name) : Vector<int>(-1, -1);
}

void ReadTool(const CSettingsGroup& g, const std::wstring& prefix, CToolState& tool) {
    // Reset first so that any attribute the Read calls leave unset keeps CToolState's defaults
    // (enabled, size 2, offset 100 100) rather than an earlier value.
    tool = CToolState();
    tool.Enable = ReadBool(g, prefix + L"_enable", true);
    g.ReadInt(prefix + L"_size", tool.Size);
    g.ReadFloatVector(prefix + L"_offset", tool.Offset);
}

// Writes the names ReadTool reads. For prefix "image" that is `image_offset`, the same name older
// files also used for the panel offset, which is why the panel offset now has a name of its own.
void SaveTool(CXmlElement& e, const std::string& prefix, const CToolState& tool) {
    e.Attr((prefix + "_enable").c_str(), ValueToString(tool.Enable));
    e.Attr((prefix + "_size").c_str(), ValueToString(tool.Size));
    e.Attr((prefix + "_offset").c_str(), ValueToString(tool.Offset));
}

// The image offset: its own attribute; else, in files from before it had one, the
// second `image_offset`; else what those files' readers took, the tool's offset.
Vector<float> ReadImageOffset(const CSettingsGroup& g, const Vector<float>& toolOffset) {
    Vector<float> offset = toolOffset;
    if (g.IsValue(kImagePanelOffset)) {
        g.ReadFloatVector(kImagePanelOffset, offset);
        return offset;
    }
    // The first `image_offset` in attribute order is the image tool's and is skipped; seen becomes
    // 1 on it and 2 on the second. Names that do not match never count, because the `!=` test
    // short-circuits the increment.
    int seen = 0;
    for (const CSettingsGroup::Attribute& a : g.GetAttributes()) {
        if (a.Name.GetString() != L"image_offset" || ++seen < 2) continue;
        float f[2] = {0.0f, 0.0f};
        // Numbers the text lacks stay 0, so "12" reads as (12, 0).
        velm::core::ScanFloats(a.Value.c_str(), a.Value.length(), f, 2);
        return Vector<float>(f[0], f[1]);
    }
    return offset;
}

// Numbers missing from the text stay 0, so the record is always defined.
SYSTEMTIME ReadDate(const std::wstring& text) {
    // A text with only three numbers fills year, month and day and leaves the time 0; WORD casts
    // keep only the low 16 bits of out-of-range values.
    int v[6] = {0, 0, 0, 0, 0, 0};
    velm::core::ScanInts(text.data(), text.size(), v, 6);
    SYSTEMTIME date{};
    date.wYear = WORD(v[0]);
    date.wMonth = WORD(v[1]);
    date.wDay = WORD(v[2]);
    date.wHour = WORD(v[3]);
    date.wMinute = WORD(v[4]);
    date.wSecond = WORD(v[5]);
    return date;
}
} // namespace

// The cut starts from these values and is then filled by Load from the `cut` child.
CPuzzleState::CPuzzleState(const CSettingsGroup& element) : m_cut(false, 0, 0.0f, 0.0f, 0, 0) {
    element.ReadString(L"default_file_name", m_defaultFileName);
    element.ReadString(L"save_file_name", m_saveFileName);
    std::wstring imageId;
    element.ReadString(L"image_id", imageId);
    // Goes through SetImageId so the thumbnail id is derived as well.
    SetImageId(imageId);
    element.ReadString(L"owner_tab_id", m_ownerTabId);
    m_cut.Load(element.GetChild(L"cut"));
    element.GetChild(L"widget_state").ReadFloatVector(L"offset", m_widgetOffset);
    LoadGameState(element.GetChild(L"game_state"));
}

// The base is default-constructed, so the copy starts its own reference count instead of taking
// the source's.
CPuzzleState::CPuzzleState(const CPuzzleState& o)
    : velm::misc::CRefCountedObj(), m_imageId(o.m_imageId), m_thumbnailId(o.m_thumbnailId),
      m_defaultFileName(o.m_defaultFileName), m_saveFileName(o.m_saveFileName), m_ownerTabId(o.m_ownerTabId),
      m_cut(o.m_cut), m_widgetOffset(o.m_widgetOffset), m_gameState(o.m_gameState) {}

CPuzzleState::~CPuzzleState() {}

void CPuzzleState::SetImageId(const std::wstring& id) {
    m_imageId = id;
    // For example, "forest" gives "forest_small", which the menu and record widgets try before the
    // full picture.
    m_thumbnailId = id + L"_small";
}

CPuzzleStatePtr CPuzzleState::Clone() const {
    CPuzzleStatePtr copy(new CPuzzleState(*this));
    // With the name cleared, saving the copy does not overwrite the original's save file.
    copy->m_saveFileName.clear();
    return copy;
}

// Writes the attributes, then the cut, widget_state and game_state children in that order; each
// child is flushed before the next starts, and the parent is flushed last.
void CPuzzleState::Save(CXmlElement& parent) const {
    CXmlElement e(parent, "puzzle_state");
    e.Attr("default_file_name", ToXmlUtf8(m_defaultFileName).c_str());
    e.Attr("save_file_name", ToXmlUtf8(m_saveFileName).c_str());
    e.Attr("image_id", ToXmlUtf8(m_imageId).c_str());
    e.Attr("owner_tab_id", ToXmlUtf8(m_ownerTabId).c_str());
    m_cut.Save(e);
    CXmlElement widget(e, "widget_state");
    widget.Attr("offset", ValueToString(m_widgetOffset));
    widget.Flush();
    SaveGameState(e);
    e.Flush();
}

void CPuzzleState::LoadGameState(const CSettingsGroup& g) {
    CGameState s;
    g.ReadInt(L"piece_amount", s.PieceAmount);
    s.Ghost = ReadBool(g, L"ghost", false);
    ReadTool(g, L"image", s.ImageTool);
    // This must come after the image tool is read, because the tool's offset is the last fallback.
    s.ImageOffset = ReadImageOffset(g, s.ImageTool.Offset);
    ReadTool(g, L"magnifier", s.Magnifier);
    g.ReadInt(L"used_hint_amount", s.UsedHintAmount);
    g.ReadInt(L"last_hint_number", s.LastHintNumber);
    s.FirstHintPiece = ReadHintPiece(g, L"first_hint_piece");
    s.SecondHintPiece = ReadHintPiece(g, L"second_hint_piece");
    s.BorderOnly = ReadBool(g, L"border_only", false);
    g.ReadFloat(L"play_time", s.PlayTime);
    // The play timer resumes from it: a damaged time starts again at 0.
    if (!std::isfinite(s.PlayTime) || s.PlayTime < 0) s.PlayTime = 0;
    s.LastPlayDate = ReadDate(g.GetValue(L"last_play_date"));
    m_gameState = s;
}

void CPuzzleState::SaveGameState(CXmlElement& parent) const {
    const CGameState& s = m_gameState;
    CXmlElement e(parent, "game_state");
    e.Attr("piece_amount", ValueToString(s.PieceAmount));
    e.Attr("ghost", ValueToString(s.Ghost));
    SaveTool(e, "image", s.ImageTool);
    // Always written under its own name, so files saved now take the first branch of
    // ReadImageOffset.
    e.Attr("image_panel_offset", ValueToString(s.ImageOffset));
    SaveTool(e, "magnifier", s.Magnifier);
    e.Attr("used_hint_amount", ValueToString(s.UsedHintAmount));
    e.Attr("last_hint_number", ValueToString(s.LastHintNumber));
    e.Attr("first_hint_piece", ValueToString(s.FirstHintPiece));
    e.Attr("second_hint_piece", ValueToString(s.SecondHintPiece));
    e.Attr("border_only", ValueToString(s.BorderOnly));
    e.Attr("play_time", s.PlayTime);
    e.Attr("last_play_date", ToXmlUtf8(DateToString(s.LastPlayDate)).c_str());
    e.Flush();
}

void CPuzzleState::UpdateLastPlayDate() { CallGetDataTime(m_gameState.LastPlayDate); }

} // namespace kesta
