/*
 * Assembles the bytes of test screen packages: named strings, images and groups, instances of
 * other packages, and the messages a package answers. Each builder fills its own
 * ScreenPackageWriter and returns the result of Build, so one package's content does not depend on
 * another's. The methods that return a list of File pair such bytes with the file names they are
 * stored under. Instances refer to other packages by file name, so a screen and the set that
 * supplies its nested packages must agree on spelling.
 */
#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// Instance name under which Scores, Results and Highscores all place Cloud_Header.fng.
constexpr std::uint32_t kTitleInstance = 0x9230E788;
constexpr std::uint32_t kPictureImage = 0xB97466D9;

std::vector<std::uint32_t> Words(std::initializer_list<std::uint32_t> list) { return list; }

// Gives a screen its way out: accept and back, input switched on, and a reply that turns the
// TestContinue message into CONTINUE. Scores, Results, PlayerReady and PlayerUsePad call it as
// their last step before Build.
void Continues(W& w) {
    w.AcceptAndBack();
    w.InputOn();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
}

}  // namespace

// The jukebox screens register their reply through this method too, so changing the text here
// changes the message for both writers.
std::uint32_t HudPackageWriter::TestContinue() { return W::Hash("TEST_CONTINUE"); }

// Registers every message as its own reply, so the sender gets the same id back. An empty list
// registers nothing.
void HudPackageWriter::Echo(ScreenPackageWriter& w, const std::vector<std::uint32_t>& messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

// Places all four rows and pictures whatever the name is, so GameResult1Player carries the same
// four slots as GameResult4Player.
std::vector<std::uint8_t> HudPackageWriter::Scores(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    for (int i = 1; i <= 4; ++i) {
        // Names count from 1, and a row and its picture are separate instances tied by the number
        // alone: MENUBUTTONMED1 goes with PLAYERIMAGE1.
        w.Instance(W::HashUpper("MENUBUTTONMED" + std::to_string(i)), "ScoreRow.fng");
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
    }
    for (const char* rosette : {"ROSETTES_1ST", "ROSETTES_2ND", "ROSETTES_3RD", "ROSETTES_4TH"}) {
        w.Object(W::kImage, rosette);
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    // "NOROSETTES" and "HIDEEFFECT", each left on a marker group's current script.
    w.AnswerLayout("ROSETTESTATE", {0xDD3D9715}).AnswerLayout("EFFECTSTATE", {0xFC1578C6});
    Continues(w);
    return w.Build();
}

// Has the title, pictures, back card and prompt of Scores, but two plain strings in place of the
// rows and rosettes, and seven echoed messages in place of the layout answers.
std::vector<std::uint8_t> HudPackageWriter::Results(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
    }
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    w.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    w.String("DRAWTITLE");
    w.String("DRAWTEXT");
    Echo(w, Words({0x8FC4ED1D, 0x74A465F1, 0x60E63AD2, 0x4D280FB3, 0x1A03982C, 0x9F604D6D, 0x24BD02AE}));
    Continues(w);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::ScoreRow(const std::string& name) {
    W w(name);
    // A shadow is a string of its own with its own name, so the text and its shadow are set
    // separately.
    for (const char* text : {"NAMETEXT", "NAMETEXTSHADOW", "SCORETEXT", "SCORETEXTSHADOW"}) {
        w.String(text);
    }
    Echo(w, Words({0x5B106C24}));  // "FAILED"
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::ScoresPlayer(const std::string& name) {
    W w(name);
    w.Object(W::kImage, kPictureImage);
    w.String("TEXTSTRING");
    // Nesting goes two levels deep here: Scores places ScoresPlayer.fng, which places Hearts.fng.
    // ResultsPackages supplies all of them.
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Hearts(const std::string& name) {
    W w(name);
    // This package has no objects, just twelve echoed ids. The last two, 0x6292A441 and
    // 0x63030DEE, are echoed by PlayerPanel as well, so the panel and the hearts inside it answer
    // the same pair.
    Echo(w, Words({0x72C9FE1F, 0x72CA8A80, 0x72CB16E1, 0x72CBA342, 0x72CC2FA3, 0xCC09C13D, 0xCC1BD9BE, 0xCC2DF23F,
                   0xCC400AC0, 0xCC522341, 0x6292A441, 0x63030DEE}));
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PromptSmall(const std::string& name) {
    W w(name);
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    w.String("PromptText");
    w.String(0xBA1A79EC);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PlayerPanel(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("PLAYERIMAGE"), "PlayerImage.fng");
    w.Instance(W::HashUpper("PLAYERBACKGROUND"), "PlayerBackground.fng");
    for (const char* text : {"PLAYER_NAME", "PLAYER_SCORE", "PLAYER_SCORE_TITLE"}) {
        w.String(text);
    }
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    w.Instance(W::HashUpper("CROSS"), "Cross.fng");
    w.Object(W::kImage, "TIEBREAKERSTAR");
    w.Object(W::kGroup, "TALKSTATEICONGROUP");
    w.Instance(W::HashUpper("TALKSTATEICON"), "TalkIcon.fng");
    Echo(w, Words({0x5170A4B4, 0x7F853A72, 0x6292A441, 0x63030DEE, W::Hash("HIGHLIGHT"), W::Hash("UNHIGHLIGHT")}));
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Echoing(const std::string& name, const std::vector<std::uint32_t>& messages) {
    W w(name);
    Echo(w, messages);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::BonusSquareCard(const std::string& name) {
    W w(name);
    w.String(0x9D5970FD);
    w.String(0xD0D35BA3);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(0xE9B1C7AF, "ScoresPlayer.fng");
    return w.Build();
}

// Supplies four of the five packages PlayerPanel nests. The fifth, Hearts.fng, comes from
// ResultsPackages, as does the ScoresPlayer.fng that the bonus square card places.
std::vector<HudPackageWriter::File> HudPackageWriter::PanelPackages() {
    std::vector<File> files;
    files.push_back({"PlayerPanel.fng", PlayerPanel("PlayerPanel")});
    W image("PlayerImage");
    image.Object(W::kImage, kPictureImage);
    files.push_back({"PlayerImage.fng", image.Build()});
    // Has neither objects nor replies, but PlayerPanel places an instance of it by file name, so
    // the set carries the file all the same.
    files.push_back({"PlayerBackground.fng", W("PlayerBackground").Build()});
    files.push_back({"Cross.fng", Echoing("Cross", {W::HashUpper("ACTIVATE"), W::HashUpper("DEACTIVATE")})});
    files.push_back({"TalkIcon.fng", Echoing("TalkIcon", {0x96D79559, 0x2515E3B1, 0x96CE5F4D, 0x250CADA5, 0x96D414C8, 0x25126320})});
    files.push_back({"BonusSquares.fng", BonusSquareCard("BonusSquares")});
    return files;
}

std::vector<std::uint8_t> HudPackageWriter::Clock(const std::string& name) {
    W w(name);
    w.String(0x9AA23EBB);
    w.String("TXTCLOCKROUND");
    w.AnswerLayout("DIAL", {0xD85CB5B6});
    Echo(w, Words({0x0280164F, 0x030009EB, 0x03707398}));
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::ScoreVisuals(const std::string& name) {
    W w(name);
    constexpr std::uint32_t kFlyOff = 0x6C68E4B9;
    constexpr std::uint32_t kFlightEnded = 0x72F7C560;
    // Sets the length of the script and of its track, the time of the end event and the time of
    // the last key, so the landing message falls due exactly when the last position is reached.
    constexpr std::uint32_t kFlightMs = 500;
    constexpr std::uint32_t kGame = 0xFFFFFFFFu;  // an event's target: the game
    constexpr std::uint32_t kPositionWord = 7;
    w.String(0x0894249B);
    const std::uint32_t scores = w.Object(W::kGroup, "Scores");
    w.Object(W::kGroup, 0x8A9121A5);
    // The flight moves the scores from where the pop-up shows to the end the game sets on the last key,
    // and tells the game it has landed, as the game's own pop-up does.
    FngScript flight{kFlyOff, {}, kFlightMs, 0, 0, {{kFlightEnded, kGame, kFlightMs}}, {}};
    // The 12 matches the three 32-bit words that each key holds below.
    FngTrack position{4, 12, 1, 0, kFlightMs, {}};
    const std::uint32_t zero = FngWriter::FloatBits(0.0f);
    // The entry marked 0xFFFFFFFF comes before the timed keys at 0 and 500. All three hold zero
    // here; the last one is where the landing place goes, so no key may be added after it.
    position.keys = {{0xFFFFFFFFu, {zero, zero, zero}}, {0, {zero, zero, zero}}, {kFlightMs, {zero, zero, zero}}};
    position.offset = static_cast<int>(kPositionWord);
    // The braces copy the track, so its keys and offset have to be filled in before this line.
    flight.tracks = {position};
    // kFlyOff serves as the script's id and as the message that runs it, and it is among the
    // echoed messages below, so a sender also gets an answer.
    w.RunsOn(scores, kFlyOff, flight);
    Echo(w, Words({0x6292A441, kFlyOff, W::Hash("Stars"), W::Hash("STARS")}));
    return w.Build();
}

// Places the leading entries of the table, ten at most however large the count. With 3, as
// PopupHudShort asks, they are 0xD661CEA5, 0xBA59703C and 0xBA59705D; with 0 the package stays
// empty.
std::vector<std::uint8_t> HudPackageWriter::PopupHud(const std::string& name, std::uint32_t popups) {
    W w(name);
    // The last nine ids rise in steps of 0x21, but the first lies outside that series, so they are
    // listed instead of computed. Order matters, because a short package keeps the front of the
    // list.
    const std::uint32_t instances[10] = {0xD661CEA5, 0xBA59703C, 0xBA59705D, 0xBA59707E, 0xBA59709F,
                                         0xBA5970C0, 0xBA5970E1, 0xBA597102, 0xBA597123, 0xBA597144};
    for (std::uint32_t i = 0; i < popups && i < 10; ++i) {
        w.Instance(instances[i], "ScoreVisuals.fng");
    }
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::Pointer(const std::string& name) {
    W w(name);
    w.String("TEXT");
    w.Object(W::kGroup, "WII_POINTER");
    w.Object(W::kGroup, 0x8C53DE3B);
    // Eight instances share one Cursor.fng, so here they differ in name alone.
    for (const char* cursor : {"FINGER", "HAND", "GRAB", "TAP", "CROSSHAIR", "CAMERA", "CAMERA_LR", "TWEEZERS"}) {
        w.Instance(W::HashUpper(cursor), "Cursor.fng");
    }
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PlayerReady(const std::string& name) {
    W w(name);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
        // The group is a separate object tied to the picture by its number: PLAYERIMAGEGROUP1 goes
        // with PLAYERIMAGE1.
        w.Object(W::kGroup, W::HashUpper("PLAYERIMAGEGROUP" + std::to_string(i)));
    }
    Echo(w, Words({0x7CEE6E7A, 0xE4158DF2, 0x1197BDB0, 0x764A8A14}));
    Continues(w);
    return w.Build();
}

std::vector<std::uint8_t> HudPackageWriter::PlayerUsePad(const std::string& name) {
    W w(name);
    // The picture sits directly in this package, while PlayerReady reaches one through a nested
    // ScoresPlayer.fng.
    w.Object(W::kImage, kPictureImage);
    w.String("PLAYERNAME");
    w.Object(W::kImage, "CONTROLLERICON");
    w.String("PROMPT");
    Continues(w);
    return w.Build();
}

std::vector<HudPackageWriter::File> HudPackageWriter::WidgetPackages() {
    std::vector<File> files;
    files.push_back({"Clock.fng", Clock("Clock")});
    files.push_back({"ScoreVisuals.fng", ScoreVisuals("ScoreVisuals")});
    files.push_back({"PopupHud.fng", PopupHud("PopupHud")});
    // The same screen with three pop-ups, for the case where the table is not used to its end.
    files.push_back({"PopupHudShort.fng", PopupHud("PopupHudShort", 3)});
    files.push_back({"Wii_pointers.fng", Pointer("Wii_pointers")});
    W cursor("Cursor");
    cursor.String(0xB395042B);
    files.push_back({"Cursor.fng", cursor.Build()});
    files.push_back({"PlayerReady.fng", PlayerReady("PlayerReady")});
    files.push_back({"PlayerUsePad.fng", PlayerUsePad("PlayerUsePad")});
    W countdown("Countdown");
    countdown.String("MESSAGE");
    files.push_back({"Countdown.fng", countdown.Build()});
    return files;
}

std::vector<std::uint8_t> HudPackageWriter::Highscores(const std::string& name) {
    W w(name);
    // These names count from 0, HIGHSCOREITEM0 to HIGHSCOREITEM5, unlike the PLAYERIMAGE names,
    // which start at 1.
    for (int i = 0; i < 6; ++i) {
        w.Instance(W::HashUpper("HIGHSCOREITEM" + std::to_string(i)), "HighscoreItem.fng");
    }
    w.String("TITLETEXT");
    w.String("TITLETEXTSHADOW");
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    for (const char* arrow : {"UP_ARROW", "DOWN_ARROW", "LEFT_ARROW", "RIGHT_ARROW"}) {
        w.Instance(W::HashUpper(arrow), "");
    }
    w.Instance(W::HashUpper("PROMPT"), "SmallPrompt.fng");
    Echo(w, Words({0x7A4B4222, 0x3A2850A5, 0x5E5F0DF5, 0x725E5D38}));
    // These are the first two steps of Continues without its last, so this screen does not answer
    // the TestContinue message.
    w.AcceptAndBack();
    w.InputOn();
    return w.Build();
}

std::vector<HudPackageWriter::File> HudPackageWriter::HighscorePackages() {
    std::vector<File> files;
    files.push_back({"Highscores.fng", Highscores("Highscores")});
    // One package serves all six rows of Highscores: place, name and score, each with its shadow.
    W item("HighscoreItem");
    for (const char* text : {"PLACETEXT", "PLACETEXTSHADOW", "NAMETEXT", "NAMETEXTSHADOW", "SCORETEXT", "SCORETEXTSHADOW"}) {
        item.String(text);
    }
    files.push_back({"HighscoreItem.fng", item.Build()});
    return files;
}

// Scores builds the four screens named by player count and Results the other two; the rest are
// nested packages and title headers. Other sets lean on these files, such as SmallPrompt.fng in
// Highscores and ScoresPlayer.fng in PlayerReady, so removing one reaches beyond the results
// screens.
std::vector<HudPackageWriter::File> HudPackageWriter::ResultsPackages() {
    std::vector<File> files;
    for (const char* name : {"GameResult1Player", "GameResult2Player", "GameResult3Player", "GameResult4Player"}) {
        files.push_back({std::string(name) + ".fng", Scores(name)});
    }
    for (const char* name : {"GameResultWinner", "HighscoreResult"}) {
        files.push_back({std::string(name) + ".fng", Results(name)});
    }
    files.push_back({"ScoreRow.fng", ScoreRow("ScoreRow")});
    files.push_back({"ScoresPlayer.fng", ScoresPlayer("ScoresPlayer")});
    files.push_back({"Hearts.fng", Hearts("Hearts")});
    files.push_back({"SmallPrompt.fng", PromptSmall("SmallPrompt")});
    for (const char* name : {"QUADREL_Header", "Torrel_Header", "Glimsy_Header", "Surjo_Header", "Vimbo_Header",
                             "Gameshow_Header"}) {
        files.push_back({std::string(name) + ".fng", ScreenPackageWriter::Title(name)});
    }
    return files;
}

}  // namespace Testing
