/*
 * Adapts a renderer to the resource manager's surface factory interface. Each of the three calls
 * forwards to the renderer's method of the same name, and reports failure when no renderer was
 * given.
 */
#pragma once
// The renderer as the resource manager's maker of texture surfaces.
#include "graphics/resource_manager.h"
#include "graphics/renderer.h"

namespace velm { namespace core {

class CRendererSurfaceFactory : public ISurfaceFactory {
public:
    explicit CRendererSurfaceFactory(graphics::CRenderer* renderer) : m_renderer(renderer) {}
    bool CreateSurface(graphics::CSurface& surface, bool waitForDevice) override {
        return m_renderer && m_renderer->CreateSurface(surface, waitForDevice);
    }
    bool CreateSurfaceCopy(const graphics::CSurface& source, graphics::CSurface& target) override {
        return m_renderer && m_renderer->CreateSurfaceCopy(source, target);
    }
    bool CreateSurfaceCopy(const graphics::CSurface& source, graphics::CSurface& target, unsigned width,
                           unsigned height) override {
        return m_renderer && m_renderer->CreateSurfaceCopy(source, target, width, height);
    }

private:
    // Not owned by this class and may be null; when null, every call returns false without
    // touching the surface.
    graphics::CRenderer* m_renderer;
};

}} // namespace velm::core
