#include "DPR/GameShowManager.h"

#include <new>

#include "Audio/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "DPR/ThemeManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"


namespace {

// Built on first use and never destroyed.
GameShowGame& TheStage() {
    alignas(GameShowGame) static unsigned char storage[sizeof(GameShowGame)];
    static GameShowGame* const stage = new (storage) GameShowGame();
    return *stage;
}

}  // namespace

GameShowManager::GameShowManager() : mGameShowGame(TheStage()) {}

GameShowManager& GameShowManager::operator=(const GameShowManager& other) {
    m_Options = other.m_Options;
    m_bActive = other.m_bActive;
    m_bInGameShow = other.m_bInGameShow;
    m_LastCrowdReaction = other.m_LastCrowdReaction;
    return *this;
}

GameShowManager gGameShowManager;
GameShowOptions GameShowManager::DEFAULT_GAMESHOW_OPTIONS;

namespace GameShowCommon {

QuorvaneAudio::Samples AUDIO_SAMPLES[] = {
    {"gameshow_spot_fx", "intro_prize_ooohh"}, {"gameshow_spot_fx", "intro_whoop"},
    {"gameshow_spot_fx", "wheel_spin"},        {"gameshow_spot_fx", "wheel_spin_loop"},
    {"gameshow_spot_fx", "wheel_nudge"},       {"gameshow_spot_fx", "klaxon_ident"},
    {"gameshow_spot_fx", "block_light_up"},    {"gameshow_spot_fx", "final_block"},
    {"gameshow_spot_fx", "intro_clapping"},    {"gameshow_spot_fx", "crowd_cheer"},
    {"gameshow_spot_fx", "crowd_big_oooo"},    {"gameshow_spot_fx", "crowd_gasp"},
    {"gameshow_spot_fx", "crowd_ahh"},         {"gameshow_spot_fx", "crowd_small_oooo"},
    {"gameshow_spot_fx", "crowd_wah_hay"},     {"gameshow_spot_fx", "crowd_whoo"},
    {"gameshow_spot_fx", "gui_gain_heart"},    {"gameshow_spot_fx", "gui_panel_enter"},
    {"gameshow_spot_fx", "gui_panel_exit"},    {nullptr, nullptr},
};

const QuorvaneAudio::Samples AMBIENCE_SAMPLE = {"game_show", "applause_loop"};

}  // namespace GameShowCommon

s32 GameShowManager::LaunchGameShow(const GameShowOptions& options) {
    if (gQuorvaneProfileManager.m_PlayerCount < static_cast<u32>(kMinPlayers)) {
        return 1;
    }
    m_Options = options;
    m_Options.FillInPlayers();
    m_bActive = true;
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAMESHOW_MANAGER);
    }
    gThemeManager.Load(ThemeManager::e_GAMESHOW);
    return 0;
}

void GameShowManager::Update() {
    if (mGameShowGame.IsInitialised()) {
        mGameShowGame.Update();
        return;
    }
    // The studio's entities come with the theme's streams: the stage starts once they are all in.
    const StreamRequests& streams = HubStreams();
    if (streams.IsLoading(StreamManager::eTHEME, nullptr, 0) || streams.IsLoading(StreamManager::eGAMESHOW, nullptr, 0)) {
        return;
    }
    mGameShowGame.Init(m_Options);
}

void GameShowManager::QuitGameShow(GameShowManager* self) {
    if (self->mGameShowGame.mInitialisationState != GameShowGame::eIS_Invalid) {
        self->mGameShowGame.DeInit();
    }
    self->m_bActive = false;
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAME_POD);
    }
}

void GameShowManager::PlayCrowdReaction(GameShowCommon::eCrowdReaction reaction) {
    if (m_bInGameShow) {
        m_LastCrowdReaction = reaction;
        mGameShowGame.PlayCrowdReaction(reaction);
    }
}

QuorvanePlayer* GameShowManager::GetPlayer(s32 seat) {
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    return game != nullptr ? game->GetPlayer(seat) : nullptr;
}
