/*
 * Moves the shared camera between named shots, along transition animations, by springs or through
 * the orbit camera. SimUpdate ticks the blend timer, then UpdateCamera settles the camera type and
 * runs the mover for it, which works on m_State. The timer has two uses: for blends and animations
 * it counts down what is left of m_CameraBlendDuration, while in rail mode it is set to one second
 * again each step to measure the step's length. ChangeCamera starts a move from the view of that
 * moment, and SimUpdate clears the blend state once the time has run out.
 */
#include "QuorvaneRailCamera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "DPR/GameShowManager.h"
#include "Maths/cQuat.h"
#include "OrbitCamera.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"
#include "presentation/camera_system/CameraManager.h"
#include "qd_maths/maths_extension.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesPerRadian = 57.2958f;
// A 35 mm film back 1.417 inches wide: half of it, and millimetres to inches.
constexpr float kHalfAperture = 0.7085f;
constexpr float kInchesPerMillimetre = 0.03937f;
// The look spring chases points, not angles, so a view direction is turned into a point this far
// ahead along its z row.
constexpr float kLookDistance = 100.0f;
constexpr const char* kShotName = "quorvanecam";

// Between the camera and the authored convention, both ways.
cMatrix FlipXZ(const cMatrix& m) {
    cMatrix out = m;
    // Negating two rows is a half turn, so the matrix stays a rotation, and a second call gives
    // the first matrix back.
    out.xa = cVector(-m.xa.x, -m.xa.y, -m.xa.z, 0.0f);
    out.za = cVector(-m.za.x, -m.za.y, -m.za.z, 0.0f);
    return out;
}

// Link, the authored path from where the link joins it, then the outro.
float TotalAnimSeconds(const QuorvaneAnimPlayer& player) {
    // With a 0.5 s link joining a 4 s path at 1 s and a 0.5 s outro, this is 4 + 0.5 - 1 + 0.5 = 4
    // s.
    return player.m_AnimPlayer.GetAnimDuration() + player.m_LinkingAnimPlayer.GetAnimDuration() -
           player.m_StartLinkTime + player.m_OutroAnimPlayer.GetAnimDuration();
}

bool FastCamera() {
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    return commandLine != nullptr && commandLine->FindOption("fastcam");
}

}  // namespace

QuorvaneRailCamera::QuorvaneRailCamera()
    : m_BlendFromMatrix(MatrixIdentity), m_DestinationMatrix(MatrixIdentity) {}

// [SECTION] Shots

Hybrid* QuorvaneRailCamera::CurrentShot() const {
    return m_ActiveCamName[0] != '\0' ? gHybridManager.GetpHybridFromEntityName(m_ActiveCamName, 0) : nullptr;
}

PluginQuorvaneRailCamera* QuorvaneRailCamera::ShotPlugin(const char* shotName) const {
    Hybrid* shot = shotName != nullptr && shotName[0] != '\0' ? gHybridManager.GetpHybridFromEntityName(shotName, 0)
                                                              : nullptr;
    return static_cast<PluginQuorvaneRailCamera*>(gHybridManager.GetpPlugin(shot, PluginQuorvaneRailCamera::kKind));
}

void QuorvaneRailCamera::TakeSprings(const PluginQuorvaneRailCamera* plugin) {
    m_LookAtSpring.responsiveness = plugin->mLookSpringStiffness;
    m_PositionSpring.responsiveness = plugin->mPositionSpringStiffness;
    m_LookOffset = plugin->mOffset;
}

void QuorvaneRailCamera::Init(Hybrid* owner, const char* shotName) {
    m_CameraType = e_CAM_TYPE_STANDARD;
    m_WantedType = e_CAM_TYPE_STANDARD;
    mpHybrid = owner;
    mActive = true;
    CameraShotBase::Init(kShotName, true);
    m_CameraActive = 0;
    // Cleared before ChangeCamera below, which would otherwise blend away from the shot of an
    // earlier use.
    m_ActiveCamName[0] = '\0';
    m_BlendFromMatrix = MatrixIdentity;
    m_BlendFromFOV = -1.0f;
    m_Blending = e_NONE;
    m_BlendingToDestination = false;
    ChangeCamera(shotName, 0.0f);
    // ChangeCamera takes the springs but not the clip distances or the field of view, so the first
    // shot's are set here.
    if (const PluginQuorvaneRailCamera* plugin = ShotPlugin(shotName)) {
        m_State.m_NearClipDistance = plugin->m_State.m_NearClipDistance;
        m_State.m_FarClipDistance = plugin->m_State.m_FarClipDistance;
        m_State.m_Fov = plugin->mFOV;
        TakeSprings(plugin);
    }
    m_CameraBlendTimer.Reset();
    m_IsDynamicCamera = false;
    m_HybridLocator.mPosition = MatrixIdentity;
    gOrbitCamera.Reset();
}

