#pragma once
// Camera kinds that level data places besides the game camera:
//  - "HybridStaticCamera": a fixed shot at its entity, looking along the entity's -z.
//  - "HybridSplineCamera": a shot that travels along its curve over a set time, holding at each end,
//    looking at a point, an entity or along the curve; switched on by its caller through the director
//    and off by itself when its end hold is over.
//  - "HybridQuorvaneRailCamera": only holds the party game's rail-camera plugin, whose work it is.
//  - "HybridGlimsyCamera": the picture-search board camera marker with its board locators.
//  - "HybridGenericCamera": the orbiting "Generic" shot with its lens, which no kind of the party game's
//    levels embeds; level data places it to show that shot for a while (see the class).
// The static and spline shots are named after their entities. Main thread only.
#include "Common/Endian.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/BezierAttribute.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "plugins/camera/PluginCameraCommon.h"
#include "plugins/camera/PluginGenericCamera.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"

// A curve field of a seed: the count of vectors and their address in the entity file.
struct BezierSeedField {
    Zeph::Endian::BigU32 mCount;
    Ptr32<BezierVector> mpData;

    BezierAttribute Get() const {
        BezierAttribute curve;
        curve.mCount = mCount;
        curve.mpData = mpData.Get();
        return curve;
    }
};
static_assert(sizeof(BezierSeedField) == 8);

struct HybridSeedStaticCamera : HybridSeed {
    Zeph::Endian::BigF32 m_Fov;
    Zeph::Endian::BigF32 m_FocusDistance;
    Zeph::Endian::BigF32 m_FocusRange;
    Zeph::Endian::BigU32 m_StartInShot;
};
void HybridSeedStaticCamera_Init(HybridSeed* seed);

class cHybridStaticCamera : public cHybridCamera, public CameraShotBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    // 0 field of view, 1 focus distance, 2 focus range.
    void Tweak(u32 field, const void* value) override;
    // Switches the shot on (at once, priority 0) or off through the director.
    void StartCamera();
    void StopCamera();
    f32 GetFov() const override { return m_State.m_Fov; }
    f32 GetFocusDistance() const override { return m_State.m_FocusDistance; }
    f32 GetFocusRange() const override { return m_State.m_FocusRange; }

    static inline u32 mBaseID = 0;
};

struct HybridSeedSplineCamera : HybridSeed {
    BezierSeedField m_Bezier;
    Zeph::Endian::BigF32 m_Fov;
    Zeph::Endian::BigF32 m_FocusDistance;
    Zeph::Endian::BigF32 m_FocusRange;
};
void HybridSeedSplineCamera_Init(HybridSeed* seed);

class cHybridSplineCamera : public cHybridCamera, public CameraShotBase {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    // 0 curve (measured again), 1 field of view, 2 focus distance, 3 focus range.
    void Tweak(u32 field, const void* value) override;
    // Prepares a run (durations in seconds, values along the curve 0 to 1) and places the camera at the
    // start value; the caller switches the shot on through the director.
    void StartCamera(const cVector& lookAt, f32 animSecs, f32 holdStartSecs, f32 holdEndSecs, f32 startValue, f32 endValue);
    void StartCamera(const HybridRef& lookAt, f32 animSecs, f32 holdStartSecs, f32 holdEndSecs, f32 startValue,
                     f32 endValue);
    // Switches the shot off and puts the camera back at the curve's start.
    void StopCamera();
    // Places the camera at `value` (0 to 1) of the curve's length.
    void UpdateShot(f32 value);
    f32 GetFov() const override { return m_State.m_Fov; }
    f32 GetFocusDistance() const override { return m_State.m_FocusDistance; }
    f32 GetFocusRange() const override { return m_State.m_FocusRange; }

    BezierAttribute mBezier;
    f32 mBezierLength = 0.0f;
    cVector mLookAtPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    HybridRef mLookAtHybrid;
    f32 mAnimDurationSecs = 0.0f;
    f32 mHoldStartDurationSecs = 0.0f;
    f32 mHoldEndDurationSecs = 0.0f;
    f32 mStartValue = 0.0f;
    f32 mCurrentValueLength = 0.0f;  // arc length reached
    f32 mCurrentValueSpline = 0.0f;  // curve parameter reached
    f32 mEndValue = 1.0f;
    bool mUseLookAtPosition = false;

    static inline u32 mBaseID = 0;

private:
    void ResetValues();
    // Registers the shot again when no shot of the entity's name is registered.
    void EnsureRegistered();
};

// The hub's and the games' camera shots: the plugin carries the lens and the rail of the shot.
class cHybridQuorvaneRailCamera : public Hybrid {
public:
    PluginQuorvaneRailCamera mQuorvaneRailCamera;

    static inline u32 mBaseID = 0;
};

struct HybridSeedGlimsyCamera : HybridSeed {
    HybridRefArray mBoardLocators;
};

class cHybridGlimsyCamera : public Hybrid {
public:
    // Keeps the board locators; the picture-search game reads them.
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime&) override {}

    HybridRefArray mBoardLocators;

    static inline u32 mBaseID = 0;
};

struct HybridSeedGenericCamera : HybridSeed {
    Zeph::Endian::BigF32 m_ShotSeconds;  // "ShotSeconds": game-time seconds in shot; 0 never switches on
};

// Switches its generic shot on through the director at its first step and off once "ShotSeconds" of
// game time have passed since, so the director goes back to the shot that was current before.
class cHybridGenericCamera : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime& time) override;

    PluginGenericCamera mGenericCamera;
    PluginCameraCommon mCameraCommon;
    s32 m_ShotTicks = 0;  // cTime ticks in shot
    bool m_ShotStarted = false;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridStaticCameraInfo;
extern constinit HybridInfo gHybridSplineCameraInfo;
extern constinit HybridInfo gHybridQuorvaneRailCameraInfo;
extern constinit HybridInfo gHybridGlimsyCameraInfo;
extern constinit HybridInfo gHybridGenericCameraInfo;
