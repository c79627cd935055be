#pragma once
// The reaction-toy game.
#include "Games/HostedGame.h"

class Vimbo : public HostedGameOf<Vimbo, eVIMBO> {
public:
    const char* GetGameName() const override { return "Vimbo"; }
};
