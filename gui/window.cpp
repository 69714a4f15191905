/*
 * Implements a window with a background image widget that stretches with it, optional Lua
 * handlers, mouse dragging, a tool tip, and open and close sounds and effects. When
 * HasHandlerTable holds, each input handler calls the Lua function named by the overload table
 * plus a suffix and returns its result; otherwise the event goes to CBaseWindow. Drag state runs
 * from OnMouseDown through OnMouseMove to OnMouseUp. ShowToolTip places the tool-tip label,
 * DoUpdate fits its background and hides it once its owner is out of sight, and DoDraw paints both
 * above everything else. Load reads the window template before the base load.
 */
#include "gui/window.h"

#include <typeindex>

#include "core/settings.h"
#include "graphics/renderer.h"
#include "gui/effect_factory.h"
#include "gui/gui_services.h"
#include "gui/narrow_text.h"
#include "gui/widget_sound.h"
#include "gui/script_call.h"
#include "lua/lua_host.h"
#include "misc/value_scan.h"
#include "platform/mluabind/mluabind.h"

namespace velm { namespace gui {

namespace {

// Anchored on all four sides, the background is stretched by OnParentResize whenever the window's
// size changes.
const int kAllAnchors = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;

// This is a plain substring test, so "top_left" matches both "top" and "left".
bool Contains(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

// A template number of the tool-tip background insets: 0 when empty, else truncated.
int InsetValue(const core::CSettingsGroup& group, const wchar_t* name) {
    // The cast truncates toward zero: "3.7" gives 3 and "-2.5" gives -2.
    return group.GetValue(name).empty() ? 0 : (int)group.GetFloat(name);
}

} // namespace

// There is no background until Load or SetBackground provides one.
CWindow::CWindow() : CBaseWindow(L"") {}

CWindow::CWindow(const graphics::CImage& background, const std::wstring& id) : CBaseWindow(id) {
    CImageWidgetPtrT image(new CImageWidget(background, L"", 0, 0));
    // The window takes the image widget's size; the qualified call uses the CBaseWidget version
    // directly and skips any override in the window classes.
    CBaseWidget::SetSize(image->GetSize().X, image->GetSize().Y);
    SetBackground(image);
}

CWindow::~CWindow() {}

void CWindow::SetBackground(const CImageWidgetPtrT& background) {
    // A background of an earlier load gives way to the new one.
    if (m_background && m_background != background) RemoveWidget(m_background);
    m_background = background;
    background->SetAnchors(kAllAnchors);
    graphics::CImage& image = background->GetImage();
    // The flags are ORed in, so the image keeps the flags it already had.
    image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    AddWidget(background);
}

misc::Vector<float> CWindow::GetPreferredSize() const {
    if (!m_background) return misc::Vector<float>();
    // The preferred size is the background texture's pixel size, or the zero vector when there is
    // no background.
    const misc::Vector<int> texture = m_background->GetImage().GetTextureSize();
    return misc::Vector<float>((float)texture.X, (float)texture.Y);
}

template <class R, class... A>
static R CallScript(lua::CLua& lua, CScriptReports& reported, CWindow::Handlers handler, const std::string& function,
                    A&&... args) {
    // A window whose script classes are not registered yet reports that once too.
    return CallScriptReportOnce<CWindow, R>(lua, reported, handler, CWindow::kHandlerCount, function,
                                            std::forward<A>(args)...);
}

// Once the stored Lua state is no longer alive, the handler helpers below do nothing and bool
// handlers return false.
lua::CLua* CWindow::GetLua() const { return lua::CLua::IsAlive(m_lua) ? m_lua : nullptr; }

template <class... A>
bool CWindow::CallBoolHandler(Handlers handler, const char* suffix, A&&... args) {
    lua::CLua* lua = GetLua();
    if (!lua) return false;
    // The function name is the overload table plus the suffix: table "MyWin" with ".OnChar" calls
    // "MyWin.OnChar". When HasHandlerTable holds but no Lua is available, this returns false and
    // the base handler is not called.
    return CallScript<bool>(*lua, m_reportedHandlers, handler, m_overloadTable + suffix, std::forward<A>(args)...);
}

template <class... A>
void CWindow::CallHandler(Handlers handler, const std::string& function, A&&... args) {
    if (lua::CLua* lua = GetLua())
        CallScript<void>(*lua, m_reportedHandlers, handler, function, std::forward<A>(args)...);
}

void CWindow::OnChildAction(const std::wstring& action, CWidget* sender) {
    // The base chain runs first; the script runs afterwards.
    CBaseWidget::OnChildAction(action, sender);
    if (!GetLua()) return;
    // The overload table takes precedence over on_action_script, and only one of them runs. Both
    // get the window, a copy of the action and the sender.
    if (!m_overloadTable.empty())
        CallHandler(HandlerOnChildAction, m_overloadTable + ".OnChildAction", this, std::wstring(action), sender);
    else if (!m_onActionScript.empty())
        CallHandler(HandlerActionScript, m_onActionScript, this, std::wstring(action), sender);
}

bool CWindow::OnChar(wchar_t character, int modifiers, int keyData, bool broadcast) {
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnChar, ".OnChar", this, character, modifiers, keyData, broadcast);
    return CBaseWindow::OnChar(character, modifiers, keyData, broadcast);
}

bool CWindow::OnKeyDown(int key, int modifiers, int keyData, bool broadcast) {
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnKeyDown, ".OnKeyDown", this, key, modifiers, keyData, broadcast);
    return CBaseWindow::OnKeyDown(key, modifiers, keyData, broadcast);
}

bool CWindow::OnKeyUp(int key, int modifiers, int keyData, bool broadcast) {
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnKeyUp, ".OnKeyUp", this, key, modifiers, keyData, broadcast);
    return CBaseWindow::OnKeyUp(key, modifiers, keyData, broadcast);
}

