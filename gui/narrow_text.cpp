/*
 * Converts wide settings text to the ANSI code page through WideToAnsi.
 */
#include "gui/narrow_text.h"

#include "core/settings.h"
#include "misc/utils.h"

namespace velm { namespace misc {

void AssignNarrow(std::string& out, const std::wstring& text) { out = WideToAnsi(text); }

std::string GetNarrowValue(const core::CSettingsGroup& group, const std::wstring& name) {
    return WideToAnsi(group.GetValue(name));
}

void ReadNarrowValue(const core::CSettingsGroup& group, const std::wstring& name, std::string& out) {
    if (group.IsValue(name)) out = GetNarrowValue(group, name);
}

}} // namespace velm::misc