void QuorvaneRailCamera::StartCamera() {
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->m_pDirector->ActivateShot(m_Name, 0.0f, 0);
    }
    m_CameraActive = 1;
}

AnimAssetClient* QuorvaneRailCamera::GetAnimation(const char* shotName) const {
    if (shotName == nullptr) {
        return nullptr;
    }
    char name[kMaxCamName * 2 + 8];
    const int length = std::snprintf(name, sizeof name, "%s_To_%s", m_ActiveCamName, shotName);
    // snprintf returns the length the full name would have had, so a name that was cut short is
    // rejected instead of being looked up.
    if (length < 0 || static_cast<u32>(length) >= sizeof name) {
        return nullptr;
    }
    return g_AnimManager.GetAnimData(name);
}

void QuorvaneRailCamera::ChangeCamera(const char* shotName, float blendSeconds) {
    const char* name = shotName != nullptr ? shotName : "";
    m_CameraType = e_CAM_TYPE_STANDARD;
    m_WantedType = e_CAM_TYPE_STANDARD;
    // View and field of view are captured before anything below changes, as they are where the
    // move starts.
    m_BlendFromMatrix = CurrentViewFlipped();
    m_BlendFromFOV = m_State.m_Fov;
    m_CameraBlendDuration = blendSeconds;
    // Must run while m_ActiveCamName still holds the old shot, because GetAnimation uses it as the
    // "from" half of the name.
    if (AnimAssetClient* anim = GetAnimation(name)) {
        StartPlayingAnimFile(anim, true);
    } else {
        const bool hadShot = m_ActiveCamName[0] != '\0';
        // A change with no blend time still gets a method: CalculateBlendWeight answers 1 for a
        // duration of 0, so the next step puts the view straight on the shot.
        m_Blending = hadShot && blendSeconds > 0.0f ? e_COSINE : e_LINEAR;
        m_CameraBlendTimer.CountDownSeconds(blendSeconds);
    }
    // The name keeps its terminator inside the buffer.
    std::strncpy(m_ActiveCamName, name, kMaxCamName - 1);
    m_ActiveCamName[kMaxCamName - 1] = '\0';
    m_IsDynamicCamera = false;
    if (const PluginQuorvaneRailCamera* plugin = ShotPlugin(m_ActiveCamName)) {
        TakeSprings(plugin);
    }
}

void QuorvaneRailCamera::ChangeCamera(const char* shotName, float blendSeconds, const cVector& lookPoint) {
    ChangeCamera(shotName, blendSeconds);
    Hybrid* shot = CurrentShot();
    if (shot == nullptr) {
        return;
    }
    // Flipped because InterpolateCamera blends in the authored convention, the one the shots' own
    // matrices use.
    m_DestinationMatrix = FlipXZ(CreateLookAt(shot->mPosition.wa, lookPoint));
    // Set after the plain ChangeCamera, which clears it. While it is set, InterpolateCamera aims
    // for m_DestinationMatrix instead of the shot's own matrix.
    m_IsDynamicCamera = true;
    if (const PluginQuorvaneRailCamera* plugin = ShotPlugin(m_ActiveCamName)) {
        TakeSprings(plugin);
    }
}

// [SECTION] Step

float QuorvaneRailCamera::RemainingBlendSeconds() const {
    return m_CameraBlendTimer.m_State == GameTimer::STATE_COUNTING_DOWN
               ? static_cast<float>(m_CameraBlendTimer.m_Time) * 0.001f
               : 0.0f;
}

