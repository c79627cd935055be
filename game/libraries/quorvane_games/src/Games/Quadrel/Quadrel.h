#pragma once
// The four-board connect game.
#include "Games/HostedGame.h"

class Quadrel : public HostedGameOf<Quadrel, eQUADREL> {
public:
    const char* GetGameName() const override { return "Quadrel"; }
    // Prepares the game's asset handling before a launch.
    static void InitAssetManager() { ms_bAssetManagerReady = true; }

    // The game-show type asked for on the command line; 0 when none.
    static s32 m_cliGameShowType;
    static inline bool ms_bAssetManagerReady = false;
};
