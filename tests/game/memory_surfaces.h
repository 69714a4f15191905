#pragma once
// The game tests' surfaces: system memory, no device.
#include "support/memory_surfaces.h"

namespace gametest {

using MemorySurfaces = testsupport::MemorySurfaces;

} // namespace gametest
