// The high-score mode's screens on the real UI manager: the mini-game intro, the score to beat, the
// bank with its counted transfer, the two instruction pages, the round's scores with the failure
// notice, and the final score with its new-best marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/VeriVuzadAvuzi/cFeHSMScreens.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "testing/trophy_hsm_package_writer.h"

namespace {

using Testing::HudPackageWriter;

// One logic step of the game: 25 a second.
constexpr s64 kStepMs = 40;

// Puts each screen up through the UI manager's holder, feeds it values, presses or messages, and
// reads back its texts, visible items, sounds and callback answers. Every test starts from the
// same state: the screens' packages, a small string table and a game clock at ten seconds. Screens
// with a count are driven by Step, which moves the global clock and then updates the bank, so the
// timings are exact numbers of updates. Recorder stands behind the callbacks and keeps the answers
// in the order they came. The clock, string table and audio interface are global, so SetUp resets
// them before a test relies on them.
class HSMScreensTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::TrophyHsmPackageWriter::HSMPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        // Only the labels whose wording a test spells out are given text here, with %1 and %2 as
        // the places for numbers. The other labels are checked through LabelText.
        Testing::TxWriter writer;
        writer.Add("ThousandsSeparator", u",")
            .Add("VeriVuzadAvuziGameIntroRound", u"Round %1 of %2")
            .Add("VeriVuzadAvuziGameIntroScoreToBeat", u"Beat %1")
            .Add("VeriVuzadAvuziBankRound", u"Bank %1/%2")
            .Add("VeriVuzadAvuziScoresMultiplier", u"x%1")
            .Add("VeriVuzadAvuziScoresMultiplierNone", u"none")
            .Add("VeriVuzadAvuziScoresFailure", u"Missed");
        Morwel::g_TxData.Reset();
        strings = writer.Build();
        Morwel::g_TxData.OnLoad(strings.data(), static_cast<u32>(strings.size()), "FrontEnd.tx");
        // Timeline 0 is made active because SetUp and Step write the time into clock slot 0. The
        // two must name the same slot, or the bank would not see time pass.
        Morwel::Clocks::m_ActiveTimeline = static_cast<Morwel::Clocks::Timeline>(0);
        now = 10'000;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(now);
        // A counting sound left over from an earlier test would make the IsSFXPlaying checks pass
        // or fail for the wrong reason.
        gAudioInterface.StopSFX(cFeHSMBank::kCountingSound);
    }
    void TearDown() override {
        // The screens go before the base fixture is taken down, so none is still up while its
        // surroundings are dismantled.
        Holder().Clear();
        gAudioInterface.StopSFX(cFeHSMBank::kCountingSound);
        HudTest::TearDown();
    }
    template <typename T>
    T* Show(const char* package) {
        // The holder manages the screen, so the tests do not delete it. After a second call for
        // the same package they use only the newly returned pointer.
        return Holder().SetPackage(PackageIdentifier<T>(package));
    }
    // The clock moves before the update, so the first update already sees 40 ms gone. The other
    // way round, each timed change would come one update later than the tests count.
    void Step(cFeHSMBank& bank) {
        now += kStepMs;
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(now);
        bank.Update();
    }
    // The bank item pressed with the remote's A, as the package hears it.
    static void PressBank(const cFeHSMBank& bank) {
        // Identifier 1 is the second menu item, the one whose label the tests read from
        // m_MenuItems[1]; item 0 is Continue.
        FEObject* item = FindGUIObject(bank.GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[1]);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with nothing pressed.
        ASSERT_NE(item, nullptr);
        bank.SendMessageTo(FEHash("BUTTON_PRESSED"), item);
    }
    // Lets one comparison check both halves: if text and shadow differ, the result is a marker
    // that no expected text equals.
    static std::u16string Both(const cFeStringShadow& text) {
        const std::u16string shown = Text(text.mText);
        return shown == Text(text.mShadow) ? shown : u"<halves differ>";
    }
    // Bit 0 of the object's flags means hidden. The object pointer is followed unchecked, so the
    // group must be valid first.
    static bool Hidden(const GUIGroup& group) { return (group.object->Flags & 1u) != 0; }

    // The callbacks carry this recorder's address, so it must stay in place for as long as the
    // screen may call back. A callback without an argument adds a default value, which makes the
    // size of answers a count of calls.
    template <typename A>
    struct Recorder {
        static void Call(Recorder* r, A a) { r->answers.push_back(a); }
        static void Call0(Recorder* r) { r->answers.push_back(A{}); }
        Callback1<A> One() { return MakeCallback(&Recorder::Call, this); }
        Callback0<> None() { return MakeCallback(&Recorder::Call0, this); }
        std::vector<A> answers;
    };

    // A member, so that the bytes handed to the string table stay alive through the whole test
    // body.
    std::vector<u8> strings;
    // Game time in milliseconds; Step adds to it and copies it into the clock, so a test must not
    // move the clock by other means.
    s64 now = 0;
};

