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
#include "game/piece_images.h"
#include "game/puzzle_piece.h"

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

// ------------------------------------------------------------ the mask

CMaskPainter::~CMaskPainter() {
    if (m_dc) {
        if (m_previousPen) SelectObject(m_dc, m_previousPen);
        if (m_previousBitmap) SelectObject(m_dc, m_previousBitmap);
        DeleteDC(m_dc);
    }
    if (m_pen) DeleteObject(m_pen);
    if (m_bitmap) DeleteObject(m_bitmap);
}

bool CMaskPainter::Paint(const std::vector<POINT>& points, const std::vector<BYTE>& types, int width, int height,
                         std::vector<uint8_t>& alpha) {
    if (width <= 0 || height <= 0) return false;
    if (!m_dc) {
        m_dc = CreateCompatibleDC(nullptr);
        if (!m_dc) return false;
        // The fill takes the context's default white brush; the white pen adds the outline.
        m_pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        m_previousPen = SelectObject(m_dc, m_pen);
    }
    // One bitmap grows to the largest cell: drawing only writes, and only the cell's
    // part is cleared and read, so a larger bitmap gives the same pixels.
    if (width > m_width || height > m_height) {
        const int w = std::max(width, m_width), h = std::max(height, m_height);
        BITMAPINFO info;
        ZeroMemory(&info, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap || !bits) {
            if (bitmap) DeleteObject(bitmap);
            return false;
        }
        HGDIOBJ previous = SelectObject(m_dc, bitmap);
        if (!m_previousBitmap) m_previousBitmap = previous;
        if (m_bitmap) DeleteObject(m_bitmap);
        m_bitmap = bitmap;
        m_bits = static_cast<uint32_t*>(bits);
        m_width = w;
        m_height = h;
    }
    GdiFlush();
    for (int y = 0; y < height; ++y) std::memset(m_bits + size_t(y) * size_t(m_width), 0, size_t(width) * 4);
    BeginPath(m_dc);
    PolyDraw(m_dc, points.data(), types.data(), int(points.size()));
    EndPath(m_dc);
    StrokeAndFillPath(m_dc);
    GdiFlush();  // GDI may batch drawing into the DIB section
    alpha.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = m_bits + size_t(y) * size_t(m_width);
        uint8_t* out = alpha.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) out[x] = uint8_t(row[x] & 0xFF);
    }
    return true;
}

// ------------------------------------------------------------ the piece's pixels

