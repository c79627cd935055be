/*
 * Builds the HUD packages of the Quadrel game for tests. Files starts from a main HUD whose player
 * slots refer to one panel package, adds the bytes of that panel, the shared panel packages and
 * two message packages, and returns the collected files. Package and file name must agree through
 * the ".fng" strings, since an instance stores a name and not the content. FinishingClock builds a
 * separate package that Files does not include.
 */
#include "testing/quadrel_hud_writer.h"

#include <string>

#include "testing/hud_package_writer.h"

namespace Testing {

namespace {
using W = ScreenPackageWriter;
}  // namespace

std::vector<std::uint8_t> QuadrelHudWriter::Panel(const std::string& name) {
    W w(name);
    // Instance records the sub-package's file name as a resource; the bytes of "PlayerImage.fng"
    // are not embedded here.
    w.Instance(W::HashUpper("PLAYERIMAGE"), "PlayerImage.fng");
    w.Instance(W::HashUpper("PLAYERBACKGROUND"), "PlayerBackground.fng");
    for (const char* text : {"PLAYER_NAME", "PLAYER_SCORE", "PLAYER_SCORE_TITLE", "COMBO_SCORE"}) {
        w.String(text);
    }
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    w.Instance(W::HashUpper("CROSS"), "Cross.fng");
    w.Object(W::kImage, "TIEBREAKERSTAR");
    w.Object(W::kGroup, "TALKSTATEICONGROUP");
    w.Instance(W::HashUpper("TALKSTATEICON"), "TalkIcon.fng");
    w.Object(W::kGroup, "PLAYER_SCORE_GROUP");
    w.Object(W::kGroup, "COMBO_SCORE_GROUP");
    w.Object(W::kImage, "COMBO_EFFECT");
    // Numbering starts at 1, so the names run from BLOCKER1 and CHECKER1 to BLOCKER12 and
    // CHECKER12.
    for (int i = 1; i <= 12; ++i) {
        w.Object(W::kImage, "BLOCKER" + std::to_string(i));
        w.Object(W::kImage, "CHECKER" + std::to_string(i));
    }
    for (int i = 1; i <= 4; ++i) {
        w.Object(W::kImage, "CHIP" + std::to_string(i));
        w.Object(W::kImage, "TITLE" + std::to_string(i));
    }
    for (int i = 1; i <= 3; ++i) {
        w.Object(W::kImage, "SHOT" + std::to_string(i));
    }
    // Hash keeps the case and HashUpper does not, but for capitals such as these both give the
    // same value.
    HudPackageWriter::Echo(w, {W::Hash("INTRO"), W::Hash("OUTRO"), W::Hash("HIGHLIGHT"), W::Hash("UNHIGHLIGHT"),
                               W::Hash("COUNTDOWN"), W::Hash("HIDE")});
    return w.Build();
}

std::vector<std::uint8_t> QuadrelHudWriter::FinishingClock(const std::string& name) {
    W w(name);
    w.String(0x9AA23EBB);
    w.String("TXTCLOCKROUND");
    // Creates the DIAL group and gives it an empty script that runs when this message arrives.
    w.AnswerLayout("DIAL", {0xD85CB5B6});
    HudPackageWriter::Echo(w, {W::Hash("BLINK")});
    // On INTRO and OUTRO the package sends the given message on to the game.
    w.Reply(W::Hash("INTRO"), 0x8DCB413Fu).Reply(W::Hash("OUTRO"), 0x8E3BAAECu);
    return w.Build();
}

std::vector<GameHudWriter::File> QuadrelHudWriter::Files() {
    GameHudWriter hud("QuadrelHUDMain.fng");
    // The four slots share one file, so the panel package is added just once below.
    for (int i = 1; i <= 4; ++i) {
        hud.AddInstance("PLAYER" + std::to_string(i) + "PANEL", "QuadrelPanel.fng");
    }
    hud.AddPackage("QuadrelPanel.fng", Panel("QuadrelPanel"));
    for (const auto& file : HudPackageWriter::PanelPackages()) {
        // Left out because the player slots here use QuadrelPanel.fng in its place.
        if (file.name != "PlayerPanel.fng") {
            hud.AddPackage(file.name, file.bytes);
        }
    }
    W rounds("QuadrelRounds");
    rounds.String("ROUNDTEXT");
    HudPackageWriter::Echo(rounds, {W::Hash("INTRO"), W::Hash("OUTRO")});
    W toWin("QuadrelScoreXToWin");
    toWin.String("SCOREXTOWINTEXT");
    // The space is part of the hashed text, so "PLAY INTRO" and "PLAYINTRO" are different
    // messages.
    HudPackageWriter::Echo(toWin, {W::Hash("PLAY INTRO")});
    hud.AddInstance("QUADRELROUNDS", "QuadrelRounds.fng").AddPackage("QuadrelRounds.fng", rounds.Build());
    hud.AddInstance("QUADRELSCOREXTOWIN", "QuadrelScoreXToWin.fng").AddPackage("QuadrelScoreXToWin.fng", toWin.Build());
    hud.Clock().Winner().Hint().HelpPrompt().Popups().Echo("INTRO").Echo("OUTRO");
    return hud.Files();
}

}  // namespace Testing
