// Resource manager: groups of image elements, surfaces by path, collection, device loss,
// and the tables shared with the loader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "core/timer.h"
#include "graphics/ddraw_fixture.h"
#include "graphics/font.h"
#include "graphics/image_fixtures.h"
#include "sound/audio_manager.h"
#include "support/memory_surfaces.h"
#include "support/test_support.h"

using namespace velm::graphics;
using velm::core::CResourceManager;
using velm::core::CSettings;

namespace {

// Square power-of-two textures get mip levels, as the renderer gives them.
struct FakeFactory : testsupport::MemorySurfaces {
    FakeFactory() { mipmaps = true; }
};

// Reads a surface's pixels back without changing whether it has a CPU buffer. If it already had
// one, its contents are saved first because LoadBuffer overwrites them with the surface's pixels,
// and are copied back afterwards. If it had none, the temporary buffer is dropped, so checks such
// as HasBuffer() stay false after a read.
std::vector<uint32_t> ReadSurface(CSurface& s) {
    const bool had = s.HasBuffer();
    std::vector<uint32_t> saved;
    // The pixel count is taken in size_t, so width times height is not formed in int.
    if (had) saved.assign(s.GetBuffer(), s.GetBuffer() + size_t(s.GetWidth()) * s.GetHeight());
    s.CreateBuffer();
    s.LoadBuffer();
    std::vector<uint32_t> out(s.GetBuffer(), s.GetBuffer() + size_t(s.GetWidth()) * s.GetHeight());
    if (had) std::copy(saved.begin(), saved.end(), s.GetBuffer());
    else s.DropBuffer();
    return out;
}

// Each test runs with a fresh temporary directory as the current directory, so the relative file
// names in the XML resolve to the PNGs the test writes. Each test also gets a new manager that
// makes its surfaces through the fake factory.
class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous directory is saved here and restored only after the manager is gone in
        // TearDown, undoing SetUp in reverse order.
        GetCurrentDirectoryW(MAX_PATH, m_oldDir);
        SetCurrentDirectoryW(m_dir.Path().c_str());
        m_manager.reset(new CResourceManager);
        m_manager->SetSurfaceFactory(&m_factory);
    }
    void TearDown() override {
        m_manager.reset();
        SetCurrentDirectoryW(m_oldDir);
    }
    // Surfaces are keyed by the path they were loaded with, so lookups in the tests go through
    // this same absolute form.
    std::wstring Abs(const std::wstring& file) { return m_dir.Path() + L"\\" + file; }
    // Adding the seed to every pixel makes files of the same size differ, for example b.png
    // against a.png or pic1 against pic2. The returned pixels are what a later read-back must
    // equal. EXPECT is used because ASSERT only works in functions returning void.
    std::vector<uint32_t> Png(const std::wstring& file, int w, int h, uint32_t seed = 0) {
        auto px = fixtures::Pattern(w, h);
        for (auto& p : px) p += seed;
        EXPECT_TRUE(fixtures::WritePng(Abs(file), w, h, px));
        return px;
    }
    // A failed ASSERT here ends only this helper, not the calling test, so LoadResources is
    // skipped on a parse error while the test goes on.
    void Load(CSettings& settings, const std::string& xml) {
        std::string doc = "<?xml version=\"1.0\"?>\n" + xml;
        ASSERT_TRUE(settings.ParseXml(doc.data(), int(doc.size())));
        m_manager->LoadResources(settings);
    }

    // Filled by GetCurrentDirectoryW in SetUp and written back in TearDown.
    wchar_t m_oldDir[MAX_PATH];
    testsupport::TempDir m_dir;
    FakeFactory m_factory;
    // Declared after the factory and the directory, so even without TearDown the manager is
    // destroyed before the objects it uses.
    std::unique_ptr<CResourceManager> m_manager;
};

} // namespace

