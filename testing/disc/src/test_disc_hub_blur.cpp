#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

// The motion blur's mask: kBlurMaskSide x kBlurMaskSide linear RGB5A3 texels, opaque white in the top
// half (the blur shows) and clear in the bottom half (it does not).
std::vector<TestDiscAsset> TestDisc::HubBlurMask() {
    constexpr std::uint8_t kRgb5a3 = 0x15;
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < kBlurMaskSide; ++y) {
        const std::uint16_t texel = y < kBlurMaskSide / 2 ? 0xFFFF : 0x0000;
        for (std::uint32_t x = 0; x < kBlurMaskSide; ++x) {
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, kBlurMaskSide, kBlurMaskSide, 0, false, {level});
    return {{std::string(kBlurMask) + ".tga", "TGA", writer.Build()}};
}

}  // namespace Testing
