#pragma once
// The DirectDraw 7 / Direct3D 7 renderer: display set-up, scenes, device loss,
// the letterbox mapping, texture surfaces, and the drawing state stack.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <string>
#include <vector>

#include "misc/geometry.h"

namespace velm { namespace graphics {

class CSurface;
class CTexture;
class CRenderBatch;
class CTextRender;
class CFont;

// What the renderer needs of the application that owns it: the window it draws
// into and the owner of every texture surface (told when they are lost/rebuilt).
class CRendererHost {
public:
    virtual HWND GetRenderWindow() = 0;          // null while there is no window
    virtual void InvalidateSurfaces() = 0;       // release every DirectDraw texture surface
    virtual void RestoreLostSurfaces() = 0;      // create and fill them again
    virtual bool IsShutDown() = 0;               // ends a wait for the device
protected:
    virtual ~CRendererHost() {}
};

// A pre-transformed, pre-lit vertex (the layout of D3DTLVERTEX).
struct TLVertex {
    float X, Y, Z, Rhw;
    std::uint32_t Diffuse;
    std::uint32_t Specular;
    float U, V;
};
static_assert(sizeof(TLVertex) == 32, "TLVertex must match D3DTLVERTEX");

// A vertex on the screen plane (z 0, rhw 1) with no specular colour.
inline TLVertex MakeVertex(float x, float y, float u, float v, std::uint32_t diffuse) {
    return TLVertex{x, y, 0, 1, diffuse, 0, u, v};
}

// One rectangle of a texture surface as drawing sees it: where it lies in its
// surface (pixels) and in the picture, and its texture coordinates.
struct TextureTile {
    IDirectDrawSurface7* Surface;   // null: the tile is not drawn
    int SurfaceWidth, SurfaceHeight;
    int PixelX, PixelY;
    int Width, Height;
    int X, Y;
    float U0, V0, U1, V1;
};

// Surface pixel formats (values shared with CSurface).
enum TexturePixelFormat {
    TexFormatR5G6B5 = 0,
    TexFormatA1R5G5B5 = 1,
    TexFormatA4R4G4B4 = 2,
    TexFormatA8R8G8B8 = 3,
    TexFormatX8R8G8B8 = 4,
};

// The DirectDraw pixel format of a surface format (only the size for unknown values).
DDPIXELFORMAT GetTexturePixelFormat(int format);

// Box-averaged copy of 0xAARRGGBB pixels into a target of another size. The
// boxes cover the whole source, each source pixel in one box when shrinking; a
// target larger than the source in a direction takes the nearest source pixel
// there instead of an empty box. False (nothing written) when either size is empty.
bool ReducePixels(const std::uint32_t* source, int sourceWidth, int sourceHeight, std::uint32_t* target,
                  int targetWidth, int targetHeight);

// Whether a display mode goes into the renderer's list: 16 or 32 bits, landscape
// above 1024 by 768, or exactly 1024x768, 800x600 or 640x480.
bool IsListedDisplayMode(unsigned width, unsigned height, unsigned bitsPerPixel);

// Mip levels a texture surface gets: 4 for a square power of two of at least 32
// when mipmaps are wanted, else 0.
int GetMipLevelCount(int width, int height, bool wantMipmaps);

// The letterbox that fits a design picture into a window: scale, and offset in pixels.
void ComputeLetterbox(int sourceWidth, int sourceHeight, unsigned windowWidth, unsigned windowHeight,
                      misc::Vector<float>& scale, misc::Vector<float>& offset);

// Where RenderString lays a one-line text out: a 1000 by 1000 box moved by the
// justifications (0 centre, 1 right/bottom, other left/top) and the layout flags.
void GetStringLayoutBox(float x, float y, int justifyH, int justifyV, misc::Rect<int>& box, int& flags);

class CRenderer {
public:
    enum BlendModes { BlendNormal = 0, BlendAdditive = 1 };

    struct Resolution {
        unsigned Width;
        unsigned Height;
        bool Bpp32;
    };

    // Drawing state: matrix, colour, blend mode and convex clip polygon per level.
    class CStateStack {
    public:
        static const int kDepth = 1024;

        explicit CStateStack(CRenderer* renderer);

