/*
 * Defines the value types of the geometry code and the inline arithmetic on them. Vectors and
 * rectangles are templates over int or float, with mixed-type operators that convert as their
 * comment states. A 3x3 matrix acts on row-vector points: Vector::Transform maps a point, and
 * matrices compose by multiplication in the order they apply. Poly<N> holds N float corners that
 * can be scaled, moved, transformed and bounded. Location builds its absolute quad from a contour,
 * an angle and a position each time it is asked, and Color keeps four int components.
 */
#pragma once
// Value records shared by every subsystem: vectors, rectangles, 2D affine
// matrices, quads, locations and colours. Plain values, single precision.
#include <cstdint>
#include <utility>

namespace velm { namespace misc {

template <class T> struct Matrix;

template <class T>
struct Vector {
    T X, Y;

    Vector() : X(0), Y(0) {}
    Vector(T x, T y) : X(x), Y(y) {}

    Vector operator+(const Vector& o) const { return Vector(X + o.X, Y + o.Y); }
    Vector operator-(const Vector& o) const { return Vector(X - o.X, Y - o.Y); }
    Vector operator-() const { return Vector(-X, -Y); }
    Vector operator*(T f) const { return Vector(X * f, Y * f); }
    Vector operator/(T d) const { return Vector(X / d, Y / d); }
    Vector& operator+=(const Vector& o) { X += o.X; Y += o.Y; return *this; }
    Vector& operator-=(const Vector& o) { X -= o.X; Y -= o.Y; return *this; }
    bool operator==(const Vector& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(const Vector& o) const { return !(*this == o); }
    T Dot(const Vector& o) const { return X * o.X + Y * o.Y; }
    // The squared length, with no square root; compare it with a squared distance to avoid one.
    T ModSqr() const { return X * X + Y * Y; }
    // Specialised below for float and int vectors only; both read the matrix in float.
    Vector Transform(const Matrix<float>& m) const;
};

typedef Vector<int> IntVector;
typedef Vector<float> FloatVector;

// Mixed int/float arithmetic: float on the left stays float; int on the left
// computes in float and truncates (sums) or truncates first (differences).
inline Vector<float> operator+(const Vector<float>& a, const Vector<int>& b) {
    return Vector<float>(a.X + (float)b.X, a.Y + (float)b.Y);
}
// Computes in float, then truncates toward zero: Vector<int>(1,1) + Vector<float>(0.6,-1.7) gives
// (1.6,-0.7) and then (1,0).
inline Vector<int> operator+(const Vector<int>& a, const Vector<float>& b) {
    return Vector<int>((int)((float)a.X + b.X), (int)((float)a.Y + b.Y));
}
inline Vector<float> operator-(const Vector<float>& a, const Vector<int>& b) {
    return Vector<float>(a.X - (float)b.X, a.Y - (float)b.Y);
}
// Truncates b first: (1,1) - (0.6,-1.7) becomes (1-0, 1-(-1)) = (1,2), whereas subtracting in
// float and truncating would give (0,2).
inline Vector<int> operator-(const Vector<int>& a, const Vector<float>& b) {
    return Vector<int>(a.X - (int)b.X, a.Y - (int)b.Y);
}
inline bool operator==(const Vector<float>& a, const Vector<int>& b) {
    return a.X == (float)b.X && a.Y == (float)b.Y;
}
// Delegates to the float-first form, so the int side is converted to float before the comparison.
inline bool operator==(const Vector<int>& a, const Vector<float>& b) { return b == a; }
inline float Dot(const Vector<float>& a, const Vector<int>& b) { return a.X * (float)b.X + a.Y * (float)b.Y; }
// Multiplies in float and truncates toward zero, e.g. (1,2)·(0.5,0.4) = 0.5 + 0.8 = 1.3 gives 1.
inline int Dot(const Vector<int>& a, const Vector<float>& b) {
    return (int)((float)a.X * b.X + (float)a.Y * b.Y);
}

template <class T>
struct Rect {
    T X, Y, Width, Height;

