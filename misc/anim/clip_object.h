#pragma once
// The common part of every object of an animation clip (path, image, particle
// system, text, nested clip): key states, playing, path following, key sounds,
// id, visibility, user flags, and loading and saving of its element.
#include <map>
#include <set>
#include <string>

#include "graphics/renderer.h"
#include "misc/anim/animated_object.h"
#include "misc/geometry.h"

namespace velm { namespace core { class CSettingsGroup; } }
namespace velm { namespace misc { class CXmlElement; } }

namespace velm { namespace misc { namespace anim {

class CPathObject;

enum ClipFlipFlags { FlipHorizontal = 1, FlipVertical = 2 };

// The state of an object at one key.
struct CClipObjectState {
    Vector<float> Pos;
    float Coef = 0;  // path parameter 0..1, used while following a path
    velm::misc::Poly<4> Poly;
    float Angle = 0;
    graphics::Color Color = graphics::Color(255, 255, 255, 255);
    int FlipFlags = 0;

    // The six attributes of a "kp" element; missing ones leave their field.
    void Save(CXmlElement& element) const;
    void Load(const core::CSettingsGroup& element);
};

class CClipObject : public CAnimatedObject<CClipObjectState> {
public:
    // Finds a path object of the clip being loaded by its id.
    class LoadPathHelper {
    public:
        virtual ~LoadPathHelper() {}
        virtual CPathObject* Resolve(const std::wstring& id) const = 0;
    };

    CClipObject();
    CClipObject(const CClipObject& o);
    CClipObject& operator=(const CClipObject& o);
    ~CClipObject() override;

    void Interpolate(float t, CClipObjectState& out) override;
    void ApplyState(const CClipObjectState& state) override;

    virtual void Draw(graphics::CRenderer* renderer) const = 0;
    virtual void Update() {}
    virtual void SetId(const std::string& id) { m_id = id; }
    virtual std::string GetResourceId() const { return std::string(); }
    virtual Vector<float> GetPos() const = 0;
    virtual void SetPoly(const velm::misc::Poly<4>& poly) = 0;
    virtual velm::misc::Poly<4> GetPoly() const = 0;
    virtual void ResetPoly() = 0;
    virtual void SetAngle(float angle) = 0;
    virtual float GetAngle() const = 0;
    virtual void SetColor(const graphics::Color& color) = 0;
    virtual graphics::Color GetColor() const = 0;
    virtual void SetAdditiveBlend(bool additive) = 0;
    virtual bool IsAdditiveBlend() const = 0;
    virtual int GetFlipFlags() const = 0;
    virtual void SetFlipFlags(int flags) = 0;
    virtual void AddFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() | flags); }
    virtual void RemFlipFlags(int flags) { SetFlipFlags(GetFlipFlags() & ~flags); }
    virtual void SnapToPath(bool snap);
    virtual void SetPath(CPathObject* path);
    virtual Location GetLocation() const;
    virtual bool IsContains(const Vector<float>& point) const;
    virtual void Reload() {}
    virtual void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths);
    virtual void Save(CXmlElement& parent) const;
    virtual const char* GetType() const = 0;
    virtual CClipObject* Clone() const = 0;
    void Play() override;
    virtual void SetRawPos(const Vector<float>& pos) = 0;
    virtual void SaveAttributes(CXmlElement& element) const;

    const std::string& GetId() const { return m_id; }
    int GetUserFlags() const { return m_userFlags; }
    void SetUserFlags(int flags) { m_userFlags = flags; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsSnapToPath() const { return m_snapToPath; }
    CPathObject* GetPath() const { return m_path; }
    // Follows a copy of its path instead (a copied clip's own): the keys stay as they are.
    void RebindPath(CPathObject* copy);

    void SetPos(const Vector<float>& pos);
    CClipObjectState GetState() const;

    void SetSound(int keyTime, const std::string& name) { m_sounds[keyTime] = name; }
    void UnsetSound(int keyTime) { m_sounds.erase(keyTime); }
    const std::string& GetSound(int keyTime) const;
    const std::map<int, std::string>& GetSounds() const { return m_sounds; }

protected:
    void LoadCommon(const core::CSettingsGroup& element, const LoadPathHelper& paths);
    void SaveKeyStates(CXmlElement& element) const;
    void SaveSounds(CXmlElement& element) const;

private:
    friend class CPathObject;
    void RecomputeCoefs();
    void PlayPassedSounds();

    std::string m_id;
    bool m_snapToPath = false;
    CPathObject* m_path = nullptr;  // not owned; the path object forgets its followers when it goes
    int m_userFlags = 0;
    bool m_visible = true;
    std::map<int, std::string> m_sounds;
};

}}} // namespace velm::misc::anim
