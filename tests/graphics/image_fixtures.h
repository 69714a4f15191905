/*
 * Builds small picture files for the reader tests from vectors of 0xAARRGGBB pixels. WritePng and
 * WriteJpeg pass the pixels to the libraries one row at a time. Both catch library errors through
 * setjmp/longjmp and return false instead of throwing. MakeGif and MakeTga return the file bytes
 * as a string for the caller to write. MakeGif chains GifBitWriter, GifLzw, PutU16 and SubBlocks
 * to emit the GIF blocks in file order. Pattern supplies a repeatable source picture for all of
 * them.
 */
#pragma once
// Writers for the picture files tests and benchmarks read: PNG through libpng, JPEG through
// libjpeg, GIF and TGA byte by byte. Pixels are 0xAARRGGBB, rows from the top.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace fixtures {

// Picks the PNG colour type; the greyscale kinds take the red channel, and PngPalette builds an
// indexed table from the pixels themselves.
enum PngKind { PngRgba, PngRgb, PngGrey, PngGreyAlpha, PngPalette };

struct PngOptions {
    PngKind kind = PngRgba;
    int bitDepth = 8;          // 8 or 16 (palette: 8)
    // Selects Adam7 interlacing; the row data handed to libpng is the same either way.
    bool interlaced = false;
};

