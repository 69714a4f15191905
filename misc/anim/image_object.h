/*
 * CImageObject stores its own placement, colour, additive flag and flips instead of forwarding
 * them. The drawn quad, its dirty flag and the build counter are mutable, so the const Draw and
 * GetDrawnQuad can refresh the cache. Copies share the texture pointer but each gets its own frame
 * timer.
 */
#pragma once
// A clip object that draws an animated texture of the resource manager into its
// quad. The quad is kept between frames and rebuilt only after a change of
// position, contour, angle or flips.
#include <string>

#include "graphics/animated_texture.h"
#include "misc/anim/clip_object.h"

namespace velm { namespace misc { namespace anim {

class CImageObject : public CClipObject {
public:
    explicit CImageObject(const char* imageId = "");
    CImageObject(const CImageObject& o);
    CImageObject& operator=(const CImageObject& o) = delete;
    ~CImageObject() override;

    static const char* GetClassType() { return "image"; }

    void Draw(graphics::CRenderer* renderer) const override;
    std::string GetResourceId() const override { return m_imageId; }
    Vector<float> GetPos() const override { return m_location.Pos; }
    void SetRawPos(const Vector<float>& pos) override;
    void SetPoly(const velm::misc::Poly<4>& poly) override;
    velm::misc::Poly<4> GetPoly() const override { return m_location.Contour; }
    void ResetPoly() override;
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_location.Angle; }
    // Colour and blend do not mark the quad dirty, because the quad depends only on the location
    // and the flips.
    void SetColor(const graphics::Color& color) override { m_color = color; }
    graphics::Color GetColor() const override { return m_color; }
    void SetAdditiveBlend(bool additive) override { m_additive = additive; }
    bool IsAdditiveBlend() const override { return m_additive; }
    int GetFlipFlags() const override { return m_flipFlags; }
    void SetFlipFlags(int flags) override;
    // This returns the stored location, without the flips that the drawn quad applies.
    Location GetLocation() const override { return m_location; }
    void Reload() override;
    void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) override;
    void SaveAttributes(CXmlElement& element) const override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CImageObject(*this); }

    void SetImage(const char* id);
    const std::string& GetImageId() const { return m_imageId; }
    const graphics::CAnimatedTexture* GetTexture() const { return m_texture; }
    core::CTimer* GetFrameTimer() const { return m_frameTimer; }
    // The quad as it is drawn (rebuilt first when something moved).
    const velm::misc::Poly<4>& GetDrawnQuad() const;
    // Counts quad rebuilds, showing how often the cache was refreshed.
    int GetQuadBuildCount() const { return m_quadBuilds; }

private:
    // This is set by SetImage from the resource manager. It is null when the lookup fails, and
    // Draw then skips the object.
    const graphics::CAnimatedTexture* m_texture = nullptr;
    std::string m_imageId;
    Location m_location;
    graphics::Color m_color = graphics::Color(255, 255, 255, 255);
    // Owned by this object: it is destroyed in the destructor and cloned on copy. It is null when
    // there is no time manager.
    core::CTimer* m_frameTimer;
    bool m_additive = false;
    int m_flipFlags = 0;
    // This is valid only while m_dirty is false.
    mutable velm::misc::Poly<4> m_quad;
    mutable bool m_dirty = false;
    mutable int m_quadBuilds = 0;
};

}}} // namespace velm::misc::anim
