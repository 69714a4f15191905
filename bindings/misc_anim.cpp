// velm.misc.anim: animation clips, their objects, key states and paths.
#include "bindings/bindings.h"

#include "core/settings.h"
#include "graphics/renderer.h"
#include "lua/lua_host.h"
#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_view_object.h"
#include "misc/anim/image_object.h"
#include "misc/anim/particle_object.h"
#include "misc/anim/path_object.h"
#include "misc/anim/text_object.h"
#include "misc/xml_writer.h"
#include "platform/mluabind/mluabind.h"

#include <stdexcept>
#include <string>

namespace velm { namespace misc { namespace anim {

namespace {

using mluabind::Class;
using mluabind::Function;
using mluabind::NamespaceDeclaration;
// Short names for the vector type and for the engine's key-state and path iterator types. ListIter
// below wraps each iterator kind.
typedef Vector<float> V;
typedef CClipObject::KeyState Key;
typedef CClipObject::KeyStateIteratorT KeyIt;
typedef CClipObject::ConstKeyStateIteratorT ConstKeyIt;
typedef CPath::ConstPointIteratorT PointIt;
typedef CPath::ConstSegmentIteratorT SegmentIt;

// An iterator over an engine list (key states, path points or segments), with
// the owner of the list and the list's version when it was taken: once the
// list changed (NotifyListChanged) every use is refused.
template <class It>
struct ListIter {
    // The wrapped engine iterator. Reach it through Checked so that a stale list is caught first,
    // as the Get helpers below do.
    It it;
    // The object whose version counter guards this iterator. It is null in a default-built one,
    // and then Checked never refuses.
    const void* owner = nullptr;
    // The counter's value when the iterator was taken. Every Checked call compares the current
    // value against it.
    unsigned version = 0;
    ListIter() {}
    // Reads the host's counter for o at once, so the snapshot matches the list as it stands now. o
    // must be the owner the engine reports changes for; otherwise the counter never moves and the
    // check never fires.
    ListIter(const It& i, const void* o) : it(i), owner(o), version(*mluabind::CHost::VersionSlot(o)) {}
    // Refuses with std::out_of_range once the owner's counter no longer matches the snapshot. For
    // example, taken at 7, the key list changes once and the counter reads something else, so
    // every later Next, IsEnd or Get throws instead of walking a list that may have been rebuilt.
    It& Checked() {
        if (owner && *mluabind::CHost::VersionSlot(owner) != version)
            throw std::out_of_range("iterator: its list changed since the iterator was taken.\n");
        return it;
    }
    // The const form casts away const to share the one check, because const getters such as
    // KeyGetConst and PointGet need it too.
    const It& Checked() const { return const_cast<ListIter*>(this)->Checked(); }
    // Hands the owner to the ElementOf policies at registration, so records fetched through Get
    // are tied to the same counter as the iterator.
    static const void* Owner(const ListIter& h) { return h.owner; }
    // Checks staleness even for the end test, so a loop driven by IsEnd stops with an error rather
    // than running on over a changed list.
    static bool IsEnd(const ListIter& h) { return h.Checked().IsEnd(); }
    // At the end Next does nothing, so calling it again after the last element leaves the iterator
    // at the end.
    static void Next(ListIter& h) {
        if (!h.Checked().IsEnd()) h.it.Next();
    }
};
// One wrapper per engine iterator kind; each is registered below as its own script class.
typedef ListIter<KeyIt> KeyIter;
typedef ListIter<ConstKeyIt> ConstKeyIter;
typedef ListIter<PointIt> PointIter;
typedef ListIter<SegmentIt> SegmentIter;
// Key states are versioned under the owner the object reports for its key list, which need not be
// the object itself. The iterators and FindKeyState both use this owner, so they share one
// counter.
const void* KeyOwner(const CClipObject& o) { return o.GetKeyListOwner(); }
// A path is its own owner, so its point and segment lists share one counter. A change to either
// list refuses the iterators and records of both.
const void* PathOwner(const CPath& p) { return &p; }

// ---- clip ------------------------------------------------------------------------------

void LoadClipById(CClip& c, const std::string& id) { c.Load(id, true); }
// The same as above, but for a settings element instead of an id.
void LoadClipElement(CClip& c, const core::CSettingsGroup& g) { c.Load(g, true); }
void LoadClipById2(CClip& c, const std::string& id, bool reset) { c.Load(id, reset); }
void LoadClipElement2(CClip& c, const core::CSettingsGroup& g, bool reset) { c.Load(g, reset); }
// Returns the position by value, so a script gets a copy, and writing into it leaves the clip as
// it was.
const V ClipPos(const CClip& c) { return c.GetPos(); }

// ---- clip objects ----------------------------------------------------------------------

void Play(CClipObject& o) { o.Play(); }
void PauseObject(CClipObject& o) { o.Pause(); }
void StopObject(CClipObject& o) { o.Stop(); }
int AnimationState(const CClipObject& o) { return o.GetAnimationState(); }
void SetType(CClipObject& o, int t) { o.SetAnimationType(t); }
int GetType(const CClipObject& o) { return o.GetAnimationType(); }
void SetDirection(CClipObject& o, int d) { o.SetAnimationDirection(d); }
int GetDirection(const CClipObject& o) { return o.GetAnimationDirection(); }
// apply is passed through as given. Only this two-argument form is bound, so a script always
// supplies it.
void SetTime(CClipObject& o, int ms, bool apply) { o.SetTime(ms, apply); }
int GetTime(const CClipObject& o) { return o.GetTime(); }
int GetPeriodTime(const CClipObject& o) { return o.GetPeriodTime(); }
// Returns whatever the engine reports for the insertion. state is taken by reference, so the
// script's CClipObjectState is handed straight to the engine.
bool InsertKeyState(CClipObject& o, int time, bool interpolate, CClipObjectState& state, bool apply) {
    return o.InsertKeyState(time, interpolate, state, apply);
}
// key is a raw pointer, as given by FindKeyState or by a key iterator's Get. A deletion is a
// key-list change, so those records and iterators are refused afterwards.
bool DeleteKeyState(CClipObject& o, Key* key, bool apply) { return o.DeleteKeyState(key, apply); }
int EnumKeyStates(const CClipObject& o) { return o.EnumKeyStates(); }
void ClearKeyStates(CClipObject& o) { o.ClearKeyStates(); }
// Registration ties the record it gives to the key-list owner through an ElementOf policy, so the
// record is refused once that list changes.
Key* FindKeyState(CClipObject& o, int time) { return o.FindKeyState(time); }
// Both iterator forms take the key-list owner, not the object, so they go stale together with the
// results of FindKeyState.
KeyIter GetKeyStates(CClipObject& o) { return KeyIter(o.GetKeyStates(), KeyOwner(o)); }
ConstKeyIter GetKeyStatesConst(const CClipObject& o) { return ConstKeyIter(o.GetKeyStates(), KeyOwner(o)); }
void UpdateState(CClipObject& o) { o.UpdateState(); }
// Gives a reference to the object's id string, not a copy.
const std::string& GetId(const CClipObject& o) { return o.GetId(); }

// Iterators give nil past the end instead of reading it.
const Key* KeyGetConst(const KeyIter& h) { return h.Checked().IsEnd() ? nullptr : &h.it.Get(); }
// The mutable form lets a script change the Time, Interpolate or State of the key in place through
// the KeyState properties.
Key* KeyGet(KeyIter& h) { return h.Checked().IsEnd() ? nullptr : &h.it.Get(); }
const Key* ConstKeyGet(const ConstKeyIter& h) { return h.Checked().IsEnd() ? nullptr : &h.it.Get(); }

// ---- kinds -----------------------------------------------------------------------------

void SetFontById(CTextObject& t, const std::wstring& id) { t.SetFont(id); }
void SetFont(CTextObject& t, const graphics::CFont* font) { t.SetFont(font); }
// Returns the wide id by value.
const std::wstring GetFontId(const CTextObject& t) { return t.GetFontId(); }
void SetBackImage(CTextObject& t, const graphics::CAnimatedTexture* image) { t.SetBackImage(image); }
// Sets the back image by id, as against the texture-pointer form above. Both are registered as
// SetBackImage overloads.
void SetBackImageById(CTextObject& t, const std::string& id) { t.SetBackImage(id); }
const graphics::CAnimatedTexture* GetBackImage(CTextObject& t) { return t.GetBackImage(); }
const graphics::Color GetBackColor(const CTextObject& t) { return t.GetBackColor(); }
const Rect<float> GetBoundRect(const CTextObject& t) { return t.GetBoundRect(); }
// Flags arrive as unsigned, the type scripts use for them, and are cast to the int the engine
// takes. Add and Rem below do the same.
void SetTextFlags(CTextObject& t, unsigned flags) { t.SetTextFlags(int(flags)); }
void AddTextFlags(CTextObject& t, unsigned flags) { t.AddTextFlags(int(flags)); }
void RemTextFlags(CTextObject& t, unsigned flags) { t.RemTextFlags(int(flags)); }
// Unpacks the factor vector into separate X and Y scales for the engine's static Scale. The
// location is passed by reference.
void ScaleLocation(Location& l, V factors, unsigned flags) { CTextObject::Scale(l, factors.X, factors.Y, int(flags)); }

// ---- paths -----------------------------------------------------------------------------

const Location PathLocation(const CPath& p) { return p.GetLocation(); }
// Indexes past the two control points give a vector of their own each time: writing
// into it reaches no point and no later call.
V& ControlPoint(CPath::Point& p, unsigned index) {
    static thread_local V spare;
    spare = V();
    return index < 2 ? p.ControlPoints[index] : spare;
}
const V& ControlPointConst(const CPath::Point& p, unsigned index) {
    static thread_local V spare;
    spare = V();
    return index < 2 ? p.ControlPoints[index] : spare;
}
// Points and segments both take the path itself as owner, matching PathOwner, so Get on either is
// refused once the path has changed.
PointIter GetPoints(const CPath& p) { return PointIter(p.GetPoints(), &p); }
SegmentIter GetSegments(const CPath& p) { return SegmentIter(p.GetSegments(), &p); }
// Follows the same nil-at-end rule as the key iterators, with the stale check first.
const CPath::Point* PointGet(const PointIter& h) { return h.Checked().IsEnd() ? nullptr : &h.it.Get(); }
const CPath::Segment* SegmentGet(const SegmentIter& h) { return h.Checked().IsEnd() ? nullptr : &h.it.Get(); }

// Builds a namespace named after a class that holds only its GetClassType function. It is merged
// into anim next to that class, in the same way as CPath's nested classes.
template <class T>
NamespaceDeclaration ClassType(const char* owner, const char* (*type)()) {
    NamespaceDeclaration functions(owner);
    functions.AddFunction(Function("GetClassType", type));
    return functions;
}

} // namespace

// Registers velm.misc.anim: the path classes, key states, the clip object with its kinds, and
// clips. It then nests anim under misc and velm and inserts the result into host.
void RegisterScriptClasses(velm::lua::CLua& host) {
    // O is the base that every kind below names through AddBase, so it is registered before them.
    typedef CClipObject O;
    NamespaceDeclaration anim("anim");
    // The engine tells of every change of a key list or a path's lists.
    SetListChangeHook(&mluabind::CHost::BumpVersion);

    // ---- paths
    NamespaceDeclaration pathNested("CPath");
    // Point offers two ControlPoints overloads, mutable and const, that follow the same index
    // rule, and exposes Pos as a plain property.
    pathNested.AddClass(Class<CPath::Point>("Point")
                            .AddExplicitConstructor<const CPath::Point&>()
                            .AddConstructor<const V&, const V&, const V&>()
                            .AddMethod("ControlPoints", &ControlPoint)
                            .AddMethod("ControlPoints", &ControlPointConst)
                            .AddProperty("Pos", &CPath::Point::Pos));
    // Segment is registered with no members. Scripts get one from GetSegment or a segment iterator
    // and pass it back to path members.
    pathNested.AddClass(Class<CPath::Segment>("Segment"));
    // Records of a path are refused once its points or segments changed.
    const mluabind::impl::PolicyPtr point = mluabind::ElementOf<CPath>(&PathOwner);
    // Get is tied to the iterator's owner, so a point read out of it is refused later, just as the
    // iterator itself is.
    pathNested.AddClass(Class<PointIter>("ConstPointIteratorT")
                            .AddMethod("Next", &PointIter::Next)
                            .AddMethod("Get", &PointGet, mluabind::ElementOf<PointIter>(&PointIter::Owner))
                            .AddMethod("IsEnd", &PointIter::IsEnd));
    // The segment iterator follows the same rules as the point iterator.
    pathNested.AddClass(Class<SegmentIter>("ConstSegmentIteratorT")
                            .AddMethod("Next", &SegmentIter::Next)
                            .AddMethod("Get", &SegmentGet, mluabind::ElementOf<SegmentIter>(&SegmentIter::Owner))
                            .AddMethod("IsEnd", &SegmentIter::IsEnd));
    // Members that give a point or a segment carry the point policy. GetPoints and GetSegments
    // keep the path alive in the iterator they give.
    anim.AddClass(Class<CPath>("CPath")
                      .AddConstructor<>()
                      .AddExplicitConstructor<const CPath&>()
                      .AddMethod("Draw", &CPath::Draw)
                      .AddMethod("SetClosed", &CPath::SetClosed)
                      .AddMethod("IsClosed", &CPath::IsClosed)
                      .AddMethod("SetPoint", &CPath::SetPoint)
                      .AddMethod("AddAbsPoint", &CPath::AddAbsPoint, point)
                      .AddMethod("AddLocalPoint", &CPath::AddLocalPoint, point)
                      .AddMethod("InsertPoint", &CPath::InsertPoint, point)
                      .AddMethod("DeletePoint", &CPath::DeletePoint)
                      .AddMethod("GetPosByCoef", &CPath::GetPosByCoef)
                      .AddMethod("GetCoefByPos", &CPath::GetCoefByPos)
                      .AddMethod("GetSegmentByCoef", &CPath::GetSegmentByCoef, point)
                      .AddMethod("GetSegmentByPos", &CPath::GetSegmentByPos, point)
                      .AddMethod("GetPointByPos", &CPath::GetPointByPos, point)
                      .AddMethod("SetLocation", &CPath::SetLocation)
                      .AddMethod("GetLocation", &PathLocation)
                      .AddMethod("GetBoundRect", &CPath::GetBoundRect)
                      .AddMethod("EnumPoints", &CPath::EnumPoints)
                      .AddMethod("GetPointNum", &CPath::GetPointNum)
                      .AddMethod("GetPoint", &CPath::GetPoint, point)
                      .AddMethod("GetPoints", &GetPoints, mluabind::KeepHolder())
                      .AddMethod("EnumSegments", &CPath::EnumSegments)
                      .AddMethod("GetSegmentNum", &CPath::GetSegmentNum)
                      .AddMethod("GetSegment", &CPath::GetSegment, point)
                      .AddMethod("GetSegments", &GetSegments, mluabind::KeepHolder()));
    // Merging the nested declaration places Point, Segment and both iterators under the name CPath
    // within anim.
    anim.Merge(pathNested);

    // ---- key states
    anim.AddClass(Class<CClipObjectState>("CClipObjectState")
                      .AddConstructor<>()
                      .AddProperty("Pos", &CClipObjectState::Pos)
                      .AddProperty("Coef", &CClipObjectState::Coef)
                      .AddProperty("Poly", &CClipObjectState::Poly)
                      .AddProperty("Angle", &CClipObjectState::Angle)
                      .AddProperty("Color", &CClipObjectState::Color)
                      .AddProperty("FlipFlags", &CClipObjectState::FlipFlags));

    // ---- clip objects
    NamespaceDeclaration objectNested("CClipObject");
    // A script can read and write Time, Interpolate and State in place on a key it holds.
    objectNested.AddClass(Class<Key>("KeyState")
                              .AddProperty("Time", &Key::Time)
                              .AddProperty("Interpolate", &Key::Interpolate)
                              .AddProperty("State", &Key::State));
    // Registered with no members.
    objectNested.AddClass(Class<O::LoadPathHelper>("LoadPathHelper"));
    // Key states are refused once their object's key list changed.
    objectNested.AddClass(Class<KeyIter>("KeyStateIteratorT")
                              .AddMethod("Get", &KeyGetConst, mluabind::ElementOf<KeyIter>(&KeyIter::Owner))
                              .AddMethod("Get", &KeyGet, mluabind::ElementOf<KeyIter>(&KeyIter::Owner))
                              .AddMethod("Next", &KeyIter::Next)
                              .AddMethod("IsEnd", &KeyIter::IsEnd));
    // The const key iterator has a single Get, which gives a const key under the same owner check.
    objectNested.AddClass(Class<ConstKeyIter>("ConstKeyStateIteratorT")
                              .AddMethod("Next", &ConstKeyIter::Next)
                              .AddMethod("Get", &ConstKeyGet, mluabind::ElementOf<ConstKeyIter>(&ConstKeyIter::Owner))
                              .AddMethod("IsEnd", &ConstKeyIter::IsEnd));
    // The state, type and direction constants are the ints that the wrappers above pass through.
    anim.AddClass(Class<O>("CClipObject")
                      .AddConstant("AnimationStatePlaying", O::AnimationStatePlaying)
                      .AddConstant("AnimationStatePaused", O::AnimationStatePaused)
                      .AddConstant("AnimationStateStoped", O::AnimationStateStoped)
                      // The name as the engine has always spelt it: a byte 0xF1 where the c of "once" would be.
                      .AddConstant("AnimationTypeOn\xF1" "e", O::AnimationTypeOnce)
                      .AddConstant("AnimationTypeLoop", O::AnimationTypeLoop)
                      .AddConstant("AnimationTypePingPong", O::AnimationTypePingPong)
                      .AddConstant("AnimationDirectionForward", O::AnimationDirectionForward)
                      .AddConstant("AnimationDirectionBackward", O::AnimationDirectionBackward)
                      .AddConstant("FlipHorizontal", FlipHorizontal)
                      .AddConstant("FlipVertical", FlipVertical)
                      .AddMethod("Play", &Play)
                      .AddMethod("Pause", &PauseObject)
                      .AddMethod("Stop", &StopObject)
                      .AddMethod("GetAnimationState", &AnimationState)
                      .AddMethod("SetAnimationType", &SetType)
                      .AddMethod("GetAnimationType", &GetType)
                      .AddMethod("SetAnimationDirection", &SetDirection)
                      .AddMethod("GetAnimationDirection", &GetDirection)
                      .AddMethod("SetTime", &SetTime)
                      .AddMethod("GetTime", &GetTime)
                      .AddMethod("GetPeriodTime", &GetPeriodTime)
                      .AddMethod("InsertKeyState", &InsertKeyState)
                      .AddMethod("DeleteKeyState", &DeleteKeyState)
                      .AddMethod("EnumKeyStates", &EnumKeyStates)
                      .AddMethod("ClearKeyStates", &ClearKeyStates)
                      .AddMethod("FindKeyState", &FindKeyState, mluabind::ElementOf<O>(&KeyOwner))
                      .AddMethod("GetKeyStates", &GetKeyStates, mluabind::KeepHolder())
                      .AddMethod("GetKeyStates", &GetKeyStatesConst, mluabind::KeepHolder())
                      .AddMethod("UpdateState", &UpdateState)
                      .AddMethod("SetSound", &O::SetSound)
                      .AddMethod("UnsetSound", &O::UnsetSound)
                      .AddMethod("GetSound", &O::GetSound)
                      .AddMethod("Save", &O::Save)
                      .AddMethod("Reload", &O::Reload)
                      .AddMethod("Load", &O::Load)
                      .AddMethod("Draw", &O::Draw)
                      .AddMethod("Update", &O::Update)
                      .AddMethod("SetId", &O::SetId)
                      .AddMethod("GetId", &GetId)
                      .AddMethod("SetPos", &O::SetPos)
                      .AddMethod("GetPos", &O::GetPos)
                      .AddMethod("GetPoly", &O::GetPoly)
                      .AddMethod("SetPoly", &O::SetPoly)
                      .AddMethod("ResetPoly", &O::ResetPoly)
                      .AddMethod("SetAngle", &O::SetAngle)
                      .AddMethod("GetAngle", &O::GetAngle)
                      .AddMethod("SetColor", &O::SetColor)
                      .AddMethod("GetColor", &O::GetColor)
                      .AddMethod("SetAdditiveBlend", &O::SetAdditiveBlend)
                      .AddMethod("IsAdditiveBlend", &O::IsAdditiveBlend)
                      .AddMethod("GetFlipFlags", &O::GetFlipFlags)
                      .AddMethod("AddFlipFlags", &O::AddFlipFlags)
                      .AddMethod("RemFlipFlags", &O::RemFlipFlags)
                      .AddMethod("SetFlipFlags", &O::SetFlipFlags)
                      .AddMethod("GetLocation", &O::GetLocation)
                      .AddMethod("IsContains", &O::IsContains)
                      .AddMethod("SnapToPath", &O::SnapToPath)
                      .AddMethod("IsSnapToPath", &O::IsSnapToPath)
                      .AddMethod("SetPath", &O::SetPath)
                      .AddMethod("GetPath", &O::GetPath)
                      .AddMethod("SetUserFlags", &O::SetUserFlags)
                      .AddMethod("GetUserFlags", &O::GetUserFlags)
                      .AddMethod("SetVisible", &O::SetVisible)
                      .AddMethod("IsVisible", &O::IsVisible)
                      .AddMethod("GetType", &O::GetType)
                      .AddMethod("GetState", &O::GetState)
                      .AddMethod("GetResourceId", &O::GetResourceId));
    // Places KeyState, LoadPathHelper and the two key iterators under the name CClipObject within
    // anim.
    anim.Merge(objectNested);

    // ---- kinds
    anim.AddClass(Class<CPathObject>("CPathObject")
                      .AddBase<O>()
                      .AddConstructor<>()
                      .AddConstructor<const CPath&>()
                      .AddMethod("GetPathData", static_cast<CPath& (CPathObject::*)()>(&CPathObject::GetPathData))
                      .AddMethod("SetClosed", &CPathObject::SetClosed)
                      .AddMethod("IsClosed", &CPathObject::IsClosed));
    // GetClassType is placed beside the class under the same name.
    anim.Merge(ClassType<CPathObject>("CPathObject", &CPathObject::GetClassType));
    anim.AddClass(Class<CParticleObject>("CParticleObject")
                      .AddBase<O>()
                      .AddConstructor<>()
                      .AddConstructor<const char*>()
                      .AddMethod("SetParticle", &CParticleObject::SetParticle)
                      .AddMethod("GetParticleId", &CParticleObject::GetParticleId)
                      .AddMethod("SetFixEmitter", &CParticleObject::SetFixEmitter)
                      .AddMethod("IsFixEmitter", &CParticleObject::IsFixEmitter)
                      .AddMethod("SetAdvanceTime", &CParticleObject::SetAdvanceTime)
                      .AddMethod("GetAdvanceTime", &CParticleObject::GetAdvanceTime)
                      .AddMethod("SetScaleParticles", &CParticleObject::SetScaleParticles)
                      .AddMethod("IsScaleParticles", &CParticleObject::IsScaleParticles));
    anim.Merge(ClassType<CParticleObject>("CParticleObject", &CParticleObject::GetClassType));
    anim.AddClass(Class<CImageObject>("CImageObject")
                      .AddBase<O>()
                      .AddConstructor<>()
                      .AddConstructor<const char*>()
                      .AddMethod("SetImage", &CImageObject::SetImage)
                      .AddMethod("GetImageId", &CImageObject::GetImageId));
    anim.Merge(ClassType<CImageObject>("CImageObject", &CImageObject::GetClassType));
    typedef CTextObject T;
    // SetFont and SetBackImage each have a pointer overload and an id overload.
    anim.AddClass(Class<T>("CTextObject")
                      .AddBase<O>()
                      .AddConstructor<>()
                      .AddConstant("TextFlagJustificationLeft", T::TextFlagJustificationLeft)
                      .AddConstant("TextFlagJustificationHCenter", T::TextFlagJustificationHCenter)
                      .AddConstant("TextFlagJustificationRight", T::TextFlagJustificationRight)
                      .AddConstant("TextFlagJustificationTop", T::TextFlagJustificationTop)
                      .AddConstant("TextFlagJustificationVCenter", T::TextFlagJustificationVCenter)
                      .AddConstant("TextFlagJustificationBottom", T::TextFlagJustificationBottom)
                      .AddConstant("TextFlagAnchorLeft", T::TextFlagAnchorLeft)
                      .AddConstant("TextFlagAnchorHCenter", T::TextFlagAnchorHCenter)
                      .AddConstant("TextFlagAnchorRight", T::TextFlagAnchorRight)
                      .AddConstant("TextFlagAnchorTop", T::TextFlagAnchorTop)
                      .AddConstant("TextFlagAnchorVCenter", T::TextFlagAnchorVCenter)
                      .AddConstant("TextFlagAnchorBottom", T::TextFlagAnchorBottom)
                      .AddConstant("TextFlagWordBreak", T::TextFlagWordBreak)
                      .AddMethod("SetText", &T::SetText)
                      .AddMethod("GetText", &T::GetText)
                      .AddMethod("SetFont", &SetFont)
                      .AddMethod("SetFont", &SetFontById)
                      .AddMethod("GetFont", &T::GetFont)
                      .AddMethod("GetFontId", &GetFontId)
                      .AddMethod("SetBackImage", &SetBackImage)
                      .AddMethod("SetBackImage", &SetBackImageById)
                      .AddMethod("GetBackImage", &GetBackImage)
                      .AddMethod("GetBackImageId", &T::GetBackImageId)
                      .AddMethod("SetBackColor", &T::SetBackColor)
                      .AddMethod("GetBackColor", &GetBackColor)
                      .AddMethod("SetBoundRect", &T::SetBoundRect)
                      .AddMethod("GetBoundRect", &GetBoundRect)
                      .AddMethod("SetTextFlags", &SetTextFlags)
                      .AddMethod("GetTextFlags", &T::GetTextFlags)
                      .AddMethod("AddTextFlags", &AddTextFlags)
                      .AddMethod("RemTextFlags", &RemTextFlags)
                      .AddMethod("UpdateSize", &T::UpdateSize));
    // The text kind's namespace carries the free Scale function as well as GetClassType.
    NamespaceDeclaration textFunctions = ClassType<T>("CTextObject", &T::GetClassType);
    textFunctions.AddFunction(Function("Scale", &ScaleLocation));
    anim.Merge(textFunctions);
    anim.AddClass(Class<CClipViewObject>("CClipViewObject")
                      .AddBase<O>()
                      .AddConstructor<>()
                      .AddConstructor<const std::string&>()
                      .AddMethod("SetClip", &CClipViewObject::SetClip)
                      .AddMethod("GetClipId", &CClipViewObject::GetClipId));
    anim.Merge(ClassType<CClipViewObject>("CClipViewObject", &CClipViewObject::GetClassType));

    // ---- clips
    anim.AddClass(Class<CClip>("CClip")
                      .AddConstructor<>()
                      .AddConstant("FlipHorizontal", CClip::FlipHorizontal)
                      .AddConstant("FlipVertical", CClip::FlipVertical)
                      .AddMethod("Update", &CClip::Update)
                      .AddMethod("Draw", &CClip::Draw)
                      .AddMethod("GetViewSize", &CClip::GetViewSize)
                      .AddMethod("SetPos", &CClip::SetPos)
                      .AddMethod("GetPos", &ClipPos)
                      .AddMethod("SetSize", &CClip::SetSize)
                      .AddMethod("GetSize", &CClip::GetSize)
                      .AddMethod("SetAngle", &CClip::SetAngle)
                      .AddMethod("GetAngle", &CClip::GetAngle)
                      .AddMethod("Load", &LoadClipById2)
                      .AddMethod("Load", &LoadClipElement2)
                      .AddMethod("Load", &LoadClipElement)
                      .AddMethod("Load", &LoadClipById));
    // GetClipsInfo and ReloadClips are free functions placed under the CClip name, not methods on
    // its instances.
    NamespaceDeclaration clipFunctions("CClip");
    clipFunctions.AddFunction(Function("GetClipsInfo", &GetClipsInfo));
    clipFunctions.AddFunction(Function("ReloadClips", &ReloadClips));
    anim.Merge(clipFunctions);

    // Nests anim under misc and misc under velm, so scripts reach these classes as velm.misc.anim.
    NamespaceDeclaration misc("misc");
    misc.Merge(anim);
    host.InsertNamespace(NamespaceDeclaration("velm").Merge(misc));
}

}}} // namespace velm::misc::anim
