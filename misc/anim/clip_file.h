#pragma once
// Reading and writing the values of clip files: the attribute forms that the
// settings readers do not have, and text attributes written as escaped UTF-8.
#include <string>

#include "misc/geometry.h"

namespace velm { namespace core { class CSettingsGroup; } }
namespace velm { namespace misc { class CXmlElement; } }

namespace velm { namespace misc { namespace anim {

// The value in the ANSI code page (ids are narrow texts).
std::string GetNarrowValue(const core::CSettingsGroup& element, const std::wstring& name);
// Assigns only when the attribute exists.
void ReadNarrowValue(const core::CSettingsGroup& element, const std::wstring& name, std::string& value);
// Exactly "true" is true; assigns only when the attribute exists.
void ReadBool(const core::CSettingsGroup& element, const std::wstring& name, bool& value);
// 0 when missing, empty or not a number.
int GetInt(const core::CSettingsGroup& element, const std::wstring& name);
// Eight or four scanned floats; what is not read stays 0.
Poly<4> GetPoly4(const core::CSettingsGroup& element, const std::wstring& name);
Rect<float> GetFloatRect(const core::CSettingsGroup& element, const std::wstring& name);

// Text attributes: a narrow (ANSI) or wide text as escaped UTF-8, so that a file
// declared UTF-8 reads back what was written.
void WriteText(CXmlElement& element, const char* name, const std::string& ansi);
void WriteText(CXmlElement& element, const char* name, const std::wstring& text);

// Rounds halves away from zero into the int range.
int RoundToInt(double value);

}}} // namespace velm::misc::anim
