/*
 * Plane geometry and colour helpers on float vectors, 3x3 matrices, four-point polygons and
 * locations. Matrices carry the translation in their third row, and composite transforms are built
 * by multiplying them, as the rotation about a centre does. Line, segment and projection routines
 * treat any difference under kTolerance as zero, and the mapping between a quad's local (u, v) and
 * absolute positions is built on them, with Poly4ConvertToLocalPos solving the inverse of
 * Poly4ConvertToAbsPos. Colour helpers clamp components to 0..255, working in double where
 * products could overflow.
 */
#include "misc/geometry.h"

#include <cmath>

#include "misc/log_seam.h"

namespace velm { namespace misc {

namespace {
// Threshold under which slopes, coordinate differences, lengths and cross products count as zero.
const float kTolerance = 0.001f;

// The z component of the 3D cross product; its sign tells on which side of e the vector d lies,
// and zero means parallel.
float Cross(const Vector<float>& d, const Vector<float>& e) {
    float a = d.X * e.Y;
    float b = d.Y * e.X;
    return a - b;
}

float Length(const Vector<float>& v) { return std::sqrt(v.ModSqr()); }
} // namespace

Matrix<float> MatrixIdentity() { return Matrix<float>(); }

Matrix<float> MatrixTranslation(float x, float y) { return Matrix<float>(1, 0, 0, 0, 1, 0, x, y, 1); }

Matrix<float> MatrixScale(float sx, float sy) { return Matrix<float>(sx, 0, 0, 0, sy, 0, 0, 0, 1); }

Matrix<float> MatrixRotation(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return Matrix<float>(c, s, 0, -s, c, 0, 0, 0, 1);
}

Matrix<float> MatrixRotation(float angle, float cx, float cy) {
    // Moves (cx, cy) to the origin, rotates there and moves back, so the centre stays fixed.
    return MatrixTranslation(-cx, -cy) * MatrixRotation(angle) * MatrixTranslation(cx, cy);
}

bool MatrixInvert(const Matrix<float>& a, Matrix<float>& out) {
    const auto& m = a.m;
    // Cofactors, computed in double so near-singular inputs stay as exact as they can.
    double c00 = (double)m[1][1] * m[2][2] - (double)m[1][2] * m[2][1];
    double c01 = (double)m[1][2] * m[2][0] - (double)m[1][0] * m[2][2];
    double c02 = (double)m[1][0] * m[2][1] - (double)m[1][1] * m[2][0];
    // The determinant expanded along the first row; a non-finite one or one under 1e-12 in size
    // counts as singular, and out is left untouched.
    double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    double c10 = (double)m[0][2] * m[2][1] - (double)m[0][1] * m[2][2];
    double c11 = (double)m[0][0] * m[2][2] - (double)m[0][2] * m[2][0];
    double c12 = (double)m[0][1] * m[2][0] - (double)m[0][0] * m[2][1];
    double c20 = (double)m[0][1] * m[1][2] - (double)m[0][2] * m[1][1];
    double c21 = (double)m[0][2] * m[1][0] - (double)m[0][0] * m[1][2];
    double c22 = (double)m[0][0] * m[1][1] - (double)m[0][1] * m[1][0];
    double k = 1.0 / det;
    // The inverse is the adjugate over the determinant, so each row of out takes a column of
    // cofactors (c00, c10, c20 first).
    out = Matrix<float>((float)(c00 * k), (float)(c10 * k), (float)(c20 * k),
                        (float)(c01 * k), (float)(c11 * k), (float)(c21 * k),
                        (float)(c02 * k), (float)(c12 * k), (float)(c22 * k));
    return true;
}

Matrix<float> MatrixInvert(const Matrix<float>& m) {
    Matrix<float> r;
    if (!MatrixInvert(m, r)) {
        // Callers of this overload always get a usable matrix; a singular input is logged and
        // identity returned.
        LogString(LogWarning, L"MatrixInvert: singular matrix, identity used");
        return MatrixIdentity();
    }
    return r;
}

void TransformVector(Vector<float>& p, const Matrix<float>& m) { p = p.Transform(m); }

float CalculateFloatVectorModule(const Vector<float>& v) { return Length(v); }

unsigned Clamp(unsigned value, unsigned a, unsigned b) {
    // The bounds may come in either order: Clamp(12, 10, 2) gives 10 and Clamp(5, 10, 2) gives 5.
    unsigned lo = a < b ? a : b, hi = a < b ? b : a;
    return value < lo ? lo : (value > hi ? hi : value);
}

int TruncateToInt(double value) {
    // NaN is the only value unequal to itself and maps to 0; values beyond the int range saturate,
    // and others truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return int(value);
}

float Clamp(float value, float a, float b) {
    float lo = a < b ? a : b, hi = a < b ? b : a;
    return value < lo ? lo : (value > hi ? hi : value);
}

template <class T>
static Vector<T> ClampPointT(const Vector<T>& p, const Vector<T>& a, const Vector<T>& b) {
    auto lim = [](T v, T x, T y) {
        T lo = x < y ? x : y, hi = x < y ? y : x;
        return v < lo ? lo : (v > hi ? hi : v);
    };
    return Vector<T>(lim(p.X, a.X, b.X), lim(p.Y, a.Y, b.Y));
}

Vector<int> ClampPoint(const Vector<int>& p, const Vector<int>& a, const Vector<int>& b) { return ClampPointT(p, a, b); }
Vector<float> ClampPoint(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
    return ClampPointT(p, a, b);
}

// Foot of the perpendicular from p onto the infinite line through a and b. Near-vertical and
// near-horizontal lines are handled directly; otherwise the line y = kx + c is met with the
// perpendicular through p of slope -1/k. For a = (0,0), b = (1,1), p = (2,0): k = 1, c = 0, num =
// 2, den = 2, giving (1,1).
Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p) {
    float dx = b.X - a.X;
    if (std::fabs(dx) < kTolerance) return Vector<float>(a.X, p.Y);
    float dy = b.Y - a.Y;
    if (std::fabs(dy) < kTolerance) return Vector<float>(p.X, a.Y);
    float k = dy / dx;
    float c = a.Y - a.X * k;
    float num = (p.X / k + p.Y) - c;
    float den = k + 1.0f / k;
    float x = num / den;
    return Vector<float>(x, c + k * x);
}

Vector<float> GetNearestSegmentPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p) {
    Vector<float> f = GetOrthogonalPos(a, b, p);
    float L = Length(b - a), da = Length(a - f), db = Length(b - f);
    // The foot is kept only when it lies closer than the segment's length to both ends, that is,
    // inside the segment; otherwise the nearer endpoint is taken.
    if (da < L && L > db) return f;
    return da < db ? a : b;
}

