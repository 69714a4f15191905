// velm.gui's standard widgets: buttons, labels, images, check boxes, scroll
// bars, sliders, tables, tab widgets, progress bars and tool bars.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "core/settings.h"
#include "gui/button_widget.h"
#include "gui/checkbox_widget.h"
#include "gui/image_widget.h"
#include "gui/label_widget.h"
#include "gui/progress_bar_widget.h"
#include "gui/slider_widget.h"
#include "gui/table_widget.h"
#include "gui/toolbar_widget.h"
#include "lua/lua_host.h"

#include <string>

namespace velm { namespace gui {

namespace {

using graphics::CFont;
using graphics::CImage;
// Ids, captions and label texts are all wide strings.
typedef std::wstring Text;

// Layers come in as unsigned numbers, so -1 and 4294967295 are one layer.
CButtonWidget* NewButton(const CImage& strip, CLabelWidgetPtrT label, const Text& id, unsigned layer, int mask) {
    // The label arrives as CLabelWidgetPtrT and is handed to the button unchanged. The strip image
    // is taken by const reference.
    return new CButtonWidget(strip, label, id, static_cast<int>(layer), mask);
}
// Returns the state as a plain int so scripts can compare it with the StateNormal to StateDisabled
// constants registered on the class.
int GetButtonStateInt(CButtonWidget& b) { return b.GetButtonState(); }

CLabelWidget* NewLabel(const CFont* font, const Text& text, const Text& id, unsigned layer, int mask) {
    return new CLabelWidget(font, text, id, static_cast<int>(layer), mask);
}

// The two image creators differ only in their first argument: an image id as text, or an image
// object.
CImageWidget* NewImageById(const Text& imageId, const Text& id, unsigned layer, int mask) {
    return new CImageWidget(imageId, id, static_cast<int>(layer), mask);
}
CImageWidget* NewImage(const CImage& image, const Text& id, unsigned layer, int mask) {
    return new CImageWidget(image, id, static_cast<int>(layer), mask);
}
// The const form returns a read-only image. The mutable form returns a reference into the widget,
// so script changes affect the widget's own image.
const CImage& GetImageConst(const CImageWidget& w) { return w.GetImage(); }
CImage& GetImage(CImageWidget& w) { return w.GetImage(); }

// The argument order is box image, check image, font, caption, id, layer, mask, and scripts must
// pass them in that order.
CCheckboxWidget* NewCheckbox(const CImage& box, const CImage& check, const CFont* font, const Text& caption,
                             const Text& id, unsigned layer, int mask) {
    return new CCheckboxWidget(box, check, font, caption, id, static_cast<int>(layer), mask);
}

// Four images (back, thumb, top, bottom), then the vertical flag, then id, layer and mask.
CScrollWidget* NewScroll(const CImage& back, const CImage& thumb, const CImage& top, const CImage& bottom,
                         bool vertical, const Text& id, unsigned layer, int mask) {
    return new CScrollWidget(back, thumb, top, bottom, vertical, id, static_cast<int>(layer), mask);
}

CSliderWidget* NewSlider(const CImage& back, const CImage& thumb, const Text& id, unsigned layer, int mask) {
    return new CSliderWidget(back, thumb, id, static_cast<int>(layer), mask);
}

CTableWidget* NewTable(const Text& id, unsigned layer, int mask) {
    return new CTableWidget(id, static_cast<int>(layer), mask);
}

CTabWidget* NewTab(const Text& id, unsigned layer, int mask) { return new CTabWidget(id, static_cast<int>(layer), mask); }
// The panel count is cast to unsigned before it reaches scripts.
unsigned EnumPanels(const CTabWidget& t) { return static_cast<unsigned>(t.EnumPanels()); }

CProgressBarWidget* NewProgressBar(const Text& id, unsigned layer, int mask) {
    return new CProgressBarWidget(id, static_cast<int>(layer), mask);
}

} // namespace

// Each widget kind is added with its pointer class through AddWidgetClass; the tool bar is added
// last as a bare class. Everything is inserted in one call.
void RegisterStandardWidgetScriptClasses(lua::CLua& host) {
    using script::AddWidgetClass;
    script::NamespaceDeclaration gui("gui");

    // Both creators take id, layer and mask after the image argument.
    AddWidgetClass<CImageWidget>(gui, "CImageWidget")
        .AddCreator(&NewImageById)
        .AddCreator(&NewImage)
        .AddMethod("SetImage", static_cast<void (CImageWidget::*)(const Text&)>(&CImageWidget::SetImage))
        .AddMethod("SetImage", static_cast<void (CImageWidget::*)(const CImage&)>(&CImageWidget::SetImage))
        .AddMethod("GetImage", &GetImageConst)
        .AddMethod("GetImage", &GetImage);

    // The no-argument creator gives the label the widget factory makes; the other creator takes
    // font, text, id, layer and mask.
    AddWidgetClass<CLabelWidget>(gui, "CLabelWidget")
        .AddCreator(&script::MakeDefault<CLabelWidget>)
        .AddCreator(&NewLabel)
        .AddMethod("ResizeToFitText", &CLabelWidget::ResizeToFitText)
        .AddMethod("SetText", &CLabelWidget::SetText)
        .AddMethod("GetText", &CLabelWidget::GetText)
        .AddMethod("SetJustifications", &CLabelWidget::SetJustifications)
        .AddMethod("SetFontScale", &CLabelWidget::SetFontScale)
        .AddMethod("SetMultiLine", &CLabelWidget::SetMultiLine);

    typedef CButtonWidget Button;
    // The four state constants are the values that GetButtonStateInt returns.
    AddWidgetClass<Button>(gui, "CButtonWidget")
        .AddConstant("StateNormal", Button::StateNormal)
        .AddConstant("StateOver", Button::StateOver)
        .AddConstant("StatePressed", Button::StatePressed)
        .AddConstant("StateDisabled", Button::StateDisabled)
        .AddCreator(&NewButton)
        .AddMethod("SetText", &Button::SetText)
        // States outside 0..3 are ignored by the button.
        .AddMethod("SetLabelColor", &Button::SetLabelColor)
        .AddMethod("GetButtonState", &Button::GetButtonState)
        .AddMethod("GetButtonStateInt", &GetButtonStateInt)
        .AddMethod("DisableButton", &Button::DisableButton)
        .AddMethod("OnButtonPressed", &Button::OnButtonPressed);

    // Only the full creator is bound, so a script must pass both images, a font and a caption.
    AddWidgetClass<CCheckboxWidget>(gui, "CCheckboxWidget")
        .AddCreator(&NewCheckbox)
        .AddMethod("Check", &CCheckboxWidget::Check)
        .AddMethod("IsChecked", &CCheckboxWidget::IsChecked)
        .AddMethod("SetUnspecifiedState", &CCheckboxWidget::SetUnspecifiedState)
        .AddMethod("OnCheckChanged", &CCheckboxWidget::OnCheckChanged);

    // Value, maximum and page size each have a setter and a getter. OnValueChanged is bound like
    // any other method.
    AddWidgetClass<CScrollWidget>(gui, "CScrollWidget")
        .AddCreator(&NewScroll)
        .AddMethod("SetValue", &CScrollWidget::SetValue)
        .AddMethod("GetValue", &CScrollWidget::GetValue)
        .AddMethod("SetMaxValue", &CScrollWidget::SetMaxValue)
        .AddMethod("GetMaxValue", &CScrollWidget::GetMaxValue)
        .AddMethod("SetPageSize", &CScrollWidget::SetPageSize)
        .AddMethod("GetPageSize", &CScrollWidget::GetPageSize)
        .AddMethod("OnValueChanged", &CScrollWidget::OnValueChanged);

    AddWidgetClass<CSliderWidget>(gui, "CSliderWidget")
        .AddCreator(&NewSlider)
        .AddMethod("SetValue", &CSliderWidget::SetValue)
        .AddMethod("GetValue", &CSliderWidget::GetValue)
        .AddMethod("OnValueChanged", &CSliderWidget::OnValueChanged);

    // Rows are loaded, fitted, selected and cleared through the widget; cells are reached with
    // GetCell.
    AddWidgetClass<CTableWidget>(gui, "CTableWidget")
        .AddCreator(&NewTable)
        .AddMethod("GetCell", &CTableWidget::GetCell)
        .AddMethod("LoadRow", &CTableWidget::LoadRow)
        .AddMethod("FitCells", &CTableWidget::FitCells)
        .AddMethod("GetCellsCount", &CTableWidget::GetCellsCount)
        .AddMethod("ClearTable", &CTableWidget::ClearTable)
        .AddMethod("SelectRow", &CTableWidget::SelectRow)
        .AddMethod("GetSelectedRow", &CTableWidget::GetSelectedRow);

    // GetPanelContent is bound for a panel index and for a panel name. Both are const members
    // returning a mutable CWidget*.
    AddWidgetClass<CTabWidget>(gui, "CTabWidget")
        .AddCreator(&NewTab)
        .AddMethod("EnumPanels", &EnumPanels)
        .AddMethod("SelectPanel", &CTabWidget::SelectPanel)
        .AddMethod("GetSelectedPanel", &CTabWidget::GetSelectedPanel)
        .AddMethod("GetPanelContent", static_cast<CWidget* (CTabWidget::*)(int) const>(&CTabWidget::GetPanelContent))
        .AddMethod("GetPanelContent",
                   static_cast<CWidget* (CTabWidget::*)(const Text&) const>(&CTabWidget::GetPanelContent));

    // Like the label, the progress bar has a no-argument creator and a full one.
    AddWidgetClass<CProgressBarWidget>(gui, "CProgressBarWidget")
        .AddCreator(&script::MakeDefault<CProgressBarWidget>)
        .AddCreator(&NewProgressBar)
        .AddMethod("SetImages", &CProgressBarWidget::SetImages)
        .AddMethod("SetValue", &CProgressBarWidget::SetValue);

    // Tool bars come from templates only: no constructor, no pointer class.
    gui.AddClass(mluabind::Class<CToolbarWidget>("CToolbarWidget").AddBase<CWidget>());

    // Inserts the finished declaration under velm after the last class is added.
    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
