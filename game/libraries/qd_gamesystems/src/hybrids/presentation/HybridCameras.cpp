/*
 * Turns level data into camera shots: a fixed one, one that travels along a curve and one shown
 * for a set time. Activation goes through the camera manager's director by shot name, so a shot is
 * registered with CameraShotBase::Init before it is started. For the curve shot StartCamera stores
 * the run, SimUpdate turns the time since m_OnTime into a share of the curve's length, and
 * UpdateShot turns that share into a position and target in m_State. The tables at the end give
 * seed fields their names and the numbers that Tweak switches on.
 */
#include "hybrids/presentation/HybridCameras.h"

#include <cstring>

#include "hybrids/HybridKind.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "qd_maths/maths_extension.h"

namespace {

CameraDirector* Director() {
    CameraManager* cameras = CameraManager::GetInstance();
    return cameras != nullptr ? cameras->m_pDirector : nullptr;
}

// The shot at the entity, looking along the entity's -z.
void PlaceAtEntity(CameraShotState& state, const cMatrix& position) {
    state.m_Position = position.GetAxisW();
    state.m_TargetPosition = state.m_Position - position.GetAxisZ();
    // Subtracting the axis also subtracts its w. Copying the position's w afterwards keeps both
    // points alike whatever the axis holds there.
    state.m_TargetPosition.w = state.m_Position.w;
}

}  // namespace

// [SECTION] Static camera

void HybridSeedStaticCamera_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedStaticCamera*>(seed);
    own->m_Fov = 75.0f;
    own->m_FocusDistance = 0.0f;
    own->m_FocusRange = 0.0f;
    own->m_StartInShot = 0u;
}

// With a null seed a local default seed stands in, so one set of assignments serves both cases.
// The shot takes the entity's name, and starting it by name relies on that registration having
// been made first.
void cHybridStaticCamera::Init(HybridSeed* seed) {
    alignas(16) HybridSeedStaticCamera defaults{};
    if (seed == nullptr) {
        HybridSeedStaticCamera_Init(&defaults);
    }
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedStaticCamera*>(seed) : defaults;
    CameraShotBase::Init(mpEntityName, true);
    PlaceAtEntity(m_State, mPosition);
    m_State.m_Fov = own.m_Fov;
    m_State.m_FocusDistance = own.m_FocusDistance;
    m_State.m_FocusRange = own.m_FocusRange;
    // Starting comes last, so position and lens are in place when the director takes the shot.
    // Without a director the request is dropped.
    if (own.m_StartInShot != 0u) {
        StartCamera();
    }
}

void cHybridStaticCamera::DeInit() { CameraShotBase::DeInit(); }

// The numbers are those of the attribute table below. StartInShot is 3 there and has no case here,
// so changing it after Init neither starts nor stops the shot.
void cHybridStaticCamera::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 0: m_State.m_Fov = HybridTweakValue<f32>(value); break;
        case 1: m_State.m_FocusDistance = HybridTweakValue<f32>(value); break;
        case 2: m_State.m_FocusRange = HybridTweakValue<f32>(value); break;
        default: break;
    }
}

void cHybridStaticCamera::StartCamera() {
    if (CameraDirector* director = Director()) {
        director->ActivateShot(GetName(), 0.0f, 0);
    }
}

void cHybridStaticCamera::StopCamera() {
    if (CameraDirector* director = Director()) {
        director->DeactivateShot(GetName());
    }
}

// [SECTION] Spline camera

void HybridSeedSplineCamera_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedSplineCamera*>(seed);
    own->m_Bezier.mCount = 0u;
    own->m_Bezier.mpData = nullptr;
    own->m_Fov = 75.0f;
    own->m_FocusDistance = 0.0f;
    own->m_FocusRange = 0.0f;
}

// Back to an idle run: with the three durations at 0 SimUpdate does nothing, and with start 0
// below end 1 UpdateShot looks forward along the curve. The reached length and the curve parameter
// return to 0 together, since they describe the same place.
void cHybridSplineCamera::ResetValues() {
    mAnimDurationSecs = 0.0f;
    mHoldStartDurationSecs = 0.0f;
    mHoldEndDurationSecs = 0.0f;
    mStartValue = 0.0f;
    mCurrentValueLength = 0.0f;
    mCurrentValueSpline = 0.0f;
    mEndValue = 1.0f;
    mUseLookAtPosition = false;
}

