// The popup manager's counted pause: only the first pause and the last matching resume act, the first
// pause of a nesting decides about the sound effects, the sound-effect mute count is shared with the
// audio facade, and the resume undoes exactly the game-flow state its pause entered. The popup slot:
// hiding a frozen popup destroys its screen, resumes the game and reports once; killing it through
// Deactivate or Destroy.
#include <gtest/gtest.h>

#include <atomic>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GameShowManager.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngine.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/HintMessage.h"
#include "Frontend/PopupManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"
#include "QuorvaneGames.h"
#include "TestBed/TestBed.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "tarncore/ErrorHandler.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"
#include "testing/audio_root.h"
#include "audio_pool_reset.h"

namespace {

using Quorvane::PopupManager;

const u32 kMuteGame = audio::helper::MakeHash("mute-game");

class PopupManagerTest : public UiManagerTest {
protected:
    // The handlers these tests attach, and the pauses they make, go to a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

    void SetUp() override {
        UiManagerTest::SetUp();
        flow.SetState(GAMESTATE_GAME_RUNNING);
        PopupManager::Create();
        popups = PopupManager::GetInstance();
    }
    void TearDown() override {
        PopupManager::Destroy();
        while (gAudioInterface.GetSFXPauseCount() != 0) {
            gAudioInterface.PauseAllSFX(false);
        }
        gAudioManager = AudioManager();
        QuorvaneAudioTest::ResetAudioPool();
        GameState::SetPausedONLYCallFromGameFlowStateController(false);
        UiManagerTest::TearDown();
    }

    bool GameAudioRunning() const {
        return !gAudioManager.IsGamePaused() && !gAudioMain->IsAllPaused() && !audio::helper::IsSnapshotHeld(kMuteGame);
    }

    GameFlowStateController flow;
    PopupManager* popups = nullptr;
};

TEST_F(PopupManagerTest, NestedPausesNeedAsManyResumes) {
    PopupManager::Create();
    EXPECT_EQ(PopupManager::GetInstance(), popups) << "a second Create keeps the instance";

    popups->PauseSim(true, 1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_TRUE(gAudioManager.IsGamePaused());
    EXPECT_EQ(gAudioManager.LastFade(), 1000);
    EXPECT_TRUE(gAudioMain->IsAllPaused());
    EXPECT_TRUE(audio::helper::IsSnapshotHeld(kMuteGame));
    popups->PauseSim(true, 0);
    EXPECT_EQ(flow.GetStateStack().m_Positon, 0) << "the nested pause enters nothing more";
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 1u);

    popups->UnpauseSim(1000);
    EXPECT_TRUE(popups->IsSimPaused());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_TRUE(gAudioManager.IsGamePaused());
    popups->UnpauseSim(1000);
    EXPECT_FALSE(popups->IsSimPaused());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_TRUE(GameAudioRunning());
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 0u);

    popups->UnpauseSim(1000);
    EXPECT_EQ(popups->mSimPaused, 0u) << "a resume without a pause does nothing";
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
}

// Only the first pause of a nesting chooses whether the sound effects go quiet.
TEST_F(PopupManagerTest, FirstPauseOfANestingDecidesTheSoundEffects) {
    popups->PauseSim(false, 1000);
    popups->PauseSim(true, 1000);
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 0u);
    EXPECT_FALSE(gAudioMain->IsAllPaused());
    EXPECT_TRUE(gAudioManager.IsGamePaused());
    popups->UnpauseSim(1000);
    popups->UnpauseSim(1000);
    EXPECT_TRUE(GameAudioRunning());
}

// Another muter already holds the shared count: the pause adds to it, and its resume leaves all audio
// paused until that muter lets go.
TEST_F(PopupManagerTest, SharedMuteCountKeepsEffectsQuietUntilTheLastMuter) {
    gAudioInterface.PauseAllSFX(true);
    popups->PauseSim(true, 1000);
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 2u);
    popups->UnpauseSim(1000);
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 1u);
    EXPECT_TRUE(gAudioMain->IsAllPaused());
    EXPECT_TRUE(audio::helper::IsSnapshotHeld(kMuteGame));
    EXPECT_FALSE(gAudioManager.IsGamePaused()) << "the game's own audio resumes";
    gAudioInterface.PauseAllSFX(false);
    EXPECT_TRUE(GameAudioRunning());
}

