// The game's own clips: both load from the data folder through the groups file,
// and every image, font, particle template and sound they name exists.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/settings.h"
#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "clip_fixture.h"
#include "support/test_support.h"

using namespace velm::misc::anim;
using velm::core::CSettingsGroup;

namespace {

// Each test points the shared library at the source tree's data/clips folder. The destructor puts
// back the relative "clips\\" folder, so tests that run later find the library as it was.
class ClipData : public cliptest::ClipFixture {
protected:
    ClipData() { CClipLibrary::Instance().SetFolder(testsupport::SourcePath(L"data/clips") + L"\\"); }
    ~ClipData() override { CClipLibrary::Instance().SetFolder(L"clips\\"); }

    // The ids of the elements of that tag in every resource or particle file.
    static std::set<std::wstring> Ids(const std::wstring& mask, const std::wstring& tag) {
        // The files that match the mask are read into one settings object, so ids from different
        // files land in one tree that can be walked.
        velm::core::CSettings all;
        velm::core::LoadSettingsFiles(all, testsupport::SourcePath(mask), L"");
        std::set<std::wstring> ids;
        Collect(all, tag, ids);
        return ids;
    }
    // A depth-first walk over every descendant. The walk goes on below a matching element too, so
    // nested elements of the tag are found, and ids that repeat across files collapse in the set.
    static void Collect(const CSettingsGroup& g, const std::wstring& tag, std::set<std::wstring>& ids) {
        for (const CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
            if (c->GetId() == tag) ids.insert(c->GetValue(L"id"));
            Collect(*c, tag, ids);
        }
    }
    // Every value of the attribute on elements below g.
    static void Values(const CSettingsGroup& g, const std::wstring& attribute, std::set<std::wstring>& out) {
        for (const CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
            // An attribute that is present but empty is skipped. Without this check, an element
            // like i_id='' would demand a resource whose id is empty.
            if (c->IsValue(attribute) && !c->GetValue(attribute).empty()) out.insert(c->GetValue(attribute));
            Values(*c, attribute, out);
        }
    }
};

// The groups file must hold exactly two groups, and both game clips must load with at least three
// objects and a view of positive width. One advanced frame each shows that an update runs on real
// data.
TEST_F(ClipData, TheGameClipsLoadWhole) {
    const CSettingsGroup& clips = GetClipsInfo().GetChild(L"Clips");
    EXPECT_EQ(2u, clips.EnumChildren(L"group"));
    for (const char* id : {"title_flourish", "puzzle_complete"}) {
        CClip clip;
        clip.Load(id, true);
        EXPECT_GE(clip.GetObjects().size(), 3u) << id;
        EXPECT_GT(clip.GetViewSize().X, 0.0f) << id;
        // Advance moves the fixture's hand-driven clock and updates the time manager, so the
        // Update that follows sees 500 ms pass.
        Advance(500);
        clip.Update();
    }

    std::set<std::wstring> images, fonts, particles, nested;
    // References are gathered from the clips info tree rather than from the two loaded clips, so
    // every clip in the folder is checked.
    Values(clips, L"i_id", images);
    Values(clips, L"ft", fonts);
    Values(clips, L"p_id", particles);
    Values(clips, L"clip_id", nested);
    const std::set<std::wstring> knownImages = Ids(L"data/properties/resources/*.xml", L"image");
    const std::set<std::wstring> knownFonts = Ids(L"data/properties/resources/*.xml", L"font");
    const std::set<std::wstring> knownParticles = Ids(L"data/properties/particles/*.xml", L"particle");
    // The wide id is narrowed char by char only to build the failure message.
    for (const std::wstring& i : images) EXPECT_TRUE(knownImages.count(i)) << "image " << std::string(i.begin(), i.end());
    for (const std::wstring& f : fonts) EXPECT_TRUE(knownFonts.count(f)) << "font " << std::string(f.begin(), f.end());
    for (const std::wstring& p : particles)
        EXPECT_TRUE(knownParticles.count(p)) << "particle " << std::string(p.begin(), p.end());
    // GetClip returns the shared empty group for an id it does not know, so an address that
    // differs from it means the nested clip resolves.
    for (const std::wstring& n : nested)
        EXPECT_NE(&CSettingsGroup::GetEmpty(), &CClipLibrary::Instance().GetClip(std::string(n.begin(), n.end())));
    // These guard against a pass that checks nothing. If the attribute names drifted, the sets
    // would be empty and the loops above would check nothing.
    EXPECT_FALSE(images.empty());
    EXPECT_FALSE(particles.empty());
    EXPECT_FALSE(nested.empty());
}

// Every sound named by a key of any object in the two game clips must be a sound resource. The
// names are narrow strings, so they are widened before the lookup.
TEST_F(ClipData, KeySoundsNameGameSounds) {
    const std::set<std::wstring> knownSounds = Ids(L"data/properties/resources/*.xml", L"sound");
    int checked = 0;
    for (const char* id : {"title_flourish", "puzzle_complete"}) {
        CClip clip;
        clip.Load(id, true);
        for (const CClipObject* o : clip.GetObjects())
            for (const auto& s : o->GetSounds()) {
                EXPECT_TRUE(knownSounds.count(std::wstring(s.second.begin(), s.second.end()))) << s.second;
                ++checked;
            }
    }
    // This shows that at least one key sound was looked up, so the test cannot pass while checking
    // nothing.
    EXPECT_GT(checked, 0);
}

} // namespace
