/*
 * Records a frame's draw calls and surface copies as DrawRecords and sends them to the device only
 * in Replay, ReplayPartial or ReplayOverKeptScene. Each record holds a copy of its stage states,
 * an offset to its vertices in m_frameBytes, its bounds and a hash. Vertices gather in m_buffer
 * until a state, primitive type or format change, or a full buffer, makes Flush turn them into a
 * record. Textures and copy surfaces are AddRef'd per record and released by ClearRecords or
 * RemoveRecord. The frame hash and the per-draw prints of the frame last shown decide whether to
 * skip a frame, redraw it whole, or redraw only dirty rectangles. The expected order per frame is
 * BeginFrame, state and vertex calls, an optional MarkOverlay, EndFrame, then one replay.
 */
#include "graphics/render_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/renderer.h"
#include "misc/hash.h"

namespace velm { namespace graphics {

// Both are reset in BeginFrame; Flush adds to them for triangle lists only.
unsigned CRenderBatch::s_Triangles = 0;
unsigned CRenderBatch::s_DrawCalls = 0;

namespace {

// The stage states the batch manages; every other state is left alone.
const int kManagedStates[] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    D3DTSS_TEXCOORDINDEX, D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER,
};

// By primitive type 1..6: point list, line list, line strip, triangle list/strip/fan.
const unsigned kVerticesPerPrimitive[7] = { 1, 1, 2, 1, 3, 1, 1 };
// The fewest vertices a chunk of the type needs to draw anything. AddVertices carries a smaller
// remainder over to the next buffer instead of flushing it; index 0 is unused.
const unsigned kLeastVertices[7] = { 1, 1, 2, 2, 3, 3, 3 };

// Types outside 1..6, kNoPrimitive among them, fall back to 1.
unsigned PerPrimitive(D3DPRIMITIVETYPE type) { return type >= 1 && type <= 6 ? kVerticesPerPrimitive[type] : 1; }
unsigned LeastVertices(D3DPRIMITIVETYPE type) { return type >= 1 && type <= 6 ? kLeastVertices[type] : 1; }

// A draw whose vertices cannot be read touches everything.
const RECT kEverywhere = {-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

// Edges are half-open: right and bottom are exclusive, so right == left holds no pixels.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return r;
}

RECT Union(const RECT& a, const RECT& b) {
    RECT r = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
    return r;
}

// The product is widened to 64 bits, so kEverywhere's area (2^29 squared) fits.
long long Area(const RECT& r) { return IsEmpty(r) ? 0 : (long long)(r.right - r.left) * (r.bottom - r.top); }

// The target pixels pre-transformed vertices can touch: their box with a pixel
// to spare on each side (the half-pixel shift, lines, filtering at the edge).
RECT VertexBounds(const std::uint8_t* data, unsigned count, DWORD format, unsigned size) {
    // Only the TLVertex layout is read as x, y, z floats; any other format or size, or no
    // vertices, gives kEverywhere.
    if (format != D3DFVF_TLVERTEX || size != sizeof(TLVertex) || count == 0) return kEverywhere;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (unsigned i = 0; i < count; ++i) {
        float xy[3];
        // memcpy reads the three floats without requiring the vertex bytes to be float-aligned.
        std::memcpy(xy, data + (size_t)i * size, sizeof(xy));
        if (!std::isfinite(xy[0]) || !std::isfinite(xy[1]) || std::fabs(xy[0]) > 1e7f || std::fabs(xy[1]) > 1e7f)
            return kEverywhere;
        // Outside the depths a partial replay's mask lets through.
        if (!(xy[2] >= 0.0f && xy[2] < 1.0f)) return kEverywhere;
        // The first vertex seeds the box, so the zero initial values never widen it.
        if (i == 0) {
            minX = maxX = xy[0];
            minY = maxY = xy[1];
            continue;
        }
        minX = std::min(minX, xy[0]);
        maxX = std::max(maxX, xy[0]);
        minY = std::min(minY, xy[1]);
        maxY = std::max(maxY, xy[1]);
    }
    // Example: x from 10.4 to 20.6 gives left floor(10.4) - 2 = 8 and right ceil(20.6) + 3 = 24.
    // Right is exclusive, so pixels 8..23 are covered.
    RECT r = {(LONG)std::floor(minX) - 2, (LONG)std::floor(minY) - 2, (LONG)std::ceil(maxX) + 3,
              (LONG)std::ceil(maxY) + 3};
    return r;
}

bool IsMipmapped(IDirectDrawSurface7* texture) {
    if (!texture) return false;
    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof(caps));
    // Only a GetCaps that succeeds and reports DDSCAPS_MIPMAP counts as mipmapped.
    return SUCCEEDED(texture->GetCaps(&caps)) && (caps.dwCaps & DDSCAPS_MIPMAP) != 0;
}

} // namespace

