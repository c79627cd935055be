/*
 * Builds the .fng packages of the game show's screens for tests. A package method makes a writer,
 * adds strings and instances, and lets an Answers object set which message brings which answer.
 * The timed flag runs through them all: it decides whether answers come at once or from script
 * events, and with it some screens start by themselves as they load or wait for a button.
 * Packages() passes one flag to the whole set, so timed and untimed screens are not mixed.
 */
#include "testing/game_show_package_writer.h"

#include <string>

namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kSendMessage = 1;
constexpr std::uint32_t kToGame = 0xFFFFFFFFu;
// How long a timed package takes to answer, as its animations would.
constexpr std::uint32_t kAnswerMs = 100;

// A package's answers to the game's messages. Untimed, each comes back at once, inside the call that sent
// the message (as the unit tests play them). Timed, as the disc's packages: each message starts the script
// of a timeline group of its own whose event answers kAnswerMs later, so the game's screen object is there
// and has set its callback before the answer comes, as with a package whose animation runs first.
class Answers {
public:
    // Use one Answers for the whole of a package: mTimelines starts from zero in a new one, so a
    // second on the same writer would reuse the name TIMELINE1 when timed.
    Answers(W& w, bool timed) : mW(w), mTimed(timed) {}
    void Reply(std::uint32_t message, std::uint32_t answer) {
        if (!mTimed) {
            mW.Reply(message, answer);
            return;
        }
        // The first timed reply uses TIMELINE1, the next TIMELINE2, so the groups don't clash. One
        // hash serves as the name of the group, of its script and of the message that starts it.
        const std::uint32_t play = W::HashUpper("TIMELINE" + std::to_string(++mTimelines));
        const std::uint32_t timeline = mW.Object(W::kGroup, play);
        // The script is 101 ms long with its event at 100, so the event falls inside the script
        // rather than at its very end.
        mW.RunsOn(timeline, play, FngScript{play, {}, kAnswerMs + 1, 0, 0, {{answer, kToGame, kAnswerMs}}, {}});
        mW.Fng().PackageResponse({message, {{kSendMessage, play, "", timeline}}});
    }
    // Timed only: one message starts a run of answers, kAnswerMs apart.
    void Sequence(std::uint32_t message, std::initializer_list<std::uint32_t> answers) {
        // mTimed is not looked at here, so callers test the flag first, as Wipe() and
        // MessageScreen() do.
        const std::uint32_t play = W::HashUpper("TIMELINE" + std::to_string(++mTimelines));
        const std::uint32_t timeline = mW.Object(W::kGroup, play);
        FngScript script{play, {}, 0, 0, 0, {}, {}};
        std::uint32_t at = 0;
        // With three answers the events fall at 100, 200 and 300 ms, and the length becomes 301 so
        // that the last one still lies inside the script.
        for (const std::uint32_t answer : answers) {
            at += kAnswerMs;
            script.events.push_back({answer, kToGame, at});
        }
        script.length = at + 1;
        mW.RunsOn(timeline, play, script);
        mW.Fng().PackageResponse({message, {{kSendMessage, play, "", timeline}}});
    }
    // Timed, each message gets its own timeline through Reply(), so one echo does not depend on
    // another having run.
    void Echo(std::initializer_list<const char*> messages) {
        for (const char* message : messages) {
            Reply(W::Hash(message), W::Hash(message));
        }
    }

private:
    // Held by reference: the writer must outlive this object, which the callers ensure by
    // declaring the writer first.
    W& mW;
    bool mTimed;
    int mTimelines = 0;
};

}  // namespace

