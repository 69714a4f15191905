// Clips: loading objects and transforms, the clip library with its groups and
// registry, nested clips, copies, clips that contain themselves, and reloading
// live clips when their files change under the real file watcher.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "misc/anim/clip.h"
#include "misc/anim/clip_library.h"
#include "misc/anim/clip_view_object.h"
#include "misc/anim/image_object.h"
#include "misc/anim/text_object.h"
#include "clip_fixture.h"
#include "support/test_support.h"

using namespace velm::misc::anim;
using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::misc::Poly4FromPoints;
using velm::misc::Vector;

namespace {

typedef Vector<float> V;

class Clips : public cliptest::ClipFixture {
protected:
    // The library is a single shared instance, so each test points it at its own temporary folder,
    // and the destructor restores the default.
    Clips() { Library().SetFolder(m_dir.Path() + L"\\"); }
    ~Clips() override { Library().SetFolder(L"clips\\"); }

    static CClipLibrary& Library() { return CClipLibrary::Instance(); }

    void Write(const std::wstring& name, const std::string& body) {
        // Each file gets the XML declaration that Doc adds.
        ASSERT_TRUE(testsupport::WriteBytes(m_dir.File(name), Doc(body)));
    }
    // The children of "Clips" as element name and guid.
    std::string Tree(const CSettingsGroup& g) {
        std::string out;
        for (const CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef()) {
            // Groups recurse as group(...), and every other child shows as its guid, each followed
            // by a space. For example, a group holding b and then a and c gives "group(b ) a c ".
            out += c->GetId() == L"group" ? "group(" + Tree(*c) + ")" : std::string(c->GetValue(L"guid").begin(), c->GetValue(L"guid").end());
            out += " ";
        }
        return out;
    }