// The intro takes its title and back card from the game, writes the round into text and shadow, and
// shows the game's name, description and instructions as given: a "$$" label is literal text keeping
// one "$", so each text shows exactly what the test handed over.
TEST_F(HSMScreensTest, TheIntroShowsTheGameTheRoundAndWhatToDo) {
    auto* intro = Show<cFeHSMMiniGameIntro>("FeHSMMiniGameIntro.fng");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(Both(intro->m_ContinueButton.mText), LabelText("$VeriVuzadAvuziGameIntroPlay"));
    intro->SetGame(eTORREL);
    EXPECT_EQ(FileOf(intro->m_Title.GetFEPackage()), "Torrel_Header.fng");
    EXPECT_EQ(FileOf(intro->m_BackCard.GetFEPackage()), "BackCard_Torrel.fng");
    // Setting a second game on the same screen must replace both packages. eDPR gets the cloud
    // header and the plain card, which carries no game's name.
    intro->SetGame(eDPR);
    EXPECT_EQ(FileOf(intro->m_Title.GetFEPackage()), "Cloud_Header.fng");
    EXPECT_EQ(FileOf(intro->m_BackCard.GetFEPackage()), "BackCard.fng");
    intro->SetCurrentRound(1, 10);
    EXPECT_EQ(Text(intro->m_RoundString.mText), u"Round 1 of 10");
    EXPECT_EQ(Text(intro->m_RoundString.mShadow), u"Round 1 of 10");
    intro->SetNextGameNameText(GUIStringId("$$Towers"));
    intro->SetNextGameDescription(GUIStringId("$$Stack them"));
    intro->SetNextGameInstructions(GUIStringId("$$Press A"));
    // This text has no shadow half, so it is read with Text and not with Both.
    EXPECT_EQ(Text(intro->m_GameModeString), u"$Towers");
    EXPECT_EQ(Both(intro->m_DescriptionString), u"$Stack them");
    EXPECT_EQ(Both(intro->m_InstructionsString), u"$Press A");

    Recorder<int> continued;
    intro->m_Callback = continued.None();
    Press(Holder(), HudPackageWriter::TestContinue());
    EXPECT_EQ(continued.answers.size(), 1u);
}

TEST_F(HSMScreensTest, TheScoreToBeatContinuesWhenItsOutroHasPlayed) {
    auto* target = Show<cFeHSMScoreToBeat>("FeHSMScoreToBeat.fng");
    ASSERT_NE(target, nullptr);
    target->SetSuccessScore(1500);
    // The number stands without a separator although the table has one, unlike the 1,200 on the
    // round's scores.
    EXPECT_EQ(Both(target->m_ScoreToBeatString), u"Beat 1500");
    Recorder<int> continued;
    target->m_Callback = continued.None();
    // No step follows, so the callback must already have run when this call returns. That is why
    // it is set beforehand.
    target->PlayOutro();
    EXPECT_EQ(continued.answers.size(), 1u);
}