        void Reset();
        void Push();
        void Pop();
        void ApplyMatrix(const misc::Matrix<float>& m);
        const misc::Matrix<float>& GetTopMatrix() const { return m_matrices[m_matrixTop < 0 ? 0 : m_matrixTop]; }
        void SetTopColor(const Color& c) { m_colors[Top(m_colorTop)] = c; }
        const Color& GetTopColor() const { return m_colors[Top(m_colorTop)]; }
        void SetTopBlendMode(BlendModes mode) { m_blends[Top(m_blendTop)] = mode; }
        BlendModes GetTopBlendMode() const { return m_blends[Top(m_blendTop)]; }
        void IntersectClipPoly(const misc::Poly<4>& quad, const misc::Vector<float>& scale,
                               const misc::Vector<float>& offset);
        // Null while no clip polygon is set.
        const std::vector<misc::Vector<float>>* GetClipPoly() const;
        // Maps vertices to window pixels and clips triangle lists against the clip
        // polygon; the buffer grows when clipping adds corners.
        void TransformAndClip(std::vector<TLVertex>& vertices, int& count, const misc::Vector<float>& scale,
                              const misc::Vector<float>& offset);
        int GetDepth() const { return m_matrixTop + 1 + m_overflow; }

    private:
        static int Top(int index) { return index < 0 ? 0 : index; }

        CRenderer* m_renderer;
        std::vector<misc::Matrix<float>> m_matrices;
        int m_matrixTop;
        std::vector<Color> m_colors;
        int m_colorTop;
        std::vector<std::vector<misc::Vector<float>>> m_clips;
        int m_clipTop;
        std::vector<BlendModes> m_blends;
        int m_blendTop;
        int m_overflow;   // pushes beyond the depth, matched by pops before the stack moves
        // Reused while clipping.
        std::vector<misc::Vector<float>> m_poly, m_scratch;
        std::vector<TLVertex> m_clipped;
    };

    explicit CRenderer(CRendererHost* host);
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Device and scenes.
    bool InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    bool InitDDraw(bool keepDirectDraw);
    void ReleaseDDraw(bool keepDirectDraw);
    bool BeginScene();
    // Draws the gathered frame and shows it, unless it is the picture already on
    // the screen at the same place; true when the frame is on the screen.
    bool EndScene();
    // The next frame is drawn and shown even when it is unchanged (the window
    // was uncovered or its picture lost).
    void InvalidateFrame();
    // Whether the last ended frame differed from the one before it.
    bool WasLastFrameChanged() const { return m_lastFrameChanged; }
    // Grows after every write of a texture's pixels (the pixels in place by
    // then) and whenever a device is let go: a picture kept from frames drawn
    // under an older generation may show what the textures held before. Any
    // thread may write; whoever writes pixels past CSurface counts the write.
    static unsigned GetWriteGeneration();
    static void CountTextureWrite();
    // Grows whenever the device is let go: surfaces made beside the back buffer
    // before belong to a device that is gone.
    unsigned GetDeviceGeneration() const { return m_deviceGeneration; }
    // Whether a changed frame may draw only its changed part over the frame the
    // back buffer keeps (windowed only; on by default).
    void SetPartialRedraws(bool on) { m_partialRedraws = on; }
    bool IsPartialRedraws() const { return m_partialRedraws; }
    // Between a frame's scene and what moves over it (the cursor and its
    // glitter): the scene's picture is kept, and a frame in which only what lies
    // over it changed takes the scene from there instead of drawing it again.
    void MarkOverlay();
    // A surface of the back buffer's size and format beside it (copies between
    // the two stay with the device); with `orAnywhere`, anywhere the driver has room.
    static IDirectDrawSurface7* CreateSurfaceLike(IDirectDraw7* directDraw, const DDSURFACEDESC2& back, bool orAnywhere);
    // Whether marked frames keep their scene's picture (windowed only; on by default).
    void SetKeptScenes(bool on) { m_keptScenes = on; }
    // Frames whose scene came from the kept picture.
    unsigned GetKeptSceneFrameCount() const { return m_keptSceneFrames; }
    // Frames drawn in part and whole, and the pixels the last drawn frame drew.
    unsigned GetPartialFrameCount() const { return m_partialFrames; }
    unsigned GetFullFrameCount() const { return m_fullFrames; }
    unsigned GetLastDrawnPixels() const { return m_lastDirtyPixels; }
    // Tests: every frame drawn in part is drawn whole again and the two
    // compared, and so is every frame judged unchanged with what the back buffer
    // kept of the frame before.
    void SetCheckPartialRedraws(bool on) {
        if (on && !m_checkRedraws) m_largestMismatch = 0;
        m_checkRedraws = on;
    }
    // Whether a windowed device gets a depth buffer that clips partial redraws
    // (from the next set-up; on by default), and whether the device has one.
    void SetDepthMaskWanted(bool on) { m_depthMaskWanted = on; }
    bool HasDepthMask() const;
    unsigned GetCheckedFrameCount() const { return m_checkedFrames; }
    // Of them, the frames judged unchanged (not drawn but for the check).
    unsigned GetCheckedUnchangedFrameCount() const { return m_checkedUnchangedFrames; }
    unsigned GetMismatchedFrameCount() const { return m_mismatchedFrames; }
    unsigned GetMismatchedPixelCount() const { return m_mismatchedPixels; }
    misc::Vector<int> GetFirstMismatch() const { return m_firstMismatch; }
    // The largest difference of a byte of a pixel between the two, since the
    // check was last switched on.
    unsigned GetLargestMismatch() const { return m_largestMismatch; }
    // Pixels the checked frames drew in part.
    unsigned long long GetCheckedPixelCount() const { return m_checkedPixels; }
    // The back buffer's pixels, row after row without padding; false when it cannot be read.
    bool ReadBackBuffer(std::vector<std::uint8_t>& pixels, unsigned& rowBytes);
    bool TestCooperativeLevel();
    void UpdateWindowInfo();
    void SetSourceResolution(int width, int height);
    misc::Vector<int> GetSourceResolution() const { return misc::Vector<int>(m_sourceWidth, m_sourceHeight); }
    const misc::Vector<float>& GetScale() const { return m_scale; }
    const misc::Vector<float>& GetOffset() const { return m_offset; }
    misc::Rect<float> GetActiveRect() const;
    bool IsFullscreen() const { return m_fullscreen; }
    bool Is32BPP() const { return m_bpp32; }
    unsigned GetWidth() const { return m_width; }
    unsigned GetHeight() const { return m_height; }
    bool IsDeviceLost() const { return m_deviceLost; }
    void GetAvailableResolutions(std::vector<Resolution>& out) const { out = m_resolutions; }
    // True when the result is a failure; the failure is logged as "<what> failed, result: <name>".
    bool CheckResult(HRESULT result, const std::wstring& what, int level);

