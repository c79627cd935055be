#include "DPR/GameShowManager.h"

#include "Audio/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"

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
    m_bActive = true;
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAMESHOW_MANAGER);
    }
    return 0;
}

void GameShowManager::QuitGameShow(GameShowManager* self) {
    self->m_bActive = false;
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAME_POD);
    }
}

void GameShowManager::PlayCrowdReaction(GameShowCommon::eCrowdReaction reaction) {
    if (m_bInGameShow) {
        m_LastCrowdReaction = reaction;
    }
}

QuorvanePlayer* GameShowManager::GetPlayer(s32 seat) {
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    return game != nullptr ? game->GetPlayer(seat) : nullptr;
}
