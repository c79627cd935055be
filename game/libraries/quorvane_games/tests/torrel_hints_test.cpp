// The block-tower game's hints: when each is asked for, the four timers on the game clock (carrying time
// not counted), the play limits kept in the profile, the help button and a full queue.
#include <gtest/gtest.h>

#include "DPR/SettingsManager.h"
#include "Frontend/HintMessage.h"
#include "Frontend/HintTable.h"
#include "Profile/QuorvaneProfileManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

class TorrelHintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyHints();
        BuildQuadrelHints();
        BuildHowToPlayHint();
        BuildVimboAndTorrelHints();
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gSettingsManager_SaveData[profile].SetDefaults();
        }
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.AddPlayer(0);
        gQuorvaneProfileManager.AddPlayer(1);
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
        gHintsQueue.Clear();
        gHintsManager = HintsManager();
        random.Initialise();
        hints.Init(&display, &gesture);
    }
    void TearDown() override {
        hints.Deinit();
        gHintsQueue.Clear();
        gQuorvaneProfileManager.Reset();
        DestroyHints();
    }
    // The hint on screen finishes.
    void Finish() { HintMessageQueue::HintMessageResult(&gHintsQueue); }
    HintMessage* Front() const { return gHintsQueue.Front() != nullptr ? gHintsQueue.Front()->GetHint() : nullptr; }
    bool Queued(const HintMessage* hint) const { return gHintsQueue.Contains(hint); }

    RandomNumberManager random;
    cFeHintDisplay display{nullptr};
    cFeHintDisplayGesture gesture{nullptr};
    TorrelHintsManager hints;
};

TEST_F(TorrelHintsTest, ThePullHintComesOnAPlayersFirstTurnAndAfterIdleSpells) {
    hints.Update(0);
    hints.BeginTurn(0);
    EXPECT_EQ(Front(), gTorrelHintDetachBlocks.Get());
    EXPECT_EQ(gTorrelHintDetachBlocks->m_Display, &display);
    Finish();
    hints.BeginTurn(0);
    EXPECT_EQ(gHintsQueue.Size(), 0u) << "not on the second turn";
    hints.BeginTurn(1);
    EXPECT_EQ(Front(), gTorrelHintDetachBlocks.Get()) << "the other player's first turn";
    Finish();
    // Taking a block arms 10 s, but the 30 s quiet period after the pull hint holds it back; once the
    // quiet period ends, 10 s later the pull hint comes again.
    hints.BlockMoved();
    hints.Update(10000);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.Update(19999);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.Update(20000);
    EXPECT_EQ(Front(), gTorrelHintMoveCamera.Get());
    Finish();
    hints.Update(29999);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.Update(30000);  // quiet period over: 10 s more
    hints.Update(39999);
    EXPECT_FALSE(Queued(gTorrelHintDetachBlocks.Get()));
    hints.Update(40000);
    EXPECT_EQ(Front(), gTorrelHintDetachBlocks.Get());
    // A new match counts turns again.
    gHintsQueue.Clear();
    hints.Init(&display, &gesture);
    hints.BeginTurn(0);
    EXPECT_EQ(Front(), gTorrelHintDetachBlocks.Get());
}

TEST_F(TorrelHintsTest, CarryingABlockPausesTheTimersAndThePlacingHintIsLimitedToThree) {
    hints.Update(0);
    hints.BeginTurn(0);
    Finish();
    hints.Update(5000);
    hints.BlockPlacing();
    EXPECT_EQ(Front(), gTorrelHintPlaceBlocks.Get());
    EXPECT_EQ(gTorrelHintPlaceBlocks->m_Display, &gesture);
    Finish();
    hints.Update(15000);  // 10 s carried: not counted
    hints.EndBlockPlacing();
    hints.Update(29999);
    EXPECT_FALSE(Queued(gTorrelHintMoveCamera.Get()));
    hints.Update(30000);
    EXPECT_EQ(Front(), gTorrelHintMoveCamera.Get()) << "20 s of turn time";
    EXPECT_EQ(gTorrelHintMoveCamera->m_Display, &gesture);
    Finish();

    // The placing hint (index 11) counts in word 0 at bit 22; its fourth request shows nothing.
    for (int n = 2; n <= 4; ++n) {
        hints.BlockPlacing();
        hints.EndBlockPlacing();
        EXPECT_EQ(gHintsQueue.Size(), n <= 3 ? 1u : 0u) << n;
        Finish();
    }
    EXPECT_EQ(gTorrelHintPlaceBlocks->mHintIndex, 11u);
    const s32 profile = gQuorvaneProfileManager.PlayerIndex_To_ProfileIndex(0);
    EXPECT_EQ(gSettingsManager_SaveData[profile].mHintBitFlags[0] >> 22 & 3u, 3u);
}

