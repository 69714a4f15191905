#pragma once
// The text layout engine widgets measure with: the renderer's when there is
// one, else a private one (measuring needs no device).
namespace velm { namespace graphics { class CTextRender; } }

namespace velm { namespace gui {

graphics::CTextRender& GetTextLayout();

}} // namespace velm::gui
