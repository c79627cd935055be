#pragma once
// UI packages of the trophy room and of the high-score mode's screens, composed on ScreenPackageWriter
// with the objects those screens look for. Screens answer the test press HudPackageWriter::TestContinue()
// with "CONTINUE".
#include <cstdint>
#include <string>
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class TrophyHsmPackageWriter {
public:
    using File = ScreenPackageWriter::File;

    // A statistics ticker: five text slots 0x307EE123.. in `font` (boxes 300 wide) that run their
    // "SCROLL" script (scroll value 0 to 100 over 100 ticks) on "SCROLL" and on the picture-led start
    // 0x701C094D, chained into the second scroll script 0xFB821706 (100 ticks), whose end sends
    // 0xFB821706 to the game; five picture slots 0x2A4DC968.. and five picture groups 0x2FF70614.., each
    // group running its "SCROLL" script on "SCROLL"; echoes the start message 0x6292A441 and "HIDE".
    static std::vector<std::uint8_t> StatsTicker(const std::string& name, const std::string& font);
    // The trophy room's button overlay: the three prompts on "SmallPrompt.fng" and the ticker instance
    // "Ticker" on "StatsTicker.fng"; echoes "OUTRO".
    static std::vector<std::uint8_t> TrophyRoomButtonOverlay(const std::string& name);
    // The trophy's back card: a back card with the description 0xF7BA298D and its shadow 0x9BA04033.
    static std::vector<std::uint8_t> TrophyBackCard(const std::string& name);

    // The high-score mode's screens by file name: the mini-game intro, the score to beat (answering
    // "OUTRO" with "CONTINUE"), the bank (a menu whose second item sends "BANK"; the banking messages
    // run their scripts on the marker group kBankMarker), the instructions (echoing "CONTINUE"; the test
    // press TestNextPage() sends "NEXT") with their back card, the round scores and the final score.
    // They load the generic menu packages, "ScoresPlayer.fng" and "SmallPrompt.fng". With a font, the
    // intro's round text and the bank's round, unbanked score, multiplier and banked total draw in it,
    // centred on x 0 with their tops at kIntroRoundTop and kBankTops, three layout units a font pixel.
    static std::vector<File> HSMPackages(const std::string& font = {});
    static constexpr float kIntroRoundTop = -60.0f;
    static constexpr float kBankTops[4] = {-200.0f, -100.0f, 0.0f, 100.0f};
    static constexpr const char* kBankMarker = "BANKSTATE";
    static std::uint32_t TestNextPage();
};

}  // namespace Testing
