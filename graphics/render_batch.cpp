#include "graphics/render_batch.h"

#include <cstring>

#include "graphics/renderer.h"
#include "graphics/surface.h"
#include "misc/hash.h"

namespace velm { namespace graphics {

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
const unsigned kLeastVertices[7] = { 1, 1, 2, 2, 3, 3, 3 };

unsigned PerPrimitive(D3DPRIMITIVETYPE type) { return type >= 1 && type <= 6 ? kVerticesPerPrimitive[type] : 1; }
unsigned LeastVertices(D3DPRIMITIVETYPE type) { return type >= 1 && type <= 6 ? kLeastVertices[type] : 1; }

bool IsMipmapped(IDirectDrawSurface7* texture) {
    if (!texture) return false;
    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof(caps));
    return SUCCEEDED(texture->GetCaps(&caps)) && (caps.dwCaps & DDSCAPS_MIPMAP) != 0;
}

} // namespace

CRenderBatch::CRenderBatch(CRenderer* renderer)
    : m_renderer(renderer), m_device(nullptr), m_dirty(false), m_wantedAdditive(false), m_appliedAdditive(false),
      m_type(kNoPrimitive), m_format(0), m_vertexSize(sizeof(TLVertex)), m_vertexCount(0),
      m_buffer(kBufferBytes), m_sentAdditive(false), m_frameHash(0), m_shownHash(0), m_shownValid(false),
      m_failedCopies(0) {
    std::memset(&m_caps, 0, sizeof(m_caps));
    std::memset(m_wanted, 0, sizeof(m_wanted));
    std::memset(m_applied, 0, sizeof(m_applied));
    std::memset(m_sent, 0, sizeof(m_sent));
    SetStageDefaults();
}

CRenderBatch::~CRenderBatch() { ClearRecords(); }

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
    m_frameBytes.clear();
}

void CRenderBatch::Mix(const void* data, size_t bytes) { m_frameHash = misc::FnvMix(m_frameHash, data, bytes); }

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
    SendStates(m_applied, m_appliedAdditive, true);
}

void CRenderBatch::DropDevice() {
    m_device = nullptr;
    m_vertexCount = 0;
    m_type = kNoPrimitive;
    ClearRecords();
    m_shownValid = false;
    for (int stage = 0; stage < kStages; ++stage)
        m_wanted[stage].texture = m_applied[stage].texture = m_sent[stage].texture = nullptr;
}

void CRenderBatch::BeginFrame() {
    ClearRecords();
    m_frameHash = misc::kFnvBasis;
    for (int stage = 0; stage < kStages; ++stage) m_wanted[stage].texture = nullptr;
    ApplyStates();
    m_vertexCount = 0;
    m_type = kNoPrimitive;
    s_Triangles = 0;
    s_DrawCalls = 0;
}

void CRenderBatch::EndFrame() {
    Flush();
    for (int stage = 0; stage < kStages; ++stage) m_wanted[stage].texture = nullptr;
    ApplyStates();
    // A texture written since (same surface, new picture) changes the frame too.
    const unsigned writes = GetSurfaceWriteCount();
    Mix(&writes, sizeof(writes));
}

bool CRenderBatch::IsFrameChanged() const { return !m_shownValid || m_frameHash != m_shownHash; }

void CRenderBatch::Replay() {
    bool copied = true;
    if (m_device) {
        for (const DrawRecord& r : m_records) {
            if (r.copyTarget) {
                RECT area = r.copyArea;
                if (FAILED(r.copyTarget->Blt(&area, r.copySource, &area, DDBLT_WAIT, nullptr))) {
                    ++m_failedCopies;
                    copied = false;
                }
                continue;
            }
            SendStates(r.stages, r.additive, false);
            HRESULT hr = m_device->DrawPrimitive(r.type, r.format, m_frameBytes.data() + r.offset, r.vertexCount, 0);
            m_renderer->CheckResult(hr, L"DrawPrimitiveUP", 30);
        }
        // Unbound at the end, so that textures can go between frames.
        SendStates(m_applied, m_appliedAdditive, false);
    }
    ClearRecords();
    m_shownHash = m_frameHash;
    // A frame whose copies failed is not one to be repeated.
    m_shownValid = m_device != nullptr && copied;
}

