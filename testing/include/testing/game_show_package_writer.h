#pragma once
// UI packages of the game-show stage's own screens, composed on ScreenPackageWriter: the camera wipe, the
// player HUD, the spin help screen with its player item and the nudge screen with its player panels.
// The spin screen's text is shown ("FINISHED") and the nudge screen's intro ends ("INTROFINISHED") when
// told; the other messages the packages send by themselves in the studio are echoed, so a test plays them.
#include <cstdint>
#include <string>
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class GameShowPackageWriter {
public:
    using File = ScreenPackageWriter::File;
    static constexpr const char* kPanelMarker = "PANELSTATE";
    static constexpr std::uint32_t kPanelIntro = 0x6292A441;
    static constexpr std::uint32_t kPanelOutro = 0x63030DEE;

    // "GameShow_Wipe.fng": echoes "CUTCAMERA" and "FINISHED".
    static std::vector<std::uint8_t> Wipe(const std::string& name, bool timed = false);
    // "IntroducePlayers.fng": the instance "PLAYERIMAGE" on "ScoresPlayer.fng"; echoes "NEWPLAYER" and
    // "FINISHED".
    static std::vector<std::uint8_t> IntroducePlayers(const std::string& name, bool timed = false);
    // "SpinTheWheel.fng": "TEXTSTRING" and its shadow, the instance "PLAYERTEXTITEM" on "PlayerTextItem.fng".
    static std::vector<std::uint8_t> SpinTheWheel(const std::string& name, bool timed = false);
    // The player item: its text pair and "PLAYERIMAGE" on "ScoresPlayer.fng"; echoes "CONTINUE".
    static std::vector<std::uint8_t> PlayerTextItem(const std::string& name, bool timed = false);
    // "NudgeMain.fng": "CLOCK" on "Clock.fng", the information text pair and "PLAYER1PANEL" to
    // "PLAYER4PANEL" on "GameShowPlayerPanel.fng"; echoes "CONTINUE".
    static std::vector<std::uint8_t> Nudge(const std::string& name, bool timed = false);
    // A player panel with "NudgeString" and its shadow; echoes "SHOWNUDGING"; the marker group
    // kPanelMarker runs the script of the last of its intro and outro messages it was sent.
    static std::vector<std::uint8_t> PlayerPanel(const std::string& name, bool timed = false);
    // "TvScreen.fng": the element instance on "TvScreenElement.fng"; echoes "INTRO" and "EXIT".
    static std::vector<std::uint8_t> TvScreen(const std::string& name, bool timed = false);
    // The element: the title, information and controls texts with their shadows and the header instance
    // on "Gameshow_Header.fng"; echoes "CONTINUE".
    static std::vector<std::uint8_t> TvScreenElement(const std::string& name, bool timed = false);
    // "GameShow_Intro.fng": waits to be played once its intro has run ("INTRO"; timed: once it has
    // loaded); playing it ends it.
    static std::vector<std::uint8_t> Intro(const std::string& name, bool timed = false);
    // "GameShow_Quit.fng": covers the view after its intro (timed: once it has loaded) and is gone after
    // its "Outro".
    static std::vector<std::uint8_t> Quit(const std::string& name, bool timed = false);
    // "GameShowMessageScreen.fng": the information text pair; enters when built, echoes its leaving and
    // its end.
    static std::vector<std::uint8_t> MessageScreen(const std::string& name, bool timed = false);
    // A studio TV screen whose element instance shows `element` (the ranked list "GameResult4Player.fng" or
    // the winner "GameResultWinner.fng" of HudPackageWriter::ResultsPackages); echoes "INTRO" and "EXIT".
    static std::vector<std::uint8_t> TvResults(const std::string& name, const std::string& element, bool timed = false);
    // "MiniGameInfoHUD.fng": the continue prompt's instance on "SmallPrompt.fng"; echoes "CONTINUE" and
    // "OUTRO" (timed: the remote's accept says "CONTINUE").
    static std::vector<std::uint8_t> MiniGameInfoHud(const std::string& name, bool timed = false);
    // "GameShowPlayerMessageScreen.fng": the message panel with the player instance on "ScoresPlayer.fng".
    static std::vector<std::uint8_t> PlayerMessageScreen(const std::string& name, bool timed = false);
    // "BonusSquares.fng": the type line and text with their shadows and the player panel; untimed it echoes
    // the card's end (0xD4293449) and "OUTRO". On the disc nothing waits for the card: it answers nothing.
    static std::vector<std::uint8_t> BonusSquares(const std::string& name, bool timed = false);
    // All of them by file name, with the games' headers. Untimed, every answer comes inside the call
    // that asked for it, for tests that play the messages; timed, as the test disc's, each comes 100 ms
    // after its message (a load's, for the intro and the quit screen), as after a package's animation.
    static std::vector<File> Packages(bool timed = false);
};

}  // namespace Testing
