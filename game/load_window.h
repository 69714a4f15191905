#pragma once
// The first window of the game: a sequence of splash pictures and logos (the
// branch widget, described by "branch\branch.xml") plays over a transparent
// window; when it ends the window shows itself, starts the loader thread and,
// once loading is over, removes itself and asks for the main menu.
#include <list>
#include <map>
#include <string>

#include "gui/image_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/window.h"

namespace kesta {

class CBranch : public velm::gui::CWidget {
public:
    struct Splash {
        std::wstring image;
        int time = 1000;      // ms on screen
        int showTime = 200;   // ms of the fade in and of the fade out
    };

    // Reads the sequence `id` from file; a relative file is found in folder.
    CBranch(const std::wstring& file, const std::wstring& folder, const std::wstring& id);
    ~CBranch() override;

    void OnChildAction(const std::wstring& action, velm::gui::CWidget* sender) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;
    void DoUpdate() override;
    void SetParent(velm::gui::CBaseWidget* parent) override;

    // Shows the next splash that has a picture.
    void StartNextSplash();

    bool IsFinished() const { return m_Finished; }
    const std::list<Splash>& GetSplashes() const { return m_Splashes; }
    velm::gui::CImageWidgetPtrT GetSplashWidget() const { return m_SplashWidget; }
    const std::map<velm::gui::CWidget*, std::wstring>& GetLinks() const { return m_Links; }

    // Only web addresses are handed to the shell: a link in a data file must
    // not be able to start a program or open a local document.
    static bool IsOpenableLink(const std::wstring& url);

private:
    void LayOutGroup(const velm::core::CSettingsGroup& group);
    velm::gui::CWidgetPtrT MakeLogo(const velm::core::CSettingsGroup& element);
    float Now() const;

    std::map<velm::gui::CWidget*, std::wstring> m_Links;
    std::list<velm::gui::CWidgetPtrT> m_Logos;
    std::list<Splash> m_Splashes;
    velm::gui::CImageWidgetPtrT m_SplashWidget;
    float m_SplashStart = 0;
    bool m_Finished = false;
};

typedef boost::intrusive_ptr<CBranch> CBranchPtrT;

class CLoadWindow : public velm::gui::CWindow {
public:
    CLoadWindow();
    ~CLoadWindow() override;

    void Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) override;
    void DoUpdate() override;

    CBranch* GetBranch() const { return m_Branch; }
    bool IsMainMenuOpened() const { return m_MainMenuOpened; }
    // The bar "progress" of the window's layout, when it has one.
    velm::gui::CProgressBarWidgetPtrT GetProgressBar() const { return m_ProgressBar; }

private:
    CBranch* m_Branch;  // held by the child list
    velm::gui::CProgressBarWidgetPtrT m_ProgressBar;
    bool m_MainMenuOpened = false;
    bool m_LoadingStarted = false;  // by this window
};

typedef boost::intrusive_ptr<CLoadWindow> CLoadWindowPtrT;

// Loads the loading window from the first window "loading" of the settings and
// makes it the application's main window.
CLoadWindowPtrT OpenLoadWindow();

} // namespace kesta
