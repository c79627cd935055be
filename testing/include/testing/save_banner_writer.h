#pragma once
// The save banner's pictures as the "ICO" assets carry them: raw RGB5A3 pixels, big-endian, row by
// row, with no header. The banner is 192 x 64 pixels (24,576 bytes), each icon frame 48 x 48 (4,608).
// A picture is filled with one opaque colour, so each can be told apart in what is written from it.
#include <cstdint>
#include <vector>

namespace Testing {

struct SaveBannerPictures {
    static constexpr std::uint32_t kBannerWidth = 192, kBannerHeight = 64;
    static constexpr std::uint32_t kIconSize = 48;

    // An opaque RGB5A3 pixel (top bit set, five bits a channel) from 8-bit channels.
    static std::uint16_t Opaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // width x height pixels of `pixel`.
    static std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height, std::uint16_t pixel);
    static std::vector<std::uint8_t> Banner(std::uint16_t pixel) { return Picture(kBannerWidth, kBannerHeight, pixel); }
    static std::vector<std::uint8_t> Icon(std::uint16_t pixel) { return Picture(kIconSize, kIconSize, pixel); }
};

}  // namespace Testing
