// Where the players' data lands on the system the tests run on (Wine reports
// Windows 7): the common application-data folder, company, product, "saves".
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "core/frame/application.h"
#include "core/window_host.h"
#include "game/game_services.h"
#include "game/profile.h"
#include "game/repository.h"
#include "support/test_support.h"

namespace {

// Any attribute result other than INVALID_FILE_ATTRIBUTES counts as present, so a folder or a file
// both pass.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(SaveLocation, SavesLandInTheCommonApplicationDataFolder) {
    wchar_t common[MAX_PATH] = L"";
    // The common application-data folder is asked of the shell, so the expected path matches
    // whatever folder the system reports.
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)));
    const std::wstring company = std::wstring(common) + L"\\KestaSaveTests";
    // Leftovers from an earlier run are removed first; otherwise the Exists checks below could
    // pass on old files.
    testsupport::RemoveTree(company);

    testsupport::TempDir dir;
    // The working directory moves to the temporary folder so the game's settings file is found
    // there, and the last check can prove that nothing was saved relative to it.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(dir.Path().c_str());
    // Runs however the test leaves, including an early return from a failed ASSERT: it clears the
    // game's data folder, restores the directory and deletes the saves.
    const testsupport::OnScopeEnd back([&previous, &company] {
        kesta::SetAppDataFolder(L"");
        SetCurrentDirectoryW(previous);
        testsupport::RemoveTree(company);
    });
    // Init reads company and product from this file; the expected folder is common, then the
    // company attribute, then the product attribute.
    ASSERT_TRUE(testsupport::WriteBytes(dir.File(L"game.xml"),
                                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings company=\"KestaSaveTests\" product=\"Puzzles\" version=\"100\"/>"));
    {
        velm::core::CStandaloneApplication host(false, true);
        std::unique_ptr<velm::core::CApplication> app(new velm::core::CApplication());
        app->SetSystemIntegration(&host);
        ASSERT_TRUE(app->Init());
        EXPECT_EQ(app->GetAppDataFolder(), company + L"\\Puzzles");
        // The application's folder is handed to the game services, so the repository below saves
        // beneath it.
        kesta::SetAppDataFolder(app->GetAppDataFolder());
        {
            // The inner scope ends the repository before Deinit.
            kesta::CRepository repository;
            repository.ProfileManager.AddProfile(L"Ann");
            // Save writes the profile list, the records, and a numbered folder for the first
            // profile with its options, as checked below.
            repository.Save();
        }
        app->Deinit();
    }

    EXPECT_TRUE(Exists(company + L"\\Puzzles\\saves\\profiles.xml"));
    EXPECT_TRUE(Exists(company + L"\\Puzzles\\saves\\records.xml"));
    EXPECT_TRUE(Exists(company + L"\\Puzzles\\saves\\profile 0\\options.xml"));
    EXPECT_FALSE(Exists(dir.File(L"saves")));
}

// kesta.exe (built beside the test folder) declares the Windows versions it
// knows, so that they report their own version to it.
TEST(SaveLocation, GameDeclaresCurrentWindowsVersions) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring game = self;
    game = game.substr(0, game.find_last_of(L'\\')) + L"\\..\\kesta.exe";
    HMODULE module = LoadLibraryExW(game.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module) << "no kesta.exe beside the tests";
    // Resource type 24 is RT_MANIFEST, and id 1 is the manifest Windows reads for an executable.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(found);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // The bytes are copied before FreeLibrary unmaps the image that data points into.
    const std::string manifest(data, SizeofResource(module, found));
    FreeLibrary(module);
    for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(id), std::string::npos) << id;
    // asInvoker makes Windows start the game at the caller's rights, without an elevation prompt.
    EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
}

} // namespace
