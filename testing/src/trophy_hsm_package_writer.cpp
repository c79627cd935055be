/*
 * Builds screen packages as byte vectors and, for the high-score mode, returns them as a list of
 * named files. Each package goes through a ScreenPackageWriter that takes strings, instances,
 * objects and message replies, and Build turns the result into bytes. The ticker also adds
 * hand-made text, image and group objects to the writer's underlying Fng, because they carry their
 * own scripts and responses. Packages refer to one another by file name, so the name in an
 * Instance call has to match the name the other package is stored under.
 */
#include "testing/trophy_hsm_package_writer.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "testing/hud_package_writer.h"

namespace Testing {

namespace {

using W = ScreenPackageWriter;

constexpr std::uint32_t kTitleInstance = 0x9230E788;
constexpr std::uint32_t kRunScript = 0;
constexpr std::uint32_t kGame = 0xFFFFFFFFu;  // an event's target: the game

// Script keys hold raw 32-bit words, so a float goes in as its bit pattern.
std::uint32_t F(float v) { return FngWriter::FloatBits(v); }

void Strings(W& w, std::initializer_list<std::uint32_t> hashes) {
    for (const std::uint32_t hash : hashes) {
        w.String(hash);
    }
}

// Answers each message with the same message, so whoever sent it can see that it arrived.
void Echo(W& w, std::initializer_list<std::uint32_t> messages) {
    for (const std::uint32_t message : messages) {
        w.Reply(message, message);
    }
}

// The strings in order; with a font, those named in `drawn` are text objects in it, centred with their
// tops at the given y and three layout units a font pixel, white.
void Strings(W& w, std::initializer_list<std::uint32_t> hashes, const std::string& font,
             std::initializer_list<std::pair<std::uint32_t, float>> drawn) {
    for (const std::uint32_t hash : hashes) {
        const auto* top = std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.first == hash; });
        // Without a font the `drawn` list has no effect and each hash becomes a plain string. A
        // hash in `drawn` that is not in `hashes` adds nothing, since only `hashes` is walked.
        if (font.empty() || top == drawn.end()) {
            w.String(hash);
            continue;
        }
        TextObjectSpec spec;
        spec.font = font;
        spec.y = top->second;
        spec.sizeX = spec.sizeY = 3.0f;
        spec.format = W::kTextCentre;
        w.Text(hash, spec);
    }
}

// A scroll script: the string's scroll value (data word 25) from `from` to `to` over 100 ticks.
FngScript ScrollScript(std::uint32_t id, std::uint32_t chain, float from, float to) {
    FngScript script{id, {}, 100, 0, chain, {}, {}};
    FngTrack track{3, 8, 1, 0, 100, {}};
    // Only the first word of a key varies: it is `from` at tick 0 and `to` at tick 100, the
    // script's length. The second word stays zero.
    track.keys = {{0xFFFFFFFFu, {F(0), F(0)}}, {0, {F(from), F(0)}}, {100, {F(to), F(0)}}};
    track.offset = 25;
    script.tracks = {track};
    return script;
}

// A response with a single action: on `message`, run `script` of the object that holds the
// response.
FngResponse Runs(std::uint32_t message, std::uint32_t script) { return {message, {{kRunScript, script, "", 0}}}; }

// A screen with the title bar, back card and continue button of the high-score mode's screens.
W HSMScreen(const std::string& name) {
    W w(name);
    w.Instance(kTitleInstance, "Cloud_Header.fng");
    w.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    // The button's id is kept because input is switched on for that one object.
    const std::uint32_t button = w.Button(W::HashUpper("MENUBUTTONMED1"), 0, "MenuButtonMed.fng");
    w.InputOn(button);
    w.AcceptAndBack();
    w.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    return w;
}

}  // namespace

