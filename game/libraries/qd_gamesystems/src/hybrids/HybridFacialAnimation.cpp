/*
 * Builds facial poses for the bones below "head" and writes them onto a character's skeleton.
 * SimUpdate lists those bones once the rig's animations are found, then loads a reference pose
 * shared by all faces, which the idle needs. A caller fills a bone buffer with ResetToPose, moves
 * its emotion and viseme layers step by step with the Slerp calls, and mixes the layers onto the
 * skeleton with PushBoneBufferToAnimation; the other push and pose calls skip the buffer and write
 * straight to the skeleton. Each Grab replaces the pose held by the rig, so its bones must be read
 * before the next one.
 */
#include "hybrids/HybridFacialAnimation.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>

#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"
#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "kettra_rt_cct/ChrCntlFrame.h"
#include "presentation/AnimManager/Skeleton.h"
#include "random_number_manager/RandomNumberManager.h"
#include "report/ReportFacts.h"

namespace {

using Facial = cHybridFacialAnimation;
using Layer = FacialAnimationBoneBuffer::FacialLayer;

// Looked up by name among the active bones; a name the rig lacks is passed over, and the order has
// no effect.
constexpr const char* kVisemeBones[] = {
    "jaw_visual",     "lt_lip_lower",   "rt_lip_lower",  "tongue_01",      "tongue_02",     "tongue_03",
    "mid_lip_lower",  "mid_lip_upper",  "lt_lip_upper",  "lt_lip_corner",  "rt_lip_upper",  "rt_lip_corner",
    "nose",           "chin",           "lt_nose",       "lt_cheek_upper", "lt_cheek_back", "lt_cheek_lower",
    "rt_nose",        "rt_cheek_upper", "rt_cheek_lower", "rt_cheek_back",
};

cMatrix ToMatrix(const cQuatTrans& qt) {
    cMatrix m;
    qt.m_Quat.ToMatrix(m);
    m.wa = cVector(qt.m_Translation.x, qt.m_Translation.y, qt.m_Translation.z, 1.0f);
    return m;
}

cQuatTrans FromMatrix(const cMatrix& m) {
    cQuatTrans qt;
    qt.m_Quat.FromMatrix(m);
    qt.m_Translation = cVector(m.wa.x, m.wa.y, m.wa.z, 0.0f);
    return qt;
}

// a moved toward b by t: rotations along the shorter arc, translations straight.
cQuatTrans Blend(const cQuatTrans& a, const cQuatTrans& b, f32 t) {
    cQuatTrans out;
    out.m_Quat.Slerp(a.m_Quat, b.m_Quat, t);
    const cVector d = b.m_Translation - a.m_Translation;
    // Nothing clamps t here, so callers keep it within 0 to 1. From 2 toward 4 with t 0.25 gives
    // 2.5.
    out.m_Translation = cVector(a.m_Translation.x + t * d.x, a.m_Translation.y + t * d.y, a.m_Translation.z + t * d.z, 0.0f);
    return out;
}

// Scales the translation alone: bones move apart with the character's size while their rotation
// rows stay unscaled.
cMatrix LocalFrom(const cQuatTrans& qt, f32 scale) {
    cMatrix m = ToMatrix(qt);
    m.wa = cVector(m.wa.x * scale, m.wa.y * scale, m.wa.z * scale, 1.0f);
    return m;
}

// Animation ids are the state names' hashes, so any other value, negative ones included, names one.
constexpr s32 kNoAnim = -1;

// The cast turns a negative value into a very large one, so a single comparison rejects both ends
// before the value indexes a pose table.
bool ValidEmotion(FacialEmotionPose pose) { return static_cast<u32>(pose) < EP_NUM_POSES; }
bool ValidViseme(FacialVisemePose viseme) { return static_cast<u32>(viseme) < FP_NUM_POSES; }

constinit auto gFacialOffsetEntries = HybridPluginTable<1>({
    {offsetof(Facial, m_Animate), ePLUGIN_ANIMATE},
});

}  // namespace

