// velm.graphics through the real host: colours, the display-mode list, images,
// particle systems, and drawing from Lua read back from the device.
#include "bindings_fixture.h"

#include "core/timer.h"
#include "graphics/surface.h"
#include "graphics/texture.h"
#include "gui/lua_widget.h"
#include "support/device_fixture.h"

namespace bindingstest {
namespace {

// The report the bindings give when no registered overload takes the arguments as passed. The
// Colours cases expect it where a plain number stands on the left of `*`, since Color registers
// its product only with a Color on the right.
const char* const kNoMethod = "Can't match method to call";

// What velm.graphics registers, checked against the classes, functions and
// signatures scripts are given.
const char* const kGraphicsManifest = R"(
class velm.graphics.Color
  ctor ()
  ctor (unsigned long)
  ctor (int, int, int)
  ctor (int, int, int, int)
  ctor (const velm.graphics.Color&)
  op __mul(const velm.graphics.Color&) const
  op __eq(const velm.graphics.Color&, const velm.graphics.Color&) const
  prop Alpha rw
  prop Blue rw
  prop Green rw
  prop Red rw
class velm.graphics.CFont
  method GetStringWidth(const std.wstring&) const
  prop LineSpacing rw
  prop PixHeight rw
  prop SpaceWidth rw
  prop Texture ro
class velm.graphics.CTexture
  ctor ()
  method CommitBits()
  method CreateBuffer() const
  method DropBuffer() const
  method GetRect() const
  method LoadBuffer() const
  method Pixel(int, int) const
class velm.graphics.CAnimatedTexture
  ctor ()
  method GetFrameTime(unsigned) const
  method GetHeight() const
  method GetTexture(float) const
  method GetWidth() const
  method IsAnimated() const
  prop AnimTime rw
class velm.graphics.CParticleSystem
  ctor (velm.core.CTimer*)
  ctor (const velm.graphics.CParticleSystem&)
  method DropOldPos()
  method GetFlags() const
  method GetLifeParticlesCount() const
  method IsDead()
  method Load(const velm.core.CSettingsGroup&)
  method Render(velm.graphics.CRenderer*) const
  method Reset()
  method SetFlags(int)
  method SetLocation(float, float)
  method Update()
  const IsContinuous 2048
  const IsStopEmit 32768
class velm.graphics.CImage
  ctor (const std.wstring&)
  ctor (const velm.graphics.CAnimatedTexture*)
  method Draw(velm.graphics.CRenderer*) const
  method Draw(velm.graphics.CRenderer*, const velm.misc.FloatRect&) const
  method DrawTransformed(velm.graphics.CRenderer*, const velm.misc.FloatMatrix&) const
  method DrawTransformed(velm.graphics.CRenderer*, const velm.misc.FloatRect&, const velm.misc.FloatMatrix&) const
  method GetAnimationK() const
  method GetColor() const
  method GetFlags() const
  method GetFrameCount() const
  method GetRect() const
  method GetScale() const
  method GetSourceRect() const
  method GetTexture() const
  method GetTextureSize() const
  method GetTime() const
  method GetTransformationMatrix() const
  method Init()
  method IsAnimated() const
  method Load(const velm.core.CSettingsGroup&)
  method PauseAnimation(bool)
  method SetAnimationK(float)
  method SetColor(const velm.graphics.Color&)
  method SetFlags(int)
  method SetFrame(unsigned)
  method SetRect(const velm.misc.FloatRect&)
  method SetScale(float)
  method SetSourceRect(const velm.misc.IntRect&)
  method SetTexture(const velm.graphics.CAnimatedTexture*, bool)
  method SetTexture(const std.wstring&, bool)
  method SetTime(float)
  method SetTransformationMatrix(const velm.misc.FloatMatrix&)
  const FlagBoxImage 1
  const FlagIntDest 2
class velm.graphics.CRenderer
  method ApplyMatrix(const velm.misc.FloatMatrix&)
  method BeginScene()
  method CreateSurface(velm.graphics.CSurface&, bool)
  method CreateSurfaceCopy(const velm.graphics.CSurface&, velm.graphics.CSurface&, int, int)
  method CreateSurfaceCopy(const velm.graphics.CSurface&, velm.graphics.CSurface&)
  method EndScene()
  method GetActiveRect() const
  method GetAvailableResolutions(velm.graphics.CRenderer.ResolutionsT&) const
  method GetColor() const
  method GetHeight() const
  method GetMatrix() const
  method GetScale() const
  method GetSourceResolution() const
  method GetWidth() const
  method InitDDraw(bool)
  method InitWindow(bool, bool, unsigned, unsigned)
  method Is32BPP() const
  method IsFullscreen() const
  method PopState()
  method PushState()
  method ReleaseDDraw(bool)
  method RenderFilledPoly4(const velm.misc.Poly4&, const velm.graphics.Color&) const
  method RenderLine(const velm.misc.FloatVector&, const velm.misc.FloatVector&, const velm.graphics.Color&) const
  method RenderString(const velm.graphics.CFont*, const std.wstring&, float, float, int, int, float, const velm.graphics.Color&, const velm.graphics.Color&) const
  method RenderTexture(const velm.graphics.CTexture*, float, float, const velm.graphics.Color&) const
  method RenderTexture(const velm.graphics.CTexture*, const velm.misc.FloatRect&, const velm.misc.IntRect&, const velm.graphics.Color&) const
  method RenderTextureBox(const velm.graphics.CTexture*, const velm.misc.FloatRect&, const velm.misc.IntRect&, const velm.graphics.Color&) const
  method SetBlendMode(int)
  method SetClipPoly(const velm.misc.Poly4&)
  method SetColor(const velm.graphics.Color&)
  method SetSourceResolution(int, int)
  method UpdateWindowInfo()
  const BlendAdditive 1
  const BlendNormal 0
class velm.graphics.CRenderer.Resolution
  prop Bpp32 rw
  prop Height rw
  prop Width rw
class velm.graphics.CRenderer.ResolutionsT
  ctor ()
  ctor (const velm.graphics.CRenderer.ResolutionsT&)
  ctor (unsigned)
  ctor (unsigned, const velm.graphics.CRenderer.Resolution&)
  method _end()
  method _end() const
  method assign(unsigned, const velm.graphics.CRenderer.Resolution&)
  method assign(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.iterator&)
  method assign(const velm.graphics.CRenderer.ResolutionsT.const_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_iterator&)
  method assign(const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&)
  method assign(const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&)
  method back()
  method back() const
  method begin()
  method begin() const
  method clear()
  method empty() const
  method erase(const velm.graphics.CRenderer.ResolutionsT.iterator&)
  method erase(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.iterator&)
  method front()
  method front() const
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.iterator&)
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.const_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_iterator&)
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&)
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&)
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, unsigned, const velm.graphics.CRenderer.Resolution&)
  method insert(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.Resolution&)
  method max_size() const
  method merge(velm.graphics.CRenderer.ResolutionsT&)
  method pop_back()
  method pop_front()
  method push_back(const velm.graphics.CRenderer.Resolution&)
  method push_front(const velm.graphics.CRenderer.Resolution&)
  method rbegin()
  method rbegin() const
  method remove(const velm.graphics.CRenderer.Resolution&)
  method rend()
  method rend() const
  method resize(unsigned, velm.graphics.CRenderer.Resolution)
  method resize(unsigned)
  method reverse()
  method size() const
  method swap(velm.graphics.CRenderer.ResolutionsT&)
