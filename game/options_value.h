#pragma once
// One player's options: volumes, full screen, the game's own cursor and the
// table's background colour, kept in the profile's "options.xml".
#include <string>

#include "misc/geometry.h"

namespace kesta {

// What applying options changes. The game installs its application here;
// tests install their own. Without one, applying changes nothing.
class COptionsTarget {
public:
    virtual ~COptionsTarget() {}
    virtual bool IsFullscreen() const = 0;
    // The display cannot show the game in a window (decided at start-up).
    virtual bool IsFullScreenForced() const = 0;
    // Full screen at the desktop size (0 x 0) or a window of that size, 32 bits.
    virtual void ChangeScreenMode(bool fullscreen, unsigned width, unsigned height) = 0;
    // Volume 0 to 100 of a sound group.
    virtual void SetGroupVolume(const std::wstring& group, float volume) = 0;
    virtual void EnableCustomCursors(bool enable) = 0;
};

void SetOptionsTarget(COptionsTarget* target);
COptionsTarget* GetOptionsTarget();

class COptionsValue {
public:
    // The defaults of `Constants`/`default_options`; no path.
    COptionsValue();

    // Keeps the path and reads it; what the file lacks keeps its value.
    void Load(const std::wstring& path);
    // Writes the kept path; nothing without one.
    void Save();
    // Screen mode, sound group volumes and cursor kind.
    void Apply();

    float GetMusicVolume() const { return m_musicVolume; }
    void SetMusicVolume(float volume) { m_musicVolume = volume; }
    float GetSoundVolume() const { return m_soundVolume; }
    void SetSoundVolume(float volume) { m_soundVolume = volume; }
    bool GetFullScreen() const { return m_fullScreen; }
    void SetFullScreen(bool on) { m_fullScreen = on; }
    bool GetGameCursor() const { return m_gameCursor; }
    void SetGameCursor(bool on) { m_gameCursor = on; }
    velm::graphics::Color GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(velm::graphics::Color color) { m_backgroundColor = color; }
    const std::wstring& GetPath() const { return m_path; }

private:
    float m_musicVolume = 0.0f;
    float m_soundVolume = 0.0f;
    bool m_fullScreen = false;
    bool m_gameCursor = false;
    velm::graphics::Color m_backgroundColor{0, 0, 0, 0};
    std::wstring m_path;
};

} // namespace kesta
