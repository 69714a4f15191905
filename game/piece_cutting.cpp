#include "game/piece_cutting.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log_client.h"
#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/curve_builder.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/puzzle_piece.h"
#include "graphics/gdi_canvas.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CResourceManager;
using velm::core::CSettingsGroup;
using velm::graphics::Color;
using velm::graphics::CSurface;
using velm::misc::Vector;

namespace {

velm::core::CSubSystemLogClient& Log() { return kesta::GetGameLog(); }

const int kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

inline int Wrap(int d) { return d & 7; }

inline bool Opaque(const CSurface& s, const Vector<int>& p) { return IsOpaquePixel(s, p.X, p.Y); }

inline bool Inside(const CSurface& s, int x, int y) {
    return x >= 0 && y >= 0 && x < s.GetWidth() && y < s.GetHeight();
}

// Outline walks visit a pixel a few times at most; past this bound they are lost.
long long StepBound(const CSurface& s) { return 8LL * s.GetWidth() * s.GetHeight() + 16; }

int ReadShadowSize() {
    int s = 0;
    GetConstantsSettings().GetChild(L"draw").ReadInt(L"shadow_size", s);
    return s < 0 ? 0 : s;  // a negative margin would give negative sizes
}

// Gives a copy made by the resource manager its pixels when the maker left it without.
bool EnsureCopiedBuffer(CSurface& copy, const CSurface& source) {
    if (copy.HasBuffer()) return true;
    copy.CreateBuffer();
    if (!copy.HasBuffer() || !source.HasBuffer()) return false;
    std::memcpy(copy.GetBuffer(), source.GetBuffer(), size_t(copy.GetWidth()) * size_t(copy.GetHeight()) * 4);
    return true;
}

// Surfaces made for one piece keep a use while the piece is made, so the collections
// the piece constructor runs leave them alone.
class CSurfaceUses {
public:
    ~CSurfaceUses() {
        for (CSurface* s : m_surfaces) s->RemoveUse();
    }
    CSurface* Hold(CSurface* s) {
        if (s) {
            s->AddUse();
            m_surfaces.push_back(s);
        }
        return s;
    }

private:
    std::vector<CSurface*> m_surfaces;
};

// Appends a side's points with their drawing types.
void AppendSide(const CPuzzleCurveBuilder::Points& side, bool first, std::vector<POINT>& points,
                std::vector<BYTE>& types) {
    for (size_t i = 0; i < side.size(); ++i) {
        BYTE type;
        if (i == 0) type = first ? PT_MOVETO : PT_LINETO;
        else if (i + 1 < side.size() || side.size() != 2) type = PT_BEZIERTO;
        else type = PT_LINETO;
        POINT p = {side[i].X, side[i].Y};
        points.push_back(p);
        types.push_back(type);
    }
}

} // namespace

// ------------------------------------------------------------ outline helpers

Vector<int> GetNeighbourPixel(int direction, int x, int y) {
    const int d = Wrap(direction);
    return Vector<int>(x + kStepX[d], y + kStepY[d]);
}

int GetBackDirection(const Vector<int>& from, const Vector<int>& to) {
    const int dx = to.X - from.X, dy = to.Y - from.Y;
    if (dx == 0) return dy > 0 ? 2 : 6;
    if (dy == 0) return dx > 0 ? 0 : 4;
    if (dx < 0) return dy < 0 ? 5 : 3;
    return dy < 0 ? 7 : 1;
}

bool IsOpaquePixel(const CSurface& surface, int x, int y) {
    const uint32_t* buffer = surface.GetBuffer();
    if (!buffer || !Inside(surface, x, y)) return false;
    return (buffer[size_t(y) * size_t(surface.GetWidth()) + size_t(x)] >> 24) == 255;
}

bool FindNextOutlinePixel(const CSurface& surface, int direction, int x, int y, Vector<int>& next) {
    for (int i = 1; i <= 8; ++i) {
        Vector<int> n = GetNeighbourPixel(direction + i, x, y);
        if (Opaque(surface, n)) {
            next = n;
            return true;
        }
    }
    next = Vector<int>(0, 0);
    return false;
}