TEST_F(ResourceManagerTest, ImageElementsBecomeAnimatedTextures) {
    // The 10 by 6 pixels are kept to compare with what the surface holds after upload.
    auto still = Png(L"still.png", 10, 6);
    Png(L"strip.png", 40, 10);
    Png(L"a.png", 8, 8);
    // Same size as a.png but seeded with 1, so the two tiles of "tiles" hold different pixels.
    Png(L"b.png", 8, 8, 1);
    CSettings s;
    testsupport::LogCapture log;
    Load(s, R"(<Resources>
      <image id="still" file="still.png"/>
      <image id="strip" file="strip.png" cols="4" frame_delay="100,200"/>
      <image id="gaps" file="strip.png" cols="3" frame_delay="100,,300"/>
      <image id="bp" file="strip.png" cols="4" anim_type="backward pingpong"/>
      <image id="ob" file="strip.png" cols="4" anim_type="once backward"/>
      <image id="once" file="strip.png" cols="4" anim_type="once" frame_delay="50"/>
      <image id="none" file="strip.png" cols="4" anim_type="none"/>
      <image id="map" file="strip.png" cols="4" frame_map="3, 1,9,-2,0" frame_delay="10"/>
      <image id="tiles"><file path="a.png"/><file path="b.png" src_offset="8 0" rect="2 0 6 8"/><file path="missing.png"/></image>
      <group><image id="nested" file="still.png"/></group>
      <image file="still.png"/>
      <image id="" file="still.png"/>
      <image id="broken" file="missing.png"/>
    </Resources>)");

    // A single image without cols gives one frame and an empty frame map.
    const CAnimatedTexture* t = m_manager->GetTexture(L"still");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Frames.size(), 1u);
    EXPECT_TRUE(t->FrameMap.empty());
    EXPECT_EQ(t->GetWidth(), 10);
    EXPECT_EQ(ReadSurface(*t->Frames[0].Texture.GetTileSurface(0)), still);
    // "nested" comes from inside a group and names the same file, so it must share the surface
    // rather than load the file again.
    EXPECT_EQ(m_manager->GetTexture(L"nested")->Frames[0].Texture.GetTileSurface(0), t->Frames[0].Texture.GetTileSurface(0))
        << "one surface per file";

    const CAnimatedTexture* strip = m_manager->GetTexture(L"strip");
    // cols="4" cuts the 40-pixel strip into four 10-pixel frames, and the map lists them in order.
    ASSERT_EQ(strip->Frames.size(), 4u);
    EXPECT_EQ(strip->FrameMap, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(strip->Frames[0].Duration, 100);
    EXPECT_FLOAT_EQ(strip->Frames[3].Duration, 200);
    // With delays "100,200" the last listed delay carries on to the frames that have none: 100 +
    // 200 + 200 + 200 = 700.
    EXPECT_FLOAT_EQ(strip->AnimTime, 700);
    EXPECT_FALSE(strip->Once);
    const CTexture& f2 = strip->Frames[2].Texture;
    ASSERT_EQ(f2.GetTileCount(), 1u);
    // Frame 2 starts at pixel column 20 of the sheet but sits at X 0 in its own 10 by 10 rect. Its
    // U0 is 20 / 40 = 0.5.
    EXPECT_EQ(f2.GetTile(0)->PixelX, 20);
    EXPECT_EQ(f2.GetTile(0)->X, 0);
    EXPECT_EQ(f2.GetRect(), velm::misc::Rect<int>(0, 0, 10, 10));
    EXPECT_FLOAT_EQ(f2.GetTile(0)->U0, 0.5f);

    const CAnimatedTexture* gaps = m_manager->GetTexture(L"gaps");
    ASSERT_EQ(gaps->Frames.size(), 3u);
    // An empty entry between commas gives that frame 0 rather than carrying the previous delay
    // forward.
    EXPECT_EQ(gaps->GetWidth(), 13) << "40 / 3 rounded down";
    EXPECT_FLOAT_EQ(gaps->Frames[1].Duration, 0);
    EXPECT_FLOAT_EQ(gaps->Frames[2].Duration, 300);

    // A backward ping-pong over four frames runs 3, 2, 1, 0 and then back through 1, 2 without
    // repeating either end, which makes six entries.
    EXPECT_EQ(m_manager->GetTexture(L"bp")->FrameMap, (std::vector<int>{3, 2, 1, 0, 1, 2}));
    EXPECT_EQ(m_manager->GetTexture(L"ob")->FrameMap, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_FALSE(m_manager->GetTexture(L"ob")->Once);
    EXPECT_TRUE(m_manager->GetTexture(L"once")->Once);
    // With anim_type "none" there is one frame covering the whole 40-pixel strip, while the
    // reported width is still the 10-pixel column.
    const CAnimatedTexture* none = m_manager->GetTexture(L"none");
    EXPECT_EQ(none->Frames.size(), 1u);
    EXPECT_EQ(none->GetWidth(), 10);
    EXPECT_EQ(none->Frames[0].Texture.GetRect().Width, 40);

    // Entries naming no frame are dropped, with a warning.
    EXPECT_EQ(m_manager->GetTexture(L"map")->FrameMap, (std::vector<int>{3, 1, 0}));
    // Entries 9 and -2 name no frame of four, leaving 3, 1 and 0. The animation time follows the
    // map, not the frame count: 3 entries × 10 = 30.
    EXPECT_FLOAT_EQ(m_manager->GetTexture(L"map")->AnimTime, 30);
    EXPECT_TRUE(log.Contains(L"frame map entry 9 names no frame"));

    // Several file children make one frame with one tile per file that loads. missing.png adds no
    // tile.
    const CAnimatedTexture* tiles = m_manager->GetTexture(L"tiles");
    ASSERT_EQ(tiles->Frames.size(), 1u);
    const CTexture& tt = tiles->Frames[0].Texture;
    ASSERT_EQ(tt.GetTileCount(), 2u) << "the missing file is skipped";
    // b.png's tile is placed at src_offset X 8 and takes source columns 2 to 6, so the frame is 8
    // + 6 = 14 wide. Its tile has PixelX 2 and X 8.
    EXPECT_EQ(tt.GetRect(), velm::misc::Rect<int>(0, 0, 14, 8));
    EXPECT_EQ(tiles->GetWidth(), 14);
    EXPECT_EQ(tt.GetTile(1)->PixelX, 2);
    EXPECT_EQ(tt.GetTile(1)->X, 8);

    // An image whose file cannot be read is not stored. The unnamed and empty-id images cannot be
    // looked up either.
    EXPECT_EQ(m_manager->GetTexture(L"broken"), nullptr);
    EXPECT_EQ(m_manager->GetTexture(L""), nullptr);
    // The ten stored images are still, strip, gaps, bp, ob, once, none, map, tiles and nested.
    EXPECT_EQ(m_manager->GetTextureCount(), 10u);
    EXPECT_FALSE(log.Contains(L"already loaded"));

    // A second load of the group changes nothing and says so once per image.
    testsupport::LogCapture again;
    // The same settings are loaded a second time into the same manager. Each of the ten stored ids
    // must log "already loaded" on the core channel at level 20, and the first texture object must
    // stay in place.
    m_manager->LoadResources(s);
    int warnings = 0;
    for (const auto& r : again.Records())
        if (r.text.find(L"already loaded") != std::wstring::npos) {
            ++warnings;
            EXPECT_EQ(r.channel, L"core");
            EXPECT_EQ(r.level, 20);
        }
    EXPECT_EQ(warnings, 10);
    // The original pointer is kept, so holders of the first texture are unaffected by the reload.
    EXPECT_EQ(m_manager->GetTexture(L"still"), t);
}

TEST_F(ResourceManagerTest, SurfacesByPathAndTheirWarnings) {
    Png(L"p.png", 16, 16);
    // A 4 by 4 GIF with a two-entry palette, every pixel using entry 1.
    ASSERT_TRUE(testsupport::WriteBytes(Abs(L"g.gif"),
                                        fixtures::MakeGif(4, 4, {0, 0xFFFFFF}, std::vector<uint8_t>(16, 1))));
    // Starts like a PNG but cannot be decoded, for the undecodable-file case below.
    ASSERT_TRUE(testsupport::WriteBytes(Abs(L"bad.png"), "\x89PNG\r\n\x1a\n broken"));
    testsupport::LogCapture log;
    // The second and third arguments are the mipmap and on-demand flags, as the warnings below
    // name them.
    CSurface* p = m_manager->LoadSurface(Abs(L"p.png"), false, false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsValid());
    EXPECT_FALSE(p->HasBuffer()) << "the file's buffer is dropped after the upload";
    // A second load with different flags returns the surface already made and only warns. The
    // flags of the first load stay.
    EXPECT_EQ(m_manager->LoadSurface(Abs(L"p.png"), true, false), p);
    EXPECT_TRUE(log.Contains(L"was load without mipmaps first"));
    EXPECT_EQ(m_manager->LoadSurface(Abs(L"p.png"), false, true), p);
    EXPECT_TRUE(log.Contains(L"was load without 'load_on_demand' first"));
    EXPECT_EQ(m_manager->GetSurface(Abs(L"p.png")), p);
    EXPECT_EQ(m_manager->GetSurfacePath(*p), Abs(L"p.png"));

    // On demand: only the size; GIF sizes cannot be probed.
    CSurface* lazy = m_manager->LoadSurface(Abs(L"lazy.png"), false, true);
    EXPECT_EQ(lazy, nullptr);
    Png(L"lazy.png", 32, 8);
    lazy = m_manager->LoadSurface(Abs(L"lazy.png"), false, true);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->GetWidth(), 32);
    EXPECT_FALSE(lazy->IsValid());
    // The size is known, but no pixels are loaded until first use, which both flags record.
    EXPECT_EQ(lazy->GetFlags(), CSurface::FlagLoadOnDemand | CSurface::FlagNotLoaded);
    EXPECT_TRUE(log.Contains(L"on demand, size 32x8."));
    // GIF sizes cannot be probed without decoding, so on-demand loading of a GIF gives nothing.
    EXPECT_EQ(m_manager->LoadSurface(Abs(L"g.gif"), false, true), nullptr);

    // Devices are never read (a read may wait on one for good): no surface, at once or on demand.
    const size_t devices = m_manager->GetSurfaceCount();
    // Reserved device names are refused with or without an extension, inside a folder path and in
    // any case. They are checked for both loading modes and leave the surface count unchanged.
    for (const wchar_t* name : {L"AUX", L"aux.png", L"C:\\pictures\\AUX.jpg", L"NUL", L"COM1.png", L"LPT1"})
        for (bool onDemand : {false, true}) EXPECT_EQ(m_manager->LoadSurface(name, false, onDemand), nullptr) << name;
    EXPECT_EQ(m_manager->GetSurfaceCount(), devices);
    EXPECT_TRUE(log.Contains(L"\"AUX.png\" is not a file on disk"));

    // Undecodable: null, and nothing from the manager; creation failing: its own message.
    const size_t before = m_manager->GetSurfaceCount();
    // A decode failure returns null without the manager's own "Cannot load surface" message and
    // registers nothing.
    EXPECT_EQ(m_manager->LoadSurface(Abs(L"bad.png"), false, false), nullptr);
    EXPECT_FALSE(log.Contains(L"Cannot load surface"));
    EXPECT_EQ(m_manager->GetSurfaceCount(), before);
    // With failAfter set to 0 the fake factory fails surface creation, so the GIF decodes but gets
    // no device surface. It is set back to -1 afterwards.
    m_factory.failAfter = 0;
    EXPECT_EQ(m_manager->LoadSurface(Abs(L"g.gif"), false, false), nullptr);
    EXPECT_TRUE(log.Contains(L"Cannot load surface '" + Abs(L"g.gif") + L"'"));
    // The surface object whose creation failed is still counted until a collection frees it.
    EXPECT_EQ(m_manager->GetSurfaceCount(), before + 1) << "stays until collected";
    m_factory.failAfter = -1;

    // First use of the on-demand surface reads its file.
    EXPECT_NE(lazy->GetDirectDrawSurface(), nullptr);
    // After first use only the on-demand flag remains. The load is logged as a restore of that
    // path.
    EXPECT_EQ(lazy->GetFlags(), CSurface::FlagLoadOnDemand);
    EXPECT_TRUE(log.Contains(L"Restoring surface \"" + Abs(L"lazy.png") + L"\""));
    EXPECT_EQ(ReadSurface(*lazy), fixtures::Pattern(32, 8));
}

