#pragma once
// The registry that links the level's third-person game camera with its trigger and drag-reset
// entities. It lives while a level's services do: created and initialised when they open (before the
// camera manager is cleaned), de-initialised and deleted when they close. Each trigger and drag reset
// registers once from its Init and unregisters once from its DeInit; a second registration of a linked
// entity is refused. Main thread only.
#include "Common/Singleton.h"
#include "platform/types.h"

class cHybridGameCamera;
class cHybridGameCameraTrigger;
class cHybridCameraDragReset;

class GameCameraManager : public BasicSingleton<GameCameraManager> {
public:
    GameCameraManager() = default;
    virtual ~GameCameraManager() = default;

    // Empties both lists (every member's links back to null); no cut pending for the other cameras.
    void Initialise();
    void Deinitialise() {}

    // The last registration wins; unregistering drops the stored camera whichever it is.
    void RegisterGameCamera(cHybridGameCamera* camera) { m_pGameCamera = camera; }
    void UnregisterGameCamera(cHybridGameCamera*) { m_pGameCamera = nullptr; }
    cHybridGameCamera* GetGameCamera() const { return m_pGameCamera; }

    // Puts the entity at the head of its list; null, or an entity already linked, is ignored.
    void RegisterGameCameraTrigger(cHybridGameCameraTrigger* trigger);
    void RegisterCameraDragReset(cHybridCameraDragReset* reset);
    // Unlinks the entity and nulls its links; one that is not in the list only has its links reset.
    void UnregisterGameCameraTrigger(cHybridGameCameraTrigger* trigger);
    void UnregisterCameraDragReset(cHybridCameraDragReset* reset);

    // The registered game camera's next update is a cut (when there is one). Used when a chapter places
    // its camera and player and by the movie presentation task.
    void RequestInstantCut();

    // The saved camera-control options, not the fields below.
    static bool GetInvertX();
    static bool GetInvertY();

    cHybridGameCameraTrigger* m_GameCameraTriggerList = nullptr;
    cHybridCameraDragReset* m_CameraDragResetList = nullptr;
    bool m_bInitialised = false;  // kept, not used
    cHybridGameCamera* m_pGameCamera = nullptr;
    bool m_DisableNextOtherCamInterpolate = false;
    bool m_InvertX = false;
    bool m_InvertY = false;
};
