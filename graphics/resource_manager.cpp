/*
 * Keeps the program's surfaces, textures and fonts, loads them from settings groups, and carries
 * surfaces through device loss. Surfaces sit in one list with a pointer index, a path map with its
 * reverse, and hold counts (m_kept). One lock guards all of these, and a second guards the queue
 * of surfaces noted unused. Images are decoded into surfaces through m_factory and then cut into
 * animation frames; a font binds to an already loaded texture. CollectUnusedResources and
 * FreeUnusedSurfaces free surfaces that have no use and no hold, while InvalidateSurfaces and
 * RestoreLostSurfaces rebuild surfaces after a device loss, from buffers, read-back pixels or
 * files.
 */
#include "graphics/resource_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>

#include "core/log_client.h"
#include "core/settings.h"
#include "graphics/font_file.h"
#include "graphics/image.h"
#include "sound/audio_manager.h"

namespace velm { namespace core {

using graphics::CAnimatedTexture;
using graphics::CSurface;
using graphics::CTexture;
using graphics::ImageBuffer;

namespace {

// The manager the static RestoreHook forwards to; each constructor sets it, and only the
// destructor of the manager it names clears it.
CResourceManager* g_manager = nullptr;

CSubSystemLogClient& Log() { return GetCoreLog(); }

// Whole number from the whole text; an empty or malformed text gives the fallback.
int WholeNumber(const std::wstring& text, int fallback) {
    if (text.empty()) return fallback;
    wchar_t* end = nullptr;
    long v = std::wcstol(text.c_str(), &end, 10);
    while (end && *end && iswspace(*end)) ++end;
    // Trailing blanks are skipped, so "3 " gives 3, but "3x" gives the fallback.
    return (end && *end == 0) ? int(v) : fallback;
}

// Keeps empty pieces: "a,,b" gives three parts, and an empty text gives one empty part.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        parts.push_back(text.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos) break;
        start = p + 1;
    }
    return parts;
}

// Leading number of an entry, 0 when it has none.
float LeadingFloat(const std::wstring& s) { return float(std::wcstod(s.c_str(), nullptr)); }
int LeadingInt(const std::wstring& s) { return int(std::wcstol(s.c_str(), nullptr, 10)); }

// The first call returns the needed length including the terminator. The second fills the buffer
// and returns the length without it, which the resize trims to.
std::wstring WorkingDirectory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(n ? n : 1, L'\0');
    n = GetCurrentDirectoryW(DWORD(dir.size()), &dir[0]);
    dir.resize(n);
    return dir;
}

} // namespace

// Makes this manager the one the surface restore hook and CImage reach, and lets tiles use their
// surfaces again.
CResourceManager::CResourceManager() {
    InitializeCriticalSection(&m_lock);
    InitializeCriticalSection(&m_unusedLock);
    g_manager = this;
    CTexture::CTile::SetSurfacesGone(false);
    graphics::SetSurfaceRestoreHook(&CResourceManager::RestoreHook);
    graphics::CImage::SetResourceManager(this);
}

CResourceManager::~CResourceManager() {
    {
        CLock hold(this);
        // Fonts point into the textures, and the textures' tiles into the surfaces.
        m_fonts.clear();
        m_textures.clear();
        // Surfaces are released before the maps naming them are cleared, and the list itself is
        // freed last.
        for (auto& s : m_surfaces) s.Release();
        m_surfacesByPath.clear();
        m_pathOf.clear();
        m_readBack.clear();
        m_index.clear();
        m_surfaces.clear();
    }
    // Tiles that outlive the manager must not touch the freed surfaces.
    CTexture::CTile::SetSurfacesGone(true);
    // Only the manager still registered unhooks itself, so destroying an older manager leaves a
    // newer one's hooks in place.
    if (g_manager == this) {
        g_manager = nullptr;
        graphics::SetSurfaceRestoreHook(nullptr);
        graphics::CImage::SetResourceManager(nullptr);
    }
    DeleteCriticalSection(&m_unusedLock);
    DeleteCriticalSection(&m_lock);
}

