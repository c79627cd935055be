#include "testing/save_banner_writer.h"
#include "testing/test_disc.h"

namespace Testing {

std::vector<TestDiscAsset> TestDisc::SaveBannerPictures() {
    std::vector<TestDiscAsset> pictures = {{"banner.ico", "ICO", Testing::SaveBannerPictures::Banner(kSaveBannerPixel)}};
    for (int frame = 1; frame <= 8; ++frame) {
        pictures.push_back({"icon" + std::to_string(frame) + ".ico", "ICO", Testing::SaveBannerPictures::Icon(SaveIconPixel(frame))});
    }
    return pictures;
}

}  // namespace Testing
