#include "game/game_widgets.h"

#include "game/fixed_table_widget.h"
#include "game/icon_panel_widget.h"
#include "game/image_toolbar_widget.h"
#include "game/sizing_widgets.h"

namespace kesta {

void RegisterGameWidgets() {
    // Each returns false once registered: the first registration stands.
    RegisterSizingWidgets();
    RegisterFixedTableWidget();
    RegisterImageToolbarWidget();
    RegisterMacOsPanelWidget();
}

} // namespace kesta
