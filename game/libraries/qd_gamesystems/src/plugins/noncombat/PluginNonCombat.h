#pragma once
// Plugin kind 28: an object that the player's non-combat actions can target, and the settings of how it
// reacts: a mask of accepted reactions, the casters an action needs, targeting, hover, snapping and
// landing. Nothing in this system adds a caster or sets the snap-to or landing flags, so the reaction
// stays NONE and the per-step update only keeps the caster slots.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/physics/PluginPhysics.h"

class PluginAudio;
class PluginCollisionAudio;

namespace NonCombatReactions {
enum ENonCombatReactions : u32 {
    REACT_SPELL_0 = 1,
    REACT_SPELL_1 = 2,
    REACT_SPELL_2 = 4,  // the hover
    REACT_SPELL_3 = 8,
    REACT_SPELL_4 = 16,
    REACT_SPELL_5 = 32,
    REACT_SPELL_6 = 64,
    NONE = 128,
};
}  // namespace NonCombatReactions

struct PluginSeedNonCombat : HybridPluginSeed {
    Zeph::Endian::BigU32 m_SpellReactions;             // "Spells To React With"
    Zeph::Endian::BigS32 m_CastersRequired;            // "Casters Required"
    Zeph::Endian::BigU32 m_Targetable;                 // "Targetable"
    Zeph::Endian::BigF32 m_TargetRangeOverride;        // "TargetRangeOverride": 0 for the default range
    Zeph::Endian::BigF32 m_LoftaMoveRange;             // "LoftaMoveRange"
    Zeph::Endian::BigF32 m_LoftaHeight;                // "LoftaHeight"
    Zeph::Endian::BigU32 m_UseAbsoluteHeight;          // "UseAbsoluteHeight"
    Zeph::Endian::BigF32 m_QuilbetLandReorientForce;   // "QuilbetLandReorientForce"
    Zeph::Endian::BigU32 m_UseQuilbetSnapto;           // "UseQuilbetSnapto"
    Zeph::Endian::BigF32 m_SnapToRadius;               // "Snap To Radius"
    Zeph::Endian::BigU32 m_EnableVerticalSnapping;     // "EnableVerticalSnapping"
    Zeph::Endian::BigU32 m_EnableQuilbetVertical;      // "EnableQuilbetVertical": carried, not used
    Zeph::Endian::BigF32 m_MaxVerticalSnapHeight;      // "MaximumVerticalHeightSnap"
    Zeph::Endian::BigU32 m_QuilbetSnapToType;          // "QuilbetSnapToType"
    Zeph::Endian::BigU32 m_UseQuilbetGravityWell;      // "UseQuilbetGravityWell"
    Zeph::Endian::BigU32 m_TargetableFromInFrontOnly;  // "OnlyTargetableFromInFront"
};
static_assert(sizeof(PluginSeedNonCombat) == 80);

class PluginNonCombat : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_NON_COMBAT;
    static constexpr u32 kMaxCasters = 5;

    struct CasterInfo {
        HybridRef m_Character;  // unbound: a free slot
        BasicGameTimer m_TimeSinceCastFinished;
        bool m_ToBeRemoved = false;
    };

    // A hit while landing is noted for the step.
    class NonCombatHitHandler : public IPhysicsHitHandler {
    public:
        void HandlePhysicsHit(cCollisionInfo&) override { hitThisFrame = true; }
        bool hitThisFrame = false;
    };

    void Init(HybridPluginSeed* seed) override;
    // 0 to 14 write their members (flags as non-zero words); 11 and above 14 change nothing.
    void Tweak(u32 attribute, const void* value) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    void SetCurrentReaction(NonCombatReactions::ENonCombatReactions reaction);
    // Releases the slots whose wait after the cast has run out; no casters left: no reaction.
    void UpdateCasters();
    s32 GetCurrentNumberOfCasters() const;
    // Registers or unregisters the hit handler with the entity's physics plugin.
    void SwitchQuilbetLand(bool on);
    void CheckUnNavLockedObjects() {}

    static void SeedDefaults(HybridPluginSeed* seed);

    PluginAudio* m_pAudio[5] = {};
    PluginCollisionAudio* m_pCollisionAudio = nullptr;
    u32 m_LoftaMoveHash = 0;
    u32 m_CollisionMoveHash = 0;
    u32 m_CollisionScrapeHash = 0;
    s32 m_CastersRequired = 1;
    u32 m_SpellReactions = 0;
    NonCombatReactions::ENonCombatReactions m_CurrentReaction = NonCombatReactions::NONE;
    f32 m_LastFrameVel = 0.0f;
    f32 m_LoftaMoveRange = 0.0f;
    f32 m_LoftaHeight = 0.0f;
    f32 m_TargetRangeOverride = 0.0f;
    bool m_Targetable = false;
    bool m_TargetableFromInFrontOnly = false;
    bool m_HoverByMotion = false;
    bool m_QuilbetLand = false;
    bool m_QuilbetSnapTo = false;
    bool m_QuilbetSnapToLevitate = false;
    bool m_QuilbetSnapToYOnlyReorient = false;
    bool m_PlayEffectOnUnload = false;
    bool m_OffNavMesh = false;
    bool m_MovedOffMesh = false;
    GameTimer m_ReturnTeleportTimer;
    cMatrix m_DefaultPosition;
    cVector m_LastPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_LastPositionOnNav = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_QuilbetSnapToLevitateHeight = 0.0f;
    HybridRef m_QuilbetSnapToHybrid;
    cMatrix m_QuilbetSnapToPosition;
    cVector m_SnapToOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_QuilbetCasterPreviousPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_QuilbetLandReorientForce = 0.0f;
    bool m_UseQuilbetSnapto = false;
    f32 m_SnapToRadius = 0.0f;
    bool m_EnableVerticalSnapping = false;
    bool m_UseQuilbetGravityWell = false;
    f32 m_AbsoluteHeightAtStart = 0.0f;
    f32 m_MaxVerticalSnapHeight = 0.0f;
    cVector m_WallPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cTime m_TimeSinceLastWallFound = cTime(0);
    f32 m_Duration = 0.0f;
    bool m_UseAbsoluteHeight = false;
    u32 m_QuilbetSnapToType = 0;
    HybridRef mTargetingArea;
    BasicGameTimer m_HitCharacterTimer;
    cVector m_HitCharacterPosition = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    CasterInfo m_Casters[kMaxCasters];
    Hybrid* m_pPreviousCaster = nullptr;
    bool m_bCanBeShotByCombatSpell = false;
    NonCombatHitHandler m_HitHandler;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    PluginPhysics* Physics() const;
};

extern constinit HybridPluginInfo gPluginNonCombatInfo;
