#include "plugins/head_tracking/PluginHeadTracking.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Maths/cQuat.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Characters.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/physics/PluginPhysicsFake.h"
#include "presentation/AnimManager/Skeleton.h"
#include "random_number_manager/RandomNumberManager.h"

constinit HybridPluginInfo gPluginHeadTrackingInfo("PluginHeadTracking", &PluginHeadTracking::mBaseID,
                                                   PluginHeadTracking::kKind, sizeof(PluginHeadTracking),
                                                   sizeof(HybridPluginSeed), nullptr, nullptr);

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr f32 kHalfPi = kPi / 2.0f;
constexpr f32 kDegToRad = kPi / 180.0f;
constexpr f32 kRadToDeg = 57.29578f;
constexpr f32 kTiny = 1e-12f;
constexpr cVector kZAxis(0.0f, 0.0f, 1.0f, 0.0f);

f32 Sign(f32 v) { return v >= 0.0f ? 1.0f : -1.0f; }
f32 Lerp(f32 a, f32 b, f32 t) { return a + (b - a) * t; }
f32 SCurve(f32 t) { return t * t * (3.0f - 2.0f * t); }

cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1]; }

f32 FRand() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand() : 0.0f;
}
f32 FRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

template <typename T>
T* PluginOf(const Hybrid* entity, u32 kind) {
    return entity != nullptr ? static_cast<T*>(gHybridManager.GetpPlugin(entity, kind)) : nullptr;
}

// `v` on the frame's axes (the axes are taken as orthonormal).
cVector OnAxes(const cMatrix& frame, const cVector& v) {
    return cVector(v % frame.xa, v % frame.ya, v % frame.za, 0.0f);
}

// Yaw and pitch of a direction given on the frame's axes; false, leaving both alone, for a zero one.
bool YawPitch(const cVector& local, f32& yaw, f32& pitch) {
    const f32 lengthSquared = local.SquaredLength();
    if (!(lengthSquared > kTiny)) {
        return false;
    }
    const f32 length = std::sqrt(lengthSquared);
    yaw = std::atan2(local.x, local.z);
    pitch = std::asin(std::clamp(local.y / length, -1.0f, 1.0f));
    return true;
}

bool YawPitchIn(const cMatrix& frame, const cVector& direction, f32& yaw, f32& pitch) {
    return YawPitch(OnAxes(frame, direction), yaw, pitch);
}

cVector Spherical(f32 r, f32 pitch, f32 yaw) {
    cVector out;
    PaHIKSphericalToCartesian_HP(cVector(r, pitch, yaw, 0.0f), out);
    return out;
}

// Spherical interpolation of two unit directions; parallel ones give `a`'s side of the blend.
cVector SlerpDirection(const cVector& a, const cVector& b, f32 t) {
    const f32 c = std::clamp(a % b, -1.0f, 1.0f);
    const f32 angle = std::acos(c);
    const f32 s = std::sin(angle);
    if (s < 1e-5f) {
        cVector v = a * (1.0f - t) + b * t;
        const f32 length = v.Length();
        return length > 1e-6f ? v / length : a;
    }
    return a * (std::sin((1.0f - t) * angle) / s) + b * (std::sin(t * angle) / s);
}

// Rotates `m` about its own axis by `angle` (a rotation of the frame's local space).
void RotateLocal(cMatrix& m, void (cMatrix::*build)(float), f32 angle) {
    cMatrix r;
    (r.*build)(angle);
    const cVector position = m.wa;
    m.Mul(r, m);
    m.wa = position;
}

f32 WrapDegrees(f32 d) {
    while (d > 180.0f) {
        d -= 360.0f;
    }
    while (d < -180.0f) {
        d += 360.0f;
    }
    return d;
}

// Pitch, yaw and roll of a frame relative to another: yaw and pitch of its z axis, roll of its x axis
// about that z axis.
cVector RelativeAngles(const cMatrix& frame, const cMatrix& reference) {
    f32 yaw = 0.0f;
    f32 pitch = 0.0f;
    YawPitchIn(reference, frame.za, yaw, pitch);
    cMatrix upright;
    PaMatrixLookDir(cVector(0.0f, 0.0f, 0.0f), OnAxes(reference, frame.za), cVector(0.0f, 1.0f, 0.0f), upright);
    const cVector x = OnAxes(reference, frame.xa);
    const f32 roll = std::atan2(x % upright.ya, x % upright.xa);
    return cVector(pitch, yaw, roll, 0.0f);
}

const cMatrix kIdentity(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                        cVector(0.0f, 0.0f, 0.0f, 1.0f));

constexpr const char* kBoneNames[6] = {"root", "spine_03", "neck", "head", "lt_eye", "rt_eye"};

}  // namespace

void PaHIKSphericalToCartesian_HP(const cVector& spherical, cVector& out) {
    const f32 r = spherical.x;
    const f32 pitch = spherical.y;
    const f32 yaw = spherical.z;
    out = cVector(r * std::cos(pitch) * std::sin(yaw), r * std::sin(pitch), r * std::cos(pitch) * std::cos(yaw), 0.0f);
}

void PaMatrixLookDir(const cVector& position, const cVector& direction, const cVector& up, cMatrix& out) {
    cVector z = direction;
    z.w = 0.0f;
    const f32 zLength = z.Length();
    z = zLength > 1e-6f ? z / zLength : kZAxis;
    cVector x = up * z;
    if (x.SquaredLength() < 1e-10f) {
        x = (std::fabs(z.z) < 0.9f ? kZAxis : cVector(1.0f, 0.0f, 0.0f)) * z;
    }
    x = x / x.Length();
    out.xa = x;
    out.ya = z * x;
    out.za = z;
    out.wa = cVector(position.x, position.y, position.z, 1.0f);
}

// [SECTION] State

void PluginHeadTracking::Init(HybridPluginSeed*) {
    m_PreviousHeadRoll = 0.0f;
    m_CurrentAttitude = ATT_NORMAL;
    m_ThingsLookedAtIndex = -1;
    m_Enabled = TRACKING_ENABLED;
    m_pAgent = PluginOf<HybridPlugin>(mpHybrid, ePLUGIN_AGENT);
    m_pAnimate = PluginOf<PluginAnimate>(mpHybrid, ePLUGIN_ANIMATE);
    m_StickInput = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_ChestEnabled = m_PendingEnabled = m_AllowGlanceAwayFromPrimary = m_RandomTargetsEnabled = true;
    m_RandomTargetIsStickDirection = m_ChestDisabledByUser = m_UserPrimaryTarget = m_PrimaryTargetIsPersistent = false;
    m_DisabledByAnim = m_DisabledByCulling = m_WideFieldOfView = m_Excited = m_AllowAnimMovement = false;
    m_AnimHeadMovementBlend = m_AnimChestMovementBlend = 0.0f;
    m_ReleasePrimaryTargetTime = 0;
    m_PrevDirWSChest = m_PrevDirMSChest = m_PrevDirWSHead = m_PrevDirMSHead = kZAxis;
    m_LHandIndex = m_RHandIndex = -1;
    m_UserEyeYawOffset = m_UserEyePitchOffset = 0.0f;
    m_UserEyeEndTime = cTime(0);
    m_EyeTargetEndTime = cTime(0);
    SetRandomTarget(cVector(0.0f, 0.0f, 0.0f, 0.0f));
}

