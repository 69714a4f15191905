#pragma once
// Outlines of the cells' sides: straight on the picture's border, tab curves
// inside. Both cells of an inner edge get the same points, in opposite order.
#include <vector>

#include "game/cut_parameter.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"

namespace kesta {

// The tab template: points along a side (x from 0 at the start corner to 1 at
// the end) and across it (y), in units of the side's length.
struct CurveTemplate {
    float sizeIncreasePower = 0.1f;
    float skewPower = 0.4f;
    std::vector<float> xs, ys;
};

// The template of the Constants group `curve_coefficient`.
CurveTemplate ReadCurveTemplate();

class CPuzzleCurveBuilder : public velm::misc::CRefCountedObj {
public:
    typedef std::vector<velm::misc::Vector<int>> Points;

    // Reads the template and regenerates the parameter's tables for the picture.
    CPuzzleCurveBuilder(CCutParameter* cut, int width, int height);
    CPuzzleCurveBuilder(CCutParameter* cut, int width, int height, const CurveTemplate& tmpl);

    // side -1: top (left to right), +1: bottom (right to left). Appends to points.
    bool BuildHorizontalSide(int column, int row, int side, Points& points) const;
    // side -1: left (bottom to top), +1: right (top to bottom).
    bool BuildVerticalSide(int column, int row, int side, Points& points) const;

    velm::misc::Vector<float> GetNodeJitter(int x, int y) const;
    int GetHorizontalTabDirection(int column, int row, int side) const;
    int GetVerticalTabDirection(int column, int row, int side) const;
    velm::misc::Vector<float> GetTemplateOffset(int i, const velm::misc::Vector<float>& j0,
                                                const velm::misc::Vector<float>& j1) const;
    int GetLineX(int x) const;
    int GetLineY(int y) const;

    const CurveTemplate& GetTemplate() const { return m_template; }
    CCutParameter* GetCut() const { return m_cut; }

private:
    int TabBit(const std::vector<bool>& table, int tableId, long long index) const;

    CCutParameter* m_cut;
    int m_width, m_height;
    CurveTemplate m_template;
};

} // namespace kesta
