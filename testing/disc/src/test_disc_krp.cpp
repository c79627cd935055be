#include "testing/krp_wardrobe_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The mascot's wardrobe joins the hub's archive: the theme records, the male default and pirate outfits part by
// part, the male themes' pictures, the male bulk stream and the dress-up's data stream with its screens.
std::vector<TestDiscStream> TestDisc::KrpStreams() {
    std::vector<TestDiscStream> streams;
    for (const KrpWardrobeStream& stream : KrpWardrobe::Streams()) {
        std::vector<TestDiscPackage> packages;
        if (stream.name == KrpWardrobe::kScreensStream) {
            for (const std::string& name : KrpWardrobe::ScreenPackageNames()) {
                packages.push_back({name, TestDiscScreen::Krp});
            }
        }
        streams.push_back({stream.name, "Frontend_Data/data2.big",
                           stream.localised ? TestDiscCompanions::PerGameLanguage : TestDiscCompanions::None, packages, false});
    }
    return streams;
}

std::vector<TestDiscAsset> TestDisc::KrpAssets(const std::string& stream) {
    std::vector<TestDiscAsset> assets;
    for (KrpWardrobeStream& wardrobe : KrpWardrobe::Streams()) {
        if (wardrobe.name == stream) {
            for (KrpWardrobeAsset& asset : wardrobe.assets) {
                assets.push_back({asset.fileName, asset.typeName, std::move(asset.bytes)});
            }
        }
    }
    for (TestDiscAsset& picture : DressUpPictures(stream)) {
        assets.push_back(std::move(picture));
    }
    return assets;
}

}  // namespace Testing
