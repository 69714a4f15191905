/*
 * Implements the path. Points live in a std::list so their addresses stay fixed while the list
 * changes. Each segment holds raw pointers to its two end points, plus fifteen local samples and a
 * cumulative length table, all filled by CalculateSegment. Each edit recomputes the segments it
 * touches and then calls either UpdateLength or NormalizeLocation. NormalizeLocation refits the
 * location to the path's bounding rectangle, so the local coordinates span the unit square.
 * Queries turn a parameter 0..1 into a target length, find the segment with FindSegment, and
 * interpolate within that segment's length table.
 */
#include "misc/anim/path.h"

#include <cmath>
#include <iterator>

#include "misc/anim/clip_services.h"

namespace velm { namespace misc { namespace anim {

namespace {

// Euclidean distance, taken from the squared modulus.
float Distance(const Vector<float>& a, const Vector<float>& b) { return std::sqrt((a - b).ModSqr()); }

// The point that InsertPoint hands out when the path has none: never one of its points.
const CPath::Point& Placeholder() {
    static CPath::Point point;
    // Reassigned on every call, so the returned point is always a default-constructed one.
    point = CPath::Point();
    return point;
}

} // namespace

CPath::CPath() {
    // Until a location is set, the contour spans (0,0)..(1,1).
    m_location.Contour = Poly4FromPoints(Vector<float>(0, 0), Vector<float>(1, 0), Vector<float>(1, 1),
                                         Vector<float>(0, 1));
}

// m_closed is copied before the loop, so each AppendSegmentFor rebuilds the closing segment. The
// rebuilt segments point into this path's own nodes, not the source's. Example: copying a closed
// path A,B,C gives AB, BA after B, then AB, BC, CA after C.
CPath::CPath(const CPath& o) : m_closed(o.m_closed), m_length(o.m_length), m_location(o.m_location) {
    // Every point is kept, also one that rounding left a hair outside the unit square.
    for (const Point& p : o.m_points) {
        m_points.push_back(p);
        if (m_points.size() >= 2) AppendSegmentFor();
    }
    UpdateLength();
}

// References into a path that ends are refused from then on.
CPath::~CPath() { NotifyListChanged(this); }

CPath& CPath::operator=(const CPath& o) {
    if (this == &o) return *this;
    NotifyListChanged(this);
    // The copy is built before anything is replaced; the swaps then hand its lists to this path
    // and the old lists go away with the copy.
    CPath copy(o);
    // Lists keep their nodes when swapped, so the segments' point pointers stay right.
    m_points.swap(copy.m_points);
    m_segments.swap(copy.m_segments);
    m_closed = copy.m_closed;
    m_length = copy.m_length;
    m_location = copy.m_location;
    return *this;
}

Vector<float> CPath::ToAbs(const Vector<float>& local) const {
    return Poly4ConvertToAbsPos(m_location.GetPoly(), local);
}

Vector<float> CPath::ToLocal(const Vector<float>& absolute) const {
    return Poly4ConvertToLocalPos(m_location.GetPoly(), absolute);
}

// Samples the curve in absolute space, so the lengths follow the drawn arc, and stores the samples
// back in local coordinates. The step 0.0625 is 1/16, so samples 1..15 fall at t = 1/16..15/16.
// The final chord to the end point closes Lengths[16]. Example: a straight curve of absolute
// length 16 traversed evenly gives Lengths[i] = i.
void CPath::CalculateSegment(Segment& s) const {
    const Poly<4> quad = m_location.GetPoly();
    const Vector<float> a = Poly4ConvertToAbsPos(quad, s.First->Pos);
    const Vector<float> b = Poly4ConvertToAbsPos(quad, s.Second->Pos);
    const Vector<float> c0 = Poly4ConvertToAbsPos(quad, s.First->ControlPoints[0]);
    // The curve leaves First through its outgoing control [0] and reaches Second through its
    // incoming control [1].
    const Vector<float> c1 = Poly4ConvertToAbsPos(quad, s.Second->ControlPoints[1]);
    float length = 0;
    Vector<float> previous = a;
    s.Lengths[0] = 0;
    for (int i = 1; i <= Segment::kSamples; ++i) {
        const Vector<float> q = GetBezierPos(a, b, c0, c1, float(i) * 0.0625f);
        length += Distance(q, previous);
        s.Samples[i - 1] = Poly4ConvertToLocalPos(quad, q);
        s.Lengths[i] = length;
        previous = q;
    }
    length += Distance(b, previous);
    s.Lengths[16] = length;
}

// An empty segment list gives a length of 0.
void CPath::UpdateLength() {
    float total = 0;
    for (const Segment& s : m_segments) total += s.GetLength();
    m_length = total;
}

void CPath::RecalculateAll() {
    for (Segment& s : m_segments) CalculateSegment(s);
    UpdateLength();
}

// Requires at least two points, with the new point already pushed to the back. When the path is
// closed, its last segment is the closing one; it is dropped and rebuilt from the new last point.
// Example: closed A,B holds AB, BA; adding C gives AB, BC, CA.
void CPath::AppendSegmentFor() {
    if (m_closed && !m_segments.empty()) {
        NotifyListChanged(this);
        m_segments.pop_back();
    }
    auto last = std::prev(m_points.end());
    Segment s;
    s.First = &*std::prev(last);
    s.Second = &*last;
    CalculateSegment(s);
    m_segments.push_back(s);
    if (m_closed) {
        Segment closing;
        closing.First = &*last;
        closing.Second = &m_points.front();
        CalculateSegment(closing);
        m_segments.push_back(closing);
    }
}

const CPath::Point* CPath::AddLocalPoint(const Point& point) {
    const Vector<float>& p = point.Pos;
    // The condition is written so that NaN coordinates also fail and are refused.
    if (!(p.X >= 0 && p.X <= 1 && p.Y >= 0 && p.Y <= 1)) return nullptr;
    m_points.push_back(point);
    if (m_points.size() >= 2) {
        AppendSegmentFor();
        // Only the length is updated; the location is left as it is, which is what loading local
        // points needs.
        UpdateLength();
    }
    return &m_points.back();
}

const CPath::Point& CPath::AddAbsPoint(const Vector<float>& pos, const Vector<float>& control0,
                                       const Vector<float>& control1) {
    const Poly<4> quad = m_location.GetPoly();
    m_points.push_back(Point(Poly4ConvertToLocalPos(quad, pos), Poly4ConvertToLocalPos(quad, control0),
                             Poly4ConvertToLocalPos(quad, control1)));
    if (m_points.size() >= 2) {
        AppendSegmentFor();
        // The refit keeps every point inside the unit square of the new location. A lone first
        // point is not normalized.
        NormalizeLocation();
    }
    return m_points.back();
}

// Walks the cumulative sums and returns the first segment whose end reaches target, with before
// set to the sum of the segments ahead of it.
const CPath::Segment* CPath::FindSegment(float target, float& before) const {
    float total = 0;
    for (const Segment& s : m_segments) {
        if (target <= total + s.GetLength()) {
            before = total;
            return &s;
        }
        total += s.GetLength();
    }
    // Parameter 1 lands on the very end, whatever the rounding of the sums.
    if (!m_segments.empty() && target <= total * 1.0001f + 0.0001f) {
        before = total - m_segments.back().GetLength();
        return &m_segments.back();
    }
    // Null when there are no segments or the target lies past the tolerance; before is then left
    // untouched.
    return nullptr;
}

const CPath::Point& CPath::InsertPoint(float coef) {
    if (m_segments.empty()) return m_points.empty() ? Placeholder() : m_points.front();
    // The split position is taken before any control point changes.
    const Vector<float> at = GetPosByCoef(coef);
    float before = 0;
    const Segment* found = FindSegment(coef * m_length, before);
    // Reached when coef is above 1 past the tolerance, because FindSegment does not clamp. The
    // first point is then returned and nothing is inserted.
    if (!found) return m_points.front();
    // The segment is a node of this path's own list, so writing through it is allowed here.
    Segment& s = const_cast<Segment&>(*found);
    // A segment of no length splits at its start.
    float f = s.GetLength() > 0 ? (coef * m_length - before) / s.GetLength() : 0.0f;
    // A negative coef gives a negative f, which is clamped to 0 like NaN.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;

    const Poly<4> quad = m_location.GetPoly();
    Point& a = *s.First;
    Point& b = *s.Second;
    const Vector<float> aPos = Poly4ConvertToAbsPos(quad, a.Pos), bPos = Poly4ConvertToAbsPos(quad, b.Pos);
    const Vector<float> aOut = Poly4ConvertToAbsPos(quad, a.ControlPoints[0]);
    const Vector<float> bIn = Poly4ConvertToAbsPos(quad, b.ControlPoints[1]);
    // Shortens a's outgoing handle to fraction f of its length and b's incoming handle to 1−f, in
    // absolute space. Example: with f = 0.25, a keeps a quarter of its handle and b keeps three
    // quarters.
    a.ControlPoints[0] = Poly4ConvertToLocalPos(quad, aPos + (aOut - aPos) * f);
    b.ControlPoints[1] = Poly4ConvertToLocalPos(quad, bPos + (bIn - bPos) * (1 - f));

    const Vector<float> local = Poly4ConvertToLocalPos(quad, at);
    auto aIt = FindPoint(&a);
    // The new point's controls equal its position, so it has no handles. It goes right after a in
    // the list, which for the closing segment makes it the new last point.
    Point& n = *m_points.insert(std::next(aIt), Point(local, local, local));

    Segment second;
    second.First = &n;
    second.Second = &b;
    // The old segment now ends at n. The new segment covers n to b and goes right after it, so the
    // segment order follows the path.
    s.Second = &n;
    CalculateSegment(s);
    CalculateSegment(second);
    for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
        if (&*it == &s) {
            m_segments.insert(std::next(it), second);
            break;
        }
    }
    NormalizeLocation();
    return n;
}

CPath::PointListT::iterator CPath::FindPoint(const Point* point) {
    for (auto it = m_points.begin(); it != m_points.end(); ++it)
        if (&*it == point) return it;
    return m_points.end();
}

// The node's fields are overwritten rather than the node being replaced, so every segment pointer
// stays valid. A point that is not in this path still triggers a normalization.
void CPath::SetPoint(const Point& which, const Point& value) {
    auto it = FindPoint(&which);
    if (it != m_points.end()) {
        it->Pos = value.Pos;
        it->ControlPoints[0] = value.ControlPoints[0];
        it->ControlPoints[1] = value.ControlPoints[1];
        RecalculateAll();
    }
    NormalizeLocation();
}

// in is the segment that ends at the point and out is the one that starts there. Example: deleting
// B from open A,B,C turns AB into AC and erases BC. Deleting an end point of an open path finds
// only one of the two segments, and that segment is erased.
void CPath::DeletePoint(const Point* point) {
    auto it = FindPoint(point);
    if (it == m_points.end()) return;
    NotifyListChanged(this);
    auto in = m_segments.end(), out = m_segments.end();
    for (auto s = m_segments.begin(); s != m_segments.end(); ++s) {
        if (in == m_segments.end() && s->Second == point) in = s;
        if (out == m_segments.end() && s->First == point) out = s;
    }
    if (in != m_segments.end() && out != m_segments.end() && in != out) {
        // The two segments around the point become one, from its predecessor to its successor.
        in->Second = out->Second;
        m_segments.erase(out);
        // Recomputed only when the merged segment no longer touches the removed point. Example:
        // closed A,B deleting A merges BA and AB into BB; the segment is then cleared below.
        if (in->First != point && in->Second != point) CalculateSegment(*in);
    } else {
        if (in != m_segments.end()) m_segments.erase(in);
        if (out != m_segments.end() && out != in) m_segments.erase(out);
    }
    m_points.erase(it);
    // With fewer than two points, no segment may remain.
    if (m_points.size() < 2) m_segments.clear();
    UpdateLength();
}

void CPath::SetClosed(bool closed) {
    // Opening removes the back segment, which must be the closing one.
    if (m_closed && !closed && !m_segments.empty()) {
        NotifyListChanged(this);
        m_segments.pop_back();
        NormalizeLocation();
    } else if (!m_closed && closed && m_points.size() >= 2) {
        Segment closing;
        closing.First = &m_points.back();
        closing.Second = &m_points.front();
        CalculateSegment(closing);
        m_segments.push_back(closing);
        NormalizeLocation();
    }
    m_closed = closed;
}

void CPath::NormalizeLocation() {
    UpdateLength();
    const Rect<float> r = GetBoundRect();
    // A bounding box under 0.001 wide or high leaves everything untouched, for example when all
    // points lie on one horizontal line. A NaN size fails the test the same way.
    if (!(std::fabs(r.Width) >= 0.001f) || !(std::fabs(r.Height) >= 0.001f)) return;
    const Poly<4> quad = m_location.GetPoly();
    auto toUnit = [&](Vector<float>& v) {
        const Vector<float> a = Poly4ConvertToAbsPos(quad, v);
        // Maps through absolute space into the 0..1 range of the bounding rectangle.
        v = Vector<float>((a.X - r.X) / r.Width, (a.Y - r.Y) / r.Height);
    };
    for (Point& p : m_points) {
        toUnit(p.Pos);
        toUnit(p.ControlPoints[0]);
        toUnit(p.ControlPoints[1]);
    }
    const float w = r.Width, h = r.Height;
    // The location becomes the bounding rectangle itself: centred on it, of its size and
    // unrotated.
    m_location.Pos = Vector<float>(r.X + w / 2, r.Y + h / 2);
    m_location.Contour = Poly4FromPoints(Vector<float>(-w / 2, -h / 2), Vector<float>(w / 2, -h / 2),
                                         Vector<float>(w / 2, h / 2), Vector<float>(-w / 2, h / 2));
    m_location.Angle = 0;
    // Samples are stored in local coordinates, so they must be recomputed after the remap.
    RecalculateAll();
}

Vector<float> CPath::GetPosByCoef(float coef) const {
    if (!(coef >= 0)) coef = 0;
    if (coef > 1) coef = 1;
    const float target = coef * m_length;
    float before = 0;
    const Segment* s = FindSegment(target, before);
    // (-1,-1) is also what an empty path returns.
    if (!s) return Vector<float>(-1, -1);
    const float d = target - before;
    int i = 1;
    while (i <= 16 && !(d <= s->Lengths[i] + 0.001f)) ++i;
    if (i > 16) return Vector<float>(-1, -1);
    const float e = s->Lengths[i - 1];
    const float piece = s->Lengths[i] - e;
    // A piece of no length (two equal samples) is passed at its start.
    const float within = piece > 0 ? (d - e) / piece : 0.0f;
    // The arc length maps to t linearly within each sixteenth. Example: with Lengths = 0,1,…,16
    // and d = 2.5, i = 3, e = 2 and within = 0.5, so t = 2.5/16 = 0.15625.
    float t = (within + float(i - 1)) * 0.0625f;
    if (!(t >= 0)) t = 0;
    if (t > 1) t = 1;
    const Poly<4> quad = m_location.GetPoly();
    return GetBezierPos(Poly4ConvertToAbsPos(quad, s->First->Pos), Poly4ConvertToAbsPos(quad, s->Second->Pos),
                        Poly4ConvertToAbsPos(quad, s->First->ControlPoints[0]),
                        Poly4ConvertToAbsPos(quad, s->Second->ControlPoints[1]), t);
}

// Brute force: every segment is split into 16 chords, and the nearest point on any chord wins.
// offset points from pos to that nearest point. Ties keep the earlier candidate, starting with
// parameter 0 at the start. An empty path returns 0 and leaves offset untouched.
float CPath::GetCoefByPos(const Vector<float>& pos, Vector<float>& offset) const {
    if (m_segments.empty()) return 0;
    const Poly<4> quad = m_location.GetPoly();
    const Vector<float> start = Poly4ConvertToAbsPos(quad, m_segments.front().First->Pos);
    float best = Distance(start, pos);
    offset = start - pos;
    float result = 0;
    float before = 0;
    for (const Segment& s : m_segments) {
        Vector<float> from = Poly4ConvertToAbsPos(quad, s.First->Pos);
        const Vector<float> end = Poly4ConvertToAbsPos(quad, s.Second->Pos);
        for (int i = 0; i < 16; ++i) {
            // Chord i runs from sample i to sample i+1; the last chord ends at the segment's end
            // point.
            const Vector<float> to = i == 15 ? end : Poly4ConvertToAbsPos(quad, s.GetSample(i + 1));
            const Vector<float> q = GetNearestSegmentPos(from, to, pos);
            const float d = Distance(q, pos);
            if (d < best) {
                best = d;
                offset = q - pos;
                // A path of no length has only its start.
                result = m_length > 0 ? (before + s.Lengths[i] + Distance(q, from)) / m_length : 0.0f;
            }
            from = to;
        }
        before += s.GetLength();
    }
    return result;
}

// Neither clamped nor given the tolerance of FindSegment, so a target past the summed length
// returns null.
const CPath::Segment* CPath::GetSegmentByCoef(float coef) const {
    const float target = coef * m_length;
    float total = 0;
    for (const Segment& s : m_segments) {
        total += s.GetLength();
        if (target <= total) return &s;
    }
    return nullptr;
}

const CPath::Segment* CPath::GetSegmentByPos(const Vector<float>& pos, Vector<float>& offset) const {
    return GetSegmentByCoef(GetCoefByPos(pos, offset));
}

const CPath::Point* CPath::GetPointByPos(const Vector<float>& pos, Vector<float>& offset) const {
    Vector<float> scratch;
    const Segment* s = GetSegmentByPos(pos, scratch);
    if (!s) return m_points.empty() ? nullptr : &m_points.front();
    const Vector<float> a = ToAbs(s->First->Pos), b = ToAbs(s->Second->Pos);
    // The nearer end point wins, and ties go to Second. Here offset is pos minus the point, the
    // opposite sign to GetCoefByPos's offset.
    const Point* chosen = Distance(a, pos) < Distance(b, pos) ? s->First : s->Second;
    offset = pos - (chosen == s->First ? a : b);
    return chosen;
}

// Covers the anchors and the samples but not the control points, so handles can reach outside.
// With no points it is an empty rectangle at the location's position.
Rect<float> CPath::GetBoundRect() const {
    if (m_points.empty()) return Rect<float>(m_location.Pos.X, m_location.Pos.Y, 0, 0);
    const Poly<4> quad = m_location.GetPoly();
    Vector<float> lo = Poly4ConvertToAbsPos(quad, m_points.front().Pos), hi = lo;
    auto take = [&](const Vector<float>& p) {
        if (p.X < lo.X) lo.X = p.X;
        if (p.Y < lo.Y) lo.Y = p.Y;
        if (p.X > hi.X) hi.X = p.X;
        if (p.Y > hi.Y) hi.Y = p.Y;
    };
    for (const Segment& s : m_segments) {
        take(Poly4ConvertToAbsPos(quad, s.First->Pos));
        take(Poly4ConvertToAbsPos(quad, s.Second->Pos));
        for (int i = 1; i <= Segment::kSamples; ++i) take(Poly4ConvertToAbsPos(quad, s.GetSample(i)));
    }
    return Rect<float>(lo.X, lo.Y, hi.X - lo.X, hi.Y - lo.Y);
}

void CPath::Draw(graphics::CRenderer* renderer, const graphics::Color& color) const {
    if (!renderer) return;
    const Poly<4> quad = m_location.GetPoly();
    for (const Segment& s : m_segments) {
        Vector<float> from = Poly4ConvertToAbsPos(quad, s.First->Pos);
        // Sixteen lines per segment, the last one reaching the end point; a 4×4 square then marks
        // each anchor.
        for (int i = 1; i <= 16; ++i) {
            const Vector<float> to = Poly4ConvertToAbsPos(quad, i == 16 ? s.Second->Pos : s.GetSample(i));
            renderer->RenderLine(from, to, color);
            from = to;
        }
    }
    for (const Point& p : m_points) {
        const Vector<float> a = Poly4ConvertToAbsPos(quad, p.Pos);
        graphics::RenderRect(renderer, Rect<float>(a.X - 2, a.Y - 2, 4, 4), color);
    }
}

const CPath::Point* CPath::GetPoint(int index) const {
    // Walks the list from the start, so the cost grows with the index.
    if (index < 0 || index >= EnumPoints()) return nullptr;
    return &*std::next(m_points.begin(), index);
}

const CPath::Segment* CPath::GetSegment(int index) const {
    if (index < 0 || index >= EnumSegments()) return nullptr;
    return &*std::next(m_segments.begin(), index);
}

// Returns -1 for a point that is not in this path.
int CPath::GetPointNum(const Point* point) const {
    int i = 0;
    for (const Point& p : m_points) {
        if (&p == point) return i;
        ++i;
    }
    return -1;
}

int CPath::GetSegmentNum(const Segment* segment) const {
    int i = 0;
    for (const Segment& s : m_segments) {
        if (&s == segment) return i;
        ++i;
    }
    return -1;
}

}}} // namespace velm::misc::anim
