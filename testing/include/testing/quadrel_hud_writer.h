#pragma once
// The connect game's heads-up display, "QuadrelHUDMain.fng", on the game HUD writer: four panels on
// "QuadrelPanel.fng" (the common panel's objects plus the blocker, checker, chip, shot and title icons,
// the combo score and the two countdown instances; echoes "INTRO", "OUTRO", "HIGHLIGHT", "UNHIGHLIGHT",
// "COUNTDOWN" and "HIDE"), the clock, winner, hint, help prompt, the ten pop-ups, "QUADRELROUNDS" on
// "QuadrelRounds.fng" ("ROUNDTEXT") and "QUADRELSCOREXTOWIN" on "QuadrelScoreXToWin.fng"
// ("SCOREXTOWINTEXT"). The HUD package echoes "INTRO" and "OUTRO".
#include <cstdint>
#include <vector>

#include "testing/game_hud_writer.h"

namespace Testing {

class QuadrelHudWriter {
public:
    // The HUD and every package it loads.
    static std::vector<GameHudWriter::File> Files();
    static std::vector<std::uint8_t> Panel(const std::string& name);
    // A "Clock.fng" whose intro and outro end as soon as they start ("CLOCK_FINISHED_INTRO",
    // "CLOCK_FINISHED_OUTRO"), as the scripts of a played package would; it echoes "BLINK".
    static std::vector<std::uint8_t> FinishingClock(const std::string& name = "Clock");
};

}  // namespace Testing
