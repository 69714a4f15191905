/*
 * Creates and tears down the DirectDraw 7 and Direct3D 7 objects for a window or for full screen,
 * and presents the frames CRenderBatch gathers. BeginScene checks the device, rebuilding it
 * through InitDDraw when lost, resets the state stack and takes the renderer lock. EndScene,
 * called only after a BeginScene that returned true, leaves an unchanged frame on screen, redraws
 * only dirty rectangles over the windowed back buffer, or clears and replays everything; it then
 * flips or blits and releases the lock on every path. The same counted lock guards texture
 * creation. Free functions give pixel formats, accepted display modes, mip counts, box
 * downsampling and the letterbox fit.
 */
#include "graphics/renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/log_client.h"
#include "graphics/dx_errors.h"
#include "graphics/render_batch.h"
#include "graphics/text_render.h"

namespace velm { namespace graphics {

namespace {

core::CSubSystemLogClient& Log() { return core::GetGraphicsLog(); }

// Releases and nulls, so a second call on the same pointer, as the destructor makes after
// ReleaseDDraw, does nothing.
template <class T>
void ReleaseCom(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

DDPIXELFORMAT GetTexturePixelFormat(int format) {
    DDPIXELFORMAT pf;
    std::memset(&pf, 0, sizeof(pf));
    pf.dwSize = sizeof(pf);
    struct Row { DWORD flags, bits, r, g, b, a; };
    static const Row rows[] = {
        { DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0 },
        { DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000 },
        { DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000 },
        { DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 },
        { DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0 },
    };
    // An index outside the five rows yields a format with only dwSize set and every flag and mask
    // zero.
    if (format < 0 || format > 4) return pf;
    const Row& r = rows[format];
    pf.dwFlags = r.flags;
    pf.dwRGBBitCount = r.bits;
    pf.dwRBitMask = r.r;
    pf.dwGBitMask = r.g;
    pf.dwBBitMask = r.b;
    pf.dwRGBAlphaBitMask = r.a;
    return pf;
}

// Only 16 or 32 bits pass. A mode larger than 1024 by 768 in either direction passes when it is
// not taller than wide; smaller ones pass only as one of three exact sizes. Example: 1280 by 1024
// passes, while 768 by 1024 and 1024 by 600 do not.
bool IsListedDisplayMode(unsigned width, unsigned height, unsigned bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32) return false;
    if (width > 1024 || height > 768) return width >= height;
    return (width == 1024 && height == 768) || (width == 800 && height == 600) || (width == 640 && height == 480);
}

int GetMipLevelCount(int width, int height, bool wantMipmaps) {
    // Mipmaps are made only for square power-of-two sizes of 32 or more, and always with four
    // levels: 64 gives 4, while 48 gives 0 because 48 & 47 is 32.
    if (!wantMipmaps || width != height || width < 32 || (width & (width - 1)) != 0) return 0;
    return 4;
}

bool ReducePixels(const std::uint32_t* source, int sourceWidth, int sourceHeight, std::uint32_t* target,
                  int targetWidth, int targetHeight) {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    // Target pixel j covers source columns j * W / w up to (j + 1) * W / w: the
    // boxes tile the whole source, a pixel wider or narrower where the sizes
    // do not divide. Enlarging gives empty boxes: take one source pixel there.
    auto boxStart = [](int index, int sourceSize, int targetSize) {
        // Example: a width of 5 reduced to 2 gives box starts 0, 2 and 5, so the boxes are columns
        // 0-1 and 2-4. Each channel's average is truncated.
        return int((long long)index * sourceSize / targetSize);
    };
    for (int i = 0; i < targetHeight; ++i) {
        const int top = boxStart(i, sourceHeight, targetHeight);
        const int bottom = std::max(top + 1, boxStart(i + 1, sourceHeight, targetHeight));
        for (int j = 0; j < targetWidth; ++j) {
            const int left = boxStart(j, sourceWidth, targetWidth);
            const int right = std::max(left + 1, boxStart(j + 1, sourceWidth, targetWidth));
            const float count = (float)((right - left) * (bottom - top));
            float a = 0, r = 0, g = 0, b = 0;
            for (int y = top; y < bottom; ++y) {
                const std::uint32_t* row = source + (size_t)y * sourceWidth;
                for (int x = left; x < right; ++x) {
                    const std::uint32_t p = row[x];
                    a += (float)(p >> 24);
                    r += (float)((p >> 16) & 0xFF);
                    g += (float)((p >> 8) & 0xFF);
                    b += (float)(p & 0xFF);
                }
            }
            target[(size_t)i * targetWidth + j] = (std::uint32_t)(a / count) << 24 |
                                                  (std::uint32_t)(r / count) << 16 |
                                                  (std::uint32_t)(g / count) << 8 | (std::uint32_t)(b / count);
        }
    }
    return true;
}

// DirectDraw is made here to list display modes, and the list is filled only when the Direct3D
// query succeeds; m_directDrawFresh lets the first InitDDraw reuse these objects instead of making
// new ones.
CRenderer::CRenderer(CRendererHost* host)
    : m_host(host), m_fullscreen(false), m_width(0), m_height(0), m_bpp32(false), m_stateStack(nullptr),
      m_batch(nullptr), m_textRender(nullptr), m_deviceLost(false), m_sourceWidth(0), m_sourceHeight(0), m_scale(1, 1), m_offset(0, 0),
      m_directDraw(nullptr), m_direct3D(nullptr), m_device(nullptr), m_primary(nullptr), m_backBuffer(nullptr),
      m_lockDepth(0) {
    m_textRender = new CTextRender();
    m_stateStack = new CStateStack(this);
    m_batch = new CRenderBatch(this);
    InitializeCriticalSection(&m_lock);
    if (CreateDirectDraw()) {
        HRESULT hr = m_directDraw->QueryInterface(IID_IDirect3D7, (void**)&m_direct3D);
        if (!CheckResult(hr, L"Query D3D7 interface", 40)) ListDisplayModes();
        m_directDrawFresh = true;
    }
}

CRenderer::~CRenderer() {
    ReleaseDDraw(false);
    ReleaseCom(m_keptScene);
    ReleaseCom(m_device);
    ReleaseCom(m_depth);
    ReleaseCom(m_backBuffer);
    ReleaseCom(m_primary);
    ReleaseCom(m_direct3D);
    ReleaseCom(m_directDraw);
    delete m_stateStack;
    delete m_batch;
    delete m_textRender;
    DeleteCriticalSection(&m_lock);
}

bool CRenderer::CreateDirectDraw() {
    IDirectDraw7* dd = nullptr;
    HRESULT hr = DirectDrawCreateEx(nullptr, (void**)&dd, IID_IDirectDraw7, nullptr);
    // CheckResult returns true on failure, so this branch is the failing one, and m_directDraw is
    // left as it was.
    if (CheckResult(hr, L"DirectDrawCreateEx", 40)) return false;
    m_directDraw = dd;
    return true;
}

// Called by EnumDisplayModes once per mode, with context being the renderer that ListDisplayModes
// passes; returning DDENUMRET_OK keeps the enumeration going.
HRESULT WINAPI CRenderer::OnDisplayMode(LPDDSURFACEDESC2 desc, LPVOID context) {
    CRenderer* self = static_cast<CRenderer*>(context);
    const unsigned bits = desc->ddpfPixelFormat.dwRGBBitCount;
    if (IsListedDisplayMode(desc->dwWidth, desc->dwHeight, bits)) {
        Resolution r;
        r.Width = desc->dwWidth;
        r.Height = desc->dwHeight;
        r.Bpp32 = bits == 32;
        self->m_resolutions.push_back(r);
    }
    return DDENUMRET_OK;
}

void CRenderer::ListDisplayModes() {
    m_directDraw->EnumDisplayModes(0, nullptr, this, &CRenderer::OnDisplayMode);
}

// Critical sections nest on one thread; m_lockDepth counts the levels so CreateTextureSurface can
// let go of all of them while it waits.
void CRenderer::LockRenderer() {
    EnterCriticalSection(&m_lock);
    ++m_lockDepth;
}

void CRenderer::UnlockRenderer() {
    --m_lockDepth;
    LeaveCriticalSection(&m_lock);
}

// Waits until no other thread holds the lock, then lets go at once, so work done under the lock
// elsewhere is finished before set-up or release goes on, without holding the lock through them.
void CRenderer::PassThroughLock() {
    EnterCriticalSection(&m_lock);
    LeaveCriticalSection(&m_lock);
}

bool CRenderer::InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height) {
    if (fullscreen == m_fullscreen && bpp32 == m_bpp32 && width == m_width && height == m_height) return true;
    // DirectDraw is kept only for a windowed change of an already sized window: resizing from 800
    // by 600 to 1024 by 768 keeps it, while any change into or out of full screen makes it anew.
    const bool keep = m_width != 0 && m_height != 0 && fullscreen == m_fullscreen && !fullscreen;
    m_fullscreen = fullscreen;
    m_bpp32 = bpp32;
    m_width = width;
    m_height = height;
    return InitDDraw(keep);
}

// Overwrites m_width and m_height with the window's client size whenever a window exists, so the
// surfaces made next match the window rather than the requested size.
void CRenderer::UpdateWindowInfo() {
    HWND window = m_host ? m_host->GetRenderWindow() : nullptr;
    if (!window) return;
    RECT rc;
    if (!GetClientRect(window, &rc)) return;
    m_width = (unsigned)(rc.right - rc.left);
    m_height = (unsigned)(rc.bottom - rc.top);
}

bool CRenderer::InitDDraw(bool keepDirectDraw) {
    PassThroughLock();
    Log().LogString(core::CLogClient::Trace, L"Initing DDraw...");
    // The DirectDraw that listed the display modes serves the first set-up too:
    // Wine takes a good part of a second to make one.
    if (m_directDrawFresh && m_direct3D) keepDirectDraw = true;
    m_directDrawFresh = false;
    ReleaseDDraw(keepDirectDraw);
    UpdateWindowInfo();
    // Stays true on every early failure below, so TestCooperativeLevel calls InitDDraw again at
    // the next frame.
    m_deviceLost = true;
    // A kept DirectDraw must still exist; otherwise make it anew.
    if (!keepDirectDraw || !m_directDraw) {
        keepDirectDraw = false;
        if (!m_directDraw && !CreateDirectDraw()) return false;
    }
    HWND window = m_host ? m_host->GetRenderWindow() : nullptr;

    HRESULT hr = m_directDraw->SetCooperativeLevel(window, m_fullscreen ? (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)
                                                                         : DDSCL_NORMAL);
    if (CheckResult(hr, L"SetCooperativeLevel", 40)) return false;
    if (m_fullscreen) {
        hr = m_directDraw->SetDisplayMode(m_width, m_height, m_bpp32 ? 32 : 16, 0, 0);
        if (CheckResult(hr, L"SetDisplayMode", 40)) return false;
    }

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    // Full screen gets a flipping chain with one back buffer. Windowed, the primary is the whole
    // desktop, and an off-screen surface of the window's size is drawn into and blitted across.
    if (m_fullscreen) {
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    } else {
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    }
    hr = m_directDraw->CreateSurface(&desc, &m_primary, nullptr);
    if (CheckResult(hr, L"Create primary surface", 40)) return false;

    if (m_fullscreen) {
        DDSCAPS2 caps;
        std::memset(&caps, 0, sizeof(caps));
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        hr = m_primary->GetAttachedSurface(&caps, &m_backBuffer);
        if (CheckResult(hr, L"Get Backbuffer", 40)) return false;
    } else {
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = m_width;
        desc.dwHeight = m_height;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        hr = m_directDraw->CreateSurface(&desc, &m_backBuffer, nullptr);
        if (CheckResult(hr, L"Create secondary surface", 40)) return false;
        IDirectDrawClipper* clipper = nullptr;
        hr = m_directDraw->CreateClipper(0, &clipper, nullptr);
        // A clipper tied to the window keeps blits to the primary inside the window's visible
        // part; failing to make it is only logged, and set-up goes on.
        if (!CheckResult(hr, L"CreateClipper", 30)) {
            hr = clipper->SetHWnd(0, window);
            if (!CheckResult(hr, L"Set clipper HWND", 30)) m_primary->SetClipper(clipper);
            clipper->Release();
        }
    }

    // A kept Direct3D is reused; a new DirectDraw needs its own.
    if (!keepDirectDraw || !m_direct3D) {
        ReleaseCom(m_direct3D);
        hr = m_directDraw->QueryInterface(IID_IDirect3D7, (void**)&m_direct3D);
        if (CheckResult(hr, L"Query D3D7 interface", 40)) return false;
    }
    // Attached before the device is made, which takes it up as its depth buffer.
    if (!m_fullscreen) CreateDepthBuffer();
    hr = m_direct3D->CreateDevice(IID_IDirect3DHALDevice, m_backBuffer, &m_device);
    if (CheckResult(hr, L"CreateDevice", 40)) return false;
    m_device->SetRenderTarget(m_backBuffer, 0);

    UpdateLetterbox();
    // When DirectDraw was made anew, the host is asked to restore its surfaces.
    if (!keepDirectDraw && m_host) m_host->RestoreLostSurfaces();
    m_batch->SetDevice(m_device);
    // The batch uses the depth mask only when a depth buffer was attached.
    m_batch->SetDepthMask(m_depth != nullptr);
    Log().LogString(core::CLogClient::Trace, L"Finished initing DDraw.");
    m_deviceLost = false;
    return true;
}

HRESULT CALLBACK CRenderer::OnDepthFormat(DDPIXELFORMAT* format, void* context) {
    DDPIXELFORMAT* best = static_cast<DDPIXELFORMAT*>(context);
    // context is a format zeroed by CreateDepthBuffer, so a dwSize of 0 means none has been chosen
    // yet; formats without depth bits are passed over.
    if (!(format->dwFlags & DDPF_ZBUFFER) || format->dwZBufferBitDepth == 0) return D3DENUMRET_OK;
    // The fewest bits will do: depths are only ever 0 or 1.
    if (best->dwSize == 0 || format->dwZBufferBitDepth < best->dwZBufferBitDepth) *best = *format;
    return D3DENUMRET_OK;
}

void CRenderer::CreateDepthBuffer() {
    // Without a depth buffer HasDepthMask is false; a failed creation or attachment leaves m_depth
    // null.
    if (!m_depthMaskWanted || !m_direct3D || !m_backBuffer) return;
    DDPIXELFORMAT format;
    std::memset(&format, 0, sizeof(format));
    m_direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, &CRenderer::OnDepthFormat, &format);
    if (format.dwSize == 0) {
        Log().LogString(core::CLogClient::Trace, L"No depth buffer format: partial redraws clip by viewport.");
        return;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = m_width;
    desc.dwHeight = m_height;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
    HRESULT hr = m_directDraw->CreateSurface(&desc, &m_depth, nullptr);
    if (CheckResult(hr, L"Create depth buffer", 10)) {
        m_depth = nullptr;
        return;
    }
    hr = m_backBuffer->AddAttachedSurface(m_depth);
    if (CheckResult(hr, L"Attach depth buffer", 10)) ReleaseCom(m_depth);
}

void CRenderer::ReleaseDDraw(bool keepDirectDraw) {
    PassThroughLock();
    // Whatever was kept of frames drawn so far belongs to this device.
    ++m_deviceGeneration;
    CountTextureWrite();
    // The refused mark is cleared so the next back buffer gets one try at a kept scene, and the
    // batch lets go of the device before the COM objects it used are released.
    m_keptSceneRefused = nullptr;
    m_batch->DropDevice();
    if (!keepDirectDraw && m_host) m_host->InvalidateSurfaces();
    ReleaseCom(m_keptScene);
    ReleaseCom(m_device);
    ReleaseCom(m_depth);
    ReleaseCom(m_backBuffer);
    ReleaseCom(m_primary);
    // Leaves exclusive mode before the DirectDraw object is itself released or reused.
    if (m_directDraw) m_directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    if (!keepDirectDraw) {
        ReleaseCom(m_direct3D);
        ReleaseCom(m_directDraw);
        m_directDrawFresh = false;
    }
}

// Any failure marks the device lost. DDERR_WRONGMODE, a changed display mode, still goes on to
// rebuild now, while other failures skip the frame. A rebuild here always makes DirectDraw anew.
bool CRenderer::TestCooperativeLevel() {
    if (m_directDraw) {
        HRESULT hr = m_directDraw->TestCooperativeLevel();
        if (CheckResult(hr, L"Test cooperative level", 10)) {
            m_deviceLost = true;
            if (hr != DDERR_WRONGMODE) return false;
        }
    }
    if (m_deviceLost || !m_direct3D || !m_device) InitDDraw(false);
    return true;
}

bool CRenderer::BeginScene() {
    if (!TestCooperativeLevel() || !m_device) return false;
    // The device's own scene waits for EndScene: the frame is gathered first and
    // drawn only when it differs from the one on the screen.
    m_batch->BeginFrame();
    m_stateStack->Reset();
    LockRenderer();
    return true;
}

bool CRenderer::EndScene() {
    m_batch->EndFrame();
    // Windowed, the target is the client area in screen coordinates, so moving the window counts
    // as a change even when the frame is the same.
    RECT target = { 0, 0, (LONG)m_width, (LONG)m_height };
    if (!m_fullscreen) {
        HWND window = m_host ? m_host->GetRenderWindow() : nullptr;
        POINT origin = { 0, 0 };
        if (window) ClientToScreen(window, &origin);
        OffsetRect(&target, origin.x, origin.y);
    }
    m_lastFrameChanged = m_batch->IsFrameChanged();
    if (!m_lastFrameChanged && EqualRect(&target, &m_shownTarget)) {
        // In a window the back buffer holds the frame shown: it must be this one.
        if (m_checkRedraws && !m_fullscreen && m_backBuffer && m_device) {
            ++m_checkedUnchangedFrames;
            // The screen shows the wrong picture: the next frame is shown whole.
            if (!CheckAgainstWholeFrame()) m_batch->InvalidateShown();
        }
        UnlockRenderer();
        return true;   // the same picture is on the screen already
    }
    // Windowed, the back buffer keeps the frame last shown: when little changed,
    // only the changed part is drawn again over it and shown. A flipped back
    // buffer holds an older frame, so full screen always draws everything.
    bool partial = m_partialRedraws && !m_fullscreen && m_backBuffer && EqualRect(&target, &m_shownTarget) &&
                   m_batch->FindDirtyRects((int)m_width, (int)m_height, m_dirtyRects);
    // A kept scene is used only when windowed and only when the batch holds an overlay mark.
    IDirectDrawSurface7* kept =
        m_keptScenes && !m_fullscreen && m_backBuffer && m_batch->HasOverlayMark() ? PrepareKeptScene() : nullptr;
    // A kept picture that cannot follow a frame drawn in part is made anew by a whole one.
    if (partial && kept && !m_batch->CanKeepSceneInPart(m_backBuffer, kept)) partial = false;
    HRESULT hr = m_device ? m_device->BeginScene() : E_FAIL;
    // A failed device scene marks the device lost and forgets what is shown, so the next frame is
    // drawn whole.
    if (CheckResult(hr, L"Begin scene", 30)) {
        m_deviceLost = true;
        m_batch->InvalidateShown();
        UnlockRenderer();
        return false;
    }
    m_device->SetRenderTarget(m_backBuffer, 0);
    // Only a whole frame is cleared; a partial one draws over the last frame still in the back
    // buffer.
    if (!partial) m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
    if (kept) {
        if (m_batch->ReplayOverKeptScene(partial ? &m_dirtyRects : nullptr, (int)m_width, (int)m_height,
                                         m_checkRedraws, m_backBuffer, kept))
            ++m_keptSceneFrames;
    } else {
        m_batch->ForgetKeptScene();
        if (partial)
            m_batch->ReplayPartial(m_dirtyRects, (int)m_width, (int)m_height, m_checkRedraws);
        else
            m_batch->Replay();
    }
    if (partial)
        ++m_partialFrames;
    else
        ++m_fullFrames;
    // Example: two dirty rectangles of 10 by 20 count 400 pixels; a whole 800 by 600 frame counts
    // 480000.
    m_lastDirtyPixels = 0;
    if (partial)
        for (const RECT& r : m_dirtyRects) m_lastDirtyPixels += (unsigned)((r.right - r.left) * (r.bottom - r.top));
    else
        m_lastDirtyPixels = m_width * m_height;
    bool result = false;
    m_device->EndScene();
    // Checking redraws the whole frame over the partial one and compares them; the whole one stays
    // in the back buffer and is what gets shown.
    if (partial && m_checkRedraws) {
        ++m_checkedFrames;
        m_checkedPixels += m_lastDirtyPixels;
        CheckAgainstWholeFrame();
    }
    // Nothing waits here for the device to finish: the flip or blit below comes
    // after the frame's drawing anyway. (A lock of the back buffer did the wait
    // and made the driver copy the whole frame into system memory every time.)
    if (m_primary && m_backBuffer) {
        if (m_fullscreen) {
            hr = m_primary->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC);
            result = !CheckResult(hr, L"Primary surface flip", 20);
        } else if (partial) {
            result = true;
            // Each dirty rectangle is copied to the same place in the window. The blit is
            // evaluated before result, so every rectangle is sent even after one fails, and result
            // is true only if all of them succeeded.
            for (const RECT& r : m_dirtyRects) {
                RECT to = r;
                OffsetRect(&to, target.left, target.top);
                RECT from = r;
                result = SUCCEEDED(m_primary->Blt(&to, m_backBuffer, &from, DDBLT_WAIT, nullptr)) && result;
            }
        } else {
            result = SUCCEEDED(m_primary->Blt(&target, m_backBuffer, nullptr, DDBLT_WAIT, nullptr));
        }
    }
    // A failed present leaves the shown frame unknown, so the next frame is drawn whole.
    if (result)
        m_shownTarget = target;
    else
        m_batch->InvalidateShown();
    UnlockRenderer();
    return result;
}

bool CRenderer::HasDepthMask() const { return m_depth != nullptr && m_batch->IsDepthMask(); }

void CRenderer::InvalidateFrame() { m_batch->InvalidateShown(); }

void CRenderer::MarkOverlay() { m_batch->MarkOverlay(); }

IDirectDrawSurface7* CRenderer::PrepareKeptScene() {
    if (!m_directDraw || !m_backBuffer) return nullptr;
    // A lost kept surface is dropped; a kept one of the back buffer's size is reused as it is.
    if (m_keptScene && m_keptScene->IsLost() != DD_OK) ReleaseCom(m_keptScene);
    DDSURFACEDESC2 back;
    std::memset(&back, 0, sizeof(back));
    back.dwSize = sizeof(back);
    if (FAILED(m_backBuffer->GetSurfaceDesc(&back))) return nullptr;
    if (m_keptScene) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        if (SUCCEEDED(m_keptScene->GetSurfaceDesc(&desc)) && desc.dwWidth == back.dwWidth &&
            desc.dwHeight == back.dwHeight)
            return m_keptScene;
        ReleaseCom(m_keptScene);
    }
    // Asked once per back buffer: a device without room for it draws every scene.
    if (m_keptSceneRefused == m_backBuffer) return nullptr;
    m_keptScene = CreateSurfaceLike(m_directDraw, back, false);
    if (!m_keptScene) {
        m_keptSceneRefused = m_backBuffer;
        return nullptr;
    }
    // A new surface holds nothing yet, so the batch forgets what it had kept.
    m_batch->ForgetKeptScene();
    return m_keptScene;
}