constinit HybridInfo gHybridFacialAnimationInfo("HybridFacialAnimation", HybridConstruct<Facial>,
                                                gFacialOffsetEntries.data(), &Facial::mBaseID,
                                                sizeof(Facial), sizeof(HybridSeed), nullptr, nullptr);

// [SECTION] Rig and target through the animation plugin

s32 AnimateFacialRig::GetAnimationId(const char* name) const {
    // The -1 for a missing name or view equals kNoAnim, which callers test for.
    return name != nullptr && HasView() ? mAnimate.GetAnimationIdFromName(name) : -1;
}

s32 AnimateFacialRig::GetParent(s32 bone) const {
    const ChrCntl_Skeleton_s* skeleton = HasView() ? ChrCntl_AnimView_Skeleton(mAnimate.GetView()) : nullptr;
    if (skeleton == nullptr || bone < 0 || bone >= s32{skeleton->numBones}) {
        return -1;
    }
    const s32 parent = skeleton->bones.Get()[bone].parent;
    // A parent is accepted only if its number is lower than the bone's, so a walk upward always
    // gets nearer to 0 and ends. Bone 5 with parent 7 is treated as having none.
    return parent >= 0 && parent < bone ? parent : -1;
}

// A name that belongs to a locator counts as not found, since callers use the result as a bone
// number.
s32 AnimateFacialRig::GetBoneIndex(const char* name) const {
    PluginAnimate::BoneIdentifier id;
    return mAnimate.GetBoneIdFromName(name, id) && !id.m_IsLocator ? id.m_Index : -1;
}

// The flag decides what the view's matrices hold afterwards: quaternions and translations for
// Pose, or full local matrices for Local. Reading with the other method would misread the rows.
bool AnimateFacialRig::Grab(s32 id, f32 frame, bool quaternions) {
    return mAnimate.GrabAnimFrameById(frame, id, quaternions ? CHRCNTL_EXTENSIONS_GRAB_QUAT : CHRCNTL_EXTENSIONS_GRAB_LOCAL);
}

// Needs a successful Grab with quaternions just before: row 0 then holds the quaternion and row 3
// the translation. The view is not checked here.
void AnimateFacialRig::Pose(s32 bone, cQuat& rotation, cVector& translation) const {
    const f32(*m)[4] = mAnimate.GetView()->boneMatrices[bone];
    rotation.Set(m[0][0], m[0][1], m[0][2], m[0][3]);
    translation = cVector(m[3][0], m[3][1], m[3][2], 0.0f);
}

void AnimateFacialRig::Local(s32 bone, cMatrix& local) const {
    const f32(*m)[4] = mAnimate.GetView()->boneMatrices[bone];
    local = cMatrix(cVector(m[0][0], m[0][1], m[0][2], m[0][3]), cVector(m[1][0], m[1][1], m[1][2], m[1][3]),
                    cVector(m[2][0], m[2][1], m[2][2], m[2][3]), cVector(m[3][0], m[3][1], m[3][2], m[3][3]));
}

// The character's bones are found by name hash, so its skeleton may number them differently from
// the face rig.
s32 AnimateFacialTarget::BoneIndex(u32 hash) const {
    PluginAnimate::BoneIdentifier id;
    return mAnimate.GetBoneIdFromHash(hash, id) && !id.m_IsLocator ? id.m_Index : -1;
}

// [SECTION] Entity

cHybridFacialAnimation::cHybridFacialAnimation() = default;

// The const_cast lets const methods such as IsLoaded use the entity's own rig when no other has
// been set.
FacialRig& cHybridFacialAnimation::Rig() const {
    return mpRig != nullptr ? *mpRig : const_cast<AnimateFacialRig&>(mOwnRig);
}

// Only the pointer is kept, so the rig must outlive its use here; null goes back to the entity's
// own rig.
void cHybridFacialAnimation::UseRig(FacialRig* rig) { mpRig = rig; }

// Affects every face, as the pose is static. The next SimUpdate of a face with active bones loads
// it again.
void cHybridFacialAnimation::ResetSharedPose() {
    ms_SharedPoseLoaded = false;
    for (cQuatTrans& pose : ms_SharedInvBindPose) {
        pose = cQuatTrans{};
    }
}

