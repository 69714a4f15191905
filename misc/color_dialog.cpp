// The system colour chooser, kept apart from the other helpers for its geometry dependency.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "misc/geometry.h"
#include "misc/utils.h"
#include "platform/error_report.h"

namespace velm { namespace misc {

namespace {
// The user's custom colours, kept for the whole run.
COLORREF g_customColors[16] = {0};
}

velm::graphics::Color ShowColorDialog(const velm::graphics::Color& color)
{
    // A modal dialog would block a headless run for good.
    if (velm::platform::IsHeadless()) return color;
    CHOOSECOLORW choose;
    std::memset(&choose, 0, sizeof(choose));
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = GetMainWindowHandle();
    choose.lpCustColors = g_customColors;
    choose.Flags = CC_ANYCOLOR;
    if (!ChooseColorW(&choose)) return color;
    return velm::graphics::Color(GetRValue(choose.rgbResult), GetGValue(choose.rgbResult), GetBValue(choose.rgbResult),
                                 color.Alpha);
}

}} // namespace velm::misc
