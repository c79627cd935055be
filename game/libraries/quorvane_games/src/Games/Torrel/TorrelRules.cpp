// The rule sets of the classic game, the card game and the game-show rounds, and the option tables.
#include "Games/Torrel/Torrel.h"

// Entries 0 to 2 are time limits in seconds, entry 3 means no limit and entries 4 to 6 are target
// scores. SetupGameRules splits the table at index 3, so the order matters.
const float Torrel::m_SinglePlayerOptionVars[7] = {60.0f, 120.0f, 300.0f, 0.0f, 100.0f, 250.0f, 500.0f};
const s32 Torrel::m_SinglePlayerCardOptions[3] = {10, 15, 20};
const s32 Torrel::m_MultiPlayerOptionVars[4] = {1, 2, 3, 4};
const s32 Torrel::m_AdvancedCardDeck[16] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9};
const char* const Torrel::m_sCardNames[10] = {
    "$TorrelCardRed",     "$TorrelCardYellow",  "$TorrelCardBlue", "$TorrelCardWildcard",     "$TorrelCardPass",
    "$TorrelCardDouble", "$TorrelCardRainbow", "$TorrelCardBomb", "$TorrelCardFollowLeader", "$TorrelCardHammerTime",
};
// Maps a block number to its type: four runs of eleven blocks and a last run of ten, so block 11
// is type 1 and block 53 is type 4.
const s32 Torrel::m_BlockType[kNumBlocks] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0..10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 11..21
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 22..32
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 33..43
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,     // 44..53
};

namespace {

// Options may come back from saved settings: an index outside its table reads as the table's default.
constexpr u32 kNoLimitOption = 3;

}  // namespace

// The sum is capped at four because callers use it as the bound when they index m_Players.
s32 Torrel::GetPlayerCount() const {
    const u32 n = m_Options.numLocalPlayers + m_Options.numAiPlayers + m_Options.numNetworkPlayers;
    return static_cast<s32>(n > 4 ? 4 : n);
}

void Torrel::ResetRules() {
    m_bAdvanced = m_bUseColouredBlocks = m_bUseSameColourRow = m_bTimeLimitPerTurn = false;
    m_bDisableAlarm = m_bRandomTower = false;
    m_bUseMassBiasing = true;
    m_bUseNoRestitution = m_bCatapult = m_bBombMode = m_bEscapingBlocks = false;
    m_bCanGrabBlock = true;
    m_bVaryFriction = true;
    m_bSameFrictionHigh = m_bResetToCacheTower = false;
    m_bShowLives = m_bShowPlayersOut = m_bShowScore = m_bBlocksSameSize = m_bMoveBlockRule = m_bScoringActive = false;
    // Minus one stands for no limit in these fields. The clock and target tests ask for a value
    // above zero, and the round test asks for exactly zero, so -1 switches each of them off.
    m_TimeLimit = -1.0f;
    m_TargetScore = -1;
    m_NumRounds = -1;
    m_CardsToPlay = -1;
    m_ChanceBlocksNumBlocksToExtract = 54;
    m_PreviousNumberBlocksToRemove = 54;
}