// Static entry point for the surface code; does nothing when no manager exists.
void CResourceManager::RestoreHook(CSurface& surface) {
    if (g_manager) g_manager->RestoreSurface(surface);
}

// ------------------------------------------------------------ groups

void CResourceManager::LoadResources(const CSettingsGroup& group) {
    // Walks depth first: a child's own children load before the child itself, and every element is
    // tried as a resource.
    for (const auto& child : group.GetChildren()) {
        if (!child) continue;
        if (!child->GetChildren().empty()) LoadResources(*child);
        LoadResource(*child);
    }
}

void CResourceManager::LoadResource(const CSettingsGroup& element) {
    const std::wstring& id = element.GetValue(L"id");
    if (id.empty()) return;
    const std::wstring& tag = element.GetId();
    if (tag == L"image") {
        {
            CLock hold(this);
            // The id is checked under the lock, but the image loads without it, so file reading
            // does not block other lookups.
            if (m_textures.count(misc::CInternedString(id))) {
                Log().LogFormat(CLogClient::Warning, L"Texture \"%ls\" already loaded.", id.c_str());
                return;
            }
        }
        CAnimatedTexture texture;
        if (!LoadImage(element, texture)) return;
        CLock hold(this);
        // A second loader may have stored the id meanwhile: the first one stays.
        m_textures.emplace(misc::CInternedString(id), texture);
    } else if (tag == L"font") {
        {
            CLock hold(this);
            if (m_fonts.count(misc::CInternedString(id))) {
                Log().LogFormat(CLogClient::Warning, L"Font \"%ls\" already loaded.", id.c_str());
                return;
            }
        }
        graphics::CFont font;
        if (!LoadFont(element, font)) return;
        CLock hold(this);
        m_fonts.emplace(misc::CInternedString(id), font);
    } else if (tag == L"sound") {
        // A group loaded twice keeps the first definition, as images and fonts do.
        if (m_audio && m_audio->FindSoundType(id)) {
            Log().LogFormat(CLogClient::Warning, L"Sound \"%ls\" already loaded.", id.c_str());
            return;
        }
        LoadSound(element);
    }
}

// Reads the properties file, then binds the font to the texture named by its image value, which
// must already be loaded. If any step fails the caller stores nothing.
bool CResourceManager::LoadFont(const CSettingsGroup& element, graphics::CFont& font) {
    font.Id = element.GetValue(L"id");
    element.ReadColor(L"color", font.FontColor);
    // Logs "Cannot find '%s' font's properties file '%s'" itself.
    if (!graphics::LoadFontProperties(element.GetValue(L"file"), font)) return false;
    const std::wstring& image = element.GetValue(L"image");
    font.Texture = GetTexture(image);
    if (!font.Texture) {
        Log().LogFormat(CLogClient::Error, L"Cannot find '%ls' font's texture '%ls'", font.Id.c_str(), image.c_str());
        return false;
    }
    return font.BindGlyphs();
}

bool CResourceManager::LoadSound(const CSettingsGroup& element) {
    const std::wstring& id = element.GetValue(L"id");
    // Missing, empty (and malformed) numbers read as 0.
    auto whole = [&](const wchar_t* name) {
        int v = 0;
        element.ReadInt(name, v);
        return v;
    };
    auto decimal = [&](const wchar_t* name) {
        float v = 0;
        element.ReadFloat(name, v);
        return v;
    };
    // Every setting after AddSubject is applied only when the sound was added; each missing value
    // passes 0.
    if (!m_audio || !m_audio->AddSound(id, element.GetValue(L"group_template"), element.GetValue(L"file"),
                                       whole(L"max_concurrent_sound_play"))) {
        Log().LogFormat(CLogClient::Error, L"Cannot load sound '%ls'", id.c_str());
        return false;
    }
    m_audio->SetBalance(id, decimal(L"balance"), 0, 0);
    m_audio->SetVolume(id, decimal(L"volume"), 0, 0);
    m_audio->SetPriority(id, whole(L"priority"));
    m_audio->SetRepeatCount(id, whole(L"repeat"));
    m_audio->SetConcurrentPlayDelay(id, decimal(L"concurrent_sound_play_delay"));
    m_audio->SetSpeed(id, decimal(L"speed"));
    return true;
}