bool FindNextOutlineCorner(const CSurface& surface, int direction, int x, int y, Vector<int>& corner,
                           long long* budget) {
    long long own = StepBound(surface);
    long long& left = budget ? *budget : own;
    // N's neighbours, all but the one back toward V, as offsets from e.
    static const int kAround[7] = {5, 6, 7, 0, 1, 2, 3};
    Vector<int> v(x, y);
    int a = Wrap(direction);
    for (;;) {
        bool moved = false;
        for (int i = 1; i <= 8 && !moved; ++i) {
            const int e = Wrap(a + i);
            const Vector<int> n = GetNeighbourPixel(e, v.X, v.Y);
            if (!Opaque(surface, n)) continue;
            int run = 0, opaque = 0;
            for (int k : kAround) {
                const int d = Wrap(e + k);
                if (Opaque(surface, GetNeighbourPixel(d, n.X, n.Y))) {
                    ++opaque;
                    if (run < 2) run = 0;
                } else if ((d & 1) == 0) {
                    ++run;
                }
            }
            if (run >= 2) {
                corner = n;
                return true;
            }
            if (opaque < 7) {
                if (--left < 0) break;
                a = GetBackDirection(v, n);
                v = n;
                moved = true;
            }
        }
        if (!moved) break;
    }
    corner = Vector<int>(0, 0);
    return false;
}

void DrawAlphaRamp(CSurface& target, const CSurface& source, bool flag, const Vector<int>& start,
                   const Vector<int>& end) {
    uint32_t* dst = target.GetBuffer();
    const uint32_t* src = source.GetBuffer();
    if (!dst || !src || source.GetWidth() != target.GetWidth() || source.GetHeight() != target.GetHeight()) return;
    int n, sx = 0, sy = 0;
    if (start.X == end.X) {
        n = std::abs(end.Y - start.Y);
        sy = end.Y > start.Y ? 1 : -1;
    } else if (start.Y == end.Y) {
        n = std::abs(end.X - start.X);
        sx = end.X > start.X ? 1 : -1;
    } else {
        return;
    }
    const int w = target.GetWidth();
    for (int i = 0; i <= n; ++i) {
        const int x = start.X + i * sx, y = start.Y + i * sy;
        if (!Inside(target, x, y)) continue;
        const size_t at = size_t(y) * size_t(w) + size_t(x);
        uint32_t alpha;
        if (n == 0) {
            alpha = flag ? 127u : src[at] >> 24;
        } else {
            const int q = (255 + 510 * i) / (2 * n + 4);
            alpha = uint32_t(flag ? q : 255 - (255 - q) / 2);
        }
        dst[at] = (alpha << 24) | (src[at] & 0xFFFFFFu);
    }
}

void FillLightBand(uint32_t* target, const uint32_t* source, int width, int height, const Color& color, int vx,
                   int vy) {
    const uint32_t packed = (uint32_t(color.Alpha & 0xFF) << 24) | (uint32_t(color.Red & 0xFF) << 16) |
                            (uint32_t(color.Green & 0xFF) << 8) | uint32_t(color.Blue & 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            bool lit = false;
            if (source[at] >> 24) {
                const int px = x - vx, py = y - vy;
                lit = px < 0 || py < 0 || px >= width || py >= height ||
                      (source[size_t(py) * size_t(width) + size_t(px)] >> 24) == 0;
            }
            target[at] = lit ? packed : 0u;
        }
}

void FillLightBand(CSurface& target, const CSurface& source, const Color& color, int vx, int vy) {
    if (!target.GetBuffer() || !source.GetBuffer() || target.GetWidth() != source.GetWidth() ||
        target.GetHeight() != source.GetHeight())
        return;
    FillLightBand(target.GetBuffer(), source.GetBuffer(), target.GetWidth(), target.GetHeight(), color, vx, vy);
}

