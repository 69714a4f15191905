#pragma once
// System-memory DirectDraw surfaces in place of the renderer's textures, for tests
// and benchmarks that need no device. Copies take the source's pixels (scaled by
// nearest sampling); creation can be made to fail.
#include "graphics/ddraw_fixture.h"
#include "graphics/resource_manager.h"
#include "graphics/surface.h"

namespace testsupport {

class MemorySurfaces : public velm::core::ISurfaceFactory {
public:
    int failAfter = -1;    // creations left before every creation fails; -1 never
    bool mipmaps = false;  // square power-of-two surfaces that ask for mipmaps get 4 levels
    int created = 0;  // surfaces made

    bool CreateSurface(velm::graphics::CSurface& s, bool) override {
        using velm::graphics::CSurface;
        if (failAfter == 0) return false;
        if (failAfter > 0) --failAfter;
        s.ReleaseDirectDrawSurface();
        const int w = s.GetWidth();
        const bool mips = mipmaps && (s.GetFlags() & CSurface::FlagMipmaps) && w == s.GetHeight() && w >= 32 &&
                          (w & (w - 1)) == 0;
        s.SetMipLevels(mips ? 4 : 0);
        s.SetDirectDrawSurface(m_dd.Make(s.GetWidth(), s.GetHeight(), s.GetFormat(), s.GetMipLevels()));
        if (s.IsValid()) ++created;
        return s.IsValid();
    }
    bool CreateSurfaceCopy(const velm::graphics::CSurface& source, velm::graphics::CSurface& target) override {
        return CreateSurfaceCopy(source, target, (unsigned)source.GetWidth(), (unsigned)source.GetHeight());
    }
    bool CreateSurfaceCopy(const velm::graphics::CSurface& source, velm::graphics::CSurface& target, unsigned w,
                           unsigned h) override {
        using velm::graphics::CSurface;
        target.SetFormat(source.GetFormat());
        target.SetSize(int(w), int(h));
        target.SetFlags(source.GetFlags() & CSurface::FlagMipmaps);
        if (!CreateSurface(target, false)) return false;
        velm::graphics::CSurfaceBufferHold pixels(&source);
        if (!pixels.Get()) return false;
        target.CreateBuffer();
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                target.GetBuffer()[y * w + x] =
                    pixels.Get()[(y * source.GetHeight() / h) * source.GetWidth() + x * source.GetWidth() / w];
        target.CommitBits();
        return true;
    }

private:
    fixtures::DirectDraw m_dd;
};

} // namespace testsupport