void cHybridFacialAnimation::Init(HybridSeed*) {
    m_VisemeEmphasis = 1.0f;
    // A count of 0 is what makes SimUpdate run the bone setup, so it also marks the face as not
    // ready.
    m_NumActiveBones = 0;
    m_IsVisemeBone = 0;
    m_IdleAnimID = -1;
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Shifts the idle by up to 3 seconds, about 180 frames, so that faces sharing the same clock
    // do not move in step.
    m_IdleAnimTimeOffset = random != nullptr ? random->FRand(0.0f, 3.0f) : 0.0f;
    ++sReport.rigs;
}

void cHybridFacialAnimation::SimUpdate(const cTime&) {
    // Tried again each update until at least one bone is listed. After that the idle is not looked
    // up again, even if its name was not found.
    if (m_NumActiveBones == 0 && IsLoaded()) {
        SetupFacialBones();
        SetIdleAnimation("generic_talk_09");
        if (m_NumActiveBones != 0) {
            ++sReport.ready;
            sReport.bonesSetUp += m_NumActiveBones;
            sReport.visemeBones += static_cast<u32>(std::popcount(m_IsVisemeBone));
        }
    }
    // The first ready face to succeed loads the pose for all. It is stored by position in the
    // active bone list, so faces sharing it must list the same bones in the same order.
    if (m_NumActiveBones != 0 && !ms_SharedPoseLoaded && SetupRetargetPose()) {
        ++sReport.sharedPoseLoads;
    }
}

void FacialAnimationReportLine(Quorvane::ReportFacts& report) {
    // The counters are static, so the line sums up all faces; each face adds its bones once per
    // completed setup.
    const FacialAnimationRunReport& faces = cHybridFacialAnimation::sReport;
    report.Start("faces")
        .Say("faces: rigs ")
        .Fact("rigs", faces.rigs)
        .Say(", ready ")
        .Fact("ready", faces.ready)
        .Say(", face bones set up ")
        .Fact("bones", faces.bonesSetUp)
        .Say(" (")
        .Fact("viseme_bones", faces.visemeBones)
        .Say(" following visemes), reference pose loaded ")
        .Fact("reference_pose_loads", faces.sharedPoseLoads)
        .Say(" times");
}

bool cHybridFacialAnimation::IsLoaded() const {
    // The "base" animation is not asked for here; SetupRetargetPose looks for it on its own and is
    // retried until it succeeds.
    return Rig().HasView() && Anim("Expressions") != kNoAnim && Anim("Phonemes") != kNoAnim;
}

bool cHybridFacialAnimation::SetIdleAnimation(const char* name) {
    // Null switches the idle off and counts as success. An unknown name switches it off too, but
    // returns false.
    m_IdleAnimID = name != nullptr ? Anim(name) : kNoAnim;
    return name == nullptr || m_IdleAnimID != kNoAnim;
}

// [SECTION] Bones

bool cHybridFacialAnimation::ActivateChildrenByName(const char* name) {
    FacialRig& rig = Rig();
    const s32 root = rig.GetBoneIndex(name);
    const s32 count = rig.GetNumBones();
    // Bone numbers are stored in a u8, so a rig with 256 bones or more is refused.
    if (root < 0 || count >= 256) {
        return false;
    }
    bool found = false;
    for (s32 bone = 0; bone < count; ++bone) {
        bool below = false;
        // Starts at the bone's parent, so the named root itself is not listed, just what hangs
        // below it. The guard stops the walk after as many steps as there are bones, should
        // another rig report parents in a circle.
        for (s32 up = rig.GetParent(bone), guard = 0; up >= 0 && guard < count; up = rig.GetParent(up), ++guard) {
            if (up == root) {
                below = true;
                break;
            }
        }
        if (!below) {
            continue;
        }
        // Set before the space check: bones beyond kMaxBones are left out, yet the call still
        // reports success.
        found = true;
        if (m_NumActiveBones < kMaxBones) {
            m_ActiveBonesId[m_NumActiveBones] = static_cast<u8>(bone);
            m_ActiveBonesHash[m_NumActiveBones] = rig.GetBoneHash(bone);
            // One bit per list position in a 32-bit mask, so kMaxBones may not exceed 32. The bit
            // is cleared so that a new entry does not take over an old flag.
            m_IsVisemeBone &= ~(1u << m_NumActiveBones);
            ++m_NumActiveBones;
        }
    }
    return found;
}