void PluginHeadTracking::Enable(bool enable, DisableSpeed speed) {
    if (!m_DisabledByAnim) {
        if (!enable) {
            if (m_Enabled != TRACKING_DISABLED && !IsSwitchingOff(m_Enabled)) {
                SwitchToNoTarget();
                m_Enabled = speed == DISABLE_SPEED_FAST      ? TRACKING_SWITCH_OFF_FAST
                            : speed == DISABLE_SPEED_INSTANT ? TRACKING_DISABLED
                                                             : TRACKING_SWITCH_OFF;
            }
        } else if (m_Enabled == TRACKING_DISABLED) {
            m_Enabled = TRACKING_SWITCH_ON;
        } else if (IsSwitchingOff(m_Enabled)) {
            m_Enabled = TRACKING_ENABLED;
        }
    }
    m_PendingEnabled = enable;
}

void PluginHeadTracking::DisabledByAnim(DisableSpeed speed) {
    if (m_DisabledByAnim) {
        return;
    }
    const bool pending = m_PendingEnabled;
    m_DisabledByCulling = false;
    Enable(false, speed);
    m_DisabledByAnim = true;
    m_PendingEnabled = pending;
}

void PluginHeadTracking::EnabledByAnim() {
    m_DisabledByAnim = false;
    if (!m_DisabledByCulling) {
        Enable(m_PendingEnabled, DISABLE_SPEED_NORMAL);
    }
}

void PluginHeadTracking::DisabledByCulling() {
    if (m_DisabledByAnim || m_DisabledByCulling || m_Enabled == TRACKING_DISABLED || IsSwitchingOff(m_Enabled)) {
        return;
    }
    const bool pending = m_PendingEnabled;
    Enable(false, DISABLE_SPEED_NORMAL);
    m_DisabledByCulling = true;
    m_PendingEnabled = pending;
}

void PluginHeadTracking::EnabledByCulling() {
    if (m_DisabledByCulling && !m_DisabledByAnim) {
        m_DisabledByCulling = false;
        Enable(m_PendingEnabled, DISABLE_SPEED_NORMAL);
    }
}

void PluginHeadTracking::Reset() {
    m_GlobalData = PaGlobalData{};
    if (!IsSwitchingOff(m_Enabled)) {
        m_Enabled = TRACKING_SWITCH_ON;
    }
    m_PreviousHeadRoll = 0.0f;
    m_ReleasePrimaryTargetTime = 0;
    m_RandomTargetIsStickDirection = m_UserPrimaryTarget = m_PrimaryTargetIsPersistent = false;
    m_ChestEnabled = !m_ChestDisabledByUser;
    m_PrevDirWSChest = m_PrevDirMSChest = m_PrevDirWSHead = m_PrevDirMSHead = kZAxis;
    for (LookedAtThing& thing : m_ThingsLookedAt) {
        thing = LookedAtThing{};
    }
    m_ThingsLookedAtIndex = -1;
    ClearTargets();
    SetRandomTarget(cVector(0.0f, 0.0f, 0.0f, 0.0f));
}

void PluginHeadTracking::SetUpHeadTracker() {
    if (m_pAnimate == nullptr || m_pAgent == nullptr) {
        return;
    }
    auto lookUp = [this](const char* name) {
        PluginAnimate::BoneIdentifier id;
        return m_pAnimate->GetBoneIdFromName(name, id) ? id.m_Index : -1;
    };
    for (s32 n = 0; n < 6; ++n) {
        m_BoneData[n].m_Index = lookUp(kBoneNames[n]);
    }
    m_LHandIndex = lookUp("lt_wrist02");
    m_RHandIndex = lookUp("rt_wrist02");
}

// [SECTION] Targets

PaTargetData* PluginHeadTracking::GetCurrentTarget() {
    const s32 glance = m_GlobalData.GlanceTargetUniqueIdentifier;
    if (glance != -1) {
        if (m_PrimaryTarget.m_Active && m_PrimaryTarget.m_UniqueTargetIdentifier == glance) {
            return &m_PrimaryTarget;
        }
        if (m_RandomTarget.m_Active && m_RandomTarget.m_UniqueTargetIdentifier == glance) {
            return &m_RandomTarget;
        }
        return m_Target.m_UniqueTargetIdentifier == glance ? &m_Target : nullptr;
    }
    if (m_PrimaryTarget.m_Active) {
        return &m_PrimaryTarget;
    }
    const s32 current = m_GlobalData.CurrentTargetUniqueIdentifier;
    if (current == -1) {
        return nullptr;
    }
    if (m_RandomTarget.m_Active && m_RandomTarget.m_UniqueTargetIdentifier == current) {
        return &m_RandomTarget;
    }
    return m_Target.m_UniqueTargetIdentifier == current ? &m_Target : nullptr;
}

void PluginHeadTracking::ClearTargets() {
    m_GlobalData.CurrentTargetUniqueIdentifier = -1;
    m_GlobalData.GlanceTargetUniqueIdentifier = -1;
    m_PrimaryTarget.m_Active = false;
    m_ReleasePrimaryTargetTime = 0;
}

void PluginHeadTracking::SetRandomTarget(const cVector& position) {
    PaTargetData& target = m_RandomTarget;
    target.m_Hybrid.UnRegister();
    target.m_Position = position;
    target.m_Interest = 10.0f;
    target.m_LookatTime = FRand(0.2f, 2.0f);
    target.m_TransitionSpeed = kUrgencyTable[0][0];
    target.m_ReachOverride = target.m_HeadLagOverride = target.m_Dreamyness = 0.0f;
    target.m_HeadToleranceOverride = target.m_ChestToleranceOverride = 0.0f;
    target.m_Active = true;
    target.m_UniqueTargetIdentifier = sTargetId++;
}

const cMatrix& PluginHeadTracking::EntityMatrix() const { return mpHybrid != nullptr ? mpHybrid->mPosition : kIdentity; }

cVector PluginHeadTracking::ToModelSpace(const cVector& world) const { return EntityMatrix().Invert4x3().Apply(world); }

cVector PluginHeadTracking::TargetPoint(const PaTargetData& target) const {
    if (const Hybrid* entity = target.m_Hybrid.GetpHybrid()) {
        return entity->mPosition.wa;
    }
    return target.m_Position;
}

bool PluginHeadTracking::IsCurrent(const PaTargetData* target) const {
    return target != nullptr && target->m_UniqueTargetIdentifier != -1 &&
           (target->m_UniqueTargetIdentifier == m_GlobalData.CurrentTargetUniqueIdentifier ||
            target->m_UniqueTargetIdentifier == m_GlobalData.GlanceTargetUniqueIdentifier);
}

void PluginHeadTracking::SwitchToThisTarget(PaTargetData* target, bool glance) {
    if (target == nullptr) {
        return;
    }
    if (PaTargetData* current = GetCurrentTarget(); current != nullptr && current->m_Hybrid.IsBound()) {
        const u32 hash = current->m_Hybrid.GetpHybrid()->mEntityNameHash;
        const s32 now = static_cast<s32>(m_GlobalData.CurrentTime);
        bool known = false;
        for (LookedAtThing& thing : m_ThingsLookedAt) {
            if (m_ThingsLookedAtIndex >= 0 && thing.m_EntityNameHash == hash) {
                thing.m_LastLookAtTime = now;
                known = true;
            }
        }
        if (!known) {
            m_ThingsLookedAtIndex = (m_ThingsLookedAtIndex + 1) % 3;
            m_ThingsLookedAt[m_ThingsLookedAtIndex] = {hash, now};
        }
    }
    (glance ? m_GlobalData.GlanceTargetUniqueIdentifier : m_GlobalData.CurrentTargetUniqueIdentifier) =
        target->m_UniqueTargetIdentifier;
    m_GlobalData.PrevTargetPos = m_GlobalData.NextTargetPos;
    m_GlobalData.AnimatedHeadMaxYawClamp = m_GlobalData.AnimatedSpineMaxYawClamp = 0.0f;
    m_GlobalData.AnimatedHeadMaxRollClamp = m_GlobalData.AnimatedSpineMaxRollClamp = 0.0f;
    cVector to = TargetPoint(*target) - EntityMatrix().wa;
    f32 angle = 0.0f;
    const f32 lengths = std::sqrt(to.SquaredLength() * m_PrevDirWSHead.SquaredLength());
    if (lengths > 1e-6f) {
        angle = std::acos(std::clamp((to % m_PrevDirWSHead) / lengths, -1.0f, 1.0f));
    }
    m_GlobalData.BetweenTargetsSpeed = 0.9f * angle / kHalfPi + 0.1f;
    if (target->m_TransitionSpeed != 0.0f) {
        m_GlobalData.BetweenTargetsSpeed *= target->m_TransitionSpeed;
    }
    sSwitchTargetAngle = angle;
}

