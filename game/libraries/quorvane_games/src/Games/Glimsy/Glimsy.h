#pragma once
// The picture-search card game.
#include "Games/HostedGame.h"

class Glimsy : public HostedGameOf<Glimsy, eGLIMSY> {
public:
    static const char* GetGameNameStatic() { return "Glimsy"; }
    const char* GetGameName() const override { return GetGameNameStatic(); }
};
