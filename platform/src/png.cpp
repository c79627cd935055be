#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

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

// Each long-jump target sits alone in a function holding no object with a destructor and no local
// that changes after setjmp, so the jump can neither skip a destructor nor clobber a result.
bool WriteImage(png_structp png, png_infop info, std::FILE* file, u32 width, u32 height, u32 channels, const u8* pixels, bool fast) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // Trying every row filter and deflating hard was most of a picture's cost; one filter (each row less
    // the one above: screens are mostly flat) at the fastest level packs a screen about three times faster.
    png_set_compression_level(png, fast ? 1 : 6);
    if (fast) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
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

}  // namespace

bool WritePng(const std::string& path, u32 width, u32 height, u32 channels, const u8* pixels, std::string* error, PngPacking packing) {
    if ((channels != 3 && channels != 4) || width == 0 || height == 0 || width > 0x10000 || height > 0x10000) {
        Fail(error, "bad picture size or channel count");
        return false;
    }
    const std::string temporary = path + ".tmp";
    File file;
    file.f = std::fopen(temporary.c_str(), "wb");
    if (file.f == nullptr) {
        Fail(error, "cannot create " + temporary);
        return false;
    }
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        Fail(error, "out of memory");
        return false;
    }
    const bool ok = WriteImage(png, info, file.f, width, height, channels, pixels, packing == PngPacking::Fast);
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file.f) == 0;
    file.f = nullptr;
    if (!ok || !closed) {
        std::remove(temporary.c_str());
        Fail(error, ok ? "cannot write " + temporary : message);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        Fail(error, "cannot rename " + temporary + " to " + path);
        return false;
    }
    return true;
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
