// Disputed picks of the picture-search game: the vote's thresholds, a challenged good pick, a doubtful
// pick that cannot complete the card, the coin toss of a lone player, the cards that cannot be disputed,
// repeated disputes, the rule state's clock standing still while a dispute runs, and the HUD's dispute
// display: what it is told, and the vote and verdict waiting for its animations.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "glimsy_play_fixture.h"

namespace {

using namespace GlimsyPlay;

class GlimsyDisputeTest : public GlimsyPlayTest {
protected:
    // Seat 0 searches a personal card of `items` on its own remote, having found `found`.
    GlimsyArbitration& Searching(u32 seats, u32 items, u32 found, Card::CardType type = Card::ePersonal, bool hud = false) {
        GlimsyGame& game = Start(seats, GlimsyGame::eGlimsyClassic, hud);
        game.mCurrentPlayer = 0;
        game.mCurrentCardType = type;
        game.mNumItemsToFind = items;
        Base& m = Mode();
        m.SwitchState(&m.mPlayGreenCardState);
        game.ActivateAllPlayers(false);
        game.mPlayers[0].mbActive = true;
        game.mPlayers[0].mPicturesFound = found;
        return game.mArbitration;
    }
    // Seat 0 picks a picture worth `acceptable` good and `debatable` doubtful pictures.
    void Pick(u32 acceptable, u32 debatable) {
        GlimsyArbitration& arbitration = Game().mArbitration;
        arbitration.mDecision = GlimsyArbitration::Decision();
        arbitration.mDecision.mPlayerIndex = 0;
        arbitration.mDecision.mAcceptableCount = acceptable;
        arbitration.mDecision.mDebatableCount = debatable;
        arbitration.mDecision.mPicture = Picture(static_cast<u32>(mPictures.size()) + 1);
        arbitration.mDecision.mPicture->mImageName = "Picture1";
        arbitration.DecideResult(false);
    }
    // Steps the dispute, `ms` apart, until it is over (at most `steps`); the time it took.
    s32 RunDispute(s32 ms = 250, int steps = 40) {
        GlimsyArbitration& arbitration = Game().mArbitration;
        s32 spent = 0;
        for (int i = 0; i < steps && arbitration.IsDisputing(); ++i) {
            arbitration.Update();
            Advance(ms);
            spent += ms;
        }
        return spent;
    }
};

// Hears what the dispute display's package echoes and hands it on to the display.
class DisplayRecorder : public MessageListener {
public:
    explicit DisplayRecorder(const cFeBase& display) : MessageListener(display.GetPackage()) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override {
        heard.push_back(message);
        if (previous != nullptr) previous->HandleEvent(message, object, param);
    }
};

std::vector<u32> Hashes(std::initializer_list<const char*> names) {
    std::vector<u32> out;
    for (const char* name : names) out.push_back(FEHashUpper(name));
    return out;
}

// The penguin's sounds played since `from`.
std::vector<std::string> SoundsSince(u32 from) {
    std::vector<std::string> out;
    for (u32 i = from; i < gAudioInterface.GetPlayedCount(); ++i) {
        const std::string name = gAudioInterface.GetPlayed(i);
        if (name.find("penguin") != std::string::npos) out.push_back(name);
    }
    return out;
}

TEST_F(GlimsyDisputeTest, TheHudShowsTheVoteItsDisputersAndCountdownThenThePenguinsVerdict) {
    GlimsyArbitration& arbitration = Searching(4, 2, 1, Card::ePersonal, true);
    ASSERT_NE(GlimsyFeInterface::ms_pHudScreen, nullptr);
    FeGlimsyArbitration& display = GlimsyFeInterface::ms_pHudScreen->m_Arbitration;
    ASSERT_NE(display.GetPackage(), nullptr);
    DisplayRecorder recorder(display);
    Pick(0, 1);
    ASSERT_TRUE(arbitration.IsDisputing());
    // The picture's shape (its texture is not loaded: square), the intro, and once it has played the bar.
    EXPECT_EQ(recorder.heard, (std::vector<u32>{0x39236937, FEHashUpper("INTROARB"), FEHashUpper("INTROFINISHED"),
                                                FEHashUpper("STARTBAR")}));
    EXPECT_EQ(Text(display.m_TimerString), u"00:03");
    recorder.heard.clear();
    // Three of four dispute, over several steps: each is shown once, in the order they pressed.
    arbitration.Dispute(2);
    arbitration.Update();
    Advance(100);
    arbitration.Update();
    arbitration.Dispute(1);
    arbitration.Dispute(3);
    gAudioInterface.ClearPlayed();  // the record keeps the last 16: counted from empty
    const u32 sounds = 0;
    std::u16string shown;
    for (int i = 0; i < 40 && arbitration.IsDisputing(); ++i) {
        arbitration.Update();
        if (arbitration.mCurrentState == &arbitration.mArbitrateState && arbitration.mArbitrateState.mTimer.m_Time > 1000 &&
            arbitration.mArbitrateState.mTimer.m_Time < 2000 && shown.empty()) {
            shown = Text(display.m_TimerString);
        }
        Advance(100);
    }
    EXPECT_FALSE(arbitration.IsDisputing());
    EXPECT_EQ(shown, u"00:02");
    EXPECT_EQ(recorder.heard, Hashes({"SHOWPLAYER1", "SHOWPLAYER2", "SHOWPLAYER3", "OUTROARB", "OUTROFINISHED",
                                      "PENGUINPOPIN", "SHOWCROSS", "PENGUINFINISHED"}));
    EXPECT_EQ(Text(display.m_PlayerPanel[0].m_Name), std::u16string(GetPlayerName(2)));
    EXPECT_EQ(Text(display.m_PlayerPanel[2].m_Name), std::u16string(GetPlayerName(3)));
    EXPECT_EQ(SoundsSince(sounds), (std::vector<std::string>{"penguin_enter", "select_penguin_arb", "penguin_no", "penguin_exit"}));
    // Three of four reject.
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);

