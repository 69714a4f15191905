// The drawing state stack, clipping and the drawing operations of the renderer.
#include <cmath>

#include "graphics/render_batch.h"
#include "graphics/renderer.h"

namespace velm { namespace graphics {

typedef misc::Vector<float> Vec;

namespace {

// Clips subject by the convex clipper (Sutherland-Hodgman); points up to 0.1
// outside an edge count as inside. A subject of fewer than three points leaves
// out untouched.
void ClipPolygon(const std::vector<Vec>& subject, const std::vector<Vec>& clipper, std::vector<Vec>& out,
                 std::vector<Vec>& scratch) {
    if (subject.size() < 3) return;
    // From here on out is rebuilt: a clipper of fewer than three points yields an empty out, which
    // IntersectClipPoly stores as a clip that TransformAndClip treats as hiding everything.
    out.clear();
    const size_t n = clipper.size();
    if (n < 3) return;
    const Vec& p = clipper[0];
    const Vec& q = clipper[1];
    const Vec& r = clipper[2];
    // The cross product of the clipper's first three points gives its winding. The edge loop below
    // walks a positive (counterclockwise, y up) clipper backwards, so in both cases the inside is
    // where the signed distance d is positive. Example: clipper (0,0), (1,0), (0,1) gives 1, and
    // its first edge runs from (0,0) to (0,1), making d = x.
    const float orientation = (q.X - p.X) * (r.Y - p.Y) - (r.X - p.X) * (q.Y - p.Y);
    out = subject;
    for (size_t e = 0; e < n; ++e) {
        Vec from, to;
        if (orientation > 0) {
            from = clipper[(n - e) % n];
            to = clipper[n - 1 - e];
        } else {
            from = clipper[(e + n - 1) % n];
            to = clipper[e];
        }
        // Fewer than two points left means earlier edges cut the subject away; the result is
        // emptied so callers see no overlap rather than a sliver.
        if (out.size() < 2) {
            out.clear();
            return;
        }
        // Normalised, so that the tolerance below is a distance in pixels.
        float a = to.Y - from.Y;
        float b = from.X - to.X;
        const float length = std::sqrt(a * a + b * b);
        // A zero-length edge, from a repeated clipper point, keeps a and b at zero, so every d is
        // 0 and every point counts as inside: that edge cuts nothing.
        if (length > 0) {
            a /= length;
            b /= length;
        }
        const float c = -(a * from.X + b * from.Y);
        scratch.clear();
        // Starting from the last point makes the first step handle the closing edge from the last
        // point back to the first.
        Vec prev = out.back();
        float prevD = a * prev.X + b * prev.Y + c;
        for (const Vec& cur : out) {
            const float d = a * cur.X + b * cur.Y + c;
            const bool curIn = d > -0.1f;
            const bool prevIn = prevD > -0.1f;
            if (curIn != prevIn) {
                // t is where d falls to zero between prev and cur: prevD 2 and d -2 give t 0.5,
                // the midpoint.
                const float denom = prevD - d;
                const float t = denom != 0 ? prevD / denom : 0.0f;
                scratch.push_back(Vec(prev.X + (cur.X - prev.X) * t, prev.Y + (cur.Y - prev.Y) * t));
            }
            if (curIn) scratch.push_back(cur);
            prev = cur;
            prevD = d;
        }
        // The kept points become the subject for the next edge; swapping reuses the storage of
        // both buffers.
        out.swap(scratch);
    }
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

} // namespace

// ---------------------------------------------------------------- state stack

CRenderer::CStateStack::CStateStack(CRenderer* renderer)
    : m_renderer(renderer), m_matrices(kDepth), m_matrixTop(-1), m_colors(kDepth, Color(255, 255, 255, 255)),
      m_colorTop(-1), m_clips(kDepth), m_clipTop(-1), m_blends(kDepth, BlendNormal), m_blendTop(-1),
      m_overflow(0) {}

// Each frame starts from one level holding the default matrix, opaque white and normal blending,
// with no clip. The constructor's tops of -1 mean not yet reset, which Push, ApplyMatrix,
// IntersectClipPoly and TransformAndClip turn into a Reset on first use.
void CRenderer::CStateStack::Reset() {
    m_matrixTop = m_colorTop = m_blendTop = 0;
    m_clipTop = -1;
    m_overflow = 0;
    m_matrices[0] = misc::Matrix<float>();
    m_colors[0] = Color(255, 255, 255, 255);
    m_blends[0] = BlendNormal;
}

// Duplicates the top matrix, colour and blend, so changes made after a Push are undone by the
// matching Pop.
void CRenderer::CStateStack::Push() {
    if (m_matrixTop < 0) Reset();
    // Beyond the depth the top level is shared; the matching pops undo only the count.
    if (m_matrixTop + 1 >= kDepth || m_overflow > 0) {
        ++m_overflow;
        return;
    }
    m_matrices[m_matrixTop + 1] = m_matrices[m_matrixTop];
    ++m_matrixTop;
    m_colors[m_colorTop + 1] = m_colors[m_colorTop];
    ++m_colorTop;
    m_blends[m_blendTop + 1] = m_blends[m_blendTop];
    ++m_blendTop;
    // The clip stack only grows once a clip exists, so its top counts levels from where clipping
    // began: a clip first set three levels deep sits at index 0, and the next Pop removes it.
    if (m_clipTop >= 0) {
        m_clips[m_clipTop + 1] = m_clips[m_clipTop];
        ++m_clipTop;
    }
}

void CRenderer::CStateStack::Pop() {
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_matrixTop <= 0) return;   // an unmatched pop keeps the base level
    --m_matrixTop;
    --m_colorTop;
    --m_blendTop;
    if (m_clipTop >= 0) --m_clipTop;
}

// Combines m into the current level only, so the next Pop discards it; m goes on the left of the
// existing transform.
void CRenderer::CStateStack::ApplyMatrix(const misc::Matrix<float>& m) {
    if (m_matrixTop < 0) Reset();
    m_matrices[m_matrixTop] = m * m_matrices[m_matrixTop];
}

const std::vector<Vec>* CRenderer::CStateStack::GetClipPoly() const {
    return m_clipTop >= 0 ? &m_clips[m_clipTop] : nullptr;
}

// The quad goes through the top matrix and the letterbox scale and offset, into the window pixels
// TransformAndClip works in. The first clip is taken whole. Each later one is intersected with the
// current top, so within a level the clip only shrinks, and a quad that misses it leaves an empty
// clip that hides all later drawing until Pop.
void CRenderer::CStateStack::IntersectClipPoly(const misc::Poly<4>& quad, const Vec& scale, const Vec& offset) {
    if (m_matrixTop < 0) Reset();
    const misc::Matrix<float>& top = m_matrices[m_matrixTop];
    m_poly.clear();
    for (int i = 0; i < 4; ++i) {
        Vec p = quad.Point(i).Transform(top);
        m_poly.push_back(Vec(p.X * scale.X + offset.X, p.Y * scale.Y + offset.Y));
    }
    if (m_clipTop < 0) {
        m_clipTop = 0;
        m_clips[0] = m_poly;
        return;
    }
    std::vector<Vec> result;
    ClipPolygon(m_poly, m_clips[m_clipTop], result, m_scratch);
    m_clips[m_clipTop].swap(result);
}

// Folds the letterbox into the top matrix once, so each vertex costs two multiply-adds per axis;
// VisibleBox repeats the same half-pixel shift. With a clip, vertices are read as a triangle list,
// and each triangle is replaced by the triangles of its clipped polygon.
void CRenderer::CStateStack::TransformAndClip(std::vector<TLVertex>& vertices, int& count, const Vec& scale,
                                              const Vec& offset) {
    if (m_matrixTop < 0) Reset();
    const misc::Matrix<float>& t = m_matrices[m_matrixTop];
    const float m00 = t.m[0][0] * scale.X, m01 = t.m[0][1] * scale.Y;
    const float m10 = t.m[1][0] * scale.X, m11 = t.m[1][1] * scale.Y;
    const float m20 = t.m[2][0] * scale.X + offset.X, m21 = t.m[2][1] * scale.Y + offset.Y;
    for (int i = 0; i < count; ++i) {
        TLVertex& v = vertices[i];
        const float x = v.X, y = v.Y;
        v.X = x * m00 + y * m10 + m20 - 0.5f;
        v.Y = x * m01 + y * m11 + m21 - 0.5f;
    }
    if (m_clipTop < 0) return;
    const std::vector<Vec>& clip = m_clips[m_clipTop];
    if (clip.empty()) {
        count = 0;
        return;
    }
    if (count < 3) return;   // lines are not clipped

    // Fields other than position and texture come from the first vertex, so all vertices of one
    // call must share them; each caller here gives one colour per call.
    const TLVertex proto = vertices[0];
    m_clipped.clear();
    std::vector<Vec> result;
    // Vertices past the last whole triple are dropped, and a triangle wholly outside the clip
    // leaves nothing.
    for (int i = 0; i + 2 < count; i += 3) {
        const TLVertex& a = vertices[i];
        const TLVertex& b = vertices[i + 1];
        const TLVertex& c = vertices[i + 2];
        m_poly.assign({ Vec(a.X, a.Y), Vec(b.X, b.Y), Vec(c.X, c.Y) });
        ClipPolygon(m_poly, clip, result, m_scratch);
        if (result.size() < 3) continue;
        // Texture coordinates are the plane through the triangle's three vertices.
        const float det = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
        float uA = 0, uB = 0, vA = 0, vB = 0;
        // uA, uB (and vA, vB) are the rates of change of U (and V) per pixel in X and Y, solved by
        // Cramer's rule from the edges b-a and c-a. Example: a (0,0), b (10,0), c (0,10) give det
        // 100 and uA = (b.U - a.U) / 10. A flat triangle keeps the rates at zero, so every new
        // vertex takes a's coordinates.
        if (std::fabs(det) > 1e-12f) {
            uA = ((b.U - a.U) * (c.Y - a.Y) - (c.U - a.U) * (b.Y - a.Y)) / det;
            uB = ((c.U - a.U) * (b.X - a.X) - (b.U - a.U) * (c.X - a.X)) / det;
            vA = ((b.V - a.V) * (c.Y - a.Y) - (c.V - a.V) * (b.Y - a.Y)) / det;
            vB = ((c.V - a.V) * (b.X - a.X) - (b.V - a.V) * (c.X - a.X)) / det;
        }
        auto make = [&](const Vec& p) {
            TLVertex v = proto;
            v.X = p.X;
            v.Y = p.Y;
            // Points found with the 0.1 slack can sit just outside the triangle, so the plane can
            // run slightly past 0..1; clamping holds coordinates to the texture, and it also cuts
            // any given coordinate that lies outside 0..1.
            v.U = Clamp01(a.U + uA * (p.X - a.X) + uB * (p.Y - a.Y));
            v.V = Clamp01(a.V + vA * (p.X - a.X) + vB * (p.Y - a.Y));
            return v;
        };
        // A convex polygon of k points becomes k - 2 triangles fanned from its first point: a
        // pentagon gives 9 vertices.
        for (size_t k = 1; k + 1 < result.size(); ++k) {
            m_clipped.push_back(make(result[0]));
            m_clipped.push_back(make(result[k]));
            m_clipped.push_back(make(result[k + 1]));
        }
    }
    // Clipping can add vertices: a triangle cut by a four-sided clip can have seven points, so
    // five triangles and fifteen vertices. The buffer only grows; count, not size, tells callers
    // how many vertices are valid.
    if (vertices.size() < m_clipped.size()) vertices.resize(m_clipped.size());
    std::copy(m_clipped.begin(), m_clipped.end(), vertices.begin());
    count = (int)m_clipped.size();
}

// ---------------------------------------------------------------- drawing

void CRenderer::PushState() { m_stateStack->Push(); }
void CRenderer::PopState() { m_stateStack->Pop(); }

// Callers skip drawing when this is false, so a tint whose modulated alpha is zero costs nothing.
// The result packs alpha, red, green and blue, eight bits each, from high to low.
bool CRenderer::TintColor(const Color& color, std::uint32_t& packed) const {
    Color c = color;
    c.Modulate(m_stateStack->GetTopColor());
    if (c.Alpha == 0) return false;
    packed = (std::uint32_t)c.Alpha << 24 | (std::uint32_t)c.Red << 16 | (std::uint32_t)c.Green << 8 |
             (std::uint32_t)c.Blue;
    return true;
}

void CRenderer::RenderLine(const Vec& from, const Vec& to, const Color& color) {
    std::uint32_t diffuse;
    if (!TintColor(color, diffuse)) return;
    // At least 64 slots, so the fixed writes below fit and TransformAndClip rarely has to grow the
    // buffer.
    if (m_vertices.size() < 64) m_vertices.resize(64);
    m_vertices[0] = MakeVertex(from.X, from.Y, 0, 0, diffuse);
    m_vertices[1] = MakeVertex(to.X, to.Y, 0, 0, diffuse);
    int count = 2;
    // Two vertices skip polygon clipping, but an empty clip still turns count to zero.
    m_stateStack->TransformAndClip(m_vertices, count, m_scale, m_offset);
    if (count <= 0) return;
    // The batch's additive flag follows the blend mode on top of the state stack.
    m_batch->SetAdditive(m_stateStack->GetTopBlendMode() == BlendAdditive);
    m_batch->SetTexture(0, nullptr);
    m_batch->AddTLVertices(D3DPT_LINELIST, m_vertices.data(), (unsigned)count);
}

void CRenderer::RenderFilledPoly4(const misc::Poly<4>& quad, const Color& color) {
    std::uint32_t diffuse;
    if (!TintColor(color, diffuse)) return;
    if (m_vertices.size() < 64) m_vertices.resize(64);
    // Fans the quad from point 0 into triangles 0-1-2 and 0-2-3, which covers it exactly only when
    // the quad is convex.
    const int order[6] = { 0, 1, 2, 0, 2, 3 };
    for (int i = 0; i < 6; ++i)
        m_vertices[i] = MakeVertex(quad.Point(order[i]).X, quad.Point(order[i]).Y, 0, 0, diffuse);
    int count = 6;
    m_stateStack->TransformAndClip(m_vertices, count, m_scale, m_offset);
    if (count <= 0) return;
    m_batch->SetAdditive(m_stateStack->GetTopBlendMode() == BlendAdditive);
    m_batch->SetTexture(0, nullptr);
    m_batch->AddTLVertices(D3DPT_TRIANGLELIST, m_vertices.data(), (unsigned)count);
}

// Two triangles share the diagonal from (x1,y0) to (x0,y1), with u0,v0 at (x0,y0) and u1,v1 at
// (x1,y1); returns the six vertices written.
int CRenderer::BuildTileQuad(std::vector<TLVertex>& out, float x0, float y0, float x1, float y1, float u0,
                             float v0, float u1, float v1, std::uint32_t diffuse) {
    if (out.size() < 64) out.resize(64);
    out[0] = MakeVertex(x0, y0, u0, v0, diffuse);
    out[1] = MakeVertex(x1, y0, u1, v0, diffuse);
    out[2] = MakeVertex(x0, y1, u0, v1, diffuse);
    out[3] = MakeVertex(x0, y1, u0, v1, diffuse);
    out[4] = MakeVertex(x1, y0, u1, v0, diffuse);
    out[5] = MakeVertex(x1, y1, u1, v1, diffuse);
    return 6;
}

// One blend mode for every tile and one texture per tile; tiles whose count is zero, from a
// missing surface or full clipping, are skipped.
void CRenderer::DrawTileBuffers(int tileCount) {
    m_batch->SetAdditive(m_stateStack->GetTopBlendMode() == BlendAdditive);
    for (int i = 0; i < tileCount; ++i) {
        if (m_tileCounts[i] <= 0) continue;
        m_batch->SetTexture(0, m_tileSurfaces[i]);
        m_batch->AddTLVertices(D3DPT_TRIANGLELIST, m_tileVertices[i].data(), (unsigned)m_tileCounts[i]);
    }
}

// The three buffers are parallel, indexed by tile, and only grow, so each tile's vertex buffer is
// reused across calls.
static void GrowTileBuffers(std::vector<std::vector<TLVertex>>& buffers, std::vector<int>& counts,
                            std::vector<IDirectDrawSurface7*>& surfaces, int n) {
    if ((int)buffers.size() < n) buffers.resize(n);
    if ((int)counts.size() < n) counts.resize(n);
    if ((int)surfaces.size() < n) surfaces.resize(n);
}

// Each tile is placed at (x, y) plus its own offset and drawn at its own size with its own texture
// coordinates; a tile without a surface draws nothing.
void CRenderer::RenderTiles(const TextureTile* tiles, int count, float x, float y, const Color& color) {
    if (!tiles || count <= 0) return;
    std::uint32_t diffuse;
    if (!TintColor(color, diffuse)) return;
    GrowTileBuffers(m_tileVertices, m_tileCounts, m_tileSurfaces, count);
    for (int i = 0; i < count; ++i) {
        const TextureTile& t = tiles[i];
        m_tileSurfaces[i] = t.Surface;
        m_tileCounts[i] = 0;
        if (!t.Surface) continue;
        const float x0 = x + t.X, y0 = y + t.Y;
        int n = BuildTileQuad(m_tileVertices[i], x0, y0, x0 + t.Width, y0 + t.Height, t.U0, t.V0, t.U1, t.V1,
                              diffuse);
        m_stateStack->TransformAndClip(m_tileVertices[i], n, m_scale, m_offset);
        m_tileCounts[i] = n;
    }
    DrawTileBuffers(count);
}

namespace {

bool IsFinite(const misc::Rect<float>& r) {
    return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) && std::isfinite(r.Height);
}

// The source rectangle cut to the texture, its edges summed wide (a script may give any
// ints); a zero width or height (the whole texture that way) is left as it is. False when
// nothing of the texture is left.
bool ClipSource(const misc::Rect<int>& source, int textureWidth, int textureHeight, misc::Rect<int>& out) {
    out = source;
    if (source.Width == 0 || source.Height == 0) return true;
    typedef long long L;
    // Example: source (-5, 10, 20, 300) on a 16 by 256 texture gives left 0, top 10, right 15,
    // bottom 256, so (0, 10, 15, 246); a negative width puts right below left and returns false.
    const L left = std::max<L>(source.X, 0), top = std::max<L>(source.Y, 0);
    const L right = std::min<L>(L(source.X) + source.Width, textureWidth);
    const L bottom = std::min<L>(L(source.Y) + source.Height, textureHeight);
    if (right <= left || bottom <= top) return false;
    out = misc::Rect<int>(int(left), int(top), int(right - left), int(bottom - top));
    return true;
}

struct Span {
    double lo, hi;
};

// The box of the design plane that the window shows through matrix m and the letterbox
// (all of the plane while the window's size is unknown). False when nothing can show: a
// matrix that flattens the plane draws no area.
bool VisibleBox(const misc::Matrix<float>& m, const misc::Vector<float>& scale, const misc::Vector<float>& offset,
                unsigned width, unsigned height, Span& xs, Span& ys) {
    const double inf = HUGE_VAL;
    xs = ys = Span{-inf, inf};
    if (width == 0 || height == 0) return true;
    // The map of TransformAndClip: window = (x a + y c + e, x b + y d + f).
    const double a = double(m.m[0][0]) * scale.X, b = double(m.m[0][1]) * scale.Y;
    const double c = double(m.m[1][0]) * scale.X, d = double(m.m[1][1]) * scale.Y;
    // Uses the same half-pixel shift as TransformAndClip, so the box matches where vertices land.
    const double e = double(m.m[2][0]) * scale.X + offset.X - 0.5, f = double(m.m[2][1]) * scale.Y + offset.Y - 0.5;
    const double det = a * d - b * c;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    xs = ys = Span{inf, -inf};
    // The window's corners, a pixel beyond it, taken back into the plane.
    for (double wx : {-1.0, width + 1.0})
        for (double wy : {-1.0, height + 1.0}) {
            const double dx = wx - e, dy = wy - f;
            // The inverse of the 2 by 2 part. A linear map sends the window's rectangle back to a
            // parallelogram whose corners are these four points, so their extremes bound it.
            const double x = (dx * d - dy * c) / det, y = (dy * a - dx * b) / det;
            xs = Span{std::min(xs.lo, x), std::max(xs.hi, x)};
            ys = Span{std::min(ys.lo, y), std::max(ys.hi, y)};
        }
    return std::isfinite(xs.lo) && std::isfinite(xs.hi) && std::isfinite(ys.lo) && std::isfinite(ys.hi);
}

} // namespace

// Stretches the source part of a tiled texture over destination: each tile's rectangle in texture
// pixels is cut to the source, placed relative to the source's corner, and scaled by hf and vf. A
// zero source width or height means the whole texture, with tiles kept at their own positions.
void CRenderer::RenderTiles(const TextureTile* tiles, int count, int textureWidth, int textureHeight,
                            const misc::Rect<float>& destination, const misc::Rect<int>& givenSource,
                            const Color& color) {
    if (!tiles || count <= 0 || !IsFinite(destination)) return;
    misc::Rect<int> source;
    if (!ClipSource(givenSource, textureWidth, textureHeight, source)) return;
    const int sourceWidth = source.Width != 0 ? source.Width : textureWidth;
    const int sourceHeight = source.Height != 0 ? source.Height : textureHeight;
    if (sourceWidth == 0 || sourceHeight == 0) return;   // nothing to stretch from
    std::uint32_t diffuse;
    if (!TintColor(color, diffuse)) return;
    // Destination units per source pixel: a source 100 wide drawn into a destination 200 wide
    // gives hf 2.
    const float hf = destination.Width / (float)sourceWidth;
    const float vf = destination.Height / (float)sourceHeight;
    const bool cut = source.Width != 0 && source.Height != 0;
    GrowTileBuffers(m_tileVertices, m_tileCounts, m_tileSurfaces, count);
    for (int i = 0; i < count; ++i) {
        const TextureTile& t = tiles[i];
        m_tileSurfaces[i] = t.Surface;
        m_tileCounts[i] = 0;
        if (!t.Surface || t.SurfaceWidth <= 0 || t.SurfaceHeight <= 0) continue;
        int posX = t.X, posY = t.Y, pixelX = t.PixelX, pixelY = t.PixelY, w = t.Width, h = t.Height;
        if (cut) {
            const misc::Rect<int> part = misc::Rect<int>(t.X, t.Y, t.Width, t.Height).GetIntersection(source);
            if (part.Width <= 0 || part.Height <= 0) continue;
            posX = part.X - source.X;
            posY = part.Y - source.Y;
            // Example: a tile at texture (64, 0, 64, 64) with PixelX 0 and source X 80 gives part
            // X 80, posX 0 and pixelX 16, so drawing starts 16 pixels into the tile's surface.
            pixelX = t.PixelX + (part.X - t.X);
            pixelY = t.PixelY + (part.Y - t.Y);
            w = part.Width;
            h = part.Height;
        }
        const float x0 = posX * hf + destination.X;
        const float y0 = posY * vf + destination.Y;
        const float x1 = x0 + hf * w;
        const float y1 = y0 + vf * h;
        // Texture coordinates are surface pixels divided by the surface size, so a tile may use
        // part of a larger surface.
        const float sw = (float)t.SurfaceWidth, sh = (float)t.SurfaceHeight;
        int n = BuildTileQuad(m_tileVertices[i], x0, y0, x1, y1, pixelX / sw, pixelY / sh, (pixelX + w) / sw,
                              (pixelY + h) / sh, diffuse);
        m_stateStack->TransformAndClip(m_tileVertices[i], n, m_scale, m_offset);
        m_tileCounts[i] = n;
    }
    DrawTileBuffers(count);
}

// Draws one tile onto any quad as four triangles meeting at the point Poly4ConvertToAbsPos gives
// for (0.5, 0.5), which takes the middle texture coordinate; any other tile count draws nothing.
// Corners 0 to 3 take (U0,V0), (U1,V0), (U1,V1) and (U0,V1), and each triangle joins the centre to
// one edge of the quad, giving twelve vertices.
void CRenderer::RenderTilesPoly4(const TextureTile* tiles, int count, const misc::Poly<4>& quad,
                                 const Color& color) {
    if (!tiles || count != 1 || !tiles[0].Surface) return;
    std::uint32_t diffuse;
    if (!TintColor(color, diffuse)) return;
    const TextureTile& t = tiles[0];
    const Vec centre = misc::Poly4ConvertToAbsPos(quad, Vec(0.5f, 0.5f));
    const float cu = (t.U0 + t.U1) * 0.5f, cv = (t.V0 + t.V1) * 0.5f;
    const float us[4] = { t.U0, t.U1, t.U1, t.U0 };
    const float vs[4] = { t.V0, t.V0, t.V1, t.V1 };
    const int fan[4][2] = { { 0, 3 }, { 1, 0 }, { 2, 1 }, { 3, 2 } };
    GrowTileBuffers(m_tileVertices, m_tileCounts, m_tileSurfaces, 1);
    std::vector<TLVertex>& out = m_tileVertices[0];
    if (out.size() < 64) out.resize(64);
    int n = 0;
    for (const auto& tri : fan) {
        out[n++] = MakeVertex(centre.X, centre.Y, cu, cv, diffuse);
        for (int k = 0; k < 2; ++k) {
            const int c = tri[k];
            out[n++] = MakeVertex(quad.Point(c).X, quad.Point(c).Y, us[c], vs[c], diffuse);
        }
    }
    m_stateStack->TransformAndClip(out, n, m_scale, m_offset);
    m_tileCounts[0] = n;
    m_tileSurfaces[0] = t.Surface;
    DrawTileBuffers(1);
}

// Corners a third of the source in size keep that size, the middle strips repeat the source's
// middle third along the destination, and a shorter piece fills what is left. A source that does
// not fit, or that fits exactly, is simply stretched.
void CRenderer::RenderTilesBox(const TextureTile* tiles, int count, int textureWidth, int textureHeight,
                               const misc::Rect<float>& dst, const misc::Rect<int>& givenSource, const Color& color) {
    if (!tiles || count <= 0 || !IsFinite(dst)) return;
    misc::Rect<int> source;
    if (!ClipSource(givenSource, textureWidth, textureHeight, source)) return;
    const int W = source.Width != 0 ? source.Width : textureWidth;
    const int H = source.Height != 0 ? source.Height : textureHeight;
    if (W > dst.Width || H > dst.Height || (W == dst.Width && H == dst.Height)) {
        RenderTiles(tiles, count, textureWidth, textureHeight, dst, source, color);
        return;
    }
    const int cw = W / 3, ch = H / 3;
    const int mw = W - 2 * cw, mh = H - 2 * ch;
    if (mw <= 0 || mh <= 0) return;
    // Example: a 30 by 30 source gives corners of 10 and a middle of 10. A destination 95 wide
    // gives spanX 7.5, so seven whole middle pieces, then rx 5, a last piece showing 5 source
    // pixels, then the right corner at 85.
    const float spanX = (dst.Width - 2 * cw) / mw;
    const float spanY = (dst.Height - 2 * ch) / mh;
    // Counted in float: a huge destination holds more whole pieces than an int counts.
    const float nx = std::trunc(spanX), ny = std::trunc(spanY);
    const float rx = mw * (spanX - nx), ry = mh * (spanY - ny);

    // Only the middle pieces the window can show are drawn, so a huge destination costs no
    // more than the screen holds; more of them than the window has pixels (each smaller than
    // a pixel, under a shrinking matrix) are drawn as one stretched piece.
    Span seenX, seenY;
    if (!VisibleBox(GetMatrix(), m_scale, m_offset, m_width, m_height, seenX, seenY)) return;
    // The most pieces worth drawing one by one in a direction: one per pixel of the window's
    // larger side plus two, or 4096 while the window's size is unknown.
    const double most = m_width && m_height ? double(std::max(m_width, m_height)) + 2 : 4096;
    // Draws the whole middle pieces of one direction from `start` on that meet `seen`, by
    // draw(position, length); gives the position after the last of all `total`.
    auto middles = [&](float start, int size, float total, const Span& seen, auto&& draw) {
        // first is the index of the first piece reaching seen.lo, and shown counts pieces up to
        // seen.hi, capped at total. Example: start 0, size 10, total 1000 and seen 250 to 520 give
        // first 25 and shown 27, drawn from 250 to 520.
        const double first = std::max(0.0, std::floor((seen.lo - start) / size));
        const double shown = std::min(double(total), std::ceil((seen.hi - start) / size)) - first;
        if (!(shown > 0)) return start + size * total;
        float at = first > 0 ? start + float(first * size) : start;
        if (shown > most) {
            draw(at, float(shown * size));
            return start + size * total;
        }
        for (double i = 0; i < shown; ++i, at += size) draw(at, float(size));
        // When drawing stopped before the last piece, the position after all of them is computed
        // instead, so the remainder and the far corner land where they would if every piece had
        // been drawn.
        return first + shown == total ? at : start + size * total;
    };

    auto piece = [&](float dx, float dy, float dw, float dh, int sx, int sy, int sw, int sh) {
        if (sw <= 0 || sh <= 0) return;   // a zero source would mean the whole texture
        RenderTiles(tiles, count, textureWidth, textureHeight, misc::Rect<float>(dx, dy, dw, dh),
                    misc::Rect<int>(sx, sy, sw, sh), color);
    };
    auto band = [&](float y, float height, int sy, int sh) {
        float x = dst.X;
        piece(x, y, (float)cw, height, source.X, sy, cw, sh);
        x += cw;
        x = middles(x, mw, nx, seenX,
                    [&](float at, float width) { piece(at, y, width, height, source.X + cw, sy, mw, sh); });
        if (rx >= 1) {
            piece(x, y, rx, height, source.X + cw, sy, (int)rx, sh);
            x += rx;
        }
        piece(x, y, (float)cw, height, source.X + cw + mw, sy, cw, sh);
    };
    // Rows follow the same plan as columns: the top band, the visible middle bands, a shorter band
    // for the remainder, then the bottom band.
    float y = dst.Y;
    band(y, (float)ch, source.Y, ch);
    y += ch;
    y = middles(y, mh, ny, seenY, [&](float at, float height) { band(at, height, source.Y + ch, mh); });
    if (ry >= 1) {
        band(y, ry, source.Y + ch, (int)ry);
        y += ry;
    }
    band(y, (float)ch, source.Y + ch + mh, ch);
}

}} // namespace velm::graphics
