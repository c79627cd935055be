#include "Frontend/Flows/GameSetupFlow.h"

#include "Frontend/Flows/GameSettingsFlow.h"
#include "Profile/QuorvaneProfileManager.h"

GameSetupFlow gGameSetupFlow;

namespace {

// The live record and the two remembered records of a hosted game.
template <typename T>
void ApplyAndFile(T& live, T& original, T& remix, EPresetGameType preset, void (*apply)(T&, EPresetGameType)) {
    apply(live, preset);
    (preset == PRESETGAMETYPE_ORIGINAL ? original : remix) = live;
}

}  // namespace

void GameSetupFlow::GetPresetQUADRELOptions(QuadrelOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        static constexpr u32 kGameModes[] = {0, 5, 1};
        options.gameMode = kGameModes[preset];
        options.optionRoundOriginal = 0;
        options.optionAIDifficultyOriginal = 0;
        options.optionRoundClassic = 0;
        options.optionAIDifficultyClassic = 0;
        options.optionAIDifficultyRemix = 0;
        options.optionScoreAndTimeLimit = 1;
        options.optionPowerSquares = preset == PRESETGAMETYPE_MODE1;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetTorrelOptions(TorrelOptions& options, EPresetGameType preset) {
    options.preset = preset;
    switch (preset) {
        case PRESETGAMETYPE_ORIGINAL:
            options.gameMode = 0;
            options.aiDifficulty = 0;
            options.optionTimeAndScoreLimit = 3;
            options.optionCardLimit = 1;
            break;
        case PRESETGAMETYPE_MODE1:
        case PRESETGAMETYPE_MODE2:
            options.gameMode = preset == PRESETGAMETYPE_MODE1 ? 1 : 2;
            options.aiDifficulty = 2;
            options.optionTimeAndScoreLimit = 1;
            options.optionCardLimit = preset == PRESETGAMETYPE_MODE1 ? 0 : 1;
            break;
        default: break;
    }
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        options.optionRoundOriginal = 0;
        options.optionRoundRemix = 0;
    }
    options.bMoveBlockRuleOriginal = false;
    options.bMoveBlockRuleRemix = false;
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetGlimsyOptions(GlimsyOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL) {
        options.gameMode = 0;
        options.optionCardLimit = 1;
    } else if (preset == PRESETGAMETYPE_MODE1) {
        options.gameMode = 1;
        options.soundsLikeCard = true;
        options.optionCardLimit = 1;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetSurjoOptions(SurjoOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1 || preset == PRESETGAMETYPE_MODE2) {
        const u32 players = options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers;
        options.gameMode = preset == PRESETGAMETYPE_ORIGINAL ? 0 : 1;
        options.aiDifficulty = 0;
        options.optionTimeAndScoreLimit = preset != PRESETGAMETYPE_MODE2 && players > 1 ? 6 : 0;
    }
    options.FillInPlayers();
}

void GameSetupFlow::GetPresetVimboOptions(VimboOptions& options, EPresetGameType preset) {
    options.preset = preset;
    if (preset == PRESETGAMETYPE_ORIGINAL || preset == PRESETGAMETYPE_MODE1) {
        options.gameMode = preset == PRESETGAMETYPE_ORIGINAL ? 0 : 1;
        options.isGameShowMiniGame = false;
        options.optionActionMode = 3;
        options.optionExtraLife = preset == PRESETGAMETYPE_MODE1;
        options.optionRandomSpin = false;
        options.optionMultiPlayer = 0;
        options.optionMusicType = 0;
        if (preset == PRESETGAMETYPE_MODE1) {
            options.optionTimeLimit = 0;
            options.optionMultiPlayerNoTimeLimit = 0;
        }
    } else if (preset == PRESETGAMETYPE_MODE2) {
        options.aiDifficulty = 2;
    }
    options.FillInPlayers();
}

void GameSetupFlow::SelectPresetGameOptions(EPresetGameType preset) {
    m_PresetSelected = preset;
    switch (m_MenuState) {
        case eQUADREL:
            ApplyAndFile(gQuadrelOptions, gQuadrelOptionsOriginal, gQuadrelOptionsRemix, preset, &GetPresetQUADRELOptions);
            break;
        case eTORREL:
            ApplyAndFile(gTorrelOptions, gTorrelOptionsOriginal, gTorrelOptionsRemix, preset, &GetPresetTorrelOptions);
            break;
        case eGLIMSY:
            ApplyAndFile(gGlimsyOptions, gGlimsyOptionsOriginal, gGlimsyOptionsRemix, preset, &GetPresetGlimsyOptions);
            break;
        case eSURJO:
            ApplyAndFile(gSurjoOptions, gSurjoOptionsOriginal, gSurjoOptionsRemix, preset, &GetPresetSurjoOptions);
            break;
        case eVIMBO:
            ApplyAndFile(gVimboOptions, gVimboOptionsOriginal, gVimboOptionsRemix, preset, &GetPresetVimboOptions);
            break;
        default: break;
    }
}

s32 GameSetupFlow::CheckNumberOfPlayers(s32 gameMode) const {
    const bool moreThanTwo = gQuorvaneProfileManager.m_PlayerCount > 2;
    if (m_MenuState == eQUADREL) {
        return gameMode == GameSettingsFlow::GetGameMode3GameModeEnum(eQUADREL) && moreThanTwo ? 1 : 0;
    }
    return m_MenuState == eLINTUSTACKERS && moreThanTwo ? 1 : 0;
}

bool GameSetupFlow::CheckSharedControllers(s32) const {
    return m_MenuState != eWRINDLE || !gWrindleOptions.ControllerSharing();
}