// Flags are matched as substrings of the parent group's text, so "mipmaps,load_on_demand" turns on
// both.
bool CResourceManager::LoadImage(const CSettingsGroup& element, CAnimatedTexture& texture) {
    bool mipmaps = false, onDemand = false;
    if (const CSettingsGroup* parent = element.GetParent()) {
        if (parent->GetId() == L"group") {
            const std::wstring& flags = parent->GetValue(L"flags");
            mipmaps = flags.find(L"mipmaps") != std::wstring::npos;
            onDemand = flags.find(L"load_on_demand") != std::wstring::npos;
        }
    }
    const std::wstring dir = WorkingDirectory() + L"\\";
    // Each surface is held until the frames are built, so collection cannot free it in between;
    // all holds go at the end.
    std::vector<CSurface*> kept;
    CTexture tiles;
    const std::wstring& file = element.GetValue(L"file");
    if (!file.empty()) {
        CSurface* s = LoadSurfaceKept(dir + file, mipmaps, onDemand);
        // A failing single file fails the whole image, while in the list form a failing file is
        // only skipped.
        if (!s) return false;
        kept.push_back(s);
        tiles = CTexture(s);
    } else {
        std::vector<CTexture::CTile> list;
        for (const auto& child : element.GetChildren()) {
            if (!child || child->GetId() != L"file") continue;
            CSurface* s = LoadSurfaceKept(dir + child->GetValue(L"path"), mipmaps, onDemand);
            if (!s) continue;
            kept.push_back(s);
            // The rect values read as pixel x, y, width and height within the file, and src_offset
            // gives where the piece sits in the texture, following the tile constructor's order.
            // Without a rect the whole surface is used; fields swscanf cannot read stay 0.
            int r[4] = {0, 0, s->GetWidth(), s->GetHeight()};
            if (child->IsValue(L"rect")) {
                r[0] = r[1] = r[2] = r[3] = 0;
                swscanf(child->GetValue(L"rect").c_str(), L"%i %i %i %i", &r[0], &r[1], &r[2], &r[3]);
            }
            int o[2] = {0, 0};
            if (child->IsValue(L"src_offset")) swscanf(child->GetValue(L"src_offset").c_str(), L"%i %i", &o[0], &o[1]);
            list.emplace_back(s, r[0], r[1], r[2], r[3], o[0], o[1]);
        }
        tiles = CTexture(list);
    }
    LoadAnimation(texture, tiles, element);
    for (CSurface* s : kept) Release(s);
    return true;
}