// Makes five text slots plus five images and five groups. Object ids run 900-904, 910-914 and
// 920-924, so the three ranges do not collide; name hashes count up by slot in the same way.
std::vector<std::uint8_t> TrophyHsmPackageWriter::StatsTicker(const std::string& name, const std::string& font) {
    constexpr std::uint32_t kScrollDone = 0xFB821706;
    const std::uint32_t scroll = W::HashUpper("SCROLL");
    W w(name);
    // The text slots are written on the package directly, with their scripts; the package's first
    // font resource is the slots' font.
    w.Fng().Resource(FngResource{font, 0, W::kFontResource, 0, 0, 0});
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        TextObjectSpec spec;
        spec.font = font;
        spec.maxWidth = 300;
        FngObject text = W::TextObject(900 + slot, 0x307EE123 + slot, 0, spec);
        // The first script names this one as its chain, so the two scroll passes follow each
        // other. This one chains to nothing and instead sends kScrollDone to the game at tick 100,
        // its end; the same number serves as script id and message.
        FngScript second = ScrollScript(kScrollDone, 0, 0.0f, 100.0f);
        second.events = {{kScrollDone, kGame, 100}};
        text.scripts = {ScrollScript(scroll, kScrollDone, 0.0f, 100.0f), second};
        // Either of the two messages starts the first pass, and the second is reached through the
        // chain.
        text.responses = {Runs(scroll, scroll), Runs(0x701C094D, scroll)};
        w.Fng().Object(text);
    }
    for (std::uint32_t slot = 0; slot < 5; ++slot) {
        w.Fng().Object(FngObject{W::kImage, 910 + slot, 0x2A4DC968 + slot, 0, 0xFFFF, 0, {}, {}, {}, {}});
        FngObject group{W::kGroup, 920 + slot, 0x2FF70614 + slot, 0, 0xFFFF, 0, {}, {}, {}, {}};
        // The group gets a script of length zero without tracks, so a scroll message finds
        // something to run but changes nothing.
        group.scripts = {FngScript{scroll, {}, 0, 0, 0, {}, {}}};
        group.responses = {Runs(scroll, scroll)};
        w.Fng().Object(group);
    }
    Echo(w, {0x6292A441, W::HashUpper("HIDE")});
    return w.Build();
}

std::vector<std::uint8_t> TrophyHsmPackageWriter::TrophyRoomButtonOverlay(const std::string& name) {
    W w(name);
    for (const std::uint32_t prompt : {0x040AF478u, 0x28E5B799u, 0xA6A46F43u}) {
        w.Instance(prompt, "SmallPrompt.fng");
    }
    // The ticker is referred to by file name only; its bytes come from StatsTicker and have to be
    // stored as StatsTicker.fng.
    w.Instance(W::HashUpper("Ticker"), "StatsTicker.fng");
    Echo(w, {0x03707398});
    return w.Build();
}

std::vector<std::uint8_t> TrophyHsmPackageWriter::TrophyBackCard(const std::string& name) {
    W w(name);
    w.String("TextString");
    w.String(0x1A991B21);
    w.String(0xF7BA298D);
    w.String(0x9BA04033);
    return w.Build();
}

// The instructions package built in HSMPackages answers this message with 0x0019DE3E.
std::uint32_t TrophyHsmPackageWriter::TestNextPage() { return W::Hash("TEST_NEXT"); }

