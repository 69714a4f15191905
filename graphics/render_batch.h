#pragma once
// Gathers pre-transformed vertices into as few draw calls as texture and blend
// changes allow. A frame's draw calls are kept until its end and sent to the
// device only when the frame differs from the one last shown: an unchanged
// screen costs no device work.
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
    ~CRenderBatch();
    CRenderBatch(const CRenderBatch&) = delete;
    CRenderBatch& operator=(const CRenderBatch&) = delete;

    void SetDevice(IDirect3DDevice7* device);
    void DropDevice();
    void BeginFrame();
    void EndFrame();
    void Flush();
    void SetAdditive(bool additive);
    void SetTexture(int stage, IDirectDrawSurface7* texture);
    void AddTLVertices(D3DPRIMITIVETYPE type, const void* vertices, unsigned count);
    void AddVertices(D3DPRIMITIVETYPE type, const void* data, unsigned count, DWORD format, unsigned size);

    // Copies the rectangle between two surfaces at this point of the frame:
    // after the draw calls before it and before those after it. Like them, it
    // happens when the frame is sent, and only then.
    void AddCopy(IDirectDrawSurface7* target, IDirectDrawSurface7* source, const RECT& area);
    // Grows with every copy that failed when it was sent.
    unsigned GetFailedCopyCount() const { return m_failedCopies; }

    // After EndFrame: whether the frame's draw calls (and the texture pictures
    // they use) differ from those last sent with Replay, or the screen must be
    // drawn again anyway (InvalidateShown).
    bool IsFrameChanged() const;
    // Sends the ended frame's draw calls to the device; the frame counts as shown.
    void Replay();

    // After EndFrame, for a changed frame whose target still holds the frame
    // last shown: the rectangles (target pixels, disjoint) outside which both
    // frames give the same pixels, their draws being the same in the same order.
    // False when the whole frame must be drawn: nothing shown to build on, a
    // texture written since, another target size, or too much changed.
    bool FindDirtyRects(int width, int height, std::vector<RECT>& rects);
    // Sends the draws and copies that touch the rectangles, clipped to them, over
    // what the target holds; the frame counts as shown. With keep, the frame stays
    // gathered for one more Replay (tests compare the two).
    void ReplayPartial(const std::vector<RECT>& rects, int width, int height, bool keep = false);
    // Whether the target has a depth buffer to clip partial replays with (set
    // after SetDevice). Without one each rectangle is drawn in a viewport of its
    // own, which moves the device's sub-pixel arithmetic: a filtered texel may
    // round the other way than in a whole frame.
    void SetDepthMask(bool on);
    bool IsDepthMask() const { return m_depthMask; }
    // The next frame is sent whatever it holds (the screen lost its picture).
    void InvalidateShown() { m_shownValid = false; }

    // Between drawing the scene and what moves over it (the cursor, its
    // glitter): the frame's draws so far are its scene. A frame with a mark can
    // be sent with ReplayOverKeptScene.
    void MarkOverlay();
    bool HasOverlayMark() const { return m_overlayStart != kNoMark; }
    // Sends the ended frame as ReplayPartial (rects given) or Replay (null)
    // would, and keeps in `kept` (a surface of the target's size and format)
    // the picture of the scene alone. When the scene is the one kept and only
    // what lies over it changed, the changed rectangles take the scene from
    // `kept` instead of drawing it again. True when it did so.
    bool ReplayOverKeptScene(const std::vector<RECT>* rects, int width, int height, bool keep,
                             IDirectDrawSurface7* target, IDirectDrawSurface7* kept);
    // After FindDirtyRects: whether a frame sent in part can use or bring up to
    // date the kept picture; when not, drawing it whole keeps it anew.
    bool CanKeepSceneInPart(IDirectDrawSurface7* target, IDirectDrawSurface7* kept) const;
    // What `kept` holds is unknown (a new surface, or a frame sent without it).
    void ForgetKeptScene() { m_sceneKept = false; }

    unsigned GetVertexCount() const { return m_vertexCount; }
    size_t GetRecordedDrawCount() const { return m_records.size(); }
    const D3DDEVICEDESC7& GetCaps() const { return m_caps; }

    // Triangle-list triangles and draw calls since the frame began.
    static unsigned s_Triangles;
    static unsigned s_DrawCalls;

private:
    struct StageRecord {
        IDirectDrawSurface7* texture;
        DWORD states[kStageStates];
    };

    // One gathered draw call with the states it needs, or a copy between
    // surfaces (copyTarget set; surfaces held).
    struct DrawRecord {
        StageRecord stages[kStages];
        bool additive;
        D3DPRIMITIVETYPE type;
        DWORD format;
        unsigned vertexCount;
        size_t offset;   // into m_frameBytes
        IDirectDrawSurface7* copyTarget;
        IDirectDrawSurface7* copySource;
        RECT copyArea;
        std::uint64_t hash;   // of everything above that the draw depends on
        RECT bounds;          // target pixels it may touch
    };
    // What is kept of a shown draw to compare the next frame with.
    struct Print {
        std::uint64_t hash;
        RECT bounds;
    };

    bool IsStateChanged() const;
    void ApplyStates();
    void SetStageDefaults();
    // Brings the device's states to the stages' (all of them when forced).
    void SendStates(const StageRecord* stages, bool additive, bool force);
    void ClearRecords();
    void KeepPrints();
    // Copies the record's area cut to d; false (counted) when the copy failed.
    bool CopyInto(const DrawRecord& r, const RECT& d);
    void SendDraw(const DrawRecord& r);
    void SendVertices(const DrawRecord& r, const void* vertices, unsigned count);
    // Of a list, only the primitives that touch the rectangles.
    void SendDrawTouching(const DrawRecord& r, const std::vector<RECT>& rects);
    void Mix(const void* data, size_t bytes);
    // A copy record at the index (the surfaces held until the record goes).
    void InsertCopy(size_t index, IDirectDrawSurface7* target, IDirectDrawSurface7* source, const RECT& area);
    void RemoveRecord(size_t index);
    enum { KeptNone, KeptRestore, KeptStore };
    int KeptSceneUse(bool inPart, IDirectDrawSurface7* target, IDirectDrawSurface7* kept) const;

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
    StageRecord m_sent[kStages];   // what the device has
    bool m_sentAdditive;
    std::vector<DrawRecord> m_records;   // the frame so far; textures held
    std::vector<std::uint8_t> m_frameBytes;
    std::uint64_t m_frameHash, m_shownHash;
    bool m_shownValid;
    std::vector<Print> m_shownPrints;   // the draws of the frame last shown
    unsigned m_shownWrites = 0;        // texture writes when it was gathered
    unsigned m_frameWrites = 0;
    // Reused while comparing frames.
    std::vector<char> m_matchedOld, m_matchedNew;
    std::vector<RECT> m_scratchRects;
    unsigned m_failedCopies;
    bool m_depthMask = false;
    std::vector<D3DRECT> m_clears;
    std::vector<std::uint8_t> m_subset;

    static const size_t kNoMark = ~(size_t)0;
    size_t m_overlayStart = kNoMark;     // this frame's records before it are its scene
    std::uint64_t m_sceneHash = 0;       // the frame's hash at the mark
    // The scene `m_keptSurface` holds the picture of, for drawing over `m_keptTarget`.
    bool m_sceneKept = false;
    size_t m_keptOverlayStart = kNoMark;
    std::uint64_t m_keptSceneHash = 0;
    IDirectDrawSurface7* m_keptSurface = nullptr;   // compared only, never held
    IDirectDrawSurface7* m_keptTarget = nullptr;
};

}} // namespace velm::graphics