// Intersection of the infinite lines through a1-a2 and b1-b2. Two near-vertical or two
// near-horizontal lines, or slopes within kTolerance of each other, count as parallel and return
// false with out unchanged.
bool GetLinesIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                       const Vector<float>& b2, Vector<float>& out) {
    bool aVert = std::fabs(a2.X - a1.X) < kTolerance;
    bool aHorz = std::fabs(a2.Y - a1.Y) < kTolerance;
    bool bVert = std::fabs(b2.X - b1.X) < kTolerance;
    bool bHorz = std::fabs(b2.Y - b1.Y) < kTolerance;
    if ((aVert && bVert) || (aHorz && bHorz)) return false;

    bool xFixed = false, yFixed = false;
    float x = 0, y = 0;
    // An axis-parallel line fixes one coordinate; a vertical and a horizontal line fix both and
    // meet at (x, y) directly.
    if (aVert) { x = a2.X; xFixed = true; }
    if (bVert) { x = b2.X; xFixed = true; }
    if (aHorz) { y = a2.Y; yFixed = true; }
    if (bHorz) { y = b2.Y; yFixed = true; }

    if (!xFixed && !yFixed) {
        float ka = (a2.Y - a1.Y) / (a2.X - a1.X);
        float kb = (b2.Y - b1.Y) / (b2.X - b1.X);
        if (std::fabs(ka - kb) < kTolerance) return false;
        float ca = a1.Y - a1.X * ka;
        float cb = b1.Y - b1.X * kb;
        float ix = (cb - ca) / (ka - kb);
        out = Vector<float>(ix, ca + ka * ix);
        return true;
    }
    if (yFixed && !xFixed) {
        // Only y is fixed: x comes from whichever line is not horizontal, solved at that y.
        bool useA = std::fabs(a2.Y - a1.Y) >= kTolerance;
        const Vector<float>& p1 = useA ? a1 : b1;
        const Vector<float>& p2 = useA ? a2 : b2;
        float k = (p2.Y - p1.Y) / (p2.X - p1.X);
        x = (y - (p1.Y - k * p1.X)) / k;
    } else if (xFixed && !yFixed) {
        // Only x is fixed: y is read off whichever line is not vertical, at that x.
        bool useA = std::fabs(a2.X - a1.X) >= kTolerance;
        const Vector<float>& p1 = useA ? a1 : b1;
        const Vector<float>& p2 = useA ? a2 : b2;
        float k = (p2.Y - p1.Y) / (p2.X - p1.X);
        y = k * x + (p1.Y - k * p1.X);
    }
    out = Vector<float>(x, y);
    return true;
}

