// The card game's cards: the draw, the deal and docking at the player's panel, what a card puts into
// effect when its turn starts, and its removal at the end of the turn.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/Torrel/Torrel.h"
#include "random_number_manager/RandomNumber.h"

// Cards are plain numbers in m_ChanceBlock, and each stage of a turn acts on that number. ShowCard
// expects it to be set already and, for card 7, rolls a block count from this table. ProcessCard
// later turns the number into rules and picks the next state, and HideCard clears the display
// state. The index range in ShowCard must match the six entries, half of which are 2.
const s32 Torrel::cNumBlocks[6] = {2, 2, 2, 3, 3, 4};

// Draws again until the card is allowed, so the deck must hold at least one that passes.
// Follow-leader needs an earlier turn to copy, and a lone player gets neither it nor a pass.
s32 Torrel::DrawCard() {
    RandomNumber& random = CriticalRandom();
    const bool alone = GetPlayerCount() == 1;
    s32 card = -1;
    do {
        card = m_AdvancedCardDeck[random.Rand(0, 16)];
    } while ((card == kCardFollowLeader && m_bFirstTurn) || (alone && (card == kCardPass || card == kCardFollowLeader)));
    return card;
}

void Torrel::ShowCard() {
    if (m_ChanceBlock == 7) {
        // The count is kept twice so that a follow-leader card that repeats card 7 can restore it
        // in ProcessCard without a new roll.
        const s32 n = cNumBlocks[CriticalRandom().Rand(0, 6)];
        m_ChanceBlocksNumBlocksToExtract = m_PreviousNumberBlocksToRemove = n;
    }
    PlatformTrace("Torrel: card %s dealt\n", m_ChanceBlock >= 0 && m_ChanceBlock < 10 ? m_sCardNames[m_ChanceBlock] : "(none)");
    gAudioInterface.PlaySFX("card_deal");
    m_CardState = eCardShown;
}

void Torrel::ProcessCard() {
    if (m_CardsToPlay > -1) {
        --m_CardsToPlay;
    }
    // Resolved before it is stored, so after a 9 two follow-leader cards in a row both play as 9.
    // With no earlier card it becomes a pass.
    if (m_ChanceBlock == kCardFollowLeader) {
        m_ChanceBlock = m_PreviousChanceBlock >= 0 ? m_PreviousChanceBlock : kCardPass;
    }
    m_PreviousChanceBlock = m_ChanceBlock;
    TorrelPlayer* player = CurrentPlayer();
    if (m_ChanceBlock == 7) {
        m_TimeLimit = sGSG_CBBombTimeLimit;
        m_bTimeLimitPerTurn = true;
        m_bBombMode = true;
        m_BombBlockTimeout = 2.0f;
        m_ChanceBlocksNumBlocksToExtract = m_PreviousNumberBlocksToRemove;
        if (player != nullptr) {
            player->m_TimeRemaining = sGSG_CBBombTimeLimit;
        }
        m_TimeLimitTimer.Reset();
        if (m_HudScreen != nullptr) {
            m_HudScreen->ShowTimer(sGSG_CBBombTimeLimit);
        }
    } else if (m_ChanceBlock == 9) {
        m_TimeLimit = sGSG_CBHammerTimeTimeLimit;
        m_bEscapingBlocks = true;
        m_bCanGrabBlock = false;
        m_bVaryFriction = false;
        m_bTimeLimitPerTurn = true;
        // The camera backs off 3 units per row: 18 rows give 40, 20 rows give 46.
        m_ZoomedInCameraDistance = 3.0f * static_cast<float>(m_TowerHeight - 18) + 40.0f;
        m_EscapingBlockTimeout = 3.0f;
        m_EscapingBlockMoveProb = 0.3f;
        m_ChanceBlocksNumBlocksToExtract = 3;
        if (player != nullptr) {
            player->m_TimeRemaining = sGSG_CBHammerTimeTimeLimit;
        }
        m_TimeLimitTimer.Reset();
        if (m_HudScreen != nullptr) {
            m_HudScreen->ShowTimer(sGSG_CBHammerTimeTimeLimit);
        }
    }
    if (m_ChanceBlock == kCardPass) {
        SetState(&m_PassCardState);
    } else {
        GoToViewState();
    }
}

void Torrel::HideCard() {
    // The state is cleared below even without a HUD, so a second call plays no outro.
    if (m_CardState != eNoCard && m_HudScreen != nullptr) {
        m_HudScreen->m_Cards.PlayOutroDocked(m_CurrentPlayerID);
    }
    m_CardState = eNoCard;
}

void Torrel::ShowPlayerTurnAdvanced() {
    if (m_HudScreen != nullptr) {
        m_HudScreen->m_Message.m_bShowingText = true;
    }
}

void Torrel::HidePlayerTurnAdvanced() {
    if (m_HudScreen != nullptr && m_HudScreen->m_Message.m_bShowingText) {
        m_HudScreen->m_Message.m_bShowingText = false;
    }
}
