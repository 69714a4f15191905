/*
 * Holds the one resource manager pointer that GetResourceManager returns; null until
 * SetResourceManager installs one.
 */
#include "game/game_resources.h"

namespace kesta {

namespace {
velm::core::CResourceManager* g_manager = nullptr;
}

velm::core::CResourceManager* GetResourceManager() { return g_manager; }

void SetResourceManager(velm::core::CResourceManager* manager) { g_manager = manager; }

} // namespace kesta