void cHybridSplineCamera::Init(HybridSeed* seed) {
    alignas(16) HybridSeedSplineCamera defaults{};
    if (seed == nullptr) {
        HybridSeedSplineCamera_Init(&defaults);
    }
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedSplineCamera*>(seed) : defaults;
    CameraShotBase::Init(mpEntityName, true);
    mLookAtHybrid.UnRegister();
    ResetValues();
    mBezier = own.m_Bezier.Get();
    // Kept because UpdateShot multiplies its share by it. Tweak replaces curve and length together
    // for the same reason.
    mBezierLength = mBezier.GetLength();
    PlaceAtEntity(m_State, mPosition);
    m_State.m_Fov = own.m_Fov;
    m_State.m_FocusDistance = own.m_FocusDistance;
    m_State.m_FocusRange = own.m_FocusRange;
    m_State.m_NearClipDistance = CameraShotState::ms_DefaultNearClipDistance;
    m_State.m_FarClipDistance = CameraShotState::ms_DefaultFarClipDistance;
}

void cHybridSplineCamera::DeInit() { CameraShotBase::DeInit(); }

void cHybridSplineCamera::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 0:
            mBezier = HybridTweakValue<BezierAttribute>(value);
            mBezierLength = mBezier.GetLength();
            break;
        case 1: m_State.m_Fov = HybridTweakValue<f32>(value); break;
        case 2: m_State.m_FocusDistance = HybridTweakValue<f32>(value); break;
        case 3: m_State.m_FocusRange = HybridTweakValue<f32>(value); break;
        default: break;
    }
}

// The caller switches the shot on by name, so the name has to be known to the camera manager
// before a run begins.
void cHybridSplineCamera::EnsureRegistered() {
    CameraManager* cameras = CameraManager::GetInstance();
    if (cameras != nullptr && cameras->GetShotByName(mpEntityName) == nullptr) {
        CameraShotBase::Init(mpEntityName, true);
    }
}

void cHybridSplineCamera::StartCamera(const cVector& lookAt, f32 animSecs, f32 holdStartSecs, f32 holdEndSecs, f32 startValue,
                                      f32 endValue) {
    EnsureRegistered();
    mLookAtPosition = lookAt;
    mAnimDurationSecs = animSecs;
    mHoldStartDurationSecs = holdStartSecs;
    mHoldEndDurationSecs = holdEndSecs;
    mStartValue = startValue;
    mEndValue = endValue;
    // UpdateShot walks on from the place stored here, so both values go back to the curve's
    // beginning. For a curve of length 8 and a start value of 0.25 the call below walks 2 units
    // from parameter 0.
    mCurrentValueLength = 0.0f;
    mCurrentValueSpline = 0.0f;
    // Makes the fixed point win in UpdateShot even if an entity from an earlier run is still
    // registered in mLookAtHybrid.
    mUseLookAtPosition = true;
    UpdateShot(startValue);
}

void cHybridSplineCamera::StartCamera(const HybridRef& lookAt, f32 animSecs, f32 holdStartSecs, f32 holdEndSecs, f32 startValue,
                                      f32 endValue) {
    EnsureRegistered();
    // The entity is followed: UpdateShot asks for its look-at position anew at each step, and
    // looks along the curve when it gets none.
    mLookAtHybrid.Register(lookAt);
    mAnimDurationSecs = animSecs;
    mHoldStartDurationSecs = holdStartSecs;
    mHoldEndDurationSecs = holdEndSecs;
    mStartValue = startValue;
    mEndValue = endValue;
    mCurrentValueLength = 0.0f;
    mCurrentValueSpline = 0.0f;
    mUseLookAtPosition = false;
    UpdateShot(startValue);
}

void cHybridSplineCamera::StopCamera() {
    if (CameraDirector* director = Director()) {
        director->DeactivateShot(GetName());
    }
    // The values are reset before the last UpdateShot, which then measures a distance of 0 from
    // parameter 0 and lands on the curve's start.
    mLookAtHybrid.UnRegister();
    ResetValues();
    UpdateShot(0.0f);
}

// Runs through three phases counted from m_OnTime. With a start hold of 1 s, 4 s of animation and
// an end hold of 2 s, second 3 gives (3 - 1) / 4 = 0.5 to SCurve, seconds 5 to 7 show the end
// value, and after that the camera stops itself. With no duration above 0 it stays on until it is
// stopped from outside.
void cHybridSplineCamera::SimUpdate(const cTime& time) {
    if (!m_IsOn || (mAnimDurationSecs <= 0.0f && mHoldStartDurationSecs <= 0.0f && mHoldEndDurationSecs <= 0.0f)) {
        return;
    }
    // Whole ticks over 3000, so that an end reached on a step boundary compares exactly.
    const f32 elapsed = static_cast<f32>((time - m_OnTime).mTicks) / static_cast<f32>(cTime::kTicksPerSecond);
    const f32 animEnd = mHoldStartDurationSecs + mAnimDurationSecs;
    if (elapsed < mHoldStartDurationSecs) {
        UpdateShot(mStartValue);
    } else if (elapsed < animEnd) {
        // Only reached with an animation time above 0.
        UpdateShot(Lerp(mStartValue, mEndValue, SCurve((elapsed - mHoldStartDurationSecs) / mAnimDurationSecs)));
    } else if (elapsed <= animEnd + mHoldEndDurationSecs) {
        UpdateShot(mEndValue);
    } else {
        StopCamera();
    }
}

