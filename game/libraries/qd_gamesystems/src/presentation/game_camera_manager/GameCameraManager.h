#pragma once
// The level's game cameras: the active camera, whose cut makes its next update jump instead of blend,
// and the instant-cut request of a level start. No camera type is built yet; the manager exists while
// a level's services do.
#include "Common/Singleton.h"
#include "platform/types.h"

class GameCamera {
public:
    virtual ~GameCamera() = default;
    // The next update jumps to the camera's target instead of blending.
    virtual void Cut() { ++mCutCount; }

    u32 mCutCount = 0;
};

class GameCameraManager : public BasicSingleton<GameCameraManager> {
public:
    GameCameraManager() = default;
    virtual ~GameCameraManager() = default;
    void Initialise() { mInitialised = true; }
    void Deinitialise() {
        mInitialised = false;
        mpActiveCamera = nullptr;
    }
    bool IsInitialised() const { return mInitialised; }

    GameCamera* GetActiveCamera() const { return mpActiveCamera; }
    void SetActiveCamera(GameCamera* camera) { mpActiveCamera = camera; }
    // The next camera update cuts instead of blending.
    void RequestInstantCut() { mbInstantCutRequested = true; }
    // Whether a cut was requested since the last call.
    bool TakeInstantCutRequest() {
        const bool requested = mbInstantCutRequested;
        mbInstantCutRequested = false;
        return requested;
    }

private:
    bool mInitialised = false;
    bool mbInstantCutRequested = false;
    GameCamera* mpActiveCamera = nullptr;
};