    Rect() : X(0), Y(0), Width(0), Height(0) {}
    Rect(T x, T y, T w, T h) : X(x), Y(y), Width(w), Height(h) {}
    // The box spanned by two corners given in any order.
    Rect(const Vector<T>& a, const Vector<T>& b)
        : X(a.X < b.X ? a.X : b.X), Y(a.Y < b.Y ? a.Y : b.Y),
          Width(a.X < b.X ? b.X - a.X : a.X - b.X), Height(a.Y < b.Y ? b.Y - a.Y : a.Y - b.Y) {}
    // Casts each coordinate to T first, so an int Rect truncates the float corner, e.g. (2.7,1.2)
    // becomes (2,1), before the two-corner constructor orders the corners.
    static Rect FromPoints(const Vector<float>& a, const Vector<int>& b) {
        return Rect(Vector<T>((T)a.X, (T)a.Y), Vector<T>((T)b.X, (T)b.Y));
    }

    T Right() const { return X + Width; }
    T Bottom() const { return Y + Height; }

    // Half-open on the right and bottom: Rect(0,0,10,10) contains (9.5,0) but not (10,0).
    template <class U>
    bool IsContains(U x, U y) const {
        return X <= x && x < X + Width && Y <= y && y < Y + Height;
    }
    // Edges count as inside, so a rectangle contains itself and any rectangle sharing its border
    // from within.
    bool IsContains(const Rect& o) const {
        return o.X >= X && o.Y >= Y && o.X + o.Width <= X + Width && o.Y + o.Height <= Y + Height;
    }
    // Strict comparisons, so rectangles that only touch, such as (0,0,10,10) and (10,0,5,5), do
    // not intersect.
    bool IsIntersects(const Rect& o) const {
        return X < o.X + o.Width && o.X < X + Width && Y < o.Y + o.Height && o.Y < Y + Height;
    }
    // Takes the inner edges: for (0,0,10,10) and (10,0,5,5), left and right are both 10, giving
    // Rect(10,0,0,5), a zero-width edge. Only a negative span, as with (20,20,5,5), yields the
    // empty Rect() at the origin.
    Rect GetIntersection(const Rect& o) const {
        T left = X > o.X ? X : o.X;
        T top = Y > o.Y ? Y : o.Y;
        T right = Right() < o.Right() ? Right() : o.Right();
        T bottom = Bottom() < o.Bottom() ? Bottom() : o.Bottom();
        if (right - left < 0 || bottom - top < 0) return Rect();
        return Rect(left, top, right - left, bottom - top);
    }
    // The smallest box covering both, gaps included; an empty Rect() still sits at the origin, so
    // a union with it stretches to reach (0,0).
    Rect GetUnion(const Rect& o) const {
        T left = X < o.X ? X : o.X;
        T top = Y < o.Y ? Y : o.Y;
        T right = Right() > o.Right() ? Right() : o.Right();
        T bottom = Bottom() > o.Bottom() ? Bottom() : o.Bottom();
        return Rect(left, top, right - left, bottom - top);
    }
    bool operator==(const Rect& o) const {
        return X == o.X && Y == o.Y && Width == o.Width && Height == o.Height;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

typedef Rect<int> IntRect;
typedef Rect<float> FloatRect;

// 3x3 matrix, row-major; points are row vectors (x, y, 1) multiplied from the left.
template <class T>
struct Matrix {
    // Indexed m[row][col]; row 2 holds the translation, which Transform adds to x and y.
    T m[3][3];

    // Defaults to the identity, not to zeros.
    Matrix() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    Matrix(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

    T& Elem(int row, int col) { return m[row][col]; }
    const T& Elem(int row, int col) const { return m[row][col]; }

    // Row-by-column product; with row-vector points, p transformed by A*B equals p transformed by
    // A and then by B.
    Matrix operator*(const Matrix& o) const {
        Matrix r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                T s = m[i][0] * o.m[0][j];
                s = s + m[i][1] * o.m[1][j];
                s = s + m[i][2] * o.m[2][j];
                r.m[i][j] = s;
            }
        return r;
    }
    // Multiplies on the right, so the new matrix applies after the transforms already in *this.
    Matrix& operator*=(const Matrix& o) { return *this = *this * o; }
    Matrix operator+(const Matrix& o) const { Matrix r; Each(r, [&](int i, int j) { return m[i][j] + o.m[i][j]; }); return r; }
    Matrix operator-(const Matrix& o) const { Matrix r; Each(r, [&](int i, int j) { return m[i][j] - o.m[i][j]; }); return r; }
    Matrix operator*(T f) const { Matrix r; Each(r, [&](int i, int j) { return m[i][j] * f; }); return r; }
    Matrix operator/(T f) const { Matrix r; Each(r, [&](int i, int j) { return m[i][j] / f; }); return r; }
    Matrix operator-() const { Matrix r; Each(r, [&](int i, int j) { return -m[i][j]; }); return r; }
    bool operator==(const Matrix& o) const {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (m[i][j] != o.m[i][j]) return false;
        return true;
    }
    bool operator!=(const Matrix& o) const { return !(*this == o); }

private:
    // Fills every cell of r from f(row, col); the lambdas read only this and the other operand,
    // never r, so the fill does not read what it writes.
    template <class F>
    static void Each(Matrix& r, F f) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = f(i, j);
    }
};

typedef Matrix<float> FloatMatrix;

// Row-vector product (x, y, 1)·m with the third column dropped: with row 2 set to (10, 5, 1) and
// rows 0 and 1 the identity, (2,3) maps to (12,8).
template <>
inline Vector<float> Vector<float>::Transform(const Matrix<float>& mt) const {
    float x = X * mt.m[0][0];
    x = x + Y * mt.m[1][0];
    x = x + mt.m[2][0];
    float y = X * mt.m[0][1];
    y = y + Y * mt.m[1][1];
    y = y + mt.m[2][1];
    return Vector<float>(x, y);
}
// Maps in float and truncates toward zero, so (1,1) moved by (0.5,-1.5) becomes (1.5,-0.5) and
// then (1,0).
template <>
inline Vector<int> Vector<int>::Transform(const Matrix<float>& mt) const {
    Vector<float> f = Vector<float>((float)X, (float)Y).Transform(mt);
    return Vector<int>((int)f.X, (int)f.Y);
}

Matrix<float> MatrixIdentity();
Matrix<float> MatrixTranslation(float x, float y);
Matrix<float> MatrixScale(float sx, float sy);
Matrix<float> MatrixRotation(float angle);
Matrix<float> MatrixRotation(float angle, float cx, float cy);
// The inverse by cofactors. A singular matrix (|determinant| below 1e-12) has no
// inverse: the identity is returned and a warning logged rather than infinities.
Matrix<float> MatrixInvert(const Matrix<float>& m);
// Checked form: false (and out untouched) for a singular matrix.
bool MatrixInvert(const Matrix<float>& m, Matrix<float>& out);

void TransformVector(Vector<float>& p, const Matrix<float>& m);
float CalculateFloatVectorModule(const Vector<float>& v);
unsigned Clamp(unsigned value, unsigned a, unsigned b);
float Clamp(float value, float a, float b);
Vector<int> ClampPoint(const Vector<int>& p, const Vector<int>& a, const Vector<int>& b);
Vector<float> ClampPoint(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b);
// Truncates toward zero into the int range (NaN gives 0): a float of any size made an int.
int TruncateToInt(double value);

// Lines and curves.
Vector<float> GetOrthogonalPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);
Vector<float> GetNearestSegmentPos(const Vector<float>& a, const Vector<float>& b, const Vector<float>& p);
bool GetLinesIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                       const Vector<float>& b2, Vector<float>& out);
bool IsPointBetween(const Vector<float>& p, const Vector<float>& a, const Vector<float>& b);
bool GetSegmentsIntersect(const Vector<float>& a1, const Vector<float>& a2, const Vector<float>& b1,
                          const Vector<float>& b2, Vector<float>& out);
Vector<float> GetBezierPos(const Vector<float>& start, const Vector<float>& end, const Vector<float>& c1,
                           const Vector<float>& c2, float t);
std::pair<bool, float> GetAngle(const Vector<float>& a, const Vector<float>& b, const Vector<float>& c);

// Quad: corners follow each other around the outline.
template <int N>
struct Poly {
    Vector<float> Points[N];

