#pragma once
// Where the images of cut pieces live on the device: each in a surface of its own, or
// packed as tiles into a few shared surfaces (fewer surfaces, less memory, fewer
// texture changes when a thousand pieces are drawn).
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

namespace velm { namespace core { class CResourceManager; } }

namespace kesta {

class CPieceImageStore {
public:
    virtual ~CPieceImageStore() {}
    // Puts width x height pixels (0xAARRGGBB, rows from the top) on a surface and gives
    // the tile's top-left corner in it; null when no surface can be made. With
    // keepPixels the surface keeps the pixels in its memory buffer.
    virtual velm::graphics::CSurface* Place(const uint32_t* pixels, int width, int height, bool keepPixels, int& x,
                                            int& y) = 0;
    // Uploads whatever was placed and is not on the device yet.
    virtual void Commit() {}
};

// One surface per image, uploaded at once.
class CSurfacePerImage : public CPieceImageStore {
public:
    CSurfacePerImage(velm::core::CResourceManager& resources, int format) : m_resources(resources), m_format(format) {}
    velm::graphics::CSurface* Place(const uint32_t* pixels, int width, int height, bool keepPixels, int& x,
                                    int& y) override;

private:
    velm::core::CResourceManager& m_resources;
    int m_format;
};

// Images packed into shared square surfaces of `side` pixels, one pixel apart (filtering
// never blends two pieces), each as low as the images below it let it lie (images of
// many heights leave little room unused). Images with a transparent border (0 pixels)
// go to sheets of their own where they overlap in their borders: only zeros fall on
// zeros, and each image still has a transparent pixel around what it shows. Surfaces of images that keep their pixels are
// kept apart from the others. The others have no memory buffer: their images wait in a
// small queue and are written into the locked surface at Commit (or when the queue is
// full), so no sheet is held twice. An image larger than a sheet gets a surface of its own.
class CPieceAtlas : public CPieceImageStore {
public:
    CPieceAtlas(velm::core::CResourceManager& resources, int format, int side = 1024);
    // Uploads and lets go of the open sheets.
    ~CPieceAtlas() override;
    CPieceAtlas(const CPieceAtlas&) = delete;
    CPieceAtlas& operator=(const CPieceAtlas&) = delete;

    velm::graphics::CSurface* Place(const uint32_t* pixels, int width, int height, bool keepPixels, int& x,
                                    int& y) override;
    void Commit() override;
    // done of total pieces are placed: a sheet opened from now on is no higher than the
    // images still to come need, judged by those of its kind placed so far (the first
    // sheet of each kind, with nothing to judge by, is square).
    void ExpectPieces(int done, int total) {
        m_done = done;
        m_total = total;
    }
    // Surfaces made so far (sheets and images of their own).
    int GetSurfaceCount() const { return m_surfaces; }
    // Pixels of the images placed so far, and of the surfaces made for them.
    long long GetPlacedPixels() const { return m_placed; }
    long long GetSurfacePixels() const { return m_surfacePixels; }

private:
    // The lowest free row of each run of columns, left to right, covering the sheet.
    struct Span {
        int x, width, y;
    };
    // An image waiting to be written into its sheet; its pixels lie in the sheet's queue.
    struct Pending {
        int x, y, width, height;
        size_t at;
    };
    struct Sheet {
        velm::graphics::CSurface* surface = nullptr;
        std::vector<Span> skyline;
        bool dirty = false;        // a sheet with a buffer: placed since its last upload
        bool cleared = false;      // a sheet without one: its surface was made transparent
        std::vector<Pending> pending;
        std::vector<uint32_t> queue;
        // Each image takes its rectangle less this much on each side; it has twice this
        // many transparent rings.
        int inset = 0;
        int height = 0;  // the surface's; its width is the atlas's side
        // Of every image placed in sheets of this kind: the pixels they claim, the tallest.
        long long footprint = 0;
        int tallest = 0;
    };
    void Close(Sheet& sheet, bool keepPixels);
    // Writes the queued images of a sheet without a buffer into its surface.
    void Flush(Sheet& sheet);
    // Where a width x height image lies lowest in the sheet; false when it does not fit.
    bool FindPlace(const Sheet& sheet, int width, int height, int& x, int& y) const;
    void Occupy(Sheet& sheet, int x, int y, int width, int height) const;

    velm::core::CResourceManager& m_resources;
    int m_format;
    int m_side;
    int m_surfaces = 0;
    long long m_placed = 0, m_surfacePixels = 0;
    int m_done = 0, m_total = 0;
    enum { Plain, Kept, Bordered };
    Sheet m_sheets[3];
};

} // namespace kesta
