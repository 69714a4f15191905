/*
 * Holds the animated state of one clip object: position, path coefficient, polygon, angle, colour
 * and flips, which are saved and loaded as attributes of each key. A clip object interpolates
 * between its keys, applies the result directly or snapped to the path it follows, and registers
 * itself as a follower of that path. While playing, it plays the sounds of the keys the timer
 * passed since the last application. It also loads and saves its element with "kp" children for
 * keys and "sd" children for sounds.
 */
#include "misc/anim/clip_object.h"

#include <cmath>
#include <vector>

#include "core/settings.h"
#include "misc/value_scan.h"
#include "misc/anim/path_object.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

namespace {

// The path parameter folded into 0..1: whole turns dropped, negative values counted from the end.
float NormalizeCoef(float k) {
    // Examples: 2.75 gives 0.75, -0.25 gives 0.75 and -2.75 gives 0.25. Values up to 1.001 are
    // kept, so 1 stays 1.
    float r = std::fabs(k);
    if (r > 1.001f) r = r - std::trunc(r);
    return k < 0 ? 1 - r : r;
}

// For b=100 and a=200, t=0.5 gives 150, t=1.5 gives 250 and t=2 gives 300, which is clamped to
// 255.
int Lerp255(int b, int a, float t) {
    const int v = TruncateToInt(double(t * float(a - b) + float(b)));
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Animation times passed between two applications: from..to, each end in or out.
struct Span {
    std::int64_t Low, High;
    bool WithLow, WithHigh;
    bool Holds(std::int64_t k) const {
        return (WithLow ? k >= Low : k > Low) && (WithHigh ? k <= High : k < High);
    }
};

// What a move from one time to another passes: the later end counts, the earlier does not.
void AddMove(std::vector<Span>& spans, std::int64_t from, std::int64_t to) {
    // For a move from 100 to 300, 300 is included and 100 is not. The move back from 300 to 100
    // includes 100 and excludes 300. Equal times add nothing.
    if (from < to) spans.push_back(Span{from, to, false, true});
    else if (to < from) spans.push_back(Span{to, from, true, false});
}

} // namespace

// ---------------------------------------------------------------- state

void CClipObjectState::Save(CXmlElement& element) const {
    element.Attr("p", ValueToString(Pos));
    element.Attr("k", Coef);
    element.Attr("py", ValueToString(Poly));
    element.Attr("a", Angle);
    element.Attr("c", ValueToString(Color));
    element.Attr("fl", ValueToString(FlipFlags));
}

void CClipObjectState::Load(const core::CSettingsGroup& element) {
    element.ReadFloatVector(L"p", Pos);
    element.ReadFloat(L"k", Coef);
    // Only the polygon is checked for presence here, so a key without "py" keeps the polygon of
    // the state object it is loaded into.
    if (element.IsValue(L"py")) Poly = GetPoly4(element, L"py");
    element.ReadFloat(L"a", Angle);
    element.ReadColor(L"c", Color);
    element.ReadInt(L"fl", FlipFlags);
}

// ---------------------------------------------------------------- object

CClipObject::CClipObject() : CAnimatedObject<CClipObjectState>(nullptr) {}

// The copy follows the same path as the source and registers itself as another follower.
CClipObject::CClipObject(const CClipObject& o)
    : CAnimatedObject<CClipObjectState>(o), m_id(o.m_id), m_snapToPath(o.m_snapToPath), m_path(o.m_path),
      m_userFlags(o.m_userFlags), m_visible(o.m_visible), m_sounds(o.m_sounds) {
    if (m_path) m_path->AddFollower(this);
}

CClipObject& CClipObject::operator=(const CClipObject& o) {
    if (this == &o) return *this;
    CAnimatedObject<CClipObjectState>::operator=(o);
    m_id = o.m_id;
    m_snapToPath = o.m_snapToPath;
    // Followers are switched only when the path really changes, so assigning between two followers
    // of one path leaves its list alone.
    if (m_path != o.m_path) {
        if (m_path) m_path->RemoveFollower(this);
        m_path = o.m_path;
        if (m_path) m_path->AddFollower(this);
    }
    m_userFlags = o.m_userFlags;
    m_visible = o.m_visible;
    m_sounds = o.m_sounds;
    return *this;
}

// The object unregisters itself so the path keeps no pointer to a destroyed follower.
CClipObject::~CClipObject() {
    if (m_path) m_path->RemoveFollower(this);
    m_path = nullptr;
}

void CClipObject::Interpolate(float t, CClipObjectState& out) {
    const CClipObjectState& b = m_keyBefore->State;
    const CClipObjectState& a = m_keyAfter->State;
    out.Pos = b.Pos + (a.Pos - b.Pos) * t;
    for (int i = 0; i < 4; ++i) out.Poly.Points[i] = b.Poly.Points[i] + (a.Poly.Points[i] - b.Poly.Points[i]) * t;
    out.Angle = b.Angle + (a.Angle - b.Angle) * t;
    out.Color = graphics::Color(Lerp255(b.Color.Red, a.Color.Red, t), Lerp255(b.Color.Green, a.Color.Green, t),
                                Lerp255(b.Color.Blue, a.Color.Blue, t), Lerp255(b.Color.Alpha, a.Color.Alpha, t));
    // Only past 0.999: one millisecond before a key at 1000 still shows the flips before it.
    out.FlipFlags = double(t) > double(0.999f) ? a.FlipFlags : b.FlipFlags;

    const float nb = NormalizeCoef(b.Coef), na = NormalizeCoef(a.Coef);
    // On an open path the coefficient moves straight from one key's value to the next.
    if (m_path && !m_path->IsClosed()) {
        out.Coef = nb + (na - nb) * t;
        return;
    }
    // Round a closed path (or none) the shorter way; a tie goes backward.
    const float forward = (nb <= na && na <= 1.001f) ? na - nb : na + 1 - nb;
    const float backward = (0 <= na && na <= nb) ? nb - na : nb + 1 - na;
    out.Coef = NormalizeCoef(backward <= forward ? nb - backward * t : nb + forward * t);
}

void CClipObject::ApplyState(const CClipObjectState& state) {
    // A snapped object takes the point of the coefficient on its path and ignores the stored
    // position.
    if (m_snapToPath && m_path) SetRawPos(m_path->GetPathData().GetPosByCoef(state.Coef));
    else SetRawPos(state.Pos);
    SetPoly(state.Poly);
    SetAngle(state.Angle);
    SetColor(state.Color);
    SetFlipFlags(state.FlipFlags);
    // Sounds are played only while the animation is playing, so setting a time by hand stays
    // silent.
    if (m_animationState == AnimationStatePlaying) PlayPassedSounds();
}

void CClipObject::PlayPassedSounds() {
    if (m_sounds.empty() || m_keys.empty()) return;
    // c is the time of the last key, and r0 and r1 are the raw timer values at the last
    // application and now.
    const std::int64_t c = m_keys.back().Time;
    const std::int64_t r0 = m_lastRawTime, r1 = GetRawTime();
    // Where the timer stood at the last application: after a stop that is the start, whatever was shown.
    const std::int64_t prev = MapTime(r0), cur = GetTime();
    std::vector<Span> spans;
    bool all = false;
    const bool cyclic = m_animationType == AnimationTypeLoop || m_animationType == AnimationTypePingPong;
    // Cyclic handling needs a positive length, non-negative raw times and an actual move. Anything
    // else falls back to a single move.
    if (cyclic && c > 0 && r0 >= 0 && r1 >= 0 && r0 != r1) {
        const std::int64_t d = r1 - r0, distance = d < 0 ? -d : d;
        if (m_animationType == AnimationTypeLoop) {
            // A loop spans times 0 through c, so a move of a whole period or more passes every
            // key.
            const std::int64_t period = c + 1;
            if (distance >= period) {
                all = true;
            } else if (r0 / period == r1 / period) {
                AddMove(spans, prev, cur);
            } else {
                // One wrap: up to the end and on from the start, or down to the start and on from the end.
                const bool rising = (d > 0) != (m_animationDirection == AnimationDirectionBackward);
                if (rising) {
                    // Example with c=999, prev=900 and cur=100: a rising wrap plays the keys in
                    // the spans from just after 900 to 999 and from 0 to 100.
                    spans.push_back(Span{prev, c, false, true});
                    spans.push_back(Span{0, cur, true, true});
                } else {
                    spans.push_back(Span{0, prev, true, false});
                    spans.push_back(Span{cur, c, true, true});
                }
            }
        } else if (distance >= 2 * c) {
            all = true;
        } else {
            // Ping-pong turns at every multiple of c of the timer: each run between turns passes its keys.
            std::int64_t from = r0;
            if (d > 0) {
                // Example with c=1000, r0=800 and r1=1300: the run from 800 to the turn at 1000 is
                // added, then the final move below adds 1000 to 1300.
                for (std::int64_t turn = (r0 / c + 1) * c; turn < r1; turn += c) {
                    AddMove(spans, MapTime(from), MapTime(turn));
                    from = turn;
                }
            } else {
                // Going down from an exact multiple such as 2000, the first turn is 1000. From
                // 2300 it is 2000.
                for (std::int64_t turn = r0 % c == 0 ? r0 - c : (r0 / c) * c; turn > r1; turn -= c) {
                    AddMove(spans, MapTime(from), MapTime(turn));
                    from = turn;
                }
            }
            AddMove(spans, MapTime(from), MapTime(r1));
        }
    } else {
        AddMove(spans, prev, cur);
    }

    // Sounds are found by key time, so a sound at a time without a key is never played. Two keys
    // at one time play its sound twice.
    for (const KeyState& key : m_keys) {
        const std::string& name = GetSound(key.Time);
        if (name.empty()) continue;
        bool passed = all;
        for (const Span& s : spans) passed = passed || s.Holds(key.Time);
        if (passed) PlayClipSound(AnsiToWide(name));
    }
}

void CClipObject::Play() { CAnimatedObject<CClipObjectState>::Play(); }

// Each key's coefficient is taken from its stored position on the path. The offset is not used.
void CClipObject::RecomputeCoefs() {
    if (!m_path || !m_snapToPath) return;
    Vector<float> offset;
    for (KeyState& key : m_keys) key.State.Coef = m_path->GetPathData().GetCoefByPos(key.State.Pos, offset);
}

void CClipObject::SnapToPath(bool snap) {
    if (snap == m_snapToPath) return;
    m_snapToPath = snap;
    RecomputeCoefs();
}

// SetPath also recomputes the coefficients for the new path. RebindPath only changes the follower
// registration and keeps them.
void CClipObject::SetPath(CPathObject* path) {
    if (path == m_path) return;
    RebindPath(path);
    RecomputeCoefs();
}

void CClipObject::RebindPath(CPathObject* copy) {
    if (copy == m_path) return;
    if (m_path) m_path->RemoveFollower(this);
    m_path = copy;
    if (m_path) m_path->AddFollower(this);
}

Location CClipObject::GetLocation() const {
    Location l;
    l.Pos = GetPos();
    l.Contour = GetPoly();
    l.Angle = GetAngle();
    return l;
}

bool CClipObject::IsContains(const Vector<float>& point) const { return GetLocation().GetPoly().IsContains(point); }

// A snapped object is moved to the path point given by the coefficient that GetCoefByPos finds for
// the requested position.
void CClipObject::SetPos(const Vector<float>& pos) {
    if (m_snapToPath && m_path) {
        const CPath& path = m_path->GetPathData();
        Vector<float> offset;
        SetRawPos(path.GetPosByCoef(path.GetCoefByPos(pos, offset)));
    } else {
        SetRawPos(pos);
    }
}

CClipObjectState CClipObject::GetState() const {
    CClipObjectState s;
    s.Pos = GetPos();
    // The coefficient is filled only for a snapped object. Otherwise it keeps the state's default.
    if (m_snapToPath && m_path) {
        Vector<float> offset;
        s.Coef = m_path->GetPathData().GetCoefByPos(s.Pos, offset);
    }
    s.Poly = GetPoly();
    s.Angle = GetAngle();
    s.Color = GetColor();
    s.FlipFlags = GetFlipFlags();
    return s;
}

const std::string& CClipObject::GetSound(int keyTime) const {
    // A static, so the reference returned for a missing sound stays valid.
    static const std::string empty;
    auto it = m_sounds.find(keyTime);
    return it == m_sounds.end() ? empty : it->second;
}

// ---------------------------------------------------------------- files

void CClipObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) { LoadCommon(element, paths); }

