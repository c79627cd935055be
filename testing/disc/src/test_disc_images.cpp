#include "testing/test_disc.h"

#include "testing/fng_writer.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

// The UI engine's object and resource kinds an image uses.
constexpr std::uint32_t kImageObject = 1;
constexpr std::uint32_t kImageResource = 1;
// A linear RGB5A3 image in the texture files.
constexpr std::uint8_t kRgb5a3 = 0x15;

std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

// An opaque RGB5A3 texel of 5-bit channels.
std::uint16_t Opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>(0x8000u | (r << 10) | (g << 5) | b);
}

}  // namespace

// The wrist-strap notice's panel: 64 x 32 texels, a two-texel white border round an orange left half and a
// teal right half.
std::vector<std::uint8_t> TestDisc::NoticePanel() {
    std::vector<std::uint8_t> level;
    for (std::uint32_t y = 0; y < kNoticePanelHeight; ++y) {
        for (std::uint32_t x = 0; x < kNoticePanelWidth; ++x) {
            const bool border = x < 2 || y < 2 || x >= kNoticePanelWidth - 2 || y >= kNoticePanelHeight - 2;
            const std::uint16_t texel = border ? Opaque(31, 31, 31) : x < kNoticePanelWidth / 2 ? Opaque(31, 16, 4) : Opaque(4, 20, 24);
            level.push_back(static_cast<std::uint8_t>(texel >> 8));
            level.push_back(static_cast<std::uint8_t>(texel));
        }
    }
    ShapeWriter writer;
    writer.Image(kRgb5a3, kNoticePanelWidth, kNoticePanelHeight, 0, false, {level});
    return writer.Build();
}

std::vector<TestDiscAsset> TestDisc::StreamImages(const std::string& stream) {
    if (stream != "Bootup") {
        std::vector<TestDiscAsset> images = TitleScreenImages(stream);
        for (TestDiscAsset& image : ScreenImages(stream)) {
            images.push_back(std::move(image));
        }
        return images;
    }
    return {{std::string(kNoticePanel) + ".tga", "TGA", NoticePanel()}};
}

void TestDisc::AddScreenImages(FngWriter& fng, const std::string& package) {
    if (package != "WiiPrompt") {
        return;
    }
    // One image object on the panel's texture, centred at (320, 240) and 4 x its size.
    fng.Resource(FngResource{std::string(kNoticePanel) + ".tga", 1, kImageResource, 0, 0, 0});
    FngObject image{kImageObject, 1, UiHash("NoticePanel"), 0, 0, 0, {}, {}, {}, {}};
    image.data = {255, 255, 255, 255,                                     // colour
                  F(0), F(0), F(0),                                       // pivot
                  F(kNoticePanelX), F(kNoticePanelY), F(0),               // position
                  F(0), F(0), F(0), F(1),                                 // rotation
                  F(4.0f * kNoticePanelWidth), F(4.0f * kNoticePanelHeight), F(1),  // size
                  F(0), F(0), F(1), F(1)};                                // texture corners
    fng.Object(std::move(image));
}

}  // namespace Testing
