#pragma once
// The block-tower game.
#include "Games/HostedGame.h"

class Torrel : public HostedGameOf<Torrel, eTORREL> {
public:
    const char* GetGameName() const override { return "Torrel"; }
};
