/*
 * Fills a CParticleSystem from a settings group and finds particle descriptions in a loaded
 * library. Load reads emitter geometry, speed, lifetime and force ranges, size and spin rows and
 * five colour rows, binds the texture named by tex_id, then sizes the particle array from the
 * emission rate and expected lifetime, capped by max_life_particles. LoadParticles gathers the
 * descriptions from files, and FindParticleDescription looks one up by its id attribute, either at
 * the root or under a Particles child.
 */
#include "graphics/particle_library.h"

#include <algorithm>

#include "core/log_client.h"
#include "core/settings.h"
#include "misc/value_scan.h"
#include "graphics/particle_system.h"
#include "misc/xml_writer.h"

namespace velm { namespace graphics {

namespace {

// "%f %f ..." with numbers that are not there read as 0.
void ScanNumbers(const std::wstring& text, float* out, int count) {
    std::fill(out, out + count, 0.0f);
    core::ScanFloats(text.data(), text.size(), out, count);
}

// Writes each channel at its CParticleSystem channel index rather than in Color's order,
// multiplied by scale.
void ReadColorRow(const core::CSettingsGroup& e, const wchar_t* name, float* row, float scale) {
    const Color c = core::ParseColor(e.GetValue(name));
    row[CParticleSystem::ChannelRed] = float(c.Red) * scale;
    row[CParticleSystem::ChannelGreen] = float(c.Green) * scale;
    row[CParticleSystem::ChannelAlpha] = float(c.Alpha) * scale;
    row[CParticleSystem::ChannelBlue] = float(c.Blue) * scale;
}

// Far beyond any real capacity; keeps the conversion defined.
int WholeCount(float n) {
    // !(n > -2e9) is also true for NaN, which n != n tells apart and maps to 0; e.g. 3.0e9 gives
    // 2000000000 and -1e10 gives -2000000000.
    if (!(n > -2.0e9f)) return n != n ? 0 : -2000000000;
    if (n > 2.0e9f) return 2000000000;
    return int(n);
}

} // namespace

void CParticleSystem::Load(const core::CSettingsGroup& e) {
    // pos is changed only when present, and then the previous position is marked invalid.
    if (e.IsValue(L"pos")) {
        ScanNumbers(e.GetValue(L"pos"), m_position, 2);
        m_oldPosValid = false;
    }
    if (e.IsValue(L"emiter_size")) ScanNumbers(e.GetValue(L"emiter_size"), m_emitterSize, 2);
    SetEmitterAngle(e.GetFloat(L"emiter_angle"));
    e.ReadFloat(L"emission", m_emission);
    e.ReadFloat(L"direction", m_direction);
    SetWindDirection(e.GetFloat(L"wind_direction"));
    m_spread = e.GetFloat(L"spread");
    m_angleShift = e.GetFloat(L"angle_shift");
    StartSpeed.Min = e.GetFloat(L"start_speed_min");
    StartSpeed.Max = e.GetFloat(L"start_speed_max");
    LifeTime.Min = e.GetFloat(L"life_time_min");
    LifeTime.Max = e.GetFloat(L"life_time_max");
    Gravity.Min = e.GetFloat(L"grav_min");
    Gravity.Max = e.GetFloat(L"grav_max");
    Wind.Min = e.GetFloat(L"wind_min");
    Wind.Max = e.GetFloat(L"wind_max");
    RadialAcc.Min = e.GetFloat(L"rad_acc_min");
    RadialAcc.Max = e.GetFloat(L"rad_acc_max");
    TangentialAcc.Min = e.GetFloat(L"tang_acc_min");
    TangentialAcc.Max = e.GetFloat(L"tang_acc_max");
    m_systemLifeTime = e.GetFloat(L"system_life_time");
    if (e.IsValue(L"size")) ScanNumbers(e.GetValue(L"size"), m_size, 5);
    if (e.IsValue(L"spin")) ScanNumbers(e.GetValue(L"spin"), m_spin, 5);
    ReadColorRow(e, L"start_color", m_colors[ParamStart], 1.0f);
    ReadColorRow(e, L"mid_color", m_colors[ParamMid], 1.0f);
    ReadColorRow(e, L"end_color", m_colors[ParamEnd], 1.0f);
    // var_color is scaled to the 0-1 range while the other colour rows keep the parsed channel
    // values.
    ReadColorRow(e, L"var_color", m_colors[ParamVariation], 1.0f / 255.0f);
    ReadColorRow(e, L"base_var_color", m_colors[ParamBaseVariation], 1.0f);

    const std::wstring& textureId = e.GetValue(L"tex_id");
    // A texture that cannot be set is logged, but loading goes on.
    if (!SetTexture(textureId))
        core::GetGraphicsLog().LogFormat(core::CLogClient::Error, L"Error setting texture tex_id=%ls",
                                         textureId.c_str());

    int flags = 0;
    e.ReadInt(L"flags", flags);
    m_flags = flags;

    // Enough slots for the particles that can live at once, with some room.
    if (m_flags & IsOneShot)
        m_capacityFactor = 1.0f;
    else if (m_flags & IsContinuous)
        m_capacityFactor = LifeTime.Max / 1000.0f * 1.5f;
    else
        m_capacityFactor = std::min(LifeTime.Max, m_systemLifeTime) / 1000.0f * 1.5f;
    // E.g. continuous with life_time_max 2000 and emission 100 gives factor 3 and 300 slots;
    // otherwise, with system_life_time 1000, the smaller 1000 gives factor 1.5 and 150 slots.
    int n = WholeCount(m_emission * m_capacityFactor);
    int maxLive = 0;
    e.ReadInt(L"max_life_particles", maxLive);
    // A cap below the computed count replaces it and sets m_capacityFactor to -1; maxLive starts
    // at 0, so unless ReadInt sets it n becomes 0, and a negative result is raised to 0 below.
    if (maxLive < n) {
        n = maxLive;
        m_capacityFactor = -1.0f;
    }
    // Reloading may shrink the array: SetCapacity drops live particles beyond it.
    SetCapacity(n < 0 ? 0 : n);

    m_id = misc::CInternedString(e.GetValue(L"id"));
}

bool LoadParticles(core::CSettingsGroup& settings, bool fileFirst) {
    // Loads properties\particle.xml and every XML file in properties\particles into settings,
    // passing fileFirst through; the result is always true.
    core::LoadSettingsGroupFromFiles(settings, L"properties\\particle.xml", L"properties\\particles\\*.xml",
                                     L"Particles", L"Particles", fileFirst);
    return true;
}

const core::CSettingsGroup* FindParticleDescription(const core::CSettingsGroup& library, const std::wstring& id) {
    const core::CSettingsGroup* group = &library;
    // Accepts either the Particles group itself or a parent holding one; returns null when the
    // parent has none, otherwise the particle child whose id attribute matches.
    if (library.GetId() != L"Particles") {
        group = library.GetChildRef(L"Particles");
        if (!group) return nullptr;
    }
    return group->GetChildByAttributeRef(L"particle", L"id", id);
}

}} // namespace velm::graphics