// m_buffer is sized once to kBufferBytes and never grows; AddVertices writes into it by index.
CRenderBatch::CRenderBatch(CRenderer* renderer)
    : m_renderer(renderer), m_device(nullptr), m_dirty(false), m_wantedAdditive(false), m_appliedAdditive(false),
      m_type(kNoPrimitive), m_format(0), m_vertexSize(sizeof(TLVertex)), m_vertexCount(0),
      m_buffer(kBufferBytes), m_sentAdditive(false), m_frameHash(0), m_shownHash(0), m_shownValid(false),
      m_failedCopies(0) {
    std::memset(&m_caps, 0, sizeof(m_caps));
    std::memset(m_wanted, 0, sizeof(m_wanted));
    std::memset(m_applied, 0, sizeof(m_applied));
    std::memset(m_sent, 0, sizeof(m_sent));
    // Only m_wanted gets defaults; m_applied and m_sent stay zero until SetDevice or BeginFrame
    // copies them over.
    SetStageDefaults();
}

CRenderBatch::~CRenderBatch() { ClearRecords(); }

// Releases the references that Flush took for stage textures and that InsertCopy took for both
// copy surfaces.
void CRenderBatch::ClearRecords() {
    for (const DrawRecord& r : m_records) {
        for (const StageRecord& stage : r.stages)
            if (stage.texture) stage.texture->Release();
        if (r.copyTarget) {
            r.copyTarget->Release();
            r.copySource->Release();
        }
    }
    m_records.clear();
    // Offsets in records index m_frameBytes, so both are emptied together.
    m_frameBytes.clear();
}

void CRenderBatch::Mix(const void* data, size_t bytes) { m_frameHash = misc::FnvMix(m_frameHash, data, bytes); }

