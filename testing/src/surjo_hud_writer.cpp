/*
 * Builds the interface packages of a game HUD as byte files. Files assembles the main package,
 * whose named instances each refer to a package file, and adds those packages beside it. The local
 * builders make one package each: they declare strings, images and groups, then the answers to
 * messages, which are an echo, "DONE" or a running script. Instructions builds a separate package
 * that Files does not include.
 */
#include "testing/surjo_hud_writer.h"

#include <algorithm>
#include <string>

#include "testing/hud_package_writer.h"
#include "testing/screen_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

// The package answers each message with "DONE", as a script that ends would.
void DoneOn(W& w, std::initializer_list<const char*> messages) {
    for (const char* message : messages) {
        w.Reply(W::Hash(message), W::Hash("DONE"));
    }
}

// One package serves all four players, since Files makes four instances of it. Its nested packages
// are referred to by file name, and their bytes are not built here.
std::vector<std::uint8_t> Panel() {
    W w("SurjoPanel");
    w.Instance(W::HashUpper("PLAYERIMAGE"), "PlayerImage.fng");
    w.Instance(W::HashUpper("PLAYERBACKGROUND"), "PlayerBackground.fng");
    for (const char* text : {"PLAYER_NAME", "PLAYER_SCORE", "PLAYER_SCORE_TITLE"}) {
        w.String(text);
    }
    w.Instance(W::HashUpper("HEARTS"), "Hearts.fng");
    w.Instance(W::HashUpper("CROSS"), "Cross.fng");
    w.Object(W::kImage, "TIEBREAKERSTAR");
    w.Object(W::kImage, "CARDPICTURE");
    HudPackageWriter::Echo(w, {W::Hash("ACTIVATE"), W::Hash("DEACTIVATE"), W::Hash("HIGHLIGHT"), W::Hash("UNHIGHLIGHT"),
                               W::Hash("INTRO"), W::Hash("OUTRO"), W::Hash("TIEBREAKERSTARON"), W::Hash("TIEBREAKERSTAROFF")});
    return w.Build();
}

// Shared builder for the simpler packages. Messages listed in done are answered with "DONE", and
// those of the four standard ones that are not listed are echoed: SurjoMessage, with PLAY and
// OUTRO in done, echoes INTRO and BLINK.
std::vector<std::uint8_t> Screen(const char* name, std::initializer_list<const char*> strings,
                                 std::initializer_list<const char*> images, std::initializer_list<const char*> groups,
                                 std::initializer_list<const char*> done) {
    W w(name);
    for (const char* s : strings) {
        w.String(s);
    }
    for (const char* i : images) {
        w.Object(W::kImage, i);
    }
    for (const char* g : groups) {
        w.Object(W::kGroup, g);
    }
    // A message has one answer: "DONE" where the script ends, else the message itself.
    std::vector<std::uint32_t> echoes;
    for (const char* message : {"PLAY", "INTRO", "OUTRO", "BLINK"}) {
        // The comparison goes through std::string because two const char pointers would compare by
        // address, not by text.
        if (std::find_if(done.begin(), done.end(), [message](const char* d) { return std::string(d) == message; }) == done.end()) {
            echoes.push_back(W::Hash(message));
        }
    }
    HudPackageWriter::Echo(w, echoes);
    // This list is not filtered, so a done message outside the four above would still be answered.
    DoneOn(w, done);
    return w.Build();
}

// The clock answers INTRO and OUTRO with finished messages of its own, which Screen cannot
// express.
std::vector<std::uint8_t> MinigameClock() {
    W w("SurjoClock");
    w.String(0x9AA23EBB);
    w.String("TXTCLOCKROUND");
    w.AnswerLayout("DIAL", {0xD85CB5B6});
    HudPackageWriter::Echo(w, {W::Hash("BLINK")});
    w.Reply(W::Hash("INTRO"), W::Hash("CLOCK_FINISHED_INTRO"));
    w.Reply(W::Hash("OUTRO"), W::Hash("CLOCK_FINISHED_OUTRO"));
    return w.Build();
}

