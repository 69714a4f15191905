/*
 * Decodes PNG (through libpng), JPEG (through libjpeg), GIF (an own LZW decoder) and TGA files
 * into ImageBuffer arrays of 0xAARRGGBB words, and probes PNG and JPEG sizes from their headers.
 * Each Load*File reader opens its file through OpenRead and lets a FileCloser close it on every
 * return. It logs a warning through LogBroken when an opened file cannot be decoded; the size
 * probes do not log. The two library decoders leave by longjmp on error, so their cleanup sits in
 * a setjmp branch and what it frees is held in volatile locals. LoadImageFile tries the extensions
 * in turn, then can merge a second image into the alpha channel.
 */
#include "graphics/image_readers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include <windows.h>

#include <jerror.h>
#include <png.h>

#include "core/log_client.h"
#include "graphics/pixel_blocks.h"
#include "misc/utils.h"

namespace velm { namespace graphics {

void ImageBuffer::Free() {
    // Passes the pixel count (0 when either side is not positive) to ReleasePixels, then nulls the
    // pointer so the buffer no longer refers to released memory.
    ReleasePixels(pixels, width > 0 && height > 0 ? size_t(width) * size_t(height) : 0);
    pixels = nullptr;
}

namespace {

// A file that opened but could not be decoded is worth a record: a missing one is
// normal (extension probing tries up to four names).
void LogBroken(const std::wstring& path, const char* reason) {
    // %ls takes the wide path and %hs the narrow reason string.
    core::GetGraphicsLog().LogFormat(core::CLogClient::Warning, L"Cannot decode image '%ls': %hs",
                                     path.c_str(), reason);
}

uint32_t* AllocPixels(int64_t width, int64_t height) {
    // The product is formed in int64_t before the limit test, so e.g. 65535 x 65535 (the largest
    // 16-bit TGA or GIF sides) is about 4.3e9 and fails instead of wrapping; 8192 x 8192 equals
    // kMaxImagePixels and passes.
    if (width <= 0 || height <= 0 || width * height > kMaxImagePixels) return nullptr;
    return AllocatePixels(size_t(width * height), false);
}

// Closes the file when the reader's scope ends, whatever path it returns by; a null FILE from a
// failed open is allowed.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

FILE* OpenRead(const std::wstring& path) {
    // Returns null without opening when misc::CheckPlainFile rejects the path; otherwise opens for
    // binary reading with the wide-character name.
    return misc::CheckPlainFile(path, L"image reader") ? _wfopen(path.c_str(), L"rb") : nullptr;
}

// ---------------------------------------------------------------- PNG

struct PngContext {
    FILE* file;
    // Null until the first error; PngError keeps only the first message.
    const char* error;
    // Storage that error points into when the text came from libpng.
    char message[128];
};

void PngRead(png_structp png, png_bytep data, png_size_t length) {
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    // A short read is turned into png_error, which calls PngError and so reaches the longjmp in
    // DecodePng.
    if (std::fread(data, 1, length, ctx->file) != length) png_error(png, "file ends early");
}

void PngError(png_structp png, png_const_charp message) {
    PngContext* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    // The io pointer is only set by png_set_read_fn in DecodePng, hence the null check.
    if (ctx && !ctx->error) {
        std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "libpng error");
        ctx->error = ctx->message;
    }
    // png_longjmp does not return; it lands in the setjmp branch of DecodePng.
    png_longjmp(png, 1);
}

// Swallows warnings; only errors end a decode.
void PngWarning(png_structp, png_const_charp) {}

// Only plain locals here: libpng leaves by longjmp.
bool DecodePng(FILE* file, bool sizeOnly, ImageBuffer* out, int* width, int* height, const char** error) {
    // ctx outlives every libpng call here, since both the error pointer and the io pointer refer
    // to it.
    PngContext ctx = {file, nullptr, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png) {
        *error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "out of memory";
        return false;
    }
    // volatile so that values assigned after setjmp are still seen in the error branch; both start
    // null so an early error frees nothing.
    uint32_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    // Second return of setjmp, reached from PngError or the explicit png_longjmp calls below:
    // frees whatever was allocated so far and destroys the libpng structures.
    if (setjmp(png_jmpbuf(png))) {
        std::free(pixels);
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        // ctx.message dies with this frame, so the text is copied into a thread-local buffer; the
        // pointer stays valid until the next PNG failure on the same thread.
        static thread_local char kept[128];
        std::snprintf(kept, sizeof kept, "%s", ctx.error ? ctx.error : "libpng error");
        *error = kept;
        return false;
    }
    png_set_read_fn(png, &ctx, PngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    // Size probes stop after png_read_info, before any pixel is decoded.
    if (sizeOnly) {
        *width = int(w);
        *height = int(h);
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    // Together these transforms reduce every PNG colour type to 8-bit samples in four bytes per
    // pixel, blue first and alpha (or the 0xFF filler) last, which in memory is one little-endian
    // 0xAARRGGBB word.
    png_set_expand(png);
    png_set_strip_16(png);  // 16-bit samples down to 8
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);  // all passes land in the full image
    png_read_update_info(png, info);
    // The row pointers below assume each row is exactly width x 4 bytes, so this is checked after
    // the transforms; e.g. a 100-pixel row must report 400.
    if (png_get_rowbytes(png, info) != png_size_t(w) * 4) {
        ctx.error = "unexpected pixel layout";
        png_longjmp(png, 1);
    }
    pixels = AllocPixels(w, h);
    // At least one pointer is requested, so a zero height never asks malloc for zero bytes.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (h ? h : 1)));
    // A zero side, a pixel count over kMaxImagePixels or a failed allocation all end here as image
    // too large.
    if (!pixels || !rows) {
        ctx.error = "image too large";
        png_longjmp(png, 1);
    }
    // Row i points i x w words into the single pixel block, so libpng writes straight into the
    // final top-down layout.
    for (png_uint_32 i = 0; i < h; ++i) rows[i] = reinterpret_cast<png_bytep>(pixels + size_t(i) * w);
    png_read_image(png, rows);
    // An error while reading past the image data still takes the longjmp path and discards the
    // pixels.
    png_read_end(png, nullptr);
    // Success cleanup happens here, outside the setjmp branch, and the pixels pass to out.
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    out->width = int(w);
    out->height = int(h);
    out->pixels = pixels;
    return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // Filled by format_message in JpegErrorExit before the jump.
    char message[JMSG_LENGTH_MAX];
    // Set by JpegEmit when libjpeg reports the premature-end warning.
    bool truncated;
    // kept here, not in registers, for the way back from longjmp
    char* out;
    const char** error;
};

// Replaces libjpeg's message output: negative levels are warnings and are counted as the default
// handler counts them, other levels (trace messages) are dropped.
void JpegEmit(j_common_ptr info, int level) {
    // The premature-end warning means the picture would be padded with grey: refuse it.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(info->err)->truncated = true;
    if (level < 0) info->err->num_warnings++;
}

bool DecodeJpeg(FILE* file, bool sizeOnly, ImageBuffer* out, int* width, int* height, const char** error,
                char* message) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    // Zeroing clears truncated and message, so an empty message falls back to the generic text
    // below.
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.mgr);
    // Replacing error_exit keeps libjpeg's default, which ends the process, from running; its
    // longjmp lands in the setjmp branch below.
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmit;
    err.out = message;
    err.error = error;
    uint32_t* volatile pixels = nullptr;
    // Error branch: frees the pixels if any were taken, destroys the decompressor and copies
    // libjpeg's text into the caller's buffer through the pointers kept in err.
    if (setjmp(err.jump)) {
        std::free(pixels);
        jpeg_destroy_decompress(&cinfo);
        std::snprintf(err.out, JMSG_LENGTH_MAX, "%s", err.message[0] ? err.message : "libjpeg error");
        *err.error = err.out;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    // TRUE demands an image, so a tables-only stream raises an error through JpegErrorExit.
    jpeg_read_header(&cinfo, TRUE);
    if (sizeOnly) {
        // Fills output_width and output_height from the header without starting decompression.
        jpeg_calc_output_dimensions(&cinfo);
        *width = int(cinfo.output_width);
        *height = int(cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // Greyscale pictures are widened to RGB by the library; CMYK has no RGB conversion.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        *error = "CMYK pictures are not supported";
        return false;
    }
    // Straight into the 0xAARRGGBB rows (blue, green, red, 255 in memory), grey or colour.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const JDIMENSION w = cinfo.output_width, h = cinfo.output_height;
    // The row layout below needs four bytes per pixel; any other component count is refused before
    // allocation.
    if (cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        *error = "unsupported colour components";
        return false;
    }
    pixels = AllocPixels(w, h);
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        *error = "image too large";
        return false;
    }
    // Reads up to 8 scanlines per call, each row pointer aimed at its place in the pixel block;
    // e.g. with h = 20 the calls ask for 8, 8 and 4.
    while (cinfo.output_scanline < h) {
        JSAMPROW rows[8];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(8, h - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(pixels + size_t(first + i) * w);
        // A call that returns no lines would otherwise loop for ever; the short image is caught
        // below.
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) break;
        // The truncation warning comes through JpegEmit during the read, so the loop stops at once
        // instead of filling the padded rows.
        if (err.truncated) break;
    }
    // Either case frees the pixels, so a partly read image is never returned.
    if (err.truncated || cinfo.output_scanline < h) {
        std::free(pixels);
        jpeg_destroy_decompress(&cinfo);
        *error = "file ends early";
        return false;
    }
    // Reached only after all h lines, as jpeg_finish_decompress requires.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->width = int(w);
    out->height = int(h);
    out->pixels = pixels;
    return true;
}

// ---------------------------------------------------------------- paths

struct SplitPath {
    std::wstring base, ext, folder, name;
};

// Splits at the last separator and the last dot after it; e.g. gfx\a.b\pic.PNG gives folder
// gfx\a.b\, name pic, base gfx\a.b\pic and ext .PNG, while a path whose only dot is in a folder
// name gets no extension.
SplitPath Split(const std::wstring& path) {
    SplitPath s;
    size_t sep = path.find_last_of(L"/\\");
    size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep)) {
        s.ext = path.substr(dot);
        s.base = path.substr(0, dot);
    } else {
        s.base = path;
    }
    if (sep == std::wstring::npos) {
        s.name = s.base;
    } else {
        s.folder = s.base.substr(0, sep + 1);
        s.name = s.base.substr(sep + 1);
    }
    return s;
}

