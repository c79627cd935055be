// The reaction toy's heads-up display on the package from the Vimbo HUD writer: panels shown for the
// players with a fresh score and one life, one highlight message per change, streaks with three digits,
// the empty multiplier text, the clock ready only while it counts down, subtitles only when in use, the
// round message by its raw hash, and every call safe without a package.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "hud_fixture.h"
#include "testing/vimbo_hud_writer.h"

namespace {

// A missing object counts as hidden, so EXPECT_FALSE(Hidden(...)) also proves that the object was
// bound, while EXPECT_TRUE(Hidden(...)) passes for an object that is hidden or absent.
bool Hidden(const FEObject* object) { return object == nullptr || (object->Flags & 1u) != 0; }

// The HUD is built without SetPackage, so no panel or text is bound. Apart from the clock check at
// the end there is nothing to assert: the calls pass by returning.
TEST(VimboHudWithoutPackage, EveryCallIsSafe) {
    cFeVimboHud_Base hud;
    hud.SetNumPlayers(4);
    hud.SetActivePlayer(2);
    hud.SetPlayerScore(1, 300);
    hud.SetPlayerStreak(5, 3);
    hud.SetTiebreaker(7, true);
    hud.SetMultiplier(0, 2);
    hud.UseComponentScore(12);
    hud.ShowTimer(30.0f);
    hud.SetMessage("$VimboHUDMessageTryAgain", 0, 0, false);
    hud.SetNamedMessage(0, "%1", 1, 1, false, cVector(1.0f, 2.0f, 0.0f, 0.0f));
    hud.ShowGestureHint("HintAButtonUP", "HintAButtonDOWN", 3, "$VimboHUDComponentNameVimbo");
    hud.HideGestureHint();
    hud.PlayOutro();
    EXPECT_FALSE(hud.IsClockReady());
}

class VimboHudTest : public HudTest {
protected:
    // The packages are added before SetPackage, which has to find the HUD's package by name. A
    // failed ASSERT here keeps the test body from running, so the tests can use hud without a null
    // check.
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::VimboHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        hud = holder.SetPackage(PackageIdentifier<cFeVimboHud_Base>(cFeVimboHud_Base::kPackageName));
        ASSERT_NE(hud, nullptr);
        // The last player panel stands for the nested components: it has a package only if binding
        // went on below the HUD's own package.
        ASSERT_NE(hud->m_Player[3].GetFEPackage(), nullptr);
    }
    cFeVimboHud_Base* hud = nullptr;
};

TEST_F(VimboHudTest, TwoPlayersShowTwoPanelsWithAFreshScoreAndOneLife) {
    hud->SetNumPlayers(2);
    for (s32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Hidden(hud->m_Player[i].object), i >= 2) << "panel " << i + 1;
    }
    for (s32 i = 0; i < 2; ++i) {
        EXPECT_EQ(Text(hud->m_Player[i].m_Score), u"000") << "panel " << i + 1;
        EXPECT_EQ(hud->m_Player[i].m_Lives.m_Lives, 1u) << "panel " << i + 1;
    }
    EXPECT_TRUE(Hidden(hud->m_WrongGesture.object));
    EXPECT_TRUE(Hidden(hud->m_OutOfTime.object));
    EXPECT_TRUE(Hidden(hud->m_Subtitle.object));
    EXPECT_FALSE(Hidden(hud->m_Player[0].m_MultiplierText.object)) << "the multiplier text starts shown";
}

TEST_F(VimboHudTest, HighlightsAreSentOnlyOnAChange) {
    MessageListener first(hud->m_Player[0].GetFEPackage());
    MessageListener second(hud->m_Player[1].GetFEPackage());
    hud->SetActivePlayer(0);
    // Choosing the player who is already active must send nothing; a resend would leave two
    // entries in first.heard.
    hud->SetActivePlayer(0);
    EXPECT_EQ(first.heard, (std::vector<u32>{FEHashUpper("HIGHLIGHT")}));
    EXPECT_TRUE(second.heard.empty());
    // A change sends two messages: the old panel is unhighlighted and the new one highlighted.
    hud->SetActivePlayer(1);
    EXPECT_EQ(first.heard, (std::vector<u32>{FEHashUpper("HIGHLIGHT"), FEHashUpper("UNHIGHLIGHT")}));
    EXPECT_EQ(second.heard, (std::vector<u32>{FEHashUpper("HIGHLIGHT")}));
    hud->PlayOutro();
    // Only the last message is compared, so the outro may send others before it.
    EXPECT_EQ(second.heard.back(), FEHashUpper("UNHIGHLIGHT"));
}

