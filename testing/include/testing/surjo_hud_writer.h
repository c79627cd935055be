#pragma once
// The tweezers game's heads-up display, "SurjoHUDMain.fng", on the game HUD writer: four panels on
// "SurjoPanel.fng" (the common panel's objects and "CARDPICTURE"; echoes "ACTIVATE", "DEACTIVATE",
// "HIGHLIGHT", "UNHIGHLIGHT", "INTRO", "OUTRO" and the tie-breaker star's messages), the turn banner,
// dealt, specialist and snap cards, six message boxes on "SurjoMessage.fng", the penalty bar (groups
// "GROUP" and "BEAD"), the emergency overlay, the part cursor, the minigame clock (its intro and outro
// answered with "CLOCK_FINISHED_INTRO" and "CLOCK_FINISHED_OUTRO"), the turn's digital clock ("TIME",
// "CAPTION"), the winner, gesture, floating prompt and the ten pop-ups. Animated screens answer
// "PLAY", "INTRO" and "OUTRO" with "DONE". Also the instructions card "SurjoInstructions.fng": its ten
// texts by their name hashes, input on, the remote's A sending "CONTINUE".
#include <cstdint>
#include <vector>

#include "testing/game_hud_writer.h"

namespace Testing {

class SurjoHudWriter {
public:
    // The HUD and every package it loads.
    static std::vector<GameHudWriter::File> Files();
    static std::vector<std::uint8_t> Instructions();
    // The instructions card's text hashes: title, target, primary, secondary, prompt, each with its shadow.
    static const std::uint32_t kInstructionTexts[10];
};

}  // namespace Testing
