#pragma once
// One animation clip: the rectangle its file gives, the objects it describes and
// the transform it is drawn with. Every clip is registered with the clip library,
// so that a change of the clip files reloads it.
#include <list>
#include <string>
#include <vector>

#include "graphics/renderer.h"
#include "misc/anim/clip_object.h"
#include "misc/anim/path_object.h"
#include "misc/geometry.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace velm { namespace misc { namespace anim {

class CClip {
public:
    enum { FlipHorizontal = 1, FlipVertical = 2 };

    CClip();
    CClip(const CClip& o);
    CClip& operator=(const CClip& o) = delete;
    ~CClip();

    // Builds the clip from a "Clip" element. A clip that would contain itself
    // (directly or through nested clips) loads empty, with a warning.
    void Load(const core::CSettingsGroup& clip, bool resetTransform);
    // The library's clip of that id; an unknown id empties the clip.
    void Load(const std::string& id, bool resetTransform);
    void LoadByName(const std::string& id, bool resetTransform) { Load(id, resetTransform); }

    // Once a frame: reloads every live clip when the clip files changed (only
    // from an update that no other clip's update encloses), then moves the objects.
    void Update();
    void Draw(graphics::CRenderer* renderer) const;
    // File coordinates to the drawing's; false for a rectangle without area (drawn as nothing).
    bool GetDrawMatrix(Matrix<float>& out) const;

    void SetPos(const Vector<float>& pos) { m_pos = pos; }
    const Vector<float>& GetPos() const { return m_pos; }
    void SetSize(const Vector<float>& size) { m_size = size; }
    const Vector<float>& GetSize() const { return m_size; }
    void SetAngle(float angle) { m_angle = angle; }
    float GetAngle() const { return m_angle; }
    Vector<float> GetViewSize() const { return Vector<float>(m_rect.Width, m_rect.Height); }
    const Rect<float>& GetRect() const { return m_rect; }
    void SetColor(const graphics::Color& color) { m_color = color; }
    const graphics::Color& GetColor() const { return m_color; }
    void SetAdditiveBlend(bool additive) { m_additive = additive; }
    bool IsAdditiveBlend() const { return m_additive; }
    void SetFlipFlags(int flags) { m_flipFlags = flags; }
    int GetFlipFlags() const { return m_flipFlags; }

    void ReloadObjects();

    const std::vector<CClipObject*>& GetObjects() const { return m_objects; }
    const std::list<CPathObject>& GetPathObjects() const { return m_paths; }
    std::list<CPathObject>& GetPathObjects() { return m_paths; }
    // The first object (path objects last) with that id, or null.
    CClipObject* FindObject(const std::string& id) const;

private:
    void Clear();

    std::vector<CClipObject*> m_objects;
    std::list<CPathObject> m_paths;
    Rect<float> m_rect;
    Vector<float> m_pos;
    Vector<float> m_size;
    float m_angle = 0;
    graphics::Color m_color = graphics::Color(255, 255, 255, 255);
    bool m_additive = false;
    int m_flipFlags = 0;
};

}}} // namespace velm::misc::anim
