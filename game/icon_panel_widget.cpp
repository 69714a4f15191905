/*
 * Sizes the panel's child widgets by how near the pointer is and keeps a stretched background
 * strip under them. Load reads the tuning values, lays the panel out, records each live child as a
 * CIcon holding its laid-out size, sorts the icons by x and sizes them for the pointer's current
 * position. UpdateMagnification, driven by OnMouseMove and by DoUpdate when a window covers the
 * panel, sets each icon's scale, trims the total growth to m_MaxInc and names the nearest icon.
 * LayoutBackground then refits the strip to the icons' new extent.
 */
#include "game/icon_panel_widget.h"

#include <cmath>
#include <new>

#include "core/settings.h"
#include "game/game_services.h"
#include "gui/cursor.h"
#include "gui/widget_factory.h"
#include "gui/window_services.h"

using velm::gui::CImageWidget;
using velm::gui::CWidget;
using velm::misc::Vector;

namespace kesta {

// The centre line is taken from the widget's current, already scaled size. Example: offset (10,
// 20), size (40, 40), point (50, 10), both coefficients 1: dx = 20 + 10 − 50 = −20, dy = min(|60 −
// 10|, |20 − 10|) = 10, giving √(100 + 400) ≈ 22.4.
float CMacOsPanelWidget::CIcon::GetDistance(const Vector<int>& point) const {
    const Vector<float>& offset = widget->GetOffset();
    const Vector<float>& size = widget->GetSize();
    const float dx = size.X * 0.5f + offset.X - (float)point.X;
    float dy = 0;
    // Only a point above the top edge adds a vertical part; in that case the top edge is the
    // nearer one.
    if ((float)point.Y < offset.Y)
        dy = std::min(std::fabs(offset.Y + size.Y - (float)point.Y), std::fabs(offset.Y - (float)point.Y));
    return std::sqrt(coefficientY * dy * dy + coefficientX * dx * dx);
}

// Without FlagClipDraw, icons grown past the panel's box are not cut off when drawn.
CMacOsPanelWidget::CMacOsPanelWidget() : CWidget(L"", 0, BroadcastOnMouseMove) { RemFlags(FlagClipDraw); }

CMacOsPanelWidget::~CMacOsPanelWidget() {}

void CMacOsPanelWidget::Load(const velm::core::CSettingsGroup& element, const velm::core::CSettingsGroup& templates) {
    CWidget::Load(element, templates);
    // The two weights are not kept on the panel; each CIcon made below gets its own copy.
    float coefficientX = 0, coefficientY = 0;
    element.ReadFloat(L"min_coefficient", m_MinCoefficient);
    element.ReadFloat(L"distance", m_Distance);
    element.ReadFloat(L"max_inc", m_MaxInc);
    element.ReadFloat(L"time", m_Time);
    element.ReadFloat(L"distance_coefficient_x", coefficientX);
    element.ReadFloat(L"distance_coefficient_y", coefficientY);
    element.ReadFloat(L"background_offset_x", m_BackgroundOffset.X);
    element.ReadFloat(L"background_offset_y", m_BackgroundOffset.Y);
    if (const velm::core::CSettingsGroup* insets = element.GetNamedChildRef(L"insets", false)) {
        insets->ReadFloat(L"left", m_InsetLeft);
        insets->ReadFloat(L"top", m_InsetTop);
        insets->ReadFloat(L"right", m_InsetRight);
        insets->ReadFloat(L"bottom", m_InsetBottom);
    }
    // A second load drops the previous strip before making a new one.
    if (m_Background) RemoveWidget(m_Background.get());
    m_Background = new CImageWidget(element.GetValue(L"background"), L"", 0, 0);
    // The box flag is added to whatever flags the image already has.
    m_Background->GetImage().SetFlags(m_Background->GetImage().GetFlags() | velm::graphics::CImage::FlagBoxImage);
    m_Background->SetLayer(5);
    // Laid out first so each CIcon below records the size the layout gave it as its base size.
    UpdateLayout();

    m_Icons.clear();
    for (const velm::gui::CWidgetPtrT& child : GetChildren())
        if (!child->IsDead()) m_Icons.push_back(new CIcon(coefficientX, coefficientY, child));
    // Left to right by x; equal x keep their order.
    for (size_t i = 0; i < m_Icons.size(); ++i)
        for (size_t j = i + 1; j < m_Icons.size(); ++j)
            if (m_Icons[j]->widget->GetOffset().X < m_Icons[i]->widget->GetOffset().X) std::swap(m_Icons[i], m_Icons[j]);

    // The pointer in the panel's own coordinates (a panel loaded before its
    // window takes it lies at its offset from the picture's corner).
    if (velm::gui::CCursor* cursor = velm::gui::CCursor::Instance()) {
        const Vector<float> at = GetAbsPos(true);
        const Vector<int> pointer = cursor->GetPosition();
        // Icons start at the sizes that suit wherever the pointer already is, not at their resting
        // size.
        UpdateMagnification(Vector<int>(pointer.X - (int)at.X, pointer.Y - (int)at.Y));
    }
    AddWidget(m_Background);
}

void CMacOsPanelWidget::UpdateMagnification(const Vector<int>& point) {
    // Reported once per panel. Without a distance every icon stays at m_MinCoefficient.
    if (m_Distance <= 0 && !m_Icons.empty() && !m_degenerateLogged) {
        m_degenerateLogged = true;
        GetGameLog().LogString(velm::core::CLogClient::Warning, L"Icon panel without a \"distance\": icons do not grow");
    }
    std::vector<float> distances(m_Icons.size());
    for (size_t i = 0; i < m_Icons.size(); ++i) {
        CIcon& icon = *m_Icons[i];
        distances[i] = icon.GetDistance(point);
        // Scale falls linearly from 1 at the point to m_MinCoefficient at m_Distance and stays
        // there beyond it. Example: min 0.5, distance 100, icon 40 away: 0.5 + 0.6 × 0.5 = 0.8.
        icon.scale = m_MinCoefficient;
        if (m_Distance > 0 && m_Distance >= distances[i])
            icon.scale = m_MinCoefficient + (1 - distances[i] / m_Distance) * (1 - m_MinCoefficient);
    }
    // Collects the icons wider than their resting width (base × min) and returns how much extra
    // width they add up to.
    auto enlarged = [&](std::vector<size_t>& out) {
        out.clear();
        float total = 0;
        for (size_t i = 0; i < m_Icons.size(); ++i) {
            const CIcon& icon = *m_Icons[i];
            const float extra = icon.scale * icon.baseWidth - icon.baseWidth * m_MinCoefficient;
            if (extra > 0.001f) {
                out.push_back(i);
                total += extra;
            }
        }
        return total;
    };
    std::vector<size_t> grown;
    float total = enlarged(grown);
    // A single grown icon is never trimmed. Otherwise the excess over m_MaxInc is shared out by
    // √distance, so farther icons give up more. Example: excess 30, distances 4 and 16: √ values 2
    // and 4, cuts 10 and 20.
    while (grown.size() > 1 && total - m_MaxInc > 0.001f) {
        float sum = 0;
        for (size_t i : grown) sum += std::sqrt(distances[i]);
        if (sum <= 0) break;  // every grown icon sits at the point: nothing to share out
        const float excess = total - m_MaxInc;
        for (size_t i : grown) {
            CIcon& icon = *m_Icons[i];
            const float cut = excess * std::sqrt(distances[i]) / sum;
            // Never below the resting width, so an icon that reaches it drops out of the next
            // pass.
            const float width = std::max(icon.scale * icon.baseWidth - cut, icon.baseWidth * m_MinCoefficient);
            // A zero-width icon keeps its scale rather than dividing by zero.
            if (icon.baseWidth > 0) icon.scale = width / icon.baseWidth;
        }
        total = enlarged(grown);
    }
    size_t nearest = 0;
    for (size_t i = 0; i < m_Icons.size(); ++i) {
        CIcon& icon = *m_Icons[i];
        icon.widget->SetSize(icon.baseWidth * icon.scale, icon.baseHeight * icon.scale);
        // On a tie the earlier, leftmost icon stays nearest.
        if (distances[i] < distances[nearest]) nearest = i;
    }
    // The active id is chosen only while the pointer is over the panel, but the parent is told
    // after every update, changed or not.
    if (m_MouseOver && !m_Icons.empty() && m_Icons[nearest]->widget->GetId() != m_ActiveId)
        m_ActiveId = m_Icons[nearest]->widget->GetId();
    RaiseActiveChanged();
}

void CMacOsPanelWidget::RaiseActiveChanged() {
    if (GetParent()) GetParent()->OnChildAction(L"active_changed", this);
}

bool CMacOsPanelWidget::OnMouseMove(const Vector<int>& position, int modifiers, bool broadcast) {
    // The hit test uses parent coordinates, while magnification below uses the local position.
    const Vector<int> inParent = LocalToParentPos(position);
    if (GetPoly().IsContains(inParent)) {
        m_MouseOver = true;
    } else if (m_MouseOver) {
        m_MouseOver = false;
        m_ActiveId.clear();
        RaiseActiveChanged();
    }
    UpdateMagnification(position);
    LayoutBackground();
    // The icons, at their new sizes, see the pointer too: a button's hover look
    // ends when the pointer leaves it.
    CWidget::OnMouseMove(position, modifiers, broadcast);
    // Never consumes the move, so widgets under the panel still see it.
    return false;
}

bool CMacOsPanelWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers,
                                    bool broadcast) {
    const bool taken = CWidget::OnMouseDown(position, button, modifiers, broadcast);
    // The hit pass reaches the panel only when the press lies on it.
    return taken || !broadcast;
}

