/*
 * Builds the packages of a HUD: a main screen, a clock, a player panel and small text packages.
 * PlayerPanel and Clock each return one finished package, and Files gathers them with the rest in
 * a GameHudWriter. There, AddInstance places an object that refers to a package by file name and
 * AddPackage supplies the bytes under that name, so the two names have to match.
 */
#include "testing/vimbo_hud_writer.h"

#include <string>

namespace Testing {

namespace {

using W = ScreenPackageWriter;

}  // namespace

// With an empty texture name the picture and its colour script are left out; the strings,
// instances and echoes are the same either way.
std::vector<std::uint8_t> VimboHudWriter::PlayerPanel(const std::string& panelTexture) {
    W w("VimboPlayerPanel");
    if (!panelTexture.empty()) {
        constexpr std::uint32_t kColourChangeable = 0x00040000;
        const std::uint32_t colour = W::HashUpper("PLAYERCOLOUR");
        const std::uint32_t picture =
            w.Picture(W::HashUpper("PANELPICTURE"), panelTexture, 0.0f, 0.0f, kPanelWidth, kPanelHeight, kPanelGrey, kColourChangeable);
        FngScript script{colour, "PLAYERCOLOUR", 1, 0, 0, {}, {}};
        FngTrack track{6, 16, 1, 0, 1, {}};
        const std::vector<std::uint32_t> grey = {0x80, 0x80, 0x80, 0xFF};
        // Both keys hold the same grey, so running the script leaves the colour constant from
        // start to end.
        track.keys = {{0xFFFFFFFFu, grey}, {0, grey}};
        script.tracks = {track};
        // One hash serves as the script's id and as the message that runs it.
        w.RunsOn(picture, colour, script);
    }
    w.Instance(W::HashUpper("PLAYERIMAGE"), "PlayerImage.fng");
    w.Instance(W::HashUpper("PLAYERBACKGROUND"), "PlayerBackground.fng");
    for (const char* text : {"PLAYER_NAME", "PLAYER_SCORE", "PLAYER_SCORE_TITLE", "PLAYER_STREAK", "PLAYER_STREAK_TITLE",
                             "MULTIPLIERTEXT"}) {
        w.String(text);
    }
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    w.Instance(W::HashUpper("CROSS"), "Cross.fng");
    w.Object(W::kImage, "TIEBREAKERSTAR");
    w.Object(W::kGroup, "TALKSTATEICONGROUP");
    w.Instance(W::HashUpper("TALKSTATEICON"), "TalkIcon.fng");
    std::vector<std::uint32_t> echoes;
    for (const char* message : {"HIGHLIGHT", "UNHIGHLIGHT", "PLAY SCORE INTRO", "PLAY SCORE OUTRO", "PLAY STREAK INTRO",
                                "PLAY STREAK OUTRO"}) {
        // These messages go through Hash, whereas the instance names above go through HashUpper.
        echoes.push_back(W::Hash(message));
    }
    HudPackageWriter::Echo(w, echoes);
    return w.Build();
}

std::vector<std::uint8_t> VimboHudWriter::Clock() {
    W w("VimboClock");
    w.String(0x9AA23EBB);
    w.String("TXTCLOCKROUND");
    w.AnswerLayout("DIAL", {0xD85CB5B6});
    w.Instance(W::HashUpper("EXTRATIME"), "VimboExtraTime.fng");
    HudPackageWriter::Echo(w, {W::Hash("BLINK")});
    // The finished message is the direct reply to the intro or outro message, so no animation has
    // to play in between.
    w.Reply(W::Hash("INTRO"), W::Hash("CLOCK_FINISHED_INTRO")).Reply(W::Hash("OUTRO"), W::Hash("CLOCK_FINISHED_OUTRO"));
    return w.Build();
}

std::vector<VimboHudWriter::File> VimboHudWriter::Files(const std::string& panelTexture) {
    GameHudWriter hud("VimboHUDMain.fng");
    hud.AddInstance("CLOCK", "VimboClock.fng").AddPackage("VimboClock.fng", Clock());
    W extra("VimboExtraTime");
    extra.String("EXTRATIME");
    HudPackageWriter::Echo(extra, {W::Hash("ACTIVATEEXTRATIME")});
    hud.AddPackage("VimboExtraTime.fng", extra.Build());
    hud.Winner().Hint().Gesture().Popups();
    for (int i = 0; i < 4; ++i) {
        // Names count from 1 but positions from 0: PLAYER1PANEL takes kPanelX[0]. The four
        // instances share one package, which is therefore added once, after the loop.
        hud.AddInstance("PLAYER" + std::to_string(i + 1) + "PANEL", "VimboPlayerPanel.fng", kPanelX[i], kPanelY);
    }
    hud.AddPackage("VimboPlayerPanel.fng", PlayerPanel(panelTexture));
    for (const File& file : HudPackageWriter::PanelPackages()) {
        // The common panel is skipped because the instances above use VimboPlayerPanel.fng in its
        // place; the other panel packages are taken over unchanged.
        if (file.name != "PlayerPanel.fng") {
            hud.AddPackage(file.name, file.bytes);
        }
    }
    hud.AddInstance("VIMBOWRONGGESTURE", "").AddInstance("VIMBOOUTOFTIME", "");
    W score("VimboComponentScore");
    score.String("COMPONENTSCORE");
    hud.AddPackage("VimboComponentScore.fng", score.Build());
    for (int i = 1; i <= 6; ++i) {
        hud.AddInstance("COMPONENTSCORE" + std::to_string(i), "VimboComponentScore.fng");
    }
    // There are seven groups but six scores, so the two loops cannot be merged.
    for (int i = 1; i <= 7; ++i) {
        hud.AddGroup("COMPONENTSCOREGROUP" + std::to_string(i));
    }
    hud.AddString("ACTIONTEXT").AddString("ROUND_MESSAGE");
    W chain("VimboChainText");
    chain.String("CHAINTEXT");
    chain.String("CHAINTITLE");
    hud.AddPackage("VimboChainText.fng", chain.Build()).AddInstance("VIMBOCHAINTEXT", "VimboChainText.fng");
    hud.AddInstance("HUDPROMPT", "HelpPrompt.fng").AddPackage("HelpPrompt.fng", GameHudWriter::HelpPromptPackage("HelpPrompt"));
    // The main screen answers these three messages with themselves.
    hud.Echo("INTRO").Echo("OUTRO").Echo("SHOWROUNDTEXT");
    return hud.Files();
}

}  // namespace Testing
