#pragma once
// The particle library: every `particle` description of the program, gathered
// into one settings group `Particles` from "properties\particles\*.xml" or the
// single file "properties\particle.xml" (relative to the working directory).
#include <string>

namespace velm { namespace core { class CSettingsGroup; } }

namespace velm { namespace graphics {

// Adds the group `Particles` to settings. Without fileFirst the folder is read
// and the single file only when the folder has none; with it the other way
// round. Files that cannot be read are logged by the XML reader. Always true.
bool LoadParticles(core::CSettingsGroup& settings, bool fileFirst);

// The `particle` description whose id matches, from the library group
// `Particles` (or from a group that holds it); null when there is none.
const core::CSettingsGroup* FindParticleDescription(const core::CSettingsGroup& library, const std::wstring& id);

}} // namespace velm::graphics
