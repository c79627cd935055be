#include "ShellStartUp.h"

#include "DPR/GamePod.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/Flows/SignInFlowSaveData.h"
#include "Frontend/Flows/TrophyFlow.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/HintTable.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Krumple/KRP.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameOptions.h"
#include "QuorvanePlayer.h"

namespace {

bool s_Built = false;

void ResetPlayers() {
    cQuorvanePlayerManager& players = gQuorvanePlayerManager;
    players.m_PlayerCount = 0;
    for (u32 i = 0; i < cQuorvanePlayerManager::kMaxPlayers; ++i) {
        players.m_Player[i] = cQuorvanePlayerManager::kNoPlayer;
        players.m_PlayerName[i][0] = u'\0';
        players.m_pPlayerNetworkPlayer[i] = nullptr;
    }
    players.m_RefreshRequired = false;
}

void ResetScreenHolder() {
    GUIScreen& holder = GUIScreenStack::m_Screen;
    holder.Clear();
    holder.m_Layer = 1;
}

}  // namespace

void QuorvaneShell_FirstStartUp() {
    gGameSettingsFlow = GameSettingsFlow();
    BuildQuadrelHints();
}

void QuorvaneShell_SecondStartUp() {
    // The mascot's idles in the hub and the game show's studio: six named entries, the rest empty.
    FillIdleAnimations(gGamePodIdleAnimations, "gs_krp_idle_01");
    FillIdleAnimations(gGameShowIdleAnimations, "game_show_krp_idle_01");
    FillIdleAnimations(gGameShowWheelIdleAnimations, "game_show_krp_wheel_idle_01");
    FillIdleAnimations(gGameShowEndGameIdleAnimations, "game_show_krp_end_game_idle_01");
    gHintsManager = HintsManager();
    gHintsQueue.Clear();
    gHintsQueue.m_Callback = Callback1<HintMessage*>();
    for (KRP::AnimationState& state : gControllerTutorialIdleAnimations) {
        state = KRP::AnimationState();
    }
    gSignInFlowSaveData.SetDefaults();
    gGameSetupFlow = GameSetupFlow();
    BuildHowToPlayHint();
    ResetPlayers();
    for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
        gTutorial_SaveData[profile].SetDefaults();
    }
    gHighscoresSave.SetDefaults();
}

void QuorvaneShell_ThirdStartUp() {
    BuildGameOptionRecords();
    FE::gLeaderboardManager.m_Callback = Callback1<FE::LeaderboardManager::Result>();
    FE::gLeaderboardManager.m_FlushInProgress = false;
    FE::gEndGameFlow = FE::EndGameFlow();
    ResetScreenHolder();
    FE::gTrophyFlow = FE::TrophyFlow();
    BuildVimboAndTorrelHints();
    s_Built = true;
}

void QuorvaneShell_TearDown() {
    DestroyVimboAndTorrelHints();
    // A game still played when the shell goes takes its watch with it (and its pause menu, before the
    // screen holder): the next start-up's shell would otherwise take a lost remote for one lost in play.
    gInGameFlow.Reset();
    ResetScreenHolder();
    // The players go before the records that fill them in are built again.
    gQuorvaneProfileManager.Reset();
    DestroyHowToPlayHint();
    ResetPlayers();
    DestroyQuadrelHints();
    s_Built = false;
}

bool QuorvaneShell_IsBuilt() { return s_Built; }