    Poly() {}
    Vector<float>& Point(int i) { return Points[i]; }
    const Vector<float>& Point(int i) const { return Points[i]; }
    // Scales each corner about the origin, not about the quad's centre, and changes this quad in
    // place.
    void Scale(float sx, float sy) {
        for (auto& p : Points) { p.X *= sx; p.Y *= sy; }
    }
    // Returns a moved copy and leaves this quad as it is, unlike Scale and Transform.
    Poly Translate(const Vector<float>& v) const {
        Poly r(*this);
        for (auto& p : r.Points) p = p + v;
        return r;
    }
    void Transform(const Matrix<float>& m) {
        for (auto& p : Points) p = p.Transform(m);
    }
    // Seeds the extremes from the first corner, so no sentinel values are needed; corners
    // (0,0),(4,0),(4,3),(0,3) give Rect(0,0,4,3).
    Rect<float> GetBoundingRect() const {
        float x0 = Points[0].X, x1 = x0, y0 = Points[0].Y, y1 = y0;
        for (const auto& p : Points) {
            if (p.X < x0) x0 = p.X;
            if (p.X > x1) x1 = p.X;
            if (p.Y < y0) y0 = p.Y;
            if (p.Y > y1) y1 = p.Y;
        }
        return Rect<float>(x0, y0, x1 - x0, y1 - y0);
    }
    bool IsContains(const Vector<float>& p) const;
    // Tests the int point at its exact float position, with no half-unit offset.
    bool IsContains(const Vector<int>& p) const { return IsContains(Vector<float>((float)p.X, (float)p.Y)); }
    bool IsIntersects(const Poly& o) const;
    // Corners are compared in order, so the same quad listed from another starting corner is not
    // equal.
    bool operator==(const Poly& o) const {
        for (int i = 0; i < N; ++i)
            if (Points[i] != o.Points[i]) return false;
        return true;
    }
};

typedef Poly<4> Poly4;

Poly<4> Poly4FromRect(const Rect<float>& r);
Poly<4> Poly4FromPoints(const Vector<float>& p0, const Vector<float>& p1, const Vector<float>& p2,
                        const Vector<float>& p3);
// Bilinear coordinates of a quad: u along edges 0-1 / 3-2, v along 0-3 / 1-2.
Vector<float> Poly4ConvertToAbsPos(const Poly<4>& q, const Vector<float>& local);
Vector<float> Poly4ConvertToLocalPos(const Poly<4>& q, const Vector<float>& p);

template <> bool Poly<4>::IsContains(const Vector<float>& p) const;
template <> bool Poly<4>::IsIntersects(const Poly<4>& o) const;

// A quad placed, turned and positioned: the absolute quad is each contour
// corner turned by Angle and moved by Pos.
struct Location {
    Vector<float> Pos;
    Poly<4> Contour;
    float Angle;

