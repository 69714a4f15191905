#pragma once
// System-memory DirectDraw surfaces in place of the renderer's textures; copies
// take the source's pixels. Creation can be made to fail.
#include <cstring>

#include "core/resource_manager.h"
#include "graphics/ddraw_fixture.h"
#include "graphics/surface.h"

namespace gametest {

class MemorySurfaces : public velm::core::ISurfaceFactory {
public:
    int failAfter = -1;  // creations left before every creation fails; -1 never
    int created = 0;

    bool CreateSurface(velm::graphics::CSurface& s, bool) override {
        if (failAfter == 0) return false;
        if (failAfter > 0) --failAfter;
        ++created;
        s.ReleaseDirectDrawSurface();
        s.SetMipLevels(0);
        s.SetDirectDrawSurface(m_dd.Make(s.GetWidth(), s.GetHeight(), s.GetFormat()));
        return s.IsValid();
    }
    bool CreateSurfaceCopy(const velm::graphics::CSurface& source, velm::graphics::CSurface& t) override {
        t.SetFormat(source.GetFormat());
        t.SetSize(source.GetWidth(), source.GetHeight());
        if (!CreateSurface(t, false)) return false;
        t.CreateBuffer();
        velm::graphics::CSurface& src = const_cast<velm::graphics::CSurface&>(source);
        const bool temporary = !src.HasBuffer();
        if (temporary) {
            src.CreateBuffer();
            src.LoadBuffer();
        }
        std::memcpy(t.GetBuffer(), src.GetBuffer(), size_t(t.GetWidth()) * t.GetHeight() * 4);
        if (temporary) src.DropBuffer();
        t.CommitBits();
        return true;
    }
    bool CreateSurfaceCopy(const velm::graphics::CSurface&, velm::graphics::CSurface&, unsigned, unsigned) override {
        return false;
    }

private:
    fixtures::DirectDraw m_dd;
};

} // namespace gametest
