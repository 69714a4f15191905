/*
 * Declares a clip object whose geometry getters and setters all go through one CPath's location.
 * Color, blend and flip are fixed, and their setters and ResetPoly do nothing. The object keeps a
 * set of follower pointers it does not own; its destructor detaches them, so each follower's link
 * to it is cleared before the object goes.
 */
#pragma once
// A clip object that carries a path: other objects of the clip follow it by id.
// Its position, contour and angle are the path's location.
#include <set>

#include "misc/anim/clip_object.h"
#include "misc/anim/path.h"

namespace velm { namespace misc { namespace anim {

class CPathObject : public CClipObject {
public:
    CPathObject();
    explicit CPathObject(const CPath& path);
    CPathObject(const CPathObject& o);
    CPathObject& operator=(const CPathObject& o);
    ~CPathObject() override;

    static const char* GetClassType() { return "path"; }

    void Draw(graphics::CRenderer* renderer) const override;
    Vector<float> GetPos() const override { return m_path.GetLocation().Pos; }
    void SetPoly(const velm::misc::Poly<4>& poly) override;
    velm::misc::Poly<4> GetPoly() const override { return m_path.GetLocation().Contour; }
    // The contour is whatever the path's location holds; there is nothing to reset it to.
    void ResetPoly() override {}
    void SetAngle(float angle) override;
    float GetAngle() const override { return m_path.GetLocation().Angle; }
    void SetColor(const graphics::Color&) override {}
    graphics::Color GetColor() const override { return graphics::Color(255, 255, 255, 255); }
    void SetAdditiveBlend(bool) override {}
    bool IsAdditiveBlend() const override { return false; }
    int GetFlipFlags() const override { return 0; }
    void SetFlipFlags(int) override {}
    Location GetLocation() const override { return m_path.GetLocation(); }
    bool IsContains(const Vector<float>& point) const override;
    void Load(const core::CSettingsGroup& element, const LoadPathHelper& paths) override;
    void Save(CXmlElement& parent) const override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CPathObject(*this); }
    void SetRawPos(const Vector<float>& pos) override;

    // Edits made through this reference change the path that followers read.
    CPath& GetPathData() { return m_path; }
    const CPath& GetPathData() const { return m_path; }
    void SetClosed(bool closed) { m_path.SetClosed(closed); }
    bool IsClosed() const { return m_path.IsClosed(); }

    // Objects that follow this path; they forget it when it goes.
    void AddFollower(CClipObject* object) { m_followers.insert(object); }
    // Because it is a set, a second AddFollower stores nothing new, and removing an absent object
    // does nothing.
    void RemoveFollower(CClipObject* object) { m_followers.erase(object); }
    size_t GetFollowerCount() const { return m_followers.size(); }

private:
    void DetachFollowers();

    CPath m_path;
    // Non-owning, and ordered by address.
    std::set<CClipObject*> m_followers;
};

}}} // namespace velm::misc::anim
