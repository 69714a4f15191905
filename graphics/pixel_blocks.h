#pragma once
// Large pixel buffers (pictures, atlas sheets, read-backs) are kept for the next buffer
// of about their size instead of going back to the system: the heap returns large blocks
// at once, and the first touch of every page of a fresh block costs far more than the
// pixel work done in it (about 7 ms a MiB on the machines the game is tested on). The
// blocks come from malloc, so std::free may free any of them too; it just keeps nothing.
#include <cstddef>
#include <cstdint>

namespace velm { namespace graphics {

// Buffers of at least this many pixels are kept (smaller ones the heap reuses well).
const size_t kKeptPixelBlockMin = 64 * 1024;
// At most this many bytes are kept, the oldest block going first.
const size_t kKeptPixelBytesMax = size_t(24) << 20;

// count pixels (null when count is 0 or memory is short); zeroed when asked.
uint32_t* AllocatePixels(size_t count, bool zeroed);
// Gives back a buffer of (at least) count pixels from AllocatePixels or malloc; null is
// ignored.
void ReleasePixels(uint32_t* pixels, size_t count);
// Frees every kept block.
void TrimPixelBlocks();
size_t GetKeptPixelBytes();

}} // namespace velm::graphics