namespace {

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
void ApplyLightPass(std::vector<uint32_t>& k, std::vector<uint32_t>& source, std::vector<uint32_t>& band, int w,
                    int h, const LightPass& pass, int vx, int vy) {
    source = k;  // the band reads the pixels as they were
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

// The alpha blurred in place over the square of radius s: each pixel takes the sum of
// its clamped window divided by the full square's count, and the window reads the new
// alpha of the pixels already done. Column sums over the window's rows, kept up to date
// as pixels change, give each pixel in constant time with the same integer result.
void BlurAlphaInPlace(uint32_t* p, int w, int h, int s) {
    const unsigned count = unsigned((2 * s + 1) * (2 * s + 1));
    std::vector<unsigned> column(size_t(w), 0);
    auto alpha = [&](int x, int y) { return p[size_t(y) * size_t(w) + size_t(x)] >> 24; };
    for (int y = 0; y <= std::min(h - 1, s); ++y)
        for (int x = 0; x < w; ++x) column[size_t(x)] += alpha(x, y);
    for (int r = 0; r < h; ++r) {
        if (r > 0) {
            // The window moves down a row: the row above it leaves, the row below it comes.
            for (int x = 0; x < w; ++x) {
                if (r - s - 1 >= 0) column[size_t(x)] -= alpha(x, r - s - 1);
                if (r + s < h) column[size_t(x)] += alpha(x, r + s);
            }
        }
        unsigned sum = 0;
        for (int x = 0; x <= std::min(w - 1, s); ++x) sum += column[size_t(x)];
        for (int c = 0; c < w; ++c) {
            uint32_t& px = p[size_t(r) * size_t(w) + size_t(c)];
            const unsigned old = px >> 24, now = sum / count;
            px = (uint32_t(now) << 24) | (px & 0xFFFFFFu);
            column[size_t(c)] += now - old;
            sum += now - old;
            if (c + 1 + s < w) sum += column[size_t(c + 1 + s)];
            if (c - s >= 0) sum -= column[size_t(c - s)];
        }
    }
}

} // namespace

PieceLook ReadPieceLook(const CSettingsGroup& sizeClass) {
    PieceLook look;
    look.shadow = ReadShadowSize();
    look.passes = ReadLightPasses(sizeClass);
    return look;
}

void MakePieceLook(const PieceLook& look, CutPiecePixels& out) {
    const int w = out.width, h = out.height;
    const std::vector<uint32_t>& f = out.Image(CPuzzlePiece::ImagePiece);
    const size_t n = size_t(w) * size_t(h);

    // Shadow: the alpha blurred in place over the square of the shadow's size.
    std::vector<uint32_t>& shadow = out.Image(CPuzzlePiece::ImageShadow);
    shadow = f;
    if (n) BlurAlphaInPlace(shadow.data(), w, h, look.shadow);

    // Silhouette: white with the piece's alpha.
    std::vector<uint32_t>& silhouette = out.Image(CPuzzlePiece::ImageSilhouette);
    silhouette.resize(n);
    for (size_t i = 0; i < n; ++i) silhouette[i] = f[i] | 0xFFFFFFu;

    // Lit images, one per quarter-turn: the light vector is mirrored for each.
    std::vector<uint32_t> source, band(n);
    for (int r = 0; r < (look.turns ? 4 : 1); ++r) {
        std::vector<uint32_t>& lit = out.Image(r);
        lit = f;
        for (const LightPass& pass : look.passes) {
            int vx = pass.vector.X, vy = pass.vector.Y;
            if (r == 1) vy = -vy;
            else if (r == 2) vx = -vx, vy = -vy;
            else if (r == 3) vx = -vx;
            ApplyLightPass(lit, source, band, w, h, pass, vx, vy);
        }
    }

    // Average colour over the pixels that show.
    unsigned long long sums[4] = {0, 0, 0, 0};
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = f[i];
        if ((p >> 24) == 0) continue;
        ++count;
        sums[0] += (p >> 16) & 0xFF;
        sums[1] += (p >> 8) & 0xFF;
        sums[2] += p & 0xFF;
        sums[3] += p >> 24;
    }
    out.opaqueCount = count;
    out.average = Color(255, 255, 255, 255);
    if (count > 0)  // a piece with nothing showing keeps white
        out.average = Color(int(float(sums[0]) / float(count)), int(float(sums[1]) / float(count)),
                            int(float(sums[2]) / float(count)), int(float(sums[3]) / float(count)));
}