TEST_F(ResourceManagerTest, RemovalCollectionAndCopies) {
    Png(L"sheet.png", 32, 8);
    CSettings s;
    Load(s, R"(<R><image id="anim" file="sheet.png" cols="4" frame_delay="10"/></R>)");
    const CAnimatedTexture* anim = m_manager->GetTexture(L"anim");
    ASSERT_NE(anim, nullptr);
    CSurface* sheet = m_manager->GetSurface(Abs(L"sheet.png"));
    ASSERT_NE(sheet, nullptr);
    // Each of the four frames cut from the sheet holds one use of the surface.
    EXPECT_EQ(sheet->GetUseCount(), 4);

    // The path goes, the surface stays for the texture; a new load makes a second surface.
    m_manager->RemoveSurface(Abs(L"sheet.png"));
    EXPECT_EQ(m_manager->GetSurface(Abs(L"sheet.png")), nullptr);
    // Removing the path only forgets the name. The texture's uses keep the surface alive and
    // valid.
    EXPECT_TRUE(sheet->IsValid());
    CSurface* second = m_manager->LoadSurface(Abs(L"sheet.png"), false, false);
    ASSERT_NE(second, nullptr);
    // After removal the same path is loaded from scratch into a distinct surface, which now owns
    // the path.
    EXPECT_NE(second, sheet);

    CSurface* made = m_manager->CreateSurface(64, 64, CSurface::PF_A8R8G8B8, true);
    ASSERT_NE(made, nullptr);
    // A 64 by 64 surface with mipmaps requested reports 4 levels from this factory. Made surfaces
    // have no path.
    EXPECT_EQ(made->GetMipLevels(), 4);
    EXPECT_EQ(m_manager->GetSurfacePath(*made), L"");
    // There are three surfaces: the old sheet, the second load and the made one.
    EXPECT_EQ(m_manager->GetSurfaceCount(), 3u);

    // One copy surface for a texture whose frames all lie on one surface.
    CAnimatedTexture copy;
    // Copying a texture whose frames all lie on one surface makes exactly one new surface. All
    // four frames point to it and hold four uses, while the original keeps its own four. Pixels,
    // animation time and frame map match.
    EXPECT_TRUE(m_manager->CreateTextureCopy(*anim, copy));
    EXPECT_EQ(m_manager->GetSurfaceCount(), 4u);
    CSurface* copied = copy.Frames[0].Texture.GetTileSurface(0);
    ASSERT_NE(copied, sheet);
    for (const auto& f : copy.Frames) EXPECT_EQ(f.Texture.GetTileSurface(0), copied);
    EXPECT_EQ(copied->GetUseCount(), 4);
    EXPECT_EQ(sheet->GetUseCount(), 4);
    EXPECT_EQ(ReadSurface(*copied), ReadSurface(*sheet));
    EXPECT_FLOAT_EQ(copy.AnimTime, anim->AnimTime);
    EXPECT_EQ(copy.FrameMap, anim->FrameMap);

    // Collection frees the unused ones (the second file surface, the made one) only.
    testsupport::LogCapture log;
    // Only the second file surface and the made one have no uses, so 4 − 2 = 2 remain: the sheet
    // held by "anim" and the copy's surface. The log names the second surface's path, and
    // GetSurface no longer finds it.
    m_manager->CollectUnusedResources();
    EXPECT_EQ(m_manager->GetSurfaceCount(), 2u);
    EXPECT_TRUE(log.Contains(L"Collecting unused surface \"" + Abs(L"sheet.png") + L"\""));
    EXPECT_EQ(m_manager->GetSurface(Abs(L"sheet.png")), nullptr);

    // Removing the texture drops its uses; then its surface is collected too.
    m_manager->RemoveTexture(anim);
    EXPECT_EQ(m_manager->GetTexture(L"anim"), nullptr);
    EXPECT_EQ(sheet->GetUseCount(), 0);
    m_manager->CollectUnusedResources();
    EXPECT_EQ(m_manager->GetSurfaceCount(), 1u);
    // Replacing the copy with an empty texture releases the last uses, so the final collection
    // frees everything.
    copy = CAnimatedTexture();
    m_manager->CollectUnusedResources();
    EXPECT_EQ(m_manager->GetSurfaceCount(), 0u);
}

