// velm.gui's tables against the manifest of what they register: classes with
// their constructors, methods (and constness), constants, properties and bases.
#include "gui_fixture.h"

#include <set>

namespace bindingstest {
namespace {

// Transcribed from the tables of the widget, window, standard widget, effect,
// cursor and network client classes; enumerations read as int. One addition of
// ours: DoModal also takes a plain window, so that nil runs nothing.
const char* const kGuiManifest = R"(
class velm.gui.FloatInsets
  ctor ()
  ctor (float, float, float, float)
  prop Bottom rw
  prop Left rw
  prop Right rw
  prop Top rw
class velm.gui.IntInsets
  ctor ()
  ctor (int, int, int, int)
  prop Bottom rw
  prop Left rw
  prop Right rw
  prop Top rw
class velm.gui.CBaseWidget
  method AdaptPos(const velm.misc.IntVector&) const
  method AddEffect(const velm.gui.CEffectPtrT&)
  method AddFlags(int)
  method AddWidget(const velm.gui.CWidgetPtrT&)
  method GetColor() const
  method GetFlags() const
  method GetId() const
  method GetInsets() const
  method GetOffset() const
  method GetPoly() const
  method GetPreferredSize() const
  method GetRotation() const
  method GetSize() const
  method GetWidget(const std.wstring&, bool)
  method GetWidget(const std.wstring&, bool) const
  method GetWidget(const std.wstring&)
  method GetWidget(const std.wstring&) const
  method GetWidgets()
  method GetWidgets() const
  method LayChildWidgetInFront(velm.gui.CWidget&, const velm.gui.CWidget&)
  method Load(const velm.core.CSettingsGroup&, const velm.core.CSettingsGroup&)
  method OnChildAction(const std.wstring&, velm.gui.CWidget*)
  method RemFlags(int)
  method RemoveAllEffects()
  method RemoveAllWidgets()
  method RemoveWidget(velm.gui.CWidget*)
  method RemoveWidget(velm.gui.CWidgetPtrT)
  method SetChildFocused(velm.gui.CWidget*)
  method SetColor(const velm.graphics.Color&)
  method SetFlags(int)
  method SetInsets(const velm.gui.FloatInsets&)
  method SetOffset(float, float)
  method SetRotation(const velm.misc.FloatMatrix&)
  method SetSize(float, float)
  method UpdateLayout()
  method UpdateLayoutOffsets()
  const AltPressed 4
  const ControlPressed 2
  const FlagClipDraw 4
  const FlagDead 8
  const FlagDisabled 2
  const FlagDrawFloatRect 16
  const FlagHidden 1
  const LeftButton 0
  const MiddleButton 2
  const RightButton 1
  const ShiftPressed 1
class velm.gui.CBaseWidgetPtrT
  ctor (velm.gui.CBaseWidget*)
  method get() const
  method swap(velm.gui.CBaseWidgetPtrT&)
  base velm.gui.CBaseWidget
class velm.gui.CWidget
  ctor (const std.wstring&, unsigned, int)
  method GetAbsPos(bool) const
  method GetAnchors() const
  method GetBroadcastMask() const
  method GetChildrenBroadcastMask() const
  method GetLayer() const
  method IsFocused() const
  method LayInFront(const velm.gui.CWidget&)
  method SetAnchors(int)
  method SetLayer(unsigned)
  const AnchorBottom 8
  const AnchorLeft 1
  const AnchorRight 2
  const AnchorTop 4
  const BroadcastOnChar 1
  const BroadcastOnDoubleClick 128
  const BroadcastOnKeyDown 2
  const BroadcastOnKeyUp 4
  const BroadcastOnMouseDown 32
  const BroadcastOnMouseDrag 16
  const BroadcastOnMouseMove 8
  const BroadcastOnMouseUp 64
  const BroadcastOnMouseWheel 256
  const LayerAlwaysOnTop -1
  const LayerTop 0
  base velm.gui.CBaseWidget
class velm.gui.CWidgetPtrT
  ctor (velm.gui.CWidget*)
  method get() const
  method swap(velm.gui.CWidgetPtrT&)
  base velm.gui.CWidget
class velm.gui.CBaseWidget.WidgetIteratorT
  method Get() const
  method Get()
  method IsEnd() const
  method Next()
class velm.gui.CBaseWidget.ConstWidgetIteratorT
  method Get() const
  method IsEnd() const
  method Next()
class velm.gui.CBaseWindow
  ctor (const std.wstring&)
  method AddChildWindow(velm.gui.CBaseWindowPtrT)
  method DoModal(velm.gui.CBaseWindowPtrT)
  method DoModal(velm.gui.CBaseWindow*)
  method EndModal(int)
  method GetAbsPos(bool) const
  method GetChildWindow() const
  method GetChildWindow()
  method GetParentWindow()
  method RemoveChildWindow()
  base velm.gui.CBaseWidget
class velm.gui.CBaseWindowPtrT
  ctor (velm.gui.CBaseWindow*)
  method get() const
  method swap(velm.gui.CBaseWindowPtrT&)
  base velm.gui.CBaseWindow
class velm.gui.CWindow
  ctor ()
  ctor (const velm.graphics.CImage&, const std.wstring&)
  method IsCanDrag() const
  method SetCanDrag(bool)
  method SuperOnChar(wchar_t, int, int, bool)
  method SuperOnChildAction(const std.wstring&, velm.gui.CWidget*)
  method SuperOnDoubleClick(const velm.misc.IntVector&, int, bool)
  method SuperOnKeyDown(int, int, int, bool)
  method SuperOnKeyUp(int, int, int, bool)
  method SuperOnMouseDown(const velm.misc.IntVector&, int, int, bool)
  method SuperOnMouseMove(const velm.misc.IntVector&, int, bool)
  method SuperOnMouseUp(const velm.misc.IntVector&, int, int, bool)
  method SuperOnMouseWheel(const velm.misc.IntVector&, int, int, bool)
  base velm.gui.CBaseWindow
class velm.gui.CWindowPtrT
  ctor (velm.gui.CWindow*)
  method get() const
  method swap(velm.gui.CWindowPtrT&)
  base velm.gui.CWindow
class velm.gui.Time
  ctor ()
  prop wDay rw
  prop wDayOfWeek rw
  prop wHour rw
  prop wMilliseconds rw
  prop wMinute rw
  prop wMonth rw
  prop wSecond rw
  prop wYear rw
class velm.gui.CImageWidget
  ctor (const std.wstring&, const std.wstring&, unsigned, int)
  ctor (const velm.graphics.CImage&, const std.wstring&, unsigned, int)
  method GetImage() const
  method GetImage()
  method SetImage(const std.wstring&)
  method SetImage(const velm.graphics.CImage&)
  base velm.gui.CWidget
class velm.gui.CImageWidgetPtrT
  ctor (velm.gui.CImageWidget*)
  method get() const
  method swap(velm.gui.CImageWidgetPtrT&)
  base velm.gui.CImageWidget
class velm.gui.CLabelWidget
  ctor ()
  ctor (const velm.graphics.CFont*, const std.wstring&, const std.wstring&, unsigned, int)
  method GetText() const
  method ResizeToFitText(bool)
  method SetFontScale(float)
  method SetJustifications(int, int)
  method SetMultiLine(bool)
  method SetText(const std.wstring&)
  base velm.gui.CWidget
class velm.gui.CLabelWidgetPtrT
  ctor (velm.gui.CLabelWidget*)
  method get() const
  method swap(velm.gui.CLabelWidgetPtrT&)
  base velm.gui.CLabelWidget
class velm.gui.CButtonWidget
  ctor (const velm.graphics.CImage&, velm.gui.CLabelWidgetPtrT, const std.wstring&, unsigned, int)
  method DisableButton(bool)
  method GetButtonState() const
  method GetButtonStateInt()
  method OnButtonPressed()
  method SetLabelColor(int, const velm.graphics.Color&)
  method SetText(const std.wstring&)
  const StateDisabled 3
  const StateNormal 0
  const StateOver 1
  const StatePressed 2
  base velm.gui.CWidget
class velm.gui.CButtonWidgetPtrT
  ctor (velm.gui.CButtonWidget*)
  method get() const
  method swap(velm.gui.CButtonWidgetPtrT&)
  base velm.gui.CButtonWidget
class velm.gui.CCheckboxWidget
  ctor (const velm.graphics.CImage&, const velm.graphics.CImage&, const velm.graphics.CFont*, const std.wstring&, const std.wstring&, unsigned, int)
  method Check(bool, bool)
  method IsChecked() const
  method OnCheckChanged()
  method SetUnspecifiedState()
  base velm.gui.CWidget
class velm.gui.CCheckboxWidgetPtrT
  ctor (velm.gui.CCheckboxWidget*)
  method get() const
  method swap(velm.gui.CCheckboxWidgetPtrT&)
  base velm.gui.CCheckboxWidget
class velm.gui.CScrollWidget
  ctor (const velm.graphics.CImage&, const velm.graphics.CImage&, const velm.graphics.CImage&, const velm.graphics.CImage&, bool, const std.wstring&, unsigned, int)
  method GetMaxValue() const
  method GetPageSize() const
  method GetValue() const
  method OnValueChanged()
  method SetMaxValue(float)
  method SetPageSize(float)
  method SetValue(float)
  base velm.gui.CWidget
class velm.gui.CScrollWidgetPtrT
  ctor (velm.gui.CScrollWidget*)
  method get() const
  method swap(velm.gui.CScrollWidgetPtrT&)
  base velm.gui.CScrollWidget
class velm.gui.CSliderWidget
  ctor (const velm.graphics.CImage&, const velm.graphics.CImage&, const std.wstring&, unsigned, int)
  method GetValue() const
  method OnValueChanged()
  method SetValue(float, bool)
  base velm.gui.CWidget
class velm.gui.CSliderWidgetPtrT
  ctor (velm.gui.CSliderWidget*)
  method get() const
  method swap(velm.gui.CSliderWidgetPtrT&)
  base velm.gui.CSliderWidget
class velm.gui.CTableWidget
  ctor (const std.wstring&, unsigned, int)
  method ClearTable()
  method FitCells()
  method GetCell(int, int) const
  method GetCellsCount() const
  method GetSelectedRow() const
  method LoadRow(const velm.core.CSettingsGroup&, const velm.core.CSettingsGroup&)
  method SelectRow(int)
  base velm.gui.CWidget
class velm.gui.CTableWidgetPtrT
  ctor (velm.gui.CTableWidget*)
  method get() const
  method swap(velm.gui.CTableWidgetPtrT&)
  base velm.gui.CTableWidget
class velm.gui.CTabWidget
  ctor (const std.wstring&, unsigned, int)
  method EnumPanels() const
  method GetPanelContent(int) const
  method GetPanelContent(const std.wstring&) const
  method GetSelectedPanel() const
  method SelectPanel(int)
  base velm.gui.CWidget
class velm.gui.CTabWidgetPtrT
  ctor (velm.gui.CTabWidget*)
  method get() const
  method swap(velm.gui.CTabWidgetPtrT&)
  base velm.gui.CTabWidget
class velm.gui.CProgressBarWidget
  ctor ()
  ctor (const std.wstring&, unsigned, int)
  method SetImages(const velm.graphics.CImage&, const velm.graphics.CImage&)
  method SetValue(float)
  base velm.gui.CWidget
class velm.gui.CProgressBarWidgetPtrT
  ctor (velm.gui.CProgressBarWidget*)
  method get() const
  method swap(velm.gui.CProgressBarWidgetPtrT&)
  base velm.gui.CProgressBarWidget
class velm.gui.CToolbarWidget
  base velm.gui.CWidget
class velm.gui.CEffect
  ctor ()
  method InitWidget(velm.gui.CBaseWidget&)
  method IsDead() const
  method SetDead(bool)
  method UpdateWidget(velm.gui.CBaseWidget&)
class velm.gui.CEffectPtrT
  ctor (velm.gui.CEffect*)
  method get() const
  method swap(velm.gui.CEffectPtrT&)
  base velm.gui.CEffect
class velm.gui.CPositionChangeEffect
  ctor (const velm.misc.FloatVector&, float, float, velm.core.CTimer*)
  method InitWidget(velm.gui.CBaseWidget&)
  method UpdateWidget(velm.gui.CBaseWidget&)
  base velm.gui.CEffect
class velm.gui.CPositionChangeEffectPtrT
  ctor (velm.gui.CPositionChangeEffect*)
  method get() const
  method swap(velm.gui.CPositionChangeEffectPtrT&)
  base velm.gui.CPositionChangeEffect
class velm.gui.CColorChangeEffect
  ctor (const velm.graphics.Color&, float, float, velm.core.CTimer*)
  method InitWidget(velm.gui.CBaseWidget&)
  method UpdateWidget(velm.gui.CBaseWidget&)
  base velm.gui.CEffect
class velm.gui.CColorChangeEffectPtrT
  ctor (velm.gui.CColorChangeEffect*)
  method get() const
  method swap(velm.gui.CColorChangeEffectPtrT&)
  base velm.gui.CColorChangeEffect
class velm.gui.CCursor
  method EnableCustomCursors(bool)
  method GetCursor()
  method GetPosition() const
  method IsCustomCursorsEnabled() const
  method SetCursor(int)
class velm.gui.CBaseHTTPClient
  ctor (const std.wstring&, bool)
  method Abort()
  method Get(const std.wstring&, const std.wstring&, bool)
  method GetProgress() const
  method GetState() const
  method Pause(bool)
  method Post(const std.wstring&, const std.wstring&, const std.wstring&, bool)
  const StateCancelled 6
  const StateConnecting 0
  const StateConnectingFailed 1
  const StateConnectingSuccessful 2
  const StateTransferring 3
  const StateTransferringFailed 4
  const StateTransferringSuccessful 5
  base velm.gui.CWidget
class velm.gui.CSocketHTTPClient
  ctor (const std.wstring&, bool)
  base velm.gui.CBaseHTTPClient
class velm.gui.CSocketHTTPClientPtrT
  ctor (velm.gui.CSocketHTTPClient*)
  method get() const
  method swap(velm.gui.CSocketHTTPClientPtrT&)
  base velm.gui.CSocketHTTPClient
class velm.gui.CWinHTTPClient
  ctor (const std.wstring&, bool)
  base velm.gui.CBaseHTTPClient
class velm.gui.CWinHTTPClientPtrT
  ctor (velm.gui.CWinHTTPClient*)
  method get() const
  method swap(velm.gui.CWinHTTPClientPtrT&)
  base velm.gui.CWinHTTPClient
class velm.gui.CSMTPClient
  ctor (const std.wstring&)
  method Abort()
  method GetProgress() const
  method GetState() const
  method Pause(bool)
  method Send(const std.wstring&, const std.wstring&, const std.wstring&, const std.wstring&, const std.wstring&, const std.wstring&)
  const StateCancelled 6
  const StateConnecting 0
  const StateConnectingFailed 1
  const StateConnectingSuccessful 2
  const StateTransferring 3
  const StateTransferringFailed 4
  const StateTransferringSuccessful 5
  base velm.gui.CWidget
class velm.gui.CSMTPClientPtrT
  ctor (velm.gui.CSMTPClient*)
  method get() const
  method swap(velm.gui.CSMTPClientPtrT&)
  base velm.gui.CSMTPClient
function velm.gui.GetLog()
function velm.gui.g_Cursor.Instance()
function velm.gui.CreateHTTPClient(const std.wstring&, bool)
)";

// Two line lists are compared in both directions: the manifest as expected, and the host's
// description of velm.gui as registered. An extra registration fails just as a missing one does.
// Three classes are then checked again through live instances, and the error reports must stay
// empty at the end.
TEST_F(GuiBindings, TheTablesRegisterWhatTheManifestLists) {
    // The manifest is copied into a mutable string because a base line may be spliced into it
    // below; kGuiManifest itself is left as written.
    std::string manifest = kGuiManifest;
    // The misc table makes the base of every widget once it is in the engine.
    if (host->FindClass(std::string("velm.misc.CRefCountedObj"))) {
        // The trailing newline in the search key is what pins the match to the CBaseWidget class
        // line itself. Without it, the search could also match "class velm.gui.CBaseWidgetPtrT" or
        // "class velm.gui.CBaseWidget.WidgetIteratorT", which share that prefix.
        const std::string at = "class velm.gui.CBaseWidget\n";
        // The new entry goes directly after the class line, inside that class's indented block,
        // alongside the other base lines. The parsed manifest therefore gives CBaseWidget two
        // bases only when the misc class is present in this host. This step relies on kGuiManifest
        // containing that exact class line.
        manifest.insert(manifest.find(at) + at.size(), "  base velm.misc.CRefCountedObj\n");
    }
    // Only the classes listed here: other files add their own kinds to velm.gui.
    std::vector<std::string> expected = ParseManifest(manifest);
    // These are the names of the classes the manifest declares. The host's description is cut down
    // to them, so kinds that other files add under velm.gui do not appear on the registered side.
    std::set<std::string> listed;
    // compare(0, 6, "class ") returns 0 only when the line's first six characters are "class ", so
    // it works as a prefix test. For example, "class velm.gui.CWindow" adds "velm.gui.CWindow" to
    // the set, while member, constant and function lines add nothing.
    for (const std::string& l : expected)
        if (l.compare(0, 6, "class ") == 0) listed.insert(l.substr(6));
    // This collects the subset of the host's velm.gui description that is checked against the
    // manifest.
    std::vector<std::string> registered;
    // The host is described only under the "velm.gui." prefix, so the geometry, graphics and misc
    // classes registered alongside it stay out of this comparison.
    for (const std::string& l : DescribeHost(*host, "velm.gui.")) {
        // The owning class of a line is the text after "class " on a class line. On any other line
        // it is everything before the first ": ", so a line starting "velm.gui.CWindow: " belongs
        // to "velm.gui.CWindow". If a line has no ": ", find returns npos and the whole line
        // becomes the owner, which matches no listed class.
        const std::string owner = l.compare(0, 6, "class ") == 0 ? l.substr(6) : l.substr(0, l.find(": "));
        // Function lines are kept without filtering, so every free function under velm.gui must
        // appear in the manifest. Class and member lines are kept only when their owner is a
        // listed class, so a new member on a listed class still has to be added to the manifest.
        if (l.compare(0, 9, "function ") == 0 || listed.count(owner)) registered.push_back(l);
    }
    // An empty result here means every manifest line, constness and bases included, has a matching
    // registered line. The streamed text labels the failure when it is not empty.
    EXPECT_EQ(Missing(expected, registered), "") << "expected but not registered";
    // This is the reverse direction. Anything the listed classes or velm.gui's functions register
    // that the manifest does not name shows up here, so the manifest has to grow with the tables.
    EXPECT_EQ(Missing(registered, expected), "") << "registered but not expected";
    // Each MissingMethods call pairs a class with a Lua expression that builds an instance of it,
    // and it is expected to return an empty text, just like Missing. CWindow is built with its
    // no-argument constructor from the manifest.
    EXPECT_EQ(MissingMethods("velm.gui.CWindow", "velm.gui.CWindow()"), "");
    // The arguments follow the only CButtonWidget constructor listed: an image built from nil, nil
    // for the label pointer, the id 'b', then 0 and 0 for the unsigned and int parameters.
    EXPECT_EQ(MissingMethods("velm.gui.CButtonWidget", "velm.gui.CButtonWidget(velm.graphics.CImage(nil), nil, 'b', 0, 0)"), "");
    // CCursor lists no constructor in the manifest, so its instance comes from the
    // velm.gui.g_Cursor.Instance function instead.
    EXPECT_EQ(MissingMethods("velm.gui.CCursor", "velm.gui.g_Cursor.Instance()"), "");
    // None of the steps above may leave an error report, including building a button from a nil
    // image and a nil label.
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace bindingstest
