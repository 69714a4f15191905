#pragma once
// A sequence of frames shown in the order of a frame map; a still picture has one frame.
#include <vector>

#include "graphics/texture.h"

namespace velm { namespace graphics {

struct CAnimatedTexture {
    struct CFrame {
        CFrame() : Duration(0) {}
        CTexture Texture;
        float Duration;  // milliseconds
    };

    CAnimatedTexture() = default;

    bool IsAnimated() const { return Frames.size() >= 2 && FrameMap.size() >= 2; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    // Frame shown at time (ms), or -1.
    int GetFrameIndex(float time) const;
    const CTexture* GetTexture(float time) const;
    // Start of map entry n: the durations of entries 0 .. n-1.
    float GetFrameTime(unsigned n) const;
    void UpdateAnimTime();

    std::vector<int> FrameMap;
    std::vector<CFrame> Frames;
    float AnimTime = 0;
    bool Once = false;
    int Width = 0, Height = 0;

private:
    // A map entry naming no frame counts for nothing.
    float EntryDuration(int entry) const {
        return entry >= 0 && size_t(entry) < Frames.size() ? Frames[entry].Duration : 0.0f;
    }
};

}} // namespace velm::graphics
