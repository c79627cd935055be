/*
 * Builds in-memory picture assets for the test disc: a banner with eight icon frames, each made
 * from a pixel value, and the autosave plate and globe, drawn texel by texel.
 */
#include "testing/save_banner_writer.h"
#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::SaveBannerPictures() {
    std::vector<TestDiscAsset> pictures = {{"banner.ico", "ICO", Testing::SaveBannerPictures::Banner(kSaveBannerPixel)}};
    for (int frame = 1; frame <= 8; ++frame) {
        // The one-based frame number picks both the file name and the pixel, so icon1.ico holds
        // SaveIconPixel(1).
        pictures.push_back({"icon" + std::to_string(frame) + ".ico", "ICO", Testing::SaveBannerPictures::Icon(SaveIconPixel(frame))});
    }
    return pictures;
}

std::vector<TestDiscAsset> TestDisc::AutosaveIconPictures() {
    const auto level = [](std::uint32_t size, auto texel) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t y = 0; y < size; ++y) {
            for (std::uint32_t x = 0; x < size; ++x) {
                const std::uint16_t value = texel(x, y);
                // High byte first, whatever the host's byte order: 0x8008 is stored as 80 08.
                bytes.push_back(static_cast<std::uint8_t>(value >> 8));
                bytes.push_back(static_cast<std::uint8_t>(value));
            }
        }
        return bytes;
    };
    ShapeWriter plate;
    plate.Image(0x15, 16, 16, 0, false, {level(16, [](std::uint32_t, std::uint32_t) { return kAutosavePlatePixel; })});
    ShapeWriter globe;
    globe.Image(0x15, 32, 32, 0, false, {level(32, [](std::uint32_t x, std::uint32_t y) -> std::uint16_t {
                    // Distances run from texel centres to the image's middle. In row 16, x 0 gives
                    // 240.5, past 225, and stays 0; x 1 gives 210.5 and is drawn.
                    const float dx = static_cast<float>(x) + 0.5f - 16.0f;
                    const float dy = static_cast<float>(y) + 0.5f - 16.0f;
                    if (dx * dx + dy * dy >= 15.0f * 15.0f) return 0;
                    // Four columns, two on each side of the middle at 16.
                    return x >= 14 && x <= 17 ? kAutosaveMeridianPixel : kAutosaveSeaPixel;
                })});
    return {{"tf_autosave_base.tga", "TGA", plate.Build()}, {"tf_autosave_globe.tga", "TGA", globe.Build()}};
}

}  // namespace Testing