void QuorvaneRailCamera::SimUpdate() {
    if (mActive) {
        m_CameraBlendTimer.Update();
    } else {
        m_CameraBlendTimer.ResetTickTime();
    }
    UpdateCamera();
    m_HybridLocator.mPosition.wa = cVector(m_PositionActual.x, m_PositionActual.y, m_PositionActual.z, 1.0f);
    // Tested after UpdateCamera so that the step on which the time runs out still applies the full
    // weight of 1. In rail mode the timer has just been set to one second, so this block is passed
    // over.
    if (RemainingBlendSeconds() == 0.0f) {
        m_CameraBlendDuration = 0.0f;
        m_BlendFromFOV = -1.0f;
        m_Blending = e_NONE;
        if (!m_BlendingToDestination) {
            m_IsDynamicCamera = false;
        }
        m_BlendingToDestination = false;
    }
}

void QuorvaneRailCamera::UpdateCamera() {
    if (FastCamera()) {
        // The fastcam option ends a running blend or animation on this step.
        m_CameraBlendTimer.CountDownMs(0);
    }
    UpdateRailData();
    // Comes before the switch so that a type change that was held back takes effect in the same
    // step.
    UpdateType();
    switch (m_CameraType) {
        case e_CAM_TYPE_STANDARD:
            if (m_Blending == e_LINEAR || m_Blending == e_COSINE) {
                InterpolateCamera();
            } else if (m_Blending == e_ANIM) {
                AnimateCamera();
            }
            break;
        case e_CAM_TYPE_RAIL:
            UpdatePosition();
            // Follows UpdatePosition because it rebuilds the view from the new m_PositionActual.
            UpdateLook();
            // One second from now, so that the next step reads its own length as 1 - remaining.
            m_CameraBlendTimer.CountDownSeconds(1.0f);
            break;
        case e_CAM_TYPE_ORBIT:
            gOrbitCamera.Update(m_State);
            break;
        case e_MAX_CAM_TYPES:
            break;
    }
}

cMatrix QuorvaneRailCamera::CurrentViewFlipped() {
    cMatrix view;
    m_State.BuildViewMatrix(view);
    return FlipXZ(view);
}

void QuorvaneRailCamera::UseView(const cMatrix& view) {
    m_State.m_ViewMatrix = view;
    m_State.m_UseViewMatrix = true;
}

float QuorvaneRailCamera::CalculateBlendWeight() const {
    // Also keeps the division below from seeing a zero duration.
    if (!(m_CameraBlendDuration > 0.0f)) {
        return 1.0f;
    }
    float w = 1.0f - RemainingBlendSeconds() / m_CameraBlendDuration;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    if (m_Blending == e_COSINE) {
        // Eases in and out: a quarter of the way through, 0.25 becomes 1 - (1 + 0.7071) / 2, about
        // 0.146, while 0, 0.5 and 1 stay as they are.
        w = 1.0f - (1.0f + std::cos(kPi * w)) * 0.5f;
    }
    return w;
}

void QuorvaneRailCamera::InterpolateFOV(float weight) {
    // A start value of -1 means no blend set one, and the field of view is left alone.
    if (!(m_BlendFromFOV > 0.0f)) {
        return;
    }
    const PluginQuorvaneRailCamera* plugin = ShotPlugin(m_ActiveCamName);
    if (plugin != nullptr && plugin->mFOV > 0.0f) {
        m_State.m_Fov = m_BlendFromFOV + weight * (plugin->mFOV - m_BlendFromFOV);
    }
}

void QuorvaneRailCamera::InterpolateCamera() {
    const float w = CalculateBlendWeight();
    const Hybrid* shot = CurrentShot();
    if (shot == nullptr) {
        return;
    }
    const cMatrix& target = m_IsDynamicCamera ? m_DestinationMatrix : shot->mPosition;
    // Rotation is blended through quaternions and position in a straight line, both by the same
    // weight, so they arrive together.
    cQuat from;
    cQuat to;
    from.FromMatrix(m_BlendFromMatrix);
    to.FromMatrix(target);
    cQuat blended;
    blended.Slerp(from, to, w);
    cMatrix result;
    blended.ToMatrix(result);
    const cVector position = m_BlendFromMatrix.wa + (target.wa - m_BlendFromMatrix.wa) * w;
    result.wa = cVector(position.x, position.y, position.z, 1.0f);
    UseView(FlipXZ(result));
    // SimUpdate copies the actual position to m_HybridLocator, so triggers follow the camera
    // during the blend.
    m_PositionActual = position;
    m_PositionTarget = position;
    InterpolateFOV(w);
}