// The position is a place in the active list, not a bone number: position 3 is bit value 8,
// whichever bone is listed there.
void cHybridFacialAnimation::SetVisemeBoneFlag(u8 position, bool flag) {
    if (position < kMaxBones) {
        m_IsVisemeBone = flag ? (m_IsVisemeBone | 1u << position) : (m_IsVisemeBone & ~(1u << position));
    }
}

void cHybridFacialAnimation::SetVisemeBoneFlag(const char* name, bool flag) {
    const s32 bone = Rig().GetBoneIndex(name);
    for (u8 n = 0; bone >= 0 && n < m_NumActiveBones; ++n) {
        if (m_ActiveBonesId[n] == bone) {
            SetVisemeBoneFlag(n, flag);
            return;
        }
    }
}

bool cHybridFacialAnimation::SetupFacialBones() {
    if (!ActivateChildrenByName("head")) {
        return false;
    }
    for (const char* name : kVisemeBones) {
        SetVisemeBoneFlag(name, true);
    }
    return true;
}

bool cHybridFacialAnimation::SetupRetargetPose() {
    FacialRig& rig = Rig();
    const s32 base = Anim("base");
    if (base == kNoAnim || !rig.Grab(base, 0.0f, true)) {
        return false;
    }
    // Set after the grab has worked, so a failed attempt is repeated by the next SimUpdate.
    ms_SharedPoseLoaded = true;
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        cQuatTrans pose;
        rig.Pose(m_ActiveBonesId[n], pose.m_Quat, pose.m_Translation);
        // Negating w gives the inverse rotation. Each use of Pose in this code does the same, so
        // all stored quaternions turn the same way; leaving it out in one place would make that
        // pose rotate against the others.
        pose.m_Quat.w = -pose.m_Quat.w;
        // Stored already inverted, so the idle can take the reference pose out with one
        // multiplication per bone.
        ms_SharedInvBindPose[n] = FromMatrix(ToMatrix(pose).Invert4x3());
    }
    return true;
}

// [SECTION] Layers

bool cHybridFacialAnimation::SnapLayerToBoneBuffer(FacialAnimationBoneBuffer& buffer, u32 layer, s32 anim, f32 frame) {
    FacialRig& rig = Rig();
    // The grab comes before any write, so on failure the layer keeps its old pose.
    if (layer >= FacialAnimationBoneBuffer::FL_NUM_LAYERS || anim == kNoAnim || !rig.Grab(anim, frame, true)) {
        return false;
    }
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        cQuatTrans& entry = buffer.m_Bones[layer][n];
        rig.Pose(m_ActiveBonesId[n], entry.m_Quat, entry.m_Translation);
        entry.m_Quat.w = -entry.m_Quat.w;
        entry.m_Translation.w = 0.0f;
    }
    return true;
}

// Works in two steps: weight sets how far the target lies from the bind pose toward the grabbed
// one, and rate how far the layer moves to that target. With bind 0, pose 10 and weight 0.5 the
// target is 5; a layer at 1 with rate 0.2 moves to 1.8. The rate is a share per call, not per
// second, so calling more often moves the face faster. The bind layer must have been filled by
// ResetToPose.
bool cHybridFacialAnimation::SlerpLayerToBoneBuffer(FacialAnimationBoneBuffer& buffer, u32 layer, s32 anim, f32 frame,
                                                    f32 weight, f32 rate) {
    FacialRig& rig = Rig();
    if (layer >= FacialAnimationBoneBuffer::FL_NUM_LAYERS || anim == kNoAnim || !rig.Grab(anim, frame, true)) {
        return false;
    }
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        const cQuatTrans& bind = buffer.m_Bones[Layer::FL_BINDPOSE][n];
        cQuatTrans pose;
        rig.Pose(m_ActiveBonesId[n], pose.m_Quat, pose.m_Translation);
        pose.m_Quat.w = -pose.m_Quat.w;
        const cQuatTrans target = weight <= 0.0f ? bind : Blend(bind, pose, weight);
        cQuatTrans& entry = buffer.m_Bones[layer][n];
        entry = Blend(entry, target, rate);
    }
    return true;
}

