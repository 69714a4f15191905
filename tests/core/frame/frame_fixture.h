#pragma once
// A frame application on a real window host, run from a folder of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/frame/application.h"
#include "core/window_host.h"
#include "support/test_support.h"

namespace frametest {

// Records the frame's calls into its virtual steps.
class CTestApplication : public velm::core::CApplication {
public:
    std::vector<std::wstring> steps;
    std::function<void(int)> onUpdate;    // frame number, from 1
    std::function<void()> onLoad;         // replaces the resource walk when set
    std::function<bool()> allowScreenMode;
    // Sees each resource element before the resource manager gets it (may block).
    std::function<void(const CSettingsGroupT&)> onResource;
    std::vector<std::wstring> handedOver;  // ids of the elements handed to the manager
    int updates = 0;
    int renders = 0;
    std::vector<bool> activations;
    // Other programs' windows on a shared display take the focus now and then,
    // and an inactive application drops input and runs no frames: tests that
    // post input to the window set this to stay active.
    bool keepActive = false;
    int deactivationsIgnored = 0;

    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (keepActive && message == WM_ACTIVATEAPP && !wparam) {
            ++deactivationsIgnored;
            return 0;
        }
        return CApplication::WindowProc(hwnd, message, wparam, lparam);
    }

    void Update() override {
        ++updates;
        steps.push_back(L"update");
        CApplication::Update();
        if (onUpdate) onUpdate(updates);
    }
    void Render(CRendererT* renderer) override {
        ++renders;
        steps.push_back(L"render");
        CApplication::Render(renderer);
    }
    void Deinit() override {
        if (!IsShutDown()) steps.push_back(L"deinit");
        CApplication::Deinit();
    }
    void OnActivate(bool active) override { activations.push_back(active); }
    bool OnChangeScreenMode(bool fs, bool bpp32, unsigned w, unsigned h) override {
        return allowScreenMode ? allowScreenMode() : true;
    }
    void LoadResources() override {
        if (onLoad)
            onLoad();
        else
            CApplication::LoadResources();
    }
    void LoadResource(const CSettingsGroupT& element) override {
        handedOver.push_back(element.GetValue(L"id"));
        if (onResource) onResource(element);
        CApplication::LoadResource(element);
    }
    using CApplication::SetLoadState;
};

inline void WriteFile(const std::wstring& path, const std::string& text) {
    ASSERT_TRUE(testsupport::WriteBytes(path, text));
}

// Ends every loop of a run that no frame has ended in time and fails the test:
// an application that lost its activation runs no frames, and its test would
// wait for ever. Messages are still pumped then, so a thread timer fires.
class RunDeadline {
public:
    RunDeadline(velm::core::CSystemIntegration* host, UINT ms) : m_host(host), m_outer(s_current) {
        s_current = this;
        m_timer = SetTimer(nullptr, 0, ms, &RunDeadline::Expired);
    }
    ~RunDeadline() {
        if (m_timer) KillTimer(nullptr, m_timer);
        if (s_current == this) s_current = m_outer;
    }
    RunDeadline(const RunDeadline&) = delete;
    RunDeadline& operator=(const RunDeadline&) = delete;

private:
    static void CALLBACK Expired(HWND, UINT, UINT_PTR timer, DWORD) {
        RunDeadline* self = s_current;
        while (self && self->m_timer != timer) self = self->m_outer;
        KillTimer(nullptr, timer);
        if (!self) return;
        self->m_timer = 0;
        ADD_FAILURE() << "no frame ended the run in time (is the application inactive?)";
        self->m_host->RequestQuit();
    }

    static inline RunDeadline* s_current = nullptr;
    velm::core::CSystemIntegration* m_host;
    RunDeadline* m_outer;
    UINT_PTR m_timer = 0;
};

// Working folder with a game.xml; an initialised application (window not yet made).
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t cwd[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, cwd);
        m_oldDir = cwd;
        SetCurrentDirectoryW(m_dir.Path().c_str());
    }
    void TearDown() override {
        m_deadline.reset();
        m_app.reset();
        m_host.reset();
        SetCurrentDirectoryW(m_oldDir.c_str());
        RemoveAppData();
    }
    void WriteGameXml(const std::string& settingsAttributes) {
        WriteFile(m_dir.File(L"game.xml"),
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings " + settingsAttributes + "/>\n");
    }
    // Default: a test company and product, so the user-data folder is ours to remove.
    CTestApplication& Start(bool resizable = false, bool ignoreResize = true) {
        if (!testsupport::ReadBytes(m_dir.File(L"game.xml"), m_scratch))
            WriteGameXml("company=\"VelmFrameTests\" product=\"Frame\" version=\"105\"");
        m_host.reset(new velm::core::CStandaloneApplication(resizable, ignoreResize));
        m_app.reset(new CTestApplication());
        m_app->SetSystemIntegration(m_host.get());
        m_deadline.reset(new RunDeadline(m_host.get(), kRunDeadlineMs));
        EXPECT_TRUE(m_app->Init());
        m_appData = m_app->GetAppDataFolder();
        return *m_app;
    }
    CTestApplication& StartWindowed() {
        Start();
        m_app->ChangeScreenMode(false, true, 1024, 768);
        EXPECT_NE(m_host->GetWindow(), nullptr);
        return *m_app;
    }
    void RemoveAppData() {
        const std::wstring& folder = m_appData;
        if (folder.empty()) return;
        RemoveDirectoryW(folder.c_str());
        std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
        RemoveDirectoryW(parent.c_str());
    }

    // Far beyond any run's frames, well within the test program's own time-out.
    static constexpr UINT kRunDeadlineMs = 60000;
    testsupport::TempDir m_dir;
    std::wstring m_oldDir;
    std::wstring m_appData;
    std::string m_scratch;
    std::unique_ptr<velm::core::CStandaloneApplication> m_host;
    std::unique_ptr<CTestApplication> m_app;
    std::unique_ptr<RunDeadline> m_deadline;
};

} // namespace frametest