// Case-insensitive exact match through towlower; lengths must agree, so .jpeg does not match .jpg.
bool SameExt(const std::wstring& a, const wchar_t* b) {
    size_t n = std::wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// An empty extension matches every reader, which is how a path without one tries all four.
bool Uses(const std::wstring& ext, const wchar_t* own) { return ext.empty() || SameExt(ext, own); }

} // namespace

// ---------------------------------------------------------------- public

bool LoadPngFile(const std::wstring& path, ImageBuffer* out) {
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    const char* error = nullptr;
    if (DecodePng(f.f, false, out, nullptr, nullptr, &error)) return true;
    LogBroken(path, error);
    return false;
}

bool GetPngFileSize(const std::wstring& path, int* width, int* height) {
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    const char* error = nullptr;
    int w = 0, h = 0;
    if (!DecodePng(f.f, true, nullptr, &w, &h, &error)) return false;
    *width = w;
    *height = h;
    return true;
}

void JpegErrorExit(j_common_ptr info) {
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

bool LoadJpegFile(const std::wstring& path, ImageBuffer* out) {
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    const char* error = nullptr;
    char message[JMSG_LENGTH_MAX] = {};
    if (DecodeJpeg(f.f, false, out, nullptr, nullptr, &error, message)) return true;
    LogBroken(path, error);
    return false;
}

bool GetJpegFileSize(const std::wstring& path, int* width, int* height) {
    *width = 0;
    *height = 0;
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    const char* error = nullptr;
    char message[JMSG_LENGTH_MAX] = {};
    return DecodeJpeg(f.f, true, nullptr, width, height, &error, message);
}

int ReadGifSubBlock(FILE* file, unsigned char buffer[256]) {
    // EOF and a zero terminator both give 0; a block cut short returns fewer bytes than its length
    // byte said, at most 255.
    int n = std::fgetc(file);
    if (n == EOF || n == 0) return 0;
    size_t got = std::fread(buffer, 1, size_t(n), file);
    return int(got);
}

namespace {

// Little-endian 16-bit field, the byte order GIF uses.
bool ReadU16(FILE* f, unsigned* v) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    *v = b[0] | (unsigned(b[1]) << 8);
    return true;
}

// Bit reader over the image's data sub-blocks, least significant bit first.
struct GifBits {
    FILE* file;
    unsigned char block[256];
    // length and pos index the current sub-block; bits holds count unused bits, lowest first.
    int length = 0, pos = 0;
    uint32_t bits = 0;
    int count = 0;
    // Set once the terminator or end of file is met, so later calls fail without reading further.
    bool ended = false;

    // Tops up the accumulator a byte at a time until it holds size bits, then takes the low size
    // bits; with codes of at most 12 bits count stays below 20, well inside 32 bits.
    bool Next(int size, int* code) {
        while (count < size) {
            if (pos >= length) {
                if (ended) return false;
                length = ReadGifSubBlock(file, block);
                pos = 0;
                if (length == 0) {
                    ended = true;
                    return false;
                }
            }
            bits |= uint32_t(block[pos++]) << count;
            count += 8;
        }
        *code = int(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        return true;
    }
};

// The output takes its size from the first image descriptor, not from the logical screen; returns
// null on success or a static reason string.
const char* DecodeGif(FILE* f, ImageBuffer* out) {
    unsigned char sig[6];
    if (std::fread(sig, 1, 6, f) != 6 || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
        return "not a GIF file";
    unsigned screenW, screenH;
    unsigned char lsd[3];
    if (!ReadU16(f, &screenW) || !ReadU16(f, &screenH) || std::fread(lsd, 1, 3, f) != 3) return "file ends early";
    // Indexes beyond the table (or without one) read as opaque black.
    uint32_t global[256], local[256];
    for (int i = 0; i < 256; ++i) global[i] = local[i] = 0xFF000000u;
    // The low three bits of a packed byte give 2^(n+1) entries, e.g. 0xF7 gives 256 and 0x80 gives
    // 2; each entry becomes an opaque 0xFFRRGGBB word.
    auto readTable = [f](uint32_t* table, int packed) {
        int entries = 1 << ((packed & 7) + 1);
        for (int i = 0; i < entries; ++i) {
            unsigned char rgb[3];
            if (std::fread(rgb, 1, 3, f) != 3) return false;
            table[i] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
        }
        return true;
    };
    // The high bit of the first packed byte gates the global table.
    if ((lsd[0] & 0x80) && !readTable(global, lsd[0])) return "file ends early";

    // Stays -1, which matches no byte index, unless an extension labelled 0xF9 with its low bit
    // set comes before the image; the last such extension wins.
    int transparent = -1;
    unsigned char block[256];
    // Skips each extension's sub-blocks until the byte that leads to the image descriptor; a 0x3B
    // byte or end of file first means no image, and any other byte is passed over.
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF || c == 0x3B) return "no image in file";
        if (c == 0x21) {
            int label = std::fgetc(f);
            if (label == EOF) return "no image in file";
            int n;
            while ((n = ReadGifSubBlock(f, block)) > 0) {
                // block holds only the latest sub-block, so the check runs for each; n >= 4 keeps
                // block[3] inside what was read.
                if (label == 0xF9 && n >= 4 && (block[0] & 1)) transparent = block[3];
            }
            continue;
        }
        if (c == 0x2C) break;
    }

    unsigned left, top, width, height;
    int packed = 0;
    if (!ReadU16(f, &left) || !ReadU16(f, &top) || !ReadU16(f, &width) || !ReadU16(f, &height) ||
        (packed = std::fgetc(f)) == EOF)
        return "file ends early";
    if (width == 0 || height == 0) return "empty image";
    const uint32_t* table = global;
    // A local table replaces the global one for this image only; bit 0x40 marks interlaced rows.
    if (packed & 0x80) {
        if (!readTable(local, packed)) return "file ends early";
        table = local;
    }
    const bool interlaced = (packed & 0x40) != 0;

    int m = std::fgetc(f);
    if (m == EOF) return "file ends early";
    // Colour indexes are bytes, and codes never exceed 12 bits.
    if (m < 1 || m > 8) return "impossible LZW code size";

    uint32_t* pixels = AllocPixels(width, height);
    if (!pixels) return "image too large";
    // Rows that the data never reaches stay transparent black.
    std::memset(pixels, 0, size_t(width) * height * 4);

    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    int pass = 0;
    unsigned row = 0, col = 0;
    bool full = false;
    // Writes one index at (row, col), the transparent index as 0 and the rest through the active
    // table, then advances; index is a byte, so the 256-entry table is never overrun. E.g. an
    // interlaced height of 5 fills rows 0, 4, 2, 1, 3, and full is set after the last one.
    auto put = [&](unsigned char index) {
        pixels[size_t(row) * width + col] = (int(index) == transparent) ? 0u : table[index];
        if (++col < width) return;
        col = 0;
        if (!interlaced) {
            if (++row >= height) full = true;
            return;
        }
        row += kPassStep[pass];
        while (row >= height) {
            if (++pass >= 4) {
                full = true;
                return;
            }
            row = kPassStart[pass];
        }
    };

    // E.g. m = 8: clear is 256, end 257, the first new code 258, and codes start 9 bits wide.
    const int clear = 1 << m, end = clear + 1;
    int size = m + 1, mask = (1 << size) - 1, next = clear + 2, old = -1, first = 0;
    // Entry c stands for the string of prefix[c] followed by suffix[c], and codes below clear are
    // their own byte; stack collects a string backwards, with 4097 slots leaving room for the
    // extra first byte of the code == next case on top of a 4096-byte chain.
    uint16_t prefix[4096];
    unsigned char suffix[4096];
    unsigned char stack[4097];
    std::memset(prefix, 0, sizeof prefix);
    for (int i = 0; i < 4096; ++i) suffix[i] = (unsigned char)(i < clear ? i : 0);
    int sp = 0;
    GifBits bits;
    bits.file = f;
    int code;
    bool broken = false;
    // Ends when the picture is full, the data sub-blocks run out, an end code arrives or a code
    // lies beyond the next free slot.
    while (!full && bits.Next(size, &code)) {
        // code == next is the only code that may arrive before it is defined; anything larger
        // cannot be decoded.
        if (code > next) {
            broken = true;
            break;
        }
        if (code == end) break;
        if (code == clear) {
            size = m + 1;
            mask = (1 << size) - 1;
            next = clear + 2;
            old = -1;
            continue;
        }
        // The first code after a clear is output as its single byte and becomes the prefix of the
        // next entry.
        if (old < 0) {
            stack[sp++] = suffix[code];
            first = code;
            old = code;
        } else {
            int in = code;
            // The code about to be defined is old's string plus old's first byte, so first is
            // pushed now (it comes out last) and old is walked instead.
            if (code >= next) {
                stack[sp++] = (unsigned char)first;
                code = old;
            }
            // Walks the chain back to a root, pushing bytes in reverse; sp < 4096 keeps the pushes
            // inside stack whatever the table holds.
            while (code >= clear && sp < 4096) {
                stack[sp++] = suffix[code];
                code = prefix[code];
            }
            first = suffix[code];
            stack[sp++] = (unsigned char)first;
            // Entries stop at 4096; from then codes stay 12 bits and the table is frozen until a
            // clear.
            if (next < 4096) {
                prefix[next] = uint16_t(old);
                suffix[next] = (unsigned char)first;
                ++next;
                // Width grows when next reaches a power of two: with m = 8, 9-bit codes last until
                // next is 512, then mask 511 becomes 1023 for 10 bits; next < 4096 stops it at 12.
                if ((next & mask) == 0 && next < 4096) {
                    ++size;
                    mask += next;
                }
            }
            old = in;
        }
        while (sp > 0 && !full) put(stack[--sp]);
        sp = 0;
    }
    // An early end code keeps what was drawn; corrupt codes or a cut-off file do not.
    if (broken || (!full && std::feof(f))) {
        std::free(pixels);
        return broken ? "corrupt image data" : "file ends early";
    }
    out->width = int(width);
    out->height = int(height);
    out->pixels = pixels;
    return nullptr;
}

} // namespace

