/*
 * Maps a time in milliseconds to a frame by walking the frame map and taking off each entry's
 * frame duration until the time runs out. AnimTime is the sum of the durations of all map entries.
 * UpdateAnimTime must refresh it after the map or the durations change, because GetFrameIndex
 * wraps or clamps by it.
 */
#include "graphics/animated_texture.h"

#include <cmath>

namespace velm { namespace graphics {

int CAnimatedTexture::GetFrameIndex(float time) const {
    const int frames = int(Frames.size());
    if (frames == 0) return -1;
    if (frames == 1) return 0;
    auto valid = [frames](int e) { return e >= 0 && e < frames ? e : -1; };
    if (FrameMap.empty()) return -1;
    if (FrameMap.size() == 1) return valid(FrameMap[0]);
    float t = time;
    // A looping animation wraps the time: with AnimTime 300, time 700 becomes 100. A once-only
    // animation past its end holds the last map entry.
    if (!Once) {
        // An all-zero map has no length to wrap by.
        if (AnimTime > 0) t = t - std::floor(t / AnimTime) * AnimTime;
        else t = 0;
    } else if (t >= AnimTime) {
        return valid(FrameMap.back());
    }
    for (int entry : FrameMap) {
        if (valid(entry) < 0) continue;
        t -= Frames[entry].Duration;
        // The small tolerance gives a time that lands exactly on a frame boundary to the earlier
        // entry: with durations 100 and 100, time 100 shows the first entry.
        if (t <= 0.0001f) return entry;
    }
    return -1;
}

const CTexture* CAnimatedTexture::GetTexture(float time) const {
    int i = GetFrameIndex(time);
    return i < 0 ? nullptr : &Frames[i].Texture;
}

float CAnimatedTexture::GetFrameTime(unsigned n) const {
    if (n >= FrameMap.size()) return 0;
    float sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += EntryDuration(FrameMap[i]);
    return sum;
}

void CAnimatedTexture::UpdateAnimTime() {
    if (Frames.empty()) return;
    float sum = 0;
    for (int e : FrameMap) sum += EntryDuration(e);
    AnimTime = sum;
}

}} // namespace velm::graphics