void PluginHeadTracking::SwitchToNoTarget() {
    m_PrimaryTarget.m_Active = false;
    m_ReleasePrimaryTargetTime = 0;
    m_GlobalData.CurrentTargetUniqueIdentifier = m_GlobalData.GlanceTargetUniqueIdentifier = -1;
    m_GlobalData.AnimatedHeadMaxYawClamp = m_GlobalData.AnimatedSpineMaxYawClamp = 0.0f;
    m_GlobalData.AnimatedHeadMaxRollClamp = m_GlobalData.AnimatedSpineMaxRollClamp = 0.0f;
    m_GlobalData.LastNoTargetsTime = m_GlobalData.CurrentTime;
    m_GlobalData.BetweenTargetsSpeed = 0.8f;
}

void PluginHeadTracking::CalcMaxAngles(f32& maxYaw, f32& maxPitch) const {
    const f32 s = std::min(sCurrentSpeed, 5.0f);
    const f32 f = (5.0f - s) / 5.0f;
    f32 yaw = 30.0f + f * (m_AttitudeData.HorizontalAngle - 30.0f);
    f32 pitch = 30.0f + f * (m_AttitudeData.VerticalUpperAngle - 30.0f);
    if (m_WideFieldOfView) {
        yaw += 60.0f;
        pitch += 60.0f;
    }
    maxYaw = yaw * kDegToRad;
    maxPitch = pitch * kDegToRad;
}

bool PluginHeadTracking::TargetInclusionTest(const cVector& point, const cMatrix& matrix, f32 maxYaw, f32 maxPitchUp,
                                             f32 maxPitchDown, f32* angle) {
    f32 yaw = 0.0f;
    f32 pitch = 0.0f;
    YawPitchIn(matrix, point - matrix.wa, yaw, pitch);
    if (angle != nullptr) {
        *angle = std::max(std::fabs(yaw), std::fabs(pitch));
    }
    return std::fabs(yaw) < maxYaw && pitch > -maxPitchDown && pitch < maxPitchUp;
}

bool PluginHeadTracking::ViewTest(const PaTargetData& target, const cMatrix& frame, f32 bonus, f32* angle) const {
    f32 maxYaw = 0.0f;
    f32 maxPitch = 0.0f;
    CalcMaxAngles(maxYaw, maxPitch);
    return TargetInclusionTest(ToModelSpace(TargetPoint(target)), frame, maxYaw + bonus, maxPitch + bonus, maxPitch + bonus,
                               angle);
}

u32 PluginHeadTracking::HoldTimeMs(const PaTargetData& pick) const {
    const f32 standard = GetHeadGlanceValue(m_CurrentAttitude, 16);
    const f32 seconds = pick.m_LookatTime != 0.0f ? pick.m_LookatTime : FRand(0.7f * standard, 1.3f * standard);
    return static_cast<u32>(std::lround(seconds * 1000.0f));
}

bool PluginHeadTracking::ProcessTarget() {
    PaGlobalData& g = m_GlobalData;
    if (!m_UserPrimaryTarget) {
        m_PrimaryTarget.m_Active = false;
    }
    const bool primaryActive = m_PrimaryTarget.m_Active;
    if (!primaryActive) {
        m_AllowGlanceAwayFromPrimary = false;
        m_PrimaryTargetIsPersistent = false;
    }
    bool timedOut = g.TargetTimeOut < g.CurrentTime && !primaryActive;
    PaTargetData* current = GetCurrentTarget();
    if (primaryActive && g.CurrentTargetUniqueIdentifier != m_PrimaryTarget.m_UniqueTargetIdentifier) {
        SwitchToThisTarget(&m_PrimaryTarget, false);
    } else if (primaryActive && m_AllowGlanceAwayFromPrimary) {
        ChooseGlanceAwayTarget();
    } else if (g.GlanceTargetUniqueIdentifier != -1) {
        g.GlanceTargetUniqueIdentifier = -1;
        timedOut = true;
    }

    const cMatrix& chest = m_BoneData[BONE_CHEST].m_pMatrix != nullptr ? *m_BoneData[BONE_CHEST].m_pMatrix : kIdentity;
    const f32 bonus = 20.0f * kDegToRad;
    bool forced = false;
    bool paused = false;
    if (!m_RandomTargetIsStickDirection && current != nullptr && !ViewTest(*current, chest, bonus, nullptr) &&
        !(primaryActive && m_PrimaryTargetIsPersistent)) {
        timedOut = forced = true;
        if (sCurrentSpeed > 1.0f) {
            g.MsToEndNoTargets = static_cast<u32>(500.0f * sCurrentSpeed);
            SwitchToNoTarget();
            paused = true;
        }
    }
    if (!paused) {
        LookAlongStickDirection();
    }

    bool switched = false;
    const bool currentIsRandom = current == &m_RandomTarget;
    if (!m_RandomTargetIsStickDirection && g.GlanceTargetUniqueIdentifier == -1 && (timedOut || currentIsRandom) &&
        g.CurrentTime - g.LastNoTargetsTime >= g.MsToEndNoTargets) {
        if (PaTargetData* rated = primaryActive ? &m_PrimaryTarget : current) {
            UpdateTargetInterest(*rated);
        }
        f32 threshold = current == nullptr || forced ? 0.0f : 1.5f * current->m_Interest;
        PaTargetData* candidates[kMaxCandidates + 1];
        s32 count = 0;
        for (s32 n = 0; n < m_NumCandidates; ++n) {
            PaTargetData& candidate = m_Candidates[n];
            if (candidate.m_Active && &candidate != current && ViewTest(candidate, chest, 0.0f, nullptr)) {
                candidates[count++] = &candidate;
            }
        }
        if (m_RandomTargetsEnabled && (!currentIsRandom || timedOut)) {
            candidates[count++] = &m_RandomTarget;
        }
        if (currentIsRandom) {
            threshold = 0.0f;
        }
        f32 total = 0.0f;
        for (s32 n = 0; n < count; ++n) {
            total += candidates[n]->m_Interest;
        }
        if (total > 0.0f) {
            const f32 r = FRand();
            PaTargetData* pick = candidates[count - 1];
            f32 running = 0.0f;
            for (s32 n = 0; n < count - 1; ++n) {
                running += candidates[n]->m_Interest / total;
                if (r < running) {
                    pick = candidates[n];
                    break;
                }
            }
            if (current == nullptr || pick->m_Interest > threshold) {
                const s32 currentId = current != nullptr ? current->m_UniqueTargetIdentifier : -1;
                if (pick == &m_RandomTarget) {
                    GenerateNewRandomTarget();
                }
                switched = current == nullptr || pick->m_UniqueTargetIdentifier != currentId;
                const u32 hold = HoldTimeMs(*pick);
                SwitchToThisTarget(pick, false);
                g.TargetTimeOut = g.CurrentTime + 400u + hold;
                if (pick != &m_RandomTarget) {
                    if (Hybrid* entity = pick->m_Hybrid.GetpHybrid()) {
                        s32 urgency = 1;
                        pick->m_Interest = CalculateInterest(entity, urgency, false, 0.0f);
                    }
                    if (pick != &m_Target) {
                        m_Target = *pick;
                    }
                }
            }
        }
    }
    if (PaTargetData* now = GetCurrentTarget()) {
        g.NextTargetPos = TargetPoint(*now);
    }
    return switched;
}