// Strict test that p is nearer than the segment's length to both ends; for a point already on the
// line this means strictly between a and b, so endpoints do not count.
bool IsPointBetween(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b) {
    float ab = (b - a).ModSqr();
    return (p - a).ModSqr() < ab && (p - b).ModSqr() < ab;
}

bool GetSegmentsIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                          const Vector<float>& b2, Vector<float>& out) {
    Vector<float> x;
    if (!GetLinesIntersect(a1, a2, b1, b2, x)) return false;
    out = x;
    // out receives the lines' intersection even when it lies outside a segment and false is
    // returned.
    return IsPointBetween(x, a1, a2) && IsPointBetween(x, b1, b2);
}

// Cubic Bezier from s to e with controls c1 and c2, using the Bernstein weights; at t = 0.5 they
// are 1/8, 3/8, 3/8 and 1/8.
Vector<float> GetBezierPos(const Vector<float>& s, const Vector<float>& e, const Vector<float>& c1,
                           const Vector<float>& c2, float t) {
    float u = 1.0f - t;
    float ws = u * u * u;
    float w1 = 3.0f * t * u * u;
    float w2 = 3.0f * t * t * u;
    float we = t * t * t;
    auto coord = [&](float vs, float v1, float v2, float ve) {
        float r = vs * ws;
        r = r + v1 * w1;
        r = r + v2 * w2;
        return r + ve * we;
    };
    return Vector<float>(coord(s.X, c1.X, c2.X, e.X), coord(s.Y, c1.Y, c2.Y, e.Y));
}

// Signed angle in radians at a, between a-b and a-c. Its size comes from the law of cosines,
// clamped to [-1, 1] against rounding before acos; the result is false when either arm is shorter
// than kTolerance.
std::pair<bool, float> GetAngle(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c) {
    Vector<float> u = b - a, v = c - a, w = c - b;
    float lu = Length(u), lv = Length(v), lw = Length(w);
    if (lu < kTolerance || lv < kTolerance) return std::make_pair(false, 0.0f);
    float cosA = (lv * lv + lu * lu - lw * lw) / (2.0f * lu * lv);
    cosA = Clamp(cosA, -1.0f, 1.0f);
    float angle = std::acos(cosA);
    Vector<float> plus = u.Transform(MatrixRotation(angle));
    Vector<float> minus = u.Transform(MatrixRotation(-angle));
    // The sign comes from rotating a-b both ways by that angle: the angle is negated when the
    // positive rotation lands nearer a-c.
    if ((plus - v).ModSqr() < (minus - v).ModSqr()) angle = -angle;
    return std::make_pair(true, angle);
}