class velm.graphics.CRenderer.ResolutionsT.iterator
  method dec()
  method inc()
  op __eq(const velm.graphics.CRenderer.ResolutionsT.iterator&, const velm.graphics.CRenderer.ResolutionsT.iterator&) const
  prop value rw
class velm.graphics.CRenderer.ResolutionsT.const_iterator
  method dec()
  method inc()
  op __eq(const velm.graphics.CRenderer.ResolutionsT.const_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_iterator&) const
  prop value ro
class velm.graphics.CRenderer.ResolutionsT.reverse_iterator
  method dec()
  method inc()
  op __eq(const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.reverse_iterator&) const
  prop value rw
class velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator
  method dec()
  method inc()
  op __eq(const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&, const velm.graphics.CRenderer.ResolutionsT.const_reverse_iterator&) const
  prop value ro
class velm.graphics.CSurface
  method GetHeight() const
  method GetWidth() const
  method IsValid() const
  const PF_A1R5G5B5 1
  const PF_A4R4G4B4 2
  const PF_A8R8G8B8 3
  const PF_R5G6B5 0
  const PF_X8R8G8B8 4
function velm.graphics.GetLog()
function velm.graphics.RenderRect(velm.graphics.CRenderer*, const velm.misc.FloatRect&, const velm.graphics.Color&)
function velm.graphics.LoadParticles(velm.core.CSettings&, bool)
)";

