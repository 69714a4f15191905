#pragma once
// Keeps every image, font and texture surface the program draws with: animated textures and
// fonts by id and the surfaces behind them, each image file loaded once; sound elements become
// sound types of the audio manager. Resource groups of the settings tree are loaded on the
// loader thread while the UI thread draws, so the tables take a lock.
#include <windows.h>

#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/image_readers.h"
#include "graphics/surface.h"
#include "misc/interned_string.h"

namespace velm { namespace sound { class CAudioManager; } }

namespace velm { namespace core {

class CSettingsGroup;

// Makes the Direct3D surfaces behind CSurface objects (the renderer, through the adapter in
// graphics/renderer_surfaces.h; tests give their own).
class ISurfaceFactory {
public:
    virtual bool CreateSurface(graphics::CSurface& surface, bool waitForDevice) = 0;
    virtual bool CreateSurfaceCopy(const graphics::CSurface& source, graphics::CSurface& target) = 0;
    virtual bool CreateSurfaceCopy(const graphics::CSurface& source, graphics::CSurface& target, unsigned width,
                                   unsigned height) = 0;

protected:
    virtual ~ISurfaceFactory() {}
};

class CResourceManager final : private graphics::ISurfaceOwner {
public:
    CResourceManager();
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    void SetSurfaceFactory(ISurfaceFactory* factory) { m_factory = factory; }
    // Where sound elements go (the application's audio manager); without one they are refused.
    void SetAudioManager(sound::CAudioManager* audio) { m_audio = audio; }
    sound::CAudioManager* GetAudioManager() const { return m_audio; }

    // Resource description groups.
    void LoadResources(const CSettingsGroup& group);
    void LoadResource(const CSettingsGroup& element);
    bool LoadImage(const CSettingsGroup& element, graphics::CAnimatedTexture& texture);
    void LoadAnimation(graphics::CAnimatedTexture& texture, const graphics::CTexture& tiles,
                       const CSettingsGroup& element);
    bool LoadFont(const CSettingsGroup& element, graphics::CFont& font);
    bool LoadSound(const CSettingsGroup& element);

    // Lookups.
    const graphics::CAnimatedTexture* GetTexture(const std::wstring& id) const;
    const graphics::CFont* GetFont(const std::wstring& id) const;
    graphics::CSurface* GetSurface(const std::wstring& path) const;
    const std::wstring& GetSurfacePath(const graphics::CSurface& surface) const;

    // Surfaces.
    graphics::CSurface* LoadSurface(const std::wstring& path, bool mipmaps, bool loadOnDemand);
    graphics::CSurface* AddSurface(unsigned width, unsigned height, int format, int flags);
    graphics::CSurface* CreateSurface(unsigned width, unsigned height, int format, bool mipmaps);
    graphics::CSurface* CreateSurfaceCopy(const graphics::CSurface& source);
    graphics::CSurface* CreateSurfaceCopy(const graphics::CSurface& source, unsigned width, unsigned height);
    bool CreateTextureCopy(const graphics::CAnimatedTexture& source, graphics::CAnimatedTexture& target);
    bool CopyImageToSurface(const graphics::ImageBuffer& image, graphics::CSurface& surface);

    // Removal and collection.
    void RemoveSurface(const std::wstring& path);
    void RemoveSurface(const graphics::CSurface* surface);
    void RemoveTexture(const std::wstring& id);
    void RemoveTexture(const graphics::CAnimatedTexture* texture);
    void RemoveFont(const std::wstring& id);
    void RemoveFont(const graphics::CFont* font);
    void CollectUnusedResources();
    void FreeUnusedSurfaces();

    // Device loss.
    void InvalidateSurfaces();
    void RestoreLostSurfaces();
    void RecreateSurfaces();
    void UnloadOnDemandSurfaces();
    void RestoreSurface(graphics::CSurface& surface);

    size_t GetSurfaceCount() const;
    size_t GetTextureCount() const;
    size_t GetFontCount() const;

private:
    // Held while a lookup or change of the tables runs; never while a surface is made,
    // because the renderer holds its own lock during a scene and looks textures up.
    class CLock {
    public:
        explicit CLock(const CResourceManager* m) : m_cs(&m->m_lock) { EnterCriticalSection(m_cs); }
        ~CLock() { LeaveCriticalSection(m_cs); }
        CLock(const CLock&) = delete;
        CLock& operator=(const CLock&) = delete;

    private:
        CRITICAL_SECTION* m_cs;
    };

    graphics::CSurface* LoadSurfaceKept(const std::wstring& path, bool mipmaps, bool loadOnDemand);
    // Appends a surface to the list (the lock held) and notes it for the next collection.
    graphics::CSurface* AppendSurface(int width, int height, int format, int flags);
    void SurfaceUnused(graphics::CSurface& surface) override;
    void Keep(graphics::CSurface* surface);
    void Release(graphics::CSurface* surface);
    std::vector<graphics::CSurface*> SurfaceSnapshot() const;
    static void RestoreHook(graphics::CSurface& surface);

    std::map<misc::CInternedString, graphics::CSurface*> m_surfacesByPath;
    std::map<misc::CInternedString, graphics::CAnimatedTexture> m_textures;
    std::map<misc::CInternedString, graphics::CFont> m_fonts;
    std::list<graphics::CSurface> m_surfaces;
    // A collection looks only at surfaces that were made or lost their last use since
    // the one before (and at those still kept), never at every surface.
    std::unordered_map<const graphics::CSurface*, std::list<graphics::CSurface>::iterator> m_index;
    std::unordered_map<const graphics::CSurface*, misc::CInternedString> m_pathOf;
    // Surfaces whose buffer was read back from the device to outlive its loss.
    std::unordered_set<const graphics::CSurface*> m_readBack;
    std::vector<graphics::CSurface*> m_unused;
    mutable CRITICAL_SECTION m_unusedLock;  // taken alone: uses go from any thread
    // Surfaces a thread is still filling or handing to a texture: not collected meanwhile.
    std::map<graphics::CSurface*, int> m_kept;
    ISurfaceFactory* m_factory = nullptr;
    sound::CAudioManager* m_audio = nullptr;
    mutable CRITICAL_SECTION m_lock;
};

}} // namespace velm::core