    Location() : Angle(0) {}
    explicit Location(const Poly<4>& quad);

    // Built anew on each call, so IsContains, GetPolyPos and GetAbsPos each rebuild the absolute
    // quad; keep the result when several queries share one location.
    Poly<4> GetPoly() const;
    // Scales only the contour; Pos and Angle are unchanged.
    void Scale(float sx, float sy) { Contour.Scale(sx, sy); }
    bool IsContains(const Vector<float>& p) const { return GetPoly().IsContains(p); }
    Vector<float> GetPolyPos(const Vector<float>& p) const { return Poly4ConvertToLocalPos(GetPoly(), p); }
    Vector<float> GetAbsPos(const Vector<float>& local) const { return Poly4ConvertToAbsPos(GetPoly(), local); }
};

}} // namespace velm::misc

namespace velm { namespace graphics {

struct Color {
    // Plain ints, so arithmetic can leave them outside 0..255 until Clamp is called.
    int Red, Green, Blue, Alpha;

    // Defaults to opaque white, so by Modulate's formula a default colour leaves the colour it
    // modulates unchanged.
    Color() : Red(255), Green(255), Blue(255), Alpha(255) {}
    // Packed 0xAARRGGBB.
    explicit Color(unsigned long packed)
        : Red((int)((packed >> 16) & 0xFF)), Green((int)((packed >> 8) & 0xFF)), Blue((int)(packed & 0xFF)),
          Alpha((int)((packed >> 24) & 0xFF)) {}
    Color(int r, int g, int b) : Red(r), Green(g), Blue(b), Alpha(255) {}
    Color(int r, int g, int b, int a) : Red(r), Green(g), Blue(b), Alpha(a) {}

    void Clamp();
    // Each component becomes (this * other) / 255, truncated, then clamped.
    void Modulate(const Color& o);
    // A copy of the left colour modulated by the right; e.g. red 200 times red 128 gives
    // 200*128/255 = 100.39, truncated to 100.
    Color operator*(const Color& o) const {
        Color c(*this);
        c.Modulate(o);
        return c;
    }
    // 0xAARRGGBB of the clamped components.
    std::uint32_t GetPacked() const;
    bool operator==(const Color& o) const {
        return Red == o.Red && Green == o.Green && Blue == o.Blue && Alpha == o.Alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

}} // namespace velm::graphics
