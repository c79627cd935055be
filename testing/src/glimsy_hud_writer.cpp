/*
 * Builds the .fng packages that a Glimsy HUD test loads: the main screen, the bid and memory match
 * screens, and the smaller packages they place as instances. Objects and messages are known by
 * hash, some made from a readable name and some given as plain numbers. Many messages are simply
 * echoed, so that a test hears what was sent; where something has to end, the package answers with
 * another message, in places after sounds or an echo. Files() ties the set together, and its font
 * argument decides whether the cards are bare objects or can be drawn.
 */
#include "testing/glimsy_hud_writer.h"

#include <string>

#include "testing/game_hud_writer.h"
#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// Hud() answers these four with CARDWON instead of echoing them.
constexpr std::uint32_t kCardOutros[4] = {0x7DC3BAC5, 0x7DC3BACB, 0x7DC3B873, 0x7DC3B879};
constexpr std::uint32_t kSmallScores[10] = {0x9B3C48C5, 0x9B3C48C6, 0x9B3C48C7, 0x9B3C48C8, 0x9B3C48C9,
                                            0x9B3C48CA, 0x9B3C48CB, 0x9B3C48CC, 0x9B3C48CD, 0x02C56195};
// Message hashes, echoed by the cards and the win card. GlimsyHudWriter has a kCardColours of its
// own, which DrawnCard() uses to colour the faces; don't swap the two.
constexpr std::uint32_t kCardColours[6] = {0xAD723A5C, 0x79B20006, 0xAFE95AF3, 0x84CF1787, 0x6E60BF07, 0x70F58CC3};
// First of six consecutive hashes: Dice() echoes kFirstSide + 0 to kFirstSide + 5, that is up to
// 0x03B1FB3A.
constexpr std::uint32_t kFirstSide = 0x03B1FB35;
// First of ten: Digit() echoes up to kFirstDigit + 9, which is 0x03B01123.
constexpr std::uint32_t kFirstDigit = 0x03B0111A;

std::vector<std::uint32_t> Hashes(std::initializer_list<const char*> names) {
    std::vector<std::uint32_t> out;
    for (const char* name : names) {
        out.push_back(W::HashUpper(name));
    }
    return out;
}

// The package answers the message with the special events of the named sounds (the upper-case name
// hashes the screen code maps back to sounds), then sends `done` to the game.
void SoundsThen(W& w, std::uint32_t message, std::initializer_list<const char*> sounds, std::uint32_t done) {
    constexpr std::uint32_t kMessageToGame = 2;
    constexpr std::uint32_t kSpecialEvent = 3;
    FngResponse response{message, {}};
    for (const char* sound : sounds) {
        response.commands.push_back({kSpecialEvent, W::HashUpper(sound), "", 0});
    }
    // Pushed last, so that `done` follows the sounds in the list; with no sounds the response is
    // just this message.
    response.commands.push_back({kMessageToGame, done, "", 0});
    w.Fng().PackageResponse(std::move(response));
}

std::vector<std::uint8_t> Clock(const std::string& name) {
    W w(name);
    w.String(0x9AA23EBB);
    w.String("TXTCLOCKROUND");
    w.String("ROUNDTEXT");
    w.String("ROUNDNUMBER");
    HudPackageWriter::Echo(w, Hashes({"INTRO", "OUTRO", "ERROR", "ENABLEROUNDTEXT", "DISABLEROUNDTEXT", "BLINK"}));
    return w.Build();
}

// Shared by Card() and DrawnCard(), so a test hears the same answers from either: six colours, six
// shapes and OUTRO, thirteen in all.
std::vector<std::uint32_t> CardEchoes() {
    std::vector<std::uint32_t> echoed(std::begin(kCardColours), std::end(kCardColours));
    for (const std::uint32_t shape : {0x39236937u, 0x7A8B6BF4u, 0xD63A8ECDu, 0x001C9B7Eu, 0x001C9B7Fu, 0x001C9B80u}) {
        echoed.push_back(shape);
    }
    echoed.push_back(W::HashUpper("OUTRO"));
    return echoed;
}