// Writes argb (w*h pixels, row-major from the top) to path; returns false if the file cannot be
// opened or libpng reports an error.
inline bool WritePng(const std::wstring& path, int w, int h, const std::vector<uint32_t>& argb,
                     PngOptions opt = PngOptions()) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps here on any later error; the handler frees both structs and closes the file
    // before returning false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    int type = PNG_COLOR_TYPE_RGBA, channels = 4;
    switch (opt.kind) {
    case PngRgba: break;
    case PngRgb: type = PNG_COLOR_TYPE_RGB; channels = 3; break;
    case PngGrey: type = PNG_COLOR_TYPE_GRAY; channels = 1; break;
    case PngGreyAlpha: type = PNG_COLOR_TYPE_GRAY_ALPHA; channels = 2; break;
    case PngPalette: type = PNG_COLOR_TYPE_PALETTE; channels = 1; break;
    }
    // Palette images are forced to 8 bits so each index fits in one byte.
    int depth = opt.kind == PngPalette ? 8 : opt.bitDepth;
    png_set_IHDR(png, info, w, h, depth, type, opt.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Maps each distinct pixel value to its palette index, in order of first appearance.
    std::map<uint32_t, int> palette;
    if (opt.kind == PngPalette) {
        std::vector<png_color> colors;
        std::vector<png_byte> alphas;
        for (uint32_t p : argb)
            if (!palette.count(p) && palette.size() < 256) {
                int i = int(palette.size());
                palette[p] = i;
                colors.push_back({png_byte(p >> 16), png_byte(p >> 8), png_byte(p)});
                alphas.push_back(png_byte(p >> 24));
            }
        png_set_PLTE(png, info, colors.data(), int(colors.size()));
        // The tRNS chunk gives each palette entry the alpha of its pixel, so palette files keep
        // transparency.
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // 1 for 8-bit samples, 2 for 16-bit; each sample then takes that many bytes in the row.
    const int bytes = depth / 8;
    // One buffer per row, e.g. w=13 RGB at 16 bits gives 13*3*2 = 78 bytes.
    std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(size_t(w) * channels * bytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = argb[size_t(y) * w + x];
            png_byte a = p >> 24, r = p >> 16, g = p >> 8, b = p;
            png_byte s[4];
            int n = 0;
            switch (opt.kind) {
            case PngRgba: s[0] = r; s[1] = g; s[2] = b; s[3] = a; n = 4; break;
            case PngRgb: s[0] = r; s[1] = g; s[2] = b; n = 3; break;
            case PngGrey: s[0] = r; n = 1; break;
            case PngGreyAlpha: s[0] = r; s[1] = a; n = 2; break;
            case PngPalette: s[0] = png_byte(palette[p]); n = 1; break;
            }
            for (int c = 0; c < n; ++c)
                for (int k = 0; k < bytes; ++k)  // 16-bit samples big-endian, value v*257
                    rows[y][(size_t(x) * channels + c) * bytes + k] = s[c];
        }
    // png_write_image takes an array of row pointers and runs the interlace passes itself, so the
    // same rows serve both layouts.
    std::vector<png_bytep> ptrs(h);
    for (int y = 0; y < h; ++y) ptrs[y] = rows[y].data();
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

// Error manager with a jump target; mgr must stay first so the jpeg_error_mgr pointer libjpeg
// passes back can be cast to JpegFail.
struct JpegFail {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// Replaces libjpeg's default error_exit, which ends the process, with a jump back into WriteJpeg.
inline void JpegFailExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFail*>(c->err)->jump, 1); }

// Greyscale files take the red channel.
inline bool WriteJpeg(const std::wstring& path, int w, int h, const std::vector<uint32_t>& argb, bool grey = false,
                      int quality = 100) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    jpeg_compress_struct c;
    JpegFail err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFailExit;
    // Error path for any libjpeg failure after this point: the compressor is destroyed and the
    // file closed before returning false.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        fclose(f);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    // The greyscale path feeds one sample per pixel, the colour path three.
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (!grey) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;  // no chroma blur
    jpeg_start_compress(&c, TRUE);
    // One scanline buffer is reused for every row; next_scanline advances as each row is written.
    std::vector<JSAMPLE> row(size_t(w) * c.input_components);
    while (c.next_scanline < c.image_height) {
        const uint32_t* src = &argb[size_t(c.next_scanline) * w];
        for (int x = 0; x < w; ++x) {
            if (grey) {
                row[x] = JSAMPLE(src[x] >> 16);
            } else {
                row[x * 3] = JSAMPLE(src[x] >> 16);
                row[x * 3 + 1] = JSAMPLE(src[x] >> 8);
                row[x * 3 + 2] = JSAMPLE(src[x]);
            }
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&c, &rp, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return true;
}

// ---- GIF: a plain LZW encoder, enough to make files with growing code sizes and full tables.
struct GifBitWriter {
    // Completed bytes of the code stream.
    std::string data;
    // Pending bits that do not yet form a full byte, lowest bit first; count says how many are
    // valid.
    uint32_t bits = 0;
    int count = 0;
    // Appends code in size bits, least significant bit first; e.g. code 4 in 3 bits after 5
    // pending bits lands in bits 5 to 7 and completes one byte.
    void Put(int code, int size) {
        bits |= uint32_t(code) << count;
        count += size;
        while (count >= 8) {
            data.push_back(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    void Flush() {
        // Emits the last partial byte with zero high bits, then resets so the writer can be
        // reused.
        if (count > 0) data.push_back(char(bits & 0xFF));
        bits = 0;
        count = 0;
    }
};

// LZW-compresses colour indexes with minimum code size m and returns the packed bits, from a clear
// code to the end code; e.g. m=3 gives clear=8, end=9, 4-bit codes at first, and new entries from
// 10.
inline std::string GifLzw(const std::vector<uint8_t>& indexes, int m) {
    const int clear = 1 << m, end = clear + 1;
    GifBitWriter out;
    int size = m + 1, next = clear + 2;
    // Maps (code of the current string, next index) to the code of the longer string.
    std::map<std::pair<int, int>, int> dict;
    out.Put(clear, size);
    // -1 means no string is pending yet.
    int prefix = -1;
    for (uint8_t k : indexes) {
        if (prefix < 0) {
            prefix = k;
            continue;
        }
        auto it = dict.find({prefix, k});
        // The longer string is already known, so it is extended instead of emitted.
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        out.Put(prefix, size);
        if (next < 4096) {
            dict[{prefix, k}] = next;
            // Code width grows when the entry just added equals 2^size; for m=3, adding entry 16
            // switches to 5-bit codes.
            if (next == (1 << size) && size < 12) ++size;
            ++next;
        } else {
            out.Put(clear, size);
            dict.clear();
            size = m + 1;
            next = clear + 2;
        }
        prefix = k;
    }
    // Emits the pending string; empty input gives only the clear and end codes.
    if (prefix >= 0) out.Put(prefix, size);
    out.Put(end, size);
    out.Flush();
    return out.data;
}

// Appends v as a little-endian 16-bit field.
inline void PutU16(std::string& s, int v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

// Splits data into GIF sub-blocks of up to 255 bytes, each prefixed with its length, then a zero
// terminator; 300 bytes give blocks of 255 and 45, and empty data gives just the terminator.
inline std::string SubBlocks(const std::string& data) {
    std::string s;
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        s.push_back(char(n));
        s += data.substr(i, n);
    }
    s.push_back(0);
    return s;
}

struct GifOptions {
    int transparent = -1;     // graphic control block naming this index
    bool interlaced = false;  // indexes are then given in display order and stored interlaced
    bool localTable = false;
    bool comment = true;      // a comment and an application block before the image
    int codeSize = 0;         // 0: from the table size
};

// table: RGB colours; indexes row by row from the top.
inline std::string MakeGif(int w, int h, const std::vector<uint32_t>& table, const std::vector<uint8_t>& indexes,
                           GifOptions opt = GifOptions()) {
    // Smallest bit count whose power of two holds the table, at least 1: 2 colours give 1, 8 give
    // 3, 256 give 8.
    int bitsNeeded = 1;
    while ((1 << bitsNeeded) < int(table.size())) ++bitsNeeded;
    std::string s = "GIF89a";
    PutU16(s, w);
    PutU16(s, h);
    std::string tbl;
    // The table is padded with black to 2^bitsNeeded entries, the only sizes a GIF table can have.
    for (int i = 0; i < (1 << bitsNeeded); ++i) {
        uint32_t c = i < int(table.size()) ? table[i] : 0;
        tbl.push_back(char(c >> 16));
        tbl.push_back(char(c >> 8));
        tbl.push_back(char(c));
    }
    // Screen packed byte: 0x80 marks a global table and the low bits hold bitsNeeded-1; with a
    // local table the byte is 0. Background index and aspect ratio follow as zero.
    s.push_back(char(opt.localTable ? 0 : 0x80 | (bitsNeeded - 1)));
    s.push_back(0);
    s.push_back(0);
    if (!opt.localTable) s += tbl;
    if (opt.comment) {
        // Application extension carrying only the identifier sub-block, followed by a comment
        // extension.
        s += "\x21\xFF";
        s += SubBlocks("NETSCAPE2.0");
        s += "\x21\xFE";
        s += SubBlocks("made by the tests");
    }
    if (opt.transparent >= 0) {
        // Graphic control extension: 4 data bytes, flag 1 enabling transparency, zero delay, the
        // transparent index, then the block terminator.
        s += "\x21\xF9";
        s.push_back(4);
        s.push_back(1);
        PutU16(s, 0);
        s.push_back(char(opt.transparent));
        s.push_back(0);
    }
    // Image descriptor at position 0,0, covering the whole screen.
    s.push_back(',');
    PutU16(s, 0);
    PutU16(s, 0);
    PutU16(s, w);
    PutU16(s, h);
    // 0x40 sets the interlace flag; a local table's size shares the low bits.
    s.push_back(char((opt.localTable ? 0x80 | (bitsNeeded - 1) : 0) | (opt.interlaced ? 0x40 : 0)));
    if (opt.localTable) s += tbl;
    std::vector<uint8_t> stream = indexes;
    if (opt.interlaced) {
        stream.clear();
        // The four GIF interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1; h=3 stores rows 0, 2, 1.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < h; y += step[p])
                stream.insert(stream.end(), indexes.begin() + size_t(y) * w, indexes.begin() + size_t(y + 1) * w);
    }
    // GIF's minimum code size is 2, so tables of 2 or 4 colours still use 2; a non-zero codeSize
    // overrides this.
    int m = opt.codeSize ? opt.codeSize : std::max(2, bitsNeeded);
    s.push_back(char(m));
    s += SubBlocks(GifLzw(stream, m));
    s.push_back(';');
    return s;
}

// Builds an uncompressed true-colour TGA (image type 2 at byte 2) with width, height, bit depth
// and descriptor in the 18-byte header; the default descriptor 0x28 means 8 alpha bits and a
// top-left origin.
inline std::string MakeTga(int w, int h, const std::vector<uint32_t>& argb, int depth = 32, int descriptor = 0x28) {
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = char(w & 0xFF);
    s[13] = char(w >> 8);
    s[14] = char(h & 0xFF);
    s[15] = char(h >> 8);
    s[16] = char(depth);
    s[17] = char(descriptor);
    // Pixels are copied as they sit in memory whatever depth says; on a little-endian machine each
    // becomes B, G, R, A, TGA's 32-bit order.
    s.append(reinterpret_cast<const char*>(argb.data()), argb.size() * 4);
    return s;
}

// Deterministic test picture: distinct colours with varied alpha.
inline std::vector<uint32_t> Pattern(int w, int h, bool opaque = false) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // e.g. x=1, y=2: alpha 59, red 7, green 26, blue 3, giving 0x3B071A03.
            uint32_t a = opaque ? 255 : uint32_t((x * 37 + y * 11) & 0xFF);
            p[size_t(y) * w + x] = (a << 24) | (uint32_t(x * 7 & 0xFF) << 16) | (uint32_t(y * 13 & 0xFF) << 8) |
                                   uint32_t((x ^ y) & 0xFF);
        }
    return p;
}

} // namespace fixtures
