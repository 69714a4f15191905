/*
 * Drives the loading screen. A CBranch widget reads a branch from an XML file, plays its splash
 * images one after another with a fade in and out, then shows its logos; logos with a url are
 * buttons that open that url in the shell when it is a web address. CLoadWindow keeps the branch
 * on the top layer. Once the sequence is over it starts the application's loader thread, copies
 * the loading progress to its bar, and when the application reports Loaded it marks itself dead
 * and asks for the main menu. OpenLoadWindow builds that window from the settings root's "window"
 * element with id "loading" and makes it the main window.
 */
#include "game/load_window.h"

#include <shellapi.h>

#include <cmath>
#include <cwchar>
#include <cwctype>

#include "core/timer.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/kesta_application.h"
#include "graphics/renderer.h"
#include "graphics/resource_manager.h"
#include "gui/button_widget.h"
#include "gui/gui_services.h"
#include "misc/utils.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CSettingsGroup;
using velm::gui::CWidgetPtrT;

namespace {

// A whole number: the default when missing, 0 when present but empty.
int ReadWhole(const CSettingsGroup& element, const wchar_t* name, int fallback) {
    if (!element.IsValue(name)) return fallback;
    // wcstol stops at the first non-digit, so "12px" reads as 12 and "abc" as 0.
    return (int)std::wcstol(element.GetValue(name).c_str(), nullptr, 10);
}

bool IsRelative(const std::wstring& path) {
    // Relative means no drive letter before a colon at index 1 and no leading slash or backslash:
    // "C:\x" and "/x" are absolute, "branch\branch.xml" is relative.
    return !(path.size() >= 2 && path[1] == L':') && !(!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

} // namespace

CBranch::CBranch(const std::wstring& file, const std::wstring& folder, const std::wstring& id)
    : CWidget(L"branch", 0, 0),
      m_SplashWidget(new velm::gui::CImageWidget(std::wstring(), std::wstring(), 0, 0)) {
    // The file is found through its folder rather than by changing the process's current directory.
    const std::wstring path = folder.empty() || !IsRelative(file) ? file : velm::misc::AppendPath(folder, file);
    velm::core::CSettings tree;
    tree.LoadXml(path);
    // Resources are handed to the manager before any splash or logo widget is made, and before
    // StartNextSplash sets the first image.
    if (const CSettingsGroup* resources = tree.GetChildRef(L"Resources", true)) {
        if (velm::core::CResourceManager* manager = GetResourceManager()) manager->LoadResources(*resources);
    }
    // Only the Branch with the given id is read. Its children are taken in document order, and
    // unknown tags are skipped.
    if (const CSettingsGroup* branch = tree.GetChildByAttributeRef(L"Branch", L"id", id, true)) {
        for (const auto& child : branch->GetChildren()) {
            const std::wstring& tag = child->GetId();
            if (tag == L"LogosGroup") {
                LayOutGroup(*child);
            } else if (tag == L"Logo") {
                m_Logos.push_back(MakeLogo(*child));
            } else if (tag == L"Splash") {
                Splash splash;
                splash.image = child->GetValue(L"image");
                // Times are in the units of Now (the time manager's clock). With the defaults, a
                // splash lasts 1000 and fades over 200 at each end.
                splash.time = ReadWhole(*child, L"time", 1000);
                splash.showTime = ReadWhole(*child, L"show_time", 200);
                m_Splashes.push_back(splash);
            }
        }
    }
    AddWidget(m_SplashWidget);
    // Splashes whose image has no texture are skipped here.
    StartNextSplash();
}

CBranch::~CBranch() {}

float CBranch::Now() const {
    velm::core::CTimeManager* time = GetTimeManager();
    // Without a time manager the clock reads 0.
    return time ? time->GetTime() : 0.0f;
}

CWidgetPtrT CBranch::MakeLogo(const CSettingsGroup& element) {
    const std::wstring& image = element.GetValue(L"image");
    const std::wstring& url = element.GetValue(L"url");
    CWidgetPtrT logo;
    if (url.empty()) {
        logo = new velm::gui::CImageWidget(image, std::wstring(), 0, 0);
    } else {
        logo = new velm::gui::CButtonWidget(velm::graphics::CImage(image), velm::gui::CLabelWidgetPtrT(),
                                            std::wstring(), 0, 0);
        m_Links[logo.get()] = url;
    }
    logo->SetLayer(ReadWhole(element, L"layer", 0));
    logo->SetOffset((float)ReadWhole(element, L"x", -1), (float)ReadWhole(element, L"y", -1));
    return logo;
}

void CBranch::LayOutGroup(const CSettingsGroup& group) {
    const int x = ReadWhole(group, L"x", -1);
    const int y = ReadWhole(group, L"y", -1);
    const int dx = ReadWhole(group, L"dx", -1);
    int align = 0;
    const std::wstring& alignText = group.GetValue(L"align");
    // Any align text other than "center" or "bottom" aligns to the top.
    if (alignText == L"center") align = 1;
    if (alignText == L"bottom") align = 2;
    // Any direction but "left" goes right.
    const bool right = group.GetValue(L"direction") != L"left";

    const CSettingsGroup* first = group.GetChildRef(L"Logo", true);
    if (!first) return;
    int h = 0, sum = 0;
    bool isFirst = true;
    for (const CSettingsGroup* e = first; e; e = e->GetNextSiblingRef()) {
        // Siblings other than Logo are skipped.
        if (e->GetId() != L"Logo") continue;
        CWidgetPtrT logo = MakeLogo(*e);
        const velm::misc::Vector<float> size = logo->GetSize();
        if (isFirst) {
            isFirst = false;
            // The first logo's height is the row height for alignment, and the first logo sits at
            // (x, y) without alignment.
            h = (int)size.Y;
            logo->SetOffset((float)x, (float)y);
            if (right) sum = (int)size.X;
        } else {
            if (right) {
                // dx is added once to the widths so far: with x 10, dx 5 and widths 100 and 60,
                // the second logo goes to 115 and the third to 175.
                logo->SetOffset((float)(x + dx + sum), logo->GetOffset().Y);
                sum += (int)size.X;
            } else {
                // Going left, the sum leaves out the first logo's width: with x 500, dx 5 and a
                // 60-wide second logo, it goes to 435, its right edge at x - dx.
                sum += (int)size.X;
                logo->SetOffset((float)(x - dx - sum), logo->GetOffset().Y);
            }
            float top = (float)y;
            // Centred example: row height 80, a 40-tall logo and y 20 give a top of 40.
            if (align == 1) top = ((float)h - size.Y) * 0.5f + (float)y;
            if (align == 2) top = (float)y + (float)h - size.Y;
            logo->SetOffset(logo->GetOffset().X, top);
        }
        // Group logos are added at once, unlike lone Logo elements, which wait for the end of the
        // sequence in DoUpdate.
        AddWidget(logo);
    }
}

void CBranch::StartNextSplash() {
    while (!m_Splashes.empty()) {
        m_SplashWidget->SetImage(m_Splashes.front().image);
        // Each splash starts fully transparent; DoUpdate fades it in.
        m_SplashWidget->SetColor(velm::graphics::Color(255, 255, 255, 0));
        if (m_SplashWidget->GetImage().GetTexture()) {
            const velm::misc::Vector<int> size = m_SplashWidget->GetImage().GetTextureSize();
            // Falls back to 1024x768 without a renderer. The image is centred: 800x600 in 1024x768
            // goes to (112, 84).
            velm::misc::Vector<int> source(1024, 768);
            if (velm::graphics::CRenderer* renderer = velm::gui::GetRenderer()) source = renderer->GetSourceResolution();
            m_SplashWidget->SetSize((float)size.X, (float)size.Y);
            m_SplashWidget->SetOffset(((float)source.X - (float)size.X) * 0.5f,
                                      ((float)source.Y - (float)size.Y) * 0.5f);
            m_SplashStart = Now();
            return;
        }
        // A splash without a texture is dropped and the next one tried; an empty queue is the end
        // of the sequence for DoUpdate.
        m_Splashes.pop_front();
    }
}

void CBranch::DoUpdate() {
    // The flag keeps the logos from being added a second time.
    if (m_Finished) return;
    if (m_Splashes.empty()) {
        for (const CWidgetPtrT& logo : m_Logos) AddWidget(logo);
        m_SplashWidget->SetColor(velm::graphics::Color(0, 0, 0, 0));
        m_Finished = true;
        return;
    }
    const float e = Now() - m_SplashStart;
    const float t = (float)m_Splashes.front().time;
    const float s = (float)m_Splashes.front().showTime;
    // Once a splash's time has passed, the next one starts with a fresh clock.
    if (e >= t) {
        m_Splashes.pop_front();
        StartNextSplash();
        return;
    }
    int alpha = 255;
    // With time 1000 and showTime 200, alpha is 127 at 100, 255 from 200 to 800, and 127 again at
    // 900.
    if (e < s) {
        alpha = std::min(255, (int)(e * 255 / s));
    } else if (e > t - s) {
        alpha = std::max(0, std::min(255, (int)(255 - (e - (t - s)) * 255 / s)));
    }
    m_SplashWidget->SetColor(velm::graphics::Color(255, 255, 255, alpha));
}

void CBranch::DoDraw(velm::graphics::CRenderer& renderer) {
    // The loading window is transparent while the sequence plays; its logos are not.
    if (!m_Finished) renderer.SetColor(velm::graphics::Color(255, 255, 255, 255));
    CWidget::DoDraw(renderer);
}

void CBranch::SetParent(velm::gui::CBaseWidget* parent) {
    CWidget::SetParent(parent);
    if (!parent) return;
    // The branch covers its parent from the origin each time it is given one.
    SetOffset(0, 0);
    SetSize(parent->GetSize().X, parent->GetSize().Y);
}

bool CBranch::IsOpenableLink(const std::wstring& url) {
    std::wstring lower;
    for (wchar_t c : url) lower += (wchar_t)std::towlower(c);
    for (const wchar_t* scheme : {L"http://", L"https://"}) {
        const std::wstring prefix = scheme;
        if (lower.compare(0, prefix.size(), prefix) == 0 && lower.size() > prefix.size()) return true;
    }
    return false;
}

void CBranch::OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) {
    // Only "pressed" from a linked logo button opens anything; other actions are ignored.
    if (!sender || action != L"pressed") return;
    auto link = m_Links.find(sender);
    if (link == m_Links.end()) return;
    if (!IsOpenableLink(link->second)) {
        GetGameLog().LogFormat(CLogClient::Warning, L"Refused to open the logo link \"%ls\": not a web address",
                               link->second.c_str());
        return;
    }
    // The url is opened as written, not lowercased.
    ShellExecuteW(nullptr, L"open", link->second.c_str(), L"", L"", SW_SHOW);
}

// The branch file is found under the working directory, and the branch with id "loading" is
// played.
CLoadWindow::CLoadWindow() : m_Branch(new CBranch(L"branch\\branch.xml", GetWorkingDirectory(), L"loading")) {
    m_Branch->SetLayer(velm::gui::CWidget::LayerAlwaysOnTop);
    AddWidget(CWidgetPtrT(m_Branch));
}

CLoadWindow::~CLoadWindow() {}

void CLoadWindow::Load(const CSettingsGroup& element, const CSettingsGroup& templates) {
    CWindow::Load(element, templates);
    // The window is transparent while the sequence plays and turns opaque white once loading
    // starts.
    SetColor(velm::graphics::Color(0, 0, 0, 0));
    m_ProgressBar = velm::gui::GetChildWidget<velm::gui::CProgressBarWidget>(this, L"progress");
    if (m_ProgressBar) m_ProgressBar->SetValue(0);
}

void CLoadWindow::DoUpdate() {
    CWindow::DoUpdate();
    velm::core::CApplication* app = g_Application;
    if (!app) return;
    // The application's load state keeps a second loading window from starting it
    // again; the flag covers the frames before the loader thread sets that state.
    if ((!m_Branch || m_Branch->IsFinished()) && !m_LoadingStarted &&
        app->GetLoadState() == velm::core::CApplication::LoadNotStarted) {
        m_LoadingStarted = true;
        app->StartLoadingThread();
        SetColor(velm::graphics::Color(255, 255, 255, 255));
    }
    // The state first: the loader fills the bar before it reports the end.
    const int state = app->GetLoadState();
    CKestaApplication* game = GetKestaApplication();
    // The bar is only fed after this window has started the loading.
    if (m_ProgressBar && game && m_LoadingStarted) m_ProgressBar->SetValue(game->GetLoadingProgress());
    // The flag makes the window mark itself dead and ask for the main menu only once.
    if (!m_MainMenuOpened && state == velm::core::CApplication::Loaded) {
        AddFlags(FlagDead);
        m_MainMenuOpened = true;
        if (game) game->CreateMainMenu();
    }
}

CLoadWindowPtrT OpenLoadWindow() {
    CLoadWindowPtrT window(new CLoadWindow());
    const CSettingsGroup* root = GetSettingsRoot();
    // Without a root or without the element, the shared empty group is loaded.
    const CSettingsGroup* element = root ? root->GetChildByAttributeRef(L"window", L"id", L"loading", true) : nullptr;
    window->Load(element ? *element : CSettingsGroup::GetEmpty(), GetGUITemplatesSettings());
    // The new window becomes the application's main window when there is an application.
    if (g_Application) g_Application->SetMainWindow(window);
    return window;
}

} // namespace kesta
