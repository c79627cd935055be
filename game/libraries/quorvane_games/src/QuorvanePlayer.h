#pragma once
// Players of a hosted game, and the module that mirrors the profile manager's signed-in players.
// A local player copies its controller's party-game input record once per step; computer players'
// games drive them directly. Main thread only.
#include "ModuleSystem/iModule.h"
#include "Profile/QuorvaneProfileManager.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class NetworkPlayer;

enum EPlayerType : s32 {
    e_NO_TYPE = 0,
    e_LOCAL_PLAYER = 1,
    e_AI_PLAYER = 2,
    e_NETWORK_PLAYER = 3,
};

enum EAIDifficulty : s32 {
    e_AI_EASY = 0,
    e_AI_MEDIUM = 1,
    e_AI_HARD = 2,
};

class QuorvanePlayer {
public:
    virtual ~QuorvanePlayer() = default;
    // The network player is not kept.
    virtual void Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer);
    // Clears the input record, then fills it by the player's type.
    virtual void UpdateInput();
    virtual NetworkPlayer* GetNetworkPlayer() { return nullptr; }
    virtual void UpdateLocalInput();
    virtual void UpdateAIInput() {}
    virtual void UpdateNetworkInput() {}

    // Local players only.
    void RumbleController(f32 duration, f32 strength) const;
    s32 GetControllerIndex() const { return m_ControllerIndex; }
    EPlayerType GetPlayerType() const { return m_PlayerType; }
    const sQuorvaneGameInput& GetInput() const { return m_Input; }

    EPlayerType m_PlayerType = e_NO_TYPE;
    EAIDifficulty m_AIDifficulty = e_AI_EASY;
    sQuorvaneGameInput m_Input{};
    s32 m_ControllerIndex = -1;  // negative for none
};

class cQuorvanePlayerManager : public iModule {
public:
    static constexpr u32 kMaxPlayers = 4;
    static constexpr u32 kNameLength = 32;

    // Profile slot, controller and picture, as the profile manager keeps them.
    using Player = cQuorvaneProfileManager::Player;

    const char* GetpModuleName() const override { return "cQuorvanePlayerManager"; }
    int Init() override;
    // Copies the signed-in players when a refresh was asked for.
    int SimUpdate(const cTime& time) override;

    void InitPlayers();
    void RequestRefresh() { m_RefreshRequired = true; }
    // Indices of 4 or more read player 0.
    const Player& GetPlayer(u32 index) const { return m_Player[index < kMaxPlayers ? index : 0]; }
    NetworkPlayer* GetPlayerNetworkPlayer(u32 index) const {
        return m_pPlayerNetworkPlayer[index < kMaxPlayers ? index : 0];
    }
    const char16_t* GetPlayerName(u32 index) const { return m_PlayerName[index < kMaxPlayers ? index : 0]; }

    // An empty place: no profile, no controller, no picture.
    static constexpr Player kNoPlayer{cQuorvaneProfileManager::kMaxProfiles, kMaxPlayers, -1};

    u32 m_PlayerCount = 0;
    Player m_Player[kMaxPlayers] = {kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer};
    char16_t m_PlayerName[kMaxPlayers][kNameLength] = {};
    NetworkPlayer* m_pPlayerNetworkPlayer[kMaxPlayers] = {};
    bool m_RefreshRequired = false;
};

extern cQuorvanePlayerManager gQuorvanePlayerManager;
