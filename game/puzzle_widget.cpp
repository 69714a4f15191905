/*
 * Builds the main-menu box for one puzzle out of child widgets placed against the thumbnail's
 * edges, reading its look from the `box` group of the `main_menu_window` constants. The box's own
 * size is the thumbnail's size; the frame made by SetSelected reaches outside it by the configured
 * offsets. Children are ordered by layer: frame 5, picture 10, strips 20, badge and numbers 50,
 * delete button on top. Mouse handlers only report "select" and "play" to the parent, and
 * SetOffset mirrors every move into the puzzle's state so the position is saved with it.
 */
#include "game/puzzle_widget.h"

#include <algorithm>
#include <cwchar>

#include "game/game_flow.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "graphics/resource_manager.h"
#include "gui/button_widget.h"
#include "gui/label_widget.h"
#include "misc/string_table.h"

namespace kesta {

using velm::core::CSettingsGroup;
using velm::graphics::CImage;
using velm::gui::CImageWidget;
using velm::gui::CImageWidgetPtrT;
using velm::gui::CLabelWidget;
using velm::misc::Vector;

namespace {

// Looked up again on every call; nothing is cached.
const CSettingsGroup& MenuSettings() { return GetConstantsSettings().GetChild(L"main_menu_window"); }
const CSettingsGroup& BoxSettings() { return MenuSettings().GetChild(L"box"); }

const velm::graphics::CFont* BoxFont() {
    velm::core::CResourceManager* manager = GetResourceManager();
    // Without a resource manager, labels are made with a null font.
    return manager ? manager->GetFont(BoxSettings().GetValue(L"font")) : nullptr;
}

// Each label is sized to its preferred size at once, so callers can align it by GetSize.
boost::intrusive_ptr<CLabelWidget> MakeLabel(const std::wstring& text) {
    boost::intrusive_ptr<CLabelWidget> label(new CLabelWidget(BoxFont(), text));
    const Vector<float> size = label->GetPreferredSize();
    label->SetSize(size.X, size.Y);
    return label;
}

Vector<int> ReadIntPair(const CSettingsGroup& group, const wchar_t* name) {
    int x = 0, y = 0;
    // Both numbers or nothing: "3" alone gives (0, 0), not (3, 0).
    if (!group.IsValue(name) || std::swscanf(group.GetValue(name).c_str(), L"%i %i", &x, &y) != 2) x = y = 0;
    return Vector<int>(x, y);
}

} // namespace

// The longer side becomes m and the other keeps the aspect ratio: 200 x 100 with m 80 gives (80,
// 40), 100 x 200 gives (40, 80), and a square takes the second branch as (m, m).
Vector<float> CPuzzleWidget::FitSize(int w, int h, float m) {
    // No picture at all: an empty square box.
    if (w <= 0 || h <= 0) return Vector<float>(m, m);
    if (w > h) return Vector<float>(m, m * float(h) / float(w));
    return Vector<float>(m * float(w) / float(h), m);
}

CPuzzleWidget::CPuzzleWidget(const CPuzzlePtr& puzzle, bool saved) : m_Puzzle(puzzle) {
    // A null puzzle is replaced by an empty one, so the code below and the getters always have a
    // puzzle.
    if (!m_Puzzle) m_Puzzle.reset(new CPuzzle(nullptr, false));
    CPuzzleState& state = *m_Puzzle->GetState();
    const CSettingsGroup& box = BoxSettings();
    // 64-bit: the counts come from files and may be anything.
    const long long n = (long long)state.GetCut().GetColumns() * state.GetCut().GetRows();

    m_Image.reset(new CImageWidget(state.GetThumbnailId(), L"", 0, 0));
    // Falls back to the full picture when no thumbnail texture loads.
    if (!m_Image->GetImage().GetTexture()) m_Image->SetImage(state.GetImageId());
    float maxSize = 0;
    // If `max_size` is absent, maxSize stays 0, and FitSize then gives a zero-sized thumbnail.
    MenuSettings().GetChild(L"puzzle_widget").ReadFloat(L"max_size", maxSize);
    const Vector<int> texture = m_Image->GetImage().GetTextureSize();
    const Vector<float> picture = FitSize(texture.X, texture.Y, maxSize);
    m_Image->SetSize(picture.X, picture.Y);
    m_Image->SetLayer(10);

    SetOffset(state.GetWidgetOffset().X, state.GetWidgetOffset().Y);
    SetSize(picture.X, picture.Y);
    AddWidget(m_Image);
    // This must run after m_Image is set and sized, because the frame is sized from the picture.
    SetSelected(false);

    const float W = GetSize().X, H = GetSize().Y;
    CImageWidgetPtrT badge(new CImageWidget(box.GetValue(state.GetCut().IsRotate() ? L"rotate_image" : L"not_rotate_image"),
                                            L"", 50, 0));
    // The badge sits in the bottom-right corner.
    badge->SetOffset(W - badge->GetSize().X, H - badge->GetSize().Y);
    AddWidget(badge);

    boost::intrusive_ptr<CLabelWidget> count = MakeLabel(std::to_wstring(n));
    // The piece count sits just left of the badge, on the same bottom edge.
    count->SetOffset(W - count->GetSize().X - badge->GetSize().X, H - count->GetSize().Y);
    count->SetLayer(50);
    AddWidget(count);

    int shift = 0;
    // The shift is read only when the value is not empty; otherwise it stays 0.
    if (!box.GetValue(L"back_left_shift").empty()) box.ReadInt(L"back_left_shift", shift);
    CImageWidgetPtrT strip(new CImageWidget(box.GetValue(L"back_for_puzzle"), L"", 20, 0));
    strip->GetImage().SetFlags(CImage::FlagBoxImage);
    const float stripHeight = float(strip->GetImage().GetTextureSize().Y);
    // The strip behind the badge and count (layer 20, under their 50) spans the shift plus both
    // their widths and is right-aligned at the bottom. For example, shift 6, badge 20 and count 14
    // give 40.
    const float stripWidth = float(shift) + badge->GetSize().X + count->GetSize().X;
    strip->SetOffset(W - stripWidth, H - stripHeight);
    strip->SetSize(stripWidth, stripHeight);
    AddWidget(strip);

    if (!saved) return;
    const std::wstring format = velm::misc::CStringTable::Instance()->FormatByStringsID(L"$0");
    float widest = 0, highest = 0;
    // Measures the sample numbers 0, 11, 22, and so on up to 99, and keeps the widest and highest,
    // so the top box is sized from them rather than from the one percentage shown.
    for (int v = 0; v <= 99; v += 11) {
        const Vector<float> size = MakeLabel(FormatText(format, {v}))->GetSize();
        widest = std::max(widest, size.X);
        highest = std::max(highest, size.Y);
    }

    // The settings group is made here so that the button loads its look from the `delete_save`
    // template. The id `delete_puzzle` is what OnDoubleClick looks for.
    CSettingsGroup look(L"button_widget");
    look.AddAttribute(L"button_template", L"delete_save");
    velm::gui::CButtonWidgetPtrT remove(new velm::gui::CButtonWidget(CImage(), nullptr, L"delete_puzzle", 0, 0));
    remove->Load(look, GetGUITemplatesSettings());
    const Vector<float> removeSize = remove->GetPreferredSize();
    remove->SetSize(removeSize.X, removeSize.Y);
    // Top-right corner, above every other child.
    remove->SetOffset(W - removeSize.X, 0);
    remove->SetLayer(velm::gui::CWidget::LayerTop);
    AddWidget(remove);

    CImageWidgetPtrT top(new CImageWidget(box.GetValue(L"back_for_puzzle_top"), L"", 20, 0));
    top->SetOffset(0, 0);
    // The width is the widest sample plus the shift on each side; the height is the taller of the
    // text and the strip's texture.
    top->SetSize(2 * float(shift) + widest, std::max(highest, float(top->GetImage().GetTextureSize().Y)));
    top->GetImage().SetFlags(CImage::FlagBoxImage);

    const int percent = GetCompletionPercent(n, state.GetGameState().PieceAmount);
    boost::intrusive_ptr<CLabelWidget> label = MakeLabel(FormatText(format, {percent}));
    // Right-aligned inside the top strip, one shift from its right edge, and bottom-aligned.
    label->SetOffset(top->GetSize().X - float(shift) - label->GetSize().X, top->GetSize().Y - label->GetSize().Y);
    label->SetLayer(50);
    AddWidget(label);
    AddWidget(top);
}

CPuzzleWidget::~CPuzzleWidget() {
    m_Frame.reset();
    m_Image.reset();
    m_Puzzle.reset();
}

void CPuzzleWidget::SetOffset(float x, float y) {
    velm::gui::CToolbarWidget::SetOffset(x, y);
    // Guarded because the state may be absent; when it is present, its stored offset follows every
    // move of the box.
    if (m_Puzzle && m_Puzzle->GetState()) m_Puzzle->GetState()->SetWidgetOffset(Vector<float>(x, y));
}

Vector<float> CPuzzleWidget::GetPreferredSize() const { return GetSize(); }

bool CPuzzleWidget::OnMouseDown(const Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // Selected before the press reaches the children (the delete button acts on the selection).
    if (!broadcast && GetParent() && button == LeftButton) GetParent()->OnChildAction(L"select", this);
    return velm::gui::CToolbarWidget::OnMouseDown(position, button, modifiers, broadcast);
}

bool CPuzzleWidget::OnDoubleClick(const Vector<int>& position, int modifiers, bool broadcast) {
    // A double click on the delete button is two presses of it: it never plays the game.
    const velm::gui::CWidgetPtrT remove = GetWidget(L"delete_puzzle");
    // A hidden button does not count, so a double click where it would be still plays.
    const bool onDelete = remove && !remove->IsHidden() && remove->GetPoly().IsContains(position);
    if (!broadcast && !onDelete && GetParent()) GetParent()->OnChildAction(L"play", this);
    return velm::gui::CToolbarWidget::OnDoubleClick(position, modifiers, broadcast);
}

void CPuzzleWidget::SetSelected(bool selected) {
    // The frame is replaced each call; on the first call there is none to remove.
    if (m_Frame) RemoveWidget(m_Frame);
    const CSettingsGroup& box = BoxSettings();
    m_Frame.reset(new CImageWidget(box.GetValue(selected ? L"select_image" : L"image"), L"", 5, 0));
    AddWidget(m_Frame);
    const Vector<int> o = ReadIntPair(box, L"offset"), s = ReadIntPair(box, L"second_offset");
    m_Frame->GetImage().SetFlags(m_Frame->GetImage().GetFlags() | CImage::FlagBoxImage);
    m_Frame->SetOffset(-float(o.X), -float(o.Y));
    const Vector<float> picture = m_Image ? m_Image->GetSize() : Vector<float>();
    // The frame starts o before the picture and ends s after it: with o (4, 4), s (6, 6) and an 80
    // x 40 picture, it sits at (-4, -4) and is 90 x 50.
    m_Frame->SetSize(picture.X + float(o.X + s.X), picture.Y + float(o.Y + s.Y));
}

} // namespace kesta