void QuorvaneRailCamera::UpdateRailData() {
    if (PluginQuorvaneRailCamera* plugin = ShotPlugin(m_ActiveCamName)) {
        plugin->SetupRailData();
        m_Rail = plugin->mpRailBezier;
        m_GuideRail = plugin->mpGuideBezier;
    }
}

// Tries the change at once. If UpdateType holds it back for a blend, m_WantedType keeps the
// request and UpdateCamera tries again each step, unless ChangeCamera resets it to standard first.
void QuorvaneRailCamera::SetType(CameraType type) {
    if (type != m_CameraType) {
        m_WantedType = type;
        UpdateType();
    }
}

void QuorvaneRailCamera::EnableRailCam(bool rail) { SetType(rail ? e_CAM_TYPE_RAIL : e_CAM_TYPE_STANDARD); }

void QuorvaneRailCamera::UpdateType() {
    if (m_CameraType == m_WantedType) {
        return;
    }
    if (m_CameraType == e_CAM_TYPE_RAIL || m_CameraType == e_CAM_TYPE_ORBIT) {
        m_CameraType = m_WantedType;
        m_IsDynamicCamera = true;
        m_CameraBlendTimer.CountDownSeconds(1.0f);
        return;
    }
    // Leaving the standard camera waits for its blend to end.
    if (m_Blending != e_NONE && mActive) {
        return;
    }
    m_CameraType = m_WantedType;
    cMatrix view;
    m_State.BuildViewMatrix(view);
    // Springs start at rest on the current view, so the camera does not jump. Targets set before
    // the change takes effect are overwritten here and have to be set afterwards.
    m_PositionActual = m_PositionTarget = cVector(view.wa.x, view.wa.y, view.wa.z);
    m_LookAtActual = m_LookAtTarget = GetLookTargetFromViewMatrix();
    m_CameraBlendTimer.CountDownSeconds(1.0f);
}

cVector QuorvaneRailCamera::GetLookTargetFromViewMatrix() {
    cMatrix view;
    m_State.BuildViewMatrix(view);
    return cVector(view.wa.x, view.wa.y, view.wa.z) + view.za * kLookDistance;
}

cMatrix QuorvaneRailCamera::CreateLookAt(const cVector& from, const cVector& to) {
    cMatrix m;
    LookAt(from, to, cVector(0.0f, 1.0f, 0.0f, 0.0f), m);
    m.wa = cVector(from.x, from.y, from.z, 1.0f);
    return m;
}

// Springs without damping: the elapsed step is 1 minus what is left of the second set by the last step.
void QuorvaneRailCamera::UpdatePosition() {
    // After a 16 ms step the timer has 0.984 s left, which gives 0.016. With a responsiveness of
    // 100 the spring then covers 0.5 * 100 * 0.016 * 0.016 = 0.0128 of the gap, and a step twice
    // as long covers four times that share.
    const float dt = 1.0f - RemainingBlendSeconds();
    m_PositionActual =
        m_PositionActual + m_Velocity + (m_PositionTarget - m_PositionActual) * (0.5f * m_PositionSpring.responsiveness * dt * dt);
    cMatrix view = m_State.m_ViewMatrix;
    view.wa = cVector(m_PositionActual.x, m_PositionActual.y, m_PositionActual.z, 1.0f);
    UseView(view);
}

void QuorvaneRailCamera::UpdateLook() {
    const float dt = 1.0f - RemainingBlendSeconds();
    m_LookAtActual = m_LookAtActual + (m_LookAtTarget - m_LookAtActual) * (0.5f * m_LookAtSpring.responsiveness * dt * dt);
    m_LookAtActual = m_LookAtActual + m_LookOffset;
    m_LookAtActual.w = 0.0f;
    // Not flipped, unlike the matrix in ChangeCamera: this one goes straight to the view and takes
    // no part in a blend.
    UseView(CreateLookAt(m_PositionActual, m_LookAtActual));
}

// [SECTION] Animations