// The output buffer comes first here, unlike the other readers.
bool LoadGifFile(ImageBuffer* out, const std::wstring& path) {
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    const char* error = DecodeGif(f.f, out);
    if (!error) return true;
    LogBroken(path, error);
    return false;
}

bool LoadTgaFile(const std::wstring& path, ImageBuffer* out) {
    FileCloser f{OpenRead(path)};
    if (!f.f) return false;
    unsigned char h[18];
    if (std::fread(h, 1, 18, f.f) != 18) {
        LogBroken(path, "file ends early");
        return false;
    }
    const int idLength = h[0], mapType = h[1], type = h[2];
    const unsigned mapLength = h[5] | (unsigned(h[6]) << 8);
    const int mapEntryBits = h[7];
    const unsigned width = h[12] | (unsigned(h[13]) << 8), height = h[14] | (unsigned(h[15]) << 8);
    const int depth = h[16], descriptor = h[17];
    if (depth != 32 || descriptor != 0x28) {
        LogBroken(path, "only 32-bit top-down TGA files are read");
        return false;
    }
    // Only uncompressed true-colour pixels are read; an ID field or colour map is skipped.
    if (type != 2) {
        LogBroken(path, "compressed or palette TGA");
        return false;
    }
    // Bytes between header and pixels: the ID field plus the colour map, whose entries take whole
    // bytes; e.g. 256 entries of 24 bits skip 768 bytes after the ID.
    long skip = idLength + (mapType ? long(mapLength) * ((mapEntryBits + 7) / 8) : 0);
    if (skip && std::fseek(f.f, skip, SEEK_CUR) != 0) {
        LogBroken(path, "file ends early");
        return false;
    }
    uint32_t* pixels = AllocPixels(width, height);
    if (!pixels) {
        LogBroken(path, "empty or too large image");
        return false;
    }
    size_t count = size_t(width) * height;
    // Pixels are read four bytes at a time straight into the words with no reordering; fewer than
    // width x height words fail.
    if (std::fread(pixels, 4, count, f.f) != count) {
        std::free(pixels);
        LogBroken(path, "file ends early");
        return false;
    }
    out->width = int(width);
    out->height = int(height);
    out->pixels = pixels;
    return true;
}

