#pragma once
// Error reports that would otherwise open a message box.
//
// A headless run (tests, CI, the --headless switch or VELM_HEADLESS=1 in the
// environment) must never block on a dialog, so every report goes through
// here: a hook installed by tests sees it first, a headless run writes it to
// standard error, and only an interactive run shows the box.
#include <functional>
#include <string>

namespace velm { namespace platform {

using ErrorReportHook = std::function<void(const std::wstring& title, const std::wstring& text)>;

// Installs a hook that receives every report instead of the message box
// (an empty function removes it). Returns the previous hook.
ErrorReportHook SetErrorReportHook(ErrorReportHook hook);

void SetHeadless(bool headless);
// True after SetHeadless(true), or when VELM_HEADLESS is set to a non-empty value other than "0".
bool IsHeadless();

// Shows a message box with an OK button, or hands the report to the hook / stderr.
void ReportError(const std::wstring& title, const std::wstring& text);

}} // namespace velm::platform