// The curve is walked by the difference between the new and the last arc length, and the returned
// change of parameter is added. On a curve of length 8, going from 0.25 to 0.5 walks 2 units; a
// falling value gives a negative distance and walks back.
void cHybridSplineCamera::UpdateShot(f32 value) {
    const f32 length = value * mBezierLength;
    cVector point(0.0f, 0.0f, 0.0f, 0.0f);
    mCurrentValueSpline += mBezier.IncrementTByDistance(mCurrentValueSpline, length - mCurrentValueLength, point, false);
    mCurrentValueLength = length;
    cVector target = mLookAtPosition;
    bool aimed = mUseLookAtPosition;
    if (!aimed && mLookAtHybrid.IsBound()) {
        aimed = cHybridScriptBase::GetBestLookAtPosition(mLookAtHybrid, target);
    }
    if (!aimed) {
        const cVector tangent = mBezier.GetPointTangent(mCurrentValueSpline);
        // For a run from a high value to a low one the tangent is turned round, so that the view
        // follows the direction of travel. Equal start and end values also look backwards.
        target = mStartValue < mEndValue ? point + tangent : point - tangent;
    }
    m_State.m_Position = cVector(point.x, point.y, point.z, 1.0f);
    m_State.m_TargetPosition = cVector(target.x, target.y, target.z, 1.0f);
    // The lens's clip distances are the game camera's; without one, those Init set stay.
    const GameCameraManager* registry = GameCameraManager::GetInstance();
    if (const cHybridGameCamera* camera = registry != nullptr ? registry->GetGameCamera() : nullptr) {
        m_State.m_NearClipDistance = camera->m_State.m_NearClipDistance;
        m_State.m_FarClipDistance = camera->m_State.m_FarClipDistance;
    }
}

// [SECTION] Board camera

void cHybridGlimsyCamera::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        mBoardLocators = static_cast<const HybridSeedGlimsyCamera*>(seed)->mBoardLocators;
    }
}

// [SECTION] Generic camera

void cHybridGenericCamera::Init(HybridSeed* seed) {
    const f32 seconds = seed != nullptr ? static_cast<f32>(static_cast<const HybridSeedGenericCamera*>(seed)->m_ShotSeconds) : 0.0f;
    // Rounds to the nearest tick: at 3000 ticks per second 1.5 s gives 4500. Zero, negative and
    // not-a-number durations fail the comparison and give 0, which keeps SimUpdate from starting
    // the shot.
    m_ShotTicks = seconds > 0.0f ? static_cast<s32>(seconds * static_cast<f32>(cTime::kTicksPerSecond) + 0.5f) : 0;
    m_ShotStarted = false;
}

void cHybridGenericCamera::SimUpdate(const cTime& time) {
    CameraDirector* director = Director();
    if (director == nullptr || m_ShotTicks <= 0) {
        return;
    }
    // The flag lets the shot start once per Init; it stays set after the shot has ended. m_OnTime
    // is read in later steps and while m_IsOn is set, not in the step that asks for activation.
    if (!m_ShotStarted) {
        m_ShotStarted = true;
        director->ActivateShot(mGenericCamera.GetName(), 0.0f, 0);
    } else if (mGenericCamera.m_IsOn && (time - mGenericCamera.m_OnTime).mTicks >= m_ShotTicks) {
        director->DeactivateShot(mGenericCamera.GetName());
    }
}

// [SECTION] Registration

