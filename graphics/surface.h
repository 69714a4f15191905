#pragma once
// One Direct3D texture surface with an optional in-memory copy of its pixels (0xAARRGGBB).
#include <windows.h>
#include <ddraw.h>

#include <cstdint>

namespace velm { namespace graphics {

class CSurface;

// Told when a surface's last use goes (the resource manager, which collects such
// surfaces; any thread).
class ISurfaceOwner {
public:
    virtual void SurfaceUnused(CSurface& surface) = 0;

protected:
    ~ISurfaceOwner() {}
};

class CSurface {
public:
    enum PixelFormats { PF_R5G6B5 = 0, PF_A1R5G5B5 = 1, PF_A4R4G4B4 = 2, PF_A8R8G8B8 = 3, PF_X8R8G8B8 = 4 };
    enum Flags { FlagMipmaps = 1, FlagLoadOnDemand = 2, FlagNotLoaded = 4 };

    CSurface(int width, int height, int format, int flags);
    ~CSurface();
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsValid() const { return m_surface != nullptr; }

    void CreateBuffer();
    void DropBuffer();
    // Takes over width x height pixels allocated with malloc as the buffer.
    void AdoptBuffer(uint32_t* pixels);
    // Hands the buffer (malloc'ed) to the caller; the surface has none after.
    uint32_t* DetachBuffer() {
        uint32_t* pixels = m_buffer;
        m_buffer = nullptr;
        return pixels;
    }
    void LoadBuffer();
    void CommitBits();
    void BuildMipmaps();
    void Release();
    void Unload();
    void ReleaseDirectDrawSurface();

    // Restores a load-on-demand surface through the resource manager first.
    IDirectDrawSurface7* GetDirectDrawSurface() const;
    // The surface as it is, never restoring.
    IDirectDrawSurface7* PeekDirectDrawSurface() const { return m_surface; }
    // Takes over one reference of surface; any earlier one is released.
    void SetDirectDrawSurface(IDirectDrawSurface7* surface);

    uint32_t* GetBuffer() const { return m_buffer; }
    bool HasBuffer() const { return m_buffer != nullptr; }
    int GetFormat() const { return m_format; }
    void SetFormat(int format) { m_format = format; }
    void SetSize(int width, int height);
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }
    int GetMipLevels() const { return m_mipLevels; }
    void SetMipLevels(int levels) { m_mipLevels = levels; }
    int GetUseCount() const { return int(m_useCount); }
    void AddUse() { InterlockedIncrement(&m_useCount); }
    void RemoveUse() {
        if (InterlockedDecrement(&m_useCount) == 0 && m_owner) m_owner->SurfaceUnused(*this);
    }
    void SetOwner(ISurfaceOwner* owner) { m_owner = owner; }

private:
    friend class CSurfaceMips;
    IDirectDrawSurface7* m_surface = nullptr;
    uint32_t* m_buffer = nullptr;
    int m_format;
    int m_width, m_height;
    volatile LONG m_useCount = 0;  // tiles are made on the loader thread too
    int m_mipLevels = 0;
    int m_flags;
    ISurfaceOwner* m_owner = nullptr;
};

// Keeps a surface's pixels in memory while it lives: read back once when the
// surface had no buffer, and that buffer dropped again at the end.
class CSurfaceBufferHold {
public:
    explicit CSurfaceBufferHold(const CSurface* surface);
    ~CSurfaceBufferHold();
    CSurfaceBufferHold(const CSurfaceBufferHold&) = delete;
    CSurfaceBufferHold& operator=(const CSurfaceBufferHold&) = delete;
    const uint32_t* Get() const { return m_surface ? m_surface->GetBuffer() : nullptr; }

private:
    CSurface* m_surface;
    bool m_made = false;
};

// Who restores a load-on-demand surface on first use (the resource manager sets itself).
using SurfaceRestoreHook = void (*)(CSurface& surface);
void SetSurfaceRestoreHook(SurfaceRestoreHook hook);

// Writes rows of 0xAARRGGBB into the whole of a surface, converting to its format. Rows and
// columns beyond the surface's own size are left out. The write is counted in the
// renderer's write generation.
bool WriteSurfaceBits(IDirectDrawSurface7* surface, int format, const uint32_t* pixels, int width, int height,
                      int pitchBytes);

}} // namespace velm::graphics