bool cHybridFacialAnimation::ResetToPose(FacialAnimationBoneBuffer& buffer, FacialEmotionPose pose) {
    if (!ValidEmotion(pose)) {
        return false;
    }
    m_VisemeEmphasis = 1.0f;
    const s32 expressions = Anim("Expressions");
    // Frame 0 of "Expressions" serves as the bind pose, from which the other layers are measured
    // and blended.
    if (!SnapLayerToBoneBuffer(buffer, Layer::FL_BINDPOSE, expressions, 0.0f)) {
        return false;
    }
    // Idle and viseme start equal to the bind pose, which PushBoneBufferToAnimation treats as
    // having no influence.
    for (u32 n = 0; n < kMaxBones; ++n) {
        buffer.m_Bones[Layer::FL_IDLE][n] = buffer.m_Bones[Layer::FL_BINDPOSE][n];
        buffer.m_Bones[Layer::FL_VISEME][n] = buffer.m_Bones[Layer::FL_BINDPOSE][n];
    }
    return SnapLayerToBoneBuffer(buffer, Layer::FL_EMOTION, expressions, static_cast<f32>(ms_EmotionPoseFrame[pose]));
}

bool cHybridFacialAnimation::SlerpToEmotion(FacialAnimationBoneBuffer& buffer, FacialEmotionPose pose, f32 weight, f32 rate) {
    if (!ValidEmotion(pose)) {
        return false;
    }
    const bool moved = SlerpLayerToBoneBuffer(buffer, Layer::FL_EMOTION, Anim("Expressions"),
                                              static_cast<f32>(ms_EmotionPoseFrame[pose]), std::clamp(weight, 0.0f, 1.0f),
                                              std::clamp(rate, 0.0f, 1.0f));
    // The idle layer is refreshed even if the emotion could not move. False can therefore mean
    // just that no idle is available, while the emotion did move.
    const bool idle = RetargetFacialIdle(buffer);
    return moved && idle;
}

bool cHybridFacialAnimation::SlerpToViseme(FacialAnimationBoneBuffer& buffer, FacialVisemePose viseme, f32 intensity) {
    if (!ValidViseme(viseme)) {
        return false;
    }
    // The neutral viseme aims at frame 0 of "Expressions", the bind pose, instead of a frame of
    // "Phonemes", so the mouth eases back to rest.
    const bool neutral = viseme == FP_NEUTRAL;
    const s32 anim = neutral ? Anim("Expressions") : Anim("Phonemes");
    const f32 frame = neutral ? 0.0f : static_cast<f32>(ms_VisemePoseFrame[viseme]);
    // The tweak scales the intensity before the limit: 0.8 with a tweak of 1.5 gives 1.2, held at
    // 1.
    const f32 weight = std::max(std::min(intensity * ms_VisemePoseTweak[viseme][0], 1.0f), 0.0f);
    const f32 rate = std::clamp(ms_VisemePoseTweak[viseme][1], 0.0f, 1.0f);
    // Emphasis eases at the same rate as the pose, so its influence does not jump between visemes:
    // from 1 toward 3 at rate 0.25 it becomes 1.5.
    m_VisemeEmphasis += (static_cast<f32>(ms_VisemePoseEmphasis[viseme]) - m_VisemeEmphasis) * rate;
    return SlerpLayerToBoneBuffer(buffer, Layer::FL_VISEME, anim, frame, weight, rate);
}