    // Texture surfaces.
    bool CreateSurface(CSurface& surface, bool waitForDevice);
    bool CreateSurfaceCopy(const CSurface& source, CSurface& target);
    bool CreateSurfaceCopy(const CSurface& source, CSurface& target, unsigned width, unsigned height);
    // The DirectDraw work behind CreateSurface: a managed texture of that size and
    // format, with mipLevels levels (0 for none). *out is null on failure.
    bool CreateTextureSurface(unsigned width, unsigned height, int format, int mipLevels, bool waitForDevice,
                              IDirectDrawSurface7** out);

    // State.
    void PushState();
    void PopState();
    void ApplyMatrix(const misc::Matrix<float>& m) { m_stateStack->ApplyMatrix(m); }
    const misc::Matrix<float>& GetMatrix() const { return m_stateStack->GetTopMatrix(); }
    void SetColor(const Color& c) { m_stateStack->SetTopColor(c); }
    const Color& GetColor() const { return m_stateStack->GetTopColor(); }
    void SetBlendMode(BlendModes mode) { m_stateStack->SetTopBlendMode(mode); }
    void SetClipPoly(const misc::Poly<4>& quad) { m_stateStack->IntersectClipPoly(quad, m_scale, m_offset); }

    // Drawing.
    void RenderLine(const misc::Vector<float>& from, const misc::Vector<float>& to, const Color& color);
    void RenderFilledPoly4(const misc::Poly<4>& quad, const Color& color);
    void RenderTexture(const CTexture* texture, float x, float y, const Color& color);
    void RenderTexture(const CTexture* texture, const misc::Rect<float>& destination, const misc::Rect<int>& source,
                       const Color& color);
    void RenderTexturePoly4(const CTexture* texture, const misc::Poly<4>& quad, const Color& color);
    void RenderTextureBox(const CTexture* texture, const misc::Rect<float>& destination,
                          const misc::Rect<int>& source, const Color& color);

    // Text: one line aligned at a point, and the full layout (selection and all).
    void RenderString(const CFont* font, const std::wstring& text, float x, float y, int justifyH, int justifyV,
                      float unused, const Color& textColor, const Color& backColor);
    bool RenderText(const CFont* font, const wchar_t* text, const misc::Rect<int>* rect, int flags, int length,
                    const Color& textColor, const Color& backColor, const Color& selectedTextColor,
                    const Color& selectionColor, int selectionStart, int selectionEnd);

    // The same drawing on a texture given as its tiles; textureWidth/Height are
    // the texture's bounding size (used when a source size is 0).
    void RenderTiles(const TextureTile* tiles, int count, float x, float y, const Color& color);
    void RenderTiles(const TextureTile* tiles, int count, int textureWidth, int textureHeight,
                     const misc::Rect<float>& destination, const misc::Rect<int>& source, const Color& color);
    void RenderTilesPoly4(const TextureTile* tiles, int count, const misc::Poly<4>& quad, const Color& color);
    void RenderTilesBox(const TextureTile* tiles, int count, int textureWidth, int textureHeight,
                        const misc::Rect<float>& destination, const misc::Rect<int>& source, const Color& color);