// ------------------------------------------------------------ cutting

// Completes the 2x2 square around a diagonal move where the outline turns
// counter-clockwise from one axis to the other: the notch takes the picture's pixel.
// False when the trace does not come back to its start.
bool RepairOutline(CSurface& mask, const CSurface& cell, const Vector<int>& start) {
    uint32_t* m = mask.GetBuffer();
    const uint32_t* h = cell.GetBuffer();
    if (!m || !h || cell.GetWidth() != mask.GetWidth() || cell.GetHeight() != mask.GetHeight() ||
        !Opaque(mask, start))
        return false;
    const size_t w = size_t(mask.GetWidth());
    Vector<int> t[3] = {start, start, start};  // T(k-2), T(k-1), T(k)
    int d[3] = {7, 7, 7};
    long long left = StepBound(mask);
    for (long long k = 0;; ++k) {
        Vector<int> next;
        if (!FindNextOutlinePixel(mask, d[2], t[2].X, t[2].Y, next)) return false;
        const int nd = GetBackDirection(t[2], next);
        if (k >= 2 && d[2] == Wrap(d[1] - 1) && d[2] == Wrap(d[0] - 2) && (d[2] & 1) == 0) {
            const size_t a = size_t(t[1].Y) * w + size_t(t[0].X);
            const size_t b = size_t(t[0].Y) * w + size_t(t[1].X);
            m[a] = h[a];
            m[b] = h[b];
        }
        if (next == start) return true;
        if (--left < 0) return false;
        t[0] = t[1];
        t[1] = t[2];
        t[2] = next;
        d[0] = d[1];
        d[1] = d[2];
        d[2] = nd;
    }
}

// Softens the staircase between successive outline corners with alpha ramps written
// into the edge image. False when the walk does not come back to its start.
bool SmoothOutlineEdges(const CSurface& mask, CSurface& edge, const CSurface& cell, const Vector<int>& start) {
    if (!Opaque(mask, start) || !edge.GetBuffer()) return false;
    long long left = StepBound(mask);
    Vector<int> p = start;
    int a = 7;
    do {
        Vector<int> q;
        if (!FindNextOutlineCorner(mask, a, p.X, p.Y, q, &left)) return false;
        a = GetBackDirection(p, q);
        const int dx = q.X - p.X, dy = q.Y - p.Y;
        const int x = p.X, y = p.Y, nx = q.X, ny = q.Y;
        if ((a & 1) == 0) {
            const int dist = std::abs(dx) + std::abs(dy);
            const Vector<int> mid((p.X + q.X) / 2, (p.Y + q.Y) / 2);
            if (dist >= 2 && !Opaque(mask, mid)) {
                const bool column = dx == 0;
                const int lo = column ? std::min(y, ny) : std::min(x, nx);
                const int hi = column ? std::max(y, ny) : std::max(x, nx);
                auto at = [&](int v) { return column ? Vector<int>(x, v) : Vector<int>(v, y); };
                DrawAlphaRamp(edge, cell, false, at(lo + 1 + (dist - 1) / 2), at(lo + 1));
                // Over two steps the second run would end on the corner pixel itself and
                // cut a dent into the outline: the middle pixel alone is filled.
                if (dist >= 3) DrawAlphaRamp(edge, cell, false, at(lo + 1 + dist / 2), at(hi - 1));
            }
        } else if (std::abs(dx) == 1) {
            switch (a) {
            case 1: DrawAlphaRamp(edge, cell, true, Vector<int>(nx, y), Vector<int>(nx, ny - 1)); break;
            case 3: DrawAlphaRamp(edge, cell, true, Vector<int>(x, ny), Vector<int>(x, y + 1)); break;
            case 5: DrawAlphaRamp(edge, cell, true, Vector<int>(nx, y), Vector<int>(nx, ny + 1)); break;
            default: DrawAlphaRamp(edge, cell, true, Vector<int>(x, ny), Vector<int>(x, y - 1)); break;
            }
        } else if (std::abs(dy) == 1) {
            switch (a) {
            case 1: DrawAlphaRamp(edge, cell, true, Vector<int>(nx, y), Vector<int>(x + 1, y)); break;
            case 3: DrawAlphaRamp(edge, cell, true, Vector<int>(x, ny), Vector<int>(nx + 1, ny)); break;
            case 5: DrawAlphaRamp(edge, cell, true, Vector<int>(nx, y), Vector<int>(x - 1, y)); break;
            default: DrawAlphaRamp(edge, cell, true, Vector<int>(x, ny), Vector<int>(nx - 1, ny)); break;
            }
        }
        p = q;
    } while (!(p == start));
    return true;
}

