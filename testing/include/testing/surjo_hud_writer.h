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
#include <string>
#include <vector>

#include "testing/game_hud_writer.h"

namespace Testing {

class SurjoHudWriter {
public:
    // The HUD and every package it loads. Without a font the dealt card answers "PLAY" with "DONE" at
    // once, for fixtures that do not run the UI's scripts; with one it is drawn as below.
    static std::vector<GameHudWriter::File> Files(const std::string& cardFont = {});
    // The drawn card ("SurjoCard.fng"): its face on the texture kCardFace, kCardWidth x kCardHeight layout
    // units centred on the layout's origin; the part's picture "PARTIMAGE" (the game names its texture),
    // kCardPictureSize units square centred at (0, kCardPictureY); the points "PARTPOINTS" in the font,
    // centred on x 0 with their top at kCardPointsY, at kCardPointsSize, in kCardPointsColour (0xAARRGGBB).
    // The card waits off the screen (x kCardAwayX) until "PLAY", shows for kCardShowTicks of the UI's
    // clock (1/1200 s), then goes back off the screen and says "DONE".
    static constexpr const char* kCardFace = "SurjoCardFace.tga";
    static constexpr float kCardWidth = 192.0f;
    static constexpr float kCardHeight = 288.0f;
    static constexpr float kCardPictureSize = 128.0f;
    static constexpr float kCardPictureY = -40.0f;
    static constexpr float kCardPointsY = 60.0f;
    static constexpr float kCardPointsSize = 3.0f;
    static constexpr std::uint32_t kCardPointsColour = 0xFF1030A0u;
    static constexpr float kCardAwayX = 2000.0f;
    static constexpr std::uint32_t kCardShowTicks = 3000;
    static std::vector<std::uint8_t> Instructions();
    // The instructions card's text hashes: title, target, primary, secondary, prompt, each with its shadow.
    static const std::uint32_t kInstructionTexts[10];
};

}  // namespace Testing
