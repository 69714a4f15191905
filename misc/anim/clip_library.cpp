/*
 * A single library reads every XML file in the clip folder whose root is "Clip", keyed by file
 * name without its extension, and builds one "Clips" group from them. The tree of "groups.xml"
 * comes first, with each referenced clip filled in from its file, and every clip file it does not
 * mention follows at the top level. It also keeps a registry of live clips with their ids and
 * creation serials. Reload reads the files again and reloads each clip still alive, in creation
 * order.
 */
#include "misc/anim/clip_library.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "misc/anim/clip.h"
#include "misc/utils.h"

namespace velm { namespace misc { namespace anim {

namespace {

typedef boost::shared_ptr<core::CSettingsGroup> GroupPtr;

// Attributes and a deep copy of the children of source, appended to target.
void CopyContent(const core::CSettingsGroup& source, core::CSettingsGroup& target) {
    for (unsigned i = 0; i < source.EnumAttributes(); ++i) {
        const std::wstring& name = source.GetAttribute(i);
        target.AddAttribute(name, source.GetAttributes()[i].Value.GetString());
    }
    for (const core::CSettingsGroup* c = source.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
        GroupPtr copy(new core::CSettingsGroup(c->GetId()));
        c->CopyTo(*copy);
        target.AddChild(copy);
    }
}

// Attributes only. The children are supplied by the caller.
void CopyAttributes(const core::CSettingsGroup& source, core::CSettingsGroup& target) {
    for (unsigned i = 0; i < source.EnumAttributes(); ++i)
        target.AddAttribute(source.GetAttribute(i), source.GetAttributes()[i].Value.GetString());
}

typedef std::map<std::wstring, std::shared_ptr<core::CSettings>> ClipMapT;

// The groups file's element g built into parent: groups nest, clips come from the map.
void BuildGroups(const core::CSettingsGroup& g, core::CSettingsGroup& parent, const ClipMapT& clips) {
    for (const core::CSettingsGroup* k = g.GetFirstChildRef(); k; k = k->GetNextSiblingRef()) {
        if (k->GetId() == L"group") {
            GroupPtr group(new core::CSettingsGroup(L"group"));
            CopyAttributes(*k, *group);
            parent.AddChild(group);
            BuildGroups(*k, *group, clips);
        } else if (k->GetId() == L"Clip") {
            auto found = clips.find(k->GetValue(L"guid"));
            if (found == clips.end()) continue;
            GroupPtr clip(new core::CSettingsGroup(L"Clip"));
            CopyAttributes(*k, *clip);
            CopyContent(found->second->GetFirstChild(), *clip);
            parent.AddChild(clip);
        }
    }
}

} // namespace

// Made on first use and destroyed at program exit.
CClipLibrary& CClipLibrary::Instance() {
    static CClipLibrary library;
    return library;
}

CClipLibrary::CClipLibrary() : m_watcher(true, 1000) {}

// The watches are dropped before the watcher itself is destroyed.
CClipLibrary::~CClipLibrary() { m_watcher.ClearWatches(true); }

// The same folder changes nothing. Any other folder marks the library unloaded, so the next
// GetClip or GetClipsInfo reads it.
void CClipLibrary::SetFolder(const std::wstring& folder) {
    if (folder == m_folder) return;
    m_watcher.ClearWatches(true);
    m_folder = folder;
    m_loaded = false;
}

// The previous "Clips" group is removed first, so a reload replaces it instead of adding a second
// one.
void CClipLibrary::Load() {
    m_loaded = true;
    if (const core::CSettingsGroup* old = m_settings.GetChildRef(L"Clips")) m_settings.RemoveChild(old);
    GroupPtr clips(new core::CSettingsGroup(L"Clips"));

    ClipMapT files;
    WIN32_FIND_DATAW fd;
    // The pattern is the folder plus "*.xml", so the folder needs its trailing backslash.
    HANDLE h = FindFirstFileW((m_folder + L"*.xml").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring name = fd.cFileName;
            std::shared_ptr<core::CSettings> tree(new core::CSettings());
            tree->LoadXml(m_folder + name);
            const core::CSettingsGroup* root = tree->GetFirstChildRef();
            // A file whose root is not "Clip" is neither kept nor watched. The length check guards
            // the cut of ".xml", so "hero.xml" is stored as "hero".
            if (!root || root->GetId() != L"Clip" || name.size() < 4) continue;
            files[name.substr(0, name.size() - 4)] = tree;
            m_watcher.WatchFile(m_folder + name, false);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }

    core::CSettings groups;
    const std::wstring groupsFile = m_folder + L"groups.xml";
    // The groups file is read only when it exists. Otherwise there is no root and every clip lands
    // at the top level.
    if (GetFileAttributesW(groupsFile.c_str()) != INVALID_FILE_ATTRIBUTES) groups.LoadXml(groupsFile);
    if (const core::CSettingsGroup* root = groups.GetFirstChildRef()) BuildGroups(*root, *clips, files);

    for (const auto& entry : files) {
        // Clips that the groups file mentions anywhere (the search is recursive) were placed
        // already. The rest are appended in the map's name order, with the file key as "guid".
        if (groups.GetChildByAttributeRef(L"Clip", L"guid", entry.first, true)) continue;
        GroupPtr clip(new core::CSettingsGroup(L"Clip"));
        clip->AddAttribute(L"guid", entry.first);
        CopyContent(entry.second->GetFirstChild(), *clip);
        clips->AddChild(clip);
    }
    // The groups file is watched whether or not it exists.
    m_watcher.WatchFile(groupsFile, false);
    m_settings.AddChild(clips);
}

const core::CSettingsGroup& CClipLibrary::GetClip(const std::string& id) {
    if (!m_loaded) Load();
    // The lookup is by the "id" attribute, not by the file key "guid".
    const core::CSettingsGroup* clip = m_settings.GetChildByAttributeRef(L"Clip", L"id", AnsiToWide(id), true);
    return clip ? *clip : core::CSettingsGroup::GetEmpty();
}

const core::CSettings& CClipLibrary::GetClipsInfo() {
    if (!m_loaded) Load();
    return m_settings;
}

void CClipLibrary::Reload() {
    m_watcher.ResetChanges();
    // The files are read again before any clip is reloaded, so every reload sees the new content.
    Load();
    // Reloading a clip makes and deletes nested clips: walk a snapshot, in the
    // order the clips were made, and skip those that went meanwhile.
    std::vector<std::pair<std::uint64_t, CClip*>> snapshot;
    for (const auto& c : m_clips) snapshot.push_back(std::make_pair(c.second.Serial, c.first));
    std::sort(snapshot.begin(), snapshot.end());
    for (const auto& s : snapshot) {
        auto it = m_clips.find(s.second);
        // Skips clips destroyed meanwhile and any new clip that took a freed address, whose serial
        // differs.
        if (it == m_clips.end() || it->second.Serial != s.first) continue;
        const std::string id = WideToAnsi(it->second.Id);
        // Passing false keeps each clip's position, size, angle, colour and flips.
        s.second->Load(GetClip(id), false);
    }
}

// Each registration takes the next serial. Registering the same pointer again clears its id and
// gives it a new serial.
void CClipLibrary::AddClip(CClip* clip) { m_clips[clip] = Entry{std::wstring(), m_nextSerial++}; }

// A clip missing from the registry is ignored.
void CClipLibrary::SetClipId(CClip* clip, const std::wstring& id) {
    auto it = m_clips.find(clip);
    if (it != m_clips.end()) it->second.Id = id;
}

void CClipLibrary::RemoveClip(CClip* clip) { m_clips.erase(clip); }

std::wstring CClipLibrary::GetClipId(const CClip* clip) const {
    auto it = m_clips.find(const_cast<CClip*>(clip));
    return it == m_clips.end() ? std::wstring() : it->second.Id;
}

const core::CSettings& GetClipsInfo() { return CClipLibrary::Instance().GetClipsInfo(); }

void ReloadClips() { CClipLibrary::Instance().Reload(); }

}}} // namespace velm::misc::anim
