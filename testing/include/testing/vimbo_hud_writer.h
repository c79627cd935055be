#pragma once
// The reaction toy's heads-up package "VimboHUDMain.fng" with every object its screen code looks for:
// clock (with its bonus-time piece, finishing its intro and outro at once), four player panels on "VimboPlayerPanel.fng" (the common panel plus streak, streak title and
// multiplier strings), winner, the two failure banners, six component scores with seven groups, the score
// pop-up (by its raw hash), the subtitle and round lines, hint, gesture hint, skip prompt and chain
// counter. The HUD echoes "INTRO", "OUTRO" and "SHOWROUNDTEXT"; the panel echoes its highlight and score
// and streak messages; the gesture hint its intro and outro.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/game_hud_writer.h"

namespace Testing {

class VimboHudWriter {
public:
    using File = GameHudWriter::File;

    // With a texture, each panel shows a picture of it kPanelWidth x kPanelHeight layout units about the
    // panel's origin, grey (kPanelGrey) until the game gives the panel its player's colour (the picture
    // answers "PLAYERCOLOUR", the message the panel's colour script runs on).
    static std::vector<std::uint8_t> PlayerPanel(const std::string& panelTexture = {});
    // "VimboClock.fng": the common clock's dial and texts, the bonus-time piece "EXTRATIME" on
    // "VimboExtraTime.fng", "CLOCK_FINISHED_INTRO" and "CLOCK_FINISHED_OUTRO" answering "INTRO" and
    // "OUTRO", and "BLINK" echoed.
    static std::vector<std::uint8_t> Clock();
    // The HUD and every package it loads; the panels "PLAYER1PANEL" to "PLAYER4PANEL" stand at
    // (kPanelX[i], kPanelY) of the HUD's layout (units from the screen's centre, y down), along the top.
    static std::vector<File> Files(const std::string& panelTexture = {});

    static constexpr float kPanelX[4] = {-360.0f, -120.0f, 120.0f, 360.0f};
    static constexpr float kPanelY = -300.0f;
    static constexpr float kPanelWidth = 180.0f;
    static constexpr float kPanelHeight = 60.0f;
    static constexpr std::uint32_t kPanelGrey = 0xFF808080u;
};

}  // namespace Testing