// Splits the texture into a cols × rows grid of equal frames, each built from the tile pieces
// inside it. Sizes round down: a 100×50 texture with 3 cols and 2 rows gives 33×25 frames, leaving
// the last pixel column out.
void CResourceManager::LoadAnimation(CAnimatedTexture& texture, const CTexture& tiles, const CSettingsGroup& element) {
    int cols = WholeNumber(element.GetValue(L"cols"), 1);
    int rows = WholeNumber(element.GetValue(L"rows"), 1);
    if (cols <= 0) cols = 1;
    if (rows <= 0) rows = 1;
    const misc::Rect<int>& whole = tiles.GetRect();
    const int fw = whole.Width / cols, fh = whole.Height / rows;
    texture.Width = fw;
    texture.Height = fh;
    texture.Frames.clear();
    texture.FrameMap.clear();
    texture.Once = false;
    texture.AnimTime = 0;
    const std::wstring& animType = element.GetValue(L"anim_type");
    // A 1×1 grid or anim_type none gives one frame holding all the tiles, with an empty frame map.
    if ((cols == 1 && rows == 1) || animType == L"none") {
        texture.Frames.resize(1);
        texture.Frames[0].Texture = tiles;
        return;
    }
    const int n = cols * rows;
    std::vector<std::wstring> delays = SplitAt(element.GetValue(L"frame_delay"), L',');
    // Trimmed to one delay per frame, or padded by repeating the last: for 4 frames "100,50"
    // becomes 100,50,50,50. An empty frame_delay yields one empty entry, which reads as 0 for
    // every frame.
    if (delays.size() > size_t(n)) delays.resize(n);
    while (delays.size() < size_t(n)) delays.push_back(delays.empty() ? L"0" : delays.back());

    const std::wstring& mapText = element.GetValue(L"frame_map");
    if (!mapText.empty()) {
        for (const auto& e : SplitAt(mapText, L',')) {
            // Each entry's leading number picks a frame. An entry outside 0..n-1 is logged and
            // dropped, and a non-numeric one reads as frame 0.
            int f = LeadingInt(e);
            if (f < 0 || f >= n) {
                Log().LogFormat(CLogClient::Warning, L"Image \"%ls\": frame map entry %d names no frame, dropped.",
                                element.GetValue(L"id").c_str(), f);
                continue;
            }
            texture.FrameMap.push_back(f);
        }
    } else {
        for (int i = 0; i < n; ++i) texture.FrameMap.push_back(i);
    }
    // once only sets the flag; backward and pingpong apply to the other types, wherever their word
    // appears in the type.
    if (animType == L"once") {
        texture.Once = true;
    } else {
        if (animType.find(L"backward") != std::wstring::npos) std::reverse(texture.FrameMap.begin(), texture.FrameMap.end());
        if (animType.find(L"pingpong") != std::wstring::npos && texture.FrameMap.size() > 2) {
            std::vector<int>& m = texture.FrameMap;
            // Appends the inner frames in reverse, so 0,1,2,3 becomes 0,1,2,3,2,1, and looping
            // back to 0 shows no end frame twice.
            for (size_t i = m.size() - 2; i >= 1; --i) m.push_back(m[i]);
        }
    }
    texture.Frames.resize(n);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Frames run row by row: index r * cols + c sits at (c * fw, r * fh).
            const misc::Rect<int> frame(c * fw, r * fh, fw, fh);
            CAnimatedTexture::CFrame& f = texture.Frames[r * cols + c];
            std::vector<CTexture::CTile>& out = f.Texture.GetTiles();
            for (const auto& t : tiles.GetTiles()) {
                misc::Rect<int> tr(t.X, t.Y, t.Width, t.Height);
                misc::Rect<int> in = tr.GetIntersection(frame);
                if (in.Width <= 0 || in.Height <= 0) continue;
                // The pixel origin moves by how far the clip starts inside the tile, and the
                // position becomes relative to the frame. A tile at X=0 and width 64, clipped to a
                // frame at X=32 and width 32, gives PixelX+32 and X=0.
                out.emplace_back(t.GetSurface(), t.PixelX + (in.X - t.X), t.PixelY + (in.Y - t.Y), in.Width,
                                 in.Height, in.X - frame.X, in.Y - frame.Y);
            }
            f.Texture.SetRect(misc::Rect<int>(0, 0, fw, fh));
            f.Texture.UpdateTexCoords();
            // Delays follow grid order, not frame-map order.
            f.Duration = LeadingFloat(delays[r * cols + c]);
        }
    texture.UpdateAnimTime();
}

// ------------------------------------------------------------ lookups

const CAnimatedTexture* CResourceManager::GetTexture(const std::wstring& id) const {
    CLock hold(this);
    auto it = m_textures.find(misc::CInternedString(id));
    return it == m_textures.end() ? nullptr : &it->second;
}

const graphics::CFont* CResourceManager::GetFont(const std::wstring& id) const {
    CLock hold(this);
    auto it = m_fonts.find(misc::CInternedString(id));
    return it == m_fonts.end() ? nullptr : &it->second;
}

CSurface* CResourceManager::GetSurface(const std::wstring& path) const {
    CLock hold(this);
    auto it = m_surfacesByPath.find(misc::CInternedString(path));
    return it == m_surfacesByPath.end() ? nullptr : it->second;
}

const std::wstring& CResourceManager::GetSurfacePath(const CSurface& surface) const {
    static const std::wstring empty;
    CLock hold(this);
    // By identity: surfaces without a DirectDraw surface would all look alike.
    for (const auto& e : m_surfacesByPath)
        if (e.second == &surface) return e.first.GetString();
    return empty;
}