// Has the same object names as DrawnCard(), but gives them no picture, font or position.
std::vector<std::uint8_t> Card(const std::string& name) {
    W w(name);
    w.String("CARDSTRING");
    for (const char* image : {"CARD_GREEN", "CARD_RED", "CARD_BLUE", "CARD_ORANGE", "CARD_YELLOW", "CARD_PURPLE",
                              "CARD_SPEAKER", "CARDIMAGE", "LETTER1", "LETTER2", "LETTER3", "LETTER4", "LETTER5"}) {
        w.Object(W::kImage, image);
    }
    HudPackageWriter::Echo(w, CardEchoes());
    return w.Build();
}

// The card drawn: the first object is drawn last, so the picture, the letters and the text lie over the
// six faces, which start hidden (the game shows the one of the card's colour).
std::vector<std::uint8_t> DrawnCard(const std::string& name, const std::string& font) {
    using H = GlimsyHudWriter;
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    W w(name);
    w.Picture(W::HashUpper("CARDIMAGE"), "", 0.0f, H::kCardImageY, H::kCardImageSize, H::kCardImageSize, kWhite);
    // LETTER1 stands at kFirstLetterX and LETTER5 four steps further on: the name counts from 1,
    // the offset from 0.
    for (int i = 0; i < 5; ++i) {
        w.Picture(W::HashUpper("LETTER" + std::to_string(i + 1)), "", H::kFirstLetterX + H::kLetterStep * static_cast<float>(i),
                  H::kLetterY, H::kLetterSize, H::kLetterSize, kWhite);
    }
    TextObjectSpec text;
    text.font = font;
    text.y = H::kCardTextY;
    text.sizeX = text.sizeY = H::kCardTextSize;
    text.format = W::kTextCentre;
    w.Text("CARDSTRING", text);
    w.Object(W::kImage, "CARD_SPEAKER");
    // Each face takes its colour from H::kCardColours by position, so this order must match that
    // array.
    const char* faces[6] = {"CARD_GREEN", "CARD_RED", "CARD_BLUE", "CARD_ORANGE", "CARD_YELLOW", "CARD_PURPLE"};
    for (int i = 0; i < 6; ++i) {
        w.Picture(W::HashUpper(faces[i]), H::kCardFace, 0.0f, 0.0f, H::kCardWidth, H::kCardHeight, H::kCardColours[i], W::kHidden);
    }
    HudPackageWriter::Echo(w, CardEchoes());
    return w.Build();
}

std::vector<std::uint8_t> Digit(const std::string& name) {
    W w(name);
    // The space in HIDE ALL is part of the hashed name; Numbers() echoes the same message.
    std::vector<std::uint32_t> echoed = Hashes({"HIDE ALL"});
    for (std::uint32_t d = 0; d < 10; ++d) {
        echoed.push_back(kFirstDigit + d);
    }
    HudPackageWriter::Echo(w, echoed);
    return w.Build();
}

std::vector<std::uint8_t> Numbers(const std::string& name) {
    W w(name);
    w.Instance(0xC6BF8A81, "GlimsyDigit.fng");
    w.Instance(0xC6BF8A82, "GlimsyDigit.fng");
    HudPackageWriter::Echo(w, Hashes({"HIDE ALL", "INTRO", "OFFSET"}));
    return w.Build();
}

std::vector<std::uint8_t> Panel(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("PLAYERIMAGE"), "");
    w.String("PLAYER_NAME");
    w.String("PLAYER_SCORE");
    w.String("PLAYER_SCORE_TITLE");
    w.String("CARD_NUMBER");
    w.Instance(0x0B740642, "");
    // Out of sight: a panel shows a won card only by its colour message, which the card merely echoes, and
    // an unnamed card picture draws the engine's null texture.
    for (std::uint32_t i = 0; i < 6; ++i) {
        // The instance hashes run on from 0xD6988117 to 0xD698811C.
        w.Instance(0xD6988117 + i, "GlimsyCard.fng", 0, GlimsyHudWriter::kCardAwayX, 0.0f);
    }
    HudPackageWriter::Echo(w, Hashes({"HIGHLIGHT", "UNHIGHLIGHT"}));
    return w.Build();
}

