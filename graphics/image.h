/*
 * Header of CImage, which pairs a pointer to an animated texture with per-instance drawing state
 * and a timer wrapper. The texture can be given by pointer, by id string or left null.
 * Texture-dependent queries such as IsAnimated and GetFrameCount check the pointer and report
 * false or 0 when it is null. Four Draw overloads take a renderer plus, optionally, a destination
 * rectangle, a matrix or both.
 */
#pragma once
// The drawable everyone shares: a view of an animated texture with its own destination and
// source rectangles, matrix, scale, colour, flags and animation timer.
#include <string>

#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "misc/geometry.h"

namespace velm { namespace core {
class CSettingsGroup;
class CResourceManager;
}}

namespace velm { namespace graphics {

class CRenderer;

class CImage {
public:
    // Bit values for SetFlags and GetFlags; being distinct powers of two they can be combined in
    // m_flags.
    enum { FlagBoxImage = 1, FlagIntDest = 2 };

    // Where animation timers are attached and textures are looked up by id (the
    // application's time manager and resource manager).
    static void SetTimeManager(core::CTimeManager* manager);
    static core::CTimeManager* GetTimeManager();
    static void SetResourceManager(core::CResourceManager* manager);
    static core::CResourceManager* GetResourceManager();

    explicit CImage(const std::wstring& textureId);
    // With the default argument this is also the default constructor, so an image may have no
    // texture at all, which the inline queries below allow for.
    explicit CImage(const CAnimatedTexture* texture = nullptr);
    CImage(const CImage& other);
    CImage& operator=(const CImage& other);
    ~CImage();

    void Init();
    void SetTexture(const CAnimatedTexture* texture, bool reinit);
    void SetTexture(const std::wstring& textureId, bool reinit);
    const CAnimatedTexture* GetTexture() const { return m_texture; }
    misc::Vector<int> GetTextureSize() const;

    void SetRect(const misc::Rect<float>& rect);
    const misc::Rect<float>& GetRect() const { return m_rect; }
    void SetSourceRect(const misc::Rect<int>& rect);
    const misc::Rect<int>& GetSourceRect() const { return m_sourceRect; }
    void SetTransformationMatrix(const misc::Matrix<float>& m) { m_matrix = m; }
    const misc::Matrix<float>& GetTransformationMatrix() const { return m_matrix; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    void SetColor(const Color& color) { m_color = color; }
    const Color& GetColor() const { return m_color; }
    void SetFlags(int flags) { m_flags = flags; }
    int GetFlags() const { return m_flags; }

    // Checks the pointer first, so an image with no texture reports not animated.
    bool IsAnimated() const { return m_texture && m_texture->IsAnimated(); }
    void SetTime(float time);
    float GetTime() const;
    void SetFrame(unsigned n);
    // Number of entries in the texture's Frames container, or 0 when there is no texture.
    unsigned GetFrameCount() const { return m_texture ? unsigned(m_texture->Frames.size()) : 0; }
    void PauseAnimation(bool pause);
    void SetAnimationK(float k);
    float GetAnimationK() const;
    const CTexture* GetCurrentTexture() const;
    core::CTimer* GetTimer() const { return m_timer.Get(); }

    void Draw(CRenderer* renderer) const;
    void Draw(CRenderer* renderer, const misc::Rect<float>& destination) const;
    void DrawTransformed(CRenderer* renderer, const misc::Matrix<float>& matrix) const;
    void DrawTransformed(CRenderer* renderer, const misc::Rect<float>& destination,
                         const misc::Matrix<float>& matrix) const;

    bool Load(const core::CSettingsGroup& element);

private:
    void SetDefaults();
    void MakeTimer();

    core::CTimerWrapper m_timer;
    // Null until a texture is set; the inline getters test it before using it.
    const CAnimatedTexture* m_texture = nullptr;
    misc::Rect<float> m_rect;
    misc::Rect<int> m_sourceRect;
    misc::Matrix<float> m_matrix;
    // Scale defaults to 1 and m_flags to 0, that is, no flag bits set.
    float m_scale = 1;
    Color m_color;
    int m_flags = 0;
};

}} // namespace velm::graphics