template <>
bool Poly<4>::IsContains(const Vector<float>& p) const {
    const Vector<float>* P = Points;
    // The side of p against edge 2-3 is the reference, and p is inside only when every other edge
    // puts it on the same side, which holds for a convex quad of either winding. A product below
    // kTolerance, as for a point on an edge, counts as outside.
    float r = Cross(p - P[2], P[3] - P[2]);
    const int edges[3][2] = {{3, 0}, {0, 1}, {1, 2}};
    for (const auto& e : edges) {
        float c = Cross(p - P[e[0]], P[e[1]] - P[e[0]]);
        if (!(r * c >= kTolerance)) return false;
    }
    return true;
}

template <>
bool Poly<4>::IsIntersects(const Poly<4>& o) const {
    bool allIn = true;
    // One polygon with all corners inside the other counts as intersecting even with no edges
    // crossing; otherwise any pair of crossing edges does.
    for (const auto& p : o.Points) allIn = allIn && IsContains(p);
    if (allIn) return true;
    allIn = true;
    for (const auto& p : Points) allIn = allIn && o.IsContains(p);
    if (allIn) return true;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            Vector<float> x;
            if (GetSegmentsIntersect(Points[i], Points[(i + 1) % 4], o.Points[j], o.Points[(j + 1) % 4], x))
                return true;
        }
    return false;
}

// Corners in order (X, Y), (X + Width, Y), (X + Width, Y + Height), (X, Y + Height), so u runs
// along Width and v along Height in the local mapping.
Poly<4> Poly4FromRect(const Rect<float>& r) {
    return Poly4FromPoints(Vector<float>(r.X, r.Y), Vector<float>(r.X + r.Width, r.Y),
                           Vector<float>(r.X + r.Width, r.Y + r.Height), Vector<float>(r.X, r.Y + r.Height));
}

Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2,
                        const Vector<float>& p3) {
    Poly<4> q;
    q.Points[0] = p0;
    q.Points[1] = p1;
    q.Points[2] = p2;
    q.Points[3] = p3;
    return q;
}

// Maps local (u, v), with 0 and 1 at opposite edges, to a point: A and B sit at u along edges 0-1
// and 3-2, G and H at v along edges 0-3 and 1-2, and the result is where A-B meets G-H. For the
// unit square with corners (0,0), (1,0), (1,1), (0,1), (0.25, 0.5) maps to itself. When those
// lines are parallel the result stays A.
Vector<float> Poly4ConvertToAbsPos(const Poly<4>& q, const Vector<float>& local) {
    const Vector<float>* P = q.Points;
    float u = local.X, v = local.Y;
    Vector<float> A = P[0] + (P[1] - P[0]) * u;
    Vector<float> B = P[3] + (P[2] - P[3]) * u;
    Vector<float> G = P[0] + (P[3] - P[0]) * v;
    Vector<float> H = P[1] + (P[2] - P[1]) * v;
    Vector<float> r = A;
    GetLinesIntersect(A, B, G, H, r);
    return r;
}

namespace {
// The parameter t of p along the pair of edges a-b and c-d.
float SolveEdgeParameter(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c,
                         const Vector<float>& d, const Vector<float>& p) {
    Vector<float> unused;
    // When a-c and b-d are parallel, t grows linearly with distance: T1 is the foot of a on line
    // b-d, T2 the foot of p on line a-T1, and t = |a-T2| / |a-T1|, negated when T2 lies behind a.
    // In the unit square with p = (0.25, 0.5), T1 = (1,0), T2 = (0.25,0) and t = 0.25.
    if (!GetLinesIntersect(a, c, b, d, unused)) {
        Vector<float> T1 = GetOrthogonalPos(b, d, a);
        Vector<float> T2 = GetOrthogonalPos(a, T1, p);
        float aT1 = (a - T1).ModSqr(), aT2 = (a - T2).ModSqr();
        float l1 = std::sqrt(aT1);
        if (l1 == 0.0f) return 0.0f;
        float t = std::sqrt(aT2) / l1;
        float t12 = (T1 - T2).ModSqr();
        if (t12 > aT1 && t12 > aT2) t = -t;
        return t;
    }
    // Otherwise t is where the cross product of p - s(t) and f(t) - s(t) is zero, s and f running
    // along a-b and c-d; expanding gives qa t² + qb t + qc = 0 with these coefficients.
    Vector<float> g = c - a, e = b - a, h = (d - c) - (b - a), w = p - a;
    float qa = e.Y * h.X - e.X * h.Y;
    float qb = w.X * h.Y - e.X * g.Y + e.Y * g.X - h.X * w.Y;
    float qc = w.X * g.Y - g.X * w.Y;
    auto distance = [&](float t) {
        Vector<float> s = a + (b - a) * t;
        Vector<float> f = c + (d - c) * t;
        return (GetNearestSegmentPos(s, f, p) - p).ModSqr();
    };
    if (std::fabs(qa) < kTolerance) {
        // Nearly linear: qb t + qc = 0.
        if (std::fabs(qb) < 1e-12f) return 0.0f;
        return -qc / qb;
    }
    float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0) disc = 0;  // rounding on a boundary point; the real root is the double one
    float sq = std::sqrt(disc);
    float t1 = (sq - qb) / (2.0f * qa);
    float t2 = (-qb - sq) / (2.0f * qa);
    // Of the two roots, the one whose s-f segment passes nearer p is returned.
    return distance(t2) > distance(t1) ? t1 : t2;
}
} // namespace

