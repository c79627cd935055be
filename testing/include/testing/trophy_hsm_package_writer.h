#pragma once
// UI packages of the trophy room, composed on ScreenPackageWriter with the objects its screens look for.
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
};

}  // namespace Testing