// The resume returns from the temporary state only when its pause entered one: a controller that was
// created during the pause is left in the state it has.
TEST_F(PopupManagerTest, ResumeUndoesOnlyWhatThePauseDid) {
    GameFlowStateController::ms_pInstance = nullptr;
    popups->PauseSim(true, 1000);
    GameFlowStateController::ms_pInstance = &flow;
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    popups->UnpauseSim(1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_EQ(flow.GetStateStack().m_Positon, -1);

    flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    popups->PauseSim(true, 1000);
    popups->UnpauseSim(1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED) << "the other pause's state stays";
    EXPECT_EQ(flow.GetStateStack().m_Positon, 0);

    flow.RestoreFromTemporaryState();
    flow.SetState(GAMESTATE_IDLE);
    popups->PauseSim(true, 1000);
    EXPECT_TRUE(GameState::IsPaused());
    popups->UnpauseSim(1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_IDLE);
    EXPECT_FALSE(GameState::IsPaused()) << "a pause taken while idle ends with its resume";
}

// A disc error on screen during the boot keeps the pause out of the game flow; whatever the error does
// during the pause, the resume undoes exactly what the pause did.
TEST_F(PopupManagerTest, DiscErrorDuringTheBootLeavesTheGameFlowAlone) {
    std::atomic<bool>& inError = SAS_geterrorhandler()->m_inError;
    gQuorvaneGames.m_GameState = QuorvaneGames::eBOOTUP;
    flow.SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    inError = true;
    popups->PauseSim(true, 1000);
    EXPECT_EQ(flow.GetStateStack().m_Positon, 0) << "nothing entered";
    inError = false;
    popups->UnpauseSim(1000);
    EXPECT_EQ(flow.GetStateStack().m_Positon, 0) << "the error went, but the resume pops nothing";
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    flow.RestoreFromTemporaryState();

    popups->PauseSim(true, 1000);
    inError = true;
    popups->UnpauseSim(1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING) << "an error that came meanwhile does not keep the game paused";
    EXPECT_FALSE(GameState::IsPaused());

    gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    popups->PauseSim(true, 1000);
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED) << "after the lift the error does not matter";
    popups->UnpauseSim(1000);
    inError = false;
    gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
}

// The game-show hub holds the music while paused; a hosted game, even in a game show, does not.
TEST_F(PopupManagerTest, MusicIsHeldOnlyInTheGameShowHub) {
    audio::MusicHandler music;
    gAudioMain->SetMusicHandler(&music);
    gGameShowManager.SetActive(true);
    popups->PauseSim(true, 1000);
    EXPECT_TRUE(music.IsHeld());
    popups->UnpauseSim(1000);
    EXPECT_FALSE(music.IsHeld());
    EXPECT_EQ(audio::helper::CurrentSnapshot(), audio::helper::MakeHash("GameShow"));

    gQuorvaneGames.m_ActiveGame = &gTestBed;
    popups->PauseSim(true, 1000);
    EXPECT_FALSE(music.IsHeld());
    popups->UnpauseSim(1000);
    gQuorvaneGames.m_ActiveGame = nullptr;
    gGameShowManager.SetActive(false);
    popups->PauseSim(true, 1000);
    EXPECT_FALSE(music.IsHeld());
    popups->UnpauseSim(1000);
}

class PopupSlotTest : public PopupManagerTest {
protected:
    void SetUp() override {
        PopupManagerTest::SetUp();
        AddPackage("Prompt.fng", Testing::FngWriter("Prompt").Build());
        results = Callback1<EPopupResult>(
            [](void* c, EPopupResult r) { static_cast<std::vector<EPopupResult>*>(c)->push_back(r); }, &reported);
    }

    // A frozen popup on the slot, as showing one would leave it.
    void ShowFrozen(Quorvane::PopupScreen& slot) {
        popups->PauseSim(true, 1000);
        slot.m_MessageBox = PushGUIPackage(PackageIdentifier<cFePopup>("Prompt.fng"), 1, true, 2);
        ASSERT_NE(slot.m_MessageBox, nullptr);
        slot.mIsFrozen = true;
        slot.mResultCallback = results;
    }

    std::vector<EPopupResult> reported;
    Callback1<EPopupResult> results;
};

TEST_F(PopupSlotTest, HidingAFrozenPopupResumesAndReportsOnce) {
    Quorvane::PopupScreen& slot = gPopupHintDisplay.mPopupScreen;
    ShowFrozen(slot);
    gAudioInterface.ClearPlayed();
    slot.Hide(POPUPRESULT_CONTINUE);
    EXPECT_EQ(slot.m_MessageBox, nullptr);
    EXPECT_EQ(gFEngManager.GetFEngine()->PackList.GetFirst(), nullptr) << "the popup's package is unloaded";
    EXPECT_FALSE(popups->IsSimPaused());
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_EQ(reported, std::vector<EPopupResult>{POPUPRESULT_CONTINUE});
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 1u);
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "popup_undo");
    gPopupHintDisplay = PopupHintDisplay();
}

// Deactivate without an active popup does nothing; with one it kills the popup, and so does Destroy.
TEST_F(PopupSlotTest, DeactivateKillsOnlyAnActivePopup) {
    ShowFrozen(popups->mPopupScreen);
    popups->Deactivate();
    EXPECT_TRUE(reported.empty());
    EXPECT_NE(popups->mPopupScreen.m_MessageBox, nullptr);

    popups->mIsActive = true;
    BeginGUIPointerControl();
    popups->Deactivate();
    EXPECT_EQ(reported, std::vector<EPopupResult>{POPUPRESULT_KILLED});
    EXPECT_FALSE(popups->IsSimPaused());
    EXPECT_TRUE(popups->mIsActive) << "the flag is the popup owner's";

    ShowFrozen(popups->mPopupScreen);
    BeginGUIPointerControl();
    PopupManager::Destroy();
    EXPECT_EQ(PopupManager::GetInstance(), nullptr);
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(gFEngManager.GetFEngine()->PackList.GetFirst(), nullptr);
}

}  // namespace
