// velm.gui.CTimeLineWidget: the timeline editor with its rows, key points and
// animation spans (nested in its class table), their pointer classes, the row
// entries and the six list iterators.
#include "bindings/bindings.h"
#include "bindings/gui_script.h"

#include "gui/timeline_widget.h"
#include "lua/lua_host.h"

#include <string>

namespace velm { namespace gui {

namespace {

// Short aliases keep the long registration chains readable. Bar, Key and Span are the nested row,
// key point and span types, and Entry is the row entry type whose first and second members are
// bound below.
typedef CTimeLineWidget TL;
typedef TL::CAnimationBarWidget Bar;
typedef TL::CKeyPointWidget Key;
typedef TL::CAnimationWidget Span;
typedef TL::AnimationBarEntryT Entry;

// Passes the label and user value through and returns the row pointer exactly as the timeline
// gives it.
Bar* AddAnimationBar(TL& t, const std::wstring& label, int userData) { return t.AddAnimationBar(label, userData); }
// Registered together with the const form below under one name, so a read-only timeline can still
// look rows up but gets them read-only.
Bar* GetBarByUserData(TL& t, int key) { return t.GetAnimationBarByUserData(key); }
const Bar* GetBarByUserDataConst(const TL& t, int key) { return t.GetAnimationBarByUserData(key); }
// Mutable and const iterator forms share the script name GetAnimationBars. The const one returns a
// ConstAnimationBarIteratorT, whose Get hands out read-only rows.
TL::AnimationBarIteratorT GetBars(TL& t) { return t.GetAnimationBars(); }
TL::ConstAnimationBarIteratorT GetBarsConst(const TL& t) { return t.GetAnimationBars(); }
// Registered as modifying members although they change nothing.
int GetFrameByPos(TL& t, float x) { return t.GetFrameByPos(x); }
float GetPosByFrame(TL& t, int frame) { return t.GetPosByFrame(frame); }
float GetScrollValue(TL& t, bool vertical) { return t.GetScrollValue(vertical); }

// The count comes back as unsigned, so scripts always see a non-negative number.
unsigned EnumKeyPoints(Bar& b) { return b.EnumKeyPoints(); }
// Arguments keep the order frame, interpolate flag, tag. The new key point pointer is returned as
// the bar gives it.
Key* InsertKeyPoint(Bar& b, int frame, bool interpolate, int tag) { return b.InsertKeyPoint(frame, interpolate, tag); }
TL::KeyPointIteratorT GetKeyPoints(Bar& b) { return b.GetKeyPoints(); }
TL::ConstKeyPointIteratorT GetKeyPointsConst(const Bar& b) { return b.GetKeyPoints(); }
TL::AnimationIteratorT GetAnimations(Bar& b) { return b.GetAnimations(); }
TL::ConstAnimationIteratorT GetAnimationsConst(const Bar& b) { return b.GetAnimations(); }
// Exact and nearest lookups each come in a mutable and a const form, registered under the same
// name further down.
Key* GetKeyPointByFrame(Bar& b, int frame) { return b.GetKeyPointByFrame(frame); }
const Key* GetKeyPointByFrameConst(const Bar& b, int frame) { return b.GetKeyPointByFrame(frame); }
Key* GetNearestKeyPoint(Bar& b, int frame) { return b.GetNearestKeyPointByFrame(frame); }
const Key* GetNearestKeyPointConst(const Bar& b, int frame) { return b.GetNearestKeyPointByFrame(frame); }
int GetUserData(Bar& b) { return b.GetUserData(); }

// Taking the key point as const lets the wrapper work on read-only key points as well.
bool IsSelected(const Key& k) { return k.IsSelected(); }

// Iterators give nil at the end instead of reading past it.
template <class It>
struct IteratorOps {
    // Element is what It::Get() returns with the reference stripped. If Get() returns Key&,
    // Element is Key, Get hands out Key* and GetConst hands out const Key*.
    typedef typename std::remove_reference<decltype(std::declval<It&>().Get())>::type Element;
    // Checks IsEnd before calling Get, so the element is never read once the iterator is
    // exhausted.
    static Element* Get(It& it) { return it.IsEnd() ? nullptr : &it.Get(); }
    static const Element* GetConst(const It& it) { return it.IsEnd() ? nullptr : &it.Get(); }
    // Calling Next at the end does nothing, so a loop that keeps calling Next stays at the end and
    // IsEnd stays true.
    static void Next(It& it) {
        if (!it.IsEnd()) it.Next();
    }
    static bool IsEnd(const It& it) { return it.IsEnd(); }
};

// A mutable iterator: Get in both forms, Next, IsEnd.
template <class It>
mluabind::impl::CustomClass<It>& IteratorClass(const std::string& name) {
    // Both iterator kinds share IteratorOps. The only difference is which Get forms are bound.
    typedef IteratorOps<It> Ops;
    // Get is bound twice: the const form first, then the mutable one. A script on a mutable
    // iterator can therefore modify the element it gets.
    return mluabind::Class<It>(name)
        .AddMethod("Get", &Ops::GetConst)
        .AddMethod("Get", &Ops::Get)
        .AddMethod("Next", &Ops::Next)
        .AddMethod("IsEnd", &Ops::IsEnd);
}

// A read-only iterator: its elements are read-only.
template <class It>
mluabind::impl::CustomClass<It>& ConstIteratorClass(const std::string& name) {
    // Only GetConst is bound here, so even a mutable element type comes back read-only through
    // these iterators.
    typedef IteratorOps<It> Ops;
    return mluabind::Class<It>(name)
        .AddMethod("Next", &Ops::Next)
        .AddMethod("Get", &Ops::GetConst)
        .AddMethod("IsEnd", &Ops::IsEnd);
}

// new Entry() value-initializes the entry, so first and second do not start with indeterminate
// values.
Entry* NewEntry() { return new Entry(); }

} // namespace

// The timeline class goes straight into gui. Its rows, key points, spans, entries, pointer classes
// and iterators go into a declaration named after the class, which is then merged in.
void RegisterTimelineScriptClasses(lua::CLua& host) {
    script::NamespaceDeclaration gui("gui");
    // The lookup and iteration methods are bound in mutable and const pairs under one name. The
    // other methods use member pointers directly.
    gui.AddClass(mluabind::Class<TL>("CTimeLineWidget")
                     .AddBase<CWidget>()
                     .AddMethod("GetCurrentFrame", &TL::GetCurrentFrame)
                     .AddMethod("SetCurrentFrame", &TL::SetCurrentFrame)
                     .AddMethod("GetFramesPerSecond", &TL::GetFramesPerSecond)
                     .AddMethod("GetTotalFrames", &TL::GetTotalFrames)
                     .AddMethod("IsDraggable", &TL::IsDraggable)
                     .AddMethod("SetDraggable", &TL::SetDraggable)
                     .AddMethod("FrameToTime", &TL::FrameToTime)
                     .AddMethod("TimeToFrame", &TL::TimeToFrame)
                     .AddMethod("GetFrameByPos", &GetFrameByPos)
                     .AddMethod("GetPosByFrame", &GetPosByFrame)
                     .AddMethod("EnumAnimationBars", &TL::EnumAnimationBars)
                     .AddMethod("AddAnimationBar", &AddAnimationBar)
                     .AddMethod("GetAnimationBarByUserData", &GetBarByUserData)
                     .AddMethod("GetAnimationBarByUserData", &GetBarByUserDataConst)
                     .AddMethod("GetSelectedKeyPoint", &TL::GetSelectedKeyPoint)
                     .AddMethod("GetSelectedAnimation", &TL::GetSelectedAnimation)
                     .AddMethod("RemoveAnimationBar", &TL::RemoveAnimationBar)
                     .AddMethod("Clear", &TL::Clear)
                     .AddMethod("GetAnimationBars", &GetBars)
                     .AddMethod("GetAnimationBars", &GetBarsConst)
                     .AddMethod("SetScrollValue", &TL::SetScrollValue)
                     .AddMethod("GetScrollValue", &GetScrollValue));

    // Giving the nested declaration the class's own name places its classes inside the
    // CTimeLineWidget class table.
    script::NamespaceDeclaration nested("CTimeLineWidget");
    // Rows have no creator or base, so scripts obtain them only from the timeline, through
    // AddAnimationBar, the user value lookup or the iterators.
    nested.AddClass(mluabind::Class<Bar>("CAnimationBarWidget")
                        .AddMethod("EnumKeyPoints", &EnumKeyPoints)
                        .AddMethod("InsertKeyPoint", &InsertKeyPoint)
                        .AddMethod("RemoveKeyPoint", &Bar::RemoveKeyPoint)
                        .AddMethod("GetKeyPoints", &GetKeyPoints)
                        .AddMethod("GetKeyPoints", &GetKeyPointsConst)
                        .AddMethod("GetKeyPointByFrame", &GetKeyPointByFrame)
                        .AddMethod("GetKeyPointByFrame", &GetKeyPointByFrameConst)
                        .AddMethod("GetNearestKeyPointByFrame", &GetNearestKeyPoint)
                        .AddMethod("GetNearestKeyPointByFrame", &GetNearestKeyPointConst)
                        .AddMethod("IsKeyPointSelected", &Bar::IsKeyPointSelected)
                        .AddMethod("GetAnimations", &GetAnimations)
                        .AddMethod("GetAnimations", &GetAnimationsConst)
                        .AddMethod("Clear", &Bar::Clear)
                        .AddMethod("GetSelectedKeyPoint", &Bar::GetSelectedKeyPoint)
                        .AddMethod("GetSelectedAnimation", &Bar::GetSelectedAnimation)
                        .AddMethod("GetUserData", &GetUserData));
    // Spans expose only assignment and their left and right edges. Like rows, they have no
    // creator.
    nested.AddClass(mluabind::Class<Span>("CAnimationWidget")
                        .AddMethod("SetAssigned", &Span::SetAssigned)
                        .AddMethod("GetLeft", &Span::GetLeft)
                        .AddMethod("GetRight", &Span::GetRight));
    // Key points have no creator either, so they come only from InsertKeyPoint, the lookups and
    // the iterators.
    nested.AddClass(mluabind::Class<Key>("CKeyPointWidget")
                        .AddMethod("SetInterpolate", &Key::SetInterpolate)
                        .AddMethod("IsInterpolate", &Key::IsInterpolate)
                        .AddMethod("SetFrame", &Key::SetFrame)
                        .AddMethod("GetFrame", &Key::GetFrame)
                        .AddMethod("SetLock", &Key::SetLock)
                        .AddMethod("IsLock", &Key::IsLock)
                        .AddMethod("IsSelected", &IsSelected)
                        .AddMethod("SetState", &Key::SetState)
                        .AddMethod("AddStateImage", &Key::AddStateImage)
                        .AddMethod("ClearStates", &Key::ClearStates));
    // The row entries have no name of their own: their class table sits under
    // the type's name text, which no script uses.
    nested.AddClass(mluabind::Class<Entry>("")
                        .AddCreator(&NewEntry)
                        .AddProperty("first", &Entry::first)
                        .AddProperty("second", &Entry::second));
    // Pointer classes get the "<name>PtrT" names inside the nested table, next to the classes they
    // point to.
    nested.AddClass(script::PtrClass<Bar>("CAnimationBarWidget"))
        .AddClass(script::PtrClass<Key>("CKeyPointWidget"))
        .AddClass(script::PtrClass<Span>("CAnimationWidget"));
    // All six iterator types for key points, spans and rows are registered; each mutable one has a
    // const partner.
    nested.AddClass(IteratorClass<TL::KeyPointIteratorT>("KeyPointIteratorT"))
        .AddClass(ConstIteratorClass<TL::ConstKeyPointIteratorT>("ConstKeyPointIteratorT"))
        .AddClass(IteratorClass<TL::AnimationIteratorT>("AnimationIteratorT"))
        .AddClass(ConstIteratorClass<TL::ConstAnimationIteratorT>("ConstAnimationIteratorT"))
        .AddClass(IteratorClass<TL::AnimationBarIteratorT>("AnimationBarIteratorT"))
        .AddClass(ConstIteratorClass<TL::ConstAnimationBarIteratorT>("ConstAnimationBarIteratorT"));
    // Merged only after all nested classes are added, so the merge carries the complete set.
    gui.Merge(nested);

    script::InsertGuiNamespace(host, gui);
}

}} // namespace velm::gui
