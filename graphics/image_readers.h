#pragma once
// Image file readers: PNG (libpng), JPEG (libjpeg), GIF and TGA (our own),
// each turning a file into 32-bit ARGB pixels, plus size probing for PNG and JPEG.
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace velm { namespace graphics {

// Pixels of a decoded image, rows from the top, 0xAARRGGBB each.
// Plain record: the caller calls Free once when done.
struct ImageBuffer {
    ImageBuffer() = default;
    void Free();

    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;  // from the standard heap (malloc)
    int format = 3;              // PF_A8R8G8B8
};

// Largest image any reader accepts (pixels), so a forged header cannot ask for gigabytes.
const int64_t kMaxImagePixels = int64_t(1) << 26;

// Reads path (.png, .jpg, .gif, .tga, case-insensitive; no extension tries all four).
// With loadMask, "_name" in the same folder (or "base_") gives the alpha channel.
bool LoadImageFile(const std::wstring& path, bool loadMask, ImageBuffer* out);
// Size without decoding; PNG and JPEG only.
bool GetImageFileSize(const std::wstring& path, int* width, int* height);

bool LoadPngFile(const std::wstring& path, ImageBuffer* out);
bool LoadJpegFile(const std::wstring& path, ImageBuffer* out);
bool LoadGifFile(ImageBuffer* out, const std::wstring& path);
bool LoadTgaFile(const std::wstring& path, ImageBuffer* out);
bool GetPngFileSize(const std::wstring& path, int* width, int* height);
bool GetJpegFileSize(const std::wstring& path, int* width, int* height);

// One GIF data sub-block: its length byte, then that many bytes into buffer.
// Returns the length, 0 at a terminator or at the end of the file.
int ReadGifSubBlock(FILE* file, unsigned char buffer[256]);
// libjpeg's error exit for our readers: keeps the message and jumps back.
void JpegErrorExit(j_common_ptr info);

}} // namespace velm::graphics
