/*
 * Turns the big-endian seed of a camera trigger into native attributes and makes the trigger known
 * to the game camera manager. Init copies a whole seed into m_GameCameraTriggerAttributes and then
 * registers; Tweak later rewrites single attributes of the same struct, picked by field number.
 * Both use CopyGameCameraComment, SetRailMaxDistance and LimitTypes, so a loaded value and a
 * tweaked one obey the same rules. The field numbers in the attribute table and in the lookup
 * helpers must therefore agree. A second, smaller entity only registers and unregisters itself as
 * a camera drag reset.
 */
#include <cfloat>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "hybrids/HybridKind.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "presentation/game_camera_manager/GameCameraManager.h"

// The result is zero-terminated whatever the input: the buffer is cleared first and at most size -
// 1 characters are copied, so the last byte stays 0 and longer text is cut. A null text gives an
// empty comment.
void CopyGameCameraComment(char (&out)[kGameCameraCommentSize], const char* text) {
    std::memset(out, 0, sizeof out);
    if (text != nullptr) {
        std::strncpy(out, text, kGameCameraCommentSize - 1);
    }
}

namespace {

// Each component converts from big-endian to a native float on its way into the vector;
// StoreVector is the reverse.
cVector SeedVector(const Zeph::Endian::BigF32 (&v)[4]) { return cVector(v[0], v[1], v[2], v[3]); }

void StoreVector(Zeph::Endian::BigF32 (&out)[4], const cVector& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// The vector attributes by tweak field.
cVector* VectorField(sGameCameraTriggerAttributes& a, u32 field) {
    // The numbers are the ones in gHybridGameCameraTriggerMetaTags, for example 9 for
    // "TargetOverride". Null means the field is not a vector, which lets Tweak go on to the next
    // kind.
    switch (field) {
        case 7: return &a.m_CameraLookOffset;
        case 9: return &a.m_TargetOverride;
        case 10: return &a.m_TargetRailStart;
        case 11: return &a.m_TargetRailEnd;
        case 13: return &a.m_TargetRailPlayerStart;
        case 14: return &a.m_TargetRailPlayerEnd;
        case 21: return &a.m_StaticPosition;
        case 22: return &a.m_RailStart;
        case 23: return &a.m_RailEnd;
        case 24: return &a.m_RailPlayerStart;
        case 25: return &a.m_RailPlayerEnd;
        default: return nullptr;
    }
}

// Works like VectorField for the plain floats. Field 26, the rail's maximum distance, is left out
// on purpose: a pointer would let Tweak write a raw 0 past the conversion in SetRailMaxDistance.
f32* FloatField(sGameCameraTriggerAttributes& a, u32 field) {
    switch (field) {
        case 4: return &a.m_TimeToReset;
        case 6: return &a.m_FOV;
        case 15: return &a.m_DraggedTilt;
        case 16: return &a.m_DraggedDistance;
        case 17: return &a.m_DraggedMinDistance;
        case 18: return &a.m_DraggedUpYLimit;
        case 19: return &a.m_DraggedDownYLimit;
        case 29: return &a.m_OrbitDistance;
        case 30: return &a.m_OrbitRotation;
        case 31: return &a.m_OrbitTilt;
        default: return nullptr;
    }
}

// Maps the on/off fields to their bit in m_Flags. 0 stands for "not a flag field", so no flag
// listed here may have the value 0.
u32 FlagField(u32 field) {
    switch (field) {
        case 3: return eGCT_OVERRIDE_TIME_TO_RESET;
        case 5: return eGCT_OVERRIDE_FOV;
        case 12: return eGCT_USE_TARGET_RAIL_PLAYER;
        case 20: return eGCT_DRAGGED_IGNORE_NAV;
        case 27: return eGCT_RAIL_LOCK_ON_Y;
        case 28: return eGCT_RAIL_Y_PLAYER_RELATIVE;
        default: return 0;
    }
}

// A type the camera has no behaviour for would start one that keeps its ring slot's old type and
// values: such a trigger is a cut volume with the default target instead.
void LimitTypes(sGameCameraTriggerAttributes& a, const char* name) {
    // The usual case leaves here without a trace, which matters because Tweak calls this after
    // each value it writes, whatever the field.
    if (a.m_CameraType <= sGameCameraTriggerAttributes::kMaxCameraType &&
        a.m_TargetOverrideType <= sGameCameraTriggerAttributes::kMaxTargetOverrideType) {
        return;
    }
    // Traced before the corrections below, so the message shows the values as they came in.
    PlatformTrace("cHybridGameCameraTrigger: %s has camera type %u and target override type %u; a type out of range "
                  "is taken as 0\n",
                  name != nullptr ? name : "(unnamed)", a.m_CameraType, a.m_TargetOverrideType);
    // The two types are corrected independently: a bad camera type does not cost the trigger a
    // valid target override type.
    if (a.m_CameraType > sGameCameraTriggerAttributes::kMaxCameraType) {
        a.m_CameraType = 0;
    }
    if (a.m_TargetOverrideType > sGameCameraTriggerAttributes::kMaxTargetOverrideType) {
        a.m_TargetOverrideType = 0;
    }
}

}  // namespace

// Fills a seed with the default values, in the seed's own big-endian form. It is handed to
// gHybridGameCameraTriggerInfo, and Init also calls it directly when it has no seed, so both cases
// start from the same numbers.
void HybridSeedGameCameraTrigger_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedGameCameraTrigger*>(seed);
    // The default comment "S" is given by Init for a seed without one: a seed text points into the file.
    own->mComment = nullptr;
    own->mPriority = 0;
    // The default type is 1, while LimitTypes falls back to 0: a seed that names no type and one
    // with a type out of range end up as different cameras.
    own->mCameraType = 1u;
    // A value and its override flag are separate fields. The 5 seconds here and the 60 for the FOV
    // below are filled in, but both flags start off.
    own->mOverrideTimeToReset = 0u;
    own->mTimeToReset = 5.0f;
    own->mOverrideFOV = 0u;
    own->mFOV = 60.0f;
    own->mTargetOverrideType = 0u;
    own->mUseTargetRailPlayer = 0u;
    own->mDraggedTilt = 10.0f;
    own->mDraggedDistance = 3.0f;
    own->mDraggedMinDistance = 1.2f;
    own->mDraggedUpYLimit = 0.5f;
    own->mDraggedDownYLimit = 0.5f;
    own->mDraggedIgnoreNav = 0u;
    // 0 does not mean a rail of no length: Init passes it through SetRailMaxDistance, which turns
    // it into FLT_MAX.
    own->mRailMaxDistance = 0.0f;
    own->mRailLockOnY = 0u;
    own->mRailYPlayerRelative = 0u;
    own->mOrbitDistance = 1.0f;
    own->mOrbitRotation = 0.0f;
    own->mOrbitTilt = 0.0f;
    const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
    // The loop goes over pointers to whole arrays rather than to their first elements, because
    // StoreVector takes a reference to an array of exactly four. All four components, w included,
    // become 0.
    for (Zeph::Endian::BigF32(*v)[4] : {&own->mCameraLookOffset, &own->mTargetOverride, &own->mTargetRailStart,
                                        &own->mTargetRailEnd, &own->mTargetRailPlayerStart, &own->mTargetRailPlayerEnd,
                                        &own->mStaticPosition, &own->mRailStart, &own->mRailEnd, &own->mRailPlayerStart,
                                        &own->mRailPlayerEnd}) {
        StoreVector(*v, zero);
    }
}

