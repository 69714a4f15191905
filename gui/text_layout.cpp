/*
 * Hands out the renderer's text layout engine when a renderer with one exists, else a static one
 * built on first use.
 */
#include "gui/text_layout.h"

#include "graphics/renderer.h"
#include "graphics/text_render.h"
#include "gui/gui_services.h"

namespace velm { namespace gui {

graphics::CTextRender& GetTextLayout() {
    if (graphics::CRenderer* renderer = GetRenderer())
        if (graphics::CTextRender* layout = renderer->GetTextRender()) return *layout;
    static graphics::CTextRender own;
    return own;
}

}} // namespace velm::gui