// A collection frees exactly the surfaces that have no use left, among many in use, also
// when a use went on another thread, came back before the collection, or went twice.
TEST_F(ResourceManagerTest, CollectionFreesWhatLostItsLastUse) {
    // 300 surfaces are created, each held by exactly one texture, so the first collection must
    // free none.
    const int n = 300;
    std::vector<CSurface*> surfaces;
    std::vector<std::unique_ptr<CTexture>> textures;
    for (int i = 0; i < n; ++i) {
        surfaces.push_back(m_manager->CreateSurface(4, 4, CSurface::PF_A8R8G8B8, false));
        ASSERT_TRUE(surfaces.back());
        textures.emplace_back(new CTexture(surfaces.back()));
    }
    m_manager->CollectUnusedResources();
    ASSERT_EQ(m_manager->GetSurfaceCount(), size_t(n));

    // Surface 10 loses its use on this thread, while surface 20 loses its use on another thread.
    textures[10].reset();
    std::thread([&] { textures[20].reset(); }).join();
    textures[30].reset();
    // Surface 30 is released and used again before any collection, so it must survive.
    textures[30].reset(new CTexture(surfaces[30]));  // used again before the collection
    {
        // Surface 40 briefly has two uses. Both go, the second at the end of this block, and it
        // must still be freed only once.
        CTexture twice(surfaces[40]);
        textures[40].reset();
    }  // the last use goes: noted a second time
    // Made after all the releases and never used, so this collection frees it too.
    CSurface* fresh = m_manager->CreateSurface(4, 4, CSurface::PF_A8R8G8B8, false);
    ASSERT_TRUE(fresh);
    m_manager->CollectUnusedResources();
    // 301 surfaces minus 10, 20, 40 and the fresh one leaves 297 = n − 3.
    EXPECT_EQ(m_manager->GetSurfaceCount(), size_t(n - 3));
    m_manager->CollectUnusedResources();  // nothing more to free, nothing freed twice
    EXPECT_EQ(m_manager->GetSurfaceCount(), size_t(n - 3));
    // Survivors from the start, the middle and the end each still report their single texture use.
    for (int i : {0, 30, 299}) EXPECT_EQ(surfaces[size_t(i)]->GetUseCount(), 1) << "still there: " << i;

    // Dropping every texture leaves all 297 surfaces unused, so one collection empties the
    // manager.
    textures.clear();
    m_manager->CollectUnusedResources();
    EXPECT_EQ(m_manager->GetSurfaceCount(), 0u);
}