size_t CResourceManager::GetSurfaceCount() const {
    CLock hold(this);
    return m_surfaces.size();
}

size_t CResourceManager::GetTextureCount() const {
    CLock hold(this);
    return m_textures.size();
}

size_t CResourceManager::GetFontCount() const {
    CLock hold(this);
    return m_fonts.size();
}

// Copies the pointers under the lock so each surface can then be worked on without holding it.
std::vector<CSurface*> CResourceManager::SurfaceSnapshot() const {
    CLock hold(this);
    std::vector<CSurface*> all;
    for (auto& s : m_surfaces) all.push_back(const_cast<CSurface*>(&s));
    return all;
}

void CResourceManager::Keep(CSurface* surface) {
    CLock hold(this);
    ++m_kept[surface];
}

void CResourceManager::Release(CSurface* surface) {
    CLock hold(this);
    auto it = m_kept.find(surface);
    // Releasing a surface with no hold does nothing. The entry goes when its count reaches 0, so
    // two Keeps need two Releases.
    if (it != m_kept.end() && --it->second <= 0) m_kept.erase(it);
}

// ------------------------------------------------------------ surfaces

CSurface* CResourceManager::AddSurface(unsigned width, unsigned height, int format, int flags) {
    CLock hold(this);
    return AppendSurface(int(width), int(height), format, flags);
}

// Called with the lock held. m_index maps each surface to its position in m_surfaces so it can be
// erased without a search.
CSurface* CResourceManager::AppendSurface(int width, int height, int format, int flags) {
    m_surfaces.emplace_back(width, height, format, flags);
    CSurface* s = &m_surfaces.back();
    s->SetOwner(this);
    m_index[s] = std::prev(m_surfaces.end());
    SurfaceUnused(*s);  // unused until a tile takes it
    return s;
}

// Has its own lock, so it can run while the main lock is held, as in AppendSurface.
void CResourceManager::SurfaceUnused(CSurface& surface) {
    EnterCriticalSection(&m_unusedLock);
    m_unused.push_back(&surface);
    LeaveCriticalSection(&m_unusedLock);
}

CSurface* CResourceManager::LoadSurface(const std::wstring& path, bool mipmaps, bool loadOnDemand) {
    CSurface* s = LoadSurfaceKept(path, mipmaps, loadOnDemand);
    if (s) Release(s);
    return s;
}

// As LoadSurface, and the surface is kept from collection until Release.
CSurface* CResourceManager::LoadSurfaceKept(const std::wstring& path, bool mipmaps, bool loadOnDemand) {
    {
        CLock hold(this);
        auto it = m_surfacesByPath.find(misc::CInternedString(path));
        if (it != m_surfacesByPath.end()) {
            CSurface* s = it->second;
            // A cached surface comes back as first loaded; a differing mipmap or on-demand request
            // only logs a warning.
            if (mipmaps && s->GetMipLevels() == 0)
                Log().LogFormat(CLogClient::Warning,
                                L"Surface '%ls' was load without mipmaps first, asked to load with them next",
                                path.c_str());
            else if (loadOnDemand && !(s->GetFlags() & CSurface::FlagLoadOnDemand))
                Log().LogFormat(CLogClient::Warning,
                                L"Surface '%ls' was load without 'load_on_demand' first, asked to load with it next",
                                path.c_str());
            ++m_kept[s];
            return s;
        }
    }
    // On-demand surfaces start with FlagNotLoaded and no device surface; only the file's size is
    // read now.
    const int flags = (mipmaps ? CSurface::FlagMipmaps : 0) |
                      (loadOnDemand ? CSurface::FlagLoadOnDemand | CSurface::FlagNotLoaded : 0);
    if (loadOnDemand) {
        int w = 0, h = 0;
        if (!graphics::GetImageFileSize(path, &w, &h) || w <= 0 || h <= 0) return nullptr;
        CLock hold(this);
        CSurface* s = AppendSurface(w, h, int(CSurface::PF_A8R8G8B8), flags);
        Log().LogFormat(CLogClient::Trace, L"Load surface '%ls' on demand, size %ix%i.", path.c_str(), w, h);
        // Registered at once, whereas the eager branch names its surface only after the pixels
        // reach the device.
        m_surfacesByPath[misc::CInternedString(path)] = s;
        m_pathOf[s] = misc::CInternedString(path);
        ++m_kept[s];
        return s;
    }
    // Decoding and surface creation run without the lock: the UI thread keeps drawing.
    ImageBuffer image;
    if (!graphics::LoadImageFile(path, true, &image)) return nullptr;
    CSurface* s;
    {
        CLock hold(this);
        s = AppendSurface(image.width, image.height, int(CSurface::PF_A8R8G8B8), flags);
        // The hold comes with the append, so collection cannot free the surface while it is filled
        // outside the lock.
        ++m_kept[s];
    }
    // On failure the hold is released and the surface stays queued as unused, to be freed later.
    bool ok = m_factory && m_factory->CreateSurface(*s, true) && s->PeekDirectDrawSurface();
    if (ok) {
        // The decoded pixels already have the surface's size: they serve as its buffer.
        s->AdoptBuffer(image.pixels);
        image.pixels = nullptr;
        s->CommitBits();
        // File-backed surfaces keep no pixels in memory; RestoreLostSurfaces reloads them from
        // their path.
        s->DropBuffer();
    }
    image.Free();
    if (!ok) {
        Log().LogFormat(CLogClient::Error, L"Cannot load surface '%ls'", path.c_str());
        Release(s);
        return nullptr;
    }
    CLock hold(this);
    m_surfacesByPath[misc::CInternedString(path)] = s;
    m_pathOf[s] = misc::CInternedString(path);
    return s;
}

