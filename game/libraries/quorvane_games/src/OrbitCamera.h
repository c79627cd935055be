#pragma once
// The orbit camera: circles a target entity (or the point in front of it) at a set distance, turned and
// tilted by the pointer within limits, smoothed towards the target, never below a floor height. The
// shared rail camera hands its shot state to it while in orbit mode; games set its target, distance and
// limits and feed it the pointer. Main thread only.
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

class Hybrid;

// atan(u) by the rational approximation u (1 + 0.43158 u^2) / (1 + 0.764439 u^2 + 0.0583194 u^4) on
// [-1, 1], and pi/2 less the same of 1/u (with the sign of u) beyond; the cameras' limits and lens
// angles are tuned to it.
float RationalAtan(float u);

class OrbitCamera {
public:
    void Reset();
    // Moves the camera and writes its matrix into the state; the turn input is then consumed.
    void Update(CameraShotState& state);
    void UpdateMatrix(CameraShotState& state);
    // A pointer sample in screen points; (-1, -1) when the pointer is not in use.
    void UpdateWiiInput(s32 x, s32 y);
    void SetOrbitDistance(float distance);

    Hybrid* m_Target = nullptr;
    Hybrid* m_OldTarget = nullptr;
    GameTimer m_BlendTimer;
    float m_TimeToBlend = 0.0f;
    cVector m_PositionTarget = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_bBlendToAngles = false;
    bool m_bBlendToTargetPosition = false;
    float m_InputX = 0.0f;
    float m_InputY = 0.0f;
    float m_CursorX = 0.0f;
    float m_CursorY = 0.0f;
    float m_LastInputX = 0.0f;
    float m_LastInputY = 0.0f;
    float m_MinY = -1.0f;
    float m_MaxY = 1.0f;
    float m_MinX = -1.0f;
    float m_MaxX = 1.0f;
    float m_OrbitDistance = 70.0f;
    float m_Speed = 0.0f;
    cVector m_OrbitOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Look = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_LookAtPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_MinHeight = -9999.0f;
    bool m_bUsingSpineCamera = false;
    cVector m_SpineCamStart = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_SpineCamEnd = cVector(0.0f, 0.0f, 0.0f, 0.0f);
};

extern OrbitCamera gOrbitCamera;
