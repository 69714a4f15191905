/*
 * Keeps a process-wide list of large freed pixel buffers under one mutex and hands them out again
 * before falling back to malloc or calloc. AllocatePixels tries TakeKept for counts of at least
 * kKeptPixelBlockMin. ReleasePixels appends such buffers to the list, oldest first, and frees the
 * oldest ones once the kept byte total passes kKeptPixelBytesMax. Blocks are freed only after the
 * lock is released. TrimPixelBlocks empties the list, and GetKeptPixelBytes reports its byte
 * total.
 */
#include "graphics/pixel_blocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace velm { namespace graphics {

namespace {

struct Block {
    uint32_t* pixels;
    size_t count;
};

// bytes is the sum of count * 4 over blocks; every change to blocks updates it under the mutex.
struct Kept {
    std::mutex mutex;
    std::vector<Block> blocks;  // oldest first
    size_t bytes = 0;
};

Kept& GetKept() {
    static Kept* kept = new Kept;  // outlives static destructors that still drop buffers
    return *kept;
}

// The smallest kept block that holds count pixels without wasting more than its half.
uint32_t* TakeKept(size_t count) {
    Kept& k = GetKept();
    std::lock_guard<std::mutex> lock(k.mutex);
    size_t best = k.blocks.size();
    for (size_t i = 0; i < k.blocks.size(); ++i) {
        const Block& b = k.blocks[i];
        // Example: for count 100000, a kept 150000-pixel block qualifies (75000 <= 100000), but a
        // 250000-pixel one does not (125000 > 100000). Among the blocks that qualify, the smallest
        // wins, and the earliest wins on a tie.
        if (b.count >= count && b.count / 2 <= count && (best == k.blocks.size() || b.count < k.blocks[best].count))
            best = i;
    }
    if (best == k.blocks.size()) return nullptr;
    uint32_t* pixels = k.blocks[best].pixels;
    k.bytes -= k.blocks[best].count * 4;
    k.blocks.erase(k.blocks.begin() + std::ptrdiff_t(best));
    return pixels;
}

} // namespace

uint32_t* AllocatePixels(size_t count, bool zeroed) {
    // The upper bound keeps count * 4 from overflowing size_t.
    if (count == 0 || count > SIZE_MAX / 4) return nullptr;
    if (count >= kKeptPixelBlockMin) {
        if (uint32_t* pixels = TakeKept(count)) {
            // A reused block still holds its last owner's pixels, so it is zeroed by hand here,
            // where calloc below does it itself.
            if (zeroed) std::memset(pixels, 0, count * 4);
            return pixels;
        }
    }
    return static_cast<uint32_t*>(zeroed ? std::calloc(count, 4) : std::malloc(count * 4));
}

void ReleasePixels(uint32_t* pixels, size_t count) {
    if (!pixels) return;
    // A block larger than the whole budget would evict every other block and then itself, so it
    // goes straight to free.
    if (count < kKeptPixelBlockMin || count * 4 > kKeptPixelBytesMax) {
        std::free(pixels);
        return;
    }
    std::vector<uint32_t*> freed;
    {
        Kept& k = GetKept();
        std::lock_guard<std::mutex> lock(k.mutex);
        k.blocks.push_back(Block{pixels, count});
        k.bytes += count * 4;
        size_t drop = 0;
        // The new block is last and fits the budget on its own, so only older blocks are ever
        // dropped here.
        while (k.bytes > kKeptPixelBytesMax) {
            k.bytes -= k.blocks[drop].count * 4;
            freed.push_back(k.blocks[drop++].pixels);
        }
        k.blocks.erase(k.blocks.begin(), k.blocks.begin() + std::ptrdiff_t(drop));
    }
    // Freeing happens outside the lock, so the lock covers only the list updates.
    for (uint32_t* p : freed) std::free(p);
}

void TrimPixelBlocks() {
    std::vector<Block> blocks;
    {
        Kept& k = GetKept();
        std::lock_guard<std::mutex> lock(k.mutex);
        blocks.swap(k.blocks);
        k.bytes = 0;
    }
    for (const Block& b : blocks) std::free(b.pixels);
}

size_t GetKeptPixelBytes() {
    Kept& k = GetKept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return k.bytes;
}

}} // namespace velm::graphics
