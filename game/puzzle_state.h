#pragma once
// Everything stored about one puzzle apart from its pieces: the picture, the
// file names it is known under, how it is cut and how far the player got. It
// is kept as a `puzzle_state` element in description files and profile records.
#include <windows.h>

#include <boost/intrusive_ptr.hpp>

#include <string>

#include "core/settings.h"
#include "game/cut_parameter.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"
#include "misc/xml_writer.h"

namespace kesta {

// The settings of one tool of the game window.
struct CToolState {
    bool Enable = true;
    int Size = 2;
    velm::misc::Vector<float> Offset{100.0f, 100.0f};
};

struct CGameState {
    int PieceAmount = 0;  // groups left; columns x rows while nothing is joined
    bool Ghost = false;
    CToolState ImageTool;
    velm::misc::Vector<float> ImageOffset;  // the picture toolbar of the game window
    CToolState Magnifier;
    int UsedHintAmount = 0;
    int LastHintNumber = 0;
    velm::misc::Vector<int> FirstHintPiece{-1, -1};
    velm::misc::Vector<int> SecondHintPiece{-1, -1};
    bool BorderOnly = false;
    float PlayTime = 0.0f;
    SYSTEMTIME LastPlayDate{};  // zeros until read or stamped
};

class CPuzzleState : public velm::misc::CRefCountedObj {
public:
    // Reads a `puzzle_state` element; the shared empty group gives every default.
    explicit CPuzzleState(const velm::core::CSettingsGroup& element);
    CPuzzleState(const CPuzzleState& other);
    CPuzzleState& operator=(const CPuzzleState&) = delete;
    ~CPuzzleState() override;

    // A copy without a save file name (a new game of the same puzzle).
    boost::intrusive_ptr<CPuzzleState> Clone() const;

    // Writes the `puzzle_state` element as a child of the parent.
    void Save(velm::misc::CXmlElement& parent) const;
    void LoadGameState(const velm::core::CSettingsGroup& element);
    void SaveGameState(velm::misc::CXmlElement& parent) const;

    // Asks the main script host's "game.GetDataTime" to fill the last play date.
    void UpdateLastPlayDate();

    const std::wstring& GetImageId() const { return m_imageId; }
    void SetImageId(const std::wstring& id);
    const std::wstring& GetThumbnailId() const { return m_thumbnailId; }
    const std::wstring& GetDefaultFileName() const { return m_defaultFileName; }
    void SetDefaultFileName(const std::wstring& name) { m_defaultFileName = name; }
    const std::wstring& GetSaveFileName() const { return m_saveFileName; }
    void SetSaveFileName(const std::wstring& name) { m_saveFileName = name; }
    const std::wstring& GetOwnerTabId() const { return m_ownerTabId; }
    void SetOwnerTabId(const std::wstring& id) { m_ownerTabId = id; }
    CCutParameter& GetCut() { return m_cut; }
    const CCutParameter& GetCut() const { return m_cut; }
    const velm::misc::Vector<float>& GetWidgetOffset() const { return m_widgetOffset; }
    void SetWidgetOffset(const velm::misc::Vector<float>& offset) { m_widgetOffset = offset; }
    CGameState& GetGameState() { return m_gameState; }
    const CGameState& GetGameState() const { return m_gameState; }

private:
    std::wstring m_imageId;
    std::wstring m_thumbnailId;
    std::wstring m_defaultFileName;
    std::wstring m_saveFileName;
    std::wstring m_ownerTabId;
    CCutParameter m_cut;
    velm::misc::Vector<float> m_widgetOffset;
    CGameState m_gameState;
};

typedef boost::intrusive_ptr<CPuzzleState> CPuzzleStatePtr;

} // namespace kesta
