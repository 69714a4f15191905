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

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/surface.h"
#include "misc/geometry.h"

namespace velm { namespace core { class CSettingsGroup; } }

namespace kesta {

class CPuzzleCurveBuilder;
class CPuzzlePiece;
class CPieceImageStore;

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

// One light pass of a size class (a `blur` child): the band of pixels whose pixel
// `vector` away is transparent, in `color`, spread over a square of `radius` and added
// scaled by k.
struct LightPass {
    int radius = 0;
    velm::misc::Vector<int> vector;
    float k = 0.0f;
    velm::graphics::Color color = velm::graphics::Color(0, 0, 0, 0);
};

// What the making of a piece's images reads from the constants: read on the UI thread,
// then handed to whatever thread does the pixel work.
struct PieceLook {
    int shadow = 0;
    std::vector<LightPass> passes;
    // The pieces are turned in play: a lit image for every quarter turn. Pieces that
    // never turn show only the upright one, and the others are not made.
    bool turns = true;
};
PieceLook ReadPieceLook(const velm::core::CSettingsGroup& sizeClass);

// The pixels of one cut piece, made in memory alone (no device, no settings, no log),
// so any thread can make them.
struct CutPiecePixels {
    enum { ImageCount = 7 };  // keys -3 (the piece) to 3, stored at key + 3
    int column = 0, row = 0;
    const wchar_t* failure = nullptr;  // why the cell gives no piece
    bool traceClosed = true, walkClosed = true;
    int x = 0, y = 0;           // picture position of the images' top-left pixel
    int width = 0, height = 0;  // every image's size
    std::vector<uint32_t> images[ImageCount];
    velm::graphics::Color average = velm::graphics::Color(255, 255, 255, 255);
    int opaqueCount = 0;

    std::vector<uint32_t>& Image(int key) { return images[key + 3]; }
};

// Draws cell outlines into a GDI bitmap kept between pieces (one per thread).
class CMaskPainter {
public:
    CMaskPainter() = default;
    ~CMaskPainter();
    CMaskPainter(const CMaskPainter&) = delete;
    CMaskPainter& operator=(const CMaskPainter&) = delete;

    // alpha[y * width + x]: 255 inside the closed outline and on it, 0 elsewhere. False
    // when GDI cannot give a bitmap.
    bool Paint(const std::vector<POINT>& points, const std::vector<BYTE>& types, int width, int height,
               std::vector<uint8_t>& alpha);

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    HPEN m_pen = nullptr;
    HGDIOBJ m_previousPen = nullptr;
    uint32_t* m_bits = nullptr;
    int m_width = 0, m_height = 0;
};

// The piece of the cell (column, row) of a picture held in memory (0xAARRGGBB rows from
// the top): its outline masked, repaired, softened, trimmed into a margin of the shadow's
// size, and its shadow, silhouette, lit images and average colour.
void CutPiecePixelsOf(const PieceLook& look, const CPuzzleCurveBuilder& builder, const uint32_t* picture,
                      int pictureWidth, int pictureHeight, int column, int row, CMaskPainter& painter,
                      CutPiecePixels& out);
// From the piece image (key -3) alone: the shadow, silhouette, lit images (only the
// upright one when the look does not turn), average colour and opaque pixel count.
void MakePieceLook(const PieceLook& look, CutPiecePixels& out);

// Cuts the piece of the cell (column, row); the builder must have been made for the
// picture's size. Null (logged) when the piece cannot be made: no resource manager,
// a surface that cannot be created, or a cell whose mask holds no pixel. A picture
// without a buffer is read back for this call alone; to cut many pieces, hold its
// pixels with CPictureBufferHold so the picture is read once, or use CPieceCutter. The
// caller takes the first counted reference.
CPuzzlePiece* CutPuzzlePiece(const velm::core::CSettingsGroup& sizeClass, int column, int row,
                             velm::graphics::CSurface*& picture, CPuzzleCurveBuilder* builder);
// The piece from its pixels, its images placed in the store; null (logged) when the
// pixels hold a failure or there is no store. With drawnOnly the store gets only what
// is drawn: the piece image (drawn nowhere; its size and alpha are the upright lit
// image's) and the lit images that were not made take the upright lit image's tile.
CPuzzlePiece* MakeCutPiece(CutPiecePixels& pixels, CPieceImageStore* store, bool drawnOnly = false);

// Keeps the picture's pixels in memory while many pieces are cut from it.
typedef velm::graphics::CSurfaceBufferHold CPictureBufferHold;

// Cuts every cell of a columns x rows grid in row order, reading the picture back
// once; `sink` gets each cell's piece (null where it could not be made, the caller
// taking the first counted reference) with its column and row.
typedef std::function<void(CPuzzlePiece* piece, int column, int row)> PieceSinkT;
void CutAllPieces(const velm::core::CSettingsGroup& sizeClass, int columns, int rows,
                  velm::graphics::CSurface*& picture, CPuzzleCurveBuilder* builder, const PieceSinkT& sink);

} // namespace kesta
