#pragma once
// The tweezers surgery game.
#include "Games/HostedGame.h"

class SurjoPlayer;

class Surjo : public HostedGameOf<Surjo, eSURJO> {
public:
    static constexpr s32 kSeats = 4;

    const char* GetGameName() const override { return "Surjo"; }
    // The seat's player as registered; null for a seat without one.
    QuorvanePlayer* GetPlayer(s32 seat) override;
    SurjoPlayer* GetSurjoPlayer(s32 seat) const { return seat >= 0 && seat < kSeats ? m_SurjoPlayers[seat] : nullptr; }
    // The live game's seat's player, for the HUD's landed pop-ups; null without a game.
    static SurjoPlayer* GetLivePlayer(s32 seat) { return ms_pInstance != nullptr ? ms_pInstance->GetSurjoPlayer(seat) : nullptr; }
    void RegisterPlayer(s32 seat, SurjoPlayer* player) {
        if (seat >= 0 && seat < kSeats) {
            m_SurjoPlayers[seat] = player;
        }
    }

private:
    SurjoPlayer* m_SurjoPlayers[kSeats] = {};
};