bool cHybridFacialAnimation::RetargetFacialIdle(FacialAnimationBoneBuffer& buffer) {
    const cTime now = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline & 1];
    // Seconds to frames at 59.94 a second: clock 10 with offset 1.5 gives frame 689.31.
    const f32 frame = 59.94f * (now.Seconds() + m_IdleAnimTimeOffset);
    // Without an idle, a reference pose or a successful grab, the layer falls back to the bind
    // pose, so no old idle pose lingers in the buffer.
    if (m_IdleAnimID == kNoAnim || !ms_SharedPoseLoaded || !SnapLayerToBoneBuffer(buffer, Layer::FL_IDLE, m_IdleAnimID, frame)) {
        for (u32 n = 0; n < kMaxBones; ++n) {
            buffer.m_Bones[Layer::FL_IDLE][n] = buffer.m_Bones[Layer::FL_BINDPOSE][n];
        }
        return false;
    }
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        // The idle's change from the reference pose is applied to this face's own bind pose. An
        // idle frame equal to the reference gives the identity, and so exactly the bind pose.
        const cMatrix change = ToMatrix(ms_SharedInvBindPose[n]) * ToMatrix(buffer.m_Bones[Layer::FL_IDLE][n]);
        buffer.m_Bones[Layer::FL_IDLE][n] = FromMatrix(change * ToMatrix(buffer.m_Bones[Layer::FL_BINDPOSE][n]));
    }
    return true;
}

// [SECTION] Writing onto a character

f32 cHybridFacialAnimation::BoneDistance(const cMatrix& a, const cMatrix& b) {
    // The result is a squared distance over the x, y and z of all four rows, so rotation and
    // translation count together. A bone moved by 2 without turning gives 4.
    f32 sum = 0.0f;
    for (const auto& [ra, rb] : {std::pair{&a.xa, &b.xa}, std::pair{&a.ya, &b.ya}, std::pair{&a.za, &b.za}, std::pair{&a.wa, &b.wa}}) {
        const cVector d = *ra - *rb;
        sum += d.x * d.x + d.y * d.y + d.z * d.z;
    }
    return sum;
}

void cHybridFacialAnimation::PushBoneBufferToAnimation(const FacialAnimationBoneBuffer& buffer, const FacialTarget& target,
                                                       Skeleton& skeleton) const {
    constexpr f32 kEpsilon = 1e-8f;
    const f32 scale = target.Scale();
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        const cMatrix bind = ToMatrix(buffer.m_Bones[Layer::FL_BINDPOSE][n]);
        cQuatTrans current = buffer.m_Bones[Layer::FL_EMOTION][n];
        f32 emotion = BoneDistance(ToMatrix(current), bind);
        const cQuatTrans& idle = buffer.m_Bones[Layer::FL_IDLE][n];
        const f32 idleDistance = BoneDistance(ToMatrix(idle), bind);
        // The idle adds at most a tenth: with idle distance 1 and emotion distance 3 its share is
        // 0.1 * 1 / 4, or 0.025. Where the emotion leaves the bone at its bind pose, the idle is
        // taken whole.
        if (m_IdleAnimID != kNoAnim && idleDistance > kEpsilon) {
            if (emotion > kEpsilon) {
                current = Blend(current, idle, std::clamp(0.1f * idleDistance / (idleDistance + emotion), 0.0f, 1.0f));
                // Measured again because the viseme's share below is weighed against the pose with
                // the idle mixed in.
                emotion = BoneDistance(ToMatrix(current), bind);
            } else {
                current = idle;
                emotion = idleDistance;
            }
        }
        const cQuatTrans& viseme = buffer.m_Bones[Layer::FL_VISEME][n];
        const f32 visemeDistance = BoneDistance(ToMatrix(viseme), bind);
        if (GetVisemeBoneFlag(static_cast<u8>(n)) && visemeDistance > kEpsilon) {
            if (emotion > kEpsilon) {
                const f32 e = m_VisemeEmphasis;
                const f32 r = visemeDistance / (visemeDistance + emotion);
                // Equal to 1 - (1 - r) / e, so emphasis 1 leaves the plain share r, and 2 halves
                // what remains of the emotion: r 0.5 becomes 0.75. The emphasis must not be 0, as
                // it divides.
                current = Blend(current, viseme, std::clamp(r + (e - 1.0f) * (1.0f - r) / e, 0.0f, 1.0f));
            } else {
                current = viseme;
            }
        }
        const s32 bone = target.BoneIndex(m_ActiveBonesHash[n]);
        if (bone >= 0) {
            skeleton.SetBoneLocalSpace(bone, LocalFrom(current, scale));
        }
    }
}