void CutPiecePixelsOf(const PieceLook& look, const CPuzzleCurveBuilder& builder, const uint32_t* picture,
                      int pictureWidth, int pictureHeight, int column, int row, CMaskPainter& painter,
                      CutPiecePixels& out) {
    out.column = column;
    out.row = row;
    out.failure = nullptr;
    const int shadow = look.shadow;

    // 1. The cell's outline.
    std::vector<POINT> points;
    std::vector<BYTE> types;
    if (!BuildCellOutline(builder, column, row, points, types)) {
        out.failure = L"its cell has no outline";
        return;
    }

    // 2. The box over all points but the repeated last one, within the picture.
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
        out.failure = L"its cell lies outside the picture";
        return;
    }
    if (!picture) {
        out.failure = L"the picture's pixels cannot be read";
        return;
    }
    for (POINT& p : points) {
        p.x -= minX;
        p.y -= minY;
    }

    // 3. The cell image: the picture's pixels under the box. Scratch images live in
    // memory only, for this piece alone.
    const int format = CSurface::PF_A8R8G8B8;
    CSurface cell(width, height, format, 0);
    cell.CreateBuffer();
    uint32_t* h = cell.GetBuffer();
    for (int r = 0; r < height; ++r)
        std::memcpy(h + size_t(r) * size_t(width), picture + size_t(minY + r) * size_t(pictureWidth) + size_t(minX),
                    size_t(width) * 4);

    // 4. The mask: alpha 255 inside the outline and on it, colours from the picture.
    std::vector<uint8_t> alpha;
    if (!painter.Paint(points, types, width, height, alpha)) {
        out.failure = L"the mask cannot be drawn";
        return;
    }
    CSurface mask(width, height, format, 0);
    mask.CreateBuffer();
    uint32_t* m = mask.GetBuffer();
    const size_t n = size_t(width) * size_t(height);
    Vector<int> start(-1, -1);  // the trace starts at the first opaque pixel, rows from the top
    for (size_t i = 0; i < n; ++i) {
        m[i] = (uint32_t(alpha[i]) << 24) | (h[i] & 0xFFFFFFu);
        if (start.X < 0 && alpha[i] == 255) start = Vector<int>(int(i % size_t(width)), int(i / size_t(width)));
    }
    if (start.X < 0) {
        out.failure = L"its outline covers no pixel";
        return;
    }

    // 5. Outline repair; 6. soft edges. A trace that loses its way leaves the mask as it
    // is from there on: the piece still covers its cell, only with harder edges.
    out.traceClosed = RepairOutline(mask, cell, start);
    CSurface edge(width, height, format, 0);
    edge.CreateBuffer();
    std::memcpy(edge.GetBuffer(), m, n * 4);
    out.walkClosed = SmoothOutlineEdges(mask, edge, cell, start);

    // 7. Trim to the pixels that are not transparent.
    const uint32_t* e = edge.GetBuffer();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* line = e + size_t(y) * size_t(width);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (line[x] >> 24) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0) {
        out.failure = L"its outline covers no pixel";
        return;
    }
    const int trimmedWidth = right - left + 1, trimmedHeight = bottom - top + 1;

    // 8. The piece image: the trimmed piece inside a transparent margin for the shadow.
    out.width = trimmedWidth + 2 * shadow;
    out.height = trimmedHeight + 2 * shadow;
    std::vector<uint32_t>& f = out.Image(CPuzzlePiece::ImagePiece);
    f.assign(size_t(out.width) * size_t(out.height), 0u);
    for (int y = top; y <= bottom; ++y)
        std::memcpy(f.data() + size_t(shadow + y - top) * size_t(out.width) + size_t(shadow),
                    e + size_t(y) * size_t(width) + size_t(left), size_t(trimmedWidth) * 4);

    // 9. Where the images' top-left pixel lies in the picture, and the piece's other images.
    out.x = minX + left - shadow;
    out.y = minY + top - shadow;
    MakePieceLook(look, out);
}

