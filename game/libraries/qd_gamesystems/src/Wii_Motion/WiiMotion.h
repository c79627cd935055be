#pragma once
// The motion module: once per logic step turns each remote-with-nunchuk's raw acceleration samples into
// a gravity estimate, a gravity-free velocity and a normalised pad value per hand (remote and nunchuk).
// Accelerations are in units of 512 raw counts (about one unit per g). Main thread only.
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class Hybrid;

constexpr f32 WII_MOTION_GRAVITY_DAMP_LOW = 0.05f;
constexpr f32 WII_MOTION_GRAVITY_DAMP_HIGH = 0.005f;
constexpr f32 WII_MOTION_GRAVITY_DAMP_THRESHOLD = 0.5f;
constexpr f32 WII_MOTION_GRAVITY_RESPONSIVE_DAMP = 0.2f;
constexpr f32 WII_MOTION_GRAVITY_RESPONSIVE_SLERP = 0.07f;
constexpr f32 WII_MOTION_GRAVITY_REMOVE = 1.0f;

class cWiiMotionController {
public:
    static constexpr u32 cDataLengthToAnalyse = 50;
    // Holds the analysis window and every sample one step can bring (at most 16).
    static constexpr u32 kHistorySize = cDataLengthToAnalyse;

    void Init();
    void ClearHistory();
    // One step for remote `pad`.
    void UpdateController(s32 pad);
    void UpdateMagnitude();
    void CalculateVelocity();
    // Formats a debug line and shows it nowhere.
    void DrawDebugInfo() const;
    // Marks history entries start .. start + count - 1 in their w component.
    void DebugSpellRecognised(u32 start, u32 count, s32 kind);

    cVector mWiimotePad;
    cVector mWiimoteVelocity;
    cVector mNunchuckPad;
    cVector mNunchuckVelocity;
    cVector mDampedValue;
    cVector mDampedValueOld;
    cVector mDampedNunchukValue;
    cVector mWandHistory[kHistorySize];          // newest first, gravity removed
    cVector mWandHistoryUndamped[kHistorySize];  // newest first, as read
    cVector mNunChuckHistory[kHistorySize];      // newest first, gravity removed
    cVector mRemoteNonDampedGravity;
    cVector mRemoteResponsiveGravity;
    u32 mNewDataCount;
    u32 mLastDataBufferIndex;
    f32 mCurrentMagnitude;
    f32 mCurrentNunchuckMagnitude;
};

class WiiMotion : public iModule {
public:
    static constexpr s32 kPads = 4;

    WiiMotion() = default;

    const char* GetpModuleName() const override { return "WiiMotion"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;

    // Controller `pad` for 0 to 3, else controller 0.
    cWiiMotionController& GetControl(s32 pad);
    // The controller of the number the entity's agent plugin holds, else controller 0.
    cWiiMotionController& GetControl(const Hybrid* entity);

    cWiiMotionController m_Control[kPads];
    bool mInitialised = false;
};

extern WiiMotion gWiiMotion;