TEST_F(ResourceManagerTest, DeviceLossAndRestore) {
    auto filePixels = Png(L"f.png", 8, 8);
    Png(L"od.png", 8, 8);
    CSurface* file = m_manager->LoadSurface(Abs(L"f.png"), false, false);
    CSurface* lazy = m_manager->LoadSurface(Abs(L"od.png"), false, true);
    CSurface* mem = m_manager->CreateSurface(4, 4, CSurface::PF_A8R8G8B8, false);
    ASSERT_TRUE(file && lazy && mem);
    // A made surface whose buffer is filled with opaque pixel indices and committed. The buffer is
    // kept.
    mem->CreateBuffer();
    for (int i = 0; i < 16; ++i) mem->GetBuffer()[i] = 0xFF000000u | uint32_t(i);
    mem->CommitBits();

    // Invalidation marks file and made surfaces lost, but mem keeps its CPU buffer.
    m_manager->InvalidateSurfaces();
    EXPECT_FALSE(file->IsValid());
    EXPECT_FALSE(mem->IsValid());
    EXPECT_TRUE(mem->HasBuffer());
    // Restoring refills the file surface from its file and mem from its buffer. The on-demand
    // surface is not loaded by a restore.
    m_manager->RestoreLostSurfaces();
    EXPECT_TRUE(file->IsValid());
    EXPECT_EQ(ReadSurface(*file), filePixels);
    EXPECT_TRUE(mem->IsValid());
    EXPECT_EQ(ReadSurface(*mem)[5], 0xFF000005u);
    EXPECT_FALSE(lazy->IsValid()) << "still waiting for its first use";

    // A surface whose pixels went after the upload comes back with them, and without a
    // buffer again; one that kept its buffer keeps it.
    CSurface* sheet = m_manager->CreateSurface(4, 4, CSurface::PF_A8R8G8B8, false);
    ASSERT_TRUE(sheet);
    sheet->CreateBuffer();
    for (int i = 0; i < 16; ++i) sheet->GetBuffer()[i] = 0x80000000u | uint32_t(i * 3);
    sheet->CommitBits();
    sheet->DropBuffer();
    const auto sheetPixels = ReadSurface(*sheet);
    m_manager->InvalidateSurfaces();
    EXPECT_FALSE(sheet->IsValid());
    m_manager->RestoreLostSurfaces();
    ASSERT_TRUE(sheet->IsValid());
    EXPECT_EQ(ReadSurface(*sheet), sheetPixels);
    EXPECT_FALSE(sheet->HasBuffer());
    EXPECT_TRUE(mem->HasBuffer());
    EXPECT_EQ(ReadSurface(*file), filePixels) << "a file's surface is filled from its file, not read back";

    // First use loads the on-demand surface. Unloading on-demand surfaces returns it to not-loaded
    // and leaves the file surface alone.
    EXPECT_NE(lazy->GetDirectDrawSurface(), nullptr);
    m_manager->UnloadOnDemandSurfaces();
    EXPECT_FALSE(lazy->IsValid());
    EXPECT_TRUE(lazy->GetFlags() & CSurface::FlagNotLoaded);
    EXPECT_TRUE(file->IsValid());

    // A file that changed size on disk fills only what fits.
    Png(L"f.png", 20, 3);
    m_manager->InvalidateSurfaces();
    m_manager->RestoreLostSurfaces();
    auto now = ReadSurface(*file);
    ASSERT_EQ(now.size(), 64u);
    // Row 2, column 7 sits at index 23 in the 8-wide surface and at index 47 in the 20-wide file.
    EXPECT_EQ(now[2 * 8 + 7], fixtures::Pattern(20, 3)[2 * 20 + 7]);
}