// Only stage 0 is enabled, modulating texture by the current colour. Filtering is linear with no
// mip filter, which SetTexture changes per texture.
void CRenderBatch::SetStageDefaults() {
    for (int stage = 0; stage < kStages; ++stage) {
        StageRecord& r = m_wanted[stage];
        r.texture = nullptr;
        r.states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        r.states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        r.states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        r.states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        r.states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        r.states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        r.states[D3DTSS_TEXCOORDINDEX] = 0;
        r.states[D3DTSS_ADDRESSU] = D3DTADDRESS_CLAMP;
        r.states[D3DTSS_ADDRESSV] = D3DTADDRESS_CLAMP;
        r.states[D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
        r.states[D3DTSS_MINFILTER] = D3DTFN_LINEAR;
        r.states[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
}

// Resets everything tied to the previous device and forces every managed state, plus the fixed
// render states below, onto the new one.
void CRenderBatch::SetDevice(IDirect3DDevice7* device) {
    m_device = device;
    std::memset(&m_caps, 0, sizeof(m_caps));
    if (m_device) m_device->GetCaps(&m_caps);
    m_dirty = false;
    m_wantedAdditive = m_appliedAdditive = false;
    m_vertexCount = 0;
    m_type = kNoPrimitive;
    ClearRecords();
    m_shownValid = false;
    m_depthMask = false;
    if (m_device) {
        m_device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRENDERSTATE_CLIPPING, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, FALSE);
        m_device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    }
    SetStageDefaults();
    ApplyStates();
    // force sends every managed state, since m_sent does not describe a new device.
    SendStates(m_applied, m_appliedAdditive, true);
}

// Stage textures outside records are plain pointers with no reference taken, so they are cleared
// without Release.
void CRenderBatch::DropDevice() {
    m_device = nullptr;
    m_depthMask = false;
    m_vertexCount = 0;
    m_type = kNoPrimitive;
    ClearRecords();
    m_shownValid = false;
    for (int stage = 0; stage < kStages; ++stage)
        m_wanted[stage].texture = m_applied[stage].texture = m_sent[stage].texture = nullptr;
}

// Textures are unbound in wanted and applied, so no record of this frame uses a texture from an
// earlier frame unless it is set again.
void CRenderBatch::BeginFrame() {
    ClearRecords();
    m_overlayStart = kNoMark;
    // The frame hash starts from the FNV basis; each Flush and AddCopy mixes in one record hash.
    m_frameHash = misc::kFnvBasis;
    for (int stage = 0; stage < kStages; ++stage) m_wanted[stage].texture = nullptr;
    ApplyStates();
    m_vertexCount = 0;
    m_type = kNoPrimitive;
    s_Triangles = 0;
    s_DrawCalls = 0;
}

// Flush makes the last gathered vertices a record before the frame hash is finished.
void CRenderBatch::EndFrame() {
    Flush();
    for (int stage = 0; stage < kStages; ++stage) m_wanted[stage].texture = nullptr;
    ApplyStates();
    // A texture written since (same surface, new picture) changes the frame too.
    const unsigned writes = CRenderer::GetWriteGeneration();
    // FindDirtyRects compares this with m_shownWrites, the generation saved by KeepPrints for the
    // frame last shown.
    m_frameWrites = writes;
    Mix(&writes, sizeof(writes));
}

// True too when nothing valid has been shown since SetDevice, DropDevice or InvalidateShown.
bool CRenderBatch::IsFrameChanged() const { return !m_shownValid || m_frameHash != m_shownHash; }

// copied accumulates as CopyInto(...) && copied, with CopyInto first, so every copy still runs
// after one has failed.
void CRenderBatch::Replay() {
    bool copied = true;
    if (m_device) {
        for (const DrawRecord& r : m_records) {
            if (r.copyTarget)
                copied = CopyInto(r, r.copyArea) && copied;
            else
                SendDraw(r);
        }
        // Unbound at the end, so that textures can go between frames.
        SendStates(m_applied, m_appliedAdditive, false);
    }
    // Prints are taken from the records, so KeepPrints must come before ClearRecords.
    KeepPrints();
    ClearRecords();
    m_shownHash = m_frameHash;
    // A frame whose copies failed is not one to be repeated.
    m_shownValid = m_device != nullptr && copied;
}

void CRenderBatch::KeepPrints() {
    // Prints run parallel to records, copies included, index for index.
    m_shownPrints.resize(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i) m_shownPrints[i] = Print{m_records[i].hash, m_records[i].bounds};
    m_shownWrites = m_frameWrites;
}

// Matches this frame's records against the prints of the frame last shown, then turns every
// unmatched draw's bounds into a few disjoint rectangles.
bool CRenderBatch::FindDirtyRects(int width, int height, std::vector<RECT>& rects) {
    rects.clear();
    // A texture write since the shown frame, or no valid shown frame, means no rectangles can be
    // trusted.
    if (!m_shownValid || !m_device || m_frameWrites != m_shownWrites || width <= 0 || height <= 0) return false;
    const size_t n = m_shownPrints.size(), m = m_records.size();
    auto same = [&](size_t oldIndex, size_t newIndex) {
        const Print& a = m_shownPrints[oldIndex];
        const DrawRecord& b = m_records[newIndex];
        return a.hash == b.hash && EqualRect(&a.bounds, &b.bounds);
    };
    // Draws matched in order between the two frames; a pixel that only matched
    // draws touch is drawn the same in both.
    m_matchedOld.assign(n, 0);
    m_matchedNew.assign(m, 0);
    size_t head = 0;
    while (head < n && head < m && same(head, head)) m_matchedOld[head] = m_matchedNew[head] = 1, ++head;
    // The common prefix is matched first, then the common suffix of what is left.
    size_t tail = 0;
    // The limits n - head and m - head keep the suffix out of the prefix. For example, n = m = 5
    // with head 5 gives tail 0.
    while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail))
        m_matchedOld[n - 1 - tail] = m_matchedNew[m - 1 - tail] = 1, ++tail;
    // Between them, each new draw looks a little way ahead for its old twin.
    const size_t kLookAhead = 64;
    // from only moves forward, so matches keep their order, and an old draw is matched at most
    // once.
    size_t from = head;
    for (size_t j = head; j < m - tail; ++j) {
        // Each new draw scans at most 64 old draws past from. A twin further away leaves both
        // unmatched, which only adds dirty area.
        for (size_t k = from; k < n - tail && k < from + kLookAhead; ++k) {
            if (!same(k, j)) continue;
            m_matchedOld[k] = m_matchedNew[j] = 1;
            from = k + 1;
            break;
        }
    }

    // A draw the depth mask cannot clip (vertices unread, or outside its depths).
    if (m_depthMask)
        for (const DrawRecord& r : m_records)
            if (!r.copyTarget && EqualRect(&r.bounds, &kEverywhere)) return false;

    // Rectangles are cut to the screen, so no dirty rectangle reaches outside the target.
    const RECT screen = {0, 0, width, height};
    std::vector<RECT>& found = m_scratchRects;
    found.clear();
    // Unmatched old draws mark where the old picture must be erased; unmatched new draws mark
    // where the new one appears.
    for (size_t i = 0; i < n; ++i)
        if (!m_matchedOld[i]) found.push_back(Intersect(m_shownPrints[i].bounds, screen));
    for (size_t j = 0; j < m; ++j)
        if (!m_matchedNew[j]) found.push_back(Intersect(m_records[j].bounds, screen));
    // Disjoint rectangles: a copy in one must not see pixels another has redrawn.
    // Near ones merge, so that a pass over the draws serves a sizeable area.
    for (RECT r : found) {
        // Empty ones, such as a draw lying wholly off screen, add nothing.
        if (IsEmpty(r)) continue;
        for (size_t k = 0; k < rects.size();) {
            const RECT& e = rects[k];
            const RECT both = Union(r, e);
            // Rectangles merge when they overlap, when the union is at most 1.25 times their
            // summed area, or once 16 are held. Example: two 10x10 squares 2 pixels apart give a
            // 22x10 union; 220 * 4 = 880 <= 1000, so they merge.
            if (!IsEmpty(Intersect(r, e)) || Area(both) * 4 <= (Area(r) + Area(e)) * 5 ||
                rects.size() >= 16) {
                r = both;
                rects.erase(rects.begin() + (std::ptrdiff_t)k);
                // k restarts at 0 because the grown rectangle may now meet rectangles already
                // passed.
                k = 0;
                continue;
            }
            ++k;
        }
        rects.push_back(r);
    }
    // Partial replay is chosen only when the dirty area is at most half the screen.
    long long area = 0;
    for (const RECT& r : rects) area += Area(r);
    // Most of the screen changed: one plain pass is as quick.
    return area * 2 <= (long long)width * height;
}

