/*
 * Builds an animation clip from a settings element and draws it. Loading reads the clip's
 * rectangle, makes one path object per "path" child, then creates image, particle, nested clip and
 * text objects, which find their paths by id through a resolver over this clip's own path list. A
 * stack of the ids being loaded stops a clip that contains itself. An update-depth counter lets
 * only the outermost Update ask the library to reload changed files. Each clip registers with the
 * library when made and unregisters when destroyed, and a copy clones the objects and rebinds them
 * to its own paths.
 */
#include "misc/anim/clip.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/log_client.h"
#include "core/settings.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_view_object.h"
#include "misc/anim/image_object.h"
#include "misc/anim/particle_object.h"
#include "misc/anim/text_object.h"
#include "misc/utils.h"

namespace velm { namespace misc { namespace anim {

namespace {

// Ids of the clips being loaded, outermost first: a clip met again inside itself stops there.
std::vector<std::wstring>& LoadingIds() {
    // Function-local static, so the stack exists before the first Load uses it.
    static std::vector<std::wstring> ids;
    return ids;
}

// Pushes on construction and pops on destruction, so the stack unwinds on every way out of Load.
// It pushes even an empty id or one that was found to contain itself.
class CLoadingId {
public:
    explicit CLoadingId(const std::wstring& id) { LoadingIds().push_back(id); }
    ~CLoadingId() { LoadingIds().pop_back(); }
    CLoadingId(const CLoadingId&) = delete;
    CLoadingId& operator=(const CLoadingId&) = delete;
};

// How many clip updates are running: only the outermost reloads changed files.
int g_updateDepth = 0;

// Scoped counter: any Update that starts while another is running sees a depth above zero and
// skips the file check.
class CUpdateDepth {
public:
    CUpdateDepth() { ++g_updateDepth; }
    ~CUpdateDepth() { --g_updateDepth; }
    CUpdateDepth(const CUpdateDepth&) = delete;
    CUpdateDepth& operator=(const CUpdateDepth&) = delete;
};

// Finds a path by id among the clip's paths, comparing the narrow form of the id. The first match
// wins and an empty id gives null. Resolution happens during loading, so only paths already loaded
// carry their file ids.
class CPathResolver : public CClipObject::LoadPathHelper {
public:
    explicit CPathResolver(std::list<CPathObject>& paths) : m_paths(paths) {}
    CPathObject* Resolve(const std::wstring& id) const override {
        if (id.empty()) return nullptr;
        const std::string narrow = WideToAnsi(id);
        for (CPathObject& p : m_paths)
            if (p.GetId() == narrow) return &p;
        return nullptr;
    }

private:
    // A std::list, so the addresses handed to objects stay valid as more paths are added.
    std::list<CPathObject>& m_paths;
};

} // namespace

// Registration gives the clip a serial that Reload uses to tell it from a later clip at the same
// address.
CClip::CClip() { CClipLibrary::Instance().AddClip(this); }

// Copies the paths and clones every object. At first both still point at the source's paths, so
// they are rebound below.
CClip::CClip(const CClip& o)
    : m_paths(o.m_paths), m_rect(o.m_rect), m_pos(o.m_pos), m_size(o.m_size), m_angle(o.m_angle), m_color(o.m_color),
      m_additive(o.m_additive), m_flipFlags(o.m_flipFlags) {
    CClipLibrary::Instance().AddClip(this);
    m_objects.reserve(o.m_objects.size());
    for (const CClipObject* object : o.m_objects) m_objects.push_back(object->Clone());
    // Copies follow the copy's own paths, not the source's, which may go first.
    auto rebind = [&](CClipObject& object) {
        const CPathObject* path = object.GetPath();
        if (!path) return;
        auto mine = m_paths.begin();
        // Walks both path lists in step, because the copy's list has the source's order and size.
        // The object is moved to the path at the same position. An object whose path is not in the
        // source's list keeps it.
        for (auto theirs = o.m_paths.begin(); theirs != o.m_paths.end(); ++theirs, ++mine) {
            if (&*theirs == path) {
                object.RebindPath(&*mine);
                return;
            }
        }
    };
    for (CClipObject* object : m_objects) rebind(*object);
    for (CPathObject& path : m_paths) rebind(path);
}

// Empties the clip first, then unregisters it.
CClip::~CClip() {
    Clear();
    CClipLibrary::Instance().RemoveClip(this);
}

// Objects are deleted before the paths are cleared, so objects that follow a path can remove
// themselves as followers while it still exists.
void CClip::Clear() {
    for (CClipObject* object : m_objects) delete object;
    m_objects.clear();
    m_paths.clear();
}

void CClip::Load(const std::string& id, bool resetTransform) {
    Load(CClipLibrary::Instance().GetClip(id), resetTransform);
}

void CClip::Load(const core::CSettingsGroup& element, bool resetTransform) {
    const core::CSettingsGroup* clip = &element;
    const std::wstring id = element.GetValue(L"id");
    // Only an id already on the loading stack counts as self-containing. An empty id never does.
    if (!id.empty() && std::find(LoadingIds().begin(), LoadingIds().end(), id) != LoadingIds().end()) {
        core::GetMiscLog().LogFormat(core::CLogClient::Warning, L"Clip \"%ls\" contains itself; loaded empty",
                                     id.c_str());
        clip = &core::CSettingsGroup::GetEmpty();
    }
    // The guard lives until Load returns, so nested clip objects loaded below see this id on the
    // stack.
    CLoadingId loading(id);

    Clear();
    // The id registered here is the one Reload uses to load this clip again.
    CClipLibrary::Instance().SetClipId(this, clip->GetValue(L"id"));
    clip->ReadFloat(L"x", m_rect.X);
    clip->ReadFloat(L"y", m_rect.Y);
    clip->ReadFloat(L"w", m_rect.Width);
    clip->ReadFloat(L"h", m_rect.Height);

    // Every path is created before any child loads, so the paths can be loaded in file order while
    // objects take their addresses.
    const unsigned pathCount = clip->EnumChildren(L"path");
    for (unsigned i = 0; i < pathCount; ++i) m_paths.emplace_back();
    m_objects.reserve(clip->EnumChildren(L"") - pathCount);
    CPathResolver resolver(m_paths);
    auto nextPath = m_paths.begin();
    // A single pass in document order. Each "path" element loads into the next path made above,
    // and unknown tags are skipped.
    for (const core::CSettingsGroup* child = clip->GetFirstChildRef(); child; child = child->GetNextSiblingRef()) {
        const std::wstring& tag = child->GetId();
        if (tag == L"path") {
            (nextPath++)->Load(*child, resolver);
            continue;
        }
        CClipObject* object = nullptr;
        if (tag == L"image") object = new CImageObject("");
        else if (tag == L"particle") object = new CParticleObject("");
        else if (tag == L"clip") object = new CClipViewObject();
        else if (tag == L"text") object = new CTextObject();
        if (!object) continue;
        object->Load(*child, resolver);
        m_objects.push_back(object);
    }

    // Setting the size to the rectangle's size makes the draw scale 1. Reload passes false, so a
    // transform set by the user survives a file reload.
    if (resetTransform) {
        m_pos = Vector<float>(0, 0);
        m_size = Vector<float>(m_rect.Width, m_rect.Height);
        m_angle = 0;
        m_color = graphics::Color(255, 255, 255, 255);
        m_additive = false;
        m_flipFlags = 0;
    }
    // Objects are started in reverse order, last object first.
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) (*it)->Play();
}

void CClip::Update() {
    // Only at depth zero are the files checked. Reload then reloads every live clip, this one
    // included.
    if (g_updateDepth == 0) {
        CClipLibrary& library = CClipLibrary::Instance();
        if (library.IsFilesChanged()) library.Reload();
    }
    // Raised after the file check, so updates nested inside this loop do not check or reload.
    CUpdateDepth depth;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CClipObject* object = m_objects[i];
        object->Update();
        const int t = object->GetTime();
        // State is applied only when the time moved, so an unchanged time neither re-applies it
        // nor replays sounds.
        if (t != object->GetLastAppliedTime()) object->ApplyTime(t);
    }
}

bool CClip::GetDrawMatrix(Matrix<float>& out) const {
    const float w = m_rect.Width, h = m_rect.Height;
    // Rejects a width or height whose magnitude is below 1e-6. The negated comparison also rejects
    // NaN.
    if (!(std::fabs(w) >= 1e-6f) || !(std::fabs(h) >= 1e-6f)) return false;
    const float sx = (m_flipFlags & FlipHorizontal) ? -1.0f : 1.0f;
    const float sy = (m_flipFlags & FlipVertical) ? -1.0f : 1.0f;
    // For rect (10, 20, 100, 50) and size (200, 50), the first translation is (-60, -45), which is
    // the rectangle's centre, and the scale is (2, 1). A set flip bit negates its axis.
    out = MatrixTranslation(-m_rect.X - 0.5f * w, -m_rect.Y - 0.5f * h) *
          MatrixScale(m_size.X / w * sx, m_size.Y / h * sy) * MatrixRotation(m_angle) *
          MatrixTranslation(m_pos.X, m_pos.Y);
    return true;
}

void CClip::Draw(graphics::CRenderer* renderer) const {
    Matrix<float> m;
    // A null renderer or a degenerate rectangle draws nothing.
    if (!renderer || !GetDrawMatrix(m)) return;
    renderer->PushState();
    graphics::CRenderStateGuard guard(renderer);
    renderer->ApplyMatrix(m);
    const Rect<float>& r = m_rect;
    // The clip polygon is the file rectangle in file coordinates, which the applied matrix carries
    // to the screen.
    renderer->SetClipPoly(Poly4FromPoints(Vector<float>(r.X, r.Y), Vector<float>(r.X + r.Width, r.Y),
                                          Vector<float>(r.X + r.Width, r.Y + r.Height),
                                          Vector<float>(r.X, r.Y + r.Height)));
    // Multiplying with the renderer's current colour compounds the tints of enclosing clips.
    renderer->SetColor(renderer->GetColor() * m_color);
    // The blend mode is only ever switched to additive; otherwise the current mode is kept.
    if (m_additive) renderer->SetBlendMode(graphics::CRenderer::BlendAdditive);
    for (const CClipObject* object : m_objects) object->Draw(renderer);
}

void CClip::ReloadObjects() {
    for (CClipObject* object : m_objects) object->Reload();
    for (CPathObject& path : m_paths) path.Reload();
}

// Ordinary objects are searched first and paths after. The const_cast is needed because the clip
// owns its paths but this method is const.
CClipObject* CClip::FindObject(const std::string& id) const {
    for (CClipObject* object : m_objects)
        if (object->GetId() == id) return object;
    for (const CPathObject& path : m_paths)
        if (path.GetId() == id) return const_cast<CPathObject*>(&path);
    return nullptr;
}

}}} // namespace velm::misc::anim
