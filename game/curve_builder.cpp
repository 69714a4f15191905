/*
 * Turns a cut's grid and random tables into the point lists of each cell's sides, for a picture of
 * the given pixel size. The constructor makes the cut regenerate its counts and tables, and the
 * builder then reads them live through the stored pointer. A side's corners are grid-line
 * positions moved by node jitter. An inner side adds the template's points, scaled by the side
 * length, flipped across the line by a tab direction, and pulled by a blend of the two corner
 * jitters. The tab direction comes from a table bit or, past the table, a seeded hash.
 */
#include "game/curve_builder.h"

#include <cmath>

#include "game/game_settings.h"

namespace kesta {

using velm::misc::Vector;

namespace {
// Half away from zero.
int Nearest(float v) { return (int)(v > 0 ? v + 0.5f : v - 0.5f); }

// A stable pseudo-random bit for an edge the tables do not cover. It depends
// only on the seed and the edge's index, so both cells of the edge agree.
int HashBit(int seed, int tableId, long long index) {
    // The table id sits above bit 40, so equal indices in the two tables feed different input; the
    // shift-xor and multiply rounds carry high bits down to bit 0, which is the result.
    std::uint64_t h = (std::uint64_t)(std::uint32_t)seed * 0x9E3779B97F4A7C15ull;
    h ^= (std::uint64_t)index + 0x632BE59BD9B4E019ull + ((std::uint64_t)tableId << 40);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return (int)(h & 1);
}
} // namespace

// Each child group adds one template point with its x and y pushed together, so xs and ys leave
// here equally long.
CurveTemplate ReadCurveTemplate() {
    const velm::core::CSettingsGroup& g = GetConstantsSettings().GetChild(L"curve_coefficient");
    CurveTemplate t;
    g.ReadFloat(L"size_increase_power", t.sizeIncreasePower);
    g.ReadFloat(L"skew_power", t.skewPower);
    for (const auto& child : g.GetChildren()) {
        t.xs.push_back(child->GetFloat(L"x"));
        t.ys.push_back(child->GetFloat(L"y"));
    }
    return t;
}

CPuzzleCurveBuilder::CPuzzleCurveBuilder(CCutParameter* cut, int width, int height)
    : CPuzzleCurveBuilder(cut, width, height, ReadCurveTemplate()) {}

CPuzzleCurveBuilder::CPuzzleCurveBuilder(CCutParameter* cut, int width, int height, const CurveTemplate& tmpl)
    : m_cut(cut), m_width(width), m_height(height), m_template(tmpl) {
    // Point i is built from xs[i] and ys[i], so ys is cut or padded with 0 to the length of xs;
    // with 5 xs and 3 ys, points 3 and 4 lie on the side line.
    if (m_template.ys.size() != m_template.xs.size()) m_template.ys.resize(m_template.xs.size(), 0.0f);
    // The cut is shared, not copied: this sets its counts and tables for this picture size.
    m_cut->GenerateGrid(width, height);
}

int CPuzzleCurveBuilder::GetLineX(int x) const {
    int nc = m_cut->GetColumns();
    if (nc <= 0) return 0;
    return Nearest((float)((double)((long long)m_width * x) / nc));
}

int CPuzzleCurveBuilder::GetLineY(int y) const {
    int nr = m_cut->GetRows();
    if (nr <= 0) return 0;
    return Nearest((float)((double)((long long)m_height * y) / nr));
}

Vector<float> CPuzzleCurveBuilder::GetNodeJitter(int X, int Y) const {
    int nc = m_cut->GetColumns(), nr = m_cut->GetRows();
    const auto& nodes = m_cut->GetNodeTable();
    long long index = (long long)X + (long long)Y * nc;
    // A node past the table (a grid larger than the maximum) stays in place.
    if (nc <= 0 || nr <= 0 || index < 0 || index >= (long long)nodes.size()) return Vector<float>(0, 0);
    Vector<float> j = nodes[(size_t)index];
    // Nodes on the left or right border move only vertically, and those on the top or bottom
    // border only horizontally, so the outline stays on the picture's edge.
    if (X == 0 || X == nc) j.X = 0;
    if (Y == 0 || Y == nr) j.Y = 0;
    float k = m_cut->GetSkewCoefficient(), p = m_template.skewPower;
    // Cell size uses integer division: width 1000, 3 columns, skew 1, skewPower 0.4 and j.X 0.5
    // give 333 * 0.4 * 0.5 = 66.6.
    int cellW = m_width / nc, cellH = m_height / nr;
    float x = k * (float)((float)cellW * p * j.X);
    float y = k * (float)((float)cellH * p * j.Y);
    return Vector<float>(x, y);
}

int CPuzzleCurveBuilder::TabBit(const std::vector<bool>& table, int tableId, long long index) const {
    if (index >= 0 && index < (long long)table.size()) return table[(size_t)index] ? 1 : 0;
    return HashBit(m_cut->GetSeed(), tableId, index);
}

int CPuzzleCurveBuilder::GetHorizontalTabDirection(int column, int row, int side) const {
    long long maxC = m_cut->GetMaxColumns();
    // A top side (side < 0) uses the edge above its row, and a bottom side the edge below; with
    // maxC 10, cell (3, 2)'s top and cell (3, 1)'s bottom both give index 13. Row 0 is held at 1
    // so the index is not negative. A set bit gives -1.
    long long index = side < 0 ? (long long)((row > 1 ? row : 1) - 1) * maxC + column : (long long)row * maxC + column;
    return TabBit(m_cut->GetTabTableA(), 0, index) ? -1 : 1;
}

int CPuzzleCurveBuilder::GetVerticalTabDirection(int column, int row, int side) const {
    long long maxC = m_cut->GetMaxColumns();
    long long m = maxC > 1 ? maxC : 1;
    // The stride is max(maxC, 1) - 1. A right side uses base and a left side base - 1, so with
    // maxC 10, cell (2, 1)'s right and cell (3, 1)'s left both give 11.
    long long base = (long long)row * (m - 1) + column;
    long long index = side < 0 ? (base > 1 ? base : 1) - 1 : base;
    return TabBit(m_cut->GetTabTableB(), 1, index) ? -1 : 1;
}

// The weights sqrt(n - i) on the start jitter and sqrt(i + 1) on the end jitter make early points
// follow the start corner and late ones the end corner. With n 4 and sizeIncreasePower 0.25, d is
// 1, so point 0 gets 2*j0 + j1. A zero d returns no offset rather than dividing.
Vector<float> CPuzzleCurveBuilder::GetTemplateOffset(int i, const Vector<float>& j0, const Vector<float>& j1) const {
    int n = (int)m_template.xs.size();
    float a = std::sqrt((float)(n - i));
    float b = std::sqrt((float)(i + 1));
    float d = std::sqrt((float)n * m_template.sizeIncreasePower);
    if (d == 0.0f) return Vector<float>(0, 0);
    float x = (a * j0.X + b * j1.X) / d;
    float y = (a * j0.Y + b * j1.Y) / d;
    return Vector<float>(x, y);
}

bool CPuzzleCurveBuilder::BuildHorizontalSide(int column, int row, int side, Points& points) const {
    int nr = m_cut->GetRows();
    int Y = side < 0 ? row : row + 1;
    int X0 = GetLineX(column), X1 = GetLineX(column + 1), Y0 = GetLineY(Y);
    Vector<float> J0 = GetNodeJitter(column, Y), J1 = GetNodeJitter(column + 1, Y);
    Vector<int> c0((int)(float)(X0 + J0.X), (int)(float)(Y0 + J0.Y));
    Vector<int> c1((int)(float)(X1 + J1.X), (int)(float)(Y0 + J1.Y));
    // On the picture's top or bottom line, the side is just its two corners, still ordered by
    // side, and it reports true.
    if (Y == 0 || Y == nr) {
        if (side < 0) { points.push_back(c0); points.push_back(c1); }
        else { points.push_back(c1); points.push_back(c0); }
        return true;
    }
    int L = X1 - X0;
    int d = GetHorizontalTabDirection(column, row, side);
    int n = (int)m_template.xs.size();
    auto point = [&](int i) {
        int tx = (int)(float)(X0 + m_template.xs[i] * L);
        // The template's y is scaled by the tab direction, so d -1 puts the tab on the other side
        // of the line; X0 100, Y0 300, L 200, x 0.5, y 0.2 and d -1 give (200, 260) before the
        // offset.
        int ty = (int)(float)(Y0 + m_template.ys[i] * d * L);
        Vector<float> T = GetTemplateOffset(i, J0, J1);
        return Vector<int>((int)(float)(tx + T.X), (int)(float)(ty + T.Y));
    };
    if (side < 0) {
        points.push_back(c0);
        for (int i = 0; i < n; ++i) points.push_back(point(i));
        points.push_back(c1);
    } else {
        points.push_back(c1);
        for (int i = n - 1; i >= 0; --i) points.push_back(point(i));
        points.push_back(c0);
    }
    // Both cells of an edge get the same d, so the top side (-1) and the bottom side (+1) return
    // opposite values; with d 1, the top returns true and the bottom false.
    return side != d;
}

bool CPuzzleCurveBuilder::BuildVerticalSide(int column, int row, int side, Points& points) const {
    int nc = m_cut->GetColumns();
    int X = side < 0 ? column : column + 1;
    int X0 = GetLineX(X), Y0 = GetLineY(row), Y1 = GetLineY(row + 1);
    Vector<float> J0 = GetNodeJitter(X, row), J1 = GetNodeJitter(X, row + 1);
    Vector<int> upper((int)(float)(X0 + J0.X), (int)(float)(Y0 + J0.Y));
    Vector<int> lower((int)(float)(X0 + J1.X), (int)(float)(Y1 + J1.Y));
    if (X == 0 || X == nc) {
        if (side > 0) { points.push_back(upper); points.push_back(lower); }
        else { points.push_back(lower); points.push_back(upper); }
        return true;
    }
    int L = Y1 - Y0;
    int d = GetVerticalTabDirection(column, row, side);
    int n = (int)m_template.xs.size();
    auto point = [&](int i) {
        // Here the template's x runs down the side, and its y runs across it in x.
        int tx = (int)(float)(X0 + m_template.ys[i] * d * L);
        int ty = (int)(float)(Y0 + m_template.xs[i] * L);
        Vector<float> T = GetTemplateOffset(i, J0, J1);
        return Vector<int>((int)(float)(tx + T.X), (int)(float)(ty + T.Y));
    };
    if (side > 0) {
        points.push_back(upper);
        for (int i = 0; i < n; ++i) points.push_back(point(i));
        points.push_back(lower);
    } else {
        points.push_back(lower);
        for (int i = n - 1; i >= 0; --i) points.push_back(point(i));
        points.push_back(upper);
    }
    return side != d;
}

} // namespace kesta
