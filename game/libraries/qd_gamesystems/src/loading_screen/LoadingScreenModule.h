#pragma once
// Decides once per rendered frame, while the game runs with a tracked zone, whether the world around the
// camera waits for streamed zones: cells the camera sees in the tracked zone that have not been resident
// for more than one second raise the flag (nothing draws a loading screen from it yet). Made and
// initialised by the game-flow controller. Main thread only.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"

class LoadingScreenModule final : public iModule {
public:
    static LoadingScreenModule& It();

    const char* GetpModuleName() const override { return "LoadingScreenModule"; }
    int Init() override;
    int RenderUpdate(sRenderScene& scene, const cTime& now) override;

    // Raises the flag at the next decision, once.
    void TurnOnLoadingScreen(bool on) { mLoadingScreenNeededExternally = on; }
    void ActivateLoadingScreen() { mLoadingScreenNeeded = true; }
    bool IsLoadingScreenNeeded() const { return mLoadingScreenNeeded; }

    bool mLoadingScreenNeeded = false;
    cTime mProblemStarTime{};
    bool mLoadingScreenNeededExternally = false;

private:
    LoadingScreenModule() = default;
};