void cHybridGameCameraTrigger::Init(HybridSeed* seed) {
    // Stays zeroed and unread when a seed is given; with a null seed it is filled with the
    // defaults and takes the seed's place, so the copying below needs no second path.
    alignas(16) HybridSeedGameCameraTrigger defaults{};
    if (seed == nullptr) {
        HybridSeedGameCameraTrigger_Init(&defaults);
    }
    // Both choices are lvalues of the same struct, so this binds to one of them without copying
    // the seed.
    const auto& own = seed != nullptr ? *static_cast<const HybridSeedGameCameraTrigger*>(seed) : defaults;
    sGameCameraTriggerAttributes& a = m_GameCameraTriggerAttributes;
    const char* comment = own.mComment.Get();
    // The text is copied into the trigger's own buffer, so the attributes do not depend on the
    // seed's memory afterwards. An empty but non-null comment stays empty; only a null one becomes
    // "S".
    CopyGameCameraComment(a.m_Comment, comment != nullptr ? comment : "S");
    a.m_Priority = own.mPriority;
    a.m_CameraType = own.mCameraType;
    a.m_TimeToReset = own.mTimeToReset;
    a.m_FOV = own.mFOV;
    a.m_CameraLookOffset = SeedVector(own.mCameraLookOffset);
    a.m_TargetOverrideType = own.mTargetOverrideType;
    a.m_TargetOverride = SeedVector(own.mTargetOverride);
    a.m_TargetRailStart = SeedVector(own.mTargetRailStart);
    a.m_TargetRailEnd = SeedVector(own.mTargetRailEnd);
    a.m_TargetRailPlayerStart = SeedVector(own.mTargetRailPlayerStart);
    a.m_TargetRailPlayerEnd = SeedVector(own.mTargetRailPlayerEnd);
    a.m_DraggedTilt = own.mDraggedTilt;
    a.m_DraggedDistance = own.mDraggedDistance;
    a.m_DraggedMinDistance = own.mDraggedMinDistance;
    a.m_DraggedUpYLimit = own.mDraggedUpYLimit;
    a.m_DraggedDownYLimit = own.mDraggedDownYLimit;
    a.m_StaticPosition = SeedVector(own.mStaticPosition);
    a.m_RailStart = SeedVector(own.mRailStart);
    a.m_RailEnd = SeedVector(own.mRailEnd);
    a.m_RailPlayerStart = SeedVector(own.mRailPlayerStart);
    a.m_RailPlayerEnd = SeedVector(own.mRailPlayerEnd);
    a.m_OrbitDistance = own.mOrbitDistance;
    a.m_OrbitRotation = own.mOrbitRotation;
    a.m_OrbitTilt = own.mOrbitTilt;
    // Cleared before the six flags are set one by one, so a repeated Init carries no bit over from
    // the earlier seed.
    a.m_Flags = 0;
    a.SetFlag(eGCT_OVERRIDE_TIME_TO_RESET, own.mOverrideTimeToReset != 0u);
    a.SetFlag(eGCT_OVERRIDE_FOV, own.mOverrideFOV != 0u);
    a.SetFlag(eGCT_DRAGGED_IGNORE_NAV, own.mDraggedIgnoreNav != 0u);
    a.SetFlag(eGCT_RAIL_LOCK_ON_Y, own.mRailLockOnY != 0u);
    a.SetFlag(eGCT_RAIL_Y_PLAYER_RELATIVE, own.mRailYPlayerRelative != 0u);
    a.SetFlag(eGCT_USE_TARGET_RAIL_PLAYER, own.mUseTargetRailPlayer != 0u);
    // Goes through the setter, not a plain copy like its neighbours, so that 0 is converted.
    SetRailMaxDistance(own.mRailMaxDistance);
    // Must come before the registration below, so that the manager is only given a trigger whose
    // attributes are complete and whose types are in range.
    LimitTypes(a, mpEntityName);
    if (GameCameraManager* registry = GameCameraManager::GetInstance()) {
        registry->RegisterGameCameraTrigger(this);
    }
    m_IsTweaked = 0;
}