std::vector<std::uint8_t> Dice(const std::string& name) {
    W w(name);
    w.String("PLAYERTXT");
    w.String(0x72B48BB2);
    w.String("MESSAGETXT");
    w.String(0x06CA062A);
    // These three and the six sides are plainly echoed; STARTCANNON and STARTROOSTER are not, as
    // they are answered with sounds and FINISHED.
    std::vector<std::uint32_t> echoed = {0x219C56EB, 0x6D59BFB2, 0xFD968867};
    for (std::uint32_t s = 0; s < 6; ++s) {
        echoed.push_back(kFirstSide + s);
    }
    HudPackageWriter::Echo(w, echoed);
    // The cannon fires the die, the rooster lays the egg: their sounds, then the end.
    SoundsThen(w, W::HashUpper("STARTCANNON"), {"cannon_enter", "cannon_enter_fire", "dice_enter", "dice_exit", "cannon_exit"},
               W::HashUpper("FINISHED"));
    // Both starts end in the same FINISHED, so a listener can't tell from that message alone which
    // of the two ran; the sounds before it differ.
    SoundsThen(w, W::HashUpper("STARTROOSTER"), {"egg_enter", "rooster_exit"}, W::HashUpper("FINISHED"));
    return w.Build();
}

// CLOSE and OPEN are not echoed: the game hears DOORSCLOSED after two sounds, and DOORSOPEN after
// one.
std::vector<std::uint8_t> Doors(const std::string& name) {
    W w(name);
    SoundsThen(w, W::HashUpper("CLOSE"), {"close", "slam"}, W::HashUpper("DOORSCLOSED"));
    SoundsThen(w, W::HashUpper("OPEN"), {"open"}, W::HashUpper("DOORSOPEN"));
    return w.Build();
}

std::vector<std::uint8_t> Instruction(const std::string& name) {
    W w(name);
    w.String(0xF5027B13);
    w.String(0xC1872B3D);
    w.String("FINDTEXT");
    // Packages nest here: this one places GlimsyNumbers.fng, which places GlimsyDigit.fng twice,
    // so all three files belong together.
    w.Instance(0xC6BF8AA3, "GlimsyNumbers.fng");
    w.Object(W::kImage, "TIMES");
    HudPackageWriter::Echo(w, Hashes({"INTRO", "OUTRO"}));
    return w.Build();
}

std::vector<std::uint8_t> Arrow(const std::string& name) {
    W w(name);
    w.Object(W::kImage, 0x4023E2F2);
    w.Object(W::kImage, 0x036AB158);
    HudPackageWriter::Echo(w, Hashes({"PLAYINTRO", "PLAYOUTRO"}));
    return w.Build();
}

// Echoes the colours alone, without the shapes and OUTRO that a card also answers.
std::vector<std::uint8_t> WinCard(const std::string& name) {
    W w(name);
    HudPackageWriter::Echo(w, std::vector<std::uint32_t>(std::begin(kCardColours), std::end(kCardColours)));
    return w.Build();
}

std::vector<std::uint8_t> ExtraTime(const std::string& name) {
    W w(name);
    w.String("EXTRATIME");
    HudPackageWriter::Echo(w, Hashes({"ACTIVATEEXTRATIME"}));
    return w.Build();
}

// The three messages come back as different ones, so a test waits for the reply's hash and not for
// the message it sent.
std::vector<std::uint8_t> Saucer(const std::string& name) {
    W w(name);
    for (std::uint32_t i = 0; i < 10; ++i) {
        w.Object(W::kImage, 0x74C5A1BD + i);
    }
    w.Reply(0xD803B09F, 0x8F4D0F92);  // "PLAYUFO"
    w.Reply(W::HashUpper("SHOWNUMBER"), 0xBB250B82);
    w.Reply(0xD7E27BFC, 0x6CC504D3);  // "FLYAWAY"
    return w.Build();
}

// The package echoes the message and then answers it with `reply`, as its animation ending would.
void EchoThen(W& w, std::uint32_t message, std::uint32_t reply) {
    constexpr std::uint32_t kMessageToGame = 2;
    // Both commands sit in one response with the echo first, so the message is heard before the
    // reply that ends it.
    w.Fng().PackageResponse({message, {{kMessageToGame, message, "", 0}, {kMessageToGame, reply, "", 0}}});
}