// The dealt card, drawn: each of its three objects waits off the screen and, told "PLAY", steps onto
// its place for the show and off again at its end, when the face tells the game "DONE".
std::vector<std::uint8_t> DrawnCard(const std::string& font) {
    using H = SurjoHudWriter;
    constexpr std::uint32_t kGame = 0xFFFFFFFFu;  // an event's target: the game
    constexpr int kPositionWord = 7;
    W w("SurjoCard");
    // Pairs an object with its height, because the script keys below restate the whole position
    // and must keep the y the object was created with.
    struct Placed {
        std::uint32_t guid;
        float y;
    };
    const float away = H::kCardAwayX;
    // The first object is drawn last, over the others: the face goes at the end.
    Placed placed[3] = {{w.Picture(W::HashUpper("PARTIMAGE"), "", away, H::kCardPictureY, H::kCardPictureSize, H::kCardPictureSize, 0xFFFFFFFFu),
                         H::kCardPictureY},
                        {0, H::kCardPointsY},
                        {0, 0.0f}};
    TextObjectSpec points;
    points.font = font;
    points.x = away;
    points.y = H::kCardPointsY;
    points.sizeX = points.sizeY = H::kCardPointsSize;
    points.colour = points.gradient = H::kCardPointsColour;
    points.format = W::kTextCentre;
    // A guid exists only once its object is created, so the zeros in the array are filled here and
    // on the next line.
    placed[1].guid = w.Text("PARTPOINTS", points);
    placed[2].guid = w.Picture(W::HashUpper("CARDFACE"), H::kCardFace, away, 0.0f, H::kCardWidth, H::kCardHeight, 0xFFFFFFFFu);
    const std::uint32_t play = W::Hash("PLAY");
    // A key value is three words: the float bits of x and y, and a zero.
    const auto at = [](float x, float y) { return std::vector<std::uint32_t>{FngWriter::FloatBits(x), FngWriter::FloatBits(y), 0}; };
    for (const Placed& object : placed) {
        // Each object gets its own script under the same hash, so one "PLAY" moves all three.
        FngScript show{play, {}, H::kCardShowTicks, 0, 0, {}, {}};
        // Only the face carries the event; on every object it would send "DONE" three times for
        // one show.
        if (object.guid == placed[2].guid) {
            show.events.push_back({W::Hash("DONE"), kGame, H::kCardShowTicks});
        }
        FngTrack position{4, 12, 0, 0, H::kCardShowTicks, {}};
        // The key at 0 puts x at 0 and the one at kCardShowTicks takes it back to away, so the
        // script ends at the position the object was created with.
        position.keys = {{0xFFFFFFFFu, at(0.0f, 0.0f)}, {0, at(0.0f, object.y)}, {H::kCardShowTicks, at(away, object.y)}};
        position.offset = kPositionWord;
        show.tracks = {position};
        w.RunsOn(object.guid, play, show);
    }
    return w.Build();
}

}  // namespace

const std::uint32_t SurjoHudWriter::kInstructionTexts[10] = {0xEB709D3D, 0x552AB7E3, 0xCF24C5E2, 0xE6A60848, 0x6C80375F,
                                                             0xE741E385, 0x92A8B783, 0xFCFAEEA9, 0xBAFD077D, 0x796DD223};

std::vector<std::uint8_t> SurjoHudWriter::Instructions() {
    W w("SurjoInstructions");
    // These strings are declared by hash value, one per table entry, so a change to the table
    // changes the package.
    for (const std::uint32_t text : kInstructionTexts) {
        w.String(text);
    }
    w.InputOn();
    w.RemoteButton(W::Hash("PAD_ACCEPT"), W::Hash("CONTINUE"));
    HudPackageWriter::Echo(w, {0x6292A441});
    return w.Build();
}

