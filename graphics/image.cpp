/*
 * Implements CImage: a texture reference with destination and source rectangles, a matrix, a
 * scale, a colour and flags, drawn through a renderer. Two file-wide pointers, set by the static
 * setters, give every image its time manager and resource manager. Textures are looked up by id
 * through the resource manager, and an animated texture gets its own timer from the time manager;
 * that timer's time picks the frame that is drawn. Load reads these settings from a settings
 * element.
 */
#include "graphics/image.h"

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "graphics/renderer.h"
#include "misc/value_scan.h"
#include "misc/xml_writer.h"

namespace velm { namespace graphics {

namespace {
core::CTimeManager* g_timeManager = nullptr;
core::CResourceManager* g_resourceManager = nullptr;

// Without a resource manager every lookup gives a null texture, and so does every id-based
// constructor or SetTexture call.
const CAnimatedTexture* Lookup(const std::wstring& id) {
    return g_resourceManager ? g_resourceManager->GetTexture(id) : nullptr;
}
} // namespace

void CImage::SetTimeManager(core::CTimeManager* manager) { g_timeManager = manager; }
core::CTimeManager* CImage::GetTimeManager() { return g_timeManager; }
void CImage::SetResourceManager(core::CResourceManager* manager) { g_resourceManager = manager; }
core::CResourceManager* CImage::GetResourceManager() { return g_resourceManager; }

CImage::CImage(const std::wstring& textureId) : m_texture(Lookup(textureId)) {
    SetDefaults();
    Init();
}

CImage::CImage(const CAnimatedTexture* texture) : m_texture(texture) {
    SetDefaults();
    Init();
}

CImage::CImage(const CImage& o) { *this = o; }

CImage& CImage::operator=(const CImage& o) {
    if (this == &o) return *this;
    m_texture = o.m_texture;
    m_rect = o.m_rect;
    m_sourceRect = o.m_sourceRect;
    m_matrix = o.m_matrix;
    m_scale = o.m_scale;
    m_color = o.m_color;
    m_flags = o.m_flags;
    // Each image runs its own clock, starting where the other one stands.
    core::CTimer* other = o.m_timer.Get();
    // A copy of an image that has no timer has none either.
    m_timer.Reset(other ? other->Clone(nullptr) : nullptr);
    return *this;
}

CImage::~CImage() {}

void CImage::SetDefaults() {
    m_timer.Reset();
    m_rect = misc::Rect<float>();
    m_sourceRect = misc::Rect<int>();
    m_matrix = misc::MatrixIdentity();
    m_scale = 1;
    m_color = Color(255, 255, 255, 255);
    m_flags = 0;
}

void CImage::MakeTimer() {
    // No timer is made without a time manager, so such an animated image shows the frame at time
    // 0. An existing timer is kept.
    if (g_timeManager && !m_timer.Get()) m_timer.Reset(g_timeManager->AttachTimer(L"", nullptr));
}

void CImage::Init() {
    // An animated image restarts its existing timer at time 0 and speed 1, while a still image
    // drops any timer it has.
    if (IsAnimated()) {
        if (core::CTimer* t = m_timer.Get()) {
            t->SetTime(0);
            t->SetK(1);
        } else {
            MakeTimer();
        }
    } else {
        m_timer.Reset();
    }
    // With no texture the other fields keep what they held; for a new image those are SetDefaults'
    // values.
    if (!m_texture) return;
    m_matrix = misc::MatrixIdentity();
    m_scale = 1;
    m_color = Color(255, 255, 255, 255);
    m_rect = misc::Rect<float>(0, 0, float(m_texture->GetWidth()), float(m_texture->GetHeight()));
    // The -1 size asks SetSourceRect for the whole texture.
    SetSourceRect(misc::Rect<int>(0, 0, -1, -1));
    m_flags = 0;
}

void CImage::SetTexture(const CAnimatedTexture* texture, bool reinit) {
    m_texture = texture;
    if (reinit) Init();
    else if (IsAnimated()) MakeTimer();
}

void CImage::SetTexture(const std::wstring& textureId, bool reinit) { SetTexture(Lookup(textureId), reinit); }

misc::Vector<int> CImage::GetTextureSize() const {
    return m_texture ? misc::Vector<int>(m_texture->GetWidth(), m_texture->GetHeight()) : misc::Vector<int>(0, 0);
}

void CImage::SetRect(const misc::Rect<float>& rect) {
    m_rect = rect;
    if (!m_texture) return;
    if (m_rect.Width == 0) m_rect.Width = float(m_texture->GetWidth());
    if (m_rect.Height == 0) m_rect.Height = float(m_texture->GetHeight());
}

void CImage::SetSourceRect(const misc::Rect<int>& r) {
    // An animated image keeps an empty source rectangle, whatever is asked for.
    if (IsAnimated()) {
        m_sourceRect = misc::Rect<int>();
        return;
    }
    m_sourceRect = r;
    if ((r.Width == -1 || r.Height == -1) && m_texture) {
        m_sourceRect.Width = m_texture->GetWidth();
        m_sourceRect.Height = m_texture->GetHeight();
        // The whole-texture size is cut down to the rectangle of the frame shown now.
        if (const CTexture* t = GetCurrentTexture()) m_sourceRect = m_sourceRect.GetIntersection(t->GetRect());
    }
}

void CImage::SetTime(float time) {
    if (core::CTimer* t = m_timer.Get()) t->SetTime(time);
}

float CImage::GetTime() const { return m_timer.Get() ? m_timer.Get()->GetTime() : 0.0f; }

void CImage::SetFrame(unsigned n) {
    // Jumping to map entry n sets the clock to that entry's start.
    if (core::CTimer* t = m_timer.Get()) t->SetTime(m_texture ? m_texture->GetFrameTime(n) : 0.0f);
}

void CImage::PauseAnimation(bool pause) {
    if (core::CTimer* t = m_timer.Get()) t->Pause(pause);
}

void CImage::SetAnimationK(float k) {
    if (core::CTimer* t = m_timer.Get()) t->SetK(k);
}

float CImage::GetAnimationK() const { return m_timer.Get() ? m_timer.Get()->GetK() : 1.0f; }

const CTexture* CImage::GetCurrentTexture() const {
    return m_texture ? m_texture->GetTexture(GetTime()) : nullptr;
}

void CImage::Draw(CRenderer* renderer) const { DrawTransformed(renderer, m_rect, m_matrix); }

void CImage::Draw(CRenderer* renderer, const misc::Rect<float>& destination) const {
    DrawTransformed(renderer, destination, m_matrix);
}

void CImage::DrawTransformed(CRenderer* renderer, const misc::Matrix<float>& matrix) const {
    DrawTransformed(renderer, m_rect, matrix);
}

void CImage::DrawTransformed(CRenderer* renderer, const misc::Rect<float>& destination,
                             const misc::Matrix<float>& matrix) const {
    const CTexture* texture = GetCurrentTexture();
    if (!renderer || !texture) return;
    const misc::Rect<int>& bounds = texture->GetRect();
    // The fast path draws at the texture's own size at a position only. It needs scale 1, a
    // destination that is zero-sized or the texture's size, and a source rectangle that is empty
    // or the whole texture.
    const bool unscaled =
        m_scale == 1 &&
        ((destination.Width == 0 && destination.Height == 0) ||
         (destination.Width == float(bounds.Width) && destination.Height == float(bounds.Height))) &&
        (m_sourceRect == misc::Rect<int>() || m_sourceRect == bounds);
    misc::Rect<float> r(destination.X, destination.Y, destination.Width * m_scale, destination.Height * m_scale);
    renderer->PushState();
    CRenderStateGuard pop(renderer);
    renderer->ApplyMatrix(matrix);
    // Truncation applies to the rectangle after scaling.
    if (m_flags & FlagIntDest) {
        using misc::TruncateToInt;
        r = misc::Rect<float>(float(TruncateToInt(r.X)), float(TruncateToInt(r.Y)), float(TruncateToInt(r.Width)),
                              float(TruncateToInt(r.Height)));
    }
    if (m_flags & FlagBoxImage) renderer->RenderTextureBox(texture, r, m_sourceRect, m_color);
    else if (unscaled) renderer->RenderTexture(texture, r.X, r.Y, m_color);
    else renderer->RenderTexture(texture, r, m_sourceRect, m_color);
}

bool CImage::Load(const core::CSettingsGroup& e) {
    SetTexture(e.GetValue(L"image_id"), true);
    if (!m_texture) return false;
    SetRect(misc::Rect<float>(e.GetFloat(L"x"), e.GetFloat(L"y"), e.GetFloat(L"width"), e.GetFloat(L"height")));
    if (e.IsValue(L"src_rect")) SetSourceRect(core::ParseIntRect(e.GetValue(L"src_rect")));
    // An absent or empty angle means no rotation, and the matrix stays the identity set by Init.
    const float angle = e.GetValue(L"angle").empty() ? 0.0f : e.GetFloat(L"angle");
    if (angle != 0) m_matrix = misc::MatrixRotation(angle);
    if (e.IsValue(L"scale")) m_scale = e.GetFloat(L"scale");
    if (e.IsValue(L"color")) m_color = core::ParseColor(e.GetValue(L"color"));
    if (e.IsValue(L"center_x") && e.IsValue(L"center_y")) {
        float cx = e.GetFloat(L"center_x"), cy = e.GetFloat(L"center_y");
        // The value 1000000 for a centre coordinate is replaced by the texture's middle, so on a
        // texture 64 wide it gives 32.
        if (cx == 1000000) cx = m_texture->GetWidth() / 2.0f;
        if (cy == 1000000) cy = m_texture->GetHeight() / 2.0f;
        // The rotation is wrapped in translations by minus and plus the centre, so it turns about
        // that point. With a zero centre the plain rotation set above stays.
        if (angle != 0 && (cx != 0 || cy != 0))
            m_matrix = misc::MatrixTranslation(-cx, -cy) * misc::MatrixRotation(angle) * misc::MatrixTranslation(cx, cy);
    }
    return true;
}

}} // namespace velm::graphics
