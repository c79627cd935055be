#pragma once
// PNG files of pictures (8 bits a channel, RGB or RGBA rows). What is written depends only on the
// pixels: no time or text chunks, fixed compression, so the same picture always gives the same bytes.
#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform {

// How a picture is packed: Small for files kept (goldens: libpng at level 6), Fast for pictures written
// every pass (our own deflate, trying only a pixel back, a row back and a small hash of what came before:
// a 640x448 screen packs in about a twentieth of Small's time, in about the same bytes). Either reads back
// to the same pixels.
enum class PngPacking { Small, Fast };

// `channels` is 3 (RGB) or 4 (RGBA); rows are width x channels bytes. Written to a temporary name beside
// `path` and renamed over it, so a reader never sees half a file. False with `error` set on failure.
bool WritePng(const std::string& path, u32 width, u32 height, u32 channels, const u8* pixels, std::string* error = nullptr,
              PngPacking packing = PngPacking::Small);
// The same picture's file bytes in `file` (its contents replaced), for a caller that writes or keeps them.
bool PackPng(u32 width, u32 height, u32 channels, const u8* pixels, std::vector<u8>& file, std::string* error = nullptr,
             PngPacking packing = PngPacking::Small);
// Writes `size` bytes to `path` as WritePng does (a temporary name renamed over it). False with `error`.
bool WriteFileBytes(const std::string& path, const u8* bytes, size_t size, std::string* error = nullptr);
// Reads any 8-bit PNG as RGBA rows (grey and RGB gain opaque alpha). False with `error` on failure.
bool ReadPng(const std::string& path, u32& width, u32& height, std::vector<u8>& rgba, std::string* error = nullptr);

}  // namespace Platform
