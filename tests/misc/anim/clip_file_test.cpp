// Clip files: every object kind written, read and written again to the same
// bytes; the value forms and what missing attributes read as; escaped UTF-8 text;
// and the reader under a mutation loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_view_object.h"
#include "misc/anim/image_object.h"
#include "misc/anim/particle_object.h"
#include "misc/anim/text_object.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"
#include "clip_fixture.h"
#include "support/mutation.h"
#include "support/test_support.h"

using namespace velm::misc::anim;
using velm::graphics::Color;
using velm::misc::CXmlElement;
using velm::misc::CXmlWriter;
using velm::misc::Poly4FromPoints;
using velm::misc::Rect;
using velm::misc::Vector;

namespace {

typedef Vector<float> V;

// Equal texts, or the first line that differs.
::testing::AssertionResult SameText(const std::string& a, const std::string& b) {
    // When the texts are equal, the success is returned without any scanning.
    if (a == b) return ::testing::AssertionSuccess();
    // One offset serves both texts. It stays in step because every earlier line was equal and so
    // had the same length.
    std::size_t line = 1, from = 0;
    while (true) {
        const std::size_t ea = a.find('\n', from), eb = b.find('\n', from);
        const std::string la = a.substr(from, ea == std::string::npos ? std::string::npos : ea - from);
        const std::string lb = b.substr(from, eb == std::string::npos ? std::string::npos : eb - from);
        if (la != lb || ea == std::string::npos || eb == std::string::npos)
            return ::testing::AssertionFailure() << "line " << line << ":\n  " << la << "\n  " << lb;
        from = ea + 1;
        ++line;
    }
}

// Particle objects find their template through the fixture's settings, so 'spark' is added there
// before any test makes one. Clip files are read from a temporary folder.
class ClipFile : public cliptest::ClipFixture {
protected:
    ClipFile() {
        AddSettings(Doc("<Particles><particle id='spark' emiter_size='20 20' emission='10' life_time_min='100' "
                        "life_time_max='200' flags='2048'/></Particles>"));
        CClipLibrary::Instance().SetFolder(m_dir.Path() + L"\\");
    }
    ~ClipFile() override { CClipLibrary::Instance().SetFolder(L"clips\\"); }

    // The clip written as a file: its rectangle, then its paths, then its other objects.
    static std::string Save(const CClip& clip, const char* id) {
        CXmlWriter writer(true);
        CXmlElement root(writer, "Clip");
        root.Attr("id", id);
        root.Attr("x", clip.GetRect().X);
        root.Attr("y", clip.GetRect().Y);
        root.Attr("w", clip.GetRect().Width);
        root.Attr("h", clip.GetRect().Height);
        // Paths are written before the other objects because a path reference resolves only to a
        // path loaded earlier. This order lets the saved file load back with its links intact.
        for (const CPathObject& p : clip.GetPathObjects()) p.Save(root);
        for (const CClipObject* o : clip.GetObjects()) o->Save(root);
        root.Flush();
        return writer.GetText();
    }

    // A clip loaded from a document whose root is the clip element.
    void Load(CClip& clip, const std::string& text) {
        // The document must outlive the clip, which is loaded from one of its elements.
        m_docs.push_back(Parse(text));
        clip.Load(m_docs.back()->GetFirstChild(), true);
    }

    // The first object of a clip made of one element.
    CClipObject& Only(const std::string& element) {
        // Clips are held by unique_ptr, so growing the vector never moves one, and the returned
        // reference stays valid for the whole test.
        m_clips.emplace_back(new CClip());
        Load(*m_clips.back(), Doc("<Clip w='100' h='100'>" + element + "</Clip>"));
        EXPECT_EQ(1u, m_clips.back()->GetObjects().size()) << element;
        return *m_clips.back()->GetObjects().at(0);
    }

    // The second key differs from the first in every field, and a sound, user flags, a ping-pong
    // type and a backward direction are set too, so a round trip covers every key attribute. Its
    // colour Color(255, 0, 0, 128) packs as 0x80FF0000, which as a signed int is -2130771968.
    static void AddKeys(CClipObject& o) {
        CClipObjectState a, b;
        a.Pos = V(1, 2);
        a.Poly = Poly4FromPoints(V(-5, -5), V(5, -5), V(5, 5), V(-5, 5));
        b = a;
        b.Pos = V(30.5f, -4.25f);
        b.Angle = 1.25f;
        b.Color = Color(255, 0, 0, 128);
        b.FlipFlags = FlipVertical;
        b.Coef = 0.375f;
        o.InsertKeyState(0, true, a, false);
        o.InsertKeyState(750, false, b, false);
        o.SetSound(750, "pop");
        o.SetUserFlags(6);
        o.SetAnimationType(CClipObject::AnimationTypePingPong);
        o.SetAnimationDirection(CClipObject::AnimationDirectionBackward);
    }

