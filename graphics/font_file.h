#pragma once
// Reading of font properties files: metrics, glyph cells, advances and kerning pairs.
#include <string>

#include "graphics/font.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace velm { namespace graphics {

// Fills the font's kerning, glyphs and metrics from a loaded properties document (the tree
// whose top-level element is `data`). A document without `data` or `Font` reads as empty.
void ReadFontProperties(const core::CSettingsGroup& document, CFont& font);

// Loads the properties file into a fresh settings tree and reads it as above. False, logged on
// the "core" channel with the font's id, when the file cannot be read.
bool LoadFontProperties(const std::wstring& file, CFont& font);

}} // namespace velm::graphics
