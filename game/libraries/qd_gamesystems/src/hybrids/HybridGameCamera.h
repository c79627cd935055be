#pragma once
// The third-person game camera entity ("HybridGameCamera") and its trigger and drag-reset entities, as
// far as the game camera registry needs them: the camera is a camera shot whose cut request lasts two
// steps, and the triggers and drag resets link into the registry's lists. Their behaviours, seeds and
// type registration come with the entity kinds.
#include "hybrid_system/Hybrid.h"
#include "platform/types.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

// The plain camera entity: an entity without plugins.
class cHybridCamera : public Hybrid {};

class cHybridGameCamera : public cHybridCamera, public CameraShotBase {
public:
    // The next two steps are cuts.
    void ForceInstantCut() override { m_GameCameraCut = 2; }

    s32 m_GameCameraCut = 0;  // remaining steps of a requested cut
};

class cHybridGameCameraTrigger : public Hybrid {
public:
    cHybridGameCameraTrigger* m_pNext = nullptr;  // links of the registry's list
    cHybridGameCameraTrigger* m_pPrev = nullptr;
};

class cHybridCameraDragReset : public Hybrid {
public:
    cHybridCameraDragReset* m_pNext = nullptr;  // links of the registry's list
    cHybridCameraDragReset* m_pPrev = nullptr;
};