    testsupport::TempDir m_dir;
};

// The image names a path that appears after it, so it stays unlinked, while the text's earlier
// path resolves. The sound element is not an object kind and is skipped. Loading with reset
// replaces the set position with the origin and takes the size from w and h.
TEST_F(Clips, ObjectsLoadInDocumentOrderAndPathsResolveBackwardsOnly) {
    auto doc = Parse(Doc("<Clip id='c' x='10' y='20' w='100' h='50'>"
                         "<path id='first'/><image id='img' path='second'/><path id='second'/>"
                         "<sound id='skip'/><text id='txt' path='first'/></Clip>"));
    CClip clip;
    clip.SetPos(V(5, 5));
    clip.Load(doc->GetFirstChild(), true);
    ASSERT_EQ(2u, clip.GetPathObjects().size());
    EXPECT_EQ("first", clip.GetPathObjects().front().GetId());
    EXPECT_EQ("second", clip.GetPathObjects().back().GetId());
    ASSERT_EQ(2u, clip.GetObjects().size());
    EXPECT_STREQ("image", clip.GetObjects()[0]->GetType());
    EXPECT_EQ(nullptr, clip.GetObjects()[0]->GetPath());  // its path element comes later
    EXPECT_EQ(&clip.GetPathObjects().front(), clip.GetObjects()[1]->GetPath());
    EXPECT_EQ(V(0, 0), clip.GetPos());
    EXPECT_EQ(V(100, 50), clip.GetSize());
    EXPECT_EQ(V(100, 50), clip.GetViewSize());
    EXPECT_EQ(L"c", Library().GetClipId(&clip));
    for (const CClipObject* o : clip.GetObjects()) EXPECT_EQ(CClipObject::AnimationStatePlaying, o->GetAnimationState());
}

// Loading with false keeps the position, size, angle, colour and flips set beforehand.
TEST_F(Clips, LoadingWithoutResetKeepsTheTransform) {
    auto doc = Parse(Doc("<Clip id='c' w='100' h='50'><image/></Clip>"));
    CClip clip;
    clip.SetPos(V(1, 2));
    clip.SetSize(V(3, 4));
    clip.SetAngle(0.5f);
    clip.SetColor(Color(1, 2, 3, 4));
    clip.SetFlipFlags(CClip::FlipVertical);
    clip.Load(doc->GetFirstChild(), false);
    EXPECT_EQ(V(1, 2), clip.GetPos());
    EXPECT_EQ(V(3, 4), clip.GetSize());
    EXPECT_EQ(0.5f, clip.GetAngle());
    EXPECT_EQ(Color(1, 2, 3, 4), clip.GetColor());
    EXPECT_EQ(int(CClip::FlipVertical), clip.GetFlipFlags());
    // An element without a rectangle keeps the one the clip has.
    auto bare = Parse(Doc("<Clip/>"));
    // A reset load of an element with no rectangle keeps the earlier 100 by 50 view, but the
    // objects are still cleared.
    clip.Load(bare->GetFirstChild(), true);
    EXPECT_EQ(V(100, 50), clip.GetViewSize());
    EXPECT_TRUE(clip.GetObjects().empty());
}

// A guid is a file's name without its extension. A groups entry whose file is gone is dropped, and
// so is a clip listed inside a foreign element. notes.xml has no Clip root, so it appears nowhere.
// Clips not placed by the groups file follow at the top level in guid order.
TEST_F(Clips, TheLibraryArrangesClipsByTheGroupsFile) {
    Write(L"a.xml", "<Clip id='intro' w='10' h='10'><image/></Clip>");
    Write(L"b.xml", "<Clip id='outro'/>");
    Write(L"c.xml", "<Clip id='intro'/>");  // the same id again, met later
    Write(L"d.xml", "<Clip id='hidden'/>");
    Write(L"notes.xml", "<Notes id='outro'/>");
    Write(L"groups.xml",
          "<Groups><group name='ends' open='1'><Clip guid='b' extra='x'/><Clip guid='gone'/></group>"
          "<folder><Clip guid='d'/></folder></Groups>");
    const velm::core::CSettings& info = GetClipsInfo();
    const CSettingsGroup& clips = info.GetChild(L"Clips");
    EXPECT_EQ("group(b ) a c ", Tree(clips));
    const CSettingsGroup& group = clips.GetFirstChild();
    EXPECT_EQ(L"ends", group.GetValue(L"name"));
    const CSettingsGroup& b = group.GetFirstChild();
    // The entry keeps attributes from the groups file, and the clip file's own attributes are
    // added to it.
    EXPECT_EQ(L"x", b.GetValue(L"extra"));
    EXPECT_EQ(L"outro", b.GetValue(L"id"));
    EXPECT_EQ(L"10", clips.GetChildByAttribute(L"Clip", L"guid", L"a").GetValue(L"w"));

    // a and c share the id intro, and the one met first in guid order wins.
    EXPECT_EQ(L"a", Library().GetClip("intro").GetValue(L"guid"));  // met first
    EXPECT_EQ(&CSettingsGroup::GetEmpty(), &Library().GetClip("hidden"));  // named inside a foreign element
    EXPECT_EQ(&CSettingsGroup::GetEmpty(), &Library().GetClip("nothing"));
    CClip clip;
    // An unknown id loads as an empty clip.
    clip.Load("nothing", true);
    EXPECT_TRUE(clip.GetObjects().empty());
    clip.Load("intro", true);
    EXPECT_EQ(1u, clip.GetObjects().size());
}

// zeta was written first, yet alpha comes first because the order follows the guid.
TEST_F(Clips, WithoutAGroupsFileEveryClipStandsAtTheTopInGuidOrder) {
    Write(L"zeta.xml", "<Clip id='z'/>");
    Write(L"alpha.xml", "<Clip id='a'/>");
    EXPECT_EQ("alpha zeta ", Tree(GetClipsInfo().GetChild(L"Clips")));
}

TEST_F(Clips, TheRegistryFollowsTheLivesOfClips) {
    const size_t before = Library().GetLiveClipCount();
    {
        CClip a;
        // The copy registers as a live clip of its own, and both leave the registry when they go
        // out of scope.
        CClip b(a);
        EXPECT_EQ(before + 2, Library().GetLiveClipCount());
    }
    EXPECT_EQ(before, Library().GetLiveClipCount());
}

// ResetPoly takes the inner clip's 100 by 50 rectangle, centred. Setting a 200 by 50 polygon then
// sizes the nested clip, and the position, flips and colour pass through to it.
TEST_F(Clips, ANestedClipTakesTheObjectsTransform) {
    Write(L"inner.xml", "<Clip id='inner' x='0' y='0' w='100' h='50'><image id='i'><kp t='0' itpl='true'/>"
                        "<kp t='1000' p='100 0'/></image></Clip>");
    CClipViewObject view("inner");
    view.ResetPoly();
    EXPECT_EQ(Poly4FromPoints(V(-50, -25), V(50, -25), V(50, 25), V(-50, 25)), view.GetPoly());
    view.SetPoly(Poly4FromPoints(V(-100, -25), V(100, -25), V(100, 25), V(-100, 25)));
    EXPECT_EQ(V(200, 50), view.GetClip().GetSize());
    view.SetRawPos(V(300, 200));
    EXPECT_EQ(V(300, 200), view.GetClip().GetPos());
    view.AddFlipFlags(FlipHorizontal);
    EXPECT_EQ(int(FlipHorizontal), view.GetClip().GetFlipFlags());
    view.RemFlipFlags(FlipHorizontal);
    EXPECT_EQ(0, view.GetClip().GetFlipFlags());
    view.SetColor(Color(9, 8, 7, 6));
    EXPECT_EQ(Color(9, 8, 7, 6), view.GetClip().GetColor());

    // The nested clip plays while the object itself is paused.
    view.Pause();
    Advance(500);
    view.Update();
    EXPECT_EQ(500, view.GetClip().GetObjects()[0]->GetTime());
    EXPECT_NEAR(50.0f, view.GetClip().GetObjects()[0]->GetPos().X, 0.01f);
    EXPECT_EQ("inner", view.GetResourceId());
}

// self's nested copy of itself loads empty. For x and y, which name each other, x loads y, and the
// x inside y loads empty, so the warning names x.
TEST_F(Clips, AClipThatContainsItselfLoadsEmptyWithAWarning) {
    Write(L"self.xml", "<Clip id='self' w='10' h='10'><image/><clip clip_id='self'/></Clip>");
    Write(L"x.xml", "<Clip id='x' w='10' h='10'><clip clip_id='y'/></Clip>");
    Write(L"y.xml", "<Clip id='y' w='10' h='10'><clip clip_id='x'/></Clip>");
    testsupport::LogCapture log;
    CClip self;
    self.Load("self", true);
    ASSERT_EQ(2u, self.GetObjects().size());
    const CClip& inner = static_cast<CClipViewObject*>(self.GetObjects()[1])->GetClip();
    EXPECT_TRUE(inner.GetObjects().empty());
    EXPECT_TRUE(log.Contains(L"Clip \"self\" contains itself"));

    CClip x;
    x.Load("x", true);
    const CClip& y = static_cast<CClipViewObject*>(x.GetObjects()[0])->GetClip();
    ASSERT_EQ(1u, y.GetObjects().size());
    EXPECT_TRUE(static_cast<CClipViewObject*>(y.GetObjects()[0])->GetClip().GetObjects().empty());
    EXPECT_TRUE(log.Contains(L"Clip \"x\" contains itself"));
}

TEST_F(Clips, CopiesFollowTheirOwnPaths) {
    auto doc = Parse(Doc("<Clip id='c' w='100' h='100'><path id='track' p='50 50' py='-50 -50 50 -50 50 50 -50 50'>"
                         "<path closed='0'><p a='0 0'/><p a='1 0'/></path></path>"
                         "<image id='rider' path='track' snap='true'><kp t='0' itpl='true' k='0'/><kp t='1000' k='1'/>"
                         "</image><path id='shadow' path='track'/></Clip>"));
    std::unique_ptr<CClip> source(new CClip());
    source->Load(doc->GetFirstChild(), true);
    // The copy's object and path links must point into its own path list. Destroying the source
    // before the update proves this. The unit path (0,0)..(1,0), on a 100-wide polygon centred at
    // (50, 50), runs from x 0 to 100 at y 0, so k = 0.5 gives x 50.
    CClip copy(*source);
    const CPathObject& track = copy.GetPathObjects().front();
    EXPECT_EQ(&track, copy.FindObject("rider")->GetPath());
    EXPECT_EQ(&track, copy.GetPathObjects().back().GetPath());
    source.reset();
    Advance(500);
    copy.Update();
    EXPECT_NEAR(50.0f, copy.FindObject("rider")->GetPos().X, 0.5f);
    EXPECT_NEAR(0.0f, copy.FindObject("rider")->GetPos().Y, 0.01f);
}

TEST_F(Clips, AChangedFileReloadsEveryLiveClipKeepingItsTransform) {
    // A 50 ms check period keeps the polling below short. The sleep before the rewrite gives the
    // file a later write time than the one first recorded.
    Library().GetWatcher().SetCheckPeriod(50);
    Write(L"a.xml", "<Clip id='a' w='100' h='100'><image id='one'/></Clip>");
    Write(L"b.xml", "<Clip id='b' w='100' h='100'><clip id='nest' clip_id='a'/></Clip>");
    CClip first, second, outer;
    first.Load("a", true);
    second.Load("a", true);
    outer.Load("b", true);
    first.SetPos(V(10, 20));
    first.SetAngle(0.25f);
    second.SetSize(V(30, 40));
    second.SetColor(Color(1, 2, 3, 4));
    ASSERT_EQ(1u, second.GetObjects().size());

    Sleep(100);  // a later write time than the one first seen
    Write(L"a.xml", "<Clip id='a' w='100' h='100'><image id='one'/><text id='two'/></Clip>");
    bool seen = false;
    // Polls for up to 100 * 50 ms = 5 s before giving up.
    for (int i = 0; i < 100 && !seen; ++i) {
        Sleep(50);
        seen = Library().IsFilesChanged();
    }
    ASSERT_TRUE(seen);
    Sleep(300);  // the watcher may have looked halfway through the write: let it see the end too
    // One update reloads every live clip from the changed file, including the nested one in outer,
    // and clears the changed state.
    outer.Update();  // the nested clip's update inside it reloads nothing more
    EXPECT_FALSE(Library().IsFilesChanged());
    for (CClip* c : {&first, &second}) {
        ASSERT_EQ(2u, c->GetObjects().size());
        // The object added by the reload is already playing.
        EXPECT_EQ(CClipObject::AnimationStatePlaying, c->GetObjects()[1]->GetAnimationState());
    }
    EXPECT_EQ(2u, static_cast<CClipViewObject*>(outer.GetObjects()[0])->GetClip().GetObjects().size());
    EXPECT_EQ(V(10, 20), first.GetPos());
    EXPECT_EQ(0.25f, first.GetAngle());
    EXPECT_EQ(V(30, 40), second.GetSize());
    EXPECT_EQ(Color(1, 2, 3, 4), second.GetColor());

    // A file added later is read at the next reload.
    Write(L"c.xml", "<Clip id='c'><image/></Clip>");
    // A file written after the last reload is not known until ReloadClips reads the folder again.
    EXPECT_EQ(&CSettingsGroup::GetEmpty(), &Library().GetClip("c"));
    ReloadClips();
    EXPECT_EQ(L"c", Library().GetClip("c").GetValue(L"guid"));
}

TEST_F(Clips, TextObjectsResizeByTheirAnchors) {
    velm::misc::Location l;
    l.Contour = Poly4FromPoints(V(-50, -10), V(50, -10), V(50, 10), V(-50, 10));
    l.Pos = V(200, 100);
    // The contour is 100 by 20 at (200, 100), with corners from (150, 90) to (250, 110). Scaling
    // 1.5 by 2 with the left and top anchored keeps 150 and 90, and puts the bottom-right at (150
    // + 150, 90 + 40) = (300, 130).
    CTextObject::Scale(l, 1.5f, 2.0f, CTextObject::TextFlagAnchorLeft | CTextObject::TextFlagAnchorTop);
    const velm::misc::Poly<4> q = l.GetPoly();
    EXPECT_EQ(V(150, 90), q.Points[0]);  // left and top edges stay
    EXPECT_EQ(V(300, 130), q.Points[2]);

    CTextObject t;
    t.SetTextFlags(CTextObject::TextFlagAnchorLeft | CTextObject::TextFlagAnchorTop);
    t.SetPoly(Poly4FromPoints(V(0, 0), V(100, 0), V(100, 20), V(0, 20)));
    t.SetBoundRect(velm::misc::Rect<float>(0, 0, 100, 20), true);  // from no bound: nothing scaled
    EXPECT_EQ(V(100, 20), t.GetPoly().Points[2]);
    // Going from a 100 by 20 bound to 150 by 40 scales by 1.5 and 2, with the top-left corner
    // staying at the origin.
    t.SetBoundRect(velm::misc::Rect<float>(0, 0, 150, 40), true);
    EXPECT_EQ(V(150, 40), t.GetPoly().Points[2]);
    EXPECT_EQ(V(0, 0), t.GetPoly().Points[0]);

    // A contour without area takes the bound's size instead of dividing by zero.
    CTextObject flat;
    // The default contour has no area, so ResetPoly takes the bound's 80 by 20 size, centred.
    flat.SetBoundRect(velm::misc::Rect<float>(0, 0, 80, 20), false);
    flat.ResetPoly();
    EXPECT_EQ(Poly4FromPoints(V(-40, -10), V(40, -10), V(40, 10), V(-40, 10)), flat.GetPoly());
    velm::misc::Matrix<float> m;
    // A text object without a bound gives no draw matrix.
    EXPECT_FALSE(CTextObject().GetDrawMatrix(m));  // no bound: nothing drawn
}

} // namespace