TEST_F(TorrelHintsTest, IdleHintsRepeatEveryMinuteAndCardsShowTheirOwnHint) {
    hints.Update(0);
    hints.BeginTurn(0);
    Finish();
    hints.Update(20000);
    Finish();  // the camera hint
    hints.Update(60000);
    HintMessage* idle = Front();
    EXPECT_TRUE(idle == gTorrelHintSteadyHand.Get() || idle == gTorrelHintTapBlocks.Get());
    Finish();
    auto idleQueued = [&] { return Queued(gTorrelHintSteadyHand.Get()) || Queued(gTorrelHintTapBlocks.Get()); };
    hints.Update(119999);
    EXPECT_FALSE(idleQueued());
    hints.Update(120000);
    EXPECT_TRUE(idleQueued()) << "armed again";
    gHintsQueue.Clear();
    hints.RemixCard(6);
    EXPECT_EQ(Front(), TorrelHintsManager::m_sRemixCardHints[6].Get());
    Finish();
    hints.RemixCard(10);
    hints.BlockNotPlaced();
    hints.OtherBlockNotPlaced();
    EXPECT_EQ(Front(), gTorrelHintNotPlacedBlocks.Get());
    EXPECT_TRUE(Queued(gTorrelHintOtherNotPlacedBlocks.Get()));
    EXPECT_EQ(gHintsQueue.Size(), 2u);
}

TEST_F(TorrelHintsTest, HelpBringsBackTheContextHintUnlessItIsShowing) {
    hints.Update(0);
    hints.BeginTurn(0);
    hints.HelpPressed();
    EXPECT_EQ(gHintsQueue.Size(), 1u) << "the pull hint is already on screen";
    Finish();
    hints.BlockNotPlaced();
    hints.RemixCard(2);
    hints.HelpPressed();
    // The hint on screen is skipped and the queue cut back to it; the context hint follows it.
    ASSERT_EQ(gHintsQueue.Size(), 2u);
    EXPECT_EQ(Front(), gTorrelHintNotPlacedBlocks.Get());
    EXPECT_EQ(gHintsQueue.m_Elements[1]->GetHint(), gTorrelHintDetachBlocks.Get());
}

TEST_F(TorrelHintsTest, AFullQueueDropsTheRepeatedPullHint) {
    hints.Update(0);
    hints.BeginTurn(0);
    Finish();
    // Eight hints waiting.
    for (StartUpObject<HintMessageOverlay>& card : TorrelHintsManager::m_sRemixCardHints) {
        if (!gHintsQueue.IsFull()) {
            card->m_Display = &display;
            gHintsQueue.Push(card.Get());
        }
    }
    ASSERT_TRUE(gHintsQueue.IsFull());
    hints.Update(30000);
    hints.Update(40000);  // the pull hint's repeat finds no room
    EXPECT_EQ(gHintsQueue.Size(), 8u);
    EXPECT_FALSE(Queued(gTorrelHintDetachBlocks.Get()));
    hints.HelpPressed();  // the help hint is appended behind the shown one
    EXPECT_EQ(gHintsQueue.Size(), 2u);
}

TEST_F(TorrelHintsTest, WithoutAPanelOrWithHintsOffNothingIsShown) {
    hints.Init(nullptr, nullptr);
    hints.Update(0);
    hints.BeginTurn(0);
    hints.BlockPlacing();
    hints.Update(100000);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    EXPECT_FALSE(hints.m_CameraTimer.IsActive()) << "no timer runs in a game-show round";

    // Hints off: the timers still run and try.
    hints.Init(&display, &gesture);
    gSettingsManager.SetHintsEnabled(false);
    hints.Update(0);
    hints.BeginTurn(0);
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.Update(20000);
    EXPECT_FALSE(hints.m_CameraTimer.IsActive()) << "it fired";
    EXPECT_EQ(gHintsQueue.Size(), 0u);
    hints.HelpPressed();
    EXPECT_EQ(gHintsQueue.Size(), 0u);
}

}  // namespace