bool CWindow::OnMouseMove(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    // While dragging, moves go to no script or child and are always consumed.
    if (m_dragging) {
        // d is the cursor's shift from the grab point in window coordinates, and moving the window
        // by d keeps that point under the cursor. With an 800x600 picture, a 200x100 window at
        // absolute (650, 10) and d = (20, -30), c becomes (670, -20), is clamped to (600, 0), and
        // the offset moves by (-50, -10).
        const misc::Vector<float> d((float)position.X - m_dragStart.X, (float)position.Y - m_dragStart.Y);
        const misc::Vector<float> a = GetAbsPos(true);
        misc::Vector<float> c = a + d;
        graphics::CRenderer* renderer = GetRenderer();
        // Without a renderer the picture size is zero, and the position is not clamped.
        const misc::Vector<int> picture = renderer ? renderer->GetSourceResolution() : misc::Vector<int>();
        // Kept inside the picture (when the picture's size is known).
        if (picture.X > 0 && picture.Y > 0)
            c = misc::ClampPoint(c, misc::Vector<float>(0, 0),
                                 misc::Vector<float>((float)(picture.X - (int)m_size.X),
                                                     (float)(picture.Y - (int)m_size.Y)));
        SetOffset(m_offset.X + c.X - a.X, m_offset.Y + c.Y - a.Y);
        return true;
    }
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnMouseMove, ".OnMouseMove", this, misc::Vector<int>(position), modifiers,
                               broadcast);
    return CBaseWindow::OnMouseMove(position, modifiers, broadcast);
}