// The cut area serves as both source and destination rectangle, so pixels land where they came
// from. DDBLT_WAIT waits while the blitter is busy.
bool CRenderBatch::CopyInto(const DrawRecord& r, const RECT& d) {
    RECT area = Intersect(r.copyArea, d);
    if (SUCCEEDED(r.copyTarget->Blt(&area, r.copySource, &area, DDBLT_WAIT, nullptr))) return true;
    ++m_failedCopies;
    return false;
}

// r.offset was set by Flush when it appended the record's vertices.
void CRenderBatch::SendDraw(const DrawRecord& r) { SendVertices(r, m_frameBytes.data() + r.offset, r.vertexCount); }

// The record's own states are brought onto the device before the draw, because records are
// replayed long after they were gathered.
void CRenderBatch::SendVertices(const DrawRecord& r, const void* vertices, unsigned count) {
    SendStates(r.stages, r.additive, false);
    HRESULT hr = m_device->DrawPrimitive(r.type, r.format, const_cast<void*>(vertices), count, 0);
    m_renderer->CheckResult(hr, L"DrawPrimitiveUP", 30);
}

void CRenderBatch::SendDrawTouching(const DrawRecord& r, const std::vector<RECT>& rects) {
    // A list's primitives are drawn each on its own: those away from the
    // rectangles can stay out (the mask would drop all their pixels), and those
    // kept come out as in the whole draw. Spares filling the screen with rejects.
    // A list of quads goes by whole quads: a driver may fill a quad's two
    // triangles as one rectangle, and a lone half could round differently. A
    // list of another length (clipped drawing) is sent whole: the driver fills
    // it triangle by triangle, but a part of it could have a length it fills by
    // quads, pairing triangles that were never one.
    const unsigned per = r.type == D3DPT_TRIANGLELIST ? (r.vertexCount % 6 == 0 ? 6 : 0)
                         : r.type == D3DPT_LINELIST   ? 2
                                                      : 0;
    // Only TLVertex records get here past the check below, so the stride is fixed.
    const unsigned size = sizeof(TLVertex);
    // A record is sent whole when it has no fixed primitive size, is not TLVertex, or holds a
    // single primitive.
    if (per == 0 || r.format != D3DFVF_TLVERTEX || r.vertexCount <= per) {
        SendDraw(r);
        return;
    }
    const std::uint8_t* data = m_frameBytes.data() + r.offset;
    m_subset.clear();
    // Each primitive's bounds use the same margin as a whole record's. Every primitive meeting any
    // rectangle is copied into m_subset in its original order.
    for (unsigned i = 0; i + per <= r.vertexCount; i += per) {
        const RECT b = VertexBounds(data + (size_t)i * size, per, r.format, size);
        for (const RECT& d : rects)
            if (!IsEmpty(Intersect(b, d))) {
                m_subset.insert(m_subset.end(), data + (size_t)i * size, data + (size_t)(i + per) * size);
                break;
            }
    }
    const unsigned count = (unsigned)(m_subset.size() / size);
    // When no primitive meets a rectangle, no draw is sent at all.
    if (count != 0) SendVertices(r, m_subset.data(), count);
}