std::vector<std::uint8_t> GameShowPackageWriter::Wipe(const std::string& name, bool timed) {
    W w(name);
    if (timed) {
        // The wipe plays by itself as it loads: the screen covered, then uncovered.
        Answers(w, timed).Sequence(W::HashUpper("InitPackage"), {W::Hash("CUTCAMERA"), W::Hash("FINISHED")});
    } else {
        // Nothing plays by itself here: a test sends CUTCAMERA and FINISHED when it wants to hear
        // them.
        Answers(w, timed).Echo({"CUTCAMERA", "FINISHED"});
    }
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::IntroducePlayers(const std::string& name, bool timed) {
    W w(name);
    w.Instance(W::HashUpper("PLAYERIMAGE"), "ScoresPlayer.fng");
    Answers(w, timed).Echo({"NEWPLAYER", "FINISHED"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::SpinTheWheel(const std::string& name, bool timed) {
    W w(name);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(W::HashUpper("PLAYERTEXTITEM"), "PlayerTextItem.fng");
    Answers(w, timed).Reply(W::Hash("SHOWTEXT"), W::Hash("FINISHED"));
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::PlayerTextItem(const std::string& name, bool timed) {
    W w(name);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(W::HashUpper("PLAYERIMAGE"), "ScoresPlayer.fng");
    Answers(w, timed).Echo({"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Nudge(const std::string& name, bool timed) {
    W w(name);
    w.Instance(W::HashUpper("CLOCK"), "Clock.fng");
    w.String("INFORMATIONTEXT");
    w.String("INFORMATIONTEXTSHADOW");
    for (int i = 1; i <= 4; ++i) {
        w.Instance(W::HashUpper("PLAYER" + std::to_string(i) + "PANEL"), "GameShowPlayerPanel.fng");
    }
    // INTRO is answered by INTROFINISHED, while CONTINUE comes back as itself. Both go through one
    // Answers, so when timed they take TIMELINE1 and TIMELINE2.
    Answers answers(w, timed);
    answers.Reply(W::Hash("INTRO"), W::Hash("INTROFINISHED"));
    answers.Echo({"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::PlayerPanel(const std::string& name, bool timed) {
    W w(name);
    w.String("NudgeString");
    w.String("NudgeStringShadow");
    // The panel's intro and outro, kept on a marker for the tests to read.
    w.AnswerLayout(kPanelMarker, {kPanelIntro, kPanelOutro});
    Answers(w, timed).Echo({"SHOWNUDGING"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::TvScreen(const std::string& name, bool timed) {
    W w(name);
    w.Instance(0x89849EC9, "TvScreenElement.fng");
    Answers(w, timed).Echo({"INTRO", "EXIT"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::TvScreenElement(const std::string& name, bool timed) {
    W w(name);
    for (std::uint32_t text : {0xEB709D3Du, 0x552AB7E3u, 0x741CE9FBu, 0x1A991B21u, 0x279E32CAu, 0x4A478330u}) {
        w.String(text);
    }
    // Packages() supplies this header too, among the titles it builds at the end.
    w.Instance(0xA488F772, "Gameshow_Header.fng");
    Answers(w, timed).Echo({"CONTINUE"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Intro(const std::string& name, bool timed) {
    W w(name);
    Answers answers(w, timed);
    // Timed, the intro's opening runs as it loads; untimed, when told.
    answers.Reply(timed ? W::HashUpper("InitPackage") : W::Hash("INTRO"), 0x66C6E0AF);
    // This answer waits for its message in both modes; Quit() gives the same one to OUTRO.
    answers.Reply(0x78A48403, 0xD217E622);
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::Quit(const std::string& name, bool timed) {
    W w(name);
    Answers answers(w, timed);
    answers.Reply(timed ? W::HashUpper("InitPackage") : W::Hash("INTRO"), 0xD1A77C75);
    answers.Reply(W::Hash("OUTRO"), 0xD217E622);
    return w.Build();
}

// Timed, the first message alone brings all three answers, at 100, 200 and 300 ms. Untimed it
// brings just 0x50A81066, and a test must send the other two messages itself to get them back.
std::vector<std::uint8_t> GameShowPackageWriter::MessageScreen(const std::string& name, bool timed) {
    W w(name);
    w.String(0x741CE9FB);
    w.String(0x1A991B21);
    Answers answers(w, timed);
    if (timed) {
        // Built, the panel comes in, shows its message a moment and goes: entering, leaving, done.
        answers.Sequence(0x89D9C8C5, {0x50A81066, 0xAD1C86C2, 0xD4293449});
        return w.Build();
    }
    answers.Reply(0x89D9C8C5, 0x50A81066);
    answers.Reply(0xAD1C86C2, 0xAD1C86C2);
    answers.Reply(0xD4293449, 0xD4293449);
    return w.Build();
}

// Uses the same instance hash as TvScreen(), but the caller picks the element package: Packages()
// passes GameResultWinner.fng or GameResult4Player.fng.
std::vector<std::uint8_t> GameShowPackageWriter::TvResults(const std::string& name, const std::string& element, bool timed) {
    W w(name);
    w.Instance(0x89849EC9, element);
    Answers(w, timed).Echo({"INTRO", "EXIT"});
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::MiniGameInfoHud(const std::string& name, bool timed) {
    W w(name);
    w.Instance(0x739AF301, "SmallPrompt.fng");
    if (timed) {
        // The players' A goes on.
        w.InputOn(0);
        w.RemoteButton(W::Hash("PAD_ACCEPT"), W::Hash("CONTINUE"));
        Answers(w, timed).Echo({"OUTRO"});
    } else {
        // Without timing no button is needed: a test sends CONTINUE and gets it back. The timed
        // package leaves this echo out, so there CONTINUE is tied to PAD_ACCEPT instead.
        Answers(w, timed).Echo({"CONTINUE", "OUTRO"});
    }
    return w.Build();
}

// Unlike in MessageScreen(), the three answers stay separate when timed too: each waits for its
// own message and then comes 100 ms later.
std::vector<std::uint8_t> GameShowPackageWriter::PlayerMessageScreen(const std::string& name, bool timed) {
    W w(name);
    w.String(0x741CE9FB);
    w.String(0x1A991B21);
    w.Instance(0xE9B1C7AF, "ScoresPlayer.fng");
    Answers answers(w, timed);
    answers.Reply(0x89D9C8C5, 0x50A81066);
    answers.Reply(0xAD1C86C2, 0xAD1C86C2);
    answers.Reply(0xD4293449, 0xD4293449);
    return w.Build();
}

std::vector<std::uint8_t> GameShowPackageWriter::BonusSquares(const std::string& name, bool timed) {
    W w(name);
    w.String(0x9D5970FD);
    w.String(0xD0D35BA3);
    w.String("TEXTSTRING");
    w.String("TEXTSTRINGSHADOW");
    w.Instance(0xE9B1C7AF, "ScoresPlayer.fng");
    // Timed, the package carries no answers at all, so a test should not wait for one from it.
    if (!timed) {
        Answers answers(w, timed);
        answers.Reply(0xD4293449, 0xD4293449);
        answers.Echo({"OUTRO"});
    }
    return w.Build();
}

// A package's own name is its file name without ".fng", and instances refer to it by the file
// name, so keep these in step when renaming. ScoresPlayer.fng, Clock.fng, SmallPrompt.fng,
// GameResultWinner.fng and GameResult4Player.fng are referred to but not in this list; a caller
// that needs them has to bring them.
std::vector<GameShowPackageWriter::File> GameShowPackageWriter::Packages(bool timed) {
    std::vector<File> files = {{"GameShow_Wipe.fng", Wipe("GameShow_Wipe", timed)},
                               {"IntroducePlayers.fng", IntroducePlayers("IntroducePlayers", timed)},
                               {"SpinTheWheel.fng", SpinTheWheel("SpinTheWheel", timed)},
                               {"PlayerTextItem.fng", PlayerTextItem("PlayerTextItem", timed)},
                               {"NudgeMain.fng", Nudge("NudgeMain", timed)},
                               {"GameShowPlayerPanel.fng", PlayerPanel("GameShowPlayerPanel", timed)},
                               {"TvScreen.fng", TvScreen("TvScreen", timed)},
                               {"TvScreenElement.fng", TvScreenElement("TvScreenElement", timed)},
                               {"GameShow_Intro.fng", Intro("GameShow_Intro", timed)},
                               {"GameShow_Quit.fng", Quit("GameShow_Quit", timed)},
                               {"GameShowMessageScreen.fng", MessageScreen("GameShowMessageScreen", timed)},
                               {"GameShowPlayerMessageScreen.fng", PlayerMessageScreen("GameShowPlayerMessageScreen", timed)},
                               {"MiniGameInfoHUD.fng", MiniGameInfoHud("MiniGameInfoHUD", timed)},
                               {"BonusSquares.fng", BonusSquares("BonusSquares", timed)},
                               {"TvScreenDraw.fng", TvResults("TvScreenDraw", "GameResultWinner.fng", timed)},
                               {"TvScreenResultsWinner.fng", TvResults("TvScreenResultsWinner", "GameResultWinner.fng", timed)}};
    for (const char* results : {"TvScreenResults2", "TvScreenResults3", "TvScreenResults4"}) {
        files.push_back({std::string(results) + ".fng", TvResults(results, "GameResult4Player.fng", timed)});
    }
    for (const char* header : {"QUADREL_Header", "Torrel_Header", "Glimsy_Header", "Surjo_Header", "Vimbo_Header",
                               "Gameshow_Header", "Cloud_Header"}) {
        // The titles take no flag and are built the same way in both modes.
        files.push_back({std::string(header) + ".fng", W::Title(header)});
    }
    return files;
}

}  // namespace Testing
