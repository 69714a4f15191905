#pragma once
// Readers of the attribute conventions the widget loaders share.
#include <string>

#include "gui/widget.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace velm { namespace gui {

// A float attribute: `missing` when absent, 0 when empty, else its number.
float GetFloatValue(const core::CSettingsGroup& element, const wchar_t* name, float missing);
// Kept when absent, 0 when empty.
void ReadFloatValue(const core::CSettingsGroup& element, const wchar_t* name, float& value);
// The same for integers.
int GetIntValue(const core::CSettingsGroup& element, const wchar_t* name, int missing);
void ReadIntValue(const core::CSettingsGroup& element, const wchar_t* name, int& value);
// Kept when absent; otherwise true exactly for "true".
void ReadBoolValue(const core::CSettingsGroup& element, const wchar_t* name, bool& value);
// "left", "top", "right" and "bottom" of the group (0 each when missing).
Insets<float> ReadInsets(const core::CSettingsGroup& group);

}} // namespace velm::gui
