// The shell's start-up steps: hint indexes given out in step order, start states of the objects they
// build, the reverse teardown, and a rebuild that sees no players left over from the last run.
#include <gtest/gtest.h>

#include "DPR/GamePod.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Frontend/Flows/TrophyFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/HintTable.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvanePlayer.h"
#include "ShellStartUp.h"

namespace {

// Drives the shell's three start-up steps and its teardown directly, then reads the global objects
// they leave behind. Because that state is global, the fixture tears the shell down before and
// after each test, so a test starts from an unbuilt shell whatever ran earlier. The tests either
// follow the hint counter through the steps, or put other values into the globals and check that a
// build replaces them. The last two build twice with a teardown between, so state carried over
// would show in the second run.
class ShellStartUpTest : public ::testing::Test {
protected:
    // The teardown must accept a shell that is not built: it runs here before any step, and again
    // after a test that has already torn down.
    void SetUp() override { QuorvaneShell_TearDown(); }
    void TearDown() override { QuorvaneShell_TearDown(); }

    static void BuildAll() {
        QuorvaneShell_FirstStartUp();
        QuorvaneShell_SecondStartUp();
        QuorvaneShell_ThirdStartUp();
    }
};

TEST_F(ShellStartUpTest, EachStepGivesOutItsHintIndexesAndTheTeardownTakesThemBackInReverse) {
    // The second pass fails if the teardown leaves the counter above 0, since the same hints would
    // then get higher indexes.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(HintMessage::gNumHints, 0u);
        QuorvaneShell_FirstStartUp();
        EXPECT_EQ(HintMessage::gNumHints, 4u);
        EXPECT_STREQ(gQuadrelHintDropChip->m_Action.value, "") << "the empty text, not a null one";
        QuorvaneShell_SecondStartUp();
        // The first step took indexes 0 to 3, so the single hint of this step gets 4. The third
        // step adds 21 more, 5 to 25, for a count of 26.
        EXPECT_EQ(HintMessage::gNumHints, 5u);
        EXPECT_EQ(gHintHowToPlay->mHintIndex, 4u);
        QuorvaneShell_ThirdStartUp();
        EXPECT_EQ(HintMessage::gNumHints, 26u);
        EXPECT_TRUE(QuorvaneShell_IsBuilt());
        EXPECT_EQ(gQuadrelHintDropChip->mHintIndex, 0u) << run;
        EXPECT_EQ(gVimboHintMakeGesture->mHintIndex, 5u) << run;
        EXPECT_EQ(TorrelHintsManager::m_sRemixCardHints[9]->mHintIndex, 25u) << run;

        // Takes back only the third step's 21 hints, 26 down to 5. The full teardown that follows
        // must cope with these being gone already.
        DestroyVimboAndTorrelHints();
        EXPECT_EQ(HintMessage::gNumHints, 5u);
        EXPECT_TRUE(gHintHowToPlay.IsBuilt()) << "the earlier steps' hints stay";
        QuorvaneShell_TearDown();
        EXPECT_FALSE(gQuadrelHintDropChip.IsBuilt() || gHintHowToPlay.IsBuilt() || gTorrelHintTapBlocks.IsBuilt());
        EXPECT_FALSE(QuorvaneShell_IsBuilt());
    }
}