void CRenderBatch::AddCopy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const RECT& area) {
    if (!target || !source) return;
    Flush();
    DrawRecord r;
    std::memset(&r, 0, sizeof(r));
    r.copyTarget = target;
    r.copySource = source;
    r.copyArea = area;
    target->AddRef();
    source->AddRef();
    m_records.push_back(r);
    const std::uint64_t head[3] = {0xC0B1ull, (std::uint64_t)(std::uintptr_t)target,
                                   (std::uint64_t)(std::uintptr_t)source};
    Mix(head, sizeof(head));
    const std::int32_t rect[4] = {area.left, area.top, area.right, area.bottom};
    Mix(rect, sizeof(rect));
}

void CRenderBatch::Flush() {
    if (m_vertexCount == 0) return;
    if (m_type == D3DPT_TRIANGLELIST) {
        s_Triangles += m_vertexCount / 3;
        ++s_DrawCalls;
    }
    DrawRecord r;
    std::memset(&r, 0, sizeof(r));
    std::memcpy(r.stages, m_applied, sizeof(r.stages));
    r.additive = m_appliedAdditive;
    r.type = m_type;
    r.format = m_format;
    r.vertexCount = m_vertexCount;
    r.offset = m_frameBytes.size();
    const size_t bytes = (size_t)m_vertexCount * m_vertexSize;
    m_frameBytes.insert(m_frameBytes.end(), m_buffer.begin(), m_buffer.begin() + bytes);
    for (const StageRecord& stage : r.stages)
        if (stage.texture) stage.texture->AddRef();
    m_records.push_back(r);
    Mix(r.stages, sizeof(r.stages));
    const std::uint32_t head[4] = {(std::uint32_t)r.additive, (std::uint32_t)r.type, (std::uint32_t)r.format,
                                   (std::uint32_t)r.vertexCount};
    Mix(head, sizeof(head));
    Mix(m_buffer.data(), bytes);
    m_vertexCount = 0;
}

void CRenderBatch::SetAdditive(bool additive) {
    if (additive != m_wantedAdditive) {
        m_wantedAdditive = additive;
        m_dirty = true;
    }
}

void CRenderBatch::SetTexture(int stage, IDirectDrawSurface7* texture) {
    if (stage < 0 || stage >= kStages) return;
    StageRecord& r = m_wanted[stage];
    if (texture == r.texture) return;
    DWORD filter = D3DTFP_NONE;
    if (IsMipmapped(texture) && (m_caps.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEARMIPLINEAR))
        filter = D3DTFP_LINEAR;
    r.states[D3DTSS_MIPFILTER] = filter;
    r.texture = texture;
    m_dirty = true;
}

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
    if (size == 0 || size > kBufferBytes) return;
    if ((m_dirty && IsStateChanged()) || type != m_type || format != m_format || size != m_vertexSize) {
        Flush();
        ApplyStates();
        m_type = type;
        m_format = format;
        m_vertexSize = size;
    }
    const std::uint8_t* from = static_cast<const std::uint8_t*>(data);
    const unsigned capacity = kBufferBytes / size;
    while (count > capacity - m_vertexCount) {
        unsigned take = capacity - m_vertexCount;
        take -= take % PerPrimitive(type);
        if (take < LeastVertices(type)) take = 0;
        std::memcpy(&m_buffer[(size_t)m_vertexCount * size], from, (size_t)take * size);
        m_vertexCount += take;
        from += (size_t)take * size;
        count -= take;
        Flush();
    }
    std::memcpy(&m_buffer[(size_t)m_vertexCount * size], from, (size_t)count * size);
    m_vertexCount += count;
    m_dirty = false;
}

}} // namespace velm::graphics