TEST_F(ResourceManagerTest, LoaderThreadFillsTablesWhileUiThreadReads) {
    const int count = 40;
    // The group's mipmaps flag applies to every image inside it. Each 32 by 32 picture cut into 2
    // columns gives two frames, so two uses per surface.
    std::string xml = "<R><group flags=\"mipmaps\">";
    for (int i = 0; i < count; ++i) {
        Png(L"pic" + std::to_wstring(i) + L".png", 32, 32, uint32_t(i));
        xml += "<image id=\"pic" + std::to_string(i) + "\" file=\"pic" + std::to_string(i) + ".png\" cols=\"2\"/>";
    }
    xml += "</group></R>";
    CSettings s;
    std::string doc = "<?xml version=\"1.0\"?>\n" + xml;
    ASSERT_TRUE(s.ParseXml(doc.data(), int(doc.size())));

    // The loader thread fills the tables while this thread keeps looking up textures, asking for
    // surface paths and collecting. A collection must never free a surface the loader has made but
    // not yet bound.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        m_manager->LoadResources(s);
        done = true;
    });
    // Only counts the textures seen mid-load. The result depends on timing and is not checked.
    int seen = 0;
    while (!done) {
        // The UI thread's side: lookups, collection, path queries while the tables grow.
        for (int i = 0; i < count; ++i) {
            const CAnimatedTexture* t = m_manager->GetTexture(L"pic" + std::to_wstring(i));
            if (t) {
                ++seen;
                EXPECT_EQ(t->Frames.size(), 2u);
                m_manager->GetSurfacePath(*t->Frames[0].Texture.GetTileSurface(0));
            }
        }
        m_manager->CollectUnusedResources();
    }
    // The loader is joined before the final checks, so every table is complete and stable.
    loader.join();
    EXPECT_EQ(m_manager->GetTextureCount(), size_t(count));
    // Forty surfaces after all the collections means none was freed between its creation and its
    // binding to a texture.
    EXPECT_EQ(m_manager->GetSurfaceCount(), size_t(count)) << "nothing collected from under the loader";
    for (int i = 0; i < count; ++i) {
        CSurface* surface = m_manager->GetSurface(Abs(L"pic" + std::to_wstring(i) + L".png"));
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->IsValid());
        EXPECT_EQ(surface->GetMipLevels(), 4);
        EXPECT_EQ(surface->GetUseCount(), 2);
    }
}

TEST_F(ResourceManagerTest, ImageCopyNeverWritesPastTheSurface) {
    // A 4 by 2 target receiving a 16 by 16 image whose pixel values are their own indices.
    CSurface* small = m_manager->CreateSurface(4, 2, CSurface::PF_A8R8G8B8, false);
    ASSERT_NE(small, nullptr);
    ImageBuffer big;
    big.width = 16;
    big.height = 16;
    std::vector<uint32_t> px(256);
    for (int i = 0; i < 256; ++i) px[i] = uint32_t(i);
    big.pixels = px.data();
    EXPECT_TRUE(m_manager->CopyImageToSurface(big, *small));
    EXPECT_FALSE(small->HasBuffer());
    auto back = ReadSurface(*small);
    // Only the top-left 4 by 2 block is written: indices 0 to 3 from row 0, and 16 to 19 from row
    // 1 at stride 16. No buffer is left on the surface.
    EXPECT_EQ(back, (std::vector<uint32_t>{0, 1, 2, 3, 16, 17, 18, 19}));
    // Built directly rather than through the manager, so it has no DirectDraw surface and the copy
    // reports failure.
    CSurface detached(4, 4, CSurface::PF_A8R8G8B8, 0);
    EXPECT_FALSE(m_manager->CopyImageToSurface(big, detached)) << "no DirectDraw surface";
}

namespace {

// A 32 by 16 atlas of two glyph cells and a properties file over it.
const char* const kFontProperties =
    "<?xml version=\"1.0\"?>\n<data><Font Padding=\"1 2 1 2\" Space=\"5\" PixHeight=\"14\" Baseline=\"8\" "
    "KernPairs=\"AB\" KernData=\"-2\"/><Char Code=\"A\" Rect=\"0 0 10 9\" Width=\"11\"/>"
    "<Char Code=\"B\" Rect=\"16 0 26 9\" Width=\"12\"/></data>\n";

} // namespace

