// Large pixel buffers kept for reuse: what comes back, what is cleared, what is let go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/image_readers.h"
#include "graphics/pixel_blocks.h"
#include "graphics/surface.h"

using namespace velm::graphics;

namespace {

const size_t kLarge = 1024 * 768;

struct PixelBlocks : ::testing::Test {
    void SetUp() override { TrimPixelBlocks(); }
    void TearDown() override { TrimPixelBlocks(); }
};

} // namespace

TEST_F(PixelBlocks, LargeBlocksComeBackForTheNextBufferOfTheirSize) {
    uint32_t* first = AllocatePixels(kLarge, false);
    ASSERT_NE(first, nullptr);
    ReleasePixels(first, kLarge);
    EXPECT_EQ(GetKeptPixelBytes(), kLarge * 4);
    // A much smaller buffer does not pin the large block; one of about its size takes it.
    uint32_t* small = AllocatePixels(kLarge / 3, false);
    EXPECT_NE(small, first);
    ReleasePixels(small, kLarge / 3);
    uint32_t* again = AllocatePixels(kLarge - 100, false);
    EXPECT_EQ(again, first);
    ReleasePixels(again, kLarge - 100);

    // Small buffers go straight back to the heap.
    TrimPixelBlocks();
    ReleasePixels(AllocatePixels(kKeptPixelBlockMin - 1, false), kKeptPixelBlockMin - 1);
    EXPECT_EQ(GetKeptPixelBytes(), 0u);
    ReleasePixels(nullptr, kLarge);
    EXPECT_EQ(AllocatePixels(0, true), nullptr);
}

TEST_F(PixelBlocks, KeepsNoMoreThanItsBoundOldestGoingFirst) {
    const size_t count = kKeptPixelBytesMax / 4 / 3;  // three fit, a fourth pushes the first out
    std::vector<uint32_t*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(AllocatePixels(count, false));
    for (uint32_t* b : blocks) ReleasePixels(b, count);
    EXPECT_EQ(GetKeptPixelBytes(), 3 * count * 4);
    std::vector<uint32_t*> back;
    for (int i = 0; i < 3; ++i) back.push_back(AllocatePixels(count, false));
    for (uint32_t* b : back) EXPECT_NE(b, blocks[0]);
    for (uint32_t* b : back) ReleasePixels(b, count);
    // A block larger than the bound is never kept.
    const size_t huge = kKeptPixelBytesMax / 4 + 1;
    ReleasePixels(AllocatePixels(huge, false), huge);
    EXPECT_LE(GetKeptPixelBytes(), kKeptPixelBytesMax);
}

TEST_F(PixelBlocks, ReusedBuffersOfSurfacesAndImagesStartClearedWhenAsked) {
    // A surface's buffer is all transparent even when it reuses the pixels another one let go.
    CSurface used(1024, 768, CSurface::PF_A8R8G8B8, 0);
    used.CreateBuffer();
    ASSERT_TRUE(used.HasBuffer());
    std::memset(used.GetBuffer(), 0xAB, kLarge * 4);
    const uint32_t* was = used.GetBuffer();
    used.DropBuffer();
    CSurface fresh(1024, 768, CSurface::PF_A8R8G8B8, 0);
    fresh.CreateBuffer();
    ASSERT_EQ(fresh.GetBuffer(), was);
    std::vector<uint32_t> zeros(kLarge, 0u);
    EXPECT_EQ(std::memcmp(fresh.GetBuffer(), zeros.data(), kLarge * 4), 0);

    // A decoded image's pixels are kept when it is freed, and a detached buffer can still go
    // through free.
    ImageBuffer image;
    image.width = 1024;
    image.height = 768;
    image.pixels = fresh.DetachBuffer();
    image.Free();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(GetKeptPixelBytes(), kLarge * 4);
    uint32_t* raw = AllocatePixels(kLarge, true);
    EXPECT_EQ(raw, was);
    std::free(raw);
}
