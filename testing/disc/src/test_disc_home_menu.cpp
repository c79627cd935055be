#include <string>

#include "testing/test_disc.h"
#include "testing/texture_writers.h"

namespace Testing {

namespace {

std::vector<std::uint8_t> Text(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

}  // namespace

// The HOME-button menu's six files. The menu library takes them as they are, so they carry a line of
// our own each: nothing of them is read but their presence and size.
std::vector<TestDiscAsset> TestDisc::HomeMenuAssets() {
    std::vector<TestDiscAsset> assets;
    for (const char* name : kHomeMenuFiles) {
        assets.push_back({name, kHomeMenuAssetType, Text(std::string("Quorvane test disc HOME menu file ") + name + "\n")});
    }
    return assets;
}

std::vector<TestDiscAsset> TestDisc::StrapPictures(const std::string& stream) {
    const bool a = stream == kStrapStreamA;
    if (!a && stream != kStrapStreamB) {
        return {};
    }
    // Linear RGB5A3, one opaque colour.
    const std::uint16_t texel = a ? 0xFE04u : 0x9298u;
    std::vector<std::uint8_t> level;
    for (int i = 0; i < 16 * 16; ++i) {
        level.push_back(static_cast<std::uint8_t>(texel >> 8));
        level.push_back(static_cast<std::uint8_t>(texel));
    }
    ShapeWriter writer;
    writer.Image(0x15, 16, 16, 0, false, {level});
    return {{std::string(a ? kStrapPictureA : kStrapPictureB) + ".tga", "TGA", writer.Build()}};
}

}  // namespace Testing