bool CMacOsPanelWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    // The same rule as OnMouseDown: the hit pass is always taken.
    return CWidget::OnDoubleClick(position, modifiers, broadcast) || !broadcast;
}

// Width reaches the right edge of the farthest icon at its current size. Height uses base heights,
// so growth does not raise it.
Vector<float> CMacOsPanelWidget::GetPreferredSize() const {
    Vector<float> size = CWidget::GetPreferredSize();
    for (const CIconPtrT& icon : m_Icons) {
        size.X = std::max(size.X, icon->widget->GetOffset().X + icon->widget->GetSize().X);
        size.Y = std::max(size.Y, icon->baseHeight);
    }
    return size;
}

// Example: insets 10 and 10, preferred width 300: the strip is 320 wide and starts 10 left of
// m_BackgroundOffset.X. Its bottom sits on the panel's bottom, moved by the y offset, and its own
// height is kept.
void CMacOsPanelWidget::LayoutBackground() {
    if (!m_Background) return;
    const Vector<float> preferred = GetPreferredSize();
    const float height = m_Background->GetSize().Y;
    m_Background->SetSize(m_InsetLeft + preferred.X + m_InsetRight, height);
    m_Background->SetOffset(m_BackgroundOffset.X - m_InsetLeft, GetSize().Y - height + m_BackgroundOffset.Y);
}

void CMacOsPanelWidget::DoUpdate() {
    CWidget::DoUpdate();
    // A window opened over the panel takes the pointer away: the panel and its
    // icons see it leave, once, as if it had gone far off.
    const bool covered = velm::gui::IsUnderChildWindow(this);
    // Fires only on the step from uncovered to covered, not on every frame while covered.
    if (covered && !m_covered) OnMouseMove(velm::gui::FarOffPoint(), 0, true);
    m_covered = covered;
    LayoutBackground();
}

// Null when allocation fails instead of throwing.
CWidget* CreateMacOsPanelWidget() { return new (std::nothrow) CMacOsPanelWidget(); }

bool RegisterMacOsPanelWidget() {
    return velm::gui::CWidgetFactory::Instance().Register(L"mac_os_panel", &CreateMacOsPanelWidget);
}

namespace {
// Registered while the program starts, before any layout loads.
const bool g_registered = RegisterMacOsPanelWidget();
} // namespace

} // namespace kesta