TEST_F(VimboHudTest, StreaksShowThreeDigitsScoresGroupAndTheMultiplierStaysEmpty) {
    struct Case {
        s32 streak;
        // Three digits is a minimum width: 7 is padded to 007, but 1234 keeps all four digits.
        const char16_t* shown;
    } cases[] = {{7, u"007"}, {12, u"012"}, {1234, u"1234"}, {0, u"000"}};
    for (const Case& c : cases) {
        hud->SetPlayerStreak(1, c.streak);
        EXPECT_EQ(Text(hud->m_Player[1].m_Streak), c.shown) << c.streak;
    }
    hud->SetPlayerScore(2, 42);
    EXPECT_EQ(Text(hud->m_Player[2].m_Score), u"042");
    hud->SetMultiplier(0, 3);
    EXPECT_EQ(Text(hud->m_Player[0].m_MultiplierText), u"");
    // Visibility is separate from the text: the object was still shown while its text was empty.
    hud->ShowMultiplier(0, false);
    EXPECT_TRUE(Hidden(hud->m_Player[0].m_MultiplierText.object));
}

TEST_F(VimboHudTest, TheClockIsReadyOnlyWhileCountingDown) {
    EXPECT_TRUE(Hidden(hud->m_Clock.object)) << "hidden at construction";
    struct Case {
        cFeClock::State state;
        bool ready;
    } cases[] = {{cFeClock::eHIDDEN, false}, {cFeClock::ePLAYING_INTRO, false}, {cFeClock::eCHARGING, false},
                 {cFeClock::eCOUNTING_DOWN, true}, {cFeClock::ePLAYING_OUTRO, false}};
    for (const Case& c : cases) {
        // The state is written straight into the clock, so IsClockReady is tested without playing
        // the clock through its phases.
        hud->m_Clock.m_State = c.state;
        EXPECT_EQ(hud->IsClockReady(), c.ready) << c.state;
    }
    // The fraction is cut off, not rounded: 30.7 gives 30, where rounding would give 31.
    hud->ShowTimer(30.7f);
    EXPECT_EQ(hud->m_Clock.m_TotalTime, 30);
    EXPECT_FALSE(Hidden(hud->m_Clock.object));
}

TEST_F(VimboHudTest, SubtitlesShowOnlyInUseAndTheRoundMessageGoesByItsHash) {
    // With m_bUseSubtitles still off, the request is dropped and not kept for later, so the same
    // call is made again once the flag is set.
    hud->StartSubtitle("$VimboSubtitleTwistIt");
    EXPECT_FALSE(hud->m_bSubtitleShown);
    hud->m_bUseSubtitles = true;
    hud->StartSubtitle("$VimboSubtitleTwistIt");
    EXPECT_TRUE(hud->m_bSubtitleShown);
    EXPECT_FALSE(Hidden(hud->m_Subtitle.object));
    hud->EndSubtitle();
    EXPECT_TRUE(Hidden(hud->m_Subtitle.object));

    MessageListener listener(hud->GetPackage());
    hud->SendNamedMessage("SHOWROUNDTEXT");
    // The expected id is a literal, not a call to FEHashUpper, so the test fails if either the
    // name or the way it is turned into an id changes.
    EXPECT_EQ(listener.heard, (std::vector<u32>{0x4E6893EDu}));
    hud->UseComponentScore(3);
    // Nothing is asserted about index 10, which lies past the entries named below; the call only
    // has to return.
    hud->UseComponentScore(10);
    EXPECT_TRUE(hud->m_ComponentScores[3].m_InUse);
    EXPECT_NE(hud->m_ComponentScores[5].GetFEPackage(), nullptr);
    EXPECT_EQ(hud->m_ComponentScores[6].GetFEPackage(), nullptr) << "entries 6 to 9 bind nothing";
    EXPECT_NE(hud->m_ScoreVisuals.GetFEPackage(), nullptr) << "the pop-up by its raw hash";
}

}  // namespace