// ExpectManifest compares what scripts see under the "velm.graphics." prefix with
// kGraphicsManifest: classes, constructors, methods, operators, properties and constants. Any
// class added, removed or re-signed there must be changed in the manifest too.
TEST_F(BindingsTest, GraphicsRegistersItsTables) {
    ExpectManifest("velm.graphics.", kGraphicsManifest);
    // MissingMethods takes a class name and the Lua text that builds one instance of it. An empty
    // result is the pass. CImage is built from nil, and the list is built empty, so neither needs
    // a device or a file.
    EXPECT_EQ(MissingMethods("velm.graphics.CImage", "velm.graphics.CImage(nil)"), "");
    EXPECT_EQ(MissingMethods("velm.graphics.CRenderer.ResolutionsT", "velm.graphics.CRenderer.ResolutionsT()"), "");
}

// Each case holds a name, a script, the expected text of the global `r`, and the exact reports the
// script must raise.
TEST_F(BindingsCases, Colours) {
    // Worked examples. 0xFF102030 unpacks as alpha 0xFF=255, red 0x10=16, green 0x20=32, blue
    // 0x30=48. The product scales by 255, so 128*128/255 rounds down to 64, and 300*255/255 gives
    // 300, which clamps to 255. 4294967295 is 0xFFFFFFFF, white, so multiplying by it keeps Blue
    // at 3. Equality compares packed values: red 256 carries into the alpha byte, matching alpha
    // 1. The constants case concatenates 1..2 into "12" and 3..1 into "31".
    Check({
        {"default is white", "local c = velm.graphics.Color() r = c.Red .. c.Green .. c.Blue .. c.Alpha", "255255255255", {}},
        {"three components", "r = velm.graphics.Color(10, 20, 30).Alpha", "255", {}},
        {"out of range kept", "local c = velm.graphics.Color(300, -5, 0, 0) r = c.Red .. c.Green", "300-5", {}},
        {"packed number", "local c = velm.graphics.Color(0xFF102030) r = c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha",
         "16,32,48,255", {}},
        {"product", "local c = velm.graphics.Color(255, 128, 0, 255) * velm.graphics.Color(128, 128, 128, 255)"
         " r = c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha", "128,64,0,255", {}},
        {"product clamps", "r = (velm.graphics.Color(300, 0, 0, 255) * velm.graphics.Color()).Red", "255", {}},
        {"product at the int limits clamps",
         "local C = velm.graphics.Color local c = C(2147483647, -2147483648, 2147483647, 4294967295) * "
         "C(2147483647, 2147483647, -2147483648, 2147483647) r = c.Red .. ',' .. c.Green .. ',' .. c.Blue .. ',' .. c.Alpha",
         "255,0,0,0", {}},
        {"number converts on the right", "r = (velm.graphics.Color(1, 2, 3, 4) * 4294967295).Blue", "3", {}},
        {"number on the left fails", "r = 4294967295 * velm.graphics.Color()", "nil", {kNoMethod}},
        {"equal values", "r = velm.graphics.Color(1, 2, 3, 4) == velm.graphics.Color(1, 2, 3, 4)", "true", {}},
        {"packed comparison", "r = velm.graphics.Color(256, 0, 0, 0) == velm.graphics.Color(0, 0, 0, 1)", "true", {}},
        {"colour and number", "r = velm.graphics.Color() == 4294967295", "false", {}},
        {"read-only colour on either side",
         "local i = velm.graphics.CImage(nil) r = tostring(velm.graphics.Color() == i.GetColor()) .. tostring(i.GetColor() == velm.graphics.Color())",
         "truetrue", {}},
        {"read-only view refuses assignment and follows the image",
         "local i = velm.graphics.CImage(nil) local v = i.GetColor() v.Red = 0 i.SetColor(0xFF102030) r = v.Red .. ',' .. v.Alpha",
         "16,255", {"MetaOperatorNewIndex: can't assign a value to a member 'Red' of a const object."}},
        {"constants", "local g = velm.graphics r = g.CImage.FlagBoxImage .. g.CImage.FlagIntDest .. ',' .. g.CParticleSystem.IsStopEmit"
         " .. ',' .. g.CParticleSystem.IsContinuous .. ',' .. g.CSurface.PF_A8R8G8B8 .. g.CRenderer.BlendAdditive",
         "12,32768,2048,31", {}},
        {"same log channel", "velm.graphics.GetLog().LogString(0, 'x') r = __get_type(velm.graphics.GetLog())",
         "velm.core.CSubSystemLogClient", {}},
    });
}

