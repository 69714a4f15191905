#pragma once
// Drives the modal windows of a real application window: each step waits
// until its window is on top and then posts input to the application window,
// as a player's mouse and keyboard would. A run that is still open when the
// time is up is ended, so a test fails instead of hanging.
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/frame/frame_fixture.h"
#include "gui/base_window.h"
#include "gui/widget.h"

namespace dialogtest {

using velm::gui::CBaseWindow;
using velm::gui::CBaseWindowPtrT;

class DialogDriver {
public:
    typedef std::function<bool(CBaseWindow& top)> Ready;
    typedef std::function<void(CBaseWindow& top)> Act;

    DialogDriver(frametest::CTestApplication& app, HWND hwnd, CBaseWindowPtrT main)
        : m_app(app), m_hwnd(hwnd), m_main(main) {
        m_app.onUpdate = [this](int) { Tick(); };
    }
    ~DialogDriver() { m_app.onUpdate = nullptr; }

    // Starts the clock of the next run: every step must be done within it.
    void Start(DWORD limitMs = 60000) {
        m_started = GetTickCount();
        m_limit = limitMs;
        timedOut = false;
        opened.clear();
        m_lastTop.reset();
    }

    // The next step, once the top window is the one of that id (and, when
    // given, the condition holds).
    DialogDriver& On(const std::wstring& window, Act act, Ready also = nullptr) {
        m_steps.push_back({[window, also](CBaseWindow& top) { return top.GetId() == window && (!also || also(top)); },
                           act});
        return *this;
    }
    DialogDriver& Click(const std::wstring& window, const std::wstring& widget) {
        return On(window, [this, widget](CBaseWindow& top) { ClickWidget(top, widget); });
    }
    DialogDriver& Key(const std::wstring& window, int key) {
        return On(window, [this, key](CBaseWindow&) { PostKey(key); });
    }
    DialogDriver& Type(const std::wstring& window, const std::wstring& text) {
        return On(window, [this, text](CBaseWindow&) {
            for (wchar_t c : text) PostMessageW(m_hwnd, WM_CHAR, c, 1);
        });
    }

    // A click at a point of a widget (fractions of its size) in window coordinates.
    void ClickWidget(CBaseWindow& top, const std::wstring& id, float fx = 0.5f, float fy = 0.5f) {
        velm::gui::CWidgetPtrT widget = top.GetWidget(id, true);
        if (!widget) {
            ADD_FAILURE() << "no widget " << std::string(id.begin(), id.end()) << " on the top window";
            return;
        }
        ClickWidget(*widget, fx, fy);
    }
    void ClickWidget(velm::gui::CBaseWidget& widget, float fx = 0.5f, float fy = 0.5f) {
        ClickAt(widget, widget.GetSize().X * fx, widget.GetSize().Y * fy);
    }
    // A click at a point in the widget's own coordinates.
    void ClickAt(velm::gui::CBaseWidget& widget, float x, float y) {
        const velm::misc::Vector<float> at = widget.GetAbsPos(true);
        const LPARAM point = MAKELPARAM((int)(at.X + x), (int)(at.Y + y));
        PostMessageW(m_hwnd, WM_MOUSEMOVE, 0, point);
        PostMessageW(m_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(m_hwnd, WM_LBUTTONUP, 0, point);
    }
    void PostKey(int key) {
        PostMessageW(m_hwnd, WM_KEYDOWN, key, 1);
        PostMessageW(m_hwnd, WM_KEYUP, key, 0xC0000001);
    }

    bool Done() const { return m_steps.empty(); }
    size_t Left() const { return m_steps.size(); }

    bool timedOut = false;
    // Ids of the windows that came on top, in order.
    std::vector<std::wstring> opened;

private:
    struct Step {
        Ready ready;
        Act act;
    };
    void Tick() {
        CBaseWindowPtrT top = m_app.GetTopWindow();
        if (!top || top == m_main) {
            m_lastTop.reset();
            return;
        }
        // Held, so that a window made in the place of a closed one still counts as new.
        if (top != m_lastTop) {
            m_lastTop = top;
            opened.push_back(top->GetId());
        }
        if (GetTickCount() - m_started > m_limit) {
            timedOut = true;
            top->EndModal(-1);
            return;
        }
        if (!m_steps.empty() && m_steps.front().ready(*top)) {
            const Step step = m_steps.front();
            m_steps.pop_front();
            step.act(*top);
        }
    }

    frametest::CTestApplication& m_app;
    HWND m_hwnd;
    CBaseWindowPtrT m_main;
    std::deque<Step> m_steps;
    DWORD m_started = 0;
    DWORD m_limit = 60000;
    CBaseWindowPtrT m_lastTop;
};

} // namespace dialogtest