namespace {

// Draws the closed outline as the mask's alpha: 255 inside and on the outline, 0 elsewhere.
void DrawMask(CSurface& mask, std::vector<POINT>& points, std::vector<BYTE>& types) {
    velm::graphics::CGdiCanvas canvas(&mask);
    HDC dc = canvas.GetAlphaDC();
    if (!dc) return;
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, black);
    Rectangle(dc, 0, 0, mask.GetWidth(), mask.GetHeight());
    SelectObject(dc, oldBrush);
    DeleteObject(black);
    // The fill takes the context's default white brush; the white pen adds the outline.
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, white);
    BeginPath(dc);
    PolyDraw(dc, points.data(), types.data(), int(points.size()));
    EndPath(dc);
    StrokeAndFillPath(dc);
    SelectObject(dc, oldPen);
    DeleteObject(white);
}

} // namespace

bool BuildCellOutline(const CPuzzleCurveBuilder& builder, int column, int row, std::vector<POINT>& points,
                      std::vector<BYTE>& types) {
    const size_t templatePoints = builder.GetTemplate().xs.size();
    points.clear();
    types.clear();
    points.reserve(4 * templatePoints + 8);
    types.reserve(4 * templatePoints + 8);
    CPuzzleCurveBuilder::Points side;
    side.reserve(templatePoints + 2);
    builder.BuildVerticalSide(column, row, -1, side);
    AppendSide(side, true, points, types);
    side.clear();
    builder.BuildHorizontalSide(column, row, -1, side);
    AppendSide(side, false, points, types);
    side.clear();
    builder.BuildVerticalSide(column, row, +1, side);
    AppendSide(side, false, points, types);
    side.clear();
    builder.BuildHorizontalSide(column, row, +1, side);
    AppendSide(side, false, points, types);
    if (points.size() < 2) return false;
    types.back() |= PT_CLOSEFIGURE;
    return true;
}