std::vector<GameHudWriter::File> SurjoHudWriter::Files(const std::string& cardFont) {
    GameHudWriter hud("SurjoHUDMain.fng");
    for (int i = 1; i <= 4; ++i) {
        hud.AddInstance("PLAYER" + std::to_string(i) + "PANEL", "SurjoPanel.fng");
    }
    hud.AddPackage("SurjoPanel.fng", Panel());
    for (const auto& file : HudPackageWriter::PanelPackages()) {
        // PlayerPanel.fng is the one file not taken over; the player instances above use
        // SurjoPanel.fng instead.
        if (file.name != "PlayerPanel.fng") {
            hud.AddPackage(file.name, file.bytes);
        }
    }
    // Several instances may share a package, as the six message ones share SurjoMessage.fng. Each
    // package named in the table is added below, so a row with a new file name needs its own
    // AddPackage call.
    struct Child {
        const char* instance;
        const char* package;
    };
    for (const Child& child : {Child{"SURJOSUCCESS", "SurjoMessage.fng"}, Child{"SURJOFAILURE", "SurjoMessage.fng"},
                               Child{"MINIGAMESCORE", "SurjoMessage.fng"}, Child{"GENERALMESSAGE", "SurjoMessage.fng"},
                               Child{"TARGETSCORE", "SurjoMessage.fng"}, Child{"PARTDESCRIPTION", "SurjoMessage.fng"},
                               Child{"PLAYERTURN", "SurjoPlayerTurn.fng"}, Child{"SURJOCARD", "SurjoCard.fng"},
                               Child{"SPECIALISTCARD", "SurjoSpecialistCard.fng"}, Child{"SNAPCARD", "SurjoSnapCard.fng"},
                               Child{"PENALTYBAR", "SurjoPenaltyBar.fng"}, Child{"SURJOEMERGENCY", "SurjoEmergency.fng"},
                               Child{"PARTCURSOR", "SurjoPartCursor.fng"}, Child{"MINIGAMECLOCK", "SurjoClock.fng"},
                               Child{"TARGETCLOCK", "SurjoDigitalClock.fng"}, Child{"FLOATINGPROMPT", "SmallPrompt.fng"}}) {
        hud.AddInstance(child.instance, child.package);
    }
    hud.AddPackage("SurjoMessage.fng", Screen("SurjoMessage", {"MESSAGE", "MESSAGESHADOW"}, {}, {}, {"PLAY", "OUTRO"}));
    hud.AddPackage("SurjoPlayerTurn.fng",
                   Screen("SurjoPlayerTurn", {"PLAYER_NAME", "PLAYER_NAMESHADOW"}, {"PLAYERIMAGE"}, {}, {"PLAY"}));
    // Without a font the card is a plain package that answers PLAY with "DONE"; with one it is
    // drawn, and "DONE" comes from the face's script when the show ends.
    hud.AddPackage("SurjoCard.fng", cardFont.empty() ? Screen("SurjoCard", {"PARTPOINTS"}, {"PARTIMAGE"}, {}, {"PLAY"})
                                                     : DrawnCard(cardFont));
    hud.AddPackage("SurjoSpecialistCard.fng", Screen("SurjoSpecialistCard", {"TITLE", "PLAYERNAME"}, {}, {}, {"PLAY"}));
    hud.AddPackage("SurjoSnapCard.fng", Screen("SurjoSnapCard", {"PARTNAME"}, {"PARTIMAGE"}, {}, {"INTRO", "OUTRO"}));
    hud.AddPackage("SurjoPenaltyBar.fng", Screen("SurjoPenaltyBar", {}, {}, {"GROUP", "BEAD"}, {"INTRO", "OUTRO"}));
    hud.AddPackage("SurjoEmergency.fng", Screen("SurjoEmergency", {"MESSAGE"}, {}, {}, {"PLAY"}));
    hud.AddPackage("SurjoPartCursor.fng", Screen("SurjoPartCursor", {}, {}, {"CURSORGROUP"}, {}));
    hud.AddPackage("SurjoDigitalClock.fng", Screen("SurjoDigitalClock", {"TIME", "CAPTION"}, {}, {}, {}));
    hud.AddPackage("SurjoClock.fng", MinigameClock());
    hud.AddPackage("SmallPrompt.fng", HudPackageWriter::PromptSmall("SmallPrompt"));
    hud.Winner().Gesture().Popups();
    return hud.Files();
}

}  // namespace Testing
