#pragma once
// The studio's prize wheel: six 60-degree sectors turning about the wheel's vertical axis, a pointer
// arm, 22 rim lights, a highlight over the sector under the pointer and six spark effects on the rim.
// It turns by a timed spin (also used for nudges: the wheel is driven from its angle to a target over a
// fixed time, covering 2 dt / s of what is left each step) and by free wheeling (a speed that moments
// build up and that decays by 0.95 a step). Without the wheel entity the angle and category are still
// kept; only the pose, effects and lights are skipped. Main thread only.
#include "Games/GameShow/GameShowCommon.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class cHybridQuorvaneGameShowWhirligo;

class GameShowWhirligo {
public:
    enum eSpinDirection : s32 { eSD_Left = -1, eSD_Right = 1 };
    enum eLightState : s32 {
        eLS_Invalid = -1,
        eLS_AllOn = 0,
        eLS_Off = 1,
        eLS_BouncingBackAndForth = 2,
        eLS_SpinningWithWheel = 3,
    };

    static constexpr u32 kNumLights = 22;
    static constexpr u32 kNumSpinEffects = 6;
    static constexpr f32 WHEEL_RADIUS = 21.8f;
    static constexpr f32 SPIN_TRIGGER_SPEED = 3.0f;
    static constexpr f32 kSpinSeconds = 3.5f;

    void Init();
    void DeInit();
    void PlayOpenAnimation();
    void Update();

    // A timed spin of 5 to 6 whole turns; ignored while the spin timer runs.
    void StartSpinning(eSpinDirection direction);
    // To the centre of the neighbouring sector, 0.5 s per sector width; ignored while busy.
    void ApplyNudge(GameShowCommon::eNudgeDirection direction);
    void ApplyMoment(f32 moment) { mMomentAppliedThisFrame = moment; }
    bool TryToTriggerSpinWithCurrentFreeWheelingSpeed();
    GameShowCommon::eMiniGameCategory GetMiniGameCategory() const;
    void StopWheelAtAngle(f32 angle);
    f32 GetAbsoluteWheelAngle() const { return NormaliseAngle(mCurAngle); }
    bool IsSpinTimerRunning() const { return mSpinTimer.m_State != GameTimer::STATE_STOPPED; }

    // Into [0, 2pi).
    static f32 NormaliseAngle(f32 angle);
    // a - b into [-pi, pi).
    static f32 AngleDiff(f32 a, f32 b);
    static f32 GetAngleOfMiniGameCategoryCentre(GameShowCommon::eMiniGameCategory category);
    // The wheel entity's matrix with its second and third rows exchanged (X, Y span the face, Z is the
    // axis), or the identity without the entity.
    void GetWorldMtx(cMatrix& out) const;

    void SetLightState(eLightState state);
    void SetLightOn(u32 light, bool on);
    void UpdateLights();
    void UpdateWheelHighlight();
    // volume and pitch 0 to 1; volume 0 stops the loop.
    void UpdateWheelSpinLoopSFX(f32 volume, f32 pitch);

    HybridRef mHybridRef;
    HybridRef mHighlightHybridRef;
    HybridRef mBrisaEffectHighlightRef;
    HybridRef mPointerHybridRef;
    bool mbPointerDown = false;
    bool mbWheelOpenAnimStarted = false;
    GameTimer mSpinTimer;
    f32 mCurAngle = 0.0f;
    f32 mTargetAngle = 0.0f;
    f32 mMomentAppliedThisFrame = 0.0f;
    f32 mFreeWheelingSpeed = 0.0f;
    cMatrix mOriginalWheelWorldMtx;
    HybridRef mLightHybridRef[kNumLights];
    f32 mWheelLightAngle[kNumLights] = {};
    cVector mWheelLightInitialPos[kNumLights] = {};
    eLightState mLightState = eLS_Invalid;
    bool mbLightsEnabled = true;
    f32 mBouncingLightFrequency = 0.0f;
    f32 mBouncingLightOffset = 0.0f;
    f32 mBouncingLightAngularAmplitude = 0.0f;
    f32 mBouncingLightTime = 0.0f;

private:
    cHybridQuorvaneGameShowWhirligo* Wheel() const;
    void SetSpinEffectsOn(bool on);
    bool IsLightInside(u32 light, f32 centre) const;
};
