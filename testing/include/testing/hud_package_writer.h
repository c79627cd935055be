#pragma once
// UI packages of the heads-up pieces and the end-of-game screens, composed on ScreenPackageWriter:
// the ranked results (title, score rows, player slots with hearts, rosettes, back card and prompt), the
// winner and high-score screens, player panels, hearts, clock, popups, pointer, ready and pad prompts
// and the high-score table screen. Messages a test wants to follow are echoed: the package answers
// each by sending the same message to the game, so a listener installed as the package's code sees
// them all, in order. Screens answer the remote's A with "CONTINUE" (and a test press, `kTestContinue`).
#include <cstdint>
#include <string>
#include <vector>

#include "testing/screen_package_writer.h"

namespace Testing {

class HudPackageWriter {
public:
    using File = ScreenPackageWriter::File;

    // A press the tests send to a package to make it continue, as A would.
    static std::uint32_t TestContinue();

    // The package answers each message by sending it to the game.
    static void Echo(ScreenPackageWriter& w, const std::vector<std::uint32_t>& messages);

    // A ranked list: every row and slot present whatever the count, so a test sees what the screen leaves
    // empty; "NOROSETTES" and "HIDEEFFECT" run the scripts of those ids on the marker groups
    // "ROSETTESTATE" and "EFFECTSTATE".
    static std::vector<std::uint8_t> Scores(const std::string& name);
    // Pictures and names with the winner and draw messages echoed.
    static std::vector<std::uint8_t> Results(const std::string& name);
    // A score row: name and value texts with their shadows; echoes "FAILED".
    static std::vector<std::uint8_t> ScoreRow(const std::string& name);
    // A player slot: picture, name text and the hearts.
    static std::vector<std::uint8_t> ScoresPlayer(const std::string& name);
    // Five hearts: echoes their ten messages and the intro and outro.
    static std::vector<std::uint8_t> Hearts(const std::string& name);
    // The small prompt: icon, shadow icon, text and shadow.
    static std::vector<std::uint8_t> PromptSmall(const std::string& name);

    // A player panel: picture and background instances, name, score and score title, hearts, cross,
    // tie-breaker star, talk-state group and icon; echoes the star's two messages, the intro and outro, and
    // "HIGHLIGHT" and "UNHIGHLIGHT" (the games' panels send them).
    static std::vector<std::uint8_t> PlayerPanel(const std::string& name);
    // A package that only echoes the messages (a cross, a talk-state icon, ...).
    static std::vector<std::uint8_t> Echoing(const std::string& name, const std::vector<std::uint32_t>& messages);
    // The game show's bonus-square card: the type line and text with their shadows and the player slot.
    static std::vector<std::uint8_t> BonusSquareCard(const std::string& name);
    // The panel and what it loads: "PlayerPanel.fng", "PlayerImage.fng", "PlayerBackground.fng", "Cross.fng",
    // "TalkIcon.fng", "BonusSquares.fng".
    static std::vector<File> PanelPackages();

    // The clock: the time text 0x9AA23EBB, "TXTCLOCKROUND", and a "DIAL" group whose dial script (run
    // on its own id) the clock re-times; echoes "BLINK", "INTRO" and "OUTRO".
    static std::vector<std::uint8_t> Clock(const std::string& name);
    // A pop-up: its text, the "Scores" group and the star group; echoes the wait, the flight, "Stars" and
    // "STARS". The flight moves "Scores" for 500 ms to the end position set on its last key and then
    // sends the game its end (0x72F7C560).
    static std::vector<std::uint8_t> ScoreVisuals(const std::string& name);
    // A display holding the ten pop-up instances, or only the first `popups` of them.
    static std::vector<std::uint8_t> PopupHud(const std::string& name, std::uint32_t popups = 10);
    // The pointer: "TEXT", "WII_POINTER", the rotation group and the eight cursor instances on "Cursor.fng".
    static std::vector<std::uint8_t> Pointer(const std::string& name);
    // Who is about to play: message and shadow, four slots and their groups; echoes the four layouts.
    static std::vector<std::uint8_t> PlayerReady(const std::string& name);
    // Which remote to take: picture, "PLAYERNAME", "CONTROLLERICON" and "PROMPT".
    static std::vector<std::uint8_t> PlayerUsePad(const std::string& name);
    // "Clock.fng", "ScoreVisuals.fng", "PopupHud.fng", "PopupHudShort.fng" (three pop-ups),
    // "Wii_pointers.fng", "Cursor.fng", "PlayerReady.fng", "PlayerUsePad.fng", "Countdown.fng".
    static std::vector<File> WidgetPackages();

    // The high-score table screen: six row instances on "HighscoreItem.fng", the table's title and shadow,
    // the title bar, back card, the four arrow instances and the prompt; echoes the arrows' messages.
    static std::vector<std::uint8_t> Highscores(const std::string& name);
    // "Highscores.fng" and "HighscoreItem.fng".
    static std::vector<File> HighscorePackages();

    // Every package the results screens load, by file name ("GameResult1Player.fng" ... "HighscoreResult.fng",
    // "ScoreRow.fng", "ScoresPlayer.fng", "Hearts.fng", "SmallPrompt.fng" and the games' headers).
    static std::vector<File> ResultsPackages();
};

}  // namespace Testing
