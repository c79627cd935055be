#pragma once
// The tweezers surgery game.
#include "Games/HostedGame.h"

class Surjo : public HostedGameOf<Surjo, eSURJO> {
public:
    const char* GetGameName() const override { return "Surjo"; }
};