bool CWindow::OnMouseDown(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    bool consumed;
    if (HasHandlerTable())
        consumed = CallBoolHandler(HandlerOnMouseDown, ".OnMouseDown", this, misc::Vector<int>(position),
                                   (int)button, modifiers, broadcast);
    else
        consumed = CBaseWindow::OnMouseDown(position, button, modifiers, broadcast);
    // The broadcast pass never starts a drag, and neither does a press that a script or child
    // consumed.
    if (consumed || broadcast) return consumed;
    // A press that nothing took starts dragging the window.
    const misc::Rect<float> own(0, 0, m_size.X, m_size.Y);
    // Dragging starts only on a moveable window and only for a press inside its own rectangle. The
    // grab point is stored either way, and the result tells the caller whether the press was
    // consumed.
    m_dragging = m_canDrag && own.IsContains((float)position.X, (float)position.Y);
    m_dragStart = misc::Vector<float>((float)position.X, (float)position.Y);
    return m_dragging;
}

bool CWindow::OnMouseUp(const misc::Vector<int>& position, MouseButtons button, int modifiers, bool broadcast) {
    // Any button's release ends a drag, on both the direct and the broadcast pass, before any
    // handler runs.
    m_dragging = false;
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnMouseUp, ".OnMouseUp", this, misc::Vector<int>(position), (int)button,
                               modifiers, broadcast);
    return CBaseWindow::OnMouseUp(position, button, modifiers, broadcast);
}

bool CWindow::OnDoubleClick(const misc::Vector<int>& position, int modifiers, bool broadcast) {
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnDoubleClick, ".OnDoubleClick", this, misc::Vector<int>(position), modifiers,
                               broadcast);
    return CBaseWindow::OnDoubleClick(position, modifiers, broadcast);
}

bool CWindow::OnMouseWheel(const misc::Vector<int>& position, int delta, int modifiers, bool broadcast) {
    if (HasHandlerTable())
        return CallBoolHandler(HandlerOnMouseWheel, ".OnMouseWheel", this, misc::Vector<int>(position), delta,
                               modifiers, broadcast);
    return CBaseWindow::OnMouseWheel(position, delta, modifiers, broadcast);
}

void CWindow::DoDraw(graphics::CRenderer& renderer) {
    // The script's DoDraw runs before the base drawing, so whatever it paints lies under the
    // children.
    if (HasHandlerTable())
        CallHandler(HandlerDoDraw, m_overloadTable + ".DoDraw", static_cast<const CWindow*>(this), &renderer);
    CBaseWindow::DoDraw(renderer);
    // Load does not add the tool-tip label or its background as children, so they are rendered
    // here, after the children and on top of them. The background shows only while the label does.
    if (m_toolTipLabel && !(m_toolTipLabel->GetFlags() & FlagHidden)) {
        if (m_toolTipBackground) m_toolTipBackground->Render(renderer);
        m_toolTipLabel->Render(renderer);
    }
}

// Shrinks the rectangle by the tool-tip insets: (10, 20, 100, 30) with left 2, top 3, right 4 and
// bottom 5 becomes (12, 23, 94, 22).
misc::Rect<float> CWindow::InsetToolTipRect(const misc::Rect<float>& r) const {
    const IntInsets& in = m_toolTipInsets;
    return misc::Rect<float>(r.X + in.Left, r.Y + in.Top, r.Width - (in.Left + in.Right),
                             r.Height - (in.Top + in.Bottom));
}

bool CWindow::IsToolTipOwnerShown() const {
    // The caller must ensure an owner is set. The tip is out of sight while a child window is open
    // or the owner is disabled or dead.
    if (GetChildWindow() || (m_toolTipOwner->GetFlags() & (FlagDisabled | FlagDead))) return false;
    // The owner itself may be invisible (a tool-tip helper is); its ancestors may
    // not, as their parents show them (a hidden one may be drawn by its parent).
    for (const CBaseWidget* node = m_toolTipOwner->GetParent(); node != this;) {
        const CWidget* widget = dynamic_cast<const CWidget*>(node);
        if (!widget || (widget->GetFlags() & (FlagDisabled | FlagDead))) return false;
        node = widget->GetParent();
        if (!node || !node->IsChildShown(*widget)) return false;
    }
    return true;
}

