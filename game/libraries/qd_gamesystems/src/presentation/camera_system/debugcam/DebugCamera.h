#pragma once
// The developer camera record the camera manager holds. This system has no developer camera to fly:
// `Process` leaves the camera as the director gave it, and `m_Active`/`m_Enabled` stay false. Other
// systems read its flags and matrix, the screenshot mode (the picture held while the game is paused) and
// the frame-by-frame stepping of a paused game. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class DebugCam {
public:
    DebugCam();
    // Forgets the first use, the fly name and the stepping (both counters 0, which lets no step through).
    void Initialise();
    // The hook between the director's camera and the renderer: leaves all five values as they are.
    void Process(cVector& position, cMatrix& matrix, float& fov, float& focusDistance, float& focusRange);
    // With a count above 0: counts down; reaching 0 reloads it from m_SingleStepMax and answers true.
    // Otherwise false.
    bool CheckAndUpdateSingleStep();

    bool m_Active = false;
    bool m_Enabled = false;
    bool m_StreamingTracksDebugCam = true;
    bool m_DebugCamTestsVizCells = false;
    bool m_ActiveTogglePressed = false;
    bool m_Orbit = false;
    bool m_OrbitTogglePressed = false;
    bool m_OrbitOffsetWorld = true;
    bool m_OrbitDamp = false;
    bool m_DebugOutput = false;
    bool m_DebugOutputTogglePressed = false;
    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Look = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    float m_FOV = 90.0f;  // degrees
    float m_FOV2 = 60.0f;
    float m_FocusDistance = 0.0f;
    float m_FocusDistance2 = 0.0f;
    float m_FocusRange = 0.0f;
    float m_FocusRange2 = 0.0f;
    HybridRef m_OrbitTarget;
    float m_OrbitDistance = 5.0f;
    cVector m_OrbitOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_TeleportCount = 10;
    bool m_DebugStreaming = false;
    s32 m_StreamingZone = -1;
    bool m_DebugAxisOrthoNode = false;
    cMatrix m_Matrix;
    cMatrix m_Matrix2;
    s32 mActiveDebugCamJoypad = 0;
    s32 m_FlyPositionPriority = 0;
    cVector m_FlyPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    const char* m_FlyName = nullptr;
    bool m_ScreenshotMode = false;
    s32 m_SingleStepCount = 0;
    s32 m_SingleStepMax = 0;
    bool m_SingleStepScrubbing = false;
    bool m_FirstTime = true;
};