void CClipObject::LoadCommon(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    ReadNarrowValue(element, L"id", m_id);
    bool snap = m_snapToPath;
    ReadBool(element, L"snap", snap);
    SnapToPath(snap);
    SetPos(element.GetFloatVector(L"p"));
    SetPoly(GetPoly4(element, L"py"));
    SetAngle(element.GetFloat(L"a"));
    SetColor(core::ParseColor(element.GetValue(L"c")));
    SetAdditiveBlend(element.GetValue(L"add_b") == L"true");
    SetFlipFlags(GetInt(element, L"flip"));
    m_userFlags = GetInt(element, L"uflags");
    // A missing "vis" means visible. Any value other than "true" hides the object.
    m_visible = !element.IsValue(L"vis") || element.GetValue(L"vis") == L"true";
    SetAnimationType(GetInt(element, L"at"));
    SetAnimationDirection(GetInt(element, L"ad"));
    const std::wstring& pathId = element.GetValue(L"path");
    SetPath(pathId.empty() ? nullptr : paths.Resolve(pathId));

    // Keys are cleared and read after snapping and the path are set, so they keep the file's
    // coefficients without recomputation.
    ClearKeyStates();
    CClipObjectState state;
    // Time, interpolation and state carry from one "kp" to the next, so a key missing "itpl" or
    // "py" keeps the previous key's value.
    int time = 0;
    bool interpolate = false;
    for (const core::CSettingsGroup* kp = element.GetFirstChildRef(); kp; kp = kp->GetNextSiblingRef()) {
        if (kp->GetId() != L"kp") continue;
        kp->ReadInt(L"t", time);
        ReadBool(*kp, L"itpl", interpolate);
        state.Load(*kp);
        KeyState key;
        key.Time = time;
        key.Interpolate = interpolate;
        key.State = state;
        m_keys.push_back(key);
    }
    m_sounds.clear();
    for (const core::CSettingsGroup* sd = element.GetFirstChildRef(); sd; sd = sd->GetNextSiblingRef()) {
        if (sd->GetId() != L"sd") continue;
        // Sounds are keyed by "k", which is 0 when missing, and a later "sd" with the same "k"
        // replaces the earlier one.
        m_sounds[GetInt(*sd, L"k")] = GetNarrowValue(*sd, L"id");
    }
}

