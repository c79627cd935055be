#pragma once
// The reaction toy's heads-up package "VimboHUDMain.fng" with every object its screen code looks for:
// clock (with its bonus-time piece, finishing its intro and outro at once), four player panels on "VimboPlayerPanel.fng" (the common panel plus streak, streak title and
// multiplier strings), winner, the two failure banners, six component scores with seven groups, the score
// pop-up (by its raw hash), the subtitle and round lines, hint, gesture hint, skip prompt and chain
// counter. The HUD echoes "INTRO", "OUTRO" and "SHOWROUNDTEXT"; the panel echoes its highlight and score
// and streak messages; the gesture hint its intro and outro.
#include <vector>

#include "testing/game_hud_writer.h"

namespace Testing {

class VimboHudWriter {
public:
    using File = GameHudWriter::File;

    static std::vector<std::uint8_t> PlayerPanel();
    // "VimboClock.fng": the common clock's dial and texts, the bonus-time piece "EXTRATIME" on
    // "VimboExtraTime.fng", "CLOCK_FINISHED_INTRO" and "CLOCK_FINISHED_OUTRO" answering "INTRO" and
    // "OUTRO", and "BLINK" echoed.
    static std::vector<std::uint8_t> Clock();
    // The HUD and every package it loads.
    static std::vector<File> Files();
};

}  // namespace Testing
