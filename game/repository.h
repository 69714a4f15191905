#pragma once
// The player's records as the puzzle core sees them: the profiles and which one
// is current. A profile here is only its folder name; the game shell grows it.
#include <boost/intrusive_ptr.hpp>

#include <string>

#include "misc/ref_counted.h"

namespace kesta {

class CProfile : public velm::misc::CRefCountedObj {
public:
    explicit CProfile(const std::wstring& folderName) : m_folderName(folderName) {}

    const std::wstring& GetFolderName() const { return m_folderName; }
    // The saves folder joined with the profile's folder name (not created here).
    std::wstring GetFolderPath() const;

private:
    std::wstring m_folderName;
};

typedef boost::intrusive_ptr<CProfile> CProfilePtr;

class CProfileManager {
public:
    // Null when no profile is current.
    CProfilePtr GetCurrentProfile() const { return m_current; }
    void SetCurrentProfile(const CProfilePtr& profile) { m_current = profile; }

private:
    CProfilePtr m_current;
};

class CRepository {
public:
    CProfileManager ProfileManager;
};

// The game's repository; null until the game (or a test) installs one.
CRepository* GetRepository();
void SetRepository(CRepository* repository);

// The current profile of the installed repository, or null.
CProfilePtr GetCurrentProfile();

} // namespace kesta
