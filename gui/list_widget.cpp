/*
 * Implements a list box whose lines are labels kept in m_lines rather than added as children.
 * PlaceLines stacks them at font-height steps shifted by m_scrollOffset, and UpdateScrollBar shows
 * or hides the bar and narrows or widens the background by how many lines fit. DoDraw clips to the
 * inner rectangle and renders only the lines near the view. The hover and selection indices pick
 * each label's colour through UpdateLineColors, and RemoveLine must shift both. Mouse input
 * hit-tests lines from the y coordinate, a click selects a line and raises "line_selected",
 * scroll-bar value changes move the lines, and Load rebuilds the whole widget from settings.
 */
#include "gui/list_widget.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/widget_sound.h"
#include "gui/widget_values.h"
#include "misc/value_scan.h"

namespace velm { namespace gui {

namespace {

// Image flags given to the background both in the constructor and in Load.
const int kBoxFlags = graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest;
// The scroll bar always gains or loses both flags together, so a hidden bar also takes no input.
const int kHiddenDisabled = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;

// Plain substring test, so one justification value such as "left top" can set both axes.
bool Contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

} // namespace

// Mouse-move and mouse-up broadcasts are always added to the mask, whatever the caller passes.
CListWidget::CListWidget(const graphics::CImage& backImage, const CScrollWidgetPtrT& scrollBar,
                         const graphics::CFont* font, const std::wstring& id, int layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseMove | BroadcastOnMouseUp),
      m_scrollBar(scrollBar),
      m_font(font) {
    m_background = new CImageWidget(backImage, L"", 0, 0);
    const misc::Vector<float> back = m_background->GetSize();
    const misc::Vector<float> bar = m_scrollBar ? m_scrollBar->GetSize() : misc::Vector<float>();
    // Width is background plus bar, height the taller of the two; for example a 200x100 background
    // and a 16x120 bar give 216x120.
    CBaseWidget::SetSize(back.X + bar.X, std::max(bar.Y, back.Y));
    PlaceLines();
    UpdateScrollBar();

    m_background->GetImage().SetFlags(kBoxFlags);
    m_background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    // The background is stretched to the full list height so it runs alongside the bar.
    m_background->SetSize(m_background->GetSize().X, m_size.Y);
    AddWidget(m_background);
    if (m_scrollBar) {
        // The bar starts hidden at value 0; it is shown only when a later UpdateScrollBar finds at
        // least as many lines as fit.
        m_scrollBar->AddFlags(kHiddenDisabled);
        m_scrollBar->SetValue(0);
        m_scrollBar->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        // The bar sits right of the background at the background's original width and keeps to the
        // right edge through its anchors.
        m_scrollBar->SetOffset(back.X, 0);
        m_scrollBar->SetSize(m_scrollBar->GetSize().X, m_size.Y);
        AddWidget(m_scrollBar);
    }
}

CListWidget::~CListWidget() {}

void CListWidget::OnLineSelected() {
    if (m_parent) m_parent->OnChildAction(L"line_selected", this);
}

const graphics::Color& CListWidget::GetListColor(ListColors index) const {
    auto it = m_colors.find(index);
    // std::map references stay valid across later inserts, so returning the stored element is
    // sound even after other colours are added.
    if (it == m_colors.end()) it = m_colors.insert(std::make_pair((int)index, graphics::Color(255, 255, 255, 255))).first;
    return it->second;
}

// ---- lines ----

void CListWidget::AddLine(const std::wstring& text) {
    // Without a font no label is made and the text is dropped.
    if (!m_font) return;
    CLabelWidgetPtrT label(new CLabelWidget(m_font, text, L"", 0, 0));
    // New labels take the justification last stored by SetLineJustifications or Load.
    label->SetJustifications((JustificationH)m_justifyH, (JustificationV)m_justifyV);
    m_lines.push_back(label);
    // UpdateScrollBar ends in PlaceLines, which gives the new label its size and offset.
    UpdateScrollBar();
}

void CListWidget::SetLine(unsigned index, const std::wstring& text) {
    // Out-of-range indices are ignored.
    if (index < m_lines.size()) m_lines[index]->SetText(text);
}

std::wstring CListWidget::GetLine(unsigned index) const {
    return index < m_lines.size() ? m_lines[index]->GetText() : std::wstring();
}

int CListWidget::FindLine(const std::wstring& text) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i]->GetText() == text) return (int)i;
    return -1;
}

