#pragma once
// The resource manager the game's puzzle code makes its surfaces with: the
// application installs its own at start-up; tests and tools install theirs.
namespace velm { namespace core { class CResourceManager; } }

namespace kesta {

// Null until one is installed.
velm::core::CResourceManager* GetResourceManager();
void SetResourceManager(velm::core::CResourceManager* manager);

} // namespace kesta