// Redraws only inside the rectangles, by one of two methods: depth-masked whole-viewport drawing
// when a depth buffer is set, else one viewport per rectangle.
void CRenderBatch::ReplayPartial(const std::vector<RECT>& rects, int width, int height, bool keep) {
    bool copied = true;
    if (m_device && m_depthMask) {
        // The viewport stays whole, so every pixel comes out as in a whole frame;
        // the depth test lets only the rectangles' pixels through. Vertices lie at
        // a depth in [0, 1): "less" passes against 1 and fails against 0.
        m_clears.clear();
        for (const RECT& d : rects)
            if (!IsEmpty(d)) m_clears.push_back(D3DRECT{d.left, d.top, d.right, d.bottom});
        // The first clear sets all depth to 0, so "less" fails everywhere. The second sets the
        // rectangles to depth 1 and their pixels to opaque black, so only they pass.
        m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
        if (!m_clears.empty())
            m_device->Clear((DWORD)m_clears.size(), m_clears.data(), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000,
                            1.0f, 0);
        // The depth test is on only during this replay; SetDevice leaves ZENABLE off for normal
        // frames.
        m_device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        // Records are visited once each in frame order, so the draw order inside every rectangle
        // matches a whole frame.
        for (const DrawRecord& r : m_records) {
            bool touches = false;
            for (const RECT& d : rects) {
                if (IsEmpty(Intersect(r.bounds, d))) continue;
                touches = true;
                // Copies ignore the depth test: each is cut to every rectangle it meets.
                if (r.copyTarget) copied = CopyInto(r, d) && copied;
            }
            // A draw is sent at most once even when it meets several rectangles, since the mask
            // clips it to all of them.
            if (touches && !r.copyTarget) SendDrawTouching(r, rects);
        }
        m_device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        SendStates(m_applied, m_appliedAdditive, false);
    } else if (m_device) {
        // Each rectangle is cleared and redrawn on its own, so a draw meeting several rectangles
        // is sent once per rectangle.
        for (const RECT& d : rects) {
            if (IsEmpty(d)) continue;
            // Rectangles from FindDirtyRects lie within the screen, which keeps these DWORD values
            // non-negative.
            D3DVIEWPORT7 view = {(DWORD)d.left, (DWORD)d.top, (DWORD)(d.right - d.left), (DWORD)(d.bottom - d.top),
                                 0.0f, 1.0f};
            m_device->SetViewport(&view);
            D3DRECT clear = {d.left, d.top, d.right, d.bottom};
            m_device->Clear(1, &clear, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0);
            for (const DrawRecord& r : m_records) {
                if (IsEmpty(Intersect(r.bounds, d))) continue;
                if (r.copyTarget)
                    copied = CopyInto(r, d) && copied;
                else
                    SendDraw(r);
            }
        }
        // The viewport goes back to the whole target given by width and height.
        D3DVIEWPORT7 whole = {0, 0, (DWORD)width, (DWORD)height, 0.0f, 1.0f};
        m_device->SetViewport(&whole);
        SendStates(m_applied, m_appliedAdditive, false);
    }
    // Prints are kept even with keep, so the next FindDirtyRects compares against this frame.
    KeepPrints();
    if (!keep) ClearRecords();
    m_shownHash = m_frameHash;
    m_shownValid = m_device != nullptr && copied;
}

// Without a device the mask stays off. ZFUNC is set once here, while ZENABLE is switched on only
// inside masked replays.
void CRenderBatch::SetDepthMask(bool on) {
    m_depthMask = on && m_device;
    if (m_depthMask) m_device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
}