void CListWidget::ResetHover() {
    // Guarded because m_hovered may point past the end after lines were cleared or removed.
    if (m_hovered >= 0 && m_hovered < (int)m_lines.size())
        m_lines[m_hovered]->SetColor(GetListColor(ListColorTextNormal));
    m_hovered = -1;
}

void CListWidget::RemoveLine(unsigned index) {
    if (index >= m_lines.size()) return;
    const int removed = (int)index;
    if (removed == m_hovered)
        ResetHover();
    else if (removed < m_hovered)
        --m_hovered;  // the hovered line moved up with the others
    m_lines.erase(m_lines.begin() + removed);
    if (removed <= m_selected) {
        m_selected = removed == m_selected ? -1 : m_selected - 1;
        UpdateLineColors();
        OnLineSelected();
    }
    UpdateScrollBar();
    PlaceLines();
}

void CListWidget::ClearLines() {
    // Hover is reset first, while its label still exists. m_selected is left as is, and DoDraw
    // bound-checks it before use.
    ResetHover();
    m_lines.clear();
    UpdateScrollBar();
}

void CListWidget::SelectLine(int index, bool notify) {
    // Indices at or past the count leave the selection unchanged; every negative index becomes -1.
    if (index >= (int)m_lines.size()) return;
    m_selected = index < 0 ? -1 : index;
    UpdateLineColors();
    if (notify) OnLineSelected();
}

float CListWidget::CalcHeightToFitLines(unsigned lines) const {
    if (!m_font) return 0;
    // For example insets 4 and 4, a 16-pixel font and 5 lines give 88.
    return m_insets.Top + m_insets.Bottom + (float)lines * LineHeight();
}

void CListWidget::SetLineJustifications(int horizontal, int vertical) {
    // Stored so that lines added later get the same justification.
    m_justifyH = horizontal;
    m_justifyV = vertical;
    for (const CLabelWidgetPtrT& line : m_lines)
        line->SetJustifications((JustificationH)horizontal, (JustificationV)vertical);
}

// ---- layout ----

void CListWidget::UpdateLineColors() {
    const graphics::Color& over = GetListColor(ListColorTextOver);
    const graphics::Color& selected = GetListColor(ListColorTextSelected);
    const graphics::Color& normal = GetListColor(ListColorTextNormal);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const int n = (int)i;
        // Hover wins over selection, so a hovered selected line shows the over colour.
        m_lines[i]->SetColor(n == m_hovered ? over : n == m_selected ? selected : normal);
    }
}

void CListWidget::PlaceLines() {
    if (!m_font) return;
    const float h = LineHeight();
    // Labels span only the background, which UpdateScrollBar narrows while the bar shows, so text
    // never runs under the bar.
    const float width = m_background ? m_background->GetSize().X : 0.0f;
    // The lines stack inside the list's top and bottom insets, where its clip lets them
    // show, each a whole font height: those insets are not taken from every line again.
    const Insets<float> insets(m_insets.Left + m_labelInsets.Left, m_labelInsets.Top,
                               m_insets.Right + m_labelInsets.Right, m_labelInsets.Bottom);
    // Horizontal label insets add the list's own side insets. Vertically the list's top inset is
    // applied once, in the y offset below.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLabelWidget& line = *m_lines[i];
        // Most lines keep their place when one is added: skip the unchanged ones.
        if (line.GetInsets() != insets) line.SetInsets(insets);
        if (line.GetSize().X != width || line.GetSize().Y != h) line.SetSize(width, h);
        const float y = m_insets.Top + (float)i * h - m_scrollOffset;
        if (line.GetOffset().X != 0 || line.GetOffset().Y != y) line.SetOffset(0, y);
    }
}

