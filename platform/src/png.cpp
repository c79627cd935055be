#include "platform/png.h"

#include <libdeflate.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "deflate.h"

namespace Platform {

namespace {

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f != nullptr) std::fclose(f);
    }
};

void Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
}

// libpng reports errors by long jump; these keep its messages for the caller.
void OnError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text != nullptr) *text = message;
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<std::vector<u8>*>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + size);
}
void NoFlush(png_structp) {}

// Each long-jump target sits alone in a function holding no object with a destructor and no local
// that changes after setjmp, so the jump can neither skip a destructor nor clobber a result.
bool WriteImage(png_structp png, png_infop info, std::vector<u8>* file, u32 width, u32 height, u32 channels, const u8* pixels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_write_fn(png, file, AppendBytes, NoFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (u32 y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * width * channels);
    png_write_end(png, nullptr);
    return true;
}

// Reads the header and sets the transforms that give 8-bit RGBA rows.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, 0x4000, 0x4000);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(png_get_image_width(png, info)) * 4) png_error(png, "unexpected row layout");
    return true;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}


void PutBig32(u8* at, u32 value) {
    at[0] = static_cast<u8>(value >> 24);
    at[1] = static_cast<u8>(value >> 16);
    at[2] = static_cast<u8>(value >> 8);
    at[3] = static_cast<u8>(value);
}

// A chunk's length, type and data are in place at `chunk`; its CRC (over type and data) goes after them.
u8* EndChunk(u8* chunk, u32 length) {
    PutBig32(chunk + 8 + length, static_cast<u32>(libdeflate_crc32(0, chunk + 4, length + 4)));
    return chunk + 12 + length;
}

// `out` = `now` less `above`, byte by byte, sixteen at a time (the rows overlap nothing, but the
// compiler cannot know it and would go a byte at a time).
void UpFilterRow(const u8* now, const u8* above, u8* out, size_t bytes) {
    using Bytes16 = u8 [[gnu::vector_size(16)]];
    size_t x = 0;
    for (; x + 16 <= bytes; x += 16) {
        Bytes16 a, b;
        std::memcpy(&a, now + x, 16);
        std::memcpy(&b, above + x, 16);
        const Bytes16 d = a - b;
        std::memcpy(out + x, &d, 16);
    }
    for (; x < bytes; ++x) out[x] = static_cast<u8>(now[x] - above[x]);
}

// Scratch kept from one picture to the next, so that a run packing hundreds of them reuses pages.
struct FastScratch {
    std::vector<u8> rows;
    DeflateScratch deflate;
};

void PackFast(u32 width, u32 height, u32 channels, const u8* pixels, std::vector<u8>& file) {
    thread_local FastScratch scratch;
    const size_t stride = size_t{width} * channels, rowBytes = stride + 1, size = rowBytes * height;
    // Each row less the one above (the first as it is): flat screens become runs of zeros.
    scratch.rows.resize(size);
    for (u32 y = 0; y < height; ++y) {
        u8* row = scratch.rows.data() + y * rowBytes;
        const u8* now = pixels + y * stride;
        row[0] = 2;
        if (y == 0) {
            std::memcpy(row + 1, now, stride);
        } else {
            UpFilterRow(now, now - stride, row + 1, stride);
        }
    }
    // Room for the worst case: every block stored.
    const size_t room = DeflateRoom(size) + 128;
    file.resize(room);
    u8* at = file.data();
    constexpr u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(at, kSignature, 8);
    at += 8;
    PutBig32(at, 13);
    std::memcpy(at + 4, "IHDR", 4);
    PutBig32(at + 8, width);
    PutBig32(at + 12, height);
    const u8 header[5] = {8, static_cast<u8>(channels == 4 ? 6 : 2), 0, 0, 0};
    std::memcpy(at + 16, header, 5);
    at = EndChunk(at, 13);
    u8* idat = at;
    std::memcpy(idat + 4, "IDAT", 4);
    u8* data = idat + 8;
    // The zlib wrapper: deflate with a 32 KB window, the fastest level's mark; the Adler-32 of the rows last.
    data[0] = 0x78;
    data[1] = 0x01;
    u8* end = DeflateRows(scratch.rows.data(), size, static_cast<u32>(rowBytes), channels, data + 2, scratch.deflate);
    PutBig32(end, static_cast<u32>(libdeflate_adler32(1, scratch.rows.data(), size)));
    end += 4;
    const u32 length = static_cast<u32>(end - data);
    PutBig32(idat, length);
    at = EndChunk(idat, length);
    PutBig32(at, 0);
    std::memcpy(at + 4, "IEND", 4);
    at = EndChunk(at, 0);
    file.resize(static_cast<size_t>(at - file.data()));
}

}  // namespace

bool PackPng(u32 width, u32 height, u32 channels, const u8* pixels, std::vector<u8>& file, std::string* error, PngPacking packing) {
    file.clear();
    if ((channels != 3 && channels != 4) || width == 0 || height == 0 || width > 0x10000 || height > 0x10000) {
        Fail(error, "bad picture size or channel count");
        return false;
    }
    if (packing == PngPacking::Fast) {
        PackFast(width, height, channels, pixels, file);
        return true;
    }
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        Fail(error, "out of memory");
        return false;
    }
    const bool ok = WriteImage(png, info, &file, width, height, channels, pixels);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        file.clear();
        Fail(error, message);
    }
    return ok;
}

bool WriteFileBytes(const std::string& path, const u8* bytes, size_t size, std::string* error) {
    const std::string temporary = path + ".tmp";
    File file;
    file.f = std::fopen(temporary.c_str(), "wb");
    if (file.f == nullptr) {
        Fail(error, "cannot create " + temporary + ": " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file.f) == size;
    const bool closed = std::fclose(file.f) == 0;
    file.f = nullptr;
    if (!written || !closed) {
        Fail(error, "cannot write " + temporary + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail(error, "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, u32 width, u32 height, u32 channels, const u8* pixels, std::string* error, PngPacking packing) {
    std::vector<u8> file;
    return PackPng(width, height, channels, pixels, file, error, packing) && WriteFileBytes(path, file.data(), file.size(), error);
}

bool ReadPng(const std::string& path, u32& width, u32& height, std::vector<u8>& rgba, std::string* error) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (file.f == nullptr) {
        Fail(error, "cannot open " + path);
        return false;
    }
    u8 signature[8];
    if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        Fail(error, path + " is not a PNG file");
        return false;
    }
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Fail(error, "out of memory");
        return false;
    }
    bool ok = ReadHeader(png, info, file.f);
    if (ok) {
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        std::vector<png_bytep> rows(height);
        for (u32 y = 0; y < height; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * width * 4;
        ok = ReadRows(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) Fail(error, path + ": " + message);
    return ok;
}

}  // namespace Platform