void PluginHeadTracking::GenerateNewRandomTarget() {
    cMatrix look;
    cVector angles(0.0f, 0.0f, 0.0f, 0.0f);
    CalcCurrentHeadLook(look, &angles);
    f32 yawOffset = 0.0f;
    for (s32 n = 0; n < 10; ++n) {
        yawOffset += FRand(-60.0f * kDegToRad, 60.0f * kDegToRad);
    }
    yawOffset /= 10.0f;
    f32 pitchOffset = 0.0f;
    for (s32 n = 0; n < 14; ++n) {
        pitchOffset += FRand(-45.0f * kDegToRad, 45.0f * kDegToRad);
    }
    pitchOffset /= 14.0f;
    if (PaTargetData* current = GetCurrentTarget(); current != nullptr && IsACharacter(current->m_Hybrid.GetpHybrid()) &&
                                                    std::fabs(yawOffset) < 10.0f * kDegToRad) {
        yawOffset += 10.0f * kDegToRad * Sign(yawOffset);
    }
    f32 maxYaw = 0.0f;
    f32 maxPitch = 0.0f;
    CalcMaxAngles(maxYaw, maxPitch);
    const f32 pitch = std::clamp(angles.y + pitchOffset, -std::min(maxPitch, 10.0f * kDegToRad), std::min(maxPitch, 25.0f * kDegToRad));
    const f32 yaw = std::clamp(angles.z + yawOffset, -maxYaw, maxYaw);
    const cVector point = look.Apply(Spherical(5.0f, pitch - angles.y, yaw - angles.z));
    SetRandomTarget(EntityMatrix().Apply(point));
}