    // A good pick challenged: no countdown bar, the timer hidden, and the penguin's tick.
    recorder.heard.clear();
    Pick(1, 0);
    arbitration.Dispute(2);
    RunDispute(100);
    EXPECT_EQ(recorder.heard, (std::vector<u32>{0x39236937, FEHashUpper("INTROARB"), FEHashUpper("INTROFINISHED"),
                                                FEHashUpper("ROCKETHIDE"), FEHashUpper("SHOWPLAYER1"), FEHashUpper("OUTROARB"),
                                                FEHashUpper("OUTROFINISHED"), FEHashUpper("ROCKETHIDE"),
                                                FEHashUpper("PENGUINPOPIN"), FEHashUpper("SHOWTICK"), FEHashUpper("PENGUINFINISHED")}));
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 2u);
}

TEST_F(GlimsyDisputeTest, TheVoteAndTheVerdictWaitForTheDisplaysAnimations) {
    GlimsyArbitration& arbitration = Searching(4, 2, 1, Card::ePersonal, true);
    FeGlimsyArbitration& display = GlimsyFeInterface::ms_pHudScreen->m_Arbitration;
    Pick(0, 1);
    // An intro that has not ended holds the countdown back.
    display.m_DisputeAnimating = true;
    for (int i = 0; i < 20; ++i) {
        arbitration.Update();
        Advance(500);
    }
    EXPECT_EQ(arbitration.mCurrentState, &arbitration.mArbitrateState);
    EXPECT_EQ(arbitration.mArbitrateState.mTimer.m_State, GameTimer::STATE_STOPPED);
    display.m_DisputeAnimating = false;
    arbitration.Dispute(3);
    // Past the 3 s countdown and its outro: the verdict waits for the penguin to leave.
    for (int i = 0; i < 20 && arbitration.mCurrentState != &arbitration.mShowResultState; ++i) {
        arbitration.Update();
        Advance(250);
    }
    ASSERT_EQ(arbitration.mCurrentState, &arbitration.mShowResultState);
    display.m_PenguinActive = true;
    for (int i = 0; i < 10; ++i) arbitration.Update();
    EXPECT_TRUE(arbitration.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
    display.m_PenguinActive = false;
    arbitration.Update();
    EXPECT_FALSE(arbitration.IsDisputing());
    // One of four accepts.
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 2u);
}

