#include <string>

#include "testing/test_disc.h"
#include "testing/trophy_hsm_package_writer.h"
#include "testing/tx_writer.h"

namespace Testing {

std::vector<TestDiscPackage> TestDisc::TrophyHsmPackages() {
    std::vector<TestDiscPackage> packages;
    for (const char* name : {"TrophyRoomButtonOverlay", "StatsTicker", "BackCard_Trophy"}) {
        packages.push_back({name, TestDiscScreen::TrophyHsm});
    }
    for (const ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages()) {
        packages.push_back({file.name.substr(0, file.name.size() - 4), TestDiscScreen::TrophyHsm});
    }
    return packages;
}

std::vector<std::uint8_t> TestDisc::TrophyHsmPackage(const std::string& name) {
    if (name == "TrophyRoomButtonOverlay") {
        return TrophyHsmPackageWriter::TrophyRoomButtonOverlay(name);
    }
    if (name == "StatsTicker") {
        return TrophyHsmPackageWriter::StatsTicker(name, kHeaderFont);
    }
    if (name == "BackCard_Trophy") {
        return TrophyHsmPackageWriter::TrophyBackCard(name);
    }
    for (ScreenPackageWriter::File& file : TrophyHsmPackageWriter::HSMPackages()) {
        if (file.name == name + ".fng") {
            return std::move(file.bytes);
        }
    }
    return {};
}

void TestDisc::AddTrophyHsmTexts(TxWriter& table) {
    table.Add("VeriVuzadAvuziGameIntroRound", u"Round %1 of %2")
        .Add("VeriVuzadAvuziGameIntroScoreToBeat", u"Beat %1")
        .Add("VeriVuzadAvuziBankRound", u"Bank %1/%2")
        .Add("VeriVuzadAvuziScoresMultiplier", u"x%1")
        .Add("VeriVuzadAvuziScoresMultiplierNone", u"none");
}

}  // namespace Testing
