#pragma once
// The window host: registers the main window class, creates and restyles the
// one application window and runs the (possibly nested) message loops.
#include <windows.h>

#include <string>

namespace velm { namespace core {

// What the window host needs of the program it hosts: the host sits below the
// application frame and reaches it only through this.
class CWindowHostClient {
public:
    virtual ~CWindowHostClient() {}
    virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // One frame step and one paint step of the message loop.
    virtual void Tick() = 0;
    virtual void Paint() = 0;
    virtual std::wstring GetWindowTitle() const = 0;
    // A resizable window's client area changed to (width, height); true when
    // the client followed (renderer and layout), false to let Windows handle it.
    virtual bool OnClientResize(unsigned width, unsigned height) = 0;
};

class CSystemIntegration {
public:
    virtual ~CSystemIntegration() {}
    // The program the window's messages and the loop's frame steps go to (null: none).
    virtual void SetClient(CWindowHostClient* client) = 0;
    virtual bool Init() = 0;
    virtual void Run() = 0;
    virtual void RequestQuit() = 0;
    virtual void Close() = 0;
    virtual HWND GetWindow() = 0;
    virtual HINSTANCE GetInstance() = 0;
    virtual void RunModal() = 0;
    virtual void EndModal() = 0;
    virtual bool SetVideoMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) = 0;
    virtual LRESULT DefaultWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void MessageLoop() = 0;
};

// Host for a program that owns its window.
class CStandaloneApplication : public CSystemIntegration {
public:
    CStandaloneApplication(bool resizable, bool ignoreResize);
    ~CStandaloneApplication() override;

    void SetClient(CWindowHostClient* client) override;
    bool Init() override;
    void Run() override;
    void RequestQuit() override;
    void Close() override;
    HWND GetWindow() override;
    HINSTANCE GetInstance() override;
    void RunModal() override;
    void EndModal() override;
    bool SetVideoMode(bool fullscreen, bool bpp32, unsigned width, unsigned height) override;
    LRESULT DefaultWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;
    void MessageLoop() override;

    bool IsQuitRequested() const { return m_quit; }

    static const wchar_t* const WindowClassName; // "VELMMainWindow"

    // Window placement for a mode: style, extended style and outer rectangle
    // (left, top, width, height), centred on the work area in a window.
    static void ComputePlacement(bool fullscreen, bool resizable, unsigned width, unsigned height,
                                 DWORD& style, DWORD& exStyle, RECT& placement);

private:
    CWindowHostClient* m_client = nullptr;
    HWND m_window = nullptr;
    HINSTANCE m_instance = nullptr;
    bool m_quit = false;
    bool m_stop = false;
    bool m_resizable;
    bool m_ignoreResize;
};

}} // namespace velm::core