// Flush runs first, so the copy comes after every vertex gathered so far.
void CRenderBatch::AddCopy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const RECT& area) {
    if (!target || !source) return;
    Flush();
    InsertCopy(m_records.size(), target, source, area);
    DrawRecord& r = m_records.back();
    // The copy's hash covers a constant tag, both surface pointers and the area, so the same copy
    // next frame matches its print.
    const std::uint64_t head[3] = {0xC0B1ull, (std::uint64_t)(std::uintptr_t)target,
                                   (std::uint64_t)(std::uintptr_t)source};
    const std::int32_t rect[4] = {area.left, area.top, area.right, area.bottom};
    r.hash = misc::FnvMix(misc::FnvMix(misc::kFnvBasis, head, sizeof(head)), rect, sizeof(rect));
    Mix(&r.hash, sizeof(r.hash));
}

// Nothing gathered means no record, so repeated Flush calls are harmless.
void CRenderBatch::Flush() {
    if (m_vertexCount == 0) return;
    if (m_type == D3DPT_TRIANGLELIST) {
        s_Triangles += m_vertexCount / 3;
        ++s_DrawCalls;
    }
    DrawRecord r;
    // Zeroing leaves the copy fields null, which marks the record as a draw.
    std::memset(&r, 0, sizeof(r));
    // The record keeps the states applied while its vertices gathered, not the wanted ones.
    std::memcpy(r.stages, m_applied, sizeof(r.stages));
    r.additive = m_appliedAdditive;
    r.type = m_type;
    r.format = m_format;
    r.vertexCount = m_vertexCount;
    r.offset = m_frameBytes.size();
    const size_t bytes = (size_t)m_vertexCount * m_vertexSize;
    m_frameBytes.insert(m_frameBytes.end(), m_buffer.begin(), m_buffer.begin() + bytes);
    // One AddRef per bound texture; ClearRecords or RemoveRecord releases it.
    for (const StageRecord& stage : r.stages)
        if (stage.texture) stage.texture->AddRef();
    const std::uint32_t head[4] = {(std::uint32_t)r.additive, (std::uint32_t)r.type, (std::uint32_t)r.format,
                                   (std::uint32_t)r.vertexCount};
    // The hash covers stage states, texture pointers, the head fields and the vertex bytes. Two
    // draws match only when all of these are equal.
    r.hash = misc::FnvMix(misc::kFnvBasis, r.stages, sizeof(r.stages));
    r.hash = misc::FnvMix(r.hash, head, sizeof(head));
    r.hash = misc::FnvMix(r.hash, m_buffer.data(), bytes);
    r.bounds = VertexBounds(m_buffer.data(), m_vertexCount, m_format, m_vertexSize);
    m_records.push_back(r);
    Mix(&r.hash, sizeof(r.hash));
    m_vertexCount = 0;
}

// Only a real change marks the batch dirty; it takes effect at the next AddVertices.
void CRenderBatch::SetAdditive(bool additive) {
    if (additive != m_wantedAdditive) {
        m_wantedAdditive = additive;
        m_dirty = true;
    }
}

// Stages outside 0..kStages-1 are ignored.
void CRenderBatch::SetTexture(int stage, IDirectDrawSurface7* texture) {
    if (stage < 0 || stage >= kStages) return;
    StageRecord& r = m_wanted[stage];
    // Setting the same texture again changes nothing, including its mip filter.
    if (texture == r.texture) return;
    DWORD filter = D3DTFP_NONE;
    // Linear mip filtering is used only when the texture has mip levels and the device reports
    // LINEARMIPLINEAR.
    if (IsMipmapped(texture) && (m_caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEARMIPLINEAR))
        filter = D3DTFP_LINEAR;
    r.states[D3DTSS_MIPFILTER] = filter;
    r.texture = texture;
    m_dirty = true;
}

// The whole states array is compared, not just the managed states.
bool CRenderBatch::IsStateChanged() const {
    if (m_wantedAdditive != m_appliedAdditive) return true;
    for (int stage = 0; stage < kStages; ++stage) {
        if (m_wanted[stage].texture != m_applied[stage].texture) return true;
        if (std::memcmp(m_wanted[stage].states, m_applied[stage].states, sizeof(m_wanted[stage].states)) != 0)
            return true;
    }
    return false;
}

void CRenderBatch::ApplyStates() {
    std::memcpy(m_applied, m_wanted, sizeof(m_applied));
    m_appliedAdditive = m_wantedAdditive;
}

