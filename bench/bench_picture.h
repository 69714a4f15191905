#pragma once
// Shared by the benchmarks that cut a picture: a test picture of gradients as large
// as the catalogue's as a surface, and the constants to cut it with.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/settings.h"
#include "graphics/resource_manager.h"

namespace bench {

// The size of the catalogue's pictures (tools/picture_gen/picture_common.py).
const int kPictureWidth = 800, kPictureHeight = 600;

// A tab template and light for when the checkout's constants are not at hand.
const char* const kFallbackConstants =
    "<?xml version=\"1.0\"?><Constants>"
    "<puzzle_piece max_piece_amount=\"1000\" min_side_size=\"10\"/>"
    "<curve_coefficient size_increase_power=\"0.1\" skew_power=\"0.4\">"
    "<point x=\"0.22\" y=\"0.0\"/><point x=\"0.44\" y=\"-0.02\"/><point x=\"0.40\" y=\"0.08\"/>"
    "<point x=\"0.30\" y=\"0.19\"/><point x=\"0.35\" y=\"0.29\"/><point x=\"0.50\" y=\"0.29\"/>"
    "<point x=\"0.65\" y=\"0.29\"/><point x=\"0.70\" y=\"0.19\"/><point x=\"0.60\" y=\"0.08\"/>"
    "<point x=\"0.56\" y=\"-0.02\"/><point x=\"0.78\" y=\"0.0\"/></curve_coefficient>"
    "<draw shadow_size=\"4\"><small min=\"0\" max=\"100000\">"
    "<blur radius=\"1\" vector=\"1 1\" k=\"0.8\" color=\"#255 255 250 235\"/>"
    "<blur radius=\"1\" vector=\"-1 -1\" k=\"-0.8\" color=\"#255 255 255 255\"/>"
    "</small></draw></Constants>";

// Loads data\properties\constants.xml (run from the checkout); without it, and
// when fallback is true, the built-in constants. True when the checkout's were read.
inline bool LoadConstants(velm::core::CSettings& constants, bool fallback) {
    if (constants.LoadXml(L"data\\properties\\constants.xml")) return true;
    if (fallback) {
        constants.~CSettings();
        new (&constants) velm::core::CSettings();
        constants.ParseXml(kFallbackConstants, int(std::strlen(kFallbackConstants)));
    }
    return false;
}

inline std::vector<std::uint32_t> Picture(int w, int h) {
    std::vector<std::uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = 0xFF000000u | (std::uint32_t((x * 3) & 0xFF) << 16) |
                                   (std::uint32_t((y * 5 + x / 7) & 0xFF) << 8) | std::uint32_t((x ^ y) & 0xFF);
    return p;
}

// The picture as a surface of the manager, held once, its pixels on the device
// alone as a loaded picture's are; null when no surface could be made.
inline velm::graphics::CSurface* MakePictureSurface(velm::core::CResourceManager& manager, int w, int h) {
    velm::graphics::CSurface* picture =
        manager.CreateSurface(w, h, velm::graphics::CSurface::PF_A8R8G8B8, false);
    if (!picture) return nullptr;
    picture->AddUse();
    std::vector<std::uint32_t> pixels = Picture(w, h);
    picture->CreateBuffer();
    std::memcpy(picture->GetBuffer(), pixels.data(), pixels.size() * 4);
    picture->CommitBits();
    picture->DropBuffer();
    return picture;
}

} // namespace bench