    CStateStack& GetStateStack() { return *m_stateStack; }
    CRenderBatch& GetBatch() { return *m_batch; }
    // The one text layout engine, through which widgets and clips measure text.
    CTextRender* GetTextRender() const { return m_textRender; }
    IDirectDraw7* GetDirectDraw() const { return m_directDraw; }
    IDirect3DDevice7* GetDevice() const { return m_device; }
    IDirectDrawSurface7* GetBackBuffer() const { return m_backBuffer; }
    IDirectDrawSurface7* GetPrimarySurface() const { return m_primary; }

private:
    bool CreateDirectDraw();
    void ListDisplayModes();
    static HRESULT WINAPI OnDisplayMode(LPDDSURFACEDESC2 desc, LPVOID context);
    void UpdateLetterbox();
    void PassThroughLock();
    void LockRenderer();
    void UnlockRenderer();
    // Modulated colour, or false when it draws nothing.
    bool TintColor(const Color& color, std::uint32_t& packed) const;
    void SubmitTriangles(std::vector<TLVertex>& vertices, int count, IDirectDrawSurface7* texture);
    int BuildTileQuad(std::vector<TLVertex>& out, float x0, float y0, float x1, float y1, float u0, float v0,
                      float u1, float v1, std::uint32_t diffuse);
    void DrawTileBuffers(int tileCount);
    void TextureTiles(const CTexture* texture);
    // Draws the gathered frame whole over what the back buffer holds and counts
    // the pixels that differ; true when none does.
    bool CheckAgainstWholeFrame();
    void CreateDepthBuffer();
    static HRESULT CALLBACK OnDepthFormat(DDPIXELFORMAT* format, void* context);
    // The surface that keeps the scene's picture, made when missing; null when
    // none can be made.
    IDirectDrawSurface7* PrepareKeptScene();

    CRendererHost* m_host;
    bool m_lastFrameChanged = true;
    // The DirectDraw object was made for the mode list and has not been set up yet.
    bool m_directDrawFresh = false;
    RECT m_shownTarget = {0, 0, 0, 0};
    bool m_partialRedraws = true;
    std::vector<RECT> m_dirtyRects;
    unsigned m_partialFrames = 0, m_fullFrames = 0, m_lastDirtyPixels = 0;
    bool m_checkRedraws = false;
    unsigned m_checkedFrames = 0, m_checkedUnchangedFrames = 0, m_mismatchedFrames = 0, m_mismatchedPixels = 0;
    misc::Vector<int> m_firstMismatch;
    unsigned m_largestMismatch = 0;
    unsigned long long m_checkedPixels = 0;
    bool m_keptScenes = true;
    IDirectDrawSurface7* m_keptScene = nullptr;
    IDirectDrawSurface7* m_keptSceneRefused = nullptr;   // compared only
    unsigned m_keptSceneFrames = 0;
    bool m_fullscreen;
    unsigned m_width, m_height;
    bool m_bpp32;
    std::vector<Resolution> m_resolutions;
    CStateStack* m_stateStack;
    CRenderBatch* m_batch;
    CTextRender* m_textRender;
    bool m_deviceLost;
    int m_sourceWidth, m_sourceHeight;
    misc::Vector<float> m_scale;
    misc::Vector<float> m_offset;
    IDirectDraw7* m_directDraw;
    IDirect3D7* m_direct3D;
    IDirect3DDevice7* m_device;
    IDirectDrawSurface7* m_primary;
    IDirectDrawSurface7* m_backBuffer;
    IDirectDrawSurface7* m_depth = nullptr;   // windowed only, attached to the back buffer
    unsigned m_deviceGeneration = 0;
    bool m_depthMaskWanted = true;
    CRITICAL_SECTION m_lock;
    int m_lockDepth;   // how often the owning thread holds the lock

    // Working buffers reused from call to call (grown, never shrunk).
    std::vector<TLVertex> m_vertices;
    std::vector<std::vector<TLVertex>> m_tileVertices;
    std::vector<int> m_tileCounts;
    std::vector<IDirectDrawSurface7*> m_tileSurfaces;
    std::vector<TextureTile> m_textureTiles;
};

// Pops the state on scope exit; whoever makes one has just pushed.
class CRenderStateGuard {
public:
    explicit CRenderStateGuard(CRenderer* renderer) : m_renderer(renderer) {}
    ~CRenderStateGuard() { if (m_renderer) m_renderer->PopState(); }
    CRenderStateGuard(const CRenderStateGuard&) = delete;
    CRenderStateGuard& operator=(const CRenderStateGuard&) = delete;
private:
    CRenderer* m_renderer;
};

// The outline of a rectangle as four lines.
void RenderRect(CRenderer* renderer, const misc::Rect<float>& rect, const Color& color);

}} // namespace velm::graphics