// m_sent is updated even where no call was needed, so it always mirrors what was last requested of
// the device.
void CRenderBatch::SendStates(const StageRecord* stages, bool additive, bool force) {
    if (!m_device) return;
    for (int stage = 0; stage < kStages; ++stage) {
        const StageRecord& want = stages[stage];
        StageRecord& have = m_sent[stage];
        for (int state : kManagedStates) {
            if (force || want.states[state] != have.states[state])
                m_device->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)state, want.states[state]);
            have.states[state] = want.states[state];
        }
        if (force || want.texture != have.texture) m_device->SetTexture(stage, want.texture);
        have.texture = want.texture;
    }
    if (force || additive != m_sentAdditive)
        m_device->SetRenderState(D3DRENDERSTATE_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
    m_sentAdditive = additive;
}

void CRenderBatch::AddTLVertices(D3DPRIMITIVETYPE type, const void* vertices, unsigned count) {
    AddVertices(type, vertices, count, D3DFVF_TLVERTEX, sizeof(TLVertex));
}

void CRenderBatch::AddVertices(D3DPRIMITIVETYPE type, const void* data, unsigned count, DWORD format,
                               unsigned size) {
    // A zero size would divide by zero below, and a size above kBufferBytes would give a capacity
    // of 0.
    if (size == 0 || size > kBufferBytes) return;
    // m_dirty gates the full compare. On any change, gathered vertices are flushed under the old
    // applied states before the new ones are applied.
    if ((m_dirty && IsStateChanged()) || type != m_type || format != m_format || size != m_vertexSize) {
        Flush();
        ApplyStates();
        m_type = type;
        m_format = format;
        m_vertexSize = size;
    }
    const std::uint8_t* from = static_cast<const std::uint8_t*>(data);
    // Example: 32-byte vertices give a capacity of 0x1FFFE0 / 32 = 65535.
    const unsigned capacity = kBufferBytes / size;
    // The test compares against the free space, so m_vertexCount + count cannot overflow.
    while (count > capacity - m_vertexCount) {
        unsigned take = capacity - m_vertexCount;
        // Only whole primitives are taken. Example: with 10 free slots, a triangle list takes 9,
        // while a strip or fan takes all 10.
        take -= take % PerPrimitive(type);
        // If even that is less than one drawable chunk, nothing is taken, and the Flush below
        // empties the buffer for the next pass.
        if (take < LeastVertices(type)) take = 0;
        // A full buffer takes nothing: its end is no element to index.
        if (take > 0) std::memcpy(&m_buffer[(size_t)m_vertexCount * size], from, (size_t)take * size);
        m_vertexCount += take;
        from += (size_t)take * size;
        count -= take;
        Flush();
    }
    if (count > 0) std::memcpy(&m_buffer[(size_t)m_vertexCount * size], from, (size_t)count * size);
    m_vertexCount += count;
    // Wanted states now equal the applied ones, so the next call may skip IsStateChanged.
    m_dirty = false;
}

// Flushing first makes every record before the mark a scene draw; the hash at this point
// identifies the scene.
void CRenderBatch::MarkOverlay() {
    Flush();
    m_overlayStart = m_records.size();
    m_sceneHash = m_frameHash;
}

// The hash stays 0 unless the caller sets it, as AddCopy does.
void CRenderBatch::InsertCopy(size_t index, IDirectDrawSurface7* target, IDirectDrawSurface7* source,
                              const RECT& area) {
    DrawRecord r;
    std::memset(&r, 0, sizeof(r));
    r.copyTarget = target;
    r.copySource = source;
    r.copyArea = area;
    r.bounds = area;
    target->AddRef();
    source->AddRef();
    m_records.insert(m_records.begin() + (std::ptrdiff_t)index, r);
}

// The record's vertex bytes stay in m_frameBytes; only its references are released.
void CRenderBatch::RemoveRecord(size_t index) {
    const DrawRecord& r = m_records[index];
    for (const StageRecord& stage : r.stages)
        if (stage.texture) stage.texture->Release();
    if (r.copyTarget) {
        r.copyTarget->Release();
        r.copySource->Release();
    }
    m_records.erase(m_records.begin() + (std::ptrdiff_t)index);
}