// Returns seven files in a fixed order. Shared files such as Cloud_Header.fng and BackCard.fng are
// referred to by instances but are not in the list.
std::vector<TrophyHsmPackageWriter::File> TrophyHsmPackageWriter::HSMPackages(const std::string& font) {
    std::vector<File> files;
    W intro = HSMScreen("FeHSMMiniGameIntro");
    // With a font, only the first of the seven strings is drawn, at kIntroRoundTop; the other six
    // stay plain.
    Strings(intro, {0x03A37687, 0xA8B1E0AD, 0x55F86BDE, 0x446044E3, 0x8D3F0409, 0xAF175DB4, 0x3333B59A}, font,
            {{0x03A37687, kIntroRoundTop}});
    files.push_back({"FeHSMMiniGameIntro.fng", intro.Build()});

    W target("FeHSMScoreToBeat");
    Strings(target, {0xEB709D3D, 0x552AB7E3});
    target.Reply(0x03707398, W::Hash("CONTINUE"));  // the outro has played
    files.push_back({"FeHSMScoreToBeat.fng", target.Build()});

    W bank = W::Menu("FeHSMBank");
    bank.ButtonReply(W::kFirstMenuItem + 1, 0x0013375B);
    // Four of the sixteen strings are drawn, each paired by hash with its own entry of kBankTops.
    // Their order in the package follows the first list, not the second.
    Strings(bank, {0x03A37687, 0x74CE652C, 0x03AEE17B, 0x0B5D75A0, 0x7EF45F3F, 0x8E5B4EE4, 0x74E4C3E6, 0x4C6511AB,
                   0x20BF7C8A, 0x8A2D29CF, 0x51CD86A8, 0x8182E62D, 0x51BE8344, 0xF91E1B49, 0x1FF596C2, 0xEEA89507},
            font, {{0x03A37687, kBankTops[0]}, {0x03AEE17B, kBankTops[1]}, {0x74E4C3E6, kBankTops[2]}, {0x51BE8344, kBankTops[3]}});
    // 0x1FF596C2 is also one of the strings above, so a change of that hash has to be made in both
    // lists.
    bank.AnswerLayout(kBankMarker, {0x898EFE59, 0x1FF596C2, 0x9FDD3B63});
    bank.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    files.push_back({"FeHSMBank.fng", bank.Build()});

    W instructions = W::Menu("Instructions");
    instructions.Reply(W::Hash("CONTINUE"), W::Hash("CONTINUE"));
    instructions.Reply(TestNextPage(), 0x0019DE3E);
    instructions.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    files.push_back({"Instructions.fng", instructions.Build()});
    // BackCard hands back finished package bytes, so no Build call is needed here.
    files.push_back({"BackCard_Instructions.fng", W::BackCard("BackCard_Instructions")});

    W scores = HSMScreen("FeHSMScores");
    Strings(scores, {0xCB93910C, 0x603CCE69, 0x35C8D96B, 0x7CB6DE91, 0x44992A28, 0x6F42090E, 0xAEDE4684, 0xC1D9FA6A,
                     0x2F6BAEE1, 0x57BD7487});
    scores.Instance(0xF535B281, "ScoresPlayer.fng");
    files.push_back({"FeHSMScores.fng", scores.Build()});

    // The final score is a results screen: title, player slots, back card and prompt, with its own texts.
    W finalScore("FeHSMFinalScore");
    finalScore.Instance(kTitleInstance, "Cloud_Header.fng");
    // Player names count from 1, giving PLAYERIMAGE1 to PLAYERIMAGE4.
    for (int i = 1; i <= 4; ++i) {
        finalScore.Instance(W::HashUpper("PLAYERIMAGE" + std::to_string(i)), "ScoresPlayer.fng");
    }
    finalScore.Instance(W::HashUpper("BACKCARD"), "BackCard.fng");
    finalScore.Instance(W::HashUpper("SMALLPROMPT"), "SmallPrompt.fng");
    finalScore.String("DRAWTITLE");
    finalScore.String("DRAWTEXT");
    Strings(finalScore, {0xD15E2FAA, 0xB609A810, 0x4B58920A, 0xEC9C5270, 0xB68CA022});
    finalScore.Object(W::kGroup, 0xBCCDEF96);
    finalScore.AcceptAndBack();
    // There is no button on this screen, so input is switched on without an object id, unlike in
    // HSMScreen.
    finalScore.InputOn();
    finalScore.Reply(HudPackageWriter::TestContinue(), W::Hash("CONTINUE"));
    files.push_back({"FeHSMFinalScore.fng", finalScore.Build()});
    return files;
}

}  // namespace Testing
