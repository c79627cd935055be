#pragma once
// Plugin kind 33: the behaviour controller of non-player characters. In this program it is an
// interface only: every operation does nothing or answers a constant, and no entity type holds one,
// so callers that look it up find none and skip the call. Animation events still mark a spell cast
// and a fire on it, and scripts' spam settings are kept, for a type that holds one.
#include "ai_meta/AIFSM.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"

class cHybridScriptBase;

namespace NPCScriptBehaviour {
enum ENPCScriptBehaviour : u32 {
    NO_SCRIPT_BEHAVIOUR = 0,
    LOITERING_GROUP = 1,
    LOITERING_ALONE = 2,
    WANDERING_ALONE = 3,
    BLOCKING_GROUP = 4,
    SITTING = 5,
    BULLYING_GROUP = 6,
    WANDERING_GROUP = 7,
    PATROLLING_ALONE = 8,
    PATROLLING_GROUP = 9,
    SOCIAL_BEHAVIOUR = 10,
    GO_TO_POINT = 11,
    CAST_SPELL = 12,
    TURN_TO_FACE = 13,
    AUTONOMOUS_BEHAVIOUR = 14,
    LEAD_PLAYER_TO = 15,
    CROWD_BEHAVIOUR = 16,
    CHASE_POINT_DIRECTION = 17,
    CHASE_TURRETS = 18,
    CHASE_CHEER = 19,
    eNPCScriptBehaviour_LIMIT = 20,
};
}  // namespace NPCScriptBehaviour

namespace AIControlledBy {
enum EAIControlledBy : u32 { SCRIPT = 0 };
}  // namespace AIControlledBy

// Seed: flags are 32-bit words; the two identifiers name entities.
struct PluginSeedCharacterAI : HybridPluginSeed {
    Zeph::Endian::BigU32 mCorvelMember;          // "Corvel member"
    Zeph::Endian::BigU32 mInParty;               // "In party"
    Zeph::Endian::BigU32 mEnlistable;            // "Enlistable"
    Zeph::Endian::BigU32 mIsTeacher;             // "Teacher"
    Zeph::Endian::BigU32 mNonScarable;           // "NonScarable"
    Zeph::Endian::BigU32 mNPCScriptBehaviour;    // "NPC state"
    Ptr32<const char> mGroupName;                // "Group name"
    ResourceIdentifierBE mBarrierHybridId;       // "Barrier"
    ResourceIdentifierBE mOtherCharacterHybridId;  // "OtherCharacter"
    Zeph::Endian::BigU32 mCombatCrowd;           // "Combat Crowd"
};
static_assert(sizeof(PluginSeedCharacterAI) == 80 && offsetof(PluginSeedCharacterAI, mGroupName) == 40 &&
              offsetof(PluginSeedCharacterAI, mOtherCharacterHybridId) == 60);

class PluginCharacterAI : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_CHARACTER_AI;

    enum ENPCCurrentAction : u32 {
        NO_ACTION = 0,
        ACTION_GO_TO = 1,
        ACTION_TURN_TO_FACE = 2,
        ACTION_CAST_SPELL = 3,
        ACTION_COMBAT = 4,
    };

    void Init(HybridPluginSeed*) override {}
    void Tweak(u32, const void*) override {}
    void HybridTurnedOn() override {}
    void HybridTurnedOff() override {}
    void DeInit() override {}
    void SimUpdate(const cTime&) override {}
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    void SetInConversation(bool, ENPCCurrentAction, const cVector&) {}
    void SetAIControlledPlayer(bool) {}
    bool HasMyGroupBeenScaredOff() const { return false; }
    bool OverrideScriptBehaviour(NPCScriptBehaviour::ENPCScriptBehaviour, const cHybridScriptBase*, bool) { return false; }
    bool OverrideGoto(const cVector&, bool, f32, const cHybridScriptBase*, AIControlledBy::EAIControlledBy, bool, bool) {
        return false;
    }
    bool OverrideGoto(const cMatrix&, bool, f32, const cHybridScriptBase*, AIControlledBy::EAIControlledBy, bool, bool,
                      bool) {
        return false;
    }
    bool WantToMoveForward() const { return true; }

    void SetUseMissionSpamSpeech(bool on) { mbUseMissionSpam = on; }
    void SetUseMissionSpamSpeechInAllAIStates(bool on) { mbUseMissionSpamInAllStates = on; }
    void SetCanNagWithoutLineOfSight(bool on) { mbCanNagWithoutLineOfSight = on; }
    // Milliseconds.
    void SetMissionSpamFrequency(s32 minimum, s32 maximum) {
        mMissionSpamMin = minimum;
        mMissionSpamMax = maximum;
    }
    s32 GetCurrentCommand() const { return mCurrentCommand; }
    s32 GetFinishedCommand() const { return mFinishedCommand; }

    static void SeedDefaults(HybridPluginSeed* seed);

    // Set by animation events: a spell was cast; a fire event lit the character (true) or not.
    bool mSpellCastCCTEvent = false;
    bool mFlammableCCTEvent = false;
    bool mbUseMissionSpam = false;
    bool mbUseMissionSpamInAllStates = false;
    bool mbCanNagWithoutLineOfSight = false;
    s32 mMissionSpamMin = 0;
    s32 mMissionSpamMax = 0;
    s32 mCurrentCommand = -1;
    s32 mFinishedCommand = -1;
    AIFSM mPathFindingFSM;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginCharacterAIInfo;