// Decides whether the kept picture can be restored into the rectangles, must be stored again, or
// cannot be used.
int CRenderBatch::KeptSceneUse(bool inPart, IDirectDrawSurface7* target, IDirectDrawSurface7* kept) const {
    const size_t mark = m_overlayStart;
    // mark > size also covers kNoMark, a frame that was never marked.
    if (!m_device || !target || !kept || mark > m_records.size()) return KeptNone;
    // A whole replay can always store the scene anew.
    if (!inPart) return KeptStore;
    if (!m_sceneKept || kept != m_keptSurface || target != m_keptTarget) return KeptNone;
    // The same mark position and scene hash mean the kept picture is exactly this scene.
    if (m_keptOverlayStart == mark && m_keptSceneHash == m_sceneHash) return KeptRestore;
    // Drawn in part, the kept picture is brought up to date only inside the
    // rectangles. Outside them the old and the new scene must consist of the
    // same draws: none that matched may have crossed the mark.
    if (m_keptOverlayStart > m_shownPrints.size() || m_matchedOld.size() != m_shownPrints.size() ||
        m_matchedNew.size() != m_records.size())
        return KeptNone;
    // Matching keeps order, so equal matched counts before the two marks mean no matched pair has
    // one draw in a scene and its twin in an overlay. Example: an old scene of 3 matched draws and
    // a new scene holding those 3 plus one new draw gives 3 == 3.
    size_t before = 0, after = 0;
    for (size_t i = 0; i < m_keptOverlayStart; ++i) before += (size_t)m_matchedOld[i];
    for (size_t j = 0; j < mark; ++j) after += (size_t)m_matchedNew[j];
    return before == after ? KeptStore : KeptNone;
}

bool CRenderBatch::CanKeepSceneInPart(IDirectDrawSurface7* target, IDirectDrawSurface7* kept) const {
    return KeptSceneUse(true, target, kept) != KeptNone;
}

bool CRenderBatch::ReplayOverKeptScene(const std::vector<RECT>* rects, int width, int height, bool keep,
                                       IDirectDrawSurface7* target, IDirectDrawSurface7* kept) {
    const size_t mark = m_overlayStart;
    // A target without a size is never kept.
    const int use = width > 0 && height > 0 ? KeptSceneUse(rects != nullptr, target, kept) : KeptNone;
    if (use == KeptNone) {
        // The kept picture becomes unknown once a frame is sent without it.
        m_sceneKept = false;
        if (rects)
            ReplayPartial(*rects, width, height, keep);
        else
            Replay();
        return false;
    }
    const bool restore = use == KeptRestore;
    // Failed copies are counted from here, so any failure during this replay marks the kept
    // picture invalid.
    const unsigned failed = m_failedCopies;
    const RECT all = {0, 0, width, height};
    if (restore) {
        // The scene's draws step aside for one copy of its kept picture; they come
        // back afterwards, for the prints and for a Replay the caller keeps them for.
        std::vector<DrawRecord> scene(m_records.begin(), m_records.begin() + (std::ptrdiff_t)mark);
        m_records.erase(m_records.begin(), m_records.begin() + (std::ptrdiff_t)mark);
        InsertCopy(0, target, kept, all);
        // keep is true so the records survive to have the scene put back.
        ReplayPartial(*rects, width, height, true);
        RemoveRecord(0);
        m_records.insert(m_records.begin(), scene.begin(), scene.end());
        // Prints are taken again so they list the real scene draws rather than the copy that
        // replaced them.
        KeepPrints();
        if (!keep) ClearRecords();
    } else if (rects) {
        // A copy from the target into kept at the mark takes the picture after the scene and
        // before the overlay. Cut to the rectangles, it updates kept only where the scene was
        // redrawn.
        InsertCopy(mark, kept, target, all);
        ReplayPartial(*rects, width, height, true);
        RemoveRecord(mark);
        KeepPrints();
        if (!keep) ClearRecords();
    } else {
        InsertCopy(mark, kept, target, all);
        Replay();
        // Replay's prints include the copy at the mark; erasing it keeps prints in step with the
        // frame's own draws.
        m_shownPrints.erase(m_shownPrints.begin() + (std::ptrdiff_t)mark);
    }
    // The kept picture counts only if the frame was shown validly and no copy failed during it.
    m_sceneKept = m_shownValid && m_failedCopies == failed;
    m_keptOverlayStart = mark;
    m_keptSceneHash = m_sceneHash;
    m_keptSurface = kept;
    m_keptTarget = target;
    // True only when the scene was restored from kept and everything succeeded.
    return restore && m_sceneKept;
}

}} // namespace velm::graphics
