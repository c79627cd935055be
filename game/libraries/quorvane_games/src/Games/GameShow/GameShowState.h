#pragma once
// A state of the stage: Enter, Update and Exit taking the stage, all doing nothing here.
#include "platform/types.h"

class GameShowGame;
class cFeGameShowTvScreen;

class GameShowState {
public:
    virtual ~GameShowState() = default;
    virtual void Enter(GameShowGame*) {}
    virtual void Update(GameShowGame*) {}
    virtual void Exit(GameShowGame*) {}
};