    testsupport::TempDir m_dir;
    std::vector<std::unique_ptr<velm::core::CSettings>> m_docs;
    std::vector<std::unique_ptr<CClip>> m_clips;
};

TEST_F(ClipFile, EveryKindReadsBackToTheSameBytes) {
    CXmlWriter writer(true);
    CXmlElement root(writer, "Clip");
    root.Attr("id", "all");
    root.Attr("x", 0.0f);
    root.Attr("y", 0.0f);
    root.Attr("w", 640.0f);
    root.Attr("h", 480.0f);

    // An open path with two points given in absolute coordinates, and keys of its own.
    CPathObject track;
    track.SetId("track");
    track.GetPathData().SetClosed(false);
    track.GetPathData().AddAbsPoint(V(100, 100), V(150, 80), V(100, 100));
    track.GetPathData().AddAbsPoint(V(300, 200), V(300, 200), V(250, 220));
    AddKeys(track);
    track.Save(root);

    // The image and nested clip ids name nothing that exists. The round trip needs only the ids,
    // not the resources.
    CImageObject image("no-such-image");
    image.SetId("logo");
    AddKeys(image);
    // After loading, the link is back as a pointer to the loaded path object, which is checked
    // below.
    image.SetPath(&track);
    image.SnapToPath(true);
    image.SetAdditiveBlend(true);
    image.SetVisible(false);
    image.Save(root);

    CParticleObject particle("spark");
    particle.SetId("sparks");
    particle.SetAdvanceTime(100);
    particle.SetScaleParticles(true);
    AddKeys(particle);
    particle.SetColor(Color(10, 20, 30, 40));
    particle.Save(root);

    CTextObject text;
    text.SetId("caption");
    text.SetBoundRect(Rect<float>(0, 0, 120, 30), false);
    // "$$5" reads back as "$5", yet saving the loaded clip still gives the first bytes.
    text.SetText(L"Fish & chips $$5 \u00e9t\u00e9");
    text.SetBackImage("back");
    text.SetBackColor(Color(0, 0, 0, 255));
    AddKeys(text);
    text.Save(root);

    CClipViewObject nested("no-such-clip");
    nested.SetId("inner");
    AddKeys(nested);
    nested.Save(root);
    root.Flush();
    // The objects were saved paths first, in the same order Save uses, so the bytes can be
    // compared exactly.
    const std::string first = writer.GetText();

    CClip clip;
    Load(clip, first);
    ASSERT_EQ(1u, clip.GetPathObjects().size());
    ASSERT_EQ(4u, clip.GetObjects().size());
    EXPECT_EQ(&clip.GetPathObjects().front(), clip.GetObjects()[0]->GetPath());
    EXPECT_EQ(2, clip.GetPathObjects().front().GetPathData().EnumPoints());
    EXPECT_EQ("pop", clip.GetPathObjects().front().GetSound(750));
    EXPECT_EQ(L"Fish & chips $5 \u00e9t\u00e9", static_cast<CTextObject*>(clip.GetObjects()[2])->GetText());
    // The bytes written from the loaded clip must equal the bytes first written.
    EXPECT_TRUE(SameText(first, Save(clip, "all")));

    // The writer's layout, pinned once: every attribute followed by a blank, no indentation.
    EXPECT_NE(std::string::npos,
              first.find("<kp t=\"750\" itpl=\"false\" p=\"30.500 -4.250\" k=\"0.375\" py=\"-5 -5 5 -5 5 5 -5 5\" "
                         "a=\"1.250\" c=\"-2130771968\" fl=\"2\" />\n<sd k=\"750\" id=\"pop\" />\n"))
        << first;
    // Pins how the path element and its first point are written. The point does not keep the
    // absolute coordinates it was given.
    EXPECT_NE(std::string::npos, first.find("<path closed=\"0\" >\n<p a=\"0 0.019\" p1=\"0.250 -0.174\" p2=\"0 0.019\" />\n"))
        << first;
}

// "#A R G B" puts alpha first, and "#A" alone gives white. A plain integer is packed ARGB as a
// signed int, so -1 is 0xFFFFFFFF (opaque white) and -16777216 is 0xFF000000 (opaque black). A
// colour name is not read, and it gives the same as a missing attribute.
TEST_F(ClipFile, ColourForms) {
    struct Case {
        const char* text;
        Color expected;
    } cases[] = {
        {"c='#128 255 0 0'", Color(255, 0, 0, 128)},
        {"c='#128'", Color(255, 255, 255, 128)},
        {"c='-2130771968'", Color(255, 0, 0, 128)},
        {"c='-1'", Color(255, 255, 255, 255)},
        {"c='-16777216'", Color(0, 0, 0, 255)},
        {"c='green'", Color(0, 0, 0, 0)},
        {"", Color(0, 0, 0, 0)},  // missing: fully transparent
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Only(std::string("<image ") + c.text + "/>").GetColor()) << c.text;
}

TEST_F(ClipFile, MissingAttributesAndKindDefaults) {
    CClipObject& bare = Only("<image/>");
    EXPECT_TRUE(bare.IsVisible());
    EXPECT_EQ(CClipObject::AnimationTypeOnce, bare.GetAnimationType());
    EXPECT_EQ(CClipObject::AnimationStatePlaying, bare.GetAnimationState());  // a loaded clip plays its objects
    // With no py, every corner of the polygon sits at the origin.
    EXPECT_EQ(V(0, 0), bare.GetPoly().Points[2]);
    // vis='yes' does not read as visible.
    EXPECT_FALSE(Only("<image vis='yes'/>").IsVisible());

    // A text object made in code has the default flags, while one loaded without tx_fl has 0.
    EXPECT_EQ(CTextObject::kDefaultTextFlags, CTextObject().GetTextFlags());
    EXPECT_EQ(0, static_cast<CTextObject&>(Only("<text/>")).GetTextFlags());  // no centring, no wrap
    // The same holds for particles: one made in code is a fixed emitter, and one loaded without
    // fix_emit is not.
    EXPECT_TRUE(CParticleObject("spark").IsFixEmitter());
    EXPECT_FALSE(static_cast<CParticleObject&>(Only("<particle p_id='spark'/>")).IsFixEmitter());
    // Without adv_time, a loaded particle has an advance time of 0.
    EXPECT_EQ(5, static_cast<CParticleObject&>(Only("<particle p_id='spark'/>")).GetAdvanceTime() + 5);
}

TEST_F(ClipFile, KeysInheritWhatTheyOmitAndKeepTheirOrder) {
    CClipObject& o = Only(
        "<image><kp t='1000' itpl='true' p='5 6' a='0.500' fl='1'/><kp/><kp t='500' p='7 8'/>"
        "<sd k='1000' id='a'/><sd k='1000' id='b'/><sd id='zero'/><other/></image>");
    const auto& keys = o.GetKeyStateList();
    ASSERT_EQ(3u, keys.size());
    auto it = keys.begin();
    EXPECT_EQ(1000, it->Time);
    const CClipObject::KeyState& second = *++it;
    EXPECT_EQ(1000, second.Time);  // repeats the one before, time included
    EXPECT_TRUE(second.Interpolate);
    EXPECT_EQ(V(5, 6), second.State.Pos);
    EXPECT_FLOAT_EQ(0.5f, second.State.Angle);
    // The first key gave no colour, so the white it got from the default state passes on to this
    // key.
    EXPECT_EQ(Color(255, 255, 255, 255), second.State.Color);  // the default state's
    EXPECT_EQ(1, second.State.FlipFlags);
    const CClipObject::KeyState& third = *++it;
    EXPECT_EQ(500, third.Time);  // not sorted
    EXPECT_EQ(V(7, 8), third.State.Pos);
    EXPECT_EQ("b", o.GetSound(1000));
    EXPECT_EQ("zero", o.GetSound(0));
}

// Points come from the q, r, s and t children alike, so the element name does not matter. The
// point at (2, 2) lies outside the unit square and is dropped, which leaves 3. A path's default
// colour is opaque white, unlike an image's, which is transparent.
TEST_F(ClipFile, PathPointsComeFromEveryChildOfThePathElement) {
    CClip clip;
    Load(clip, Doc("<Clip><path id='p' py='0 0 10 0 10 10 0 10'><sd k='5' id='s'/>"
                   "<path closed='1'><q a='0 0'/><r a='1 0'/><s a='1 1'/><t a='2 2'/></path></path></Clip>"));
    ASSERT_EQ(1u, clip.GetPathObjects().size());
    const CPathObject& path = clip.GetPathObjects().front();
    EXPECT_EQ(3, path.GetPathData().EnumPoints());  // the one outside the unit square is dropped
    EXPECT_TRUE(path.IsClosed());
    EXPECT_EQ("s", path.GetSound(5));
    EXPECT_EQ(Color(255, 255, 255, 255), path.GetColor());
}

TEST_F(ClipFile, TextIsWrittenAsEscapedUtf8AndReadBack) {
    // The round trip asserted next shows that WideToAnsi yields bytes AnsiToWide reads back,
    // including the two-byte é.
    const std::string id = velm::misc::WideToAnsi(L"a&b<\u00e9>\"");
    ASSERT_EQ(L"a&b<\u00e9>\"", velm::misc::AnsiToWide(id));
    CImageObject image;
    image.SetId(id);
    image.SetSound(0, id);
    CXmlWriter writer(true);
    CXmlElement root(writer, "Clip");
    image.Save(root);
    root.Flush();
    const std::string text = writer.GetText();
    // &, <, > and " are written as entities, while é is written as its raw UTF-8 bytes C3 A9.
    EXPECT_NE(std::string::npos, text.find("id=\"a&amp;b&lt;\xC3\xA9&gt;&quot;\"")) << text;

    CClip clip;
    Load(clip, text);
    ASSERT_EQ(1u, clip.GetObjects().size());
    EXPECT_EQ(id, clip.GetObjects()[0]->GetId());
    EXPECT_EQ(id, clip.GetObjects()[0]->GetSound(0));
}

// ---------------------------------------------------------------- mutation loop

using testsupport::Rng;

std::string Mutate(const std::string& in, Rng& rng) {
    // The alphabet mixes markup characters, digits, a newline and two high bytes. 0xC3 starts a
    // two-byte UTF-8 sequence, and 0xFF never appears in valid UTF-8.
    return testsupport::Mutate(in, rng, "<>/'\"&#x;=-. 0123456789e\n\xC3\xFF");
}

// The corpus holds every object kind, a snapped path reference, and colour, flip and text fields.
// It also holds a clip that names itself, so nesting is mutated too.
TEST_F(ClipFile, MutatedClipFilesNeitherCrashNorHang) {
    const std::string corpus[] = {
        Doc("<Clip id='m' x='0' y='0' w='200' h='100'>"
            "<path id='t' p='50 50' py='-50 -50 50 -50 50 50 -50 50'><path closed='0'><p a='0 0' p1='0.2 0' "
            "p2='0 0'/><p a='1 1' p1='1 1' p2='0.8 1'/></path></path>"
            "<image id='i' path='t' snap='true' at='1' c='-1' py='-8 -8 8 -8 8 8 -8 8'><kp t='0' itpl='true' k='0'/>"
            "<kp t='400' k='0.9' c='#128 255 0 0' fl='3'/><sd k='400' id='tick'/></image>"
            "<particle p_id='spark' adv_time='120' fix_emit='true' scale='true' py='-30 -30 30 -30 30 30 -30 30' "
            "at='2'><kp t='0' itpl='true' p='10 10'/><kp t='300' p='90 40' a='3'/></particle>"
            "<text tx='Hi $1 there' tx_fl='5266' bnd='0 0 80 20' bk='b' bk_c='-1' py='-40 -10 40 -10 40 10 -40 10'>"
            "<kp t='0'/><kp t='100' py='-80 -20 80 -20 80 20 -80 20'/></text>"
            "<clip clip_id='m' at='1'><kp t='0' itpl='true'/><kp t='50' a='1'/></clip></Clip>"),
    };
    // A fixed seed makes a failing round repeat from run to run.
    Rng rng(0xC11Fu);
    const int kRounds = 4000;
    int loaded = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        std::string mutated = Mutate(corpus[0], rng);
        // Every fifth round is mutated twice, to reach inputs further from the corpus.
        if (round % 5 == 0) mutated = Mutate(mutated, rng);
        std::vector<char> exact(mutated.begin(), mutated.end());  // no slack after the data
        velm::core::CSettings s;
        // The length is passed explicitly. An empty mutation passes an empty literal rather than
        // data() of an empty vector.
        s.ParseXml(exact.empty() ? "" : exact.data(), int(exact.size()));
        const velm::core::CSettingsGroup* element = s.GetChildRef(L"Clip", true);
        // Rounds in which the mutation broke the Clip root are skipped and not counted as loaded.
        if (!element) continue;
        ++loaded;
        CClip clip;
        clip.Load(*element, true);
        Advance(16);
        clip.Update();
        // The copy constructor runs on whatever partial clip was loaded. The copy is then updated
        // and saved, and the text is thrown away, since only finishing matters.
        CClip copy(clip);
        Advance(400);
        copy.Update();
        (void)Save(copy, "m");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // At least 1000 of the 4000 rounds must reach Load, so the loop tests the clip reader and not
    // just the parser rejecting input.
    EXPECT_GT(loaded, kRounds / 4);
    EXPECT_LT(seconds, 120.0);  // a hang shows as a time-out long before this
}

} // namespace