// `make` names the list class `L`. Each script appends its own steps to it.
TEST_F(BindingsCases, ResolutionList) {
    const std::string make = "local L = velm.graphics.CRenderer.ResolutionsT ";
    // `dump` walks from begin() to _end() with inc() and writes each record as WidthxHeight,
    // followed by '+' when Bpp32 is true and '-' otherwise. So two default records print as "0x0-
    // 0x0-".
    const std::string dump = " local t = {} local i = l.begin() while not (i == l._end()) do local v = i.value"
                             " t[#t + 1] = v.Width .. 'x' .. v.Height .. (v.Bpp32 and '+' or '-') i.inc() end"
                             " r = table.concat(t, ' ')";
    // Worked examples. max_size is 4294967295, which is 2^32-1. In "resize", growing from 2 to 4
    // gives n=4. Shrinking to 1 and then growing to 3 with a record of Width 7 leaves the back at
    // 7 and the front at 0, so the result is "4:3:70". The const iterator's `value` has no setter
    // and the mutable one does, so assignment through begin() changes the list. In the 2^32 case
    // each of the five calls gives its own report, and the constructor returns nil.
    Check({
        {"empty list", make + "local l = L() r = tostring(l.empty()) .. l.size() .. tostring(l.begin() == l._end()) .. l.max_size()",
         "true0true4294967295", {}},
        {"zero records from a count", make + "local l = L(3)" + dump, "0x0- 0x0- 0x0-", {}},
        {"copies of a record", make + "local v = L(1).front() v.Width = 640 v.Height = 480 v.Bpp32 = true local l = L(2, v)" + dump,
         "640x480+ 640x480+", {}},
        {"a copy is independent", make + "local a = L(1) local l = L(a) a.front().Width = 5" + dump, "0x0-", {}},
        {"resize", make + "local l = L(2) l.resize(4) local n = l.size() l.resize(1) local v = L(1).front() v.Width = 7"
         " l.resize(3, v) r = n .. ':' .. l.size() .. ':' .. l.back().Width .. l.front().Width", "4:3:70", {}},
        {"merge and remove", make + "local l = L(1) local b = L(2) b.front().Width = 1 l.merge(b) l.remove(l.front())"
         " r = l.size() .. ',' .. b.size() .. ',' .. l.back().Width", "3,0,0", {}},
        {"walk backwards", make + "local l = L(3)"
         " local i = l.rbegin() i.value.Width = 9 local s = '' while not (i == l.rend()) do s = s .. i.value.Width i.inc() end r = s",
         "900", {}},
        {"iterator and front assignment", make + "local l = L(2) l.begin().value.Width = 800 l.front().Height = 600" + dump,
         "800x600- 0x0-", {}},
        {"const iterator has no setter", make + "local l = L(1) local c = __const(l).begin() c.value = l.front() r = l.front().Width",
         "0", {"FreePropertyClass::PerformNewIndexOperator: can't assign - no setter available."}},
        {"field conversions", make + "local v = L(1).front() v.Width = 'x' local a = v.Width v.Width = true v.Bpp32 = 0.5"
         " local b = v.Bpp32 v.Bpp32 = 2 r = a .. v.Width .. tostring(b) .. tostring(v.Bpp32)",
         "01falsetrue", {"MemberClass::PerformNewIndexOperator: can't convert a variable to assign."}},
        {"front of an empty list is refused", make + "r = L().front()", "nil", {"ResolutionsT: the list is empty."}},
        {"pop of an empty list is refused", make + "local l = L() l.pop_back() r = l.size()", "0", {"ResolutionsT: the list is empty."}},
        {"erase at the end is refused", make + "local l = L(1) l.erase(l._end()) r = l.size()", "1",
         {"ResolutionsT: no element at the iterator."}},
        {"a range from the list itself is refused", make + "local l = L(2) l.insert(l.begin(), l.begin(), l._end()) r = l.size()",
         "2", {"ResolutionsT: the range comes from the list itself."}},
        {"a reversed range is refused", make + "local l = L(1) local o = L(2) l.assign(o._end(), o.begin()) r = l.size()", "1",
         {"ResolutionsT: the iterators are not one range."}},
        {"counts near 2^32 are refused at once", make + "local l = L(1) l.merge(4000000000) l.resize(4000000000)"
         " l.insert(l.begin(), 3000000000, l.front()) l.assign(2000000, l.front()) local m = L(4294967295) r = tostring(m) .. l.size()",
         "nil1", std::vector<std::string>(5, "ResolutionsT: too many elements.")},
        {"insert from a reverse range", make + "local l = L() local o = L(2) o.front().Width = 1"
         " l.insert(l._end(), o.rbegin(), o.rend())" + dump, "0x0- 1x0-", {}},
    });
}