TEST_F(ResourceManagerTest, FontElementsBecomeFontsOverTheirTextures) {
    Png(L"atlas.png", 32, 16);
    ASSERT_TRUE(testsupport::WriteBytes(Abs(L"font.xml"), kFontProperties));
    // B's cell lies outside this 8-pixel-wide picture: its glyphs cannot be bound.
    Png(L"narrow.png", 8, 16);
    CSettings s;
    testsupport::LogCapture log;
    // "nopicture" names an image that appears later in the same group. "unbound" uses the narrow
    // picture. The second "plain" repeats an id, and the last two fonts have no usable id.
    Load(s, R"(<Resources>
      <image id="atlas" file="atlas.png"/>
      <image id="narrow" file="narrow.png"/>
      <font id="plain" file="font.xml" image="atlas"/>
      <font id="tinted" file="font.xml" image="atlas" color="-15720400"/>
      <font id="plain" file="font.xml" image="narrow" color="0"/>
      <font id="nofile" file="missing.xml" image="atlas"/>
      <font id="nopicture" file="font.xml" image="later"/>
      <font id="unbound" file="font.xml" image="narrow"/>
      <font file="font.xml" image="atlas"/>
      <font id="" file="font.xml" image="atlas"/>
      <image id="later" file="atlas.png"/>
    </Resources>)");

    const CFont* plain = m_manager->GetFont(L"plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Id, L"plain");
    // The repeated "plain" on the narrow picture is ignored, so the font stays bound to the atlas
    // with the default color.
    EXPECT_EQ(plain->Texture, m_manager->GetTexture(L"atlas")) << "the first definition stays";
    EXPECT_EQ(plain->FontColor, Color(255, 255, 255, 255)) << "no color attribute: white";
    // The file gives PixHeight 14, but the loaded font reports 10.
    EXPECT_EQ(plain->PixHeight, 10);
    EXPECT_EQ(plain->SpaceWidth, 5);
    const CFont::CGlyph* b = plain->FindGlyph(L'B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Surface, m_manager->GetSurface(Abs(L"atlas.png"))) << "glyphs bound to the atlas surface";
    // B's cell starts at 16 in the 32-wide atlas, so U0 = 16 / 32 = 0.5. The AB kerning pair is -2
    // and is read from B against A.
    EXPECT_FLOAT_EQ(b->U0, 0.5f);
    EXPECT_EQ(b->GetKerning(L'A'), -2);
    // The space glyph exists without a Char entry, built from the Space width of 5.
    EXPECT_NE(plain->FindGlyph(L' '), nullptr);

    const CFont* tinted = m_manager->GetFont(L"tinted");
    ASSERT_NE(tinted, nullptr);
    // -15720400 is the signed 32-bit form of 0xFF102030, which matches Color(0x10, 0x20, 0x30,
    // 0xFF).
    EXPECT_EQ(tinted->FontColor, Color(0x10, 0x20, 0x30, 0xFF));

    EXPECT_EQ(m_manager->GetFont(L"nofile"), nullptr);
    EXPECT_EQ(m_manager->GetFont(L"nopicture"), nullptr) << "the picture must be loaded first";
    EXPECT_EQ(m_manager->GetFont(L"unbound"), nullptr);
    // Only "plain" and "tinted" load. "nofile", "nopicture" and "unbound" fail, and the unnamed
    // and empty-id fonts are not stored.
    EXPECT_EQ(m_manager->GetFontCount(), 2u);

    // Counts records matching exact text, level and the core channel. A repeated id logs at level
    // 20 and a missing file or picture at 30, each once.
    auto count = [&](const std::wstring& text, int level) {
        int n = 0;
        for (const auto& r : log.Records()) n += r.text == text && r.level == level && r.channel == L"core";
        return n;
    };
    EXPECT_EQ(count(L"Font \"plain\" already loaded.", 20), 1);
    EXPECT_EQ(count(L"Cannot find 'nofile' font's properties file 'missing.xml'", 30), 1);
    EXPECT_EQ(count(L"Cannot find 'nopicture' font's texture 'later'", 30), 1);

    // Loading the group again keeps the fonts it has; the one whose picture came too late loads now.
    testsupport::LogCapture again;
    // On the second pass "later" already exists, so "nopicture" loads now while the two existing
    // fonts are kept and warn.
    m_manager->LoadResources(s);
    EXPECT_EQ(m_manager->GetFont(L"plain"), plain);
    EXPECT_TRUE(again.Contains(L"Font \"tinted\" already loaded."));
    EXPECT_NE(m_manager->GetFont(L"nopicture"), nullptr);
    EXPECT_EQ(m_manager->GetFontCount(), 3u);

    // Removal by id and by pointer; the texture stays.
    m_manager->RemoveFont(L"plain");
    EXPECT_EQ(m_manager->GetFont(L"plain"), nullptr);
    m_manager->RemoveFont(tinted);
    EXPECT_EQ(m_manager->GetFont(L"tinted"), nullptr);
    // Removing an unknown id does nothing. Removing fonts never removes their texture.
    m_manager->RemoveFont(L"never there");
    EXPECT_EQ(m_manager->GetFontCount(), 1u);
    EXPECT_NE(m_manager->GetTexture(L"atlas"), nullptr);
}

TEST_F(ResourceManagerTest, SoundElementsBecomeSoundTypesWithTheirDefaults) {
    std::string ogg;
    // The OGG fixture comes from the source tree and is copied into the test directory so the
    // relative file name resolves.
    ASSERT_TRUE(testsupport::ReadBytes(testsupport::SourcePath(L"data/sounds/click.ogg"), ogg));
    ASSERT_TRUE(testsupport::WriteBytes(Abs(L"click.ogg"), ogg));
    velm::core::CTimeManager time;
    velm::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr));
    m_manager->SetAudioManager(&audio);
    // Declared after the audio manager, so it runs first at scope end. The resource manager is
    // detached before the audio manager it points to is destroyed.
    const testsupport::OnScopeEnd detach([this] { m_manager->SetAudioManager(nullptr); });
    CSettings s;
    testsupport::LogCapture log;
    // "click" sets every attribute. The repeated "click" with volume 10 must change nothing.
    // "missing" names no file, and the last sound has no id.
    Load(s, R"(<Sounds>
      <sound id="click" file="click.ogg" group_template="ui" max_concurrent_sound_play="3" balance="-0.25"
             volume="80" priority="4" repeat="2" concurrent_sound_play_delay="120" speed="1.5"/>
      <sound id="bare" file="click.ogg"/>
      <sound id="click" file="click.ogg" volume="10"/>
      <sound id="missing" file="nothing.ogg" volume="50"/>
      <sound file="click.ogg"/>
    </Sounds>)");

    const auto* click = audio.FindSoundType(L"click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->GetGroup().GetString(), L"ui");
    EXPECT_EQ(click->GetMaxPlays(), 3);
    EXPECT_FLOAT_EQ(click->GetBalance(), -0.25f);
    EXPECT_FLOAT_EQ(click->GetVolume(), 80) << "the second definition changed nothing";
    EXPECT_EQ(click->GetPriority(), 4);
    EXPECT_EQ(click->GetRepeatCount(), 2);
    EXPECT_FLOAT_EQ(click->GetMinStartInterval(), 120);
    EXPECT_FLOAT_EQ(click->GetSpeed(), 1.5f);

    // Missing attributes read as 0: silent, no plays at once.
    const auto* bare = audio.FindSoundType(L"bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_FLOAT_EQ(bare->GetVolume(), 0);
    EXPECT_EQ(bare->GetMaxPlays(), 0);
    EXPECT_EQ(bare->GetPriority(), 0);

    EXPECT_EQ(audio.FindSoundType(L"missing"), nullptr);
    EXPECT_TRUE(log.Contains(L"Cannot load sound 'missing'"));
    EXPECT_TRUE(log.Contains(L"Sound \"click\" already loaded."));
    EXPECT_FALSE(log.Contains(L"Cannot load sound 'click'"));

    // The reader alone reports what the audio manager refuses.
    testsupport::LogCapture direct;
    // Called directly for an id that already exists, the reader returns false and logs "Cannot
    // load sound". LoadResources instead only logs "already loaded".
    EXPECT_FALSE(m_manager->LoadSound(s.GetChild(L"Sounds").GetChildByAttribute(L"sound", L"id", L"click")));
    EXPECT_TRUE(direct.Contains(L"Cannot load sound 'click'"));

    // Without an audio manager every sound is refused.
    m_manager->SetAudioManager(nullptr);
    testsupport::LogCapture none;
    CSettings other;
    Load(other, R"(<Sounds><sound id="other" file="click.ogg"/></Sounds>)");
    EXPECT_TRUE(none.Contains(L"Cannot load sound 'other'"));
}

TEST_F(ResourceManagerTest, TheGamesResourceFilesLoadWhole) {
    // As the game reads them: every file of properties/resources, from the data folder.
    ASSERT_TRUE(SetCurrentDirectoryW(testsupport::SourcePath(L"data").c_str()));
    CSettings settings;
    ASSERT_GT(velm::core::LoadSettingsFiles(settings, L"properties\\resources\\*.xml", L""), 0);
    velm::core::CTimeManager time;
    velm::sound::CAudioManager audio(time.AttachTimer(L"AudioManager", nullptr));
    m_manager->SetAudioManager(&audio);
    const testsupport::OnScopeEnd detach([this] { m_manager->SetAudioManager(nullptr); });
    testsupport::LogCapture log;
    // The groups are loaded in the order Resources, Fonts, Sounds, so every font's picture exists
    // before the font is read. A font whose texture comes later fails on first load.
    for (const wchar_t* tag : {L"Resources", L"Fonts", L"Sounds"})
        for (const auto& group : settings.GetChildren())
            if (group->GetId() == tag) m_manager->LoadResources(*group);

    for (const wchar_t* id : {L"sans_14", L"sans_18", L"sans_bold_18", L"sans_bold_28"}) {
        const CFont* font = m_manager->GetFont(id);
        ASSERT_NE(font, nullptr) << id;
        EXPECT_GT(font->PixHeight, 0) << id;
        const CFont::CGlyph* glyph = font->FindGlyph(L'W');
        ASSERT_NE(glyph, nullptr) << id;
        EXPECT_NE(glyph->Surface, nullptr) << id;
    }
    for (const wchar_t* id : {L"click", L"snap", L"chime"}) {
        const auto* type = audio.FindSoundType(id);
        ASSERT_NE(type, nullptr) << id;
        EXPECT_GT(type->GetVolume(), 0) << id;
        EXPECT_GT(type->GetMaxPlays(), 0) << id;
    }
    EXPECT_NE(m_manager->GetTexture(L"particles_spark"), nullptr);
    // No record at level 20 or above is allowed, so the shipped files contain no repeated ids and
    // no missing files or pictures.
    for (const auto& r : log.Records()) EXPECT_LT(r.level, 20) << testing::PrintToString(r.text);
}

// A texture kept past its manager's end (as a copy the program keeps for the whole
// run is, when the test that made it is over) touches none of that manager's
// surfaces once the next manager runs: copied, replaced or ended.
TEST(TexturesPastTheirManager, TouchNoSurfaceOnceTheNextManagerRuns) {
    CSurface outlived(4, 4, CSurface::PF_A8R8G8B8, 0);  // stands for a surface of the first manager
    std::unique_ptr<CTexture> kept;
    {
        // The kept texture takes its one use while this manager exists and keeps it after the
        // manager is destroyed.
        CResourceManager first;
        kept.reset(new CTexture(&outlived));
        ASSERT_EQ(outlived.GetUseCount(), 1);
    }
    CResourceManager second;
    CSurface fresh(4, 4, CSurface::PF_A8R8G8B8, 0);
    {
        // Copying the kept texture, assigning its tile over one holding fresh, and destroying it
        // must leave outlived's count unchanged. The check after the block confirms this.
        const CTexture copy(*kept);
        CTexture::CTile tile(&fresh, 0, 0, 4, 4, 0, 0);
        tile = copy.GetTiles()[0];
        // The assigned-over tile released its use of fresh.
        EXPECT_EQ(fresh.GetUseCount(), 0) << "the tile let its live surface go";
        kept.reset();
        // Binding to fresh adds one use, which is released when the tile leaves the block.
        tile.SetSurface(&fresh);
        EXPECT_EQ(fresh.GetUseCount(), 1);
    }
    EXPECT_EQ(outlived.GetUseCount(), 1) << "no use added or removed after the first manager's end";
    // At this point kept is already empty, and the copy and tile are gone.
    EXPECT_EQ(fresh.GetUseCount(), 0);
}
