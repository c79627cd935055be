/*
 * Makes single-colour 16-bit pictures for save banners, stored high byte first.
 */
#include "testing/save_banner_writer.h"

namespace Testing {

// Keeps the top 5 bits of each channel below a set top bit: (255, 128, 0) gives 0x8000 | 31 << 10
// | 16 << 5 = 0xFE00.
std::uint16_t SaveBannerPictures::Opaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint16_t>(0x8000u | (static_cast<unsigned>(red >> 3) << 10) |
                                      (static_cast<unsigned>(green >> 3) << 5) | static_cast<unsigned>(blue >> 3));
}

std::vector<std::uint8_t> SaveBannerPictures::Picture(std::uint32_t width, std::uint32_t height, std::uint16_t pixel) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(width) * height * 2);
    for (std::uint32_t i = 0; i < width * height; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
    }
    return bytes;
}

}  // namespace Testing
