// velm.graphics: the renderer with its display-mode list and surfaces, images,
// textures, particle systems, fonts and colours.
#include "bindings/bindings.h"

#include <cstdint>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log_client.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/particle_library.h"
#include "graphics/particle_system.h"
#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "lua/lua_host.h"
#include "platform/mluabind/mluabind.h"

namespace velm { namespace graphics {

namespace {

using mluabind::Class;
using mluabind::Function;
using mluabind::NamespaceDeclaration;
// Exposes the engine's graphics types to Lua through mluabind as the velm.graphics namespace.
// RegisterScriptClasses builds that namespace from free functions, AddPictures and AddRenderer.
// Thin wrappers tidy the script-facing calls: some drop null or empty input, some reach non-const
// members through const references, and some clamp or check values. The renderer's display modes
// come back in a std::list of Resolution records. The list's script methods check iterators and
// ranges before acting, and call Changed before any mutation so that older iterators and element
// references stop working.
typedef misc::Vector<float> FV;
typedef misc::Vector<int> IV;
typedef misc::Rect<float> FR;
typedef misc::Rect<int> IR;
typedef misc::Matrix<float> FM;
typedef misc::Poly<4> P4;
typedef CRenderer::Resolution Resolution;
typedef std::list<Resolution> ResolutionsT;

// ---- renderer --------------------------------------------------------------------------

// Every change of a list moves its version on: iterators and element
// references taken before are refused from then on.
void Changed(const ResolutionsT& l) { mluabind::CHost::BumpVersion(&l); }

// Scripts may name any number: only BlendAdditive adds, any other draws normally.
// Cast as it is, a number outside the two would sit in the state stack as an
// enumeration value that does not exist.
void SetBlendMode(CRenderer& r, int mode) {
    r.SetBlendMode(mode == CRenderer::BlendAdditive ? CRenderer::BlendAdditive : CRenderer::BlendNormal);
}
// Gets the modes from the renderer into a vector and then replaces the list's whole contents, so
// whatever the script had in out before is dropped. For example, three reported modes leave out
// holding exactly those three.
void FillResolutions(const CRenderer& r, ResolutionsT& out) {
    std::vector<Resolution> modes;
    r.GetAvailableResolutions(modes);
    // The bump has to come before assign, because assign destroys the old nodes that earlier
    // iterators and references point at.
    Changed(out);
    out.assign(modes.begin(), modes.end());
}
bool CopySurface(CRenderer& r, const CSurface& source, CSurface& target) { return r.CreateSurfaceCopy(source, target); }
bool CopySurfaceSized(CRenderer& r, const CSurface& source, CSurface& target, int width, int height) {
    // The sign check has to run before the unsigned casts: a width of -1 cast as it is would
    // become 4294967295 and ask for a huge copy.
    if (width < 0 || height < 0) return false;
    return r.CreateSurfaceCopy(source, target, static_cast<unsigned>(width), static_cast<unsigned>(height));
}
// The draw calls change nothing a script can see of the renderer but the picture.
CRenderer& Drawing(const CRenderer& r) { return const_cast<CRenderer&>(r); }
// This and the other draw wrappers take the renderer as const and go through Drawing to reach the
// non-const draw calls.
void RenderLine(const CRenderer& r, const FV& from, const FV& to, const Color& c) { Drawing(r).RenderLine(from, to, c); }
void RenderFilledPoly4(const CRenderer& r, const P4& quad, const Color& c) { Drawing(r).RenderFilledPoly4(quad, c); }
void RenderString(const CRenderer& r, const CFont* font, const std::wstring& text, float x, float y, int justifyH,
                  int justifyV, float unused, const Color& textColor, const Color& backColor) {
    // A null font or an empty string returns before the renderer is touched, so nothing is drawn
    // and nothing fails. The value named unused is passed through unchanged.
    if (!font || text.empty()) return;
    Drawing(r).RenderString(font, text, x, y, justifyH, justifyV, unused, textColor, backColor);
}
void RenderTextureAt(const CRenderer& r, const CTexture* t, float x, float y, const Color& c) {
    // A null texture is skipped here and in the two rectangle forms below, so scripts may pass nil
    // where no texture was loaded.
    if (t) Drawing(r).RenderTexture(t, x, y, c);
}
void RenderTextureRect(const CRenderer& r, const CTexture* t, const FR& target, const IR& source, const Color& c) {
    if (t) Drawing(r).RenderTexture(t, target, source, c);
}
void RenderTextureBox(const CRenderer& r, const CTexture* t, const FR& target, const IR& source, const Color& c) {
    if (t) Drawing(r).RenderTextureBox(t, target, source, c);
}
// Without a renderer there is nothing to draw on.
void RenderRectangle(CRenderer* r, const FR& rect, const Color& c) {
    // This is the only wrapper taking the renderer by pointer, since it feeds the free function
    // RenderRect.
    if (r) RenderRect(r, rect, c);
}

// ---- the display-mode list -------------------------------------------------------------

typedef mluabind::impl::ContainerOps<ResolutionsT> Ops;
// These are the four iterator kinds a script may hold. Range insert and range assign are
// registered once for each kind, and CheckRange checks them all.
typedef Ops::It It;
typedef Ops::CIt CIt;
typedef Ops::RIt RIt;
typedef Ops::CRIt CRIt;

void NotEmpty(const ResolutionsT& l) {
    // Back, Front, PopBack and PopFront call this first, so an empty list throws out_of_range
    // instead of reaching undefined behaviour.
    if (l.empty()) throw std::out_of_range("ResolutionsT: the list is empty.\n");
}
// A position of this list (its end allowed or not).
ResolutionsT::iterator Position(ResolutionsT& l, const It& p, bool endAllowed) {
    // Checks run in order: the iterator's own Check, then ownership, then the end test. Comparing
    // against l.end() only means something once the iterator is known to belong to l.
    p.Check();
    if (p.container != &l) throw std::out_of_range("ResolutionsT: the iterator does not belong to this list.\n");
    if (!endAllowed && p.it == l.end()) throw std::out_of_range("ResolutionsT: no element at the iterator.\n");
    return p.it;
}
// A range walks from first to last within one other list.
template <class H>
void CheckRange(const ResolutionsT* target, const H& first, const H& last) {
    // A null container means the iterator was never bound to a list. Two different containers can
    // never form a range.
    if (!first.container || first.container != last.container)
        throw std::out_of_range("ResolutionsT: the iterators are not one range.\n");
    // Ranges taken from the target list itself are refused outright, for insert and assign alike.
    if (first.container == target) throw std::out_of_range("ResolutionsT: the range comes from the list itself.\n");
    first.Check();
    last.Check();
    // This is the source list's end for this iterator kind, reverse ones included. It lets the
    // walk below notice when it runs off the list.
    auto end = mluabind::impl::IteratorBound<decltype(first.it)>(*first.container, true);
    // The walk steps from first until it meets last. If it reaches end first, last does not lie
    // after first. For example, on a three-element list with first at the second element and last
    // at the first, the walk visits the second and third elements, hits end and throws. The cost
    // grows with the range length.
    for (auto i = first.it;; ++i) {
        if (i == last.it) return;
        if (i == end) throw std::out_of_range("ResolutionsT: the iterators are not one range.\n");
    }
}
ResolutionsT* NewList() { return new ResolutionsT(); }
ResolutionsT* CopyList(const ResolutionsT& o) { return new ResolutionsT(o); }
// have is the list's current size and n the amount to add. Callers that set the final size pass 0
// for have.
void CheckGrowth(size_t have, unsigned n) { Ops::CheckGrowth(have, n, "ResolutionsT: too many elements.\n"); }
// The comma operator runs the growth check before new, so an oversized n throws before anything is
// allocated. New elements are zero records (0, 0, false).
ResolutionsT* NewZeros(unsigned n) { return CheckGrowth(0, n), new ResolutionsT(n, Resolution{0, 0, false}); }
ResolutionsT* NewCopies(unsigned n, const Resolution& v) { return CheckGrowth(0, n), new ResolutionsT(n, v); }
void Clear(ResolutionsT& l) { Changed(l), l.clear(); }
bool Empty(const ResolutionsT& l) { return l.empty(); }
// The position must hold an element, so erasing at end throws.
It Erase(ResolutionsT& l, const It& p) {
    auto at = Position(l, p, false);
    Changed(l);
    // The returned iterator points at the element after the erased one, or at end. It is built
    // only after Changed has run.
    return It(&l, l.erase(at));
}
It EraseRange(ResolutionsT& l, const It& first, const It& last) {
    // Both bounds may be end. erase(end, end) is a valid empty range.
    Position(l, first, true);
    Position(l, last, true);
    // This proves last can be reached from first within l. When first equals last the loop never
    // runs and nothing is erased, though the version still moves on.
    for (auto i = first.it; i != last.it; ++i)
        if (i == l.end()) throw std::out_of_range("ResolutionsT: the iterators are not one range.\n");
    Changed(l);
    return It(&l, l.erase(first.it, last.it));
}
template <class H>
void InsertRange(ResolutionsT& l, const It& p, const H& first, const H& last) {
    // end is allowed, which appends the range.
    auto at = Position(l, p, true);
    CheckRange(&l, first, last);
    Changed(l);
    l.insert(at, first.it, last.it);
}
template <class H>
void AssignRange(ResolutionsT& l, const H& first, const H& last) {
    CheckRange(&l, first, last);
    Changed(l);
    l.assign(first.it, last.it);
}
unsigned Size(const ResolutionsT& l) { return static_cast<unsigned>(l.size()); }
// Both lists are bumped, since every element changes owner in the swap.
void Swap(ResolutionsT& a, ResolutionsT& b) {
    Changed(a), Changed(b);
    a.swap(b);
}
// The growth check uses 0 because the final size is n, whatever the list held before.
void AssignCopies(ResolutionsT& l, unsigned n, const Resolution& v) {
    // The copy has to be taken before assign, which overwrites or destroys the element v may refer
    // to.
    const Resolution copy = v;  // v may be an element of l
    CheckGrowth(0, n);
    Changed(l);
    l.assign(n, copy);
}
// The comma operator makes NotEmpty throw before back() or front() is reached.
Resolution& Back(ResolutionsT& l) { return NotEmpty(l), l.back(); }
const Resolution& BackConst(const ResolutionsT& l) { return NotEmpty(l), l.back(); }
Resolution& Front(ResolutionsT& l) { return NotEmpty(l), l.front(); }
const Resolution& FrontConst(const ResolutionsT& l) { return NotEmpty(l), l.front(); }
void InsertCopies(ResolutionsT& l, const It& p, unsigned n, const Resolution& v) {
    auto at = Position(l, p, true);
    // Here the list grows by n on top of its current size, so the current size goes into the
    // check, unlike assign and resize.
    CheckGrowth(l.size(), n);
    Changed(l);
    l.insert(at, n, v);
}
// The new element goes before p, or at the end when p is end. The returned iterator points at it.
It InsertOne(ResolutionsT& l, const It& p, const Resolution& v) {
    auto at = Position(l, p, true);
    Changed(l);
    return It(&l, l.insert(at, v));
}
// Reports the largest 32-bit unsigned value, matching the unsigned sizes the other wrappers use.
unsigned MaxSize(const ResolutionsT&) { return 4294967295u; }
// Records have no order: the other list's elements follow this one's.
void Merge(ResolutionsT& l, ResolutionsT& other) {
    // Merging a list into itself returns at once, without bumping any version.
    if (&other == &l) return;
    Changed(l), Changed(other);
    // splice moves the other list's nodes to the end without copying them, which leaves other
    // empty. Both lists were bumped beforehand.
    l.splice(l.end(), other);
}
// The pops check for emptiness first, then bump, then remove, so an empty list throws without
// changing its version.
void PopBack(ResolutionsT& l) { NotEmpty(l), Changed(l), l.pop_back(); }
void PopFront(ResolutionsT& l) { NotEmpty(l), Changed(l), l.pop_front(); }
// Pushes never invalidate std::list iterators, yet they still move the version on like every other
// change.
void PushBack(ResolutionsT& l, const Resolution& v) { Changed(l), l.push_back(v); }
void PushFront(ResolutionsT& l, const Resolution& v) { Changed(l), l.push_front(v); }
// No two records compare equal, so nothing is ever removed.
void Remove(ResolutionsT&, const Resolution&) {}
// reverse relinks every node, so held positions change meaning. The bump covers this.
void Reverse(ResolutionsT& l) { Changed(l), l.reverse(); }
// The new size is n, so growth is checked from 0. For example, resizing five elements to two drops
// the last three, and resizing two elements to five appends three copies of v.
void ResizeWith(ResolutionsT& l, unsigned n, Resolution v) { CheckGrowth(0, n), Changed(l), l.resize(n, v); }
// Grows with zero records (0, 0, false), matching NewZeros.
void Resize(ResolutionsT& l, unsigned n) { CheckGrowth(0, n), Changed(l), l.resize(n, Resolution{0, 0, false}); }

// ---- images, textures, particles -------------------------------------------------------

bool LoadImage(CImage& i, const core::CSettingsGroup& g) { return i.Load(g); }
// These wrappers give each CImage overload its own function, so the two SetTexture forms and the
// two forms each of Draw and DrawTransformed can be registered under a shared name.
void SetTextureById(CImage& i, const std::wstring& id, bool reinit) { i.SetTexture(id, reinit); }
void SetTexturePtr(CImage& i, const CAnimatedTexture* t, bool reinit) { i.SetTexture(t, reinit); }
void Draw(const CImage& i, CRenderer* r) { i.Draw(r); }
void DrawIn(const CImage& i, CRenderer* r, const FR& rect) { i.Draw(r, rect); }
void DrawTransformed(const CImage& i, CRenderer* r, const FM& m) { i.DrawTransformed(r, m); }
void DrawTransformedIn(const CImage& i, CRenderer* r, const FR& rect, const FM& m) { i.DrawTransformed(r, rect, m); }

// A system without a timer has no time to advance by.
void UpdateParticles(CParticleSystem& p) {
    if (p.GetTimer()) p.Update();
}
// Scripts may render a system they hold read-only. Render is reached through const_cast.
void RenderParticles(const CParticleSystem& p, CRenderer* r) { const_cast<CParticleSystem&>(p).Render(r); }
bool IsDead(CParticleSystem& p) { return p.IsDead(); }

// Buffers belong to the surfaces, not to the texture record.
void CreateBuffer(const CTexture& t) { const_cast<CTexture&>(t).CreateBuffer(); }
void LoadBuffer(const CTexture& t) { const_cast<CTexture&>(t).LoadBuffer(); }
void DropBuffer(const CTexture& t) { const_cast<CTexture&>(t).DropBuffer(); }
// GetPixelPtr may return null, for example outside the buffer. That case reads as 0, the same as a
// pixel whose value is 0.
unsigned Pixel(const CTexture& t, int x, int y) {
    const std::uint32_t* p = t.GetPixelPtr(x, y);
    return p ? *p : 0u;
}
// This function serves as the read side of the Texture property. No setter is registered for it.
const CAnimatedTexture* FontTexture(const CFont& f) { return f.Texture; }
// The width is cast to unsigned for the script.
unsigned StringWidth(const CFont& f, const std::wstring& text) { return static_cast<unsigned>(f.GetStringWidth(text)); }

// ---- colours and functions -------------------------------------------------------------

Color* ColorFromPacked(unsigned long packed) { return new Color(packed); }
// Packs the colour as alpha, red, green, blue from the top byte down. For example, Alpha 255, Red
// 1, Green 2, Blue 3 gives 0xFF010203.
std::uint32_t Packed(const Color& c) {
    std::uint32_t v = static_cast<std::uint32_t>(c.Alpha);
    v = (v << 8) | static_cast<std::uint32_t>(c.Red);
    v = (v << 8) | static_cast<std::uint32_t>(c.Green);
    v = (v << 8) | static_cast<std::uint32_t>(c.Blue);
    return v;
}
// Either side may be read-only.
bool ColorEq(const Color& a, const Color& b) { return Packed(a) == Packed(b); }
// Reports true whatever LoadParticles did.
bool LoadParticleFiles(core::CSettings& settings, bool fileFirst) {
    LoadParticles(settings, fileFirst);
    return true;
}

// Registers CRenderer with its blend constants and wrapped calls, then Resolution and ResolutionsT
// in a nested namespace, then CSurface with its pixel-format constants.
void AddRenderer(NamespaceDeclaration& graphics) {
    typedef CRenderer R;
    graphics.AddClass(Class<R>("CRenderer")
                          .AddConstant("BlendNormal", R::BlendNormal)
                          .AddConstant("BlendAdditive", R::BlendAdditive)
                          .AddMethod("InitWindow", &R::InitWindow)
                          .AddMethod("UpdateWindowInfo", &R::UpdateWindowInfo)
                          .AddMethod("InitDDraw", &R::InitDDraw)
                          .AddMethod("ReleaseDDraw", &R::ReleaseDDraw)
                          .AddMethod("SetSourceResolution", &R::SetSourceResolution)
                          .AddMethod("GetSourceResolution", &R::GetSourceResolution)
                          .AddMethod("CreateSurface", &R::CreateSurface)
                          .AddMethod("CreateSurfaceCopy", &CopySurfaceSized)
                          .AddMethod("CreateSurfaceCopy", &CopySurface)
                          .AddMethod("RenderLine", &RenderLine)
                          .AddMethod("RenderFilledPoly4", &RenderFilledPoly4)
                          .AddMethod("RenderString", &RenderString)
                          .AddMethod("RenderTexture", &RenderTextureAt)
                          .AddMethod("RenderTexture", &RenderTextureRect)
                          .AddMethod("RenderTextureBox", &RenderTextureBox)
                          .AddMethod("BeginScene", &R::BeginScene)
                          .AddMethod("EndScene", &R::EndScene)
                          .AddMethod("SetBlendMode", &SetBlendMode)
                          .AddMethod("SetColor", &R::SetColor)
                          .AddMethod("GetColor", &R::GetColor)
                          .AddMethod("ApplyMatrix", &R::ApplyMatrix)
                          .AddMethod("GetMatrix", &R::GetMatrix)
                          .AddMethod("SetClipPoly", &R::SetClipPoly)
                          .AddMethod("PushState", &R::PushState)
                          .AddMethod("PopState", &R::PopState)
                          .AddMethod("GetWidth", &R::GetWidth)
                          .AddMethod("GetHeight", &R::GetHeight)
                          .AddMethod("Is32BPP", &R::Is32BPP)
                          .AddMethod("IsFullscreen", &R::IsFullscreen)
                          .AddMethod("GetActiveRect", &R::GetActiveRect)
                          .AddMethod("GetScale", &R::GetScale)
                          .AddMethod("GetAvailableResolutions", &FillResolutions));

    // Resolution and the list are declared in a namespace named CRenderer, which is merged into
    // graphics alongside the class of that name.
    NamespaceDeclaration nested("CRenderer");
    nested.AddClass(Class<Resolution>("Resolution")
                        .AddProperty("Width", &Resolution::Width)
                        .AddProperty("Height", &Resolution::Height)
                        .AddProperty("Bpp32", &Resolution::Bpp32));
    // ContainerClass returns both the class builder and a namespace. The methods go on cls, and ns
    // is merged below.
    mluabind::ContainerDeclaration<ResolutionsT> list = mluabind::ContainerClass<ResolutionsT>("ResolutionsT");
    // The four creators give an empty list, a copy, n zero records and n copies of a value. Every
    // mutating method below is one of the wrappers above, so each one bumps the version.
    list.cls.AddCreator(&NewList)
        .AddCreator(&CopyList)
        .AddCreator(&NewZeros)
        .AddCreator(&NewCopies)
        .AddMethod("clear", &Clear)
        .AddMethod("empty", &Empty)
        .AddMethod("erase", &Erase, mluabind::KeepHolder())
        .AddMethod("erase", &EraseRange, mluabind::KeepHolder())
        .AddMethod("insert", &InsertRange<It>)
        .AddMethod("insert", &InsertRange<CIt>)
        .AddMethod("insert", &InsertRange<RIt>)
        .AddMethod("insert", &InsertRange<CRIt>)
        .AddMethod("size", &Size)
        .AddMethod("swap", &Swap)
        .AddMethod("assign", &AssignCopies)
        .AddMethod("assign", &AssignRange<It>)
        .AddMethod("assign", &AssignRange<CIt>)
        .AddMethod("assign", &AssignRange<RIt>)
        .AddMethod("assign", &AssignRange<CRIt>)
        .AddMethod("back", &Back, mluabind::Element())
        .AddMethod("back", &BackConst, mluabind::Element())
        .AddMethod("front", &Front, mluabind::Element())
        .AddMethod("front", &FrontConst, mluabind::Element())
        .AddMethod("insert", &InsertCopies)
        .AddMethod("insert", &InsertOne, mluabind::KeepHolder())
        .AddMethod("max_size", &MaxSize)
        .AddMethod("merge", &Merge)
        .AddMethod("pop_back", &PopBack)
        .AddMethod("pop_front", &PopFront)
        .AddMethod("push_back", &PushBack)
        .AddMethod("push_front", &PushFront)
        .AddMethod("remove", &Remove)
        .AddMethod("reverse", &Reverse)
        .AddMethod("resize", &ResizeWith)
        .AddMethod("resize", &Resize);
    // The list's namespace must go into nested before nested goes into graphics, or it would not
    // be carried along.
    nested.Merge(list.ns);
    graphics.Merge(nested);

    // Scripts can only query surfaces here. They are created and copied through the renderer.
    graphics.AddClass(Class<CSurface>("CSurface")
                          .AddConstant("PF_R5G6B5", CSurface::PF_R5G6B5)
                          .AddConstant("PF_A1R5G5B5", CSurface::PF_A1R5G5B5)
                          .AddConstant("PF_A4R4G4B4", CSurface::PF_A4R4G4B4)
                          .AddConstant("PF_A8R8G8B8", CSurface::PF_A8R8G8B8)
                          .AddConstant("PF_X8R8G8B8", CSurface::PF_X8R8G8B8)
                          .AddMethod("IsValid", &CSurface::IsValid)
                          .AddMethod("GetWidth", &CSurface::GetWidth)
                          .AddMethod("GetHeight", &CSurface::GetHeight));
}

// Registers Color, CFont, CTexture, CAnimatedTexture, CParticleSystem and CImage in the graphics
// namespace.
void AddPictures(NamespaceDeclaration& graphics) {
    // A Color can be built empty, from a packed number through ColorFromPacked, from three or four
    // components, or by copying another. Equality compares all four channels through Packed.
    graphics.AddClass(Class<Color>("Color")
                          .AddConstructor<>()
                          .AddCreator(&ColorFromPacked)
                          .AddConstructor<int, int, int>()
                          .AddConstructor<int, int, int, int>()
                          .AddConstructor<const Color&>()
                          .AddProperty("Red", &Color::Red)
                          .AddProperty("Green", &Color::Green)
                          .AddProperty("Blue", &Color::Blue)
                          .AddProperty("Alpha", &Color::Alpha)
                          .AddOperator(mluabind::OpMul, &Color::operator*)
                          .AddOperator(mluabind::OpEq, &ColorEq));

    graphics.AddClass(Class<CFont>("CFont")
                          .AddMethod("GetStringWidth", &StringWidth)
                          .AddProperty("PixHeight", &CFont::PixHeight)
                          .AddProperty("SpaceWidth", &CFont::SpaceWidth)
                          .AddProperty("LineSpacing", &CFont::LineSpacing)
                          .AddProperty("Texture", &FontTexture));

    // CTexture and CAnimatedTexture take only an explicit no-argument constructor.
    graphics.AddClass(Class<CTexture>("CTexture")
                          .AddExplicitConstructor<>()
                          .AddMethod("CreateBuffer", &CreateBuffer)
                          .AddMethod("LoadBuffer", &LoadBuffer)
                          .AddMethod("DropBuffer", &DropBuffer)
                          .AddMethod("Pixel", &Pixel)
                          .AddMethod("CommitBits", &CTexture::CommitBits)
                          .AddMethod("GetRect", &CTexture::GetRect));
    typedef CAnimatedTexture A;
    graphics.AddClass(Class<A>("CAnimatedTexture")
                          .AddExplicitConstructor<>()
                          .AddMethod("GetTexture", &A::GetTexture)
                          .AddMethod("GetFrameTime", &A::GetFrameTime)
                          .AddMethod("GetWidth", &A::GetWidth)
                          .AddMethod("GetHeight", &A::GetHeight)
                          .AddMethod("IsAnimated", &A::IsAnimated)
                          .AddProperty("AnimTime", &A::AnimTime));

    typedef CParticleSystem PS;
    // A system is built from a timer pointer or as a copy of another. Update goes through
    // UpdateParticles, so a system with a null timer never advances.
    graphics.AddClass(Class<PS>("CParticleSystem")
                          .AddConstant("IsStopEmit", PS::IsStopEmit)
                          .AddConstant("IsContinuous", PS::IsContinuous)
                          .AddConstructor<core::CTimer*>()
                          .AddConstructor<const PS&>()
                          .AddMethod("Load", &PS::Load)
                          .AddMethod("Reset", &PS::Reset)
                          .AddMethod("Update", &UpdateParticles)
                          .AddMethod("Render", &RenderParticles)
                          .AddMethod("GetLifeParticlesCount", &PS::GetLifeParticlesCount)
                          .AddMethod("DropOldPos", &PS::DropOldPos)
                          .AddMethod("IsDead", &IsDead)
                          .AddMethod("GetFlags", &PS::GetFlags)
                          .AddMethod("SetFlags", &PS::SetFlags)
                          .AddMethod("SetLocation", &PS::SetLocation));

    // Load goes through LoadImage with a settings group. SetTexture accepts either an
    // animated-texture pointer or a texture id.
    graphics.AddClass(Class<CImage>("CImage")
                          .AddConstant("FlagBoxImage", CImage::FlagBoxImage)
                          .AddConstant("FlagIntDest", CImage::FlagIntDest)
                          .AddConstructor<const std::wstring&>()
                          .AddConstructor<const CAnimatedTexture*>()
                          .AddMethod("Load", &LoadImage)
                          .AddMethod("Init", &CImage::Init)
                          .AddMethod("SetTexture", &SetTexturePtr)
                          .AddMethod("SetTexture", &SetTextureById)
                          .AddMethod("GetTexture", &CImage::GetTexture)
                          .AddMethod("GetTextureSize", &CImage::GetTextureSize)
                          .AddMethod("Draw", &Draw)
                          .AddMethod("Draw", &DrawIn)
                          .AddMethod("DrawTransformed", &DrawTransformed)
                          .AddMethod("DrawTransformed", &DrawTransformedIn)
                          .AddMethod("SetRect", &CImage::SetRect)
                          .AddMethod("GetRect", &CImage::GetRect)
                          .AddMethod("SetSourceRect", &CImage::SetSourceRect)
                          .AddMethod("GetSourceRect", &CImage::GetSourceRect)
                          .AddMethod("SetTransformationMatrix", &CImage::SetTransformationMatrix)
                          .AddMethod("GetTransformationMatrix", &CImage::GetTransformationMatrix)
                          .AddMethod("SetScale", &CImage::SetScale)
                          .AddMethod("GetScale", &CImage::GetScale)
                          .AddMethod("SetColor", &CImage::SetColor)
                          .AddMethod("GetColor", &CImage::GetColor)
                          .AddMethod("SetFlags", &CImage::SetFlags)
                          .AddMethod("GetFlags", &CImage::GetFlags)
                          .AddMethod("IsAnimated", &CImage::IsAnimated)
                          .AddMethod("GetFrameCount", &CImage::GetFrameCount)
                          .AddMethod("PauseAnimation", &CImage::PauseAnimation)
                          .AddMethod("SetAnimationK", &CImage::SetAnimationK)
                          .AddMethod("GetAnimationK", &CImage::GetAnimationK)
                          .AddMethod("SetFrame", &CImage::SetFrame)
                          .AddMethod("SetTime", &CImage::SetTime)
                          .AddMethod("GetTime", &CImage::GetTime));
}

} // namespace

// Adds the free functions first, then the picture classes, then the renderer.
void RegisterScriptClasses(velm::lua::CLua& host) {
    NamespaceDeclaration graphics("graphics");
    graphics.AddFunction(Function("GetLog", &velm::lua::GetLog));
    graphics.AddFunction(Function("RenderRect", &RenderRectangle));
    graphics.AddFunction(Function("LoadParticles", &LoadParticleFiles));
    AddPictures(graphics);
    AddRenderer(graphics);
    // graphics is wrapped in a namespace velm before insertion, so scripts reach everything as
    // velm.graphics.
    host.InsertNamespace(NamespaceDeclaration("velm").Merge(graphics));
}

}} // namespace velm::graphics