void cHybridGameCameraTrigger::DeInit() {
    // The manager may not exist, in which case there is nothing to leave. The same test guards the
    // registration in Init.
    if (GameCameraManager* registry = GameCameraManager::GetInstance()) {
        registry->UnregisterGameCameraTrigger(this);
    }
}

// The value carries no type of its own, so the caller must pass what the field number implies: a
// cVector for 7, an f32 for 4, a zero-terminated string for 0.
void cHybridGameCameraTrigger::Tweak(u32 field, const void* value) {
    // SimUpdate takes one off per step, so the mark reads 2, then 1 after the next step and 0
    // after the one following. A further tweak starts it at 2 again. It is set before the checks,
    // so a call that writes nothing raises it too.
    m_IsTweaked = 2;
    if (value == nullptr || field >= kTweakFields) {
        return;
    }
    sGameCameraTriggerAttributes& a = m_GameCameraTriggerAttributes;
    // The three lookups cover disjoint field numbers, so their order does not matter. What they
    // all decline are the fields that need their own handling: the comment, the priority, the two
    // types and the rail's maximum distance.
    if (cVector* v = VectorField(a, field)) {
        *v = HybridTweakValue<cVector>(value);
    } else if (f32* f = FloatField(a, field)) {
        *f = HybridTweakValue<f32>(value);
    } else if (const u32 flag = FlagField(field); flag != 0) {
        a.SetFlag(flag, HybridTweakValue<u32>(value) != 0u);
    } else if (field == 0) {
        CopyGameCameraComment(a.m_Comment, static_cast<const char*>(value));
    } else if (field == 1) {
        a.m_Priority = HybridTweakValue<s32>(value);
    } else if (field == 2) {
        a.m_CameraType = HybridTweakValue<u32>(value);
    } else if (field == 8) {
        a.m_TargetOverrideType = HybridTweakValue<u32>(value);
    } else if (field == 26) {
        SetRailMaxDistance(HybridTweakValue<f32>(value));
    }
    // A tweaked type gets the same limit as a loaded one: out of range, it is back to 0 before
    // Tweak returns.
    LimitTypes(a, mpEntityName);
}

