#pragma once
// Gathers pre-transformed vertices into as few draw calls as texture and blend
// changes allow.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <vector>

namespace velm { namespace graphics {

class CRenderer;

class CRenderBatch {
public:
    static const unsigned kBufferBytes = 0x1FFFE0;   // 65535 vertices of 32 bytes
    static const int kStages = 2;
    static const int kStageStates = 25;
    static const D3DPRIMITIVETYPE kNoPrimitive = (D3DPRIMITIVETYPE)0x7FFFFFFF;

    explicit CRenderBatch(CRenderer* renderer);

    void SetDevice(IDirect3DDevice7* device);
    void DropDevice();
    void BeginFrame();
    void EndFrame();
    void Flush();
    void SetAdditive(bool additive);
    void SetTexture(int stage, IDirectDrawSurface7* texture);
    void AddTLVertices(D3DPRIMITIVETYPE type, const void* vertices, unsigned count);
    void AddVertices(D3DPRIMITIVETYPE type, const void* data, unsigned count, DWORD format, unsigned size);

    unsigned GetVertexCount() const { return m_vertexCount; }
    const D3DDEVICEDESC7& GetCaps() const { return m_caps; }

    // Triangle-list triangles and draw calls since the frame began.
    static unsigned s_Triangles;
    static unsigned s_DrawCalls;

private:
    struct StageRecord {
        IDirectDrawSurface7* texture;
        DWORD states[kStageStates];
    };

    bool IsStateChanged() const;
    void ApplyStates(bool force);
    void SetStageDefaults();

    CRenderer* m_renderer;
    IDirect3DDevice7* m_device;
    D3DDEVICEDESC7 m_caps;
    bool m_dirty;
    StageRecord m_wanted[kStages];
    StageRecord m_applied[kStages];
    bool m_wantedAdditive, m_appliedAdditive;
    D3DPRIMITIVETYPE m_type;
    DWORD m_format;
    unsigned m_vertexSize;
    unsigned m_vertexCount;
    std::vector<std::uint8_t> m_buffer;
};

}} // namespace velm::graphics
