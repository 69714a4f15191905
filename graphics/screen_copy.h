#pragma once
// A surface the size of the back buffer that keeps parts of a drawn frame, so
// that a later frame can take them back with one copy instead of drawing them
// again.
#include <windows.h>
#include <ddraw.h>

#include "misc/geometry.h"

namespace velm { namespace graphics {

class CRenderer;

class CScreenCopy {
public:
    // The renderer must outlive the copy.
    explicit CScreenCopy(CRenderer* renderer);
    ~CScreenCopy();
    CScreenCopy(const CScreenCopy&) = delete;
    CScreenCopy& operator=(const CScreenCopy&) = delete;

    // Copies the back buffer's pixels of the rectangle (window pixels) into the
    // copy, after the drawing queued so far; like drawing, it happens when the
    // frame is sent. False when there is no copy to keep them in (no device,
    // lost surface, a copy of an earlier frame failed): whatever was kept is
    // then gone too.
    bool Store(const misc::Rect<int>& rect);
    // Puts the kept pixels of the rectangle back into the back buffer.
    bool Restore(const misc::Rect<int>& rect);
    // Forgets the copy (it is made again at the next Store).
    void Release();
    // Makes the copy for the present back buffer when there is none; false when
    // none can be made.
    bool Prepare();

private:
    bool Copy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const misc::Rect<int>& rect);

    CRenderer* m_renderer;
    IDirectDrawSurface7* m_surface = nullptr;
    // What the copy was made for: a new device or back buffer needs a new copy.
    IDirectDrawSurface7* m_backBuffer = nullptr;   // compared only
    IDirectDraw7* m_directDraw = nullptr;          // held with the surface
    unsigned m_deviceGeneration = 0;
    unsigned m_width = 0, m_height = 0;
    // The batch's failed copies when last looked at.
    unsigned m_failedCopies;
};

}} // namespace velm::graphics
