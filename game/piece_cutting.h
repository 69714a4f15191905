#pragma once
// Cutting one puzzle piece out of the picture: the cell's outline drawn as an alpha
// mask, the mask's staircase outline repaired and softened, trimmed, and given a
// transparent margin for the shadow. The piece constructor then makes its shadow,
// silhouette and lit images (game/piece_cutting.cpp).
//
// Directions, clockwise on the screen (y grows downward), modulo 8:
// 0 west, 1 north-west, 2 north, 3 north-east, 4 east, 5 south-east, 6 south,
// 7 south-west. Even ones are axis directions, odd ones diagonals.
#include <windows.h>

#include <functional>
#include <vector>

#include "graphics/surface.h"
#include "misc/geometry.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace kesta {

class CPuzzleCurveBuilder;
class CPuzzlePiece;

// The pixel one step from (x, y) in the direction.
velm::misc::Vector<int> GetNeighbourPixel(int direction, int x, int y);
// The direction from `to` back toward `from`, by the signs of the differences alone.
int GetBackDirection(const velm::misc::Vector<int>& from, const velm::misc::Vector<int>& to);
// Inside the surface's buffer and alpha 255.
bool IsOpaquePixel(const velm::graphics::CSurface& surface, int x, int y);

// The first opaque neighbour of (x, y) in the directions d + 1 ... d + 8; false and
// (0, 0) when there is none.
bool FindNextOutlinePixel(const velm::graphics::CSurface& surface, int direction, int x, int y,
                          velm::misc::Vector<int>& next);
// From (x, y) with its back-direction, walks the outline to the next corner pixel
// (two uncovered sides with no opaque neighbour between them). Each move along the
// outline takes one step of the budget (a bound from the surface's size when null);
// false and (0, 0) when the walk has nowhere to go or runs out of steps.
bool FindNextOutlineCorner(const velm::graphics::CSurface& surface, int direction, int x, int y,
                           velm::misc::Vector<int>& corner, long long* budget = nullptr);
// Writes a straight run of pixels from start to end (one row or one column; anything
// else writes nothing): colours from the source, alpha rising along the run.
void DrawAlphaRamp(velm::graphics::CSurface& target, const velm::graphics::CSurface& source, bool flag,
                   const velm::misc::Vector<int>& start, const velm::misc::Vector<int>& end);
// Target pixel = the colour where the source pixel is not transparent and the one at
// p - (vx, vy) is transparent or outside; 0 elsewhere. Same-size buffers.
void FillLightBand(velm::graphics::CSurface& target, const velm::graphics::CSurface& source,
                   const velm::graphics::Color& color, int vx, int vy);
void FillLightBand(std::uint32_t* target, const std::uint32_t* source, int width, int height,
                   const velm::graphics::Color& color, int vx, int vy);

// The mask's outline traced from its first opaque pixel (rows from the top): where it
// turns counter-clockwise from one axis through a diagonal to the other, the notch of
// the 2x2 square around the diagonal move takes the cell's pixel. False when the trace
// finds no next pixel or does not come back to its start within its bound.
bool RepairOutline(velm::graphics::CSurface& mask, const velm::graphics::CSurface& cell,
                   const velm::misc::Vector<int>& start);
// Walks the mask's outline corners from start and writes soft alpha ramps (colours from
// the cell) into the edge image beside each staircase. False when the walk does not
// come back to its start within its bound (the ramps written so far stay).
bool SmoothOutlineEdges(const velm::graphics::CSurface& mask, velm::graphics::CSurface& edge,
                        const velm::graphics::CSurface& cell, const velm::misc::Vector<int>& start);

// The cell's closed outline for GDI's PolyDraw: left, top, right and bottom side,
// clockwise, the last point repeating the first. A side starts with a line point (the
// first side with a move); an inner side's template points and end corner are Bezier
// points, a border side's end corner a line point; the last point closes the figure.
bool BuildCellOutline(const CPuzzleCurveBuilder& builder, int column, int row, std::vector<POINT>& points,
                      std::vector<BYTE>& types);

// Cuts the piece of the cell (column, row); the builder must have been made for the
// picture's size. Null (logged) when the piece cannot be made: no resource manager,
// a surface that cannot be created, or a cell whose mask holds no pixel. A picture
// without a buffer is read back for this call alone; to cut many pieces, hold its
// pixels with CPictureBufferHold so the picture is read once. The caller takes the
// first counted reference.
CPuzzlePiece* CutPuzzlePiece(const velm::core::CSettingsGroup& sizeClass, int column, int row,
                             velm::graphics::CSurface*& picture, CPuzzleCurveBuilder* builder);

// Keeps the picture's pixels in memory while many pieces are cut from it.
typedef velm::graphics::CSurfaceBufferHold CPictureBufferHold;

// Cuts every cell of a columns x rows grid in row order, reading the picture back
// once; `sink` gets each cell's piece (null where it could not be made, the caller
// taking the first counted reference) with its column and row.
typedef std::function<void(CPuzzlePiece* piece, int column, int row)> PieceSinkT;
void CutAllPieces(const velm::core::CSettingsGroup& sizeClass, int columns, int rows,
                  velm::graphics::CSurface*& picture, CPuzzleCurveBuilder* builder, const PieceSinkT& sink);

} // namespace kesta
