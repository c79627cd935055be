#include <string>

#include "testing/test_disc.h"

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

}  // namespace Testing