void cHybridGameCameraTrigger::SimUpdate(const cTime&) {
    if (m_IsTweaked > 0) {
        --m_IsTweaked;
    }
}

// Zero is stored as FLT_MAX, the largest finite float, so a comparison against the limit needs no
// special case for "no limit". Other values are kept as given: 12.5 stays 12.5.
void cHybridGameCameraTrigger::SetRailMaxDistance(f32 distance) {
    m_GameCameraTriggerAttributes.m_RailMaxDistance = distance == 0.0f ? FLT_MAX : distance;
}

// The seed is not read: this entity has no attributes of its own, and being registered is all it
// does here.
void cHybridCameraDragReset::Init(HybridSeed*) {
    if (GameCameraManager* registry = GameCameraManager::GetInstance()) {
        registry->RegisterCameraDragReset(this);
    }
}

void cHybridCameraDragReset::DeInit() {
    if (GameCameraManager* registry = GameCameraManager::GetInstance()) {
        registry->UnregisterCameraDragReset(this);
    }
}

namespace {

using Seed = HybridSeedGameCameraTrigger;

// The one plugin of the trigger is its region, located by the byte offset of mTriggerRegion. The
// drag reset's table below has no plugins.
constinit auto gHybridGameCameraTriggerOffsetEntries = HybridPluginTable<1>({
    {offsetof(cHybridGameCameraTrigger, mTriggerRegion), ePLUGIN_REGION},
});
constinit auto gHybridCameraDragResetOffsetEntries = HybridPluginTable<0>({});

// The fourth number of each row is the field number that Tweak and its helpers switch on, so a
// renumbered or new row needs the matching case there. "RailMaxDistance" is 26, for instance, and
// is handled by Tweak itself. The empty row closes the list.
constexpr HybridAttributeEntry gHybridGameCameraTriggerMetaTags[] = {
    {4, 1, offsetof(Seed, mComment), 0, "Comment"},
    {4, 0, offsetof(Seed, mPriority), 1, "Priority"},
    {4, 0, offsetof(Seed, mCameraType), 2, "CameraType"},
    {4, 0, offsetof(Seed, mOverrideTimeToReset), 3, "OverrideTimeToReset"},
    {4, 0, offsetof(Seed, mTimeToReset), 4, "TimeToReset"},
    {4, 0, offsetof(Seed, mOverrideFOV), 5, "OverrideFOV"},
    {4, 0, offsetof(Seed, mFOV), 6, "FOV"},
    {16, 0, offsetof(Seed, mCameraLookOffset), 7, "CameraLookOffset"},
    {4, 0, offsetof(Seed, mTargetOverrideType), 8, "TargetOverrideType"},
    {16, 0, offsetof(Seed, mTargetOverride), 9, "TargetOverride"},
    {16, 0, offsetof(Seed, mTargetRailStart), 10, "TargetRailStart"},
    {16, 0, offsetof(Seed, mTargetRailEnd), 11, "TargetRailEnd"},
    {4, 0, offsetof(Seed, mUseTargetRailPlayer), 12, "UseTargetRailPlayer"},
    {16, 0, offsetof(Seed, mTargetRailPlayerStart), 13, "TargetRailPlayerStart"},
    {16, 0, offsetof(Seed, mTargetRailPlayerEnd), 14, "TargetRailPlayerEnd"},
    {4, 0, offsetof(Seed, mDraggedTilt), 15, "DraggedTilt"},
    {4, 0, offsetof(Seed, mDraggedDistance), 16, "DraggedDistance"},
    {4, 0, offsetof(Seed, mDraggedMinDistance), 17, "DraggedMinDistance"},
    {4, 0, offsetof(Seed, mDraggedUpYLimit), 18, "DraggedUpYLimit"},
    {4, 0, offsetof(Seed, mDraggedDownYLimit), 19, "DraggedDownYLimit"},
    {4, 0, offsetof(Seed, mDraggedIgnoreNav), 20, "DraggedIgnoreNav"},
    {16, 0, offsetof(Seed, mStaticPosition), 21, "StaticPosition"},
    {16, 0, offsetof(Seed, mRailStart), 22, "RailStart"},
    {16, 0, offsetof(Seed, mRailEnd), 23, "RailEnd"},
    {16, 0, offsetof(Seed, mRailPlayerStart), 24, "RailPlayerStart"},
    {16, 0, offsetof(Seed, mRailPlayerEnd), 25, "RailPlayerEnd"},
    {4, 0, offsetof(Seed, mRailMaxDistance), 26, "RailMaxDistance"},
    {4, 0, offsetof(Seed, mRailLockOnY), 27, "RailLockOnY"},
    {4, 0, offsetof(Seed, mRailYPlayerRelative), 28, "RailYPlayerRelative"},
    {4, 0, offsetof(Seed, mOrbitDistance), 29, "OrbitDistance"},
    {4, 0, offsetof(Seed, mOrbitRotation), 30, "OrbitRotation"},
    {4, 0, offsetof(Seed, mOrbitTilt), 31, "OrbitTilt"},
    {},
};
constexpr HybridAttributeTable gHybridGameCameraTriggerAttributeTable(gHybridGameCameraTriggerMetaTags);

}  // namespace

constinit HybridInfo gHybridGameCameraTriggerInfo("HybridGameCameraTrigger", HybridConstruct<cHybridGameCameraTrigger>,
                                                  gHybridGameCameraTriggerOffsetEntries.data(),
                                                  &cHybridGameCameraTrigger::mBaseID, sizeof(cHybridGameCameraTrigger),
                                                  sizeof(HybridSeedGameCameraTrigger),
                                                  &gHybridGameCameraTriggerAttributeTable,
                                                  HybridSeedGameCameraTrigger_Init);
// No attribute table and no defaults function, since the seed is a bare HybridSeed with nothing to
// fill in.
constinit HybridInfo gHybridCameraDragResetInfo("HybridCameraDragReset", HybridConstruct<cHybridCameraDragReset>,
                                                gHybridCameraDragResetOffsetEntries.data(),
                                                &cHybridCameraDragReset::mBaseID, sizeof(cHybridCameraDragReset),
                                                sizeof(HybridSeed), nullptr, nullptr);