void CListWidget::UpdateScrollBar() {
    if (!m_scrollBar || !m_font) return;
    // Fractional count of lines the inner height holds, e.g. (100 - 4 - 4) / 16 = 5.75.
    const float fit = (m_size.Y - m_insets.Top - m_insets.Bottom) / LineHeight();
    // An empty list snaps back to the top and gives the bar no range.
    if (m_lines.empty()) {
        m_scrollOffset = 0;
        m_scrollBar->SetValue(0);
        m_scrollBar->SetMaxValue(0);
    }
    // Only with strictly more room than lines is the bar hidden and the full width given back to
    // the background. With a fit of 5.75 and 6 lines the bar shows, with max 6 and page 5, both
    // counted in lines.
    if (fit > (float)m_lines.size()) {
        m_scrollBar->AddFlags(kHiddenDisabled);
        if (m_background) m_background->SetSize(m_size.X, m_background->GetSize().Y);
    } else {
        if (m_background) m_background->SetSize(m_size.X - m_scrollBar->GetSize().X, m_background->GetSize().Y);
        m_scrollBar->RemFlags(kHiddenDisabled);
        m_scrollBar->SetMaxValue((float)m_lines.size());
        m_scrollBar->SetPageSize(std::floor(fit));
    }
    // The width or the scroll offset may have changed, so the labels are placed again.
    PlaceLines();
}

void CListWidget::SetSize(float width, float height) {
    // Resizes the base first so the layout below reads the new m_size.
    CWidget::SetSize(width, height);
    PlaceLines();
    UpdateScrollBar();
}

misc::Vector<float> CListWidget::GetPreferredSize() const {
    float width = 0;
    // Width is the widest label plus the bar and the side insets, but never less than the
    // background texture. Height is at least the texture, the bar and the configured number of
    // visible lines.
    for (const CLabelWidgetPtrT& line : m_lines) width = std::max(width, line->GetPreferredSize().X);
    if (m_scrollBar) width += m_scrollBar->GetPreferredSize().X;
    width += m_insets.Left + m_insets.Right;
    const misc::Vector<int> texture =
        m_background ? m_background->GetImage().GetTextureSize() : misc::Vector<int>(0, 0);
    width = std::max(width, (float)texture.X);
    float height = std::max((float)texture.Y, m_scrollBar ? m_scrollBar->GetPreferredSize().Y : 0.0f);
    if (m_font) height = std::max(height, (float)m_visibleLines * LineHeight() + m_insets.Top + m_insets.Bottom);
    return misc::Vector<float>(width, height);
}

// ---- input ----

void CListWidget::OnChildAction(const std::wstring& action, CWidget* sender) {
    CWidget::OnChildAction(action, sender);
    // The bar's value counts lines, so value 3 with a 16-pixel font scrolls 48 pixels.
    if (action == L"value_changed" && sender && sender == m_scrollBar.get() && m_font) {
        m_scrollOffset = std::max(0.0f, LineHeight() * m_scrollBar->GetValue());
        PlaceLines();
    }
}

int CListWidget::LineAt(const misc::Vector<int>& position) const {
    if (!m_font || m_lines.empty()) return -1;
    // Lines are stacked at equal steps: only the one under the point is tested.
    const int i = (int)std::floor(((float)position.Y - m_insets.Top + m_scrollOffset) / LineHeight());
    // The neighbours i - 1 and i + 1 are also tested against each label's own polygon, clamped to
    // the valid range, so points on a border still hit the right line.
    for (int n = std::max(0, i - 1); n <= i + 1 && n < (int)m_lines.size(); ++n)
        if (m_lines[n]->GetPoly().IsContains(position)) return n;
    return -1;
}