std::vector<std::uint8_t> Arbitrate(const std::string& name) {
    W w(name);
    w.Instance(W::HashUpper("ROCKETGROUP"), "");
    w.String("TIMERSTRING");
    w.Object(W::kImage, "DISPUTEIMAGE");
    // Three dispute panels, one fewer than the HUD's four player panels; the SHOWPLAYER echoes
    // below stop at 3 as well.
    for (int i = 1; i <= 3; ++i) {
        w.Instance(W::HashUpper("PLAYER" + std::to_string(i)), "GlimsyDisputePanel.fng");
    }
    HudPackageWriter::Echo(w, Hashes({"STARTBAR", "ROCKETHIDE", "SHOWPLAYER1", "SHOWPLAYER2", "SHOWPLAYER3", "PENGUINPOPIN"}));
    HudPackageWriter::Echo(w, {0x39236937, 0x7A8B6BF4, 0xD63A8ECD});
    EchoThen(w, W::HashUpper("INTROARB"), W::HashUpper("INTROFINISHED"));
    EchoThen(w, W::HashUpper("OUTROARB"), W::HashUpper("OUTROFINISHED"));
    // Tick and cross end alike, with PENGUINFINISHED; the echo before it is what tells them apart.
    EchoThen(w, W::HashUpper("SHOWTICK"), W::HashUpper("PENGUINFINISHED"));
    EchoThen(w, W::HashUpper("SHOWCROSS"), W::HashUpper("PENGUINFINISHED"));
    return w.Build();
}

std::vector<std::uint8_t> BidPanel(const std::string& name) {
    W w(name);
    w.String("PLAYER_NAME");
    w.String("PLAYER_SCORE");
    HudPackageWriter::Echo(w, Hashes({"HIGHLIGHT", "UNHIGHLIGHT"}));
    return w.Build();
}

}  // namespace

// drawnCard only places the card instance. Whether the card has pictures depends on which
// GlimsyCard.fng is built, so Files() uses one flag for both.
std::vector<std::uint8_t> GlimsyHudWriter::Hud(bool drawnCard) {
    W w("GlimsyHUDMain");
    w.Instance(W::HashUpper("TURNCLOCK"), "GlimsyClock.fng");
    w.Instance(W::HashUpper("GAMECLOCK"), "GlimsyClock.fng");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYER" + std::to_string(i) + "PANEL"), "GlimsyPlayerPanel.fng");
    }
    w.Instance(W::HashUpper("PLAYERWIN"), "Winner.fng");
    w.Instance(0x16A2C079, "GlimsyDice.fng");
    w.Instance(0x8E61828A, "GlimsyDice.fng");
    w.Instance(0x92DAD40A, "");
    // The disc's HUD does not move its card: drawn, it stands in the top right corner.
    w.Instance(0x93EE88B4, "GlimsyCard.fng", 0, drawnCard ? kCardX : 0.0f, drawnCard ? kCardY : 0.0f);
    w.Instance(0xC6BF8AA3, "GlimsyNumbers.fng");
    w.Instance(0x1EA646EC, "GlimsyDoors.fng");
    w.Instance(0x3BD0C86C, "GlimsyInstruction.fng");
    w.Instance(W::HashUpper("HINT"), "Hint.fng");
    w.Instance(0x662E003D, "GlimsyArrow.fng");
    w.Instance(0x2C5CCF70, "GlimsyArrow.fng");
    w.Instance(0x4CD51EE7, "GlimsyWinCard.fng");
    w.Instance(W::HashUpper("ARBITRATE"), "GlimsyArbitrate.fng");
    w.Instance(0x61150EBA, "GlimsyExtraTime.fng");
    for (const char* text : {"OUTOFTIME", "NEXTHIGHESTBID", "TEXTABOVECARD", "TEXTBELOWCARD", "WINNERTXT", "PLAYERTXT"}) {
        w.String(text);
    }
    for (const std::uint32_t hash : kSmallScores) {
        w.String(hash);
    }
    std::vector<std::uint32_t> echoed = Hashes({"INTRO", "OUTRO", "COLLAPSE", "GROW", "CARD INTRO", "CARD REDOCK",
                                                "CARDGROW", "CARDSHRINK", "SILHOUETTEIMAGE"});
    for (const std::uint32_t message : {0xF72B9E4Fu, 0xC268C35Cu, 0x0C9202EAu, 0x093C318Bu}) {
        echoed.push_back(message);
    }
    for (int i = 1; i <= 5; ++i) {
        // Gives SMALLSCORE1_INTRO to SMALLSCORE5_INTRO: five intros, against the ten strings of
        // kSmallScores.
        echoed.push_back(W::HashUpper("SMALLSCORE" + std::to_string(i) + "_INTRO"));
    }
    HudPackageWriter::Echo(w, echoed);
    // These outros and PLAYOUTOFTIME are left out of `echoed`: the game hears just CARDWON or
    // OUTOFTIMEOVER in return.
    for (const std::uint32_t outro : kCardOutros) {
        w.Reply(outro, W::HashUpper("CARDWON"));
    }
    w.Reply(W::HashUpper("PLAYOUTOFTIME"), W::HashUpper("OUTOFTIMEOVER"));
    return w.Build();
}