// Writes into the surface's own buffer, or into a temporary one that is dropped after the commit.
// Fails without a device surface or either pixel buffer.
bool CResourceManager::CopyImageToSurface(const ImageBuffer& image, CSurface& surface) {
    if (!surface.PeekDirectDrawSurface()) return false;
    const bool temporary = !surface.HasBuffer();
    if (temporary) surface.CreateBuffer();
    uint32_t* dst = surface.GetBuffer();
    if (!dst || !image.pixels) {
        if (temporary) surface.DropBuffer();
        return false;
    }
    // Only the part both share: a file changed on disk may no longer have the surface's size.
    const int w = std::min(image.width, surface.GetWidth()), h = std::min(image.height, surface.GetHeight());
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + size_t(y) * surface.GetWidth(), image.pixels + size_t(y) * image.width, size_t(w) * 4);
    surface.CommitBits();
    if (temporary) surface.DropBuffer();
    return true;
}

// On failure the added surface stays in the list, unused and unheld, for FreeUnusedSurfaces to
// remove; the caller gets null.
CSurface* CResourceManager::CreateSurface(unsigned width, unsigned height, int format, bool mipmaps) {
    CSurface* s = AddSurface(width, height, format, mipmaps ? CSurface::FlagMipmaps : 0);
    if (!m_factory || !m_factory->CreateSurface(*s, false)) return nullptr;
    return s;
}

CSurface* CResourceManager::CreateSurfaceCopy(const CSurface& source) {
    CSurface* s = AddSurface(source.GetWidth(), source.GetHeight(), source.GetFormat(), source.GetFlags());
    if (!m_factory || !m_factory->CreateSurfaceCopy(source, *s)) return nullptr;
    return s;
}

CSurface* CResourceManager::CreateSurfaceCopy(const CSurface& source, unsigned width, unsigned height) {
    CSurface* s = AddSurface(width, height, source.GetFormat(), source.GetFlags());
    if (!m_factory || !m_factory->CreateSurfaceCopy(source, *s, width, height)) return nullptr;
    return s;
}