bool CListWidget::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    const bool consumed = CWidget::OnMouseMove(position, modifiers, broadcast);
    // Hover is recomputed on every move and colours are refreshed only when it changes.
    const int hovered = LineAt(position);
    if (hovered != m_hovered) {
        m_hovered = hovered;
        UpdateLineColors();
    }
    // A direct move over the list always counts as handled; a broadcast move returns the base
    // result.
    return broadcast ? consumed : true;
}

bool CListWidget::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers,
                              bool broadcast) {
    // A child that takes the press ends handling here.
    if (CWidget::OnMouseDown(position, button, modifiers, broadcast)) return true;
    // Presses in the bar's column right of the background are left to the bar while it shows.
    if (m_scrollBar && !m_scrollBar->IsHidden() && m_background && (float)position.X >= m_background->GetSize().X)
        return false;
    const int hit = LineAt(position);
    // A press that hits no line, between lines or in the insets, keeps the selection but is still
    // consumed. A hit plays the sound and notifies the parent even when that line was already
    // selected.
    if (hit >= 0) {
        PlayWidgetSound(m_selectSound);
        m_selected = hit;
        UpdateLineColors();
        OnLineSelected();
    }
    UpdateLineColors();
    return true;
}

bool CListWidget::OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    if (CWidget::OnMouseWheel(position, delta, modifiers, broadcast)) return true;
    // With a bar the wheel always goes to it and counts as handled.
    if (!m_scrollBar) return false;
    m_scrollBar->OnMouseWheel(position, delta, modifiers, broadcast);
    return true;
}

// ---- drawing and loading ----

void CListWidget::DoDraw(graphics::CRenderer& renderer) {
    CWidget::DoDraw(renderer);
    float right = m_size.X - m_insets.Right;
    // While the bar shows, its preferred width is kept out of the clip.
    if (m_scrollBar && !m_scrollBar->IsHidden()) right -= m_scrollBar->GetPreferredSize().X;
    const float top = m_insets.Top, bottom = m_size.Y - m_insets.Bottom;
    renderer.SetClipPoly(misc::Poly4FromPoints(misc::Vector<float>(m_insets.Left, top),
                                               misc::Vector<float>(right, top), misc::Vector<float>(right, bottom),
                                               misc::Vector<float>(m_insets.Left, bottom)));
    // The selection fill is drawn before the labels so the text lies on top of it.
    if (m_selected >= 0 && m_selected < (int)m_lines.size())
        renderer.RenderFilledPoly4(m_lines[m_selected]->GetPoly(), GetListColor(ListColorSelection));
    if (!m_font) return;
    // Only the lines that reach into the inner rectangle are drawn.
    const float h = LineHeight();
    // One extra line on each side covers partly visible lines; scroll 48, height 16 and inner
    // height 92 give first 2 and last ceil(140 / 16) = 9, clamped to the last line. An empty list
    // gives last -1 and draws nothing.
    const int first = std::max(0, (int)std::floor(m_scrollOffset / h) - 1);
    const int last = std::min((int)m_lines.size() - 1, (int)std::ceil((bottom - top + m_scrollOffset) / h));
    for (int i = first; i <= last; ++i)
        if (!m_lines[i]->IsHidden()) m_lines[i]->Render(renderer);
}

void CListWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Appearance is read from the template group, while strings, list_height and selected come
    // from the element itself.
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"list_template");
    look.ReadString(L"sound_on_select", m_selectSound);
    const core::CSettingsGroup& insets = look.GetNamedChild(L"insets");
    // Missing side insets fall back to 0.
    m_insets = Insets<float>(GetFloatValue(insets, L"left", 0), GetFloatValue(insets, L"top", 0),
                             GetFloatValue(insets, L"right", 0), GetFloatValue(insets, L"bottom", 0));
    const core::CSettingsGroup& labelInsets = look.GetNamedChild(L"label_insets");
    ReadFloatValue(labelInsets, L"left", m_labelInsets.Left);
    ReadFloatValue(labelInsets, L"top", m_labelInsets.Top);
    ReadFloatValue(labelInsets, L"right", m_labelInsets.Right);
    ReadFloatValue(labelInsets, L"bottom", m_labelInsets.Bottom);
    m_colors[ListColorTextNormal] = core::ParseColor(look.GetValue(L"color_text_normal"));
    m_colors[ListColorTextSelected] = core::ParseColor(look.GetValue(L"color_text_selected"));
    m_colors[ListColorTextOver] = core::ParseColor(look.GetValue(L"color_text_over"));
    m_colors[ListColorSelection] = core::ParseColor(look.GetValue(L"color_selection"));
    // The font is replaced only when the template names one; it must be set before the strings
    // below, since AddLine drops lines without a font.
    if (look.IsValue(L"font")) m_font = FindFont(look.GetValue(L"font"));
    SetListHeight(GetIntValue(element, L"list_height", 5));

    // The old background and bar are dropped before both are built again.
    RemoveAllWidgets();
    if (!look.GetValue(L"scroll_template").empty()) {
        m_scrollBar = new CScrollWidget();
        m_scrollBar->Load(look, templates);
        m_scrollBar->AddFlags(kHiddenDisabled);
        // Each wheel step moves one line, and the bar's buttons get the line height.
        m_scrollBar->SetMouseWheelK(1);
        if (m_font) m_scrollBar->SetButtonValue(LineHeight());
    }

    const core::CSettingsGroup* strings = element.GetNamedChildRef(L"strings");
    for (const core::CSettingsGroup* s = strings ? strings->GetChildRef(L"string") : nullptr; s;
         s = s->GetNextSiblingRef())
        if (s->GetId() == L"string") AddLine(s->GetValue(L"text"));

    m_background = new CImageWidget(look.GetValue(L"background"), L"", 0, 0);
    m_background->GetImage().SetFlags(kBoxFlags);
    // Sized after the lines exist, so the widest string counts.
    const misc::Vector<float> preferred = GetPreferredSize();
    SetSize(preferred.X, preferred.Y);
    m_background->SetAnchors(AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
    // The background leaves room for the bar at the right.
    m_background->SetSize(m_size.X - GetScrollWidth(), m_size.Y);
    AddWidget(m_background);
    if (m_scrollBar) {
        m_scrollBar->SetValue(0);
        m_scrollBar->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        m_scrollBar->SetOffset(m_background->GetSize().X, 0);
        m_scrollBar->SetSize(m_scrollBar->GetSize().X, m_size.Y);
        AddWidget(m_scrollBar);
    }

    if (look.IsValue(L"justification")) {
        const std::wstring& j = look.GetValue(L"justification");
        if (Contains(j, L"left"))
            m_justifyH = JustifyLeft;
        else if (Contains(j, L"right"))
            m_justifyH = JustifyRight;
        else if (Contains(j, L"center"))
            m_justifyH = JustifyCenterH;
        if (Contains(j, L"top"))
            m_justifyV = JustifyTop;
        else if (Contains(j, L"bottom"))
            m_justifyV = JustifyBottom;
        else if (Contains(j, L"center"))
            m_justifyV = JustifyCenterV;
    }

    // The default 0 selects the first line and notifies the parent whenever there is at least one
    // line; values at or past the count change nothing.
    const int selected = GetIntValue(element, L"selected", 0);
    if (selected < (int)m_lines.size()) {
        m_selected = selected < 0 ? -1 : selected;
        UpdateLineColors();
        OnLineSelected();
    }
    // The base load runs last, after the children and size are in place.
    CWidget::Load(element, templates);
}

}} // namespace velm::gui
