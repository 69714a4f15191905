#pragma once
// How a puzzle is cut: piece count coefficient, skew, rotation, seed, and the
// grid randomness generated from the seed (tab bits and node displacements).
#include <vector>

#include "core/settings.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"
#include "misc/xml_writer.h"

namespace kesta {

// Tuning values of the cut, read from the Constants settings.
struct CutConstants {
    unsigned maxPieceAmount = 1000;  // puzzle_piece/max_piece_amount
    unsigned minSideSize = 10;       // puzzle_piece/min_side_size
    int minXSize = 0;                // cut/min_x_size
    int minYSize = 0;                // cut/min_y_size
};

class CCutParameter : public velm::misc::CRefCountedObj {
public:
    CCutParameter(bool rotate, int seed, float skewCoefficient, float piecesCoefficient, int columns, int rows);
    CCutParameter(const CCutParameter& other);
    CCutParameter& operator=(const CCutParameter& other);

    // The `cut` element: sets the fields whose attributes are present.
    void Load(const velm::core::CSettingsGroup& cut);
    // Writes the `cut` element as a child of the parent.
    void Save(velm::misc::CXmlElement& parent) const;

    void GenerateGrid(int width, int height);
    int GetColumnCount(int width, int height) const;
    int GetRowCount(int width, int height) const;
    void SetPiecesCoefficient(float coefficient, int width, int height);
    void ClearGrid();

    float GetPiecesCoefficient() const { return m_piecesCoefficient; }
    float GetSkewCoefficient() const { return m_skewCoefficient; }
    void SetSkewCoefficient(float k) { m_skewCoefficient = k; }
    bool IsRotate() const { return m_rotate; }
    void SetRotate(bool r) { m_rotate = r; }
    int GetSeed() const { return m_seed; }
    void SetSeed(int seed) { m_seed = seed; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    void SetGrid(int columns, int rows) { m_columns = columns; m_rows = rows; }
    int GetMaxColumns() const { return m_maxColumns; }
    int GetMaxRows() const { return m_maxRows; }

    const std::vector<bool>& GetTabTableA() const { return m_tabsA; }
    const std::vector<bool>& GetTabTableB() const { return m_tabsB; }
    const std::vector<velm::misc::Vector<float>>& GetNodeTable() const { return m_nodes; }

private:
    float m_piecesCoefficient;
    float m_skewCoefficient;
    bool m_rotate;
    int m_seed;
    int m_columns, m_rows;
    std::vector<bool> m_tabsA;
    std::vector<bool> m_tabsB;
    std::vector<velm::misc::Vector<float>> m_nodes;
    int m_maxColumns = 0, m_maxRows = 0;
};

// The tuning values from the Constants settings (defaults where missing).
CutConstants ReadCutConstants();

// The largest grid a picture allows with side length growing from minSideSize
// until the cell count fits maxPieceAmount.
void ComputeMaximumGrid(int width, int height, unsigned maxPieceAmount, unsigned minSideSize, int& maxColumns,
                        int& maxRows);

} // namespace kesta