// Runs without a device. It checks that particle systems and images tolerate a nil timer, a nil
// renderer and a nil texture, and that they do so without raising any report.
TEST_F(BindingsTest, ParticleSystemsAndImagesWithoutDevice) {
    // A copy drives itself by a clone of the original's timer.
    ASSERT_TRUE(Run("local tm = velm.core.g_Application.GetTimeManager()"
                    " local a = velm.graphics.CParticleSystem(tm.AttachTimer('sparks', nil))"
                    " copy = velm.graphics.CParticleSystem(a) a = nil"));
    // `a` is dropped and collected before the copy is used. If the copy still leaned on the
    // original's timer, Update would then run on a destroyed one.
    Collect();
    Collect();
    // No particle has been emitted yet, so the live count stays 0 after Update and Reset.
    ASSERT_TRUE(Run("copy.Update() copy.Reset() copy.SetLocation(1, 2) r = copy.GetLifeParticlesCount() copy = nil"));
    EXPECT_EQ(Global("r"), "0");
    Collect();
    // No timer: Update does nothing; no renderer: nothing is drawn.
    ASSERT_TRUE(Run("local p = velm.graphics.CParticleSystem(nil) p.Update() p.Render(nil) p.Reset()"
                    " local i = velm.graphics.CImage(nil) i.Draw(nil) i.DrawTransformed(nil, velm.misc.MatrixIdentity())"
                    " velm.graphics.RenderRect(nil, velm.misc.FloatRect(0, 0, 1, 1), 0xFFFFFFFF)"
                    " r = tostring(i.GetTexture()) .. i.GetFrameCount() .. i.GetTime() .. i.GetAnimationK()"
                    " .. tostring(velm.graphics.LoadParticles(velm.core.CSettings(), false))"));
    // The expected text concatenates these values: tostring of a missing texture ("nil"), a frame
    // count of 0, a time of 0, an animation factor of 1, and LoadParticles on empty settings
    // returning true.
    EXPECT_EQ(Global("r"), "nil001true");
    // None of the nil-renderer calls above may raise a report. This tells them apart from misuse,
    // which is reported.
    EXPECT_EQ(ReportCount(), 0u);
}

// Drawing from Lua on a real device.
class GraphicsDevice : public testsupport::DeviceTest {
protected:
    // The device comes up first, through DeviceTest, then the application, then a host with every
    // engine binding. The device's renderer is pushed as the Lua global `renderer`, so scripts
    // draw on the same device that Pixel reads back.
    void SetUp() override {
        testsupport::DeviceTest::SetUp();
        app.reset(new velm::core::CApplication());
        host.reset(new velm::lua::CLua(L"main", false));
        velm::lua::RegisterEngineBindings(*host);
        lua_State* L = host->GetState();
        mluabind::impl::PushArgument<velm::graphics::CRenderer*>(*host, L, &R());
        lua_setglobal(L, "renderer");
    }
    // Teardown runs in reverse order. The host and its Lua objects go before the application they
    // may refer to.
    void TearDown() override {
        host.reset();
        app.reset();
    }
    // Collects the engine's error reports during the test. The tests require it to stay empty
    // after drawing.
    testsupport::ErrorCapture errors;
    std::unique_ptr<velm::core::CApplication> app;
    std::unique_ptr<velm::lua::CLua> host;
};