// Copies the texture, then gives each tile a copy of its surface; tiles sharing a surface share
// one copy through the copies map. The result is true whether or not each copy was filled.
bool CResourceManager::CreateTextureCopy(const CAnimatedTexture& source, CAnimatedTexture& target) {
    target = source;
    std::map<CSurface*, CSurface*> copies;
    for (size_t f = 0; f < source.Frames.size() && f < target.Frames.size(); ++f) {
        const CTexture& from = source.Frames[f].Texture;
        CTexture& to = target.Frames[f].Texture;
        for (unsigned t = 0; t < from.GetTileCount() && t < to.GetTileCount(); ++t) {
            CSurface* original = from.GetTileSurface(t);
            if (!original) continue;
            CSurface*& copy = copies[original];
            if (!copy) {
                copy = AddSurface(original->GetWidth(), original->GetHeight(), original->GetFormat(),
                                  original->GetFlags());
                if (m_factory) m_factory->CreateSurfaceCopy(*original, *copy);
            }
            to.GetTile(t)->SetSurface(copy);
        }
    }
    return true;
}

// ------------------------------------------------------------ removal

void CResourceManager::RemoveSurface(const std::wstring& path) {
    CLock hold(this);
    auto it = m_surfacesByPath.find(misc::CInternedString(path));
    if (it == m_surfacesByPath.end()) return;
    m_pathOf.erase(it->second);
    m_surfacesByPath.erase(it);
}

void CResourceManager::RemoveSurface(const CSurface* surface) {
    CLock hold(this);
    for (auto it = m_surfacesByPath.begin(); it != m_surfacesByPath.end(); ++it)
        if (it->second == surface) {
            m_pathOf.erase(it->second);
            m_surfacesByPath.erase(it);
            return;
        }
}

void CResourceManager::RemoveTexture(const std::wstring& id) {
    CLock hold(this);
    m_textures.erase(misc::CInternedString(id));
}

void CResourceManager::RemoveTexture(const CAnimatedTexture* texture) {
    CLock hold(this);
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it)
        if (&it->second == texture) {
            m_textures.erase(it);
            return;
        }
}

void CResourceManager::RemoveFont(const std::wstring& id) {
    CLock hold(this);
    m_fonts.erase(misc::CInternedString(id));
}

void CResourceManager::RemoveFont(const graphics::CFont* font) {
    CLock hold(this);
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it)
        if (&it->second == font) {
            m_fonts.erase(it);
            return;
        }
}

// First drops the path of each named surface with no use and no hold, then frees the queued unused
// surfaces.
void CResourceManager::CollectUnusedResources() {
    {
        CLock hold(this);
        for (auto it = m_surfacesByPath.begin(); it != m_surfacesByPath.end();) {
            if (it->second->GetUseCount() == 0 && !m_kept.count(it->second)) {
                Log().LogFormat(CLogClient::Trace, L"Collecting unused surface \"%ls\"", it->first.c_str());
                m_pathOf.erase(it->second);
                it = m_surfacesByPath.erase(it);
            } else {
                ++it;
            }
        }
    }
    FreeUnusedSurfaces();
}

// Takes the whole queue under its own lock, then frees each listed surface that is unused and
// unheld; held ones go back on the queue for a later pass.
void CResourceManager::FreeUnusedSurfaces() {
    std::vector<CSurface*> candidates;
    EnterCriticalSection(&m_unusedLock);
    candidates.swap(m_unused);
    LeaveCriticalSection(&m_unusedLock);
    std::vector<CSurface*> stillKept;
    {
        CLock hold(this);
        for (CSurface* s : candidates) {
            auto at = m_index.find(s);
            // Freed already (noted twice), or in use again: a later loss of its last use notes it anew.
            if (at == m_index.end() || s->GetUseCount() != 0) continue;
            if (m_kept.count(s)) {
                stillKept.push_back(s);
                continue;
            }
            // A path entry still naming it (removed with RemoveSurface by pointer) must go too.
            auto path = m_pathOf.find(s);
            if (path != m_pathOf.end()) {
                auto entry = m_surfacesByPath.find(path->second);
                if (entry != m_surfacesByPath.end() && entry->second == s) m_surfacesByPath.erase(entry);
                m_pathOf.erase(path);
            }
            m_readBack.erase(s);
            // The surface object ends here, erased at its stored list position.
            m_surfaces.erase(at->second);
            m_index.erase(at);
        }
    }
    if (stillKept.empty()) return;
    EnterCriticalSection(&m_unusedLock);
    m_unused.insert(m_unused.end(), stillKept.begin(), stillKept.end());
    LeaveCriticalSection(&m_unusedLock);
}