CPuzzlePiece* CutPuzzlePiece(const CSettingsGroup& sizeClass, int column, int row, CSurface*& picture,
                             CPuzzleCurveBuilder* builder) {
    CResourceManager* resources = GetResourceManager();
    if (!resources || !picture || !builder) {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): %ls", column, row,
                        !resources ? L"no resource manager" : !picture ? L"no picture" : L"no curve builder");
        return nullptr;
    }
    // Read at every cut, as the piece constructor does: the margin always matches the
    // shadow's blur radius, also after the constants change.
    const int shadow = ReadShadowSize();

    // 1. The cell's outline.
    std::vector<POINT> points;
    std::vector<BYTE> types;
    if (!BuildCellOutline(*builder, column, row, points, types)) {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): its cell has no outline", column, row);
        return nullptr;
    }

    // 2. The box over all points but the repeated last one, within the picture.
    const int pictureWidth = picture->GetWidth(), pictureHeight = picture->GetHeight();
    int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        minX = std::min<int>(minX, points[i].x);
        maxX = std::max<int>(maxX, points[i].x);
        minY = std::min<int>(minY, points[i].y);
        maxY = std::max<int>(maxY, points[i].y);
    }
    minX = std::max(0, std::min(minX, pictureWidth));
    maxX = std::max(0, std::min(maxX, pictureWidth));
    minY = std::max(0, std::min(minY, pictureHeight));
    maxY = std::max(0, std::min(maxY, pictureHeight));
    const int width = maxX - minX, height = maxY - minY;
    if (width <= 0 || height <= 0) {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): its cell lies outside the picture", column,
                        row);
        return nullptr;
    }
    for (POINT& p : points) {
        p.x -= minX;
        p.y -= minY;
    }

    CSurfaceUses uses;
    auto failed = [&](const wchar_t* what) -> CPuzzlePiece* {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): %ls", column, row, what);
        return nullptr;
    };

    // 3. The cell image: the picture's pixels under the box.
    CSurface* cell = uses.Hold(resources->CreateSurface(unsigned(width), unsigned(height), picture->GetFormat(), false));
    if (!cell) return failed(L"the cell image cannot be created");
    cell->CreateBuffer();
    {
        CPictureBufferHold hold(picture);  // reads back only when the caller holds no buffer
        if (!cell->HasBuffer() || !picture->HasBuffer()) return failed(L"the picture's pixels cannot be read");
        const uint32_t* src = picture->GetBuffer();
        uint32_t* dst = cell->GetBuffer();
        for (int r = 0; r < height; ++r)
            std::memcpy(dst + size_t(r) * size_t(width),
                        src + size_t(minY + r) * size_t(pictureWidth) + size_t(minX), size_t(width) * 4);
    }
    cell->CommitBits();

    // 4. The mask: alpha 255 inside the outline and on it, colours from the picture.
    CSurface* mask = uses.Hold(resources->CreateSurfaceCopy(*cell));
    if (!mask || !EnsureCopiedBuffer(*mask, *cell)) return failed(L"the mask cannot be created");
    DrawMask(*mask, points, types);

    // The trace starts at the first opaque pixel, rows from the top.
    Vector<int> start(-1, -1);
    {
        const uint32_t* m = mask->GetBuffer();
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            if ((m[i] >> 24) == 255) {
                start = Vector<int>(int(i % size_t(width)), int(i / size_t(width)));
                break;
            }
    }
    if (start.X < 0) return failed(L"its outline covers no pixel");

    // 5. Outline repair; 6. soft edges. A trace that loses its way leaves the mask as it
    // is from there on: the piece still covers its cell, only with harder edges.
    if (!RepairOutline(*mask, *cell, start))
        Log().LogFormat(CLogClient::Warning, L"Piece (%i, %i): the outline trace did not close; edges left as drawn",
                        column, row);
    CSurface* edge = uses.Hold(resources->CreateSurfaceCopy(*mask));
    if (!edge || !EnsureCopiedBuffer(*edge, *mask)) return failed(L"the edge image cannot be created");
    if (!SmoothOutlineEdges(*mask, *edge, *cell, start))
        Log().LogFormat(CLogClient::Warning, L"Piece (%i, %i): the outline walk did not close; edges partly softened",
                        column, row);
    edge->CommitBits();

    // 7. Trim to the pixels that are not transparent.
    int left = width, right = -1, top = height, bottom = -1;
    {
        const uint32_t* e = edge->GetBuffer();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (e[size_t(y) * size_t(width) + size_t(x)] >> 24) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    }
    if (right < 0) return failed(L"its outline covers no pixel");
    const int trimmedWidth = right - left + 1, trimmedHeight = bottom - top + 1;

    // 8. The piece image: the trimmed piece inside a transparent margin for the shadow.
    CSurface* image = uses.Hold(resources->CreateSurface(unsigned(trimmedWidth + 2 * shadow),
                                                         unsigned(trimmedHeight + 2 * shadow), edge->GetFormat(), false));
    if (!image) return failed(L"the piece image cannot be created");
    image->CreateBuffer();
    if (!image->HasBuffer()) return failed(L"the piece image has no pixels");
    {
        const uint32_t* e = edge->GetBuffer();
        uint32_t* f = image->GetBuffer();
        const size_t fw = size_t(image->GetWidth());
        for (int y = top; y <= bottom; ++y)
            std::memcpy(f + size_t(shadow + y - top) * fw + size_t(shadow), e + size_t(y) * size_t(width) + size_t(left),
                        size_t(trimmedWidth) * 4);
    }
    image->CommitBits();

    // 9. The piece, placed where its image's top-left pixel lies in the picture.
    return new CPuzzlePiece(sizeClass, image, column, row, minX + left - shadow, minY + top - shadow);
}