std::vector<std::uint8_t> GlimsyHudWriter::BidScreen() {
    W w("GlimsyBidScreen");
    for (std::uint32_t i = 0; i < 4; ++i) {
        w.Instance(0x08F67AA4 + i, "GlimsyBidPanel.fng");
    }
    w.String(0x3B2757FD);
    w.String("PLAYERTXT");
    w.Instance(0xBCBBAEA2, "GlimsyUFO.fng");
    HudPackageWriter::Echo(w, Hashes({"INTRO", "OUTRO", "PLAY INTRO"}));
    return w.Build();
}

std::vector<std::uint8_t> GlimsyHudWriter::MemoryMatchScreen() {
    W w("GlimsyMemoryMatchScreen");
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The three cards stand at minus one step, 0 and plus one step. i is unsigned, so the
        // subtraction is done in float: as integers, 0 - 1 would wrap to 4294967295.
        w.Instance(0x11BF9F65 + i, "GlimsyCard.fng", 0, kMemoryMatchCardStep * (static_cast<float>(i) - 1.0f), 0.0f);
    }
    HudPackageWriter::Echo(w, {0xE48FD3F4, 0x318A10B5, 0x7E844D76});
    return w.Build();
}

// An empty cardFont gives the bare Card() and leaves the HUD's card at 0, 0; a font name gives
// DrawnCard() with its text in that font and moves the HUD's card to kCardX, kCardY. The memory
// match screen and the player panels place the same GlimsyCard.fng, so their cards change with it.
// The file names here have to match those the instances use.
std::vector<GlimsyHudWriter::File> GlimsyHudWriter::Files(const std::string& cardFont) {
    const bool drawn = !cardFont.empty();
    return {
        {"GlimsyHUDMain.fng", Hud(drawn)},
        {"GlimsyBidScreen.fng", BidScreen()},
        {"GlimsyMemoryMatchScreen.fng", MemoryMatchScreen()},
        {"GlimsyClock.fng", Clock("GlimsyClock")},
        {"GlimsyCard.fng", drawn ? DrawnCard("GlimsyCard", cardFont) : Card("GlimsyCard")},
        {"GlimsyDigit.fng", Digit("GlimsyDigit")},
        {"GlimsyNumbers.fng", Numbers("GlimsyNumbers")},
        {"GlimsyPlayerPanel.fng", Panel("GlimsyPlayerPanel")},
        {"GlimsyDice.fng", Dice("GlimsyDice")},
        {"GlimsyDoors.fng", Doors("GlimsyDoors")},
        {"GlimsyInstruction.fng", Instruction("GlimsyInstruction")},
        {"GlimsyArrow.fng", Arrow("GlimsyArrow")},
        {"GlimsyWinCard.fng", WinCard("GlimsyWinCard")},
        {"GlimsyExtraTime.fng", ExtraTime("GlimsyExtraTime")},
        {"GlimsyUFO.fng", Saucer("GlimsyUFO")},
        {"GlimsyBidPanel.fng", BidPanel("GlimsyBidPanel")},
        {"GlimsyArbitrate.fng", Arbitrate("GlimsyArbitrate")},
        {"GlimsyDisputePanel.fng", HudPackageWriter::PlayerPanel("GlimsyDisputePanel")},
        {"Winner.fng", GameHudWriter::WinnerPackage("Winner")},
        {"Hint.fng", GameHudWriter::HintPackage("Hint")},
    };
}

}  // namespace Testing
