#pragma once
// The one place that reads clip files: every "*.xml" of the clip folder whose root
// is "Clip", arranged in the group tree of "groups.xml", handed out by id, and
// watched, so that a change reloads every clip alive at that moment.
#include <cstdint>
#include <map>
#include <string>

#include "core/settings.h"
#include "misc/file_watcher.h"

namespace velm { namespace misc { namespace anim {

class CClip;

class CClipLibrary {
public:
    // The library of the program, made on first use.
    static CClipLibrary& Instance();

    CClipLibrary();
    ~CClipLibrary();
    CClipLibrary(const CClipLibrary&) = delete;
    CClipLibrary& operator=(const CClipLibrary&) = delete;

    // The folder searched, with its trailing backslash ("clips\" by default, from
    // the current folder). Another folder drops the watches of the old one and
    // is read at the next use.
    void SetFolder(const std::wstring& folder);
    const std::wstring& GetFolder() const { return m_folder; }

    // (Re)reads every clip file; live clips are left as they are.
    void Load();
    bool IsLoaded() const { return m_loaded; }
    // The first "Clip" element of that id, depth first; the shared empty group when none.
    const core::CSettingsGroup& GetClip(const std::string& id);
    const core::CSettings& GetClipsInfo();
    // Reads the files again and reloads every live clip by the id it was loaded with.
    void Reload();

    // Registry of live clips.
    void AddClip(CClip* clip);
    void SetClipId(CClip* clip, const std::wstring& id);
    void RemoveClip(CClip* clip);
    size_t GetLiveClipCount() const { return m_clips.size(); }
    // The id a live clip was last loaded with (empty for an unknown clip).
    std::wstring GetClipId(const CClip* clip) const;

    bool IsFilesChanged() { return m_watcher.IsFilesChanged(); }
    CFileWatcher& GetWatcher() { return m_watcher; }

private:
    struct Entry {
        std::wstring Id;
        std::uint64_t Serial;  // tells a clip from a later one at the same address
    };

    std::map<CClip*, Entry> m_clips;
    std::uint64_t m_nextSerial = 1;
    core::CSettings m_settings;
    bool m_loaded = false;
    CFileWatcher m_watcher;
    std::wstring m_folder = L"clips\\";
};

// Script faces of the library.
const core::CSettings& GetClipsInfo();
void ReloadClips();

}}} // namespace velm::misc::anim
