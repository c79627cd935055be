// The remote script text: what each rule makes of the frames of its remote, and the lines it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/input_script.h"

using namespace Platform;

namespace {

// The five rules are chosen to overlap, leave gaps and end at different frames. Frame 3 of remote
// 0 falls under both "2-3" and "3", frame 4 under no rule, and remote 1 stops earlier than remote
// 0.
TEST(RemoteScriptText, RulesBecomeFramesPerRemote) {
    RemoteScript script;
    std::string error;
    ASSERT_TRUE(ParseRemoteScript("# two remotes\n"
                                  "2-3 0 buttons=A+b   pointer=0.5,-1\n"
                                  "3   0 buttons=HOME stick=-128,127 acc=1,2,512 distance=1.25\n"
                                  "\n"
                                  "5   0 disconnect\n"
                                  "1   1 connect=nunchuk nunchukacc=-3,0,4 pointer=off\n"
                                  "2   1 buttons=C\n",
                                  script, error))
        << error;
    // An ASSERT, since the checks below index up to frame 6 and would read past the end of a
    // shorter list.
    ASSERT_EQ(script[0].size(), 7u) << "frames 0 to 5 and one past the last rule";
    EXPECT_FALSE(script[0][0].connected) << "untouched before its first rule";
    EXPECT_FALSE(script[0][1].connected);
    // Frame 2 is covered by the first rule alone, so it gives the values that frame 3 either keeps
    // or overrides.
    const RemoteFrame& held = script[0][2];
    EXPECT_TRUE(held.connected);
    EXPECT_EQ(held.buttons, WPAD_BUTTON_A | WPAD_BUTTON_B);
    EXPECT_EQ(held.pointerValid, 2);
    EXPECT_FLOAT_EQ(held.pointerX, 0.5f);
    EXPECT_FLOAT_EQ(held.pointerY, -1.0f);
    // HOME replaces A+B here and is not added to them: an override swaps the whole item, not
    // single buttons.
    const RemoteFrame& both = script[0][3];
    EXPECT_EQ(both.buttons, WPAD_BUTTON_HOME) << "a later rule overrides item by item";
    EXPECT_FLOAT_EQ(both.pointerX, 0.5f) << "an item the later rule leaves out stays";
    EXPECT_EQ(both.stick[0], -128);
    EXPECT_EQ(both.stick[1], 127);
    EXPECT_EQ(both.acc[2], 512);
    EXPECT_FLOAT_EQ(both.distance, 1.25f);
    EXPECT_FLOAT_EQ(held.distance, 1.0f) << "a metre from the bar unless a rule says otherwise";
    // Between the rule that ends at 3 and the disconnect at 5. The connection carries over, while
    // buttons, pointer and distance fall back to their defaults.
    const RemoteFrame& uncovered = script[0][4];
    EXPECT_TRUE(uncovered.connected) << "stays connected between rules";
    EXPECT_EQ(uncovered.buttons, 0);
    EXPECT_EQ(uncovered.pointerValid, 0);
    EXPECT_FLOAT_EQ(uncovered.distance, 1.0f);
    EXPECT_FALSE(script[0][5].connected);
    EXPECT_FALSE(script[0][6].connected) << "a disconnection lasts";

    // Each remote has its own length: the last rule of remote 1 covers frame 2, so frames 0 to 2
    // and one more make 4, whatever remote 0 needs.
    ASSERT_EQ(script[1].size(), 4u);
    EXPECT_EQ(script[1][1].kind, WPAD_DEV_FREESTYLE);
    EXPECT_EQ(script[1][1].nunchukAcc[0], -3);
    // The C button passes although its line names no extension, because connect=nunchuk from frame
    // 1 still holds. Only a line that itself names another extension is refused, as the table in
    // the next test shows.
    EXPECT_EQ(script[1][2].buttons, WPAD_BUTTON_C);
    EXPECT_EQ(script[1][2].nunchukAcc[0], 0) << "an item lasts only over its own rule's frames";
    for (std::size_t f : {2u, 3u}) {
        EXPECT_TRUE(script[1][f].connected) << f;
        EXPECT_EQ(script[1][f].kind, WPAD_DEV_FREESTYLE) << f << ": the extension stays plugged in";
    }
    // A remote that no rule names gets no frames at all, not even the one past the last rule.
    EXPECT_TRUE(script[2].empty());
    EXPECT_TRUE(script[3].empty());
}

TEST(RemoteScriptText, RefusesLinesWithTheirNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 0 buttons=A\nbogus\n", "line 2: expected a frame or a frame range like 0-59, not \"bogus\""},
        {"5-2 0 buttons=A\n", "line 1: expected a frame or a frame range"},
        {"-1 0 buttons=A\n", "line 1: expected a frame or a frame range"},
        {"0 4 buttons=A\n", "line 1: expected a remote from 0 to 3, not \"4\""},
        {"0 0\n", "line 1: expected <frames> <remote> <item>..."},
        {"\n\n0 0 buttons=A+X\n", "line 3: unknown button \"X\""},
        {"0 0 buttons=A+\n", "line 1: a button list like A+B, or none"},
        {"0 0 pointer=2,0\n", "line 1: bad value in \"pointer=2,0\""},
        {"0 0 stick=1,2,3\n", "line 1: bad value in \"stick=1,2,3\""},
        {"0 0 stick=200,0\n", "line 1: bad value in \"stick=200,0\""},
        {"0 0 acc=1,2\n", "line 1: bad value in \"acc=1,2\""},
        {"0 0 connect=wheel\n", "line 1: bad value in \"connect=wheel\""},
        {"0 0 distance=0\n", "line 1: bad value in \"distance=0\""},
        {"0 0 distance=10.5\n", "line 1: bad value in \"distance=10.5\""},
        {"0 0 distance=1m\n", "line 1: bad value in \"distance=1m\""},
        {"0 0 distance=\n", "line 1: bad value in \"distance=\""},
        {"0 0 shake\n", "line 1: unknown item \"shake\""},
        {"0-99999999 0 buttons=A\n", "line 1: expected a frame or a frame range"},
        // Lines that contradict themselves.
        {"0 0 buttons=A\n1 0 buttons=A buttons=B\n", "line 2: \"buttons\" given twice"},
        {"0 0 connect connect=nunchuk\n", "line 1: \"connect\" given twice"},
        {"0 0 buttons=A\n\n5 0 disconnect buttons=B\n", "line 3: a disconnected remote takes no other item"},
        {"0 0 connect=core disconnect\n", "line 1: a disconnected remote takes no other item"},
        {"0 0 connect=core stick=0,127\n", "line 1: the stick, nunchukacc and the Z and C buttons need connect=nunchuk, not connect=core"},
        {"0 0 connect=classic nunchukacc=0,0,512\n", "line 1: the stick, nunchukacc and the Z and C buttons need connect=nunchuk, not connect=classic"},
        {"0 0 buttons=A+Z connect=core\n", "line 1: the stick, nunchukacc and the Z and C buttons need connect=nunchuk"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a message left by one case cannot satisfy the next.
        RemoteScript script;
        std::string error;
        EXPECT_FALSE(ParseRemoteScript(c.text, script, error)) << c.text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
    RemoteScript script;
    std::string error;
    // A file that cannot be read is named by its path and has no line number, as there is no text
    // to count in.
    EXPECT_FALSE(LoadRemoteScript("/no/such/script.txt", script, error));
    EXPECT_EQ(error, "cannot read \"/no/such/script.txt\"");
}

}  // namespace