// Makes a surface of the same size and pixel format as back. Video memory is tried first, and any
// memory only when orAnywhere is set; null when both fail.
IDirectDrawSurface7* CRenderer::CreateSurfaceLike(IDirectDraw7* directDraw, const DDSURFACEDESC2& back,
                                                  bool orAnywhere) {
    if (!directDraw) return nullptr;
    DDSURFACEDESC2 want;
    std::memset(&want, 0, sizeof(want));
    want.dwSize = sizeof(want);
    want.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    want.dwWidth = back.dwWidth;
    want.dwHeight = back.dwHeight;
    want.ddpfPixelFormat = back.ddpfPixelFormat;
    // From a copy in system memory, taking pixels had the driver read the whole frame back.
    want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* surface = nullptr;
    if (SUCCEEDED(directDraw->CreateSurface(&want, &surface, nullptr))) return surface;
    want.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (orAnywhere && SUCCEEDED(directDraw->CreateSurface(&want, &surface, nullptr))) return surface;
    return nullptr;
}

bool CRenderer::ReadBackBuffer(std::vector<std::uint8_t>& pixels, unsigned& rowBytes) {
    pixels.clear();
    rowBytes = 0;
    if (!m_backBuffer) return false;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    if (FAILED(m_backBuffer->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
    // Rows are copied one by one because lPitch may exceed a row's bytes: 800 pixels of 32 bits
    // give rowBytes 3200.
    rowBytes = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
    pixels.resize((size_t)rowBytes * desc.dwHeight);
    const std::uint8_t* from = static_cast<const std::uint8_t*>(desc.lpSurface);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        std::memcpy(&pixels[(size_t)y * rowBytes], from + (size_t)y * desc.lPitch, rowBytes);
    m_backBuffer->Unlock(nullptr);
    return true;
}

// The frame the back buffer holds is read, the gathered one drawn whole, and
// the two compared; the whole one stays.
bool CRenderer::CheckAgainstWholeFrame() {
    std::vector<std::uint8_t> held, whole;
    unsigned rowBytes = 0, wholeRowBytes = 0;
    const bool read = ReadBackBuffer(held, rowBytes);
    // A scene that cannot begin counts as no mismatch here, but the shown frame is forgotten so
    // the next one is drawn whole.
    if (FAILED(m_device->BeginScene())) {
        m_batch->InvalidateShown();
        return true;
    }
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
    m_batch->Replay();
    m_device->EndScene();
    // An unreadable buffer or a change of size counts as a mismatched frame.
    if (!read || !ReadBackBuffer(whole, wholeRowBytes) || whole.size() != held.size()) {
        ++m_mismatchedFrames;
        return false;
    }
    unsigned differ = 0;
    // Bytes per pixel come from the row width: 3200 over 800 gives 4.
    const unsigned bytes = rowBytes ? rowBytes / m_width : 4;
    for (size_t i = 0; i + bytes <= whole.size(); i += bytes)
        if (std::memcmp(&whole[i], &held[i], bytes) != 0) {
            // The first differing pixel is recorded as column and row, and the largest difference
            // of a single byte over all differing pixels is kept.
            if (differ == 0) m_firstMismatch = misc::Vector<int>((int)((i % rowBytes) / bytes), (int)(i / rowBytes));
            ++differ;
            for (unsigned k = 0; k < bytes; ++k)
                m_largestMismatch = std::max(m_largestMismatch, (unsigned)std::abs((int)whole[i + k] - (int)held[i + k]));
        }
    if (differ) {
        ++m_mismatchedFrames;
        m_mismatchedPixels += differ;
    }
    return differ == 0;
}

namespace {
// One counter in the namespace, shared by every CRenderer; it is atomic, so threads can count and
// read it without the lock.
std::atomic<unsigned> g_writeGeneration{0};
}

unsigned CRenderer::GetWriteGeneration() { return g_writeGeneration.load(); }

void CRenderer::CountTextureWrite() { ++g_writeGeneration; }

void CRenderer::SetSourceResolution(int width, int height) {
    m_sourceWidth = width;
    m_sourceHeight = height;
    UpdateLetterbox();
}

// Fits the source picture into the window keeping its aspect, centred, with bars on the longer
// sides. Example: 640 by 480 in 1280 by 720 is the wider case, so pictureWidth is 960, offset X
// 160, and scale 1.5 both ways.
void ComputeLetterbox(int sourceWidth, int sourceHeight, unsigned windowWidth, unsigned windowHeight,
                      misc::Vector<float>& scale, misc::Vector<float>& offset) {
    offset = misc::Vector<float>(0, 0);
    scale = misc::Vector<float>(1, 1);
    // A 0 by 0 source means none was set, and a source equal to the window needs no change; both
    // keep scale 1 and offset 0.
    if (sourceWidth == 0 && sourceHeight == 0) return;
    if ((unsigned)sourceWidth == windowWidth && (unsigned)sourceHeight == windowHeight) return;
    if (sourceWidth <= 0 || sourceHeight <= 0 || windowWidth == 0 || windowHeight == 0) return;   // nothing to fit
    const float width = (float)windowWidth;
    const float height = (float)windowHeight;
    const float sourceAspect = (float)sourceWidth / (float)sourceHeight;
    const float windowAspect = width / height;
    // Aspects within 0.001 of each other stretch to fill the window instead of leaving thin bars.
    if (windowAspect - sourceAspect > 0.001f) {
        // The picture's size is truncated to whole pixels before scale is derived from it.
        const int pictureWidth = (int)(sourceAspect * height);
        offset.X = (width - (float)pictureWidth) * 0.5f;
        scale = misc::Vector<float>((float)pictureWidth / (float)sourceWidth, height / (float)sourceHeight);
    } else if (sourceAspect - windowAspect > 0.001f) {
        const int pictureHeight = (int)(width / sourceAspect);
        offset.Y = (height - (float)pictureHeight) * 0.5f;
        scale = misc::Vector<float>(width / (float)sourceWidth, (float)pictureHeight / (float)sourceHeight);
    } else {
        scale = misc::Vector<float>(width / (float)sourceWidth, height / (float)sourceHeight);
    }
}

void CRenderer::UpdateLetterbox() {
    ComputeLetterbox(m_sourceWidth, m_sourceHeight, m_width, m_height, m_scale, m_offset);
}

// The picture area inside the bars: with the example above, (160, 0, 960, 720).
misc::Rect<float> CRenderer::GetActiveRect() const {
    return misc::Rect<float>(m_offset.X, m_offset.Y, (float)m_width - 2 * m_offset.X,
                             (float)m_height - 2 * m_offset.Y);
}

// Returns true when result failed, after logging it at the given level; callers treat true as the
// failure path.
bool CRenderer::CheckResult(HRESULT result, const std::wstring& what, int level) {
    if (!FAILED(result)) return false;
    Log().LogString(level, what + L" failed, result: " + GetDirectXResultName(result));
    return true;
}

// Makes a managed texture, with mipLevels levels when positive. The loop retries while no
// DirectDraw exists, or while creation fails with DDERR_UNSUPPORTEDMODE and waitForDevice is set,
// but never once the host is gone or shut down; on failure out is null.
bool CRenderer::CreateTextureSurface(unsigned width, unsigned height, int format, int mipLevels,
                                     bool waitForDevice, IDirectDrawSurface7** out) {
    *out = nullptr;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = GetTexturePixelFormat(format);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    if (mipLevels > 0) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = (DWORD)mipLevels;
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    LockRenderer();
    bool created = false;
    for (;;) {
        const bool shutDown = !m_host || m_host->IsShutDown();
        bool wait = false;
        if (!m_directDraw) {
            wait = !shutDown;
        } else {
            HRESULT hr = m_directDraw->CreateSurface(&desc, out, nullptr);
            created = !CheckResult(hr, L"Create surface", 30);
            if (!created) {
                *out = nullptr;
                wait = hr == DDERR_UNSUPPORTEDMODE && waitForDevice && !shutDown;
            }
        }
        if (!wait) break;
        Log().LogString(core::CLogClient::Trace, L"Waiting for restore device.");
        // Let go of every level this thread holds (a copy holds the lock around
        // its creation), or the UI thread could never make DirectDraw anew.
        const int depth = m_lockDepth;
        m_lockDepth = 0;
        for (int i = 0; i < depth; ++i) LeaveCriticalSection(&m_lock);
        // Retries every 10 milliseconds with the lock fully released, then restores the same depth
        // so the caller's own unlocks still match.
        Sleep(10);
        for (int i = 0; i < depth; ++i) EnterCriticalSection(&m_lock);
        m_lockDepth = depth;
    }
    UnlockRenderer();
    return created;
}

// Outlines r with four separate lines, each tinted, transformed and clipped on its own by
// RenderLine.
void RenderRect(CRenderer* renderer, const misc::Rect<float>& r, const Color& color) {
    typedef misc::Vector<float> V;
    renderer->RenderLine(V(r.X, r.Y), V(r.X, r.Y + r.Height), color);
    renderer->RenderLine(V(r.X + r.Width, r.Y), V(r.X, r.Y), color);
    renderer->RenderLine(V(r.X + r.Width, r.Y + r.Height), V(r.X + r.Width, r.Y), color);
    renderer->RenderLine(V(r.X, r.Y + r.Height), V(r.X + r.Width, r.Y + r.Height), color);
}

}} // namespace velm::graphics