CPuzzlePiece* MakeCutPiece(CutPiecePixels& pixels, CPieceImageStore* store, bool drawnOnly) {
    if (!store && !pixels.failure) pixels.failure = L"no resource manager";
    if (pixels.failure) {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): %ls", pixels.column, pixels.row,
                        pixels.failure);
        return nullptr;
    }
    if (!pixels.traceClosed)
        Log().LogFormat(CLogClient::Warning, L"Piece (%i, %i): the outline trace did not close; edges left as drawn",
                        pixels.column, pixels.row);
    if (!pixels.walkClosed)
        Log().LogFormat(CLogClient::Warning, L"Piece (%i, %i): the outline walk did not close; edges partly softened",
                        pixels.column, pixels.row);
    const int w = pixels.width, h = pixels.height;
    int x = 0, y = 0;
    const std::vector<uint32_t>& image = pixels.Image(CPuzzlePiece::ImagePiece);
    // The upright lit image has the piece image's size and alpha: where only what is
    // drawn is stored, it stands for the piece image (and for lit images not made).
    const int firstKey = drawnOnly ? 0 : int(CPuzzlePiece::ImagePiece);
    const std::vector<uint32_t>& first = pixels.Image(firstKey);
    CSurface* f = first.size() == image.size() ? store->Place(first.data(), w, h, false, x, y) : nullptr;
    if (!f) {
        Log().LogFormat(CLogClient::Error, L"Cannot cut piece (%i, %i): %ls", pixels.column, pixels.row,
                        L"the piece image cannot be created");
        return nullptr;
    }
    CPuzzlePiece* piece = new CPuzzlePiece(pixels.column, pixels.row, Vector<float>(float(pixels.x), float(pixels.y)));
    piece->AddImage(f, CPuzzlePiece::ImagePiece, x, y, w, h);
    piece->SetHitMask(image.data(), w, h);  // the image's pixels need not stay for the hit tests
    const int fx = x, fy = y;
    for (int key = CPuzzlePiece::ImageShadow; key <= 3; ++key) {
        const std::vector<uint32_t>& pixelsOfKey = pixels.Image(key);
        const bool shared = drawnOnly && (key == firstKey || (key > 0 && pixelsOfKey.empty()));
        CSurface* s = shared || pixelsOfKey.size() != image.size() ? nullptr
                                                                    : store->Place(pixelsOfKey.data(), w, h, false, x, y);
        if (shared) {
            piece->AddImage(f, key, fx, fy, w, h);
        } else if (s) {
            piece->AddImage(s, key, x, y, w, h);
        } else {
            // The piece image stands in (logged), so every piece has all its images.
            Log().LogFormat(CLogClient::Error,
                            L"Piece (%i, %i): image %i cannot be created; the piece image stands in", pixels.column,
                            pixels.row, key);
            piece->AddImage(f, key, fx, fy, w, h);
        }
    }
    piece->SetColorStatistics(pixels.average, pixels.opaqueCount);
    return piece;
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
    const PieceLook look = ReadPieceLook(sizeClass);
    CutPiecePixels pixels;
    {
        CPictureBufferHold hold(picture);  // reads back only when the caller holds no buffer
        CMaskPainter painter;
        CutPiecePixelsOf(look, *builder, picture->GetBuffer(), picture->GetWidth(), picture->GetHeight(), column, row,
                         painter, pixels);
    }
    CSurfacePerImage store(*resources, picture->GetFormat());
    return MakeCutPiece(pixels, &store);
}

// ------------------------------------------------------------ the cut piece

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
    const uint32_t* buffer = f->GetBuffer();
    if (!buffer) {
        Log().LogFormat(CLogClient::Error, L"Piece (%i, %i): its image has no pixels", column, row);
        return;
    }
    CutPiecePixels pixels;
    pixels.column = column;
    pixels.row = row;
    pixels.width = w;
    pixels.height = h;
    pixels.Image(ImagePiece).assign(buffer, buffer + size_t(w) * size_t(h));
    MakePieceLook(ReadPieceLook(sizeClass), pixels);
    CResourceManager* resources = GetResourceManager();
    for (int key = ImageShadow; key <= 3; ++key) {
        CSurface* s = nullptr;
        if (resources) {
            CSurfacePerImage store(*resources, f->GetFormat());
            int px = 0, py = 0;
            s = store.Place(pixels.Image(key).data(), w, h, false, px, py);
        }
        if (!s) {
            Log().LogFormat(CLogClient::Error,
                            L"Piece (%i, %i): image %i cannot be created; the piece image stands in", column, row, key);
            s = f;
        }
        AddImage(s, key);
    }
    SetColorStatistics(pixels.average, pixels.opaqueCount);
    if (madeBuffer) f->DropBuffer();
}

void CutAllPieces(const velm::core::CSettingsGroup& sizeClass, int columns, int rows, CSurface*& picture,
                  CPuzzleCurveBuilder* builder, const PieceSinkT& sink) {
    CPictureBufferHold hold(picture);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) sink(CutPuzzlePiece(sizeClass, c, r, picture, builder), c, r);
}

} // namespace kesta
