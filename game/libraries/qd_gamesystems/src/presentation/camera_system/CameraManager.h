#pragma once
// The camera module ("CameraManager"): every view of the world passes through it.
// - It keeps the table of registered shots (128 places, registration order, names unique) and owns the
//   director that picks the current one.
// - Once per logic step it turns the director's output state into one camera record, written into the
//   renderer's two "bridge" camera slots: the shown slot gets the new record, the hidden slot the
//   previous one. A change of shot (or a shot's cut request) is a cut: the shown slot flips and the new
//   record is a teleport, so render frames never blend across a cut.
// - Viewport 0 is reselected to the shown slot each step unless the render framework's director camera
//   owns it.
// - It tells zone streaming where the camera looks and the character hiding where the camera is, and
//   projects world points to the screen for on-screen markers.
// Main thread only.
#include "Common/Singleton.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "Types/RenderFrameWorkTypes.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "presentation/camera_system/CameraDirector.h"
#include "presentation/camera_system/debugcam/DebugCamera.h"

class CameraManager : public iModule, public BasicSingleton<CameraManager>, public KVS::CEventHandler {
public:
    static constexpr s32 kMaxShots = 128;
    // Upper bound of the far clip distance sent to the renderer.
    static inline float m_FarClipPlaneMax = 100000.0f;

    // Takes the two bridge slots and writes the default record into both.
    CameraManager();
    // Gives the bridge slots back (second, then first) and deletes the director.
    ~CameraManager() override;

    const char* GetpModuleName() const override { return "CameraManager"; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    // Asks to be called again later in the same broadcast (3) until the entity and dialogue modules have
    // run, then runs one camera step.
    int SimUpdate(const cTime& time) override;
    // Steps the camera on a render step only while the game is paused with the screenshot mode on.
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    // The director-camera messages: viewport 0 belongs to the render framework's director camera between
    // the enable and the disable message.
    void HandleEvents(KVS::CMsg& msg) override;

    // Once after construction: message links, the shot table, the director without a shot.
    void Initialise();
    // Forgets every shot without telling them and restarts the director; the table memory stays.
    void Clean();

    // One camera step: aspect refresh, director step (with a shot registered), renderer update.
    void Process(bool paused);
    // Writes the renderer's camera from the director's current shot; without a shot (and not forced)
    // nothing is written and zone streaming tracks no zone.
    void UpdateRendererCamera(bool force);
    // The record of a camera matrix (rows right, up, direction, position). With a shot, its clip distances
    // clamped (near at least 0.1, far at most m_FarClipPlaneMax), projection and world; without, the
    // shot state's defaults.
    void BuildCameraUpdate(const cMatrix& matrix, CameraShotBase* shot, float fov, float focusDistance, float focusRange,
                           sCameraUpdate& out);
    // The start record, written twice into each bridge slot; viewport 0 shows bridge slot 0.
    void SetDefaultRenderCamValues();

    // False when the table is full or a shot of that name is registered (the capacity first).
    bool RegisterShot(CameraShotBase* shot);
    // Later entries move down a place (their ids stay); the director forgets the shot if it was current.
    void UnRegisterShot(CameraShotBase* shot);
    // Exact, case-sensitive; the newest registration first. Null for a null or unknown name.
    CameraShotBase* GetShotByName(const char* name) const;
    // Null for a position outside 0 to m_NumActiveShots - 1.
    CameraShotBase* GetShotByID(s32 position) const;
    // Screen coordinates (-1 to 1 inside the view, x right, y up, z and w 0) of a world point. False, with
    // `screen` unchanged, for a point behind the camera or in its plane.
    bool CalculateScreenCoordinates(const cVector& world, cVector& screen, bool debugCamera);

    // The camera position of the last update (its matrix's row 3) and its viewing direction.
    const cVector& GetCameraPosition() const { return m_LastNonDebugCamCameraPosition; }
    cVector GetCameraLook() const { return m_ViewMatrix.za; }
    // The renderer slot viewport 0 shows now (0xFFFF without slots).
    u16 GetShownBridgeSlot() const { return m_BridgeCamArray[m_BridgeRenderCam]; }

    // What the program reports: cuts made (each also a trace line with both shot names), and the last
    // shot shown by its name (a name, not an address: the shot may be gone).
    u32 m_CutCount = 0;
    char m_LastRenderedShotName[CameraShotBase::kMaxName] = {};

    CameraShotBase** m_ppShots = nullptr;
    s32 m_NumAvailableShots = 0;
    s32 m_NumActiveShots = 0;
    bool m_KVSDirectorCameraEnabled = false;
    cMatrix m_ViewMatrix;
    cMatrix m_InvViewMatrix;
    CameraDirector* m_pDirector = nullptr;
    DebugCam m_DebugCam;
    float m_AspectRatio = 16.0f / 9.0f;  // width over height
    s32 m_BridgeRenderCam = 0;
    u16 m_BridgeCamArray[2] = {0xFFFF, 0xFFFF};
    cVector m_LastNonDebugCamCameraPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    sCameraUpdate m_LastCameraUpdate{};
    // The shot shown at the last update while it stays registered: removing it (or forgetting every
    // shot) nulls it, so a new shot built at a freed shot's address is still a change, and a cut.
    const CameraShotBase* m_pLastRenderedShot = nullptr;
    bool m_bShotShown = false;  // a shot was shown since start-up: the first one is not a cut
    cTime m_LastUpdateTime = cTime(0);
    bool m_EnableZoneTracking = false;

private:
    KVS::CEventId m_EnableDirectorsCameraMsg;
    KVS::CEventId m_DisableDirectorsCameraMsg;
};