namespace {

constinit auto gHybridNoPluginsOffsetEntries = HybridPluginTable<0>({});
constinit auto gHybridGenericCameraOffsetEntries = HybridPluginTable<2>({
    {offsetof(cHybridGenericCamera, mGenericCamera), ePLUGIN_GENERIC_CAMERA},
    {offsetof(cHybridGenericCamera, mCameraCommon), ePLUGIN_CAMERA_COMMON},
});
constinit auto gHybridQuorvaneRailCameraOffsetEntries = HybridPluginTable<1>({
    {offsetof(cHybridQuorvaneRailCamera, mQuorvaneRailCamera), ePLUGIN_QUORVANE_RAIL_CAMERA},
});

// The first number is the field's size in bytes and the fourth the field number handed to Tweak,
// so a change to the seed or the switch has to be made here too.
constexpr HybridAttributeEntry gHybridStaticCameraMetaTags[] = {
    {4, 0, offsetof(HybridSeedStaticCamera, m_Fov), 0, "FOV"},
    {4, 0, offsetof(HybridSeedStaticCamera, m_FocusDistance), 1, "FocusDistance"},
    {4, 0, offsetof(HybridSeedStaticCamera, m_FocusRange), 2, "FocusRange"},
    {4, 0, offsetof(HybridSeedStaticCamera, m_StartInShot), 3, "StartInShot"},
    {},
};
constexpr HybridAttributeTable gHybridStaticCameraAttributeTable(gHybridStaticCameraMetaTags);

constexpr HybridAttributeEntry gHybridSplineCameraMetaTags[] = {
    {8, 0, offsetof(HybridSeedSplineCamera, m_Bezier), 0, "Bezier", eHYBRIDFIELD_VECTORS},
    {4, 0, offsetof(HybridSeedSplineCamera, m_Fov), 1, "FOV"},
    {4, 0, offsetof(HybridSeedSplineCamera, m_FocusDistance), 2, "FocusDistance"},
    {4, 0, offsetof(HybridSeedSplineCamera, m_FocusRange), 3, "FocusRange"},
    {},
};
constexpr HybridAttributeTable gHybridSplineCameraAttributeTable(gHybridSplineCameraMetaTags);

constexpr HybridAttributeEntry gHybridGlimsyCameraMetaTags[] = {
    {8, 0, offsetof(HybridSeedGlimsyCamera, mBoardLocators), 0, "BoardLocators"},
    {},
};
constexpr HybridAttributeTable gHybridGlimsyCameraAttributeTable(gHybridGlimsyCameraMetaTags);

constexpr HybridAttributeEntry gHybridGenericCameraMetaTags[] = {
    {4, 0, offsetof(HybridSeedGenericCamera, m_ShotSeconds), 0, "ShotSeconds"},
    {},
};
constexpr HybridAttributeTable gHybridGenericCameraAttributeTable(gHybridGenericCameraMetaTags);

}  // namespace

constinit HybridInfo gHybridStaticCameraInfo("HybridStaticCamera", HybridConstruct<cHybridStaticCamera>,
                                             gHybridNoPluginsOffsetEntries.data(), &cHybridStaticCamera::mBaseID,
                                             sizeof(cHybridStaticCamera), sizeof(HybridSeedStaticCamera),
                                             &gHybridStaticCameraAttributeTable, HybridSeedStaticCamera_Init);
constinit HybridInfo gHybridSplineCameraInfo("HybridSplineCamera", HybridConstruct<cHybridSplineCamera>,
                                             gHybridNoPluginsOffsetEntries.data(), &cHybridSplineCamera::mBaseID,
                                             sizeof(cHybridSplineCamera), sizeof(HybridSeedSplineCamera),
                                             &gHybridSplineCameraAttributeTable, HybridSeedSplineCamera_Init);
constinit HybridInfo gHybridQuorvaneRailCameraInfo("HybridQuorvaneRailCamera", HybridConstruct<cHybridQuorvaneRailCamera>,
                                                   gHybridQuorvaneRailCameraOffsetEntries.data(),
                                                   &cHybridQuorvaneRailCamera::mBaseID, sizeof(cHybridQuorvaneRailCamera),
                                                   sizeof(HybridSeed), nullptr, nullptr);
constinit HybridInfo gHybridGlimsyCameraInfo("HybridGlimsyCamera", HybridConstruct<cHybridGlimsyCamera>,
                                             gHybridNoPluginsOffsetEntries.data(), &cHybridGlimsyCamera::mBaseID,
                                             sizeof(cHybridGlimsyCamera), sizeof(HybridSeedGlimsyCamera),
                                             &gHybridGlimsyCameraAttributeTable, nullptr);
constinit HybridInfo gHybridGenericCameraInfo("HybridGenericCamera", HybridConstruct<cHybridGenericCamera>,
                                              gHybridGenericCameraOffsetEntries.data(), &cHybridGenericCamera::mBaseID,
                                              sizeof(cHybridGenericCamera), sizeof(HybridSeedGenericCamera),
                                              &gHybridGenericCameraAttributeTable, nullptr);