void PluginHeadTracking::CalcCurrentHeadLook(cMatrix& M, cVector* angles) {
    const cMatrix* head = m_BoneData[BONE_HEAD].m_pMatrix;
    M = head != nullptr ? *head : kIdentity;
    if (angles != nullptr) {
        *angles = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const PaTargetData* current = GetCurrentTarget();
    if (current == nullptr) {
        return;
    }
    const cVector d = ToModelSpace(TargetPoint(*current)) - M.wa;
    if (angles != nullptr) {
        f32 yaw = 0.0f;
        f32 pitch = 0.0f;
        YawPitch(d, yaw, pitch);
        *angles = cVector(d.Length(), pitch, yaw, 0.0f);
    }
    PaMatrixLookDir(M.wa, d, cVector(0.0f, 1.0f, 0.0f), M);
}

void PluginHeadTracking::ChooseGlanceAwayTarget() {
    PaGlobalData& g = m_GlobalData;
    if (g.CurrentTime - g.LastGlanceTime <= g.MsToNextGlance) {
        return;
    }
    const bool held = g.GlanceTargetUniqueIdentifier != -1;
    f32 chance = GetHeadGlanceValue(m_CurrentAttitude, 2);
    if (held) {
        chance *= GetHeadGlanceValue(m_CurrentAttitude, 15);
    }
    const f32 r = FRand();
    if (r >= chance || g.IsMoving) {
        if (held) {
            g.GlanceTargetUniqueIdentifier = -1;
            SwitchToThisTarget(GetCurrentTarget(), false);
        }
        g.LastGlanceTime = g.CurrentTime;
        g.MsToNextGlance = static_cast<u32>(Rand(500, 2000));
        return;
    }
    cMatrix look;
    CalcCurrentHeadLook(look, nullptr);
    PaTargetData* current = GetCurrentTarget();
    PaTargetData* candidates[kMaxCandidates];
    s32 count = 0;
    const f32 limitYaw = GetHeadGlanceValue(m_CurrentAttitude, 5) * kDegToRad;
    const f32 limitPitch = GetHeadGlanceValue(m_CurrentAttitude, 6) * kDegToRad;
    for (s32 n = 0; n < m_NumCandidates; ++n) {
        PaTargetData& candidate = m_Candidates[n];
        if (candidate.m_Active && &candidate != current &&
            TargetInclusionTest(ToModelSpace(TargetPoint(candidate)), look, limitYaw, limitPitch, limitPitch, nullptr)) {
            candidates[count++] = &candidate;
        }
    }
    const s32 k = Rand(0, count + 1);
    if (k < count) {
        g.GlanceTargetUniqueIdentifier = candidates[k]->m_UniqueTargetIdentifier;
    } else {
        const f32 chanceLeft = GetHeadGlanceValue(m_CurrentAttitude, 4);
        const f32 yawDeg = FRand(GetHeadGlanceValue(m_CurrentAttitude, 7), GetHeadGlanceValue(m_CurrentAttitude, 8));
        const f32 yaw = (FRand() < chanceLeft ? yawDeg : -yawDeg) * kDegToRad;
        const f32 pitchDeg = FRand(GetHeadGlanceValue(m_CurrentAttitude, 9), GetHeadGlanceValue(m_CurrentAttitude, 10));
        const f32 pitch = ((FRand() < GetHeadGlanceValue(m_CurrentAttitude, 3) ? pitchDeg : -pitchDeg) +
                           GetHeadGlanceValue(m_CurrentAttitude, 0)) *
                          kDegToRad;
        if (current != nullptr) {
            const f32 dreamyness = current->m_Dreamyness;
            SetRandomTarget(EntityMatrix().Apply(look.Apply(Spherical(1.0f, pitch, yaw))));
            m_RandomTarget.m_Interest = 1.0f;
            m_RandomTarget.m_LookatTime = 0.0f;
            m_RandomTarget.m_TransitionSpeed = 0.0f;
            m_RandomTarget.m_HeadToleranceOverride = 15.0f * kDegToRad;
            m_RandomTarget.m_ChestToleranceOverride = 40.0f * kDegToRad;
            m_RandomTarget.m_Dreamyness =
                std::clamp(dreamyness + 0.4f * ((std::fabs(yawDeg) - 3.0f) / 7.0f) + 0.1f, -1.0f, 1.0f);
            SwitchToThisTarget(&m_RandomTarget, true);
        }
    }
    g.LastGlanceTime = g.CurrentTime;
    g.MsToNextGlance = static_cast<u32>(Rand(300, 750));
}

void PluginHeadTracking::ProcessEyeGlance() {
    PaGlobalData& g = m_GlobalData;
    if (g.CurrentTime - g.LastEyeGlanceTime <= g.MsToNextEyeGlance) {
        return;
    }
    f32 chance = GetEyeGlanceValue(m_CurrentAttitude, 0);
    if (g.EyePitchOffset != 0.0f || g.EyeYawOffset != 0.0f) {
        chance *= GetEyeGlanceValue(m_CurrentAttitude, 11);
    }
    g.LastEyeGlanceTime = g.CurrentTime;
    if (FRand() < chance) {
        g.MsToNextEyeGlance = static_cast<u32>(Rand(300, 750));
        const f32 chanceUp = GetEyeGlanceValue(m_CurrentAttitude, 1);
        const f32 pitch = FRand(GetEyeGlanceValue(m_CurrentAttitude, 3), GetEyeGlanceValue(m_CurrentAttitude, 4));
        g.EyePitchOffset = pitch * kDegToRad * Sign(FRand(chanceUp - 1.0f, chanceUp));
        const f32 chanceLeft = GetEyeGlanceValue(m_CurrentAttitude, 2);
        const f32 yaw = FRand(GetEyeGlanceValue(m_CurrentAttitude, 5), GetEyeGlanceValue(m_CurrentAttitude, 6));
        g.EyeYawOffset = yaw * kDegToRad * (FRand() < chanceLeft ? 1.0f : -1.0f);
    } else {
        g.MsToNextEyeGlance = static_cast<u32>(Rand(500, 2000));
        g.EyePitchOffset = g.EyeYawOffset = 0.0f;
    }
}

f32 PluginHeadTracking::CalculateInterest(Hybrid* entity, s32& urgency, bool fast, f32 threshold) {
    urgency = 1;
    f32 interest = 0.0f;
    if (entity == nullptr) {
        return 0.0f;
    }
    if (gHybridManager.GetpPlugin(entity, ePLUGIN_STATE_MANAGER) != nullptr) {
        interest = 10.0f;
        urgency += 1;
    }
    if (IsAGhostCharacter(entity)) {
        interest += 80.0f;
        urgency += 4;
    } else if (IsACharacter(entity)) {
        interest = 20.0f;
    }
    if (const auto* nonCombat = PluginOf<PluginNonCombat>(entity, ePLUGIN_NON_COMBAT);
        nonCombat != nullptr && nonCombat->m_CurrentReaction != NonCombatReactions::NONE) {
        interest += 80.0f;
        urgency += 4;
    }
    if (const auto* physics = PluginOf<PluginPhysics>(entity, ePLUGIN_PHYSICS)) {
        cVector velocity;
        physics->GetLinearVelocityRaw(velocity);
        const f32 speed = velocity.Length();
        if (speed > 1.0f) {
            interest += 5.0f * speed;
            urgency += speed > 4.0f ? 3 : 2;
            fast = fast || speed > 4.0f;
        }
    }
    if (!(interest + 0.8f * interest > threshold)) {
        return 0.0f;
    }
    const f32 distance = (entity->mPosition.wa - EntityMatrix().wa).Length();
    interest += (interest / 10.0f) * (8.0f - std::min(distance, 8.0f));
    if (!fast) {
        for (const LookedAtThing& thing : m_ThingsLookedAt) {
            if (m_ThingsLookedAtIndex >= 0 && thing.m_EntityNameHash == entity->mEntityNameHash) {
                const s32 t = std::clamp(static_cast<s32>(m_GlobalData.CurrentTime) - thing.m_LastLookAtTime, 500, 30000);
                interest *= static_cast<f32>(t - 500) / 29500.0f;
                break;
            }
        }
    }
    return interest;
}

void PluginHeadTracking::UpdateTargetInterest(PaTargetData& target) {
    if (&target == &m_RandomTarget) {
        return;
    }
    const cMatrix& chest = m_BoneData[BONE_CHEST].m_pMatrix != nullptr ? *m_BoneData[BONE_CHEST].m_pMatrix : kIdentity;
    if (!ViewTest(target, chest, 0.0f, nullptr)) {
        target.m_Interest = 0.0f;
    }
    Hybrid* entity = target.m_Hybrid.GetpHybrid();
    if (entity != nullptr) {
        s32 urgency = 1;
        target.m_Interest = std::min(target.m_Interest, CalculateInterest(entity, urgency, false, 0.0f));
    }
    const f32 loss = m_Excited ? 5.0f : (entity != nullptr && IsACharacter(entity) ? 1.5f : 0.8f);
    target.m_Interest = std::max(target.m_Interest - loss, 0.0f);
}

void PluginHeadTracking::LookAlongStickDirection() {
    m_RandomTargetIsStickDirection = false;
    UpdateStickDirectionTarget();
}

void PluginHeadTracking::UpdateStickDirectionTarget() {
    if (!m_RandomTargetIsStickDirection) {
        return;
    }
    const cMatrix& entity = EntityMatrix();
    cVector stick = m_StickInput;
    const f32 length = stick.Length();
    if (length < 1e-6f) {
        return;
    }
    stick = stick / length;
    cVector point = entity.wa + cVector(0.0f, 1.0f, 0.0f);
    if (stick % entity.za < -0.7071f) {
        cVector back = -stick - entity.za;
        const f32 backLength = back.Length();
        point = point + (backLength > 1e-6f ? back / backLength : -entity.za) * 50.0f;
    } else {
        point = point + stick * 100.0f;
    }
    m_RandomTarget.m_Position = point;
}

void PluginHeadTracking::ChooseBestLookAtPosition(Hybrid* entity, const cVector& from, cVector& out) const {
    out = entity->mPosition.wa;
    if (const auto* animate = PluginOf<PluginAnimate>(entity, ePLUGIN_ANIMATE); animate != nullptr && animate->GetView() != nullptr) {
        auto world = [&](const char* name, cVector& position) {
            PluginAnimate::BoneIdentifier id;
            if (!animate->GetBoneIdFromName(name, id)) {
                return false;
            }
            cMatrix bone;
            animate->GetRootToBoneMatrixById(id, bone);
            position = entity->mPosition.Apply(bone.wa);
            return true;
        };
        cVector head;
        if (world("focus", out)) {
            return;
        }
        if (world("head", head)) {
            cVector eye;
            head.y = world("lt_eye", eye) ? eye.y : head.y + 0.07f;
            cVector toward(from.x - head.x, 0.0f, from.z - head.z);
            const f32 length = toward.Length();
            out = length > 1e-6f ? head + toward * (0.2f / length) : head;
            return;
        }
        if (world("head_joint", out)) {
            return;
        }
        out = entity->mPosition.wa;
        return;
    }
    ObjectSize* body = PluginOf<PluginPhysics>(entity, ePLUGIN_PHYSICS);
    if (body == nullptr) {
        body = PluginOf<PluginPhysicsFake>(entity, ePLUGIN_PHYSICS_FAKE);
    }
    if (body == nullptr) {
        return;
    }
    cVector size;
    cVector centre;
    body->GetObjectSize(size, centre);
    const f32 bottom = centre.y - 0.5f * size.y;
    const f32 top = centre.y + 0.5f * size.y;
    f32 height = centre.y;
    if (from.y > bottom && from.y < top) {
        height = from.y;
    } else {
        const f32 heights[3] = {bottom, centre.y, top};
        for (f32 h : heights) {
            if (std::fabs(from.y - h) < std::fabs(from.y - height)) {
                height = h;
            }
        }
    }
    out = cVector(centre.x, height, centre.z, 1.0f);
}

f32 PluginHeadTracking::GetEyeGlanceValue(HeadGlanceAttitude, s32 index) {
    constexpr f32 kValues[12] = {0.8f, 0.2f, 0.5f, 1.0f, 3.0f, 1.0f, 5.0f, 2000.0f, 500.0f, 750.0f, 300.0f, 0.4f};
    return index >= 0 && index < 12 ? kValues[index] : 0.0f;
}

f32 PluginHeadTracking::GetHeadGlanceValue(HeadGlanceAttitude attitude, s32 index) {
    constexpr f32 kValues[17] = {0.0f, 0.5f, 0.3f, 0.5f, 0.5f,    10.0f,  10.0f, 3.0f, 7.0f,
                                 3.0f, 7.0f, 2000.0f, 500.0f, 750.0f, 300.0f, 0.4f, 8.0f};
    return attitude == ATT_NORMAL && index >= 0 && index < 17 ? kValues[index] : 0.0f;
}

// [SECTION] The skeleton pass

void PluginHeadTracking::Update(Skeleton& skeleton) {
    if (m_Enabled == TRACKING_DISABLED) {
        return;
    }
    if (m_BoneData[BONE_HEAD].m_Index == -1) {
        SetUpHeadTracker();
        return;
    }
    cMatrix bones[6];
    const s32 count = m_BoneData[BONE_LT_EYE].m_Index >= 0 ? 6 : 4;
    for (s32 n = 0; n < count; ++n) {
        bones[n] = skeleton.GetBoneModelSpace(m_BoneData[n].m_Index);
        m_BoneData[n].m_pMatrix = &bones[n];
    }
    const cMatrix& entity = EntityMatrix();
    if (m_Enabled == TRACKING_SWITCH_ON) {
        Reset();
        m_PrevDirWSChest = entity.ApplyAxes(bones[BONE_CHEST].za);
        m_PrevDirMSChest = bones[BONE_CHEST].za;
        m_PrevDirWSHead = entity.ApplyAxes(bones[BONE_HEAD].za);
        m_PrevDirMSHead = bones[BONE_HEAD].za;
        m_Enabled = TRACKING_ENABLED;
    }
    m_GlobalData.CurrentTime = static_cast<u32>(Now().mTicks) / 3u;
    sCurrentSpeed = 0.0f;
    if (const auto* physics = PluginOf<PluginPhysics>(mpHybrid, ePLUGIN_PHYSICS)) {
        cVector velocity;
        physics->GetLinearVelocityRaw(velocity);
        sCurrentSpeed = velocity.Length();
    }
    sSwitchTargetAngle = 0.0f;

    bool changed = false;
    if (!IsSwitchingOff(m_Enabled)) {
        changed = ProcessTarget();
    }
    PaTargetData* current = GetCurrentTarget();
    if (current != nullptr && !IsSwitchingOff(m_Enabled)) {
        cVector point;
        if (Hybrid* target = current->m_Hybrid.GetpHybrid()) {
            ChooseBestLookAtPosition(target, entity.Apply(bones[BONE_HEAD].wa), point);
        } else {
            point = current->m_Position;
        }
        m_GlobalData.NextTargetPosMS = ToModelSpace(point);
        if (m_Enabled == TRACKING_NO_TARGETS) {
            m_Enabled = TRACKING_ENABLED;
        }
    } else if (current == nullptr && m_Enabled == TRACKING_ENABLED) {
        SwitchToNoTarget();
        m_Enabled = TRACKING_NO_TARGETS;
    }
    m_GlobalData.PrevTargetPosMS = ToModelSpace(m_GlobalData.PrevTargetPos);
    ProcessHeadTracking(Morwel::Clocks::Dispatcher::GetSimRate(), &bones[BONE_CHEST], &bones[BONE_HEAD]);
    if (IsSwitchingOff(m_Enabled) && !m_GlobalData.IsMoving) {
        m_Enabled = TRACKING_DISABLED;
    }
    WriteBack(skeleton, changed);
    for (BoneData& bone : m_BoneData) {
        bone.m_pMatrix = nullptr;
    }
}

void PluginHeadTracking::WriteBack(Skeleton& skeleton, bool targetChanged) {
    cMatrix& chest = *m_BoneData[BONE_CHEST].m_pMatrix;
    cMatrix& neck = *m_BoneData[BONE_NECK].m_pMatrix;
    cMatrix& head = *m_BoneData[BONE_HEAD].m_pMatrix;
    const cVector z = SlerpDirection(neck.za, head.za, kNeckShare);
    const cVector x = neck.ya * z;
    neck.za = z;
    neck.xa = x;
    neck.ya = z * x;
    neck.Normalise();
    auto withPosition = [&](cMatrix& m, s32 bone) {
        const cVector& p = skeleton.GetBoneModelSpace(bone).wa;
        m.wa = cVector(p.x, p.y, p.z, 1.0f);
    };
    if (m_ChestEnabled) {
        withPosition(chest, m_BoneData[BONE_CHEST].m_Index);
        skeleton.SetBoneModelSpace(m_BoneData[BONE_CHEST].m_Index, chest, true);
    }
    withPosition(neck, m_BoneData[BONE_NECK].m_Index);
    skeleton.SetBoneModelSpace(m_BoneData[BONE_NECK].m_Index, neck, false);
    withPosition(head, m_BoneData[BONE_HEAD].m_Index);
    skeleton.SetBoneModelSpace(m_BoneData[BONE_HEAD].m_Index, head, true);

    if (m_BoneData[BONE_LT_EYE].m_Index < 0) {
        return;
    }
    PluginLipSync* lipSync = PluginOf<PluginLipSync>(mpHybrid, ePLUGIN_LIP_SYNC);
    if (m_Enabled != TRACKING_ENABLED) {
        if (m_Enabled == TRACKING_DISABLED && lipSync != nullptr) {
            lipSync->SetEyePitch(0.0f, false);
        }
        return;
    }
    cMatrix left = skeleton.GetBoneModelSpace(m_BoneData[BONE_LT_EYE].m_Index);
    cMatrix right = skeleton.GetBoneModelSpace(m_BoneData[BONE_RT_EYE].m_Index);
    const bool blink = targetChanged && sSwitchTargetAngle > 0.7853982f;
    ProcessEyeGlance();
    const cTime now = Now();
    const bool user = now < m_UserEyeEndTime;
    if (!user && m_UserEyeEndTime != cTime(0)) {
        m_UserEyeYawOffset = m_UserEyePitchOffset = 0.0f;
        m_UserEyeEndTime = cTime(0);
    }
    Hybrid* eyeTarget = now < m_EyeTargetEndTime ? m_EyeTarget.GetpHybrid() : nullptr;
    if (!(now < m_EyeTargetEndTime) && m_EyeTargetEndTime != cTime(0)) {
        m_EyeTarget.UnRegister();
        m_EyeTargetEndTime = cTime(0);
    }
    cVector goal = m_GlobalData.NextTargetPosMS;
    if (eyeTarget != nullptr) {
        cVector world;
        ChooseBestLookAtPosition(eyeTarget, EntityMatrix().Apply(left.wa), world);
        goal = ToModelSpace(world);
    }
    f32 pitch = 0.0f;
    for (cMatrix* eye : {&left, &right}) {
        const f32 used = user ? ClampEye(eye, &head, m_UserEyeYawOffset, m_UserEyePitchOffset)
                              : ClampEye(&goal, kMaxEyeYaw, kMaxEyePitch, eye, &head);
        if (eye == &left) {
            pitch = used;
        }
    }
    right.xa = -right.xa;
    right.ya = -right.ya;
    if (lipSync != nullptr) {
        if (blink) {
            lipSync->BlinkNow(now, true);
        }
        lipSync->SetEyePitch(pitch, blink);
    }
    skeleton.SetBoneModelSpace(m_BoneData[BONE_LT_EYE].m_Index, left, true);
    skeleton.SetBoneModelSpace(m_BoneData[BONE_RT_EYE].m_Index, right, true);
}

// [SECTION] The solve

f32 PluginHeadTracking::ChooseBestTargetDir(f32 t, f32 p, f32 k) {
    if (std::fabs(t) > k) {
        return std::fabs(t) < 2.0f * k ? k * Sign(t) : t - k * Sign(t);
    }
    if (std::fabs(p) > k) {
        const f32 a = t > 0.0f ? t - k : t + k;
        const f32 b = k * Sign(p);
        return std::fabs(a - t) < std::fabs(b - t) ? a : b;
    }
    if (std::fabs(t - p) < k) {
        return p;
    }
    return p > t ? t + k : t - k;
}

bool PluginHeadTracking::ClampTracking(ClampTrackingInput& in) {
    const cMatrix& root = *in.rootAxis;
    const cMatrix& axis = *in.axis;
    const PaGlobalData& g = m_GlobalData;
    f32 currentYaw = 0.0f;
    f32 currentPitch = 0.0f;
    YawPitchIn(root, axis.za, currentYaw, currentPitch);

    const bool off = IsSwitchingOff(static_cast<EnabledState>(in.switchOff));
    f32 goalYaw = currentYaw;
    f32 goalPitch = currentPitch;
    f32 yawTolerance = in.yawTolerance;
    f32 pitchTolerance = in.pitchTolerance;
    f32 damp = in.dampAmount;
    f32 speedScale = g.BetweenTargetsSpeed;
    bool goalFromTarget = false;
    if (off) {
        yawTolerance = pitchTolerance = 0.0f;
        const bool fast = in.switchOff == TRACKING_SWITCH_OFF_FAST;
        const u32 wait = fast ? 100u : 1000u;
        const f32 ramp = fast ? 0.5f : 1.0f;
        if (fast) {
            speedScale *= 4.5f;
        }
        const u32 elapsed = g.CurrentTime - g.LastNoTargetsTime;
        if (elapsed > wait) {
            damp = Lerp(damp, 1.0f, std::min(static_cast<f32>(elapsed - wait) / 1000.0f, ramp) / ramp);
        }
    } else {
        goalFromTarget = YawPitchIn(root, *in.targetPos - axis.wa, goalYaw, goalPitch);
    }
    const f32 yawSpeed = in.maxYawDeltaDegrees * speedScale;
    const f32 pitchSpeed = in.maxPitchDeltaDegrees * speedScale;

    const bool hasPrevious = in.prevDirWS != nullptr && in.prevDirMS != nullptr;
    f32 prevYaw = currentYaw;
    f32 prevPitch = currentPitch;
    if (hasPrevious) {
        f32 wsYaw = currentYaw;
        f32 wsPitch = currentPitch;
        f32 msYaw = currentYaw;
        f32 msPitch = currentPitch;
        YawPitchIn(root, EntityMatrix().Invert4x3().ApplyAxes(*in.prevDirWS), wsYaw, wsPitch);
        YawPitchIn(root, *in.prevDirMS, msYaw, msPitch);
        prevYaw = std::fabs(wsYaw - currentYaw) <= std::fabs(msYaw - currentYaw) ? wsYaw : msYaw;
        prevPitch = std::fabs(wsPitch - currentPitch) <= std::fabs(msPitch - currentPitch) ? wsPitch : msPitch;
        if (!off) {
            prevYaw = std::clamp(prevYaw, in.maxYawAngle[0], in.maxYawAngle[1]);
            prevPitch = std::clamp(prevPitch, in.maxPitchAngle[0], in.maxPitchAngle[1]);
        }
    }
    if (!off && !goalFromTarget) {
        // A target at the bone itself gives no direction: keep looking where it looked.
        goalYaw = prevYaw;
        goalPitch = prevPitch;
    }

    f32 bestYaw = ChooseBestTargetDir(goalYaw, prevYaw, yawTolerance);
    f32 bestPitch = ChooseBestTargetDir(goalPitch, prevPitch, pitchTolerance);
    if (!off) {
        bestYaw = std::clamp(bestYaw, in.maxYawAngle[0], in.maxYawAngle[1]);
        bestPitch = std::clamp(bestPitch, in.maxPitchAngle[0], in.maxPitchAngle[1]);
    }
    const f32 yawLimit = yawSpeed * kDegToRad * in.deltaTime;
    const f32 pitchLimit = pitchSpeed * kDegToRad * in.deltaTime;
    const f32 newYaw = prevYaw + std::clamp((bestYaw - prevYaw) * damp, -yawLimit, yawLimit);
    const f32 newPitch = prevPitch + std::clamp((bestPitch - prevPitch) * damp, -pitchLimit, pitchLimit);
    const bool reached =
        !hasPrevious || (std::fabs(bestYaw - prevYaw) < 0.05f && std::fabs(bestPitch - prevPitch) < 0.05f);

    const cVector direction = root.ApplyAxes(Spherical(1.0f, newPitch, newYaw));
    if (hasPrevious) {
        *in.prevDirMS = direction;
        *in.prevDirWS = EntityMatrix().ApplyAxes(direction);
    }
    cMatrix& out = *in.outLookAt;
    PaMatrixLookDir(axis.wa, direction, *in.inUpAxis, out);
    if (in.reach < 1.0f) {
        cQuat from;
        cQuat to;
        from.FromMatrix(axis);
        to.FromMatrix(out);
        cQuat blend;
        blend.Slerp(from, to, in.reach);
        const f32 norm = std::sqrt(blend.x * blend.x + blend.y * blend.y + blend.z * blend.z + blend.w * blend.w);
        if (norm > 1e-6f) {
            blend.Set(blend.x / norm, blend.y / norm, blend.z / norm, blend.w / norm);
        }
        const cVector position = out.wa;
        blend.ToMatrix(out);
        out.wa = position;
    }
    if (in.pitchOffset != 0.0f) {
        RotateLocal(out, &cMatrix::BuildRotateX, in.pitchOffset);
    }
    if (in.yawOffset != 0.0f) {
        RotateLocal(out, &cMatrix::BuildRotateY, in.yawOffset);
    }

    const f32 dt = in.deltaTime;
    const PaAttitudeData& a = m_AttitudeData;
    f32 roll = 0.0f;
    f32* rollSpeed = in.maxRollDeltaDegrees;
    if (in.rollOffset != 0.0f && rollSpeed != nullptr) {
        roll = kRadToDeg * in.rollOffset;
        *rollSpeed += a.HeadMaxSpeed / (a.HeadEaseInTime / dt);
    } else if (in.dreamyness != 0.0f && rollSpeed != nullptr) {
        const f32 grow = a.HeadRollMaxSpeed / (a.HeadRollEaseInTime / dt);
        if (std::fabs(newPitch - prevPitch) < 20.0f * kDegToRad && std::fabs(bestYaw - prevYaw) < 20.0f * kDegToRad) {
            *rollSpeed += grow;
            roll = 15.0f * in.dreamyness * Sign(bestYaw);
        } else {
            *rollSpeed = Lerp(*rollSpeed, grow, 0.5f);
        }
    } else if (in.rollOnYaw != 0.0f) {
        if (rollSpeed != nullptr) {
            *rollSpeed += a.HeadMaxSpeed / (a.HeadEaseInTime / dt);
        }
        const f32 widest = std::max(std::fabs(in.maxYawAngle[0]), std::fabs(in.maxYawAngle[1]));
        roll = widest > 0.0f ? in.rollOnYaw * (newYaw - currentYaw) / widest : 0.0f;
    }
    f32 rollChange = yawSpeed * dt;
    if (rollSpeed != nullptr) {
        *rollSpeed = std::clamp(*rollSpeed, 0.0f, a.HeadMaxSpeed);
        rollChange = *rollSpeed * speedScale * dt;
    }
    if (in.previousRoll != nullptr && in.rollOffset == 0.0f) {
        roll = *in.previousRoll + std::clamp((roll - *in.previousRoll) * damp, -rollChange, rollChange);
        *in.previousRoll = roll;
    }
    if (roll != 0.0f) {
        RotateLocal(out, &cMatrix::BuildRotateZ, roll * kDegToRad);
    }
    return reached;
}

void PluginHeadTracking::ProcessHeadTracking(f32 dt, cMatrix* chest, cMatrix* head) {
    PaGlobalData& g = m_GlobalData;
    const PaAttitudeData& a = m_AttitudeData;
    const cMatrix& root = m_BoneData[BONE_ROOT].m_pMatrix != nullptr ? *m_BoneData[BONE_ROOT].m_pMatrix : kIdentity;

    const f32 twist = WrapDegrees((std::atan2(chest->za.x, chest->za.z) - std::atan2(root.za.x, root.za.z)) * kRadToDeg);
    const f32 s = std::min(sCurrentSpeed, 5.0f);
    const f32 range = kMaxChestYawDeg * (1.0f - s / 5.0f);
    f32 chestYaw[2] = {-(range + twist) * kDegToRad, (range - twist) * kDegToRad};
    f32 chestPitch[2] = {-kMaxChestPitchDeg * kDegToRad, kMaxChestPitchDeg * kDegToRad};

    if (g.AnimatedSpineMaxYawClamp < a.SpineMaxSpeed) {
        g.AnimatedSpineMaxYawClamp =
            std::min(g.AnimatedSpineMaxYawClamp + a.SpineMaxSpeed / (a.SpineEaseInTime / dt) * g.BetweenTargetsSpeed, a.SpineMaxSpeed);
    }
    if (g.AnimatedHeadMaxYawClamp < a.HeadMaxSpeed) {
        g.AnimatedHeadMaxYawClamp =
            std::min(g.AnimatedHeadMaxYawClamp + a.HeadMaxSpeed / (a.HeadEaseInTime / dt) * g.BetweenTargetsSpeed, a.HeadMaxSpeed);
    }
    if (m_Enabled == TRACKING_ENABLED && !m_ChestEnabled) {
        m_PrevDirWSChest = EntityMatrix().ApplyAxes(chest->za);
        m_PrevDirMSChest = chest->za;
        g.AnimatedSpineMaxYawClamp = 0.0f;
        m_ChestEnabled = true;
    }
    const f32 fade = m_Enabled == TRACKING_SWITCH_OFF        ? dt
                     : m_Enabled == TRACKING_SWITCH_OFF_FAST ? 2.0f * dt
                     : m_Enabled == TRACKING_DISABLED        ? 1.0f
                                                             : 0.05f;
    // The animation's own movement kept over the look, faded in and out.
    auto animMovement = [&](f32& blend, const cMatrix& bone, const cMatrix& reference, const cVector& rest) {
        if (!m_AllowAnimMovement && !(blend > 0.0f)) {
            return cVector(0.0f, 0.0f, 0.0f, 0.0f);
        }
        const cVector e = RelativeAngles(bone, reference) - rest;
        blend += m_AllowAnimMovement && m_Enabled == TRACKING_ENABLED ? 0.05f : -fade;
        blend = std::clamp(blend, 0.0f, 1.0f);
        return e * SCurve(blend);
    };
    const EnabledState switchOff = m_Enabled == TRACKING_ENABLED ? TRACKING_ENABLED
                                   : IsSwitchingOff(m_Enabled)   ? m_Enabled
                                                                 : TRACKING_SWITCH_OFF;
    const PaTargetData* target = GetCurrentTarget();

    cMatrix chestOut = *chest;
    bool chestDone = true;
    if (m_ChestEnabled) {
        const cVector offsets = animMovement(m_AnimChestMovementBlend, *chest, root, cVector(-0.02f, 0.004f, 0.0f));
        cVector up = chest->ya;
        ClampTrackingInput in;
        in.rootAxis = chest;
        in.axis = chest;
        in.targetPos = &g.NextTargetPosMS;
        in.prevTargetPos = &g.PrevTargetPosMS;
        in.prevDirWS = &m_PrevDirWSChest;
        in.prevDirMS = &m_PrevDirMSChest;
        in.deltaTime = dt;
        in.maxPitchAngle = chestPitch;
        in.maxYawAngle = chestYaw;
        in.reach = 1.0f;
        in.dampAmount = a.SpineLag;
        in.inUpAxis = &up;
        in.outLookAt = &chestOut;
        in.maxPitchDeltaDegrees = in.maxYawDeltaDegrees = g.AnimatedSpineMaxYawClamp;
        in.maxRollDeltaDegrees = &g.AnimatedSpineMaxRollClamp;
        in.pitchOffset = offsets.x;
        in.yawOffset = offsets.y;
        in.rollOffset = offsets.z;
        in.pitchTolerance = kChestPitchTolerance * kDegToRad;
        in.yawTolerance = target != nullptr && target->m_ChestToleranceOverride != 0.0f ? target->m_ChestToleranceOverride
                                                                                        : kChestYawTolerance;
        in.switchOff = switchOff;
        chestDone = ClampTracking(in);
    } else {
        m_AnimChestMovementBlend = 0.0f;
    }

    f32 headPitch[2] = {kMaxHeadPitch[0], kMaxHeadPitch[1]};
    f32 headYaw[2] = {kMaxHeadYaw[0], kMaxHeadYaw[1]};
    const cVector headOffsets = animMovement(m_AnimHeadMovementBlend, *head, chestOut, cVector(-0.061f, -0.102f, 0.06f));
    cVector up = head->ya;
    cMatrix headOut = *head;
    ClampTrackingInput in;
    in.rootAxis = &chestOut;
    in.axis = head;
    in.targetPos = &g.NextTargetPosMS;
    in.prevTargetPos = &g.PrevTargetPosMS;
    in.prevDirWS = &m_PrevDirWSHead;
    in.prevDirMS = &m_PrevDirMSHead;
    in.deltaTime = dt;
    in.maxPitchAngle = headPitch;
    in.maxYawAngle = headYaw;
    in.reach = target != nullptr && target->m_ReachOverride != 0.0f ? target->m_ReachOverride : 1.0f;
    in.dampAmount = target != nullptr && target->m_HeadLagOverride != 0.0f ? target->m_HeadLagOverride : a.HeadLag;
    in.inUpAxis = &up;
    in.outLookAt = &headOut;
    in.maxPitchDeltaDegrees = in.maxYawDeltaDegrees = g.AnimatedHeadMaxYawClamp;
    in.maxRollDeltaDegrees = &g.AnimatedHeadMaxRollClamp;
    in.pitchOffset = headOffsets.x;
    in.yawOffset = headOffsets.y;
    in.rollOffset = headOffsets.z;
    in.pitchTolerance = kHeadPitchTolerance;
    in.yawTolerance = target != nullptr && target->m_HeadToleranceOverride != 0.0f ? target->m_HeadToleranceOverride
                                                                                  : kHeadYawTolerance;
    in.rollOnYaw = m_AnimHeadMovementBlend > 0.0f ? 0.0f : a.HeadRollOnYaw;
    in.dreamyness = target != nullptr ? target->m_Dreamyness : 0.0f;
    in.previousRoll = &m_PreviousHeadRoll;
    in.switchOff = switchOff;
    const bool headDone = ClampTracking(in);

    g.IsMoving = !(chestDone && headDone && m_AnimChestMovementBlend == 0.0f && m_AnimHeadMovementBlend == 0.0f);
    *chest = chestOut;
    *head = headOut;
}

f32 PluginHeadTracking::ClampEye(const cVector* target, f32 maxYaw, f32 maxPitch, cMatrix* eye, const cMatrix* head) const {
    f32 yaw = 0.0f;
    f32 pitch = 0.0f;
    if (!YawPitchIn(*head, *target - eye->wa, yaw, pitch)) {
        // A target at the eye: keep the eye's own look.
        YawPitchIn(*head, eye->za, yaw, pitch);
    }
    pitch = std::clamp(pitch + m_GlobalData.EyePitchOffset, -maxPitch, maxPitch);
    yaw = std::clamp(yaw + m_GlobalData.EyeYawOffset, -maxYaw, maxYaw);
    PaMatrixLookDir(eye->wa, head->ApplyAxes(Spherical(1.0f, pitch, yaw)), head->ya, *eye);
    return pitch;
}

f32 PluginHeadTracking::ClampEye(cMatrix* eye, const cMatrix* head, f32 yaw, f32 pitch) {
    PaMatrixLookDir(eye->wa, head->ApplyAxes(Spherical(1.0f, pitch, yaw)), head->ya, *eye);
    return pitch;
}
