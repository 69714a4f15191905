#pragma once
// A chain of cubic Bezier segments in the local coordinates of a location (the
// unit square of its quad), so that moving, scaling or turning the location
// moves the whole path. Each segment is sampled at sixteen steps with a table of
// arc lengths, so that a path parameter 0..1 is a fraction of the length.
#include <list>

#include "graphics/renderer.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"

namespace velm { namespace misc { namespace anim {

class CPath {
public:
    struct Point {
        Vector<float> ControlPoints[2];  // 0 leaves towards the next point, 1 arrives from the previous
        Vector<float> Pos;

        Point() {}
        Point(const Vector<float>& pos, const Vector<float>& control0, const Vector<float>& control1)
            : ControlPoints{control0, control1}, Pos(pos) {}
    };

    struct Segment {
        static constexpr int kSamples = 15;
        Point* First = nullptr;
        Point* Second = nullptr;
        Vector<float> Samples[kSamples];  // local, at curve parameters 1/16 .. 15/16
        float Lengths[kSamples + 2] = {};  // Lengths[i]: arc length up to sample i; [0] = 0, [16] = whole

        float GetLength() const { return Lengths[16]; }
        const Vector<float>& GetSample(int i) const { return Samples[i - 1]; }
    };

    typedef std::list<Point> PointListT;
    typedef std::list<Segment> SegmentListT;
    typedef CConstGenericIterator<Point> ConstPointIteratorT;
    typedef CConstGenericIterator<Segment> ConstSegmentIteratorT;

    CPath();
    CPath(const CPath& o);
    CPath& operator=(const CPath& o);
    ~CPath();

    // Refuses (null) an anchor outside the unit square.
    const Point* AddLocalPoint(const Point& point);
    const Point& AddAbsPoint(const Vector<float>& pos, const Vector<float>& control0, const Vector<float>& control1);
    // Splits the segment at the parameter. Without a segment there: the first
    // point, or a placeholder that is none of the path's points for an empty path.
    const Point& InsertPoint(float coef);
    void SetPoint(const Point& which, const Point& value);
    void DeletePoint(const Point* point);

    void SetClosed(bool closed);
    bool IsClosed() const { return m_closed; }
    void SetLocation(const Location& location) { m_location = location; }
    const Location& GetLocation() const { return m_location; }
    float GetLength() const { return m_length; }

    Vector<float> GetPosByCoef(float coef) const;
    float GetCoefByPos(const Vector<float>& pos, Vector<float>& offset) const;
    const Segment* GetSegmentByCoef(float coef) const;
    const Segment* GetSegmentByPos(const Vector<float>& pos, Vector<float>& offset) const;
    const Point* GetPointByPos(const Vector<float>& pos, Vector<float>& offset) const;

    Rect<float> GetBoundRect() const;
    void Draw(graphics::CRenderer* renderer, const graphics::Color& color) const;

    int EnumPoints() const { return int(m_points.size()); }
    int EnumSegments() const { return int(m_segments.size()); }
    ConstPointIteratorT GetPoints() const { return ConstPointIteratorT(m_points); }
    ConstSegmentIteratorT GetSegments() const { return ConstSegmentIteratorT(m_segments); }
    const PointListT& GetPointList() const { return m_points; }
    const SegmentListT& GetSegmentList() const { return m_segments; }
    const Point* GetPoint(int index) const;
    const Segment* GetSegment(int index) const;
    int GetPointNum(const Point* point) const;
    int GetSegmentNum(const Segment* segment) const;

    // Local <-> absolute through the location.
    Vector<float> ToAbs(const Vector<float>& local) const;
    Vector<float> ToLocal(const Vector<float>& absolute) const;

private:
    void CalculateSegment(Segment& s) const;
    void UpdateLength();
    void AppendSegmentFor();
    void NormalizeLocation();
    void RecalculateAll();
    // The segment that reaches target (a fraction of the length times it) and the length before it.
    const Segment* FindSegment(float target, float& before) const;
    PointListT::iterator FindPoint(const Point* point);

    PointListT m_points;
    SegmentListT m_segments;
    bool m_closed = true;
    float m_length = 0;
    Location m_location;
};

}}} // namespace velm::misc::anim