// ------------------------------------------------------------ device loss

void CResourceManager::InvalidateSurfaces() {
    const std::vector<CSurface*> all = SurfaceSnapshot();
    // A surface made in memory whose pixels went after the upload (the piece sheets) lives
    // only on the device: read it back first, or the restore would leave it blank.
    for (CSurface* s : all) {
        // Skips surfaces that keep pixels in memory and those with no device surface to read.
        if (s->HasBuffer() || !s->PeekDirectDrawSurface()) continue;
        if (s->GetFlags() & (CSurface::FlagLoadOnDemand | CSurface::FlagNotLoaded)) continue;
        {
            CLock hold(this);
            if (m_pathOf.count(s)) continue;  // its file fills it again
        }
        // Marked in m_readBack so RestoreLostSurfaces drops this buffer again once the surface is
        // back.
        s->CreateBuffer();
        if (!s->HasBuffer()) continue;
        s->LoadBuffer();
        CLock hold(this);
        m_readBack.insert(s);
    }
    // Device surfaces go only after all read-backs have finished.
    for (CSurface* s : all) s->ReleaseDirectDrawSurface();
}

// Order matters: first recreate surfaces and upload the buffers they hold, then refill path-backed
// surfaces without buffers from their files, then drop read-back buffers.
void CResourceManager::RestoreLostSurfaces() {
    RecreateSurfaces();
    std::vector<std::pair<std::wstring, CSurface*>> files;
    {
        CLock hold(this);
        for (const auto& e : m_surfacesByPath)
            if (!e.second->HasBuffer() && !(e.second->GetFlags() & CSurface::FlagNotLoaded))
                files.emplace_back(e.first.GetString(), e.second);
    }
    for (const auto& f : files) {
        ImageBuffer image;
        if (graphics::LoadImageFile(f.first, true, &image)) CopyImageToSurface(image, *f.second);
        image.Free();
    }
    // Buffers read back only to outlive the loss go again once their surface is back.
    for (CSurface* s : SurfaceSnapshot()) {
        {
            CLock hold(this);
            auto at = m_readBack.find(s);
            // A read-back surface that did not come back keeps its buffer and its mark for a later
            // try.
            if (at == m_readBack.end() || !s->IsValid()) continue;
            m_readBack.erase(at);
        }
        s->DropBuffer();
    }
}

// Gives each loaded surface a device surface again if it lacks one, and uploads its buffer if it
// has one; on-demand surfaces not yet loaded are skipped.
void CResourceManager::RecreateSurfaces() {
    for (CSurface* s : SurfaceSnapshot()) {
        if (s->GetFlags() & CSurface::FlagNotLoaded) continue;
        if (!s->PeekDirectDrawSurface() && (!m_factory || !m_factory->CreateSurface(*s, false))) continue;
        if (s->HasBuffer()) s->CommitBits();
    }
}

void CResourceManager::UnloadOnDemandSurfaces() {
    for (CSurface* s : SurfaceSnapshot())
        if (s->GetFlags() & CSurface::FlagLoadOnDemand) s->Unload();
}

// Restores one surface: recreate it, upload its buffer if held, or else reload from the path found
// by scanning the path map. A surface with neither buffer nor path stays blank.
void CResourceManager::RestoreSurface(CSurface& surface) {
    if (!surface.PeekDirectDrawSurface() && m_factory) m_factory->CreateSurface(surface, false);
    if (surface.PeekDirectDrawSurface() && surface.HasBuffer()) surface.CommitBits();
    if (surface.HasBuffer()) return;
    std::wstring path;
    {
        CLock hold(this);
        for (const auto& e : m_surfacesByPath)
            if (e.second == &surface) {
                path = e.first.GetString();
                break;
            }
    }
    if (path.empty()) return;
    ImageBuffer image;
    if (graphics::LoadImageFile(path, true, &image)) CopyImageToSurface(image, surface);
    image.Free();
    Log().LogFormat(CLogClient::Trace, L"Restoring surface \"%ls\"", path.c_str());
}

}} // namespace velm::core