bool cHybridFacialAnimation::SnapPoseToAnimation(s32 anim, f32 frame, const FacialTarget& target, Skeleton& skeleton) {
    FacialRig& rig = Rig();
    // Grabs full matrices, as Local needs, so rotation rows go to the skeleton without passing
    // through a quaternion.
    if (anim == kNoAnim || !rig.Grab(anim, frame, false)) {
        return false;
    }
    const f32 scale = target.Scale();
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        const s32 bone = target.BoneIndex(m_ActiveBonesHash[n]);
        if (bone >= 0) {
            cMatrix local;
            rig.Local(m_ActiveBonesId[n], local);
            local.wa = cVector(local.wa.x * scale, local.wa.y * scale, local.wa.z * scale, 1.0f);
            skeleton.SetBoneLocalSpace(bone, local);
        }
    }
    return true;
}

bool cHybridFacialAnimation::SlerpPosesToAnimation(s32 animA, f32 frameA, s32 animB, f32 frameB, f32 weight,
                                                   const FacialTarget& target, Skeleton& skeleton) {
    if (animA == kNoAnim || animB == kNoAnim) {
        return false;
    }
    weight = std::clamp(weight, 0.0f, 1.0f);
    // At full weight the first pose would not show, so the second is written directly with a
    // single grab.
    if (weight == 1.0f) {
        return SnapPoseToAnimation(animB, frameB, target, skeleton);
    }
    if (!SnapPoseToAnimation(animA, frameA, target, skeleton)) {
        return false;
    }
    if (weight == 0.0f || (animA == animB && frameA == frameB)) {
        return true;
    }
    FacialRig& rig = Rig();
    // Must follow the writing of the first pose, since this grab replaces it in the rig. If it
    // fails, the skeleton is left holding the first pose.
    if (!rig.Grab(animB, frameB, true)) {
        return false;
    }
    const f32 scale = target.Scale();
    for (u32 n = 0; n < m_NumActiveBones; ++n) {
        const s32 bone = target.BoneIndex(m_ActiveBonesHash[n]);
        if (bone < 0) {
            continue;
        }
        cQuatTrans pose;
        rig.Pose(m_ActiveBonesId[n], pose.m_Quat, pose.m_Translation);
        pose.m_Quat.w = -pose.m_Quat.w;
        // The first pose is read back from the skeleton with its translation already scaled, so
        // the second is scaled before the blend and the result is not scaled again.
        pose.m_Translation = pose.m_Translation * scale;
        const cQuatTrans current = FromMatrix(skeleton.GetBoneLocalSpace(bone));
        cMatrix local = ToMatrix(Blend(current, pose, weight));
        local.wa.w = 1.0f;
        skeleton.SetBoneLocalSpace(bone, local);
    }
    return true;
}

bool cHybridFacialAnimation::PushEmotionPoseToAnimation(FacialEmotionPose pose, f32 weight, const FacialTarget& target,
                                                        Skeleton& skeleton) {
    if (!ValidEmotion(pose)) {
        return false;
    }
    const s32 expressions = Anim("Expressions");
    // Blends from the bind pose at frame 0 to the emotion's frame of the same animation; weight 0
    // writes the bind pose alone.
    return SlerpPosesToAnimation(expressions, 0.0f, expressions, static_cast<f32>(ms_EmotionPoseFrame[pose]), weight, target,
                                 skeleton);
}

bool cHybridFacialAnimation::PushLipSyncPoseToAnimation(FacialVisemePose viseme, f32 weight, const FacialTarget& target,
                                                        Skeleton& skeleton) {
    // Neutral is sent through the bind emotion, so it does not use "Phonemes"; an invalid viseme
    // returns false and writes nothing.
    if (!ValidViseme(viseme) || viseme == FP_NEUTRAL) {
        return ValidViseme(viseme) && PushEmotionPoseToAnimation(EP_BINDPOSE, weight, target, skeleton);
    }
    return SlerpPosesToAnimation(Anim("Expressions"), 0.0f, Anim("Phonemes"), static_cast<f32>(ms_VisemePoseFrame[viseme]),
                                 weight, target, skeleton);
}
