#pragma once
// A temporary game folder for the player's data: the working directory, the
// user-data folder with its saves, default options, a recorded options target
// and an installed repository when asked.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/options_value.h"
#include "game/repository.h"
#include "misc/utils.h"
#include "support/test_support.h"

namespace playertest {

// Remembers what applying options asked for.
class RecordingTarget : public kesta::COptionsTarget {
public:
    bool fullscreen = false;
    bool forced = false;
    std::vector<std::wstring> calls;
    bool IsFullscreen() const override { return fullscreen; }
    bool IsFullScreenForced() const override { return forced; }
    void ChangeScreenMode(bool fs, unsigned w, unsigned h) override {
        calls.push_back(L"mode " + std::to_wstring(fs) + L" " + std::to_wstring(w) + L"x" + std::to_wstring(h));
        fullscreen = fs;
    }
    void SetGroupVolume(const std::wstring& group, float volume) override {
        calls.push_back(group + L" " + std::to_wstring(int(volume + 0.5f)));
    }
    void EnableCustomCursors(bool on) override { calls.push_back(on ? L"cursor on" : L"cursor off"); }
};

// As the game starts: a new repository, read from the saves, installed in place
// of the one the holder had (which goes without saving; its profiles save themselves).
inline kesta::CRepository& OpenRepository(std::unique_ptr<kesta::CRepository>& holder) {
    kesta::SetRepository(nullptr);
    holder.reset();
    holder.reset(new kesta::CRepository());
    kesta::SetRepository(holder.get());
    return *holder;
}

// As the game shuts down: saves, then lets the repository go.
inline void CloseRepository(std::unique_ptr<kesta::CRepository>& holder) {
    if (holder) holder->Save();
    kesta::SetRepository(nullptr);
    holder.reset();
}

typedef std::map<std::wstring, std::string> Files;  // relative path: bytes

inline void ListInto(const std::wstring& root, const std::wstring& relative, Files& out) {
    WIN32_FIND_DATAW fd;
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListInto(root, rel, out);
        } else {
            std::string bytes;
            testsupport::ReadBytes(root + L"\\" + rel, bytes);
            out[rel] = bytes;
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Every file under the folder, by path relative to it.
inline Files Snapshot(const std::wstring& root) {
    Files files;
    ListInto(root, L"", files);
    return files;
}

// The shared damage loop over a set of player files: each file in turn cut
// short, with one byte replaced, or with one byte taken out, at about `places`
// places through it. The call gets the file damaged and its damaged bytes.
inline void ForEachDamagedFile(const Files& files,
                               const std::function<void(const std::wstring&, const std::string&)>& call,
                               size_t places = 10) {
    const char replacements[] = {'<', '"', '>', '&', '\0', 'x', '9', '\\'};
    for (const auto& victim : files) {
        const std::string& original = victim.second;
        const size_t stride = original.size() / (places - 1) + 1;
        for (size_t pos = 0; pos < original.size(); pos += stride) {
            for (int kind = 0; kind < 3; ++kind) {
                std::string damaged = original;
                if (kind == 0)
                    damaged.resize(pos);
                else if (kind == 1)
                    damaged[pos] = replacements[(pos / stride) % sizeof replacements];
                else
                    damaged.erase(pos, 1);
                SCOPED_TRACE(velm::misc::WideToUtf8(victim.first) + " kind " + std::to_string(kind) + " at " +
                             std::to_string(pos));
                call(victim.first, damaged);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

class PlayerFolder : public ::testing::Test {
protected:
    void SetUp() override {
        kesta::SetWorkingDirectory(dir.Path());
        kesta::SetAppDataFolder(dir.File(L"appdata"));
        SetDefaults("music_volume=\"0.75\" sound_volume=\"0.25\" background_color=\"#255 10 20 30\"");
        kesta::SetOptionsTarget(&target);
    }
    void TearDown() override {
        kesta::SetRepository(nullptr);
        repository.reset();
        kesta::SetOptionsTarget(nullptr);
        kesta::SetSettingsRoot(nullptr);
        kesta::SetAppDataFolder(L"");
        kesta::SetWorkingDirectory(L"");
    }
    void SetDefaults(const std::string& attributes) {
        settings.reset(new velm::core::CSettings());
        const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Constants><default_options " + attributes + "/></Constants>";
        ASSERT_TRUE(settings->ParseXml(xml.c_str(), int(xml.size())));
        kesta::SetSettingsRoot(settings.get());
    }
    kesta::CRepository& Open() { return OpenRepository(repository); }
    void Close() { CloseRepository(repository); }
    std::wstring Saves(const std::wstring& name) const { return dir.File(L"appdata\\saves\\" + name); }
    void Write(const std::wstring& path, const std::string& text) {
        velm::misc::CreateFoldersForPath(path);
        ASSERT_TRUE(testsupport::WriteBytes(path, text));
    }
    // An XML file as the game writes them: with its declaration.
    void WriteXml(const std::wstring& path, const std::string& body) {
        Write(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body);
    }
    std::string Read(const std::wstring& path) const {
        std::string text;
        if (!testsupport::ReadBytes(path, text)) return "(missing)";
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    static bool Exists(const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // A profile list naming the profiles (guid, name, folder), the first current.
    void WriteProfiles(const std::vector<std::vector<std::string>>& entries, int nextFolder = 0) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles current_guid=\"" +
                          (entries.empty() ? std::string() : entries[0][0]) +
                          "\" next_folder_number=\"" + std::to_string(nextFolder) + "\">";
        for (const auto& e : entries)
            xml += "<profile guid=\"" + e[0] + "\" name=\"" + e[1] + "\" folder=\"" + e[2] + "\"/>";
        Write(Saves(L"profiles.xml"), xml + "</profiles>\n");
    }

    testsupport::TempDir dir;
    std::unique_ptr<velm::core::CSettings> settings;
    RecordingTarget target;
    std::unique_ptr<kesta::CRepository> repository;
};

} // namespace playertest
