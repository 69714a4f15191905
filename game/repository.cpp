#include "game/repository.h"

#include "game/game_services.h"
#include "misc/utils.h"

namespace kesta {

namespace {
CRepository* g_repository = nullptr;
} // namespace

std::wstring CProfile::GetFolderPath() const { return velm::misc::AppendPath(GetSavesFolder(), m_folderName); }

CRepository* GetRepository() { return g_repository; }
void SetRepository(CRepository* repository) { g_repository = repository; }

CProfilePtr GetCurrentProfile() {
    CRepository* repository = GetRepository();
    return repository ? repository->ProfileManager.GetCurrentProfile() : CProfilePtr();
}

} // namespace kesta
