#pragma once
// PNG files of pictures (8 bits a channel, RGB or RGBA rows). What is written depends only on the
// pixels: no time or text chunks, fixed compression, so the same picture always gives the same bytes.
#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform {

// How a picture is packed: Small for files kept (goldens), Fast for pictures written every pass, which
// take about a third of the time and half as many bytes again. Either reads back to the same pixels.
enum class PngPacking { Small, Fast };

// `channels` is 3 (RGB) or 4 (RGBA); rows are width x channels bytes. Written to a temporary name beside
// `path` and renamed over it, so a reader never sees half a file. False with `error` set on failure.
bool WritePng(const std::string& path, u32 width, u32 height, u32 channels, const u8* pixels, std::string* error = nullptr,
              PngPacking packing = PngPacking::Small);
// Reads any 8-bit PNG as RGBA rows (grey and RGB gain opaque alpha). False with `error` on failure.
bool ReadPng(const std::string& path, u32& width, u32& height, std::vector<u8>& rgba, std::string* error = nullptr);

}  // namespace Platform