// 150 at multiplier 2 onto 300: T = 0.25 x 2 + 1 = 1.5 s, so 20 x 1.5 = 30 updates take the score down
// by 5 and the total up by 10 each, to 0 and 300 + 150 x 2 = 600; the multiplier steps down once each
// 0.25 s (the seventh and fourteenth 40 ms step), its effect showing the value banked.
TEST_F(HSMScreensTest, BankingCountsTheScoreIntoTheTotal) {
    auto* bank = Show<cFeHSMBank>("FeHSMBank.fng");
    ASSERT_NE(bank, nullptr);
    Recorder<HSMBankChoice> choices;
    bank->m_Callback = choices.One();
    EXPECT_EQ(TitleText(bank), LabelText("$VeriVuzadAvuziBankTitle"));
    EXPECT_EQ(Both(bank->m_CurrentScoreText), LabelText("$VeriVuzadAvuziBankScoreTitle"));
    EXPECT_EQ(Both(bank->m_CurrentMultiplierText), LabelText("$VeriVuzadAvuziBankMultiplierTitle"));
    EXPECT_EQ(Both(bank->m_BankedScoreText), LabelText("$VeriVuzadAvuziBankBankedTitle"));
    EXPECT_EQ(Text(bank->m_MenuItems[0].mText.mText), LabelText("$OptionContinue"));
    EXPECT_EQ(Text(bank->m_MenuItems[1].mText.mText), LabelText("$VeriVuzadAvuziBankOptionBank"));
    bank->SetRound(1, 10);
    EXPECT_EQ(Both(bank->m_RoundString), u"Bank 1/10");
    bank->SetCurrentScore(150.0f);
    bank->SetCurrentMultiplier(2);
    bank->SetBankedScore(300.0f);
    EXPECT_EQ(VisibleItems(bank), 2u);
    EXPECT_EQ(Both(bank->m_CurrentScoreString), u"150");
    EXPECT_EQ(Both(bank->m_CurrentMultiplierString), u"x2");
    EXPECT_EQ(Both(bank->m_BankedScoreString), u"300");

    PressBank(*bank);
    // The choice is reported when the count starts, not when it ends.
    EXPECT_EQ(choices.answers, std::vector<HSMBankChoice>{HSMBankChoice_Bank});
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("counter"));
    EXPECT_EQ(LastLayout(bank->GetPackage(), Testing::TrophyHsmPackageWriter::kBankMarker), cFeHSMBank::kMsgBankingStarted);

    std::vector<s32> multipliers;
    for (int update = 1; update <= 30; ++update) {
        // Checked before each step: the count must still be running ahead of the 30th update and
        // be over only after it.
        ASSERT_TRUE(bank->m_Banking) << update;
        Step(*bank);
        multipliers.push_back(bank->m_CurrentMultiplier);
        if (update == 7) {
            // The multiplier has already gone down to 1 in this update, while the effect shows the
            // 2 that was just banked.
            EXPECT_EQ(Both(bank->m_MultiplierBankEffect), u"x2");
            EXPECT_EQ(LastLayout(bank->GetPackage(), Testing::TrophyHsmPackageWriter::kBankMarker), cFeHSMBank::kMsgMultiplierBanked);
        }
        // Halfway through: 150 - 15 x 5 = 75 and 300 + 15 x 10 = 450.
        if (update == 15) {
            EXPECT_EQ(Both(bank->m_CurrentScoreString), u"75");
            EXPECT_EQ(Both(bank->m_BankedScoreString), u"450");
        }
    }
    // Entry n holds the multiplier after update n + 1. The first 0.25 s is passed at 7 x 40 = 280
    // ms, giving six entries of 2. The next interval runs from that step, not from 250 ms: 280 +
    // 250 = 530 ms is passed at update 14 (560 ms), giving seven entries of 1 and then zeros.
    // Counted from the start, 500 ms would already be passed at update 13.
    std::vector<s32> expected(30, 0);
    std::fill(expected.begin(), expected.begin() + 6, 2);
    std::fill(expected.begin() + 6, expected.begin() + 13, 1);
    EXPECT_EQ(multipliers, expected);
    EXPECT_EQ(Both(bank->m_MultiplierBankEffect), u"x1");
    EXPECT_FALSE(bank->m_Banking) << "both arrived on the 30th update";
    EXPECT_EQ(Both(bank->m_CurrentScoreString), u"0");
    EXPECT_EQ(Both(bank->m_BankedScoreString), u"600");
    EXPECT_EQ(Both(bank->m_CurrentMultiplierString), u"none");
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("counter"));
    EXPECT_EQ(LastLayout(bank->GetPackage(), Testing::TrophyHsmPackageWriter::kBankMarker), cFeHSMBank::kMsgBankingFinished);
    EXPECT_EQ(VisibleItems(bank), 1u) << "banked once: only Continue is left";
    // A step after the end must add nothing to the total and report no second choice.
    Step(*bank);
    EXPECT_EQ(Both(bank->m_BankedScoreString), u"600");
    EXPECT_EQ(choices.answers.size(), 1u);
}

// Multiplier 0: T = 1 s, 20 updates, the score moving one to one into the total.
TEST_F(HSMScreensTest, BankingWithoutAMultiplierTakesTwentyUpdates) {
    auto* bank = Show<cFeHSMBank>("FeHSMBank.fng");
    ASSERT_NE(bank, nullptr);
    bank->SetCurrentScore(100.0f);
    bank->SetCurrentMultiplier(0);
    bank->SetBankedScore(50.0f);
    EXPECT_EQ(Both(bank->m_CurrentMultiplierString), u"none");
    PressBank(*bank);
    // Nineteen updates of 100 / 20 = 5 leave 5 in the score. The twentieth brings it to 0 and the
    // total to 50 + 100 = 150.
    for (int update = 1; update < 20; ++update) {
        Step(*bank);
    }
    EXPECT_TRUE(bank->m_Banking);
    EXPECT_EQ(Both(bank->m_CurrentScoreString), u"5");
    Step(*bank);
    EXPECT_FALSE(bank->m_Banking);
    EXPECT_EQ(Both(bank->m_BankedScoreString), u"150");
    // With nothing to count down, the multiplier must stay at 0 and not go negative.
    EXPECT_EQ(bank->m_CurrentMultiplier, 0);
}