// Order: the script's update runs first, then a stale tip is hidden and the background is fitted,
// and the base update comes last.
void CWindow::DoUpdate() {
    if (HasHandlerTable()) CallHandler(HandlerDoUpdate, m_overloadTable + ".DoUpdate", this);
    if (m_toolTipOwner && !IsToolTipOwnerShown()) HideToolTip();
    if (m_toolTipBackground && m_toolTipLabel) {
        const misc::Rect<float> r = InsetToolTipRect(m_toolTipLabel->GetPoly().GetBoundingRect());
        // The position and size are truncated to whole pixels.
        m_toolTipBackground->SetOffset((float)(int)r.X, (float)(int)r.Y);
        m_toolTipBackground->SetSize((float)(int)r.Width, (float)(int)r.Height);
    }
    CBaseWindow::DoUpdate();
}

// The name is cleared even when the factory makes no effect, so each effect plays at most once
// until Load reads the name again.
void CWindow::StartEffect(std::wstring& name) {
    if (name.empty()) return;
    if (CEffectPtrT effect = CEffectFactory::Instance().Create(name)) AddEffect(effect);
    name.clear();
}

void CWindow::OnOpen() {
    PlayWidgetSound(m_openSound);
    StartEffect(m_showEffect);
}

// The tip is hidden before the sound and effect start, and the window always agrees to close.
bool CWindow::OnClose() {
    HideToolTip();
    PlayWidgetSound(m_closeSound);
    StartEffect(m_hideEffect);
    return true;
}

void CWindow::ShowToolTip(const misc::Vector<int>& point, const std::wstring& text, CWidget* owner) {
    // A window whose template has no label_template shows no tool tip.
    if (!m_toolTipLabel) return;
    m_toolTipOwner = owner;
    CLabelWidget& label = *m_toolTipLabel;
    label.SetText(text);
    // SetFlags(0) clears the hidden bit and every other flag of the label.
    label.SetFlags(0);
    label.ResizeToFitText(true);
    // The label is centred horizontally on the point, with its top at the point.
    label.SetOffset((float)point.X - label.GetSize().X / 2, (float)point.Y);
    misc::Rect<float> b(label.GetOffset().X, label.GetOffset().Y, label.GetSize().X, label.GetSize().Y);
    if (m_toolTipBackground) b = InsetToolTipRect(b);
    // The tip is kept inside the window, left and top checked before right and bottom. Without a
    // background, in a window 300 wide, an 80-wide label at x 290 starts at 250, ends at 330 and
    // is moved to 220.
    if (b.X < 0)
        b.X = 0;
    else if (m_size.X < b.X + b.Width)
        b.X = m_size.X - b.Width;
    if (b.Y < 0)
        b.Y = 0;
    else if (m_size.Y < b.Y + b.Height)
        b.Y = m_size.Y - b.Height;
    // The clamp used the inset rectangle, so the insets are added back to get the label's offset.
    if (m_toolTipBackground) {
        b.X -= (float)m_toolTipInsets.Left;
        b.Y -= (float)m_toolTipInsets.Top;
    }
    label.SetOffset(b.X, b.Y);
}

void CWindow::HideToolTip() {
    // Releasing the owner also stops the checks in DoUpdate. The background hides with the label
    // because DoDraw draws it only beside a visible label.
    m_toolTipOwner.reset();
    if (m_toolTipLabel) m_toolTipLabel->SetFlags(FlagHidden);
}