void Torrel::SetupGameRules() {
    // The cases below set just what differs from the defaults, so the reset must come first or
    // rules of the previous game would leak into this one.
    ResetRules();
    const u32 preset = m_Options.isGameShowMiniGame ? m_Options.gameShowMiniGameID : 0u;
    const bool resolving = m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                           m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame;
    switch (preset) {
        case eGameShowGame_None:
            if (m_Options.gameMode == 1) {
                m_bAdvanced = m_bUseColouredBlocks = m_bResetToCacheTower = m_bShowPlayersOut = true;
                m_bMoveBlockRule = m_Options.bMoveBlockRuleRemix;
            } else {
                m_bMoveBlockRule = m_Options.bMoveBlockRuleOriginal;
            }
            // A lone player gets a limit from the options instead of opponents. In the card game
            // option 1 gives 15 cards, and an index past the table leaves -1, no card limit.
            if (GetPlayerCount() == 1) {
                if (m_bAdvanced) {
                    const u32 option = m_Options.optionCardLimit;
                    m_CardsToPlay = option < 3 ? m_SinglePlayerCardOptions[option] : -1;
                } else {
                    // Option 1 sets a time limit of 120 seconds and option 5 a target of 250
                    // points. Option 3, or a stored value such as 9, sets neither. A game
                    // therefore has a clock limit or a target, not both, which UpdateTimer relies
                    // on since both use the same timer.
                    const u32 option = m_Options.optionTimeAndScoreLimit < 7 ? m_Options.optionTimeAndScoreLimit : kNoLimitOption;
                    if (option > kNoLimitOption) {
                        m_TargetScore = static_cast<s32>(m_SinglePlayerOptionVars[option]);
                    } else if (option < kNoLimitOption) {
                        m_TimeLimit = m_SinglePlayerOptionVars[option];
                    }
                }
                m_bShowScore = m_bScoringActive = true;
            }
            break;
        case eGameShowGame_StillStanding:
            m_TimeLimit = 25.0f;
            // A tie-break or deciding round is played for lives with scoring off, so it runs until
            // at most one player is alive; otherwise the same game is played for points.
            if (resolving) {
                m_bShowLives = true;
            } else {
                m_bScoringActive = m_bShowScore = true;
            }
            m_bRandomTower = m_bTimeLimitPerTurn = m_bDisableAlarm = m_bResetToCacheTower = m_bShowPlayersOut = true;
            break;
        case eGameShowGame_SiegeTower:
            m_bScoringActive = m_bRandomTower = m_bCatapult = m_bSameFrictionHigh = m_bUseMassBiasing = true;
            m_bUseNoRestitution = m_bBlocksSameSize = true;
            m_bVaryFriction = false;
            m_NumRounds = 1;
            break;
        case eGameShowGame_HammerTime:
            m_TimeLimit = 120.0f;
            m_bEscapingBlocks = m_bVaryFriction = m_bScoringActive = m_bTimeLimitPerTurn = true;
            m_bCanGrabBlock = m_bUseMassBiasing = false;
            // The camera moves back three units for each level above 18: a height of 18 gives 40
            // and a height of 20 gives 46.
            m_ZoomedInCameraDistance = 3.0f * static_cast<float>(m_TowerHeight - 18) + 40.0f;
            break;
        case eGameShowGame_Bombastic:
            m_TimeLimit = 120.0f;
            m_bScoringActive = m_bTimeLimitPerTurn = m_bBombMode = true;
            m_bUseMassBiasing = false;
            m_NumRounds = 5;
            break;
        case eGameShowGame_ConstructionSite:
            m_TimeLimit = 60.0f;
            m_bScoringActive = m_bResetToCacheTower = m_bShowPlayersOut = m_bShowScore = true;
            break;
        case eGameShowGame_TartanTower:
            m_TimeLimit = 20.0f;
            m_bTimeLimitPerTurn = m_bUseColouredBlocks = m_bScoringActive = m_bUseSameColourRow = true;
            m_bResetToCacheTower = m_bShowPlayersOut = m_bShowScore = true;
            break;
        case eGameShowGame_ActionExtraction:
            m_TimeLimit = 25.0f;
            m_bScoringActive = m_bTimeLimitPerTurn = m_bResetToCacheTower = m_bShowPlayersOut = m_bShowScore = true;
            break;
        default:
            break;
    }
}

s32 Torrel::GetNumGamesToPlay() const {
    // Game-show rounds and solo games are single games whatever the round option says. Otherwise
    // option 2 gives 3, and an index outside the table falls back to 1.
    if (m_Options.isGameShowMiniGame || GetPlayerCount() <= 1) {
        return 1;
    }
    const u32 option = m_bAdvanced ? m_Options.optionRoundRemix : m_Options.optionRoundOriginal;
    return option < 4 ? m_MultiPlayerOptionVars[option] : 1;
}

void Torrel::ResetChanceBlock() {
    // Outside the card game these fields hold the rules chosen by SetupGameRules, such as the bomb
    // mode and its 120-second limit, and clearing them would undo the preset.
    if (!m_bAdvanced) {
        return;
    }
    m_ChanceBlock = -1;
    m_TimeLimit = -1.0f;
    m_bBombMode = m_bTimeLimitPerTurn = m_bEscapingBlocks = false;
    m_bCanGrabBlock = true;
    m_ZoomedInCameraDistance = 20.0f;
    m_EscapingBlockTimeout = 5.0f;
    m_EscapingBlockMoveProb = 0.2f;
    m_ChanceBlocksNumBlocksToExtract = 54;
    m_BombBlockTimeout = 6.0f;
    for (TorrelBlock& block : m_BlocksData) {
        block.m_bBombBlock = false;
        block.m_EscapingBlock = 0;
    }
}
