#pragma once
// Plugin kind 49: holds an interactive object in one of five states, each described by the entity's
// state plugin of the same number. Prods (spells, interactions, knocks, the manager's two timers) are
// queued, at most three distinct ones, oldest dropped; the current state's reaction rows say whether a
// prod changes the looping of its animation or starts a transition, animated or wound up. While a
// transition runs the manager plays the state's loop sound; when it ends it sets up physics, the
// non-combat reaction mask and the timers, starts the new state's animation and calls the script
// callbacks waiting for the object. State numbers above 4 are refused wherever a state is taken.
#include "Common/Endian.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/state_manager/StateTypes.h"
#include "plugins/state_manager_transitions/StateTransitions.h"

class PluginAnimate;
class PluginState;
namespace audio {
class IEmitter;
}  // namespace audio

namespace Spells {
enum ESpells : u32 {
    SPELL_0 = 0, SPELL_1, SPELL_2, SPELL_3, SPELL_4, SPELL_5, SPELL_6, SPELL_7,
    SPELL_8, SPELL_9, SPELL_10, SPELL_11, SPELL_12,
};
}  // namespace Spells

enum EBreakFactor : u32 { ALWAYS_BREAKS = 0, EASY_BREAK = 1, MEDIUM_BREAK = 2, HARD_BREAK = 3, INDESTRUCTABLE = 4 };

struct PluginSeedStateManager : HybridPluginSeed {
    Zeph::Endian::BigU32 m_InitialState;     // "Initial State"
    Zeph::Endian::BigU32 m_PlayTransitions;  // "Play Transitions"
    Zeph::Endian::BigU32 m_PlayStaticLoop;   // "Play Static/Loop"
    Zeph::Endian::BigU32 m_BreakFactor;      // "Break Factor"
    Zeph::Endian::BigU32 m_CoverObject;      // "Combat cover"
};
static_assert(sizeof(PluginSeedStateManager) == 36);

// Told when a transition ends.
class StateManagerListener {
public:
    virtual ~StateManagerListener() = default;
    virtual void OnStateChanged(Hybrid* entity) = 0;
    virtual void OnSameState(Hybrid* entity, PossibleStates::EPossibleStates state) = 0;
};

class PluginStateManager : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_STATE_MANAGER;
    static constexpr s32 kMaxCallbacks = 100;
    static constexpr u32 kProdQueueSize = 3;
    static constexpr u32 kStates = PossibleStates::ePossibleStates_LIMIT;

    enum ETransitionState : u32 { IDLE = 0, IN_TRANSITION = 1, FORCED_STATE_TRANSITION = 2 };

    // Called with the script entity, the object, the previous state and the new state.
    using StateCallback = void (*)(Hybrid* script, HybridRef& object, PossibleStates::EPossibleStates previous,
                                   PossibleStates::EPossibleStates current);
    struct CallbackDescription {
        HybridRef mHybrid;
        HybridRef mScript;
        StateCallback mpCallback = nullptr;
        bool mCall = false;
    };

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // False, and nothing queued, for NONE or without a plugin for the current state; else whether the
    // current state answers the prod at all.
    bool ProdAny(ProdTypes::EProdTypes prod);
    bool ProdSpell(Spells::ESpells spell);
    void ResetIntoState(PossibleStates::EPossibleStates state, const cTime& time);
    f32 GetWindupDoneRatio() const;
    f32 GetCentreOfMassOffsetY() const;

    // A callback when the object's state changes; false, with one line, when the table is full or an
    // argument is missing.
    static bool AddScriptCallback(Hybrid* object, Hybrid* script, StateCallback callback);
    static void RemoveAllScriptCallbacks(Hybrid* script);
    static u32 ScriptCallbackCount(const Hybrid* script);
    // Tests only: the table emptied.
    static void ResetCallbacksForTests();

    void ClearProdQueue();
    void AddProdToQueue(ProdTypes::EProdTypes prod);
    ProdTypes::EProdTypes DequeueProdFromQueue();
    bool IsProdQueueEmpty() const { return m_CurrentSizeOfProdQueue == 0; }
    s32 GetSizeOfProdQueue() const { return m_CurrentSizeOfProdQueue; }

    static void SeedDefaults(HybridPluginSeed* seed);

    PluginAnimate* m_pAnimationPlugin = nullptr;
    StateManagerListener* m_pListener = nullptr;
    PossibleStates::EPossibleStates m_PrevState = PossibleStates::STATE_A;
    PossibleStates::EPossibleStates m_CurrentState = PossibleStates::STATE_A;
    PossibleStates::EPossibleStates m_ExpectedState = PossibleStates::STATE_A;
    PluginState* m_pStatePlugins[kStates] = {};
    cTime m_NextDelayTime = cTime(0);
    cTime m_NextRandomTime = cTime(0);
    f32 m_DelayTimerParams[2] = {0.0f, 0.0f};
    f32 m_RandomTimerParams[2] = {0.0f, 0.0f};
    bool m_FirstUpdate = true;
    bool m_IsCycling = false;
    bool m_IsCyclingInterruptable = false;
    bool m_HasDelayTimerPassed = false;
    bool m_UsesRandomTimer = false;
    bool m_PlayTransitions = false;
    bool m_PlayStaticLoop = false;
    bool m_PhysicsPluginSetKeyframed = false;
    bool m_CheckSetupStaticOrCyclingAnim = false;
    bool m_NonCombatSpellReactionOverride = false;
    bool m_CoverObject = false;
    EBreakFactor m_BreakFactor = MEDIUM_BREAK;
    f32 m_CoverValue = 0.0f;
    cTime m_CoverValueAssessedTime = cTime(0);
    cVector m_CoverStandPoint = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_CoverAttackPoint = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    f32 m_DamageLevel = 0.0f;
    BaseStateTransition* m_pStateTransitions[2] = {};  // by EStateTransitions: the two below after Init
    ETransitionState m_TransitionState = IDLE;
    EStateTransitions m_TransitionType = ANIMATION;
    ProdTypes::EProdTypes m_AudioProdType = ProdTypes::NONE;
    audio::IEmitter* m_pAudioEmitter = nullptr;
    ProdTypes::EProdTypes m_ProdQueue[kProdQueueSize] = {ProdTypes::NONE, ProdTypes::NONE, ProdTypes::NONE};
    s32 m_CurrentSizeOfProdQueue = 0;
    AnimatedStateTransition m_AnimatedTransition;
    WindupStateTransition m_WindupTransition;

    static CallbackDescription ms_Callbacks[kMaxCallbacks];
    static inline s32 ms_UsedCallbacks = 0;
    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    PluginState* StatePlugin(PossibleStates::EPossibleStates state) const {
        return state >= 0 && state < static_cast<s32>(kStates) ? m_pStatePlugins[state] : nullptr;
    }
    void FirstUpdate(const cTime& time);
    void UpdateProdResponse(const cTime& time);
    void StoreExpectedState(ProdTypes::EProdTypes prod);
    void StartTransition(ProdTypes::EProdTypes prod);
    void TransitionFinishCleanup(const cTime& time);
    void ForceEnterState(PossibleStates::EPossibleStates state, const cTime& time);
    void SetupStaticOrCyclingAnim(PossibleStates::EPossibleStates state);
    void UpdatePhysicsState();
    void UpdateCallbacks();
    void PlayLoopAudio(u32 category, u32 event);
    void StopLoopAudio();
    void StartTimers(const cTime& time);
    void UpdateNonCombatReactions(u32 clearedBits);
};

extern constinit HybridPluginInfo gPluginStateManagerInfo;
