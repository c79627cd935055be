/*
 * Fills a player's input record by the player's type and keeps a copy of the signed-in players for
 * the hosted games. UpdateInput empties the record first, so a type that supplies nothing does not
 * act on the previous step's buttons. The manager's copy changes only when InitPlayers runs,
 * either called directly or by the first SimUpdate after RequestRefresh, so until then it can lag
 * behind the profile manager.
 */
#include "QuorvanePlayer.h"

#include "Profile/QuorvaneProfileManager.h"
#include "input/InputManager.h"

cQuorvanePlayerManager gQuorvanePlayerManager;

void QuorvanePlayer::Init(EPlayerType type, s32 controller, NetworkPlayer*) {
    m_PlayerType = type;
    m_ControllerIndex = controller;
    m_Input = sQuorvaneGameInput{};
}

void QuorvanePlayer::UpdateInput() {
    m_Input = sQuorvaneGameInput{};
    switch (m_PlayerType) {
        case e_LOCAL_PLAYER:
            UpdateLocalInput();
            break;
        case e_AI_PLAYER:
            UpdateAIInput();
            break;
        case e_NETWORK_PLAYER:
            UpdateNetworkInput();
            break;
        case e_NO_TYPE:
            break;
    }
}

void QuorvanePlayer::UpdateLocalInput() {
    // An index outside the range, such as -1 for no controller, leaves the record empty.
    if (m_ControllerIndex >= 0 && m_ControllerIndex < InputManager::kMaxControllers) {
        m_Input = InputManager::mQuorvaneStruct[m_ControllerIndex];
    }
}

void QuorvanePlayer::RumbleController(f32 duration, f32 strength) const {
    if (m_PlayerType == e_LOCAL_PLAYER) {
        InputManager::DoRumble(m_ControllerIndex, duration, strength, false);
    }
}

int cQuorvanePlayerManager::Init() {
    m_PlayerCount = 0;
    m_RefreshRequired = false;
    for (u32 i = 0; i < kMaxPlayers; ++i) {
        m_PlayerName[i][0] = u'\0';
        m_pPlayerNetworkPlayer[i] = nullptr;
    }
    return MODULE_DONE;
}

int cQuorvanePlayerManager::SimUpdate(const cTime&) {
    if (m_RefreshRequired) {
        InitPlayers();
        m_RefreshRequired = false;
    }
    return MODULE_DONE;
}

void cQuorvanePlayerManager::InitPlayers() {
    const u32 count = gQuorvaneProfileManager.m_PlayerCount;
    m_PlayerCount = count < kMaxPlayers ? count : kMaxPlayers;
    // Entries from m_PlayerCount up keep their earlier contents, so the count tells which are
    // current.
    for (u32 i = 0; i < m_PlayerCount; ++i) {
        m_Player[i] = gQuorvaneProfileManager.m_Player[i];
        const char16_t* name = gQuorvaneProfileManager.GetPlayerName(i);
        u32 length = 0;
        // Stops at 31 characters, leaving the last of the 32 places for the terminator.
        for (; name[length] != u'\0' && length + 1 < kNameLength; ++length) {
            m_PlayerName[i][length] = name[length];
        }
        m_PlayerName[i][length] = u'\0';
        m_pPlayerNetworkPlayer[i] = nullptr;
    }
}
