/*
 * Implements the path object. Each location setter reads the path's location, changes one field
 * and writes it back without a normalization, so the points keep their local coordinates and move
 * with it. Followers are raw pointers, and the destructor clears each follower's m_path. Load and
 * Save round-trip the closed flag and the points, in local coordinates, under a "path" child.
 */
#include "misc/anim/path_object.h"

#include "core/settings.h"
#include "misc/anim/clip_file.h"
#include "misc/xml_writer.h"

namespace velm { namespace misc { namespace anim {

CPathObject::CPathObject() {}

CPathObject::CPathObject(const CPath& path) : m_path(path) {}

// Followers stay with the source: a copy starts without any.
CPathObject::CPathObject(const CPathObject& o) : CClipObject(o), m_path(o.m_path) {}

CPathObject& CPathObject::operator=(const CPathObject& o) {
    if (this == &o) return *this;
    // The base part and the path are assigned; the follower set stays as it was.
    CClipObject::operator=(o);
    m_path = o.m_path;
    return *this;
}

CPathObject::~CPathObject() { DetachFollowers(); }

void CPathObject::DetachFollowers() {
    // The member set is emptied before any follower is changed.
    std::set<CClipObject*> followers;
    followers.swap(m_followers);
    for (CClipObject* f : followers) f->m_path = nullptr;
}

void CPathObject::Draw(graphics::CRenderer* renderer) const {
    // Drawn in opaque yellow.
    if (IsVisible()) m_path.Draw(renderer, graphics::Color(255, 255, 0, 255));
}

void CPathObject::SetPoly(const velm::misc::Poly<4>& poly) {
    Location l = m_path.GetLocation();
    l.Contour = poly;
    m_path.SetLocation(l);
}

void CPathObject::SetAngle(float angle) {
    Location l = m_path.GetLocation();
    l.Angle = angle;
    m_path.SetLocation(l);
}

void CPathObject::SetRawPos(const Vector<float>& pos) {
    Location l = m_path.GetLocation();
    l.Pos = pos;
    m_path.SetLocation(l);
}

bool CPathObject::IsContains(const Vector<float>& point) const {
    Vector<float> offset;
    m_path.GetCoefByPos(point, offset);
    // A hit is within 3 units of the nearest point on the path, since 9 is 3 squared.
    return offset.X * offset.X + offset.Y * offset.Y <= 9.0f;
}

void CPathObject::Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) {
    // The common part is read first.
    LoadCommon(element, paths);
    const core::CSettingsGroup* data = element.GetChildRef(L"path");
    if (!data) return;
    // The points are local to the location the common part has just read.
    const Location location = m_path.GetLocation();
    m_path = CPath();
    m_path.SetLocation(location);
    // The flag is set before the points arrive, so AddLocalPoint builds the closing segment as
    // they do.
    m_path.SetClosed(GetInt(*data, L"closed") != 0);
    // Every child is read as a point, whatever its name. An anchor outside the unit square is
    // refused by AddLocalPoint, and its result is not checked.
    for (const core::CSettingsGroup* p = data->GetFirstChildRef(); p; p = p->GetNextSiblingRef())
        m_path.AddLocalPoint(CPath::Point(p->GetFloatVector(L"a"), p->GetFloatVector(L"p1"), p->GetFloatVector(L"p2")));
}

void CPathObject::Save(CXmlElement& parent) const {
    CXmlElement element(parent, GetType());
    SaveAttributes(element);
    SaveKeyStates(element);
    SaveSounds(element);
    CXmlElement data(element, "path");
    data.Attr("closed", m_path.IsClosed() ? "1" : "0");
    // Local coordinates are written under the same attribute names that Load reads back.
    for (const CPath::Point& p : m_path.GetPointList()) {
        CXmlElement point(data, "p");
        point.Attr("a", ValueToString(p.Pos));
        point.Attr("p1", ValueToString(p.ControlPoints[0]));
        point.Attr("p2", ValueToString(p.ControlPoints[1]));
        point.Flush();
    }
    data.Flush();
    element.Flush();
}

}}} // namespace velm::misc::anim
