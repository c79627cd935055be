#pragma once
// The level's game cameras. None is built yet: the manager exists while a level's services do and
// records its state.
#include "Common/Singleton.h"

class GameCameraManager : public BasicSingleton<GameCameraManager> {
public:
    GameCameraManager() = default;
    virtual ~GameCameraManager() = default;
    void Initialise() { mInitialised = true; }
    void Deinitialise() { mInitialised = false; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};