TEST_F(ShellStartUpTest, StartStates) {
    // These values differ from the expected start states, so a step that leaves an object
    // untouched fails below. One array slot is changed, but the loops check every slot.
    gSignInFlowSaveData.mActiveProfiles[1] = 3;
    gGameSetupFlow.m_CustomGame = true;
    gGameSetupFlow.m_MenuState = eVIMBO;
    FE::gEndGameFlow.m_EndGameCallback = Callback0<>([](void*) {}, nullptr);
    FE::gLeaderboardManager.m_FlushInProgress = true;
    gQuorvanePlayerManager.m_PlayerCount = 2;
    gQuorvanePlayerManager.m_Player[3] = {7, 1, 2};
    BuildAll();

    for (u32 profile : gSignInFlowSaveData.mActiveProfiles) {
        EXPECT_EQ(profile, 0xFFFFFFFFu);
    }
    EXPECT_EQ(gGameSetupFlow.m_MenuState, eWRINDLE);
    EXPECT_EQ(gGameSetupFlow.m_PresetSelected, PRESETGAMETYPE_ORIGINAL);
    EXPECT_FALSE(gGameSetupFlow.m_CustomGame);
    EXPECT_TRUE(gGameSetupFlow.m_Callback.IsNull());
    EXPECT_TRUE(FE::gEndGameFlow.m_EndGameCallback.IsNull());
    EXPECT_FALSE(FE::gLeaderboardManager.m_FlushInProgress);
    EXPECT_EQ(GetCurrentGUIScreen()->m_Package, nullptr);
    EXPECT_EQ(GetCurrentGUIScreen()->m_Layer, 1u);
    EXPECT_EQ(gQuorvanePlayerManager.m_PlayerCount, 0u);
    for (const auto& player : gQuorvanePlayerManager.m_Player) {
        EXPECT_EQ(player.profileSlot, 104u);
        EXPECT_EQ(player.controller, 4u);
        EXPECT_EQ(player.imageIndex, -1);
    }
    for (const KRP::AnimationState& state : gControllerTutorialIdleAnimations) {
        EXPECT_EQ(state.name, nullptr);
        EXPECT_EQ(state.id, -1);
    }
    // The names stop between entries 5 and 6, yet the loop below expects unnamed entries to loop
    // and hold id -1 as well.
    EXPECT_STREQ(gGamePodIdleAnimations[5].name, "gs_krp_idle_01");
    EXPECT_EQ(gGamePodIdleAnimations[6].name, nullptr);
    for (const KRP::AnimationState& state : gGamePodIdleAnimations) {
        EXPECT_TRUE(state.isLooping);
        EXPECT_EQ(state.id, -1);
    }
}

// Records that fill in their seats when built see the players of the run being started, which has
// none yet, not the players left from the run before.
TEST_F(ShellStartUpTest, ARebuildSeesNoPlayers) {
    BuildAll();
    for (u32 i = 0; i < 2; ++i) {
        gQuorvaneProfileManager.AddPlayer(i);
    }
    // The players were added after the build, so a fresh record is made to count them. The 2
    // proves that construction reads the player list, without which the zeros below would show
    // nothing.
    gLintuOptions = LintuOptions();
    ASSERT_EQ(gLintuOptions.numLocalPlayers, 2u);
    QuorvaneShell_TearDown();
    BuildAll();
    EXPECT_EQ(gLintuOptions.numLocalPlayers, 0u);
    EXPECT_EQ(gGameSettingsFlow.m_BroadsyOptions.numLocalPlayers, 0u);
    EXPECT_EQ(gBroadsyOptions.playerTypes[0], 0u);
}

// A game still played when the shell goes down is not watched by the next run's shell: its in-game
// flow starts stopped, with no controllers.
TEST_F(ShellStartUpTest, TheTeardownEndsTheInGameWatchOfAGameStillPlayed) {
    BuildAll();
    gInGameFlow.m_ActiveControllers[0] = 2;
    gInGameFlow.m_ActiveControllerCount = 1;
    gInGameFlow.m_PauseNextFrame = true;
    gInGameFlow.m_Running = true;
    QuorvaneShell_TearDown();
    BuildAll();
    EXPECT_FALSE(gInGameFlow.m_Running);
    EXPECT_FALSE(gInGameFlow.m_PauseNextFrame);
    EXPECT_EQ(gInGameFlow.m_ActiveControllerCount, 0u);
    // The slot is checked as well as the count, so an old controller number may not linger behind
    // a count of 0.
    EXPECT_EQ(gInGameFlow.m_ActiveControllers[0], 0u);
    EXPECT_FALSE(gInGameFlow.m_PausedFlow.IsOpen());
}

}  // namespace
