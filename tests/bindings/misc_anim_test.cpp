// velm.misc.anim: the clip classes as scripts see them, against the manifest of
// their tables, and one script through the real host.
#include "bindings_fixture.h"

#include <typeindex>

#include "graphics/animated_texture.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "misc/anim/clip_library.h"
#include "misc/geometry.h"
#include "misc/xml_writer.h"

namespace bindingstest {
namespace {

// The geometry, colour, renderer and XML-writer classes come from the velm.misc
// and velm.graphics tables; until those are registered, stand-ins of the same
// names let the manifest read as it will and scripts make vectors.
class AnimBindings : public BindingsCases {
protected:
    // Base SetUp runs first so that host exists. Each class below is declared only when the host
    // has no class for that C++ type yet, so a registration already made is never replaced. The
    // two namespaces are merged under velm, which gives names such as velm.misc.FloatVector, and
    // then the clip library's folder is pointed at this fixture's directory.
    void SetUp() override {
        BindingsCases::SetUp();
        using mluabind::Class;
        // FloatVector gets a two-float constructor and X and Y, which is all the path cases need
        // to build points such as V(2, 0) and to read them back.
        typedef velm::misc::Vector<float> V;
        mluabind::NamespaceDeclaration misc("misc"), graphics("graphics");
        if (!Has<V>())
            misc.AddClass(Class<V>("FloatVector").AddConstructor<float, float>().AddProperty("X", &V::X).AddProperty("Y", &V::Y));
        if (!Has<velm::misc::Poly<4>>()) misc.AddClass(Class<velm::misc::Poly<4>>("Poly4").AddConstructor<>());
        if (!Has<velm::misc::Location>()) misc.AddClass(Class<velm::misc::Location>("Location").AddConstructor<>());
        // FloatRect, CXmlElement, CRenderer, CFont and CAnimatedTexture get a name only when
        // declared here, with no constructor. What the manifest needs from them is that name, as
        // in velm.graphics.CRenderer* inside a signature.
        if (!Has<velm::misc::Rect<float>>()) misc.AddClass(Class<velm::misc::Rect<float>>("FloatRect"));
        if (!Has<velm::misc::CXmlElement>()) misc.AddClass(Class<velm::misc::CXmlElement>("CXmlElement"));
        if (!Has<velm::graphics::Color>())
            graphics.AddClass(Class<velm::graphics::Color>("Color").AddConstructor<int, int, int, int>());
        if (!Has<velm::graphics::CRenderer>()) graphics.AddClass(Class<velm::graphics::CRenderer>("CRenderer"));
        if (!Has<velm::graphics::CFont>()) graphics.AddClass(Class<velm::graphics::CFont>("CFont"));
        if (!Has<velm::graphics::CAnimatedTexture>())
            graphics.AddClass(Class<velm::graphics::CAnimatedTexture>("CAnimatedTexture"));
        // Both namespaces are merged into one velm declaration, so a single InsertNamespace adds
        // them at their full dotted names.
        host->InsertNamespace(mluabind::NamespaceDeclaration("velm").Merge(misc).Merge(graphics));
        // The folder is given with a trailing backslash, as TearDown's value is.
        // ClipsThroughTheRealHost writes banner.xml into m_dir and then loads the clip by the bare
        // id banner.
        velm::misc::anim::CClipLibrary::Instance().SetFolder(m_dir.Path() + L"\\");
    }
    void TearDown() override {
        velm::misc::anim::CClipLibrary::Instance().SetFolder(L"clips\\");
        BindingsCases::TearDown();
    }
    template <class T>
    bool Has() {
        // The lookup is by std::type_index, so a type counts as registered whatever name or
        // namespace it was given; nullptr means the host has no class for it.
        return host->FindClass(std::type_index(typeid(T))) != nullptr;
    }
    // This member is constructed with the fixture, before SetUp runs, so its Path is ready when
    // SetUp hands it to the clip library.
    testsupport::TempDir m_dir;
};

// Transcribed from the tables of the clip classes; the once-type constant is
// written with a c here and given its real name (a byte 0xF1 for the c) below.
const char* const kAnimManifest = R"(
class velm.misc.anim.CPath
  ctor ()
  ctor (const velm.misc.anim.CPath&)
  method AddAbsPoint(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&)
  method AddLocalPoint(const velm.misc.anim.CPath.Point&)
  method DeletePoint(const velm.misc.anim.CPath.Point*)
  method Draw(velm.graphics.CRenderer*, const velm.graphics.Color&) const
  method EnumPoints() const
  method EnumSegments() const
  method GetBoundRect() const
  method GetCoefByPos(const velm.misc.FloatVector&, velm.misc.FloatVector&) const
  method GetLocation() const
  method GetPoint(int) const
  method GetPointByPos(const velm.misc.FloatVector&, velm.misc.FloatVector&) const
  method GetPointNum(const velm.misc.anim.CPath.Point*) const
  method GetPoints() const
  method GetPosByCoef(float) const
  method GetSegment(int) const
  method GetSegmentByCoef(float) const
  method GetSegmentByPos(const velm.misc.FloatVector&, velm.misc.FloatVector&) const
  method GetSegmentNum(const velm.misc.anim.CPath.Segment*) const
  method GetSegments() const
  method InsertPoint(float)
  method IsClosed() const
  method SetClosed(bool)
  method SetLocation(const velm.misc.Location&)
  method SetPoint(const velm.misc.anim.CPath.Point&, const velm.misc.anim.CPath.Point&)
class velm.misc.anim.CPath.Point
  ctor (const velm.misc.anim.CPath.Point&)
  ctor (const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.misc.FloatVector&)
  method ControlPoints(unsigned)
  method ControlPoints(unsigned) const
  prop Pos rw
class velm.misc.anim.CPath.Segment
class velm.misc.anim.CPath.ConstPointIteratorT
  method Get() const
  method IsEnd() const
  method Next()
class velm.misc.anim.CPath.ConstSegmentIteratorT
  method Get() const
  method IsEnd() const
  method Next()
class velm.misc.anim.CClipObjectState
  ctor ()
  prop Angle rw
  prop Coef rw
  prop Color rw
  prop FlipFlags rw
  prop Poly rw
  prop Pos rw
class velm.misc.anim.CClipObject
  method AddFlipFlags(int)
  method ClearKeyStates()
  method DeleteKeyState(velm.misc.anim.CClipObject.KeyState*, bool)
  method Draw(velm.graphics.CRenderer*) const
  method EnumKeyStates() const
  method FindKeyState(int)
  method GetAngle() const
  method GetAnimationDirection() const
  method GetAnimationState() const
  method GetAnimationType() const
  method GetColor() const
  method GetFlipFlags() const
  method GetId() const
  method GetKeyStates()
  method GetKeyStates() const
  method GetLocation() const
  method GetPath() const
  method GetPeriodTime() const
  method GetPoly() const
  method GetPos() const
  method GetResourceId() const
  method GetSound(int) const
  method GetState() const
  method GetTime() const
  method GetType() const
  method GetUserFlags() const
  method InsertKeyState(int, bool, velm.misc.anim.CClipObjectState&, bool)
  method IsAdditiveBlend() const
  method IsContains(const velm.misc.FloatVector&) const
  method IsSnapToPath() const
  method IsVisible() const
  method Load(const velm.core.CSettingsGroup&, const velm.misc.anim.CClipObject.LoadPathHelper&)
  method Pause()
  method Play()
  method Reload()
  method RemFlipFlags(int)
  method ResetPoly()
  method Save(velm.misc.CXmlElement&) const
  method SetAdditiveBlend(bool)
  method SetAngle(float)
  method SetAnimationDirection(int)
  method SetAnimationType(int)
  method SetColor(const velm.graphics.Color&)
  method SetFlipFlags(int)
  method SetId(const std.string&)
  method SetPath(velm.misc.anim.CPathObject*)
  method SetPoly(const velm.misc.Poly4&)
  method SetPos(const velm.misc.FloatVector&)
  method SetSound(int, const std.string&)
  method SetTime(int, bool)
  method SetUserFlags(int)
  method SetVisible(bool)
  method SnapToPath(bool)
  method Stop()
  method UnsetSound(int)
  method Update()
  method UpdateState()
  const AnimationDirectionBackward 1
  const AnimationDirectionForward 0
  const AnimationStatePaused 1
  const AnimationStatePlaying 0
  const AnimationStateStoped 2
  const AnimationTypeLoop 1
  const AnimationTypeOnce 0
  const AnimationTypePingPong 2
  const FlipHorizontal 1
  const FlipVertical 2
class velm.misc.anim.CClipObject.KeyState
  prop Interpolate rw
  prop State rw
  prop Time rw
class velm.misc.anim.CClipObject.LoadPathHelper
class velm.misc.anim.CClipObject.KeyStateIteratorT
  method Get() const
  method Get()
  method IsEnd() const
  method Next()
class velm.misc.anim.CClipObject.ConstKeyStateIteratorT
  method Get() const
  method IsEnd() const
  method Next()
class velm.misc.anim.CPathObject
  ctor ()
  ctor (const velm.misc.anim.CPath&)
  method GetPathData()
  method IsClosed() const
  method SetClosed(bool)
  base velm.misc.anim.CClipObject
class velm.misc.anim.CParticleObject
  ctor ()
  ctor (const char*)
  method GetAdvanceTime() const
  method GetParticleId() const
  method IsFixEmitter() const
  method IsScaleParticles() const
  method SetAdvanceTime(int)
  method SetFixEmitter(bool)
  method SetParticle(const char*)
  method SetScaleParticles(bool)
  base velm.misc.anim.CClipObject
class velm.misc.anim.CImageObject
  ctor ()
  ctor (const char*)
  method GetImageId() const
  method SetImage(const char*)
  base velm.misc.anim.CClipObject
class velm.misc.anim.CTextObject
  ctor ()
  method AddTextFlags(unsigned)
  method GetBackColor() const
  method GetBackImage()
  method GetBackImageId() const
  method GetBoundRect() const
  method GetFont() const
  method GetFontId() const
  method GetText() const
  method GetTextFlags() const
  method RemTextFlags(unsigned)
  method SetBackColor(const velm.graphics.Color&)
  method SetBackImage(const velm.graphics.CAnimatedTexture*)
  method SetBackImage(const std.string&)
  method SetBoundRect(const velm.misc.FloatRect&, bool)
  method SetFont(const velm.graphics.CFont*)
  method SetFont(const std.wstring&)
  method SetText(const std.wstring&)
  method SetTextFlags(unsigned)
  method UpdateSize()
  const TextFlagAnchorBottom 2048
  const TextFlagAnchorHCenter 128
  const TextFlagAnchorLeft 64
  const TextFlagAnchorRight 256
  const TextFlagAnchorTop 512
  const TextFlagAnchorVCenter 1024
  const TextFlagJustificationBottom 32
  const TextFlagJustificationHCenter 2
  const TextFlagJustificationLeft 1
  const TextFlagJustificationRight 4
  const TextFlagJustificationTop 8
  const TextFlagJustificationVCenter 16
  const TextFlagWordBreak 4096
  base velm.misc.anim.CClipObject
class velm.misc.anim.CClipViewObject
  ctor ()
  ctor (const std.string&)
  method GetClipId() const
  method SetClip(const std.string&)
  base velm.misc.anim.CClipObject
class velm.misc.anim.CClip
  ctor ()
  method Draw(velm.graphics.CRenderer*) const
  method GetAngle() const
  method GetPos() const
  method GetSize() const
  method GetViewSize() const
  method Load(const std.string&, bool)
  method Load(const velm.core.CSettingsGroup&, bool)
  method Load(const velm.core.CSettingsGroup&)
  method Load(const std.string&)
  method SetAngle(float)
  method SetPos(const velm.misc.FloatVector&)
  method SetSize(const velm.misc.FloatVector&)
  method Update()
  const FlipHorizontal 1
  const FlipVertical 2
function velm.misc.anim.CPathObject.GetClassType()
function velm.misc.anim.CParticleObject.GetClassType()
function velm.misc.anim.CImageObject.GetClassType()
function velm.misc.anim.CTextObject.GetClassType()
function velm.misc.anim.CTextObject.Scale(velm.misc.Location&, velm.misc.FloatVector, unsigned)
function velm.misc.anim.CClipViewObject.GetClassType()
function velm.misc.anim.CClip.GetClipsInfo()
function velm.misc.anim.CClip.ReloadClips()
)";

// The anim registrations are checked in two ways. First the whole signature list under the
// velm.misc.anim. prefix is compared, then each class goes through MissingMethods with a Lua
// expression that builds an instance; an empty string means nothing is missing.
TEST_F(AnimBindings, TheTablesRegisterWhatTheManifestLists) {
    // The manifest is copied, since the constant is read-only and one name in it has to be
    // rewritten.
    std::string manifest = kAnimManifest;
    const std::string once = "AnimationTypeOnce";
    // The name occurs once, on CClipObject's const line; were it absent, find would return npos
    // and replace would throw std::out_of_range. The literal is split after \xF1 because a hex
    // escape takes every hex digit that follows it, so \xF1e would be read as one escape.
    manifest.replace(manifest.find(once), once.size(), "AnimationTypeOn\xF1" "e");
    // ExpectManifest compares what the host registers under velm.misc.anim. with the edited text.
    ExpectManifest("velm.misc.anim.", manifest);
    EXPECT_EQ(MissingMethods("velm.misc.anim.CClip", "velm.misc.anim.CClip()"), "");
    // CImageObject is built through its string constructor here, and the other classes with no
    // arguments.
    EXPECT_EQ(MissingMethods("velm.misc.anim.CImageObject", "velm.misc.anim.CImageObject('x')"), "");
    EXPECT_EQ(MissingMethods("velm.misc.anim.CTextObject", "velm.misc.anim.CTextObject()"), "");
    EXPECT_EQ(MissingMethods("velm.misc.anim.CParticleObject", "velm.misc.anim.CParticleObject()"), "");
    EXPECT_EQ(MissingMethods("velm.misc.anim.CPathObject", "velm.misc.anim.CPathObject()"), "");
    EXPECT_EQ(MissingMethods("velm.misc.anim.CClipViewObject", "velm.misc.anim.CClipViewObject()"), "");
    EXPECT_EQ(MissingMethods("velm.misc.anim.CPath", "velm.misc.anim.CPath()"), "");
    // The first report is streamed only when there is one, so an empty list is never indexed.
    EXPECT_TRUE(Reports().empty()) << (Reports().empty() ? "" : Reports()[0]);
}

// Each case runs a script that sets r, then compares r and the reports with what the case lists.
// Constants: Stoped gives 2, the name written \241e gives 0 (Lua's decimal escape for byte 241,
// the 0xF1 above), PingPong gives 2, and O.AnimationTypeOnce is nil, passed through tostring
// because concatenating nil would raise. Adding FlipVertical 2 gives 202nil2. Ids: an image object
// made with no id, with '' or with nil gives an empty id, hence [], and a particle's resource id
// repeats its particle id.
TEST_F(AnimBindings, ClipsThroughTheRealHost) {
    // banner.xml lands in the folder SetUp gave the clip library, so Load('banner') and
    // CClipViewObject('banner') both find it. Its w and h come back as the view size 100x40, and
    // its id is the guid GetClipsInfo lists first. Load('nothing', false) then leaves the view
    // size at 100.
    ASSERT_TRUE(testsupport::WriteBytes(
        m_dir.File(L"banner.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Clip id=\"banner\" w=\"100\" h=\"40\"><image id=\"a\"/>"
        "<text id=\"b\"/></Clip>"));
    // A fresh CTextObject's flags read 5266: WordBreak 4096, AnchorVCenter 1024, AnchorHCenter
    // 128, JustificationVCenter 16 and JustificationHCenter 2. Paths: the first point, at (2, 0),
    // is refused with nil and the count stays 0. ControlPoints(5) gives a zero placeholder, and
    // GetPoint answers nil for -1 and for the count. The copy gets its own third point while path
    // keeps 2 points and reports 2 segments. Key states: a second state at time 100 is refused,
    // iteration runs in time order 0 then 100, and after SetAnimationType(3) the type reads 0.
    Check({
        {"constants, the once type by its own name",
         "local O = velm.misc.anim.CClipObject r = O.AnimationStateStoped .. O['AnimationTypeOn\\241e'] .. "
         "O.AnimationTypePingPong .. tostring(O.AnimationTypeOnce) .. velm.misc.anim.CClip.FlipVertical",
         "202nil2", {}},
        {"kinds and their class types",
         "local t = velm.misc.anim.CTextObject() r = t.GetTextFlags() .. t.GetType() .. "
         "velm.misc.anim.CTextObject.GetClassType() .. velm.misc.anim.CImageObject.GetClassType() .. "
         "velm.misc.anim.CPathObject.GetClassType() .. velm.misc.anim.CClipViewObject.GetClassType() .. "
         "velm.misc.anim.CParticleObject.GetClassType()",
         "5266texttextimagepathclipparticle", {}},
        {"ids", "local i = velm.misc.anim.CImageObject() local j = velm.misc.anim.CImageObject('') "
                "local p = velm.misc.anim.CParticleObject('spark') local n = velm.misc.anim.CImageObject(nil) "
                "r = '[' .. i.GetImageId().c_str() .. j.GetImageId().c_str() .. n.GetImageId().c_str() .. ']' .. "
                "p.GetParticleId().c_str() .. p.GetResourceId().c_str()",
         "[]sparkspark", {}},
        {"paths: points, refusals, placeholders, copies",
         "local V = velm.misc.FloatVector local o = velm.misc.anim.CPathObject() local path = o.GetPathData() "
         "r = path.EnumPoints() .. tostring(o.IsClosed()) "
         "local far = velm.misc.anim.CPath.Point(V(2, 0), V(0, 0), V(0, 0)) "
         "r = r .. tostring(path.AddLocalPoint(far)) .. path.EnumPoints() "
         "local a = path.AddLocalPoint(velm.misc.anim.CPath.Point(V(0, 0), V(0, 0), V(0, 0))) "
         "path.AddLocalPoint(velm.misc.anim.CPath.Point(V(1, 0), V(1, 0), V(1, 0))) "
         "local spare = a.ControlPoints(5) r = r .. ',' .. spare.X .. spare.Y .. path.GetPointNum(a) .. "
         "tostring(path.GetPoint(-1)) .. tostring(path.GetPoint(path.EnumPoints())) "
         "local copy = velm.misc.anim.CPath(path) copy.AddLocalPoint(velm.misc.anim.CPath.Point(V(1, 1), V(1, 1), V(1, 1))) "
         "r = r .. ',' .. path.EnumPoints() .. copy.EnumPoints() .. path.EnumSegments() "
         "local n = 0 local it = path.GetPoints() while not it.IsEnd() do n = n + 1 it.Next() end "
         "r = r .. n .. tostring(it.Get())",
         "0truenil0,000nilnil,2322nil", {}},
        {"key states", "local o = velm.misc.anim.CImageObject() local s = velm.misc.anim.CClipObjectState() "
                       "s.Coef = 0.5 s.FlipFlags = 2 "
                       "r = tostring(o.InsertKeyState(100, true, s, false)) .. tostring(o.InsertKeyState(100, false, s, false)) "
                       "o.InsertKeyState(0, false, velm.misc.anim.CClipObjectState(), false) "
                       "local k = o.FindKeyState(100) k.Interpolate = false "
                       "local times = '' local it = o.GetKeyStates() while not it.IsEnd() do "
                       "times = times .. it.Get().Time .. ' ' it.Next() end "
                       "r = r .. ',' .. times .. o.EnumKeyStates() .. tostring(o.FindKeyState(7)) .. k.State.FlipFlags "
                       "o.SetSound(100, 'pop') r = r .. o.GetSound(100).c_str() "
                       "r = r .. tostring(o.DeleteKeyState(k, false)) .. o.EnumKeyStates() "
                       "o.SetAnimationType(3) r = r .. o.GetAnimationType() .. o.GetAnimationState()",
         "truefalse,0 100 2nil2poptrue102", {}},
        {"clips by id", "local c = velm.misc.anim.CClip() c.Load('banner') local v = c.GetViewSize() "
                        "r = v.X .. 'x' .. v.Y c.Load('nothing', false) r = r .. ',' .. c.GetViewSize().X "
                        "local info = velm.misc.anim.CClip.GetClipsInfo() "
                        "r = r .. ',' .. info.GetChild('Clips', false).GetFirstChild().GetValue('guid').c_str() "
                        "velm.misc.anim.CClip.ReloadClips() c.Update()",
         "100x40,100,banner", {}},
        {"a nested clip by id", "local n = velm.misc.anim.CClipViewObject('banner') n.ResetPoly() "
                                "r = n.GetClipId().c_str() .. n.GetResourceId().c_str() .. n.GetType()",
         "bannerbannerclip", {}},
    });
}

} // namespace
} // namespace bindingstest