// ------------------------------------------------------------ the cut piece

namespace {

struct LightPass {
    int radius = 0;
    Vector<int> vector;
    float k = 0.0f;
    Color color = Color(0, 0, 0, 0);
};

std::vector<LightPass> ReadLightPasses(const CSettingsGroup& sizeClass) {
    std::vector<LightPass> passes;
    for (const auto& child : sizeClass.GetChildren()) {
        if (child->GetId() != L"blur") continue;
        LightPass p;
        child->ReadInt(L"radius", p.radius);
        if (p.radius < 0) p.radius = 0;
        p.vector = child->GetIntVector(L"vector");
        child->ReadFloat(L"k", p.k);
        child->ReadColor(L"color", p.color);
        passes.push_back(p);
    }
    return passes;
}

inline uint32_t AddToChannels(uint32_t pixel, const int add[3]) {
    int r = int((pixel >> 16) & 0xFF) + add[0];
    int g = int((pixel >> 8) & 0xFF) + add[1];
    int b = int(pixel & 0xFF) + add[2];
    r = r < 0 ? 0 : r > 255 ? 255 : r;
    g = g < 0 ? 0 : g > 255 ? 255 : g;
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    return (pixel & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// One light pass over the pixels of k (in place): every non-zero band pixel spreads its
// colour, scaled, onto the non-zero pixels of the square around it.
void ApplyLightPass(std::vector<uint32_t>& k, std::vector<uint32_t>& band, int w, int h, const LightPass& pass,
                    int vx, int vy) {
    const std::vector<uint32_t> source = k;  // the band reads the pixels as they were
    if (vx != 0 || vy != 0) FillLightBand(band.data(), source.data(), w, h, pass.color, vx, vy);
    else band = source;
    const int side = 2 * pass.radius + 1;
    const float f = 1.0f / float(side * side);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = band[size_t(y) * size_t(w) + size_t(x)];
            if (c == 0) continue;
            const int channels[3] = {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
            int add[3];
            for (int i = 0; i < 3; ++i) add[i] = int(pass.k * float(int(float(channels[i]) * f)));
            const int x0 = std::max(0, x - pass.radius), x1 = std::min(w - 1, x + pass.radius);
            const int y0 = std::max(0, y - pass.radius), y1 = std::min(h - 1, y + pass.radius);
            for (int yy = y0; yy <= y1; ++yy) {
                uint32_t* line = k.data() + size_t(yy) * size_t(w);
                for (int xx = x0; xx <= x1; ++xx)
                    if (line[xx] != 0) line[xx] = AddToChannels(line[xx], add);
            }
        }
}

} // namespace

CPuzzlePiece::CPuzzlePiece(const CSettingsGroup& sizeClass, CSurface*& image, int column, int row, int x, int y)
    : m_column(column), m_row(row), m_position(float(x), float(y)) {
    CSurface* f = image;
    if (!f) {
        Log().LogFormat(CLogClient::Error, L"Piece (%i, %i) has no image", column, row);
        return;
    }
    AddImage(f, ImagePiece);
    const bool madeBuffer = !f->HasBuffer();
    if (madeBuffer) {
        f->CreateBuffer();
        f->LoadBuffer();
    }
    const int w = f->GetWidth(), h = f->GetHeight();
    const uint32_t* pixels = f->GetBuffer();
    if (!pixels) {
        Log().LogFormat(CLogClient::Error, L"Piece (%i, %i): its image has no pixels", column, row);
        return;
    }
    CResourceManager* resources = GetResourceManager();
    const int shadow = ReadShadowSize();

    // A copy of the piece image to change; the piece image itself stands in (logged)
    // when no copy can be made, so every piece has all its images.
    auto copyOrFallback = [&](int key) -> CSurface* {
        CSurface* copy = resources ? resources->CreateSurfaceCopy(*f) : nullptr;
        if (copy && EnsureCopiedBuffer(*copy, *f)) return copy;
        Log().LogFormat(CLogClient::Error, L"Piece (%i, %i): image %i cannot be created; the piece image stands in",
                        column, row, key);
        AddImage(f, key);
        return nullptr;
    };

    // Shadow: the alpha blurred in place over the square of the shadow's size.
    if (CSurface* g = copyOrFallback(ImageShadow)) {
        uint32_t* p = g->GetBuffer();
        const int count = (2 * shadow + 1) * (2 * shadow + 1);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                unsigned sum = 0;
                for (int yy = std::max(0, r - shadow); yy <= std::min(h - 1, r + shadow); ++yy)
                    for (int xx = std::max(0, c - shadow); xx <= std::min(w - 1, c + shadow); ++xx)
                        sum += p[size_t(yy) * size_t(w) + size_t(xx)] >> 24;
                uint32_t& px = p[size_t(r) * size_t(w) + size_t(c)];
                px = (uint32_t(sum / unsigned(count)) << 24) | (px & 0xFFFFFFu);
            }
        g->CommitBits();
        AddImage(g, ImageShadow);
    }

    // Silhouette: white with the piece's alpha.
    if (CSurface* s = copyOrFallback(ImageSilhouette)) {
        uint32_t* p = s->GetBuffer();
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) p[i] |= 0xFFFFFFu;
        s->CommitBits();
        AddImage(s, ImageSilhouette);
    }