// The element is named by the object's type and holds attributes, then keys, then sounds before it
// is flushed.
void CClipObject::Save(CXmlElement& parent) const {
    CXmlElement element(parent, GetType());
    SaveAttributes(element);
    SaveKeyStates(element);
    SaveSounds(element);
    element.Flush();
}

void CClipObject::SaveAttributes(CXmlElement& element) const {
    WriteText(element, "id", m_id);
    element.Attr("snap", ValueToString(m_snapToPath));
    element.Attr("p", ValueToString(GetPos()));
    element.Attr("py", ValueToString(GetPoly()));
    element.Attr("a", GetAngle());
    element.Attr("c", ValueToString(GetColor()));
    element.Attr("add_b", ValueToString(IsAdditiveBlend()));
    element.Attr("flip", ValueToString(GetFlipFlags()));
    element.Attr("at", ValueToString(m_animationType));
    element.Attr("ad", ValueToString(m_animationDirection));
    element.Attr("uflags", ValueToString(m_userFlags));
    element.Attr("vis", ValueToString(m_visible));
    // The path is saved by its id only when one is bound. Loading resolves that id among the
    // clip's paths.
    if (m_path) WriteText(element, "path", m_path->GetId());
}

void CClipObject::SaveKeyStates(CXmlElement& element) const {
    for (const KeyState& key : m_keys) {
        CXmlElement kp(element, "kp");
        kp.Attr("t", ValueToString(key.Time));
        kp.Attr("itpl", ValueToString(key.Interpolate));
        key.State.Save(kp);
        kp.Flush();
    }
}

void CClipObject::SaveSounds(CXmlElement& element) const {
    for (const auto& sound : m_sounds) {
        CXmlElement sd(element, "sd");
        sd.Attr("k", ValueToString(sound.first));
        WriteText(sd, "id", sound.second);
        sd.Flush();
    }
}

}}} // namespace velm::misc::anim