// Nothing to bank offers only Continue; the package's own continue-only message does the same.
TEST_F(HSMScreensTest, NothingToBankOffersOnlyContinue) {
    auto* bank = Show<cFeHSMBank>("FeHSMBank.fng");
    ASSERT_NE(bank, nullptr);
    bank->SetCurrentScore(0.0f);
    EXPECT_EQ(VisibleItems(bank), 1u);
    // A fresh screen, so the item hidden by the zero score does not carry over into the second
    // half.
    bank = Show<cFeHSMBank>("FeHSMBank.fng");
    bank->SetCurrentScore(20.0f);
    EXPECT_EQ(VisibleItems(bank), 2u);
    // The message is handed to the screen directly, in place of the package sending it. It must
    // hide the bank item even though there is a score to bank.
    bank->HandleEvent(cFeHSMBank::kMsgContinueOnly, nullptr, 0);
    EXPECT_EQ(VisibleItems(bank), 1u);
}

TEST_F(HSMScreensTest, ContinueWhileBankingStopsTheSoundAndLeaves) {
    auto* bank = Show<cFeHSMBank>("FeHSMBank.fng");
    ASSERT_NE(bank, nullptr);
    Recorder<HSMBankChoice> choices;
    bank->m_Callback = choices.One();
    bank->SetCurrentScore(150.0f);
    bank->SetCurrentMultiplier(2);
    PressBank(*bank);
    // Five steps are 200 ms, short of the first multiplier step at 280 ms and of the end at 1.5 s,
    // so the count is still running.
    for (int update = 0; update < 5; ++update) {
        Step(*bank);
    }
    // Shows that the sound was playing, since otherwise its silence after Continue would prove
    // nothing.
    ASSERT_TRUE(gAudioInterface.IsSFXPlaying("counter"));
    PressItem(Holder(), 0);
    EXPECT_EQ(choices.answers, (std::vector<HSMBankChoice>{HSMBankChoice_Bank, HSMBankChoice_Continue}));
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("counter"));
}

// Next on the first page shows the second; next on the second leaves as continue does; back leaves
// from either page.
TEST_F(HSMScreensTest, InstructionsTurnTheirPageThenLeave) {
    const std::u16string pages[2] = {LabelText("$VeriVuzadAvuziInstructions1"), LabelText("$VeriVuzadAvuziInstructions2")};
    // Four cases, next and back from either page. Each shows the screen anew, so each begins on
    // the first page.
    for (const int page : {0, 1}) {
        for (const bool back : {false, true}) {
            auto* instructions = Show<cFeHSMInstructions>("Instructions.fng");
            ASSERT_NE(instructions, nullptr);
            EXPECT_EQ(FileOf(instructions->m_BackCard.GetFEPackage()), "BackCard_Instructions.fng");
            EXPECT_EQ(TitleText(instructions), LabelText("$InstructionsTitle"));
            EXPECT_EQ(VisibleItems(instructions), 1u);
            EXPECT_EQ(Text(instructions->m_MenuItems[0].mText.mText), LabelText("$InstructionsReturn"));
            EXPECT_EQ(Both(instructions->m_BackCard), pages[0]);
            Recorder<int> continued;
            Recorder<int> cancelled;
            instructions->m_ContinueCallback = continued.None();
            instructions->m_CancelCallback = cancelled.None();
            // The second page is reached only by turning to it, and the turn itself must not count
            // as leaving.
            if (page == 1) {
                Press(Holder(), Testing::TrophyHsmPackageWriter::TestNextPage());
                EXPECT_EQ(instructions->m_CurrentPage, 1);
                EXPECT_EQ(Both(instructions->m_BackCard), pages[1]);
                EXPECT_TRUE(continued.answers.empty());
            }
            Press(Holder(), back ? kPressBack : Testing::TrophyHsmPackageWriter::TestNextPage());
            if (back || page == 0) {
                // Back leaves; next on the first page only turns it.
                EXPECT_EQ(cancelled.answers.size(), back ? 1u : 0u) << page;
                EXPECT_EQ(continued.answers.size(), 0u) << page;
                // Back leaves the page where it was, 0 or 1, while next on page 0 ends on page 1.
                EXPECT_EQ(instructions->m_CurrentPage, back ? page : 1) << page;
            } else {
                EXPECT_EQ(continued.answers.size(), 1u) << "next on the last page continues";
                EXPECT_TRUE(cancelled.answers.empty());
            }
        }
    }
}

