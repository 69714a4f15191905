#pragma once
// velm.gui tests: the engine registrations on the host "main", with the
// geometry and graphics classes of the engine's own tables.
#include "bindings_fixture.h"

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/renderer.h"
#include "misc/geometry.h"

namespace bindingstest {

class GuiBindings : public BindingsCases {};

} // namespace bindingstest
