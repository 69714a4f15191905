/*
 * Shows a value clamped into [0, 1] as a progress picture over a frame picture, both child image
 * widgets. The progress child always gets the bar's height and the value's share of its width,
 * while its image rect keeps the full bar size, so with clip drawing the picture is cut off rather
 * than squeezed. SetValue, SetImages and SetSize each end in Relayout.
 */
#include "gui/progress_bar_widget.h"

#include <cmath>

#include "core/settings.h"
#include "misc/geometry.h"

namespace velm { namespace gui {

CProgressBarWidget::CProgressBarWidget(const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask),
      m_frame(new CImageWidget(graphics::CImage(), L"", 0, 0)),
      m_progress(new CImageWidget(graphics::CImage(), L"", 0, 0)) {
    AddWidget(m_frame);
    AddWidget(m_progress);
    // Clip drawing cuts the full-width picture set in Relayout down to the child's narrower size.
    m_progress->AddFlags(FlagClipDraw);
}

CProgressBarWidget::~CProgressBarWidget() {
    m_progress.reset();
    m_frame.reset();
}

void CProgressBarWidget::SetImages(const graphics::CImage& frame, const graphics::CImage& progress) {
    m_frame->SetImage(frame);
    m_progress->SetImage(progress);
    m_frame->GetImage().SetFlags(graphics::CImage::FlagBoxImage);
    m_progress->GetImage().SetFlags(graphics::CImage::FlagBoxImage);
    Relayout();
}

void CProgressBarWidget::SetValue(float value) {
    // For example, 1.5 becomes 1 and -0.2 becomes 0.
    m_value = misc::Clamp(value, 0.0f, 1.0f);
    Relayout();
}

void CProgressBarWidget::SetSize(float width, float height) {
    CWidget::SetSize(width, height);
    m_frame->SetSize(width, height);
    Relayout();
}

void CProgressBarWidget::Relayout() {
    // Example: value 0.25 on a 200x20 bar gives a 50x20 progress child whose image rect stays
    // 0,0,200,20.
    m_progress->SetSize(m_value * m_size.X, m_size.Y);
    m_progress->GetImage().SetRect(misc::Rect<float>(0, 0, m_size.X, m_size.Y));
}

void CProgressBarWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    SetImages(graphics::CImage(element.GetValue(L"frame")), graphics::CImage(element.GetValue(L"progress")));
    CWidget::Load(element, templates);
    const misc::Vector<int> texture = m_progress->GetImage().GetTextureSize();
    // A size within 0.001 of zero on either axis counts as unset and takes the progress texture's
    // size on that axis, e.g. 0x0 with a 128x16 texture gives 128x16.
    const float w = std::fabs(m_size.X) < 0.001f ? (float)texture.X : m_size.X;
    const float h = std::fabs(m_size.Y) < 0.001f ? (float)texture.Y : m_size.Y;
    SetSize(w, h);
}

}} // namespace velm::gui
