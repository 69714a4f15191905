#pragma once
// Narrow (ANSI code page) texts read from settings, for names handed to Lua.
#include <string>

namespace velm { namespace core { class CSettingsGroup; } }

namespace velm { namespace misc {

// out becomes the text in the ANSI code page.
void AssignNarrow(std::string& out, const std::wstring& text);
// The attribute's value in the ANSI code page; empty when it is missing.
std::string GetNarrowValue(const core::CSettingsGroup& group, const std::wstring& name);
// out becomes the attribute's narrow value when the group has the attribute.
void ReadNarrowValue(const core::CSettingsGroup& group, const std::wstring& name, std::string& out);

}} // namespace velm::misc