Vector<float> Poly4ConvertToLocalPos(const Poly<4>& q, const Vector<float>& p) {
    const Vector<float>* P = q.Points;
    // u comes from edges 0-1 and 3-2, and v from edges 0-3 and 1-2, matching Poly4ConvertToAbsPos.
    return Vector<float>(SolveEdgeParameter(P[0], P[1], P[3], P[2], p), SolveEdgeParameter(P[0], P[3], P[1], P[2], p));
}

Location::Location(const Poly<4>& quad) : Angle(0) {
    Vector<float> centre;
    // The position is where the diagonals cross; if they are parallel it falls back to the origin
    // and the contour keeps absolute coordinates.
    if (!GetLinesIntersect(quad.Points[0], quad.Points[2], quad.Points[1], quad.Points[3], centre))
        centre = Vector<float>(0, 0);
    Pos = centre;
    for (int i = 0; i < 4; ++i) Contour.Points[i] = quad.Points[i] - Pos;
}

Poly<4> Location::GetPoly() const {
    Matrix<float> rot = MatrixRotation(Angle);
    Poly<4> r;
    // Contour points are rotated by Angle about the position, then moved by it.
    for (int i = 0; i < 4; ++i) r.Points[i] = Contour.Points[i].Transform(rot) + Pos;
    return r;
}

}} // namespace velm::misc

namespace velm { namespace graphics {

static int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void Color::Clamp() {
    // Each component is forced into 0..255 in place.
    Red = Clamp255(Red);
    Green = Clamp255(Green);
    Blue = Clamp255(Blue);
    Alpha = Clamp255(Alpha);
}

// The product in double and clamped there: components may hold any int a script
// gave, whose product overflows an int and whose quotient may not fit one.
static int ModulatedComponent(int a, int b) {
    // Example: 200 modulated by 100 gives 20000 / 255 = 78.4, truncated to 78; a component of 255
    // leaves the other unchanged.
    const double v = (double)a * (double)b / 255.0;
    return v <= 0 ? 0 : (v >= 255 ? 255 : (int)v);
}

void Color::Modulate(const Color& o) {
    Red = ModulatedComponent(Red, o.Red);
    Green = ModulatedComponent(Green, o.Green);
    Blue = ModulatedComponent(Blue, o.Blue);
    Alpha = ModulatedComponent(Alpha, o.Alpha);
}

std::uint32_t Color::GetPacked() const {
    // Packs alpha, red, green and blue from the top byte down, clamping only the packed copy, so
    // opaque red Color(255, 0, 0, 255) packs as 0xFFFF0000.
    return ((std::uint32_t)Clamp255(Alpha) << 24) | ((std::uint32_t)Clamp255(Red) << 16) |
           ((std::uint32_t)Clamp255(Green) << 8) | (std::uint32_t)Clamp255(Blue);
}

}} // namespace velm::graphics
