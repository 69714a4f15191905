/*
 * Sends error reports to one of three places: an installed hook, standard error in a headless run,
 * or a modal Windows message box. The hook sits behind a mutex. ReportError copies the hook out
 * under that lock and calls it only after the lock is released, so the hook may call
 * SetErrorReportHook itself without deadlocking.
 */
#include "platform/error_report.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velm { namespace platform {

namespace {
std::mutex g_hookLock;
ErrorReportHook g_hook;
std::atomic<int> g_headless{-1}; // -1: not decided yet, read from the environment

bool HeadlessFromEnvironment() {
    const char* v = std::getenv("VELM_HEADLESS");
    // Any non-empty value except exactly "0" counts as headless, so "0" and "" do not, while "00"
    // or "false" do.
    return v && *v && !(v[0] == '0' && v[1] == 0);
}
} // namespace

ErrorReportHook SetErrorReportHook(ErrorReportHook hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    ErrorReportHook old = std::move(g_hook);
    g_hook = std::move(hook);
    return old;
}

void SetHeadless(bool headless) { g_headless = headless ? 1 : 0; }

bool IsHeadless() {
    int h = g_headless.load();
    if (h < 0) {
        h = HeadlessFromEnvironment() ? 1 : 0;
        g_headless = h;
    }
    return h == 1;
}

void ReportError(const std::wstring& title, const std::wstring& text) {
    ErrorReportHook hook;
    {
        std::lock_guard<std::mutex> g(g_hookLock);
        hook = g_hook;
    }
    if (hook) {
        hook(title, text);
        return;
    }
    if (IsHeadless()) {
        std::fwprintf(stderr, L"%ls: %ls\n", title.c_str(), text.c_str());
        std::fflush(stderr);
        return;
    }
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}} // namespace velm::platform