    // Lit images, one per quarter-turn: the light vector is mirrored for each. The
    // passes run on memory arrays; only the result is a surface.
    const std::vector<LightPass> passes = ReadLightPasses(sizeClass);
    std::vector<uint32_t> lit, band(size_t(w) * size_t(h));
    for (int r = 0; r < 4; ++r) {
        CSurface* k = copyOrFallback(r);
        if (!k) continue;
        lit.assign(pixels, pixels + size_t(w) * size_t(h));
        for (const LightPass& pass : passes) {
            int vx = pass.vector.X, vy = pass.vector.Y;
            if (r == 1) vy = -vy;
            else if (r == 2) vx = -vx, vy = -vy;
            else if (r == 3) vx = -vx;
            ApplyLightPass(lit, band, w, h, pass, vx, vy);
        }
        std::memcpy(k->GetBuffer(), lit.data(), lit.size() * 4);
        k->CommitBits();
        AddImage(k, r);
    }
    if (resources) resources->CollectUnusedResources();

    // Average colour over the pixels that show.
    unsigned long long sums[4] = {0, 0, 0, 0};
    int count = 0;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        const uint32_t p = pixels[i];
        if ((p >> 24) == 0) continue;
        ++count;
        sums[0] += (p >> 16) & 0xFF;
        sums[1] += (p >> 8) & 0xFF;
        sums[2] += p & 0xFF;
        sums[3] += p >> 24;
    }
    m_opaquePixelCount = count;
    if (count > 0)  // a piece with nothing showing keeps white
        m_averageColor = Color(int(float(sums[0]) / float(count)), int(float(sums[1]) / float(count)),
                               int(float(sums[2]) / float(count)), int(float(sums[3]) / float(count)));
    if (madeBuffer) f->DropBuffer();
}

void CutAllPieces(const velm::core::CSettingsGroup& sizeClass, int columns, int rows, CSurface*& picture,
                  CPuzzleCurveBuilder* builder, const PieceSinkT& sink) {
    CPictureBufferHold hold(picture);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) sink(CutPuzzlePiece(sizeClass, c, r, picture, builder), c, r);
}

} // namespace kesta