void CWindow::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates) {
    // Sounds and effects come from the window template and are read before the base load.
    const core::CSettingsGroup& look = GetWidgetTemplate(element, templates, L"window_template");
    look.ReadString(L"open_sound", m_openSound);
    look.ReadString(L"close_sound", m_closeSound);
    look.ReadString(L"show_effect", m_showEffect);
    look.ReadString(L"hide_effect", m_hideEffect);

    // Without a "lua" value the stored state is cleared, so every script handler becomes a no-op.
    m_lua = element.IsValue(L"lua") ? lua::CLua::GetLua(element.GetValue(L"lua")) : nullptr;
    misc::ReadNarrowValue(element, L"on_action_script", m_onActionScript);
    m_overloadTable = misc::GetNarrowValue(element, L"lua_overload_table");

    const core::CSettingsGroup& insets = look.GetNamedChild(L"insets");
    SetInsets(Insets<float>(insets.GetFloat(L"left"), insets.GetFloat(L"top"), insets.GetFloat(L"right"),
                            insets.GetFloat(L"bottom")));

    // When "moveable" is absent, the earlier setting is kept; otherwise only the exact "true"
    // enables dragging.
    if (element.IsValue(L"moveable")) m_canDrag = element.GetValue(L"moveable") == L"true";

    CImageWidgetPtrT background(new CImageWidget(look.GetValue(L"background"), L"", 0, 0));

    // A tool tip is made only when the template names a label_template. Otherwise a label from an
    // earlier load is left in place.
    if (!look.GetValue(L"label_template").empty()) {
        CLabelWidgetPtrT label(new CLabelWidget());
        // The label is loaded from the window template itself, not from the element.
        label->Load(look, templates);
        label->SetJustifications(JustifyCenterH, JustifyTop);
        label->SetFlags(FlagHidden);
        label->SetInsets(Insets<float>());
        label->SetFrame(true);
        m_toolTipLabel = label;
        // Dropping the old background means a template without tool_tip_background gives a tip
        // with no background image.
        m_toolTipBackground.reset();
        const std::wstring& tipBackground = look.GetValue(L"tool_tip_background");
        if (!tipBackground.empty()) {
            m_toolTipBackground = new CImageWidget(tipBackground, L"", 0, 0);
            graphics::CImage& image = m_toolTipBackground->GetImage();
            image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage);
            // With a background image the label draws no frame of its own.
            label->SetFrame(false);

            const core::CSettingsGroup& tipInsets = look.GetNamedChild(L"tool_tip_background_insets");
            m_toolTipInsets = IntInsets(InsetValue(tipInsets, L"left"), InsetValue(tipInsets, L"top"),
                                        InsetValue(tipInsets, L"right"), InsetValue(tipInsets, L"bottom"));
            const std::wstring& j = look.GetValue(L"label_justification");
            // Left is checked before right and top before bottom, so "left right" gives left, and
            // a value naming neither gives centre.
            const JustificationH h =
                Contains(j, L"left") ? JustifyLeft : Contains(j, L"right") ? JustifyRight : JustifyCenterH;
            const JustificationV v =
                Contains(j, L"top") ? JustifyTop : Contains(j, L"bottom") ? JustifyBottom : JustifyCenterV;
            label->SetJustifications(h, v);
            const bool multiLine = look.GetValue(L"multi_string_flag") == L"true";
            label->SetMultiLine(multiLine);
            // A multi-line tip gets the fixed width label_width and a height of 0.
            if (multiLine) label->SetSize(look.GetFloat(L"label_width"), 0);
        }
        if (!look.GetValue(L"tool_tip_color").empty())
            label->SetColor(core::ParseColor(look.GetValue(L"tool_tip_color")));
        if (!look.GetValue(L"tool_tip_bkcolor").empty())
            label->SetBackgroundColor(core::ParseColor(look.GetValue(L"tool_tip_bkcolor")));
    }

    // The window takes the new background's size. The old children, including a previous
    // background, are told of the resize before the background is swapped.
    SetSize(background->GetSize().X, background->GetSize().Y);
    background->SetSize(m_size.X, m_size.Y);
    SetBackground(background);

    // The base load runs last, so its x, y and color override the values above. Children it adds
    // in the background's layer go in front of the background.
    CBaseWidget::Load(element, templates);
}

}} // namespace velm::gui
