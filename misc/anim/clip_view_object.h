/*
 * CClipViewObject owns a CClip by value and passes nearly every transform getter and setter
 * straight through to it. Because of this the object stores no position, angle, colour, blend or
 * flips of its own. Only the clip id is kept beside the clip, for saving and as the resource id.
 * Copying duplicates the clip, and assignment is disabled.
 */
#pragma once
// A clip object that shows a whole other clip: the object's position, contour,
// angle, colour, additive flag and flips become that clip's transform, while the
// nested clip's own objects play by themselves.
#include <string>

#include "misc/anim/clip.h"

namespace velm { namespace misc { namespace anim {

class CClipViewObject : public CClipObject {
public:
    CClipViewObject();
    explicit CClipViewObject(const std::string& clipId);
    CClipViewObject(const CClipViewObject& o);
    // With assignment deleted, objects can only be duplicated through Clone, which uses the copy
    // constructor.
    CClipViewObject& operator=(const CClipViewObject& o) = delete;

    static const char* GetClassType() { return "clip"; }

    void Draw(graphics::CRenderer* renderer) const override;
    // Each update advances the nested clip, so its objects go on playing by themselves.
    void Update() override { m_clip.Update(); }
    std::string GetResourceId() const override { return m_clipId; }
    Vector<float> GetPos() const override { return m_clip.GetPos(); }
    // SetRawPos moves the inner clip directly, without the handling that the base class SetPos
    // adds.
    void SetRawPos(const Vector<float>& pos) override { m_clip.SetPos(pos); }
    void SetPoly(const velm::misc::Poly<4>& poly) override;
    velm::misc::Poly<4> GetPoly() const override;
    void ResetPoly() override;
    void SetAngle(float angle) override { m_clip.SetAngle(angle); }
    float GetAngle() const override { return m_clip.GetAngle(); }
    void SetColor(const graphics::Color& color) override { m_clip.SetColor(color); }
    graphics::Color GetColor() const override { return m_clip.GetColor(); }
    void SetAdditiveBlend(bool additive) override { m_clip.SetAdditiveBlend(additive); }
    bool IsAdditiveBlend() const override { return m_clip.IsAdditiveBlend(); }
    int GetFlipFlags() const override { return m_clip.GetFlipFlags(); }
    void SetFlipFlags(int flags) override { m_clip.SetFlipFlags(flags); }
    // This reloads the nested clip's objects, not the clip id.
    void Reload() override { m_clip.ReloadObjects(); }
    void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) override;
    void SaveAttributes(CXmlElement& element) const override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CClipViewObject(*this); }

    void SetClip(const std::string& clipId);
    const std::string& GetClipId() const { return m_clipId; }
    CClip& GetClip() { return m_clip; }
    const CClip& GetClip() const { return m_clip; }

private:
    // This is the id last passed to SetClip. It is returned as the resource id and saved as
    // "clip_id".
    std::string m_clipId;
    CClip m_clip;
};

}}} // namespace velm::misc::anim