namespace {
// Failed opens are costly on some file systems; one directory query tells whether any
// mask candidate exists at all.
bool AnyFileLike(const std::wstring& pattern) {
    // Wildcard query: true when FindFirstFileW finds at least one match; the handle is closed at
    // once and the found data is not used.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}
} // namespace

bool LoadImageFile(const std::wstring& path, bool loadMask, ImageBuffer* out) {
    SplitPath s = Split(path);
    // Stops at the first reader that succeeds, in the order PNG, JPEG, GIF, TGA; an explicit
    // extension runs only its reader with a lower-case name, e.g. a.JPG tries only a.jpg, and an
    // unknown extension runs none and fails.
    bool ok = (Uses(s.ext, L".png") && LoadPngFile(s.base + L".png", out)) ||
              (Uses(s.ext, L".jpg") && LoadJpegFile(s.base + L".jpg", out)) ||
              (Uses(s.ext, L".gif") && LoadGifFile(out, s.base + L".gif")) ||
              (Uses(s.ext, L".tga") && LoadTgaFile(s.base + L".tga", out));
    if (!ok) return false;
    if (loadMask) {
        ImageBuffer mask;
        // For gfx\tree.png the mask candidates are gfx\_tree and then gfx\tree_, each tried with
        // all four extensions and without a mask of its own.
        const std::wstring before = s.folder + L"_" + s.name, after = s.base + L"_";
        if ((AnyFileLike(before + L".*") && LoadImageFile(before, false, &mask)) ||
            (AnyFileLike(after + L".*") && LoadImageFile(after, false, &mask))) {
            // A mask of another size is loaded and released without effect; a matching one puts
            // the low byte of each mask pixel, its blue channel, into the alpha byte.
            if (mask.width == out->width && mask.height == out->height) {
                size_t n = size_t(out->width) * out->height;
                for (size_t i = 0; i < n; ++i)
                    out->pixels[i] = (out->pixels[i] & 0x00FFFFFFu) | ((mask.pixels[i] & 0xFFu) << 24);
            }
            // The mask's pixels are released in both cases; out keeps its own.
            mask.Free();
        }
    }
    return true;
}

bool GetImageFileSize(const std::wstring& path, int* width, int* height) {
    SplitPath s = Split(path);
    // Only PNG and JPEG can be probed, PNG first when there is no extension; a .gif or .tga path
    // returns false.
    if (Uses(s.ext, L".png") && GetPngFileSize(s.base + L".png", width, height)) return true;
    return Uses(s.ext, L".jpg") && GetJpegFileSize(s.base + L".jpg", width, height);
}

}} // namespace velm::graphics