// Draws from Lua onto the device and reads the pixels back. It also checks that the resolution
// list the renderer fills from Lua matches the one filled from C++.
TEST_F(GraphicsDevice, RenderRectAndTextureFromLua) {
    using namespace velm::graphics;
    // A 32x32 ARGB surface is filled with 0xFF00FF00, which is opaque green. CommitBits must come
    // after the buffer writes so the texture sees them.
    CSurface surface(32, 32, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(surface, false));
    surface.CreateBuffer();
    for (int i = 0; i < 32 * 32; ++i) surface.GetBuffer()[i] = 0xFF00FF00u;
    surface.CommitBits();
    CTexture texture(&surface);
    lua_State* L = host->GetState();
    // The texture is exposed to scripts as a const pointer, matching the const CTexture* that the
    // RenderTexture overloads take.
    mluabind::impl::PushArgument<const CTexture*>(*host, L, &texture);
    lua_setglobal(L, "texture");

    // Frame wraps the draws in a scene. The script draws a red rectangle outline at (100,100) of
    // size 50x40, the green texture unscaled at (300,300), and the texture stretched to 64x64 at
    // (400,300) in blue. It then passes nil textures, which must draw nothing and report nothing.
    ASSERT_TRUE(Frame([&] {
        EXPECT_TRUE(host->Run("velm.graphics.RenderRect(renderer, velm.misc.FloatRect(100, 100, 50, 40), 0xFFFF0000)"
                              " renderer.RenderTexture(texture, 300, 300, velm.graphics.Color())"
                              " renderer.RenderTexture(texture, velm.misc.FloatRect(400, 300, 64, 64), velm.misc.IntRect(0, 0, 32, 32), 0xFF0000FF)"
                              " renderer.RenderTexture(nil, 0, 0, velm.graphics.Color())"
                              " renderer.RenderTextureBox(nil, velm.misc.FloatRect(0, 0, 8, 8), velm.misc.IntRect(0, 0, 8, 8), 0)"));
    }));
    // A line lands on its pixel row or column, or the one before.
    auto red = [&](int x, int y, int dx, int dy) { return Pixel(x, y).r > 200 || Pixel(x - dx, y - dy).r > 200; };
    // The outline's edges are at y=100, x=100, y=140 (100+40) and x=150 (100+50). Each is probed
    // mid-edge, with one pixel of slack toward the inside.
    EXPECT_TRUE(red(120, 100, 0, 1));
    EXPECT_TRUE(red(100, 120, 1, 0));
    EXPECT_TRUE(red(120, 140, 0, 1));
    EXPECT_TRUE(red(150, 120, 1, 0));
    // (125,120) is inside the outline, away from every edge. It stays black because RenderRect
    // draws only the edges.
    EXPECT_TRUE(testsupport::Near(Pixel(125, 120), 0, 0, 0));
    // (310,310) lies within the unscaled 32x32 texture placed at (300,300).
    EXPECT_TRUE(testsupport::Near(Pixel(310, 310), 0, 255, 0));
    // (460,360) lies within the 64x64 rectangle at (400,300). Green texels times the blue colour
    // leave every channel near 0.
    EXPECT_TRUE(testsupport::Near(Pixel(460, 360), 0, 0, 0));  // green modulated by blue
    EXPECT_TRUE(errors.Reports().empty());

    // The list the renderer fills, and a copy between surfaces as the engine reports it.
    ASSERT_TRUE(host->Run("local l = velm.graphics.CRenderer.ResolutionsT(2) renderer.GetAvailableResolutions(l) n = l.size()"
                          " renderer.GetAvailableResolutions(3)"));
    // The script first hands the renderer a list that already holds 2 records. Its size must then
    // equal the C++ list, so the call replaces the contents rather than appending to them. The
    // second script call passes a number where a list belongs, and Run must still succeed.
    std::vector<CRenderer::Resolution> modes;
    R().GetAvailableResolutions(modes);
    lua_getglobal(L, "n");
    EXPECT_EQ(static_cast<size_t>(lua_tointeger(L, -1)), modes.size());
    lua_pop(L, 1);
}

