/*
 * Implements the attribute readers. Each one checks IsValue first, so an absent attribute leaves
 * the default or the caller's value untouched, and an empty value becomes 0 before any number is
 * parsed.
 */
#include "gui/widget_values.h"

#include "core/settings.h"

namespace velm { namespace gui {

// Starts from 0 and delegates to ReadFloatValue: an absent "x" gives missing, x="" gives 0, and
// x="2.5" gives 2.5.
float GetFloatValue(const core::CSettingsGroup& element, const wchar_t* name, float missing) {
    if (!element.IsValue(name)) return missing;
    float value = 0;
    ReadFloatValue(element, name, value);
    return value;
}

void ReadFloatValue(const core::CSettingsGroup& element, const wchar_t* name, float& value) {
    if (!element.IsValue(name)) return;
    if (element.GetValue(name).empty())
        value = 0;
    else
        element.ReadFloat(name, value);
}

// Mirrors GetFloatValue through ReadIntValue.
int GetIntValue(const core::CSettingsGroup& element, const wchar_t* name, int missing) {
    if (!element.IsValue(name)) return missing;
    int value = 0;
    ReadIntValue(element, name, value);
    return value;
}

void ReadIntValue(const core::CSettingsGroup& element, const wchar_t* name, int& value) {
    if (!element.IsValue(name)) return;
    if (element.GetValue(name).empty())
        value = 0;
    else
        element.ReadInt(name, value);
}

void ReadBoolValue(const core::CSettingsGroup& element, const wchar_t* name, bool& value) {
    // The comparison is exact and case-sensitive, so "True" or "1" reads as false.
    if (element.IsValue(name)) value = element.GetValue(name) == L"true";
}

Insets<float> ReadInsets(const core::CSettingsGroup& group) {
    // Unlike the readers above, this calls GetFloat directly for each side, with no IsValue or
    // empty check.
    return Insets<float>(group.GetFloat(L"left"), group.GetFloat(L"top"), group.GetFloat(L"right"),
                         group.GetFloat(L"bottom"));
}

}} // namespace velm::gui