TEST_F(GlimsyDisputeTest, AVoteOnAPickThatWouldCompleteTheCardFollowsTheShareOfDisputes) {
    const struct {
        u32 disputes;
        s32 verdict;  // 1 accepted, 0 rejected, -1 the coin's
    } cases[] = {{0, 1}, {1, 1}, {2, -1}, {3, 0}};
    for (const auto& c : cases) {
        GlimsyArbitration& arbitration = Searching(4, 2, 1);
        Pick(0, 1);
        ASSERT_TRUE(arbitration.IsDisputing()) << c.disputes;
        EXPECT_EQ(arbitration.mCurrentState, &arbitration.mArbitrateState);
        for (u32 seat = 1; seat <= c.disputes; ++seat) arbitration.Dispute(seat);
        EXPECT_EQ(arbitration.GetNumDisputes(), c.disputes);
        mRandom.SetCriticalSeed(31);
        RandomNumber coin;
        coin.SetSeed(31);
        const bool accepted = c.verdict < 0 ? coin.Rand(0, 2) == 1 : c.verdict == 1;
        // The 3 s countdown, then the verdict.
        EXPECT_GE(RunDispute(), 3000) << c.disputes;
        EXPECT_FALSE(arbitration.IsDisputing());
        EXPECT_EQ(Game().mPlayers[0].mPicturesFound, accepted ? 2u : 1u) << c.disputes;
        EXPECT_EQ(arbitration.mDecision.mPicture, nullptr);
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
}

TEST_F(GlimsyDisputeTest, AGoodPickDisputedByEveryoneStandsAfterAOneSecondCountdown) {
    GlimsyArbitration& arbitration = Searching(4, 3, 0);
    Pick(1, 0);
    EXPECT_FALSE(arbitration.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
    for (u32 seat = 1; seat < 4; ++seat) arbitration.Dispute(seat);
    ASSERT_TRUE(arbitration.IsDisputing());
    EXPECT_FALSE(arbitration.mArbitrateState.mCountDown);
    const s32 spent = RunDispute(100);
    EXPECT_GE(spent, 1000);
    EXPECT_LT(spent, 1500);
    // Credited once, not again.
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
    // Ready for a full countdown next time.
    EXPECT_TRUE(arbitration.mArbitrateState.mCountDown);
}

TEST_F(GlimsyDisputeTest, ADoubtfulPickThatCannotCompleteTheCardCountsAtOnce) {
    GlimsyArbitration& arbitration = Searching(4, 3, 0);
    Pick(0, 1);
    EXPECT_FALSE(arbitration.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
    // A pick that is neither fails.
    Pick(0, 0);
    EXPECT_FALSE(arbitration.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
    EXPECT_EQ(mPictures.back()->mSelected, cHybridGlimsyPicture::SelectedPlayer(0));
}

TEST_F(GlimsyDisputeTest, ALonePlayersDoubtfulPickIsACoinToss) {
    GlimsyArbitration& arbitration = Searching(1, 3, 0);
    mRandom.SetCriticalSeed(8);
    RandomNumber coin;
    coin.SetSeed(8);
    const bool accepted = coin.Rand(0, 2) == 1;
    Pick(0, 2);
    ASSERT_EQ(arbitration.mCurrentState, &arbitration.mShowResultState);
    RunDispute();
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, accepted ? 2u : 0u);
}

TEST_F(GlimsyDisputeTest, OnlyOthersDisputeOnlyOnceAndNeverABlueOrWordPick) {
    for (const Card::CardType type : {Card::eFindItFirst, Card::eWordMatch, Card::eSilhouette}) {
        GlimsyArbitration& arbitration = Searching(4, 3, 0, type);
        Pick(1, 0);
        arbitration.Dispute(1);
        EXPECT_FALSE(arbitration.IsDisputing()) << type;
        EXPECT_EQ(arbitration.GetNumDisputes(), 0u) << type;
        mGame->DeInit();
        delete mGame;
        mGame = nullptr;
    }
    GlimsyArbitration& arbitration = Searching(4, 2, 1);
    Pick(0, 1);
    arbitration.Dispute(0);
    arbitration.Dispute(2);
    arbitration.Dispute(2);
    EXPECT_EQ(arbitration.GetNumDisputes(), 1u);
    // The option off: nothing to dispute, the doubtful picture counts as one at once.
    mOptions.arbitration = false;
    mGame->DeInit();
    delete mGame;
    mGame = nullptr;
    GlimsyArbitration& off = Searching(4, 2, 1);
    Pick(0, 1);
    EXPECT_FALSE(off.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 1u);
}

TEST_F(GlimsyDisputeTest, TheSearchStandsStillDuringADisputeAndResumesWithoutItsTime) {
    GlimsyArbitration& arbitration = Searching(4, 2, 1);
    Base& m = Mode();
    Step();
    const u32 before = m.mPlayGreenCardState.mTimer.m_Time;
    Pick(0, 1);
    arbitration.Dispute(3);
    // The game core steps the dispute, not the search.
    for (int i = 0; i < 30 && arbitration.IsDisputing(); ++i) {
        Advance(250);
        Game().Update();
    }
    EXPECT_FALSE(arbitration.IsDisputing());
    EXPECT_EQ(Game().mPlayers[0].mPicturesFound, 2u);
    EXPECT_EQ(m.mPlayGreenCardState.mTimer.m_Time, before);
}

}  // namespace
