/*
 * Keeps how a puzzle is cut, reads and writes it as the `cut` element, and derives the grid from a
 * picture size. GenerateGrid first finds the largest grid the picture and constants allow. It then
 * reseeds the shared generator from the seed and fills two tab bit tables and a node displacement
 * table sized to that largest grid; the coefficients play no part in the fill. Column and row
 * counts come from the pieces coefficient between a minimum and that largest grid. Until
 * GenerateGrid has run, the maxima are 0 and the counts sit at the minimum or follow from it by
 * aspect.
 */
#include "game/cut_parameter.h"

#include <cmath>

#include "game/game_settings.h"
#include "misc/random.h"

namespace kesta {

namespace {
// min_x_size / min_y_size, read at each use (a slider's move at most).
int MinXSize() { return ReadCutConstants().minXSize; }
int MinYSize() { return ReadCutConstants().minYSize; }

// Gives minimum + (max(maximum, minimum) - minimum) * coefficient, truncated: maximum 40, minimum
// 4 and coefficient 0.5 give 22, and a maximum below the minimum gives the minimum.
int CountForCoefficient(int maximum, int minimum, float coefficient) {
    int k = maximum > minimum ? maximum : minimum;
    return (int)((double)(k - minimum) * (double)coefficient) + minimum;
}
} // namespace

// The unsigned fields go through an int so ReadInt starts from their default; a negative setting
// converts to a very large unsigned value.
CutConstants ReadCutConstants() {
    const velm::core::CSettingsGroup& constants = GetConstantsSettings();
    const velm::core::CSettingsGroup& piece = constants.GetChild(L"puzzle_piece");
    const velm::core::CSettingsGroup& cut = constants.GetChild(L"cut");
    CutConstants c;
    int v = (int)c.maxPieceAmount;
    piece.ReadInt(L"max_piece_amount", v);
    c.maxPieceAmount = (unsigned)v;
    v = (int)c.minSideSize;
    piece.ReadInt(L"min_side_size", v);
    c.minSideSize = (unsigned)v;
    cut.ReadInt(L"min_x_size", c.minXSize);
    cut.ReadInt(L"min_y_size", c.minYSize);
    return c;
}

// Any rotate value other than the exact text true turns rotation off; piece_amount's X is the
// column count and its Y the row count.
void CCutParameter::Load(const velm::core::CSettingsGroup& cut) {
    cut.ReadFloat(L"pieces_coefficient", m_piecesCoefficient);
    cut.ReadFloat(L"skew_coefficient", m_skewCoefficient);
    cut.ReadInt(L"seed", m_seed);
    if (cut.IsValue(L"rotate")) m_rotate = cut.GetValue(L"rotate") == L"true";
    if (cut.IsValue(L"piece_amount")) {
        velm::misc::Vector<int> amount = cut.GetIntVector(L"piece_amount");
        m_columns = amount.X;
        m_rows = amount.Y;
    }
}

// The tables are not written, because GenerateGrid rebuilds them from the seed.
void CCutParameter::Save(velm::misc::CXmlElement& parent) const {
    velm::misc::CXmlElement e(parent, "cut");
    e.Attr("pieces_coefficient", m_piecesCoefficient);
    e.Attr("skew_coefficient", m_skewCoefficient);
    e.Attr("seed", velm::misc::ValueToString(m_seed));
    e.Attr("rotate", velm::misc::ValueToString(m_rotate));
    e.Attr("piece_amount", velm::misc::ValueToString(velm::misc::Vector<int>(m_columns, m_rows)));
    e.Flush();
}

CCutParameter::CCutParameter(bool rotate, int seed, float skewCoefficient, float piecesCoefficient, int columns,
                             int rows)
    : m_piecesCoefficient(piecesCoefficient), m_skewCoefficient(skewCoefficient), m_rotate(rotate), m_seed(seed),
      m_columns(columns), m_rows(rows) {}

CCutParameter::CCutParameter(const CCutParameter& o)
    : velm::misc::CRefCountedObj(), m_piecesCoefficient(o.m_piecesCoefficient), m_skewCoefficient(o.m_skewCoefficient),
      m_rotate(o.m_rotate), m_seed(o.m_seed), m_columns(o.m_columns), m_rows(o.m_rows), m_tabsA(o.m_tabsA),
      m_tabsB(o.m_tabsB), m_nodes(o.m_nodes), m_maxColumns(o.m_maxColumns), m_maxRows(o.m_maxRows) {}

CCutParameter& CCutParameter::operator=(const CCutParameter& o) {
    m_piecesCoefficient = o.m_piecesCoefficient;
    m_skewCoefficient = o.m_skewCoefficient;
    m_rotate = o.m_rotate;
    m_seed = o.m_seed;
    m_columns = o.m_columns;
    m_rows = o.m_rows;
    m_tabsA = o.m_tabsA;
    m_tabsB = o.m_tabsB;
    m_nodes = o.m_nodes;
    m_maxColumns = o.m_maxColumns;
    m_maxRows = o.m_maxRows;
    return *this;
}

// The short side gets side / s cells and the long side the share its length allows; s grows by 1
// until the product fits m, ending at the latest when a count reaches 0. For 800 x 600 with m
// 1000, s 21 gives rows 28 and columns 37 (1036), and s 22 gives 27 and 36 (972), which stops.
void ComputeMaximumGrid(int W, int H, unsigned m, unsigned s, int& maxC, int& maxR) {
    maxC = maxR = 0;
    if (W <= 0 || H <= 0) return;
    if (s == 0) s = 1;
    for (;;) {
        if (W < H) {
            maxC = W / (int)s;
            maxR = (int)((long long)maxC * H / W);
        } else {
            maxR = H / (int)s;
            maxC = (int)((long long)maxR * W / H);
        }
        if ((unsigned long long)(unsigned)maxC * (unsigned)maxR <= m) break;
        ++s;
    }
}

// The largest grid is set first because the counts are derived from it. The draws come in a fixed
// order: tabs A, tabs B, then an angle and a length per node. A saved seed therefore rebuilds the
// same tables only while this order and the table sizes stay.
void CCutParameter::GenerateGrid(int W, int H) {
    CutConstants c = ReadCutConstants();
    ComputeMaximumGrid(W, H, c.maxPieceAmount, c.minSideSize, m_maxColumns, m_maxRows);
    velm::misc::SeedRandom((std::uint32_t)m_seed);
    m_rows = GetRowCount(W, H);
    m_columns = GetColumnCount(W, H);
    // Returning here keeps a zero maximum from making (m_maxColumns - 1) negative in the sizes
    // below.
    if (m_maxColumns == 0 || m_maxRows == 0) {
        ClearGrid();
        return;
    }
    m_tabsA.assign((size_t)(m_maxColumns - 1) * m_maxRows, false);
    for (size_t i = 0; i < m_tabsA.size(); ++i) m_tabsA[i] = (velm::misc::Random() & 1) != 0;
    m_tabsB.assign((size_t)(m_maxRows - 1) * m_maxColumns, false);
    for (size_t i = 0; i < m_tabsB.size(); ++i) m_tabsB[i] = (velm::misc::Random() & 1) != 0;

    m_nodes.clear();
    size_t count = (size_t)(m_maxColumns + 1) * (m_maxRows + 1);
    m_nodes.reserve(count);
    const double kHalfBelow = (double)0.49999997f;  // largest float below 0.5
    const double kBase = (double)0.4f;
    for (size_t i = 0; i < count; ++i) {
        int d1 = velm::misc::Random();
        // For a non-negative draw, the angle runs from 0 to 6.2829 radians and the length from 0.4
        // to just under 0.9, so every node moves at least 0.4 of a unit before GetNodeJitter
        // scales it.
        float a = (float)((d1 % 62830) / 10000.0);
        int d2 = velm::misc::Random();
        float l = (float)((d2 % 1000) / 1000.0 * kHalfBelow + kBase);
        float x = std::cos(a) * l;
        float y = std::sin(a) * l;
        m_nodes.emplace_back(x, y);
    }
}

// A landscape picture takes its columns from the rows by aspect, a portrait one its rows from the
// columns, and a square one both from the coefficient; the mutual call ends because both tests
// cannot hold at once. Rows 22 on 800 x 600 give 22 * 800 / 600 = 29 columns.
int CCutParameter::GetColumnCount(int W, int H) const {
    if (W > H) {
        if (H <= 0) return 0;
        return (int)((long long)GetRowCount(W, H) * W / H);
    }
    return CountForCoefficient(m_maxColumns, MinXSize(), m_piecesCoefficient);
}

int CCutParameter::GetRowCount(int W, int H) const {
    if (H > W) {
        if (W <= 0) return 0;
        return (int)((long long)GetColumnCount(W, H) * H / W);
    }
    return CountForCoefficient(m_maxRows, MinYSize(), m_piecesCoefficient);
}

// Only the counts change, and they use the largest grid of the last GenerateGrid, so that call
// must have run for the same picture size.
void CCutParameter::SetPiecesCoefficient(float coefficient, int W, int H) {
    m_piecesCoefficient = coefficient;
    m_rows = GetRowCount(W, H);
    m_columns = GetColumnCount(W, H);
}

void CCutParameter::ClearGrid() {
    m_tabsA.clear();
    m_tabsB.clear();
    m_nodes.clear();
}

} // namespace kesta