// A widget's script may leave the render state anywhere and name any blend mode.
// Only BlendAdditive adds; every other number draws as BlendNormal, in the
// script's own draws and in what the frame draws after the widget while the
// stack, pushed beyond its depth, still shares the script's level.
TEST_F(GraphicsDevice, BlendModesAScriptNamesAtTheStacksLimits) {
    using namespace velm::graphics;
    // The texels are 0x8000FF00, green at alpha 128. Over the red background the two blend modes
    // then give clearly different red values.
    CSurface surface(32, 32, CSurface::PF_A8R8G8B8, 0);
    ASSERT_TRUE(R().CreateSurface(surface, false));
    surface.CreateBuffer();
    for (int i = 0; i < 32 * 32; ++i) surface.GetBuffer()[i] = 0x8000FF00u;  // half-covering green
    surface.CommitBits();
    CTexture texture(&surface);
    lua_State* L = host->GetState();
    mluabind::impl::PushArgument<const CTexture*>(*host, L, &texture);
    lua_setglobal(L, "texture");
    // The Lua table `Misuse` is the widget's overload table. DoDraw pops and pushes the renderer
    // state the number of times the globals `pops` and `pushes` give, sets the blend mode from
    // `mode`, and draws the texture at (100,100) and stretched to (200,100,64,64).
    ASSERT_TRUE(host->Run("Misuse = {}"
                          " function Misuse.__CreateInstance() return 'Misuse' end"
                          " function Misuse.DoDraw(w, r)"
                          "   for i = 1, pops do r.PopState() end"
                          "   for i = 1, pushes do r.PushState() end"
                          "   r.SetBlendMode(mode)"
                          "   r.RenderTexture(texture, 100, 100, velm.graphics.Color())"
                          "   r.RenderTexture(texture, velm.misc.FloatRect(200, 100, 64, 64),"
                          "                   velm.misc.IntRect(0, 0, 32, 32), velm.graphics.Color())"
                          "   return true"
                          " end"));
    // The widget takes its Lua host by the name "main" and its script by the table name. It is
    // built once and reused for every row; only the globals change between rows.
    velm::gui::CWidgetPtrT widget(new velm::gui::CLuaWidget(L"misuse"));
    auto* scripted = static_cast<velm::gui::CLuaWidget*>(widget.get());
    scripted->SetLua(L"main");
    scripted->SetOverloadTable("Misuse");

    // `mode` is Lua source, so rows can name the class constants or give raw numbers. `additive`
    // is the expected mode for the widget's own draws. `additiveAfter` is the expected mode for
    // the frame's draw after the widget returns.
    struct Row {
        const char* name;
        int pops, pushes;
        const char* mode;
        bool additive, additiveAfter;
    };
    // Only the row that pushes 100000 times and names 1 expects the later draw to stay additive.
    // There the stack is past its depth and still shares the script's level. Popping 200 times
    // with no pushes, negative numbers, 2 and INT_MAX all draw as normal.
    const Row rows[] = {
        {"normal", 0, 0, "velm.graphics.CRenderer.BlendNormal", false, false},
        {"additive", 0, 0, "velm.graphics.CRenderer.BlendAdditive", true, false},
        {"additive beyond the depth", 200, 100000, "1", true, true},
        {"unknown beyond the depth", 200, 100000, "123456", false, false},
        {"unknown, popped below the base", 200, 0, "123456", false, false},
        {"negative", 0, 3, "-1", false, false},
        {"two", 0, 0, "2", false, false},
        {"largest int", 0, 2000, "2147483647", false, false},
    };
    const Color red(200, 0, 0, 255), white(255, 255, 255, 255);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sets the three globals that DoDraw reads, before each frame.
        ASSERT_TRUE(host->Run("pops = " + std::to_string(row.pops) + " pushes = " + std::to_string(row.pushes) +
                              " mode = " + row.mode));
        // The frame fills the whole 1024x768 area with red 200, lets the widget draw, and then
        // draws the texture at (300,100) as the window would next.
        ASSERT_TRUE(Frame([&] {
            R().RenderFilledPoly4(velm::misc::Poly4FromRect(velm::misc::Rect<float>(0, 0, 1024, 768)), red);
            widget->Render(R());
            // What the window draws next.
            R().RenderTexture(&texture, 300.0f, 100.0f, white);
        }));
        // Half green over red: red stays whole when added, halves when blended.
        const int drawn = row.additive ? 200 : 100, after = row.additiveAfter ? 200 : 100;
        // Worked numbers: additive keeps red at 200, while normal blending at alpha 128 halves it
        // to about 100. Green comes out near 128 in both modes. The three probes fall inside the
        // script's unscaled draw, its stretched draw, and the draw after the widget. The tolerance
        // is 4.
        EXPECT_TRUE(testsupport::Near(Pixel(116, 116), drawn, 128, 0, 4));
        EXPECT_TRUE(testsupport::Near(Pixel(232, 132), drawn, 128, 0, 4));
        EXPECT_TRUE(testsupport::Near(Pixel(316, 116), after, 128, 0, 4));
    }
    EXPECT_TRUE(errors.Reports().empty());
}

} // namespace
} // namespace bindingstest