void QuorvaneRailCamera::StartPlayingAnimFile(AnimAssetClient* anim, bool fromCurrentView) {
    if (anim == nullptr) {
        return;
    }
    QuorvaneAnimPlayer& player = m_AnimPlayer;
    player.m_AnimationAsset = anim;
    player.m_AnimPlayer.DetachAnimation();
    player.m_AnimPlayer.AttachAnimation(anim);
    player.m_AnimPlayer.AddTransformAnimation(&player.m_AnimatedMatrix, SimpleAnimPlayer::OVERWRITE);
    player.m_AnimPlayer.AddFloatAnimation("focalLength", &player.m_FocalLength, SimpleAnimPlayer::OVERWRITE);
    // The link and outro of an earlier animation are dropped first, since their durations count in
    // TotalAnimSeconds and choose the segment in AnimateCamera.
    player.m_StartLinkTime = 0.0f;
    player.m_LinkingAnimPlayer.DetachAnimation();
    player.m_OutroAnimPlayer.DetachAnimation();
    if (fromCurrentView) {
        cMatrix view;
        m_State.BuildViewMatrix(view);
        // Given before the total is taken, so that the duration covers the link from the current
        // view.
        player.SetSource(view);
    }
    m_Blending = e_ANIM;
    // The animation's own length replaces the blend time ChangeCamera was given.
    m_CameraBlendDuration = TotalAnimSeconds(player);
    m_CameraBlendTimer.CountDownSeconds(m_CameraBlendDuration);
    m_CameraType = e_CAM_TYPE_STANDARD;
}

void QuorvaneRailCamera::AnimateCamera() {
    QuorvaneAnimPlayer& player = m_AnimPlayer;
    const float elapsed = m_CameraBlendDuration - RemainingBlendSeconds();
    const float link = player.m_LinkingAnimPlayer.GetAnimDuration();
    const float main = player.m_AnimPlayer.GetAnimDuration();
    // With a 0.5 s link, a 4 s path joined at 1 s and an outro, the link plays until 0.5 s, the
    // path runs from its own 1 s to 4 s until 3.5 s, and at 3.6 s the outro is at 0.1 s.
    if (elapsed < link) {
        player.m_LinkingAnimPlayer.Evaluate(elapsed);
    } else if (elapsed > main + link - player.m_StartLinkTime) {
        player.m_OutroAnimPlayer.Evaluate(elapsed - link - main + player.m_StartLinkTime);
    } else {
        player.m_AnimPlayer.Evaluate(player.m_StartLinkTime + elapsed - link);
    }
    UseView(FlipXZ(player.m_AnimatedMatrix));
    // In the game show the lens follows the animated focal length, 35 mm giving about 54 degrees.
    // Elsewhere the field of view blends towards the shot's own.
    if (gGameShowManager.IsActive()) {
        m_State.m_Fov =
            2.0f * RationalAtan(kHalfAperture / (kInchesPerMillimetre * player.m_FocalLength)) * kDegreesPerRadian;
    } else {
        InterpolateFOV(CalculateBlendWeight());
    }
}

void QuorvaneRailCamera::ExtendAnim(const cMatrix& destination) {
    if (m_Blending != e_ANIM) {
        return;
    }
    QuorvaneAnimPlayer& player = m_AnimPlayer;
    // Time played is worked out before SetDestination changes the total. With 1000 of 4000 ms
    // left, 3000 have been played; an outro that makes the total 4500 leaves 1500, so
    // AnimateCamera carries on from the same moment.
    const u32 durationMs = GameTimer::SecondsToMs(m_CameraBlendDuration);
    const u32 remainingMs = m_CameraBlendTimer.m_State == GameTimer::STATE_COUNTING_DOWN ? m_CameraBlendTimer.m_Time : 0;
    const u32 elapsedMs = durationMs > remainingMs ? durationMs - remainingMs : 0;
    player.SetDestination(destination);
    m_CameraBlendDuration = TotalAnimSeconds(player);
    const u32 totalMs = GameTimer::SecondsToMs(m_CameraBlendDuration);
    m_CameraBlendTimer.CountDownMs(totalMs > elapsedMs ? totalMs - elapsedMs : 0);
}

float QuorvaneRailCamera::GetAmountOfTransitionPlayed() const {
    if (m_Blending == e_NONE || !mActive || m_CameraBlendDuration == 0.0f) {
        return 1.0f;
    }
    return 1.0f - RemainingBlendSeconds() / m_CameraBlendDuration;
}

void QuorvaneRailCamera::ForceEndAnim(bool keepBlendMethod) {
    m_CameraBlendTimer.CountDownMs(0);
    // With the method kept, UpdateCamera below applies the final pose of the blend or animation at
    // once. Without it, a standard camera stays at the view it had reached.
    if (!keepBlendMethod) {
        m_Blending = e_NONE;
    }
    UpdateCamera();
}