// The round's scores: score and target as numbers, the multiplier, the game's back card; a missed
// target shows the failure notice for the multiplier heading and no multiplier.
TEST_F(HSMScreensTest, TheRoundScoresShowTheFailureForAMissedTarget) {
    auto* scores = Show<cFeHSMScores>("FeHSMScores.fng");
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(Both(scores->mTitle), LabelText("$ScoresTitle"));
    EXPECT_EQ(Both(scores->mContinueButton.mText), LabelText("$OptionContinue"));
    EXPECT_EQ(Text(scores->mGameScoreText.mText), LabelText("$VeriVuzadAvuziScoresScoreTitle"));
    EXPECT_EQ(Both(scores->mSuccessScoreText), LabelText("$VeriVuzadAvuziScoresTargetTitle"));
    ASSERT_NE(scores->mPlayerImage.GetPackage(), nullptr);

    // The target is met, 1200 against 1000, so the multiplier and its heading are shown, with
    // thousands separated.
    scores->SetResults(1200, 1000, 3, eSURJO);
    EXPECT_EQ(Text(scores->mGameScoreTextValue.mText), u"1,200");
    EXPECT_EQ(Both(scores->mSuccessScoreTextValue), u"1,000");
    EXPECT_EQ(Both(scores->mBonusMultiplierText), LabelText("$VeriVuzadAvuziScoresMultiplierTitle"));
    EXPECT_EQ(Both(scores->mBonusMultiplierTextValue), u"x3");
    EXPECT_EQ(FileOf(scores->mBackCard.GetFEPackage()), "BackCard_surjo.fng");

    scores = Show<cFeHSMScores>("FeHSMScores.fng");
    // 800 falls short of 1000 and comes with multiplier 0.
    scores->SetResults(800, 1000, 0, eVIMBO);
    EXPECT_EQ(Both(scores->mBonusMultiplierText), u"Missed");
    // Both halves must be empty, or a shadow of the multiplier would remain under the notice.
    EXPECT_EQ(Both(scores->mBonusMultiplierTextValue), u"");
    EXPECT_EQ(FileOf(scores->mBackCard.GetFEPackage()), "BackCard_Vimbo.fng");
    Recorder<int> continued;
    scores->m_Callback = continued.None();
    Press(Holder(), HudPackageWriter::TestContinue());
    EXPECT_EQ(continued.answers.size(), 1u);
}

// A new best shows the decoration and the high-score title; any other total the mode's own title.
TEST_F(HSMScreensTest, TheFinalScoreMarksANewBest) {
    auto* screen = Show<cFeHSMFinalScore>("FeHSMFinalScore.fng");
    ASSERT_NE(screen, nullptr);
    // Hidden follows the group's object pointer, so a missing group has to end the test here.
    ASSERT_TRUE(screen->mRoseGroup.IsValid());
    EXPECT_TRUE(Hidden(screen->mRoseGroup));
    EXPECT_EQ(Both(screen->mTitle.mTitle), LabelText("$VeriVuzadAvuziFinalScoreTitle"));
    EXPECT_EQ(Text(screen->mPlayerIcons[0].m_Name), std::u16string(GetPlayerName(0)));
    screen->SetNewHighScore(true);
    EXPECT_FALSE(Hidden(screen->mRoseGroup));
    EXPECT_EQ(Both(screen->mTitle.mTitle), LabelText("$FinalWinnerTitleHighScore"));
    // Taking the mark back must undo both changes, the decoration and the title.
    screen->SetNewHighScore(false);
    EXPECT_TRUE(Hidden(screen->mRoseGroup));
    screen->SetScore(12345);
    EXPECT_EQ(Text(screen->mFinalScoreValue.mText), u"12,345");
    // The new player's name replaces the old one in icon 0; the index given here chooses the
    // player, not the icon.
    screen->SetPlayer(1);
    EXPECT_EQ(Text(screen->mPlayerIcons[0].m_Name), std::u16string(GetPlayerName(1)));

    Recorder<ScoresChoice> choices;
    screen->m_Callback = choices.One();
    Press(Holder(), HudPackageWriter::TestContinue());
    // Continue on this screen answers with the return choice, exactly once.
    EXPECT_EQ(choices.answers, std::vector<ScoresChoice>{SCORESCHOICE_RETURN});
}

}  // namespace
