/*
 * Drives the state machine of one hybrid. Events arrive as prods through ProdAny and wait in a
 * small queue; SimUpdate adds timer prods, lets UpdateProdResponse turn the queue into at most one
 * started transition, and then moves the transition along. TransitionFinishCleanup closes both
 * finished and forced changes: it tells the listener, applies physics and spell reactions,
 * restarts the timers and returns to IDLE. Init has to run first, but the state plugins are
 * fetched in the first SimUpdate, so the initial state is entered there. The script callback table
 * is static and shared between managers.
 */
#include "plugins/state_manager/PluginStateManager.h"

#include <algorithm>
#include <cstdio>

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/state_manager/PluginState.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Seed = PluginSeedStateManager;
using PossibleStates::EPossibleStates;

constexpr HybridAttributeEntry kPluginStateManagerMetaTags[] = {
    {4, 0, offsetof(Seed, m_InitialState), 0, "Initial State"},
    {4, 0, offsetof(Seed, m_PlayTransitions), 1, "Play Transitions"},
    {4, 0, offsetof(Seed, m_PlayStaticLoop), 2, "Play Static/Loop"},
    {4, 0, offsetof(Seed, m_BreakFactor), 3, "Break Factor"},
    {4, 0, offsetof(Seed, m_CoverObject), 4, "Combat cover"},
    {},
};
constexpr HybridAttributeTable kPluginStateManagerAttributeTable(kPluginStateManagerMetaTags);

constexpr u32 kAllReactions = 0x3Fu;
constexpr u32 kSpell3And5Reactions = 0x28u;

// Both helpers rely on TO_STATE_A to TO_STATE_E being consecutive and in the order of
// EPossibleStates. ResponseState makes sense just for a response that passed IsStateResponse.
bool IsStateResponse(EProdResponses response) { return response >= TO_STATE_A && response <= TO_STATE_E; }
EPossibleStates ResponseState(EProdResponses response) { return static_cast<EPossibleStates>(response - TO_STATE_A); }

// Seconds between the bounds as a due time after `time`.
cTime DueAfter(const cTime& time, f32 minimum, f32 maximum) {
    // Without a random number manager the minimum is used. Times count 3000 ticks per second, so
    // 1.5 seconds adds 4500; the cast drops a fraction of a tick.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    const f32 seconds = random != nullptr ? random->FRand(minimum, maximum) : minimum;
    return time + cTime(static_cast<s32>(seconds * 3000.0f));
}

}  // namespace

// Entries 0 to ms_UsedCallbacks - 1 are in use, without gaps; removal keeps it so by moving the
// last entry into the hole.
PluginStateManager::CallbackDescription PluginStateManager::ms_Callbacks[PluginStateManager::kMaxCallbacks];

constinit HybridPluginInfo gPluginStateManagerInfo("PluginStateManager", &PluginStateManager::mBaseID,
                                                   PluginStateManager::kKind, sizeof(PluginStateManager),
                                                   sizeof(PluginSeedStateManager), &kPluginStateManagerAttributeTable,
                                                   &PluginStateManager::SeedDefaults);

void PluginStateManager::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->m_InitialState = 0u;
    own->m_PlayTransitions = 1u;
    own->m_PlayStaticLoop = 1u;
    own->m_BreakFactor = static_cast<u32>(MEDIUM_BREAK);
    own->m_CoverObject = 0u;
}

// The initial state is merely recorded here; FirstUpdate looks up the state plugins and enters it.
// The listener is cleared, so one has to be set after Init.
void PluginStateManager::Init(HybridPluginSeed* seed) {
    Seed defaults{};
    SeedDefaults(&defaults);
    const Seed* own = seed != nullptr ? static_cast<const Seed*>(seed) : &defaults;
    m_pAnimationPlugin = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
    m_pListener = nullptr;
    m_pAudioEmitter = nullptr;
    u32 initial = own->m_InitialState;
    if (initial >= kStates) {
        PlatformTrace("PluginStateManager::Init - WARNING initial state %u is not a state, A used\n", initial);
        initial = 0;
    }
    m_PrevState = m_CurrentState = m_ExpectedState = static_cast<EPossibleStates>(initial);
    m_BreakFactor = static_cast<EBreakFactor>(u32(own->m_BreakFactor));
    m_PlayTransitions = u32(own->m_PlayTransitions) != 0u;
    m_PlayStaticLoop = u32(own->m_PlayStaticLoop) != 0u;
    m_CoverObject = u32(own->m_CoverObject) != 0u;
    m_PhysicsPluginSetKeyframed = false;
    m_NonCombatSpellReactionOverride = false;
    m_FirstUpdate = true;
    m_CheckSetupStaticOrCyclingAnim = true;
    std::fill(std::begin(m_pStatePlugins), std::end(m_pStatePlugins), nullptr);
    // The manager owns one transition of each kind and reuses it.
    m_pStateTransitions[ANIMATION] = &m_AnimatedTransition;
    m_pStateTransitions[WINDUP] = &m_WindupTransition;
    m_TransitionType = ANIMATION;
    m_TransitionState = IDLE;
    ClearProdQueue();
    m_CoverValueAssessedTime = cTime(0);
    m_CoverValue = 0.0f;
    m_DamageLevel = 0.0f;
}

// [SECTION] Prod queue

void PluginStateManager::ClearProdQueue() {
    std::fill(std::begin(m_ProdQueue), std::end(m_ProdQueue), ProdTypes::NONE);
    m_CurrentSizeOfProdQueue = 0;
}

// A prod already waiting keeps its place and is not added again, so a repeated hit within one step
// counts once. When the queue is full, the oldest prod is shifted out and the size stays the same.
void PluginStateManager::AddProdToQueue(ProdTypes::EProdTypes prod) {
    if (std::find(m_ProdQueue, m_ProdQueue + m_CurrentSizeOfProdQueue, prod) != m_ProdQueue + m_CurrentSizeOfProdQueue) {
        return;
    }
    if (m_CurrentSizeOfProdQueue < static_cast<s32>(kProdQueueSize)) {
        m_ProdQueue[m_CurrentSizeOfProdQueue++] = prod;
        return;
    }
    std::move(m_ProdQueue + 1, m_ProdQueue + kProdQueueSize, m_ProdQueue);
    m_ProdQueue[kProdQueueSize - 1] = prod;
}

ProdTypes::EProdTypes PluginStateManager::DequeueProdFromQueue() {
    if (m_CurrentSizeOfProdQueue == 0) {
        return ProdTypes::NONE;
    }
    const ProdTypes::EProdTypes oldest = m_ProdQueue[0];
    std::move(m_ProdQueue + 1, m_ProdQueue + kProdQueueSize, m_ProdQueue);
    m_ProdQueue[kProdQueueSize - 1] = ProdTypes::NONE;
    --m_CurrentSizeOfProdQueue;
    return oldest;
}

// The prod is queued even if the current state has no response to it; an earlier prod in the queue
// may still lead to a state that has one. The result tells whether the current state responds, not
// that a transition has begun.
bool PluginStateManager::ProdAny(ProdTypes::EProdTypes prod) {
    const PluginState* state = StatePlugin(m_CurrentState);
    if (prod == ProdTypes::NONE || state == nullptr) {
        return false;
    }
    AddProdToQueue(prod);
    return state->GetResponse(prod) != NO_EFFECT;
}

// Spells 0 to 5 have a prod of their own; 8, 9, 11 and 12 share HIT_BY_SHOT, so two of those in
// one step leave a single queue entry. Other spells queue nothing and return false.
bool PluginStateManager::ProdSpell(Spells::ESpells spell) {
    switch (spell) {
        case Spells::SPELL_0: return ProdAny(ProdTypes::PROD_SPELL_0);
        case Spells::SPELL_1: return ProdAny(ProdTypes::PROD_SPELL_1);
        case Spells::SPELL_2: return ProdAny(ProdTypes::PROD_SPELL_2);
        case Spells::SPELL_3: return ProdAny(ProdTypes::PROD_SPELL_3);
        case Spells::SPELL_4: return ProdAny(ProdTypes::PROD_SPELL_4);
        case Spells::SPELL_5: return ProdAny(ProdTypes::PROD_SPELL_5);
        case Spells::SPELL_8:
        case Spells::SPELL_9:
        case Spells::SPELL_11:
        case Spells::SPELL_12: return ProdAny(ProdTypes::HIT_BY_SHOT);
        default: return false;
    }
}

void PluginStateManager::ResetIntoState(EPossibleStates state, const cTime& time) {
    if (state < 0 || state >= static_cast<s32>(kStates)) {
        PlatformTrace("PluginStateManager::ResetIntoState - WARNING state %d is not a state\n", static_cast<s32>(state));
        return;
    }
    // Before the first step the state plugins are not fetched yet, so the state is just noted and
    // FirstUpdate enters it.
    if (m_FirstUpdate) {
        m_CurrentState = state;
    } else {
        ForceEnterState(state, time);
        SetupStaticOrCyclingAnim(state);
    }
    ClearProdQueue();
    m_DamageLevel = 0.0f;
}

f32 PluginStateManager::GetWindupDoneRatio() const {
    return m_pStateTransitions[WINDUP] != nullptr ? m_WindupTransition.GetWindupDoneRatio() : 1.0f;
}

f32 PluginStateManager::GetCentreOfMassOffsetY() const {
    const PluginState* state = StatePlugin(m_CurrentState);
    return state != nullptr ? state->GetCentreOfMassOffsetY() : 0.0f;
}

// [SECTION] Step

void PluginStateManager::SimUpdate(const cTime& time) {
    if (m_FirstUpdate) {
        m_FirstUpdate = false;
        FirstUpdate(time);
    }
    // The flag makes the delay fire once per entry, until StartTimers clears it. The comparison is
    // strict, so a delay of 0 due at tick 900 does not fire at 900 but in the next step with a
    // later time.
    if (m_NextDelayTime < time && !m_HasDelayTimerPassed) {
        m_HasDelayTimerPassed = true;
        ProdAny(ProdTypes::DELAY_TIMER);
    }
    // The random timer rearms itself. Without m_UsesRandomTimer, bounds of 0 and 0 would keep
    // sending prods as time advances.
    if (m_NextRandomTime < time && m_UsesRandomTimer) {
        ProdAny(ProdTypes::RANDOM_TIMER);
        m_NextRandomTime = DueAfter(time, m_RandomTimerParams[0], m_RandomTimerParams[1]);
    }
    // Runs after the timers so that their prods count in this step, and before the switch so that
    // a new transition can get its first Update at once.
    UpdateProdResponse(time);
    switch (m_TransitionState) {
        case IDLE:
            // After a forced entry this waits for the running animation to complete, then starts
            // the static or loop animation; the flag stops it from restarting in later steps.
            if (m_CheckSetupStaticOrCyclingAnim && m_pAnimationPlugin != nullptr && m_pAnimationPlugin->IsAnimationComplete()) {
                SetupStaticOrCyclingAnim(m_CurrentState);
                m_CheckSetupStaticOrCyclingAnim = false;
            }
            break;
        case IN_TRANSITION: {
            BaseStateTransition* transition = m_pStateTransitions[m_TransitionType];
            if (transition == nullptr) {
                m_TransitionState = IDLE;
                break;
            }
            if (!transition->HasFinished()) {
                transition->Update(time);
                // The sound is kept going by replaying the event whenever the emitter is no longer
                // playing. Category and event start at 0 because GetAudioLoopData leaves them
                // untouched without a matching row.
                if (m_pAudioEmitter == nullptr || !m_pAudioEmitter->IsPlaying()) {
                    u32 category = 0;
                    u32 event = 0;
                    if (const PluginState* state = StatePlugin(m_CurrentState)) {
                        state->GetAudioLoopData(m_AudioProdType, category, event);
                    }
                    PlayLoopAudio(category, event);
                }
                if (transition->HasErrorOccured()) {
                    // The forced entry ends the transition, and with it the loop sound.
                    StopLoopAudio();
                    // Entering by force sets FORCED_STATE_TRANSITION, so the cleanup follows in
                    // the next step. This path tells the listener but does not run the script
                    // callbacks.
                    ForceEnterState(transition->GetTargetState(), time);
                }
            } else {
                StopLoopAudio();
                // Both states have to be updated before UpdateCallbacks, which passes them to the
                // scripts. The scripts hear of the change before the listener, which the cleanup
                // calls.
                m_PrevState = m_CurrentState;
                m_CurrentState = transition->GetTargetState();
                UpdateCallbacks();
                TransitionFinishCleanup(time);
                if (m_CheckSetupStaticOrCyclingAnim) {
                    SetupStaticOrCyclingAnim(m_CurrentState);
                    m_CheckSetupStaticOrCyclingAnim = false;
                }
            }
            break;
        }
        case FORCED_STATE_TRANSITION: TransitionFinishCleanup(time); break;
    }
}

void PluginStateManager::FirstUpdate(const cTime& time) {
    // The n-th state plugin on the hybrid becomes state n, so the order of the plugins decides
    // which is A, B and so on.
    for (u32 n = 0; n < kStates; ++n) {
        m_pStatePlugins[n] = static_cast<PluginState*>(gHybridManager.GetpPluginIndexed(mpHybrid, ePLUGIN_STATE, n));
    }
    m_FirstUpdate = false;
    if (m_CurrentState < static_cast<s32>(kStates)) {
        ForceEnterState(m_CurrentState, time);
        SetupStaticOrCyclingAnim(m_CurrentState);
        ClearProdQueue();
        m_DamageLevel = 0.0f;
    }
    if (auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_PHYSICS))) {
        m_PhysicsPluginSetKeyframed = physics->GetStatic();
    }
    if (auto* nonCombat = static_cast<PluginNonCombat*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_NON_COMBAT))) {
        // The override applies if the six low bits were all set at the start: 0x7F passes, 0x37
        // does not. It has to be read before the first cleanup, which may write the same field.
        m_NonCombatSpellReactionOverride = (nonCombat->m_SpellReactions & kAllReactions) == kAllReactions;
    }
}

// A lone prod in an idle object gets its full response, including nudges and loop switches.
// Several prods, or a prod during a transition, go through the chain below, which follows state
// changes and uses up the rest without effect.
void PluginStateManager::UpdateProdResponse(const cTime&) {
    if (m_CurrentSizeOfProdQueue == 1 && m_TransitionState == IDLE) {
        const ProdTypes::EProdTypes prod = DequeueProdFromQueue();
        const PluginState* state = StatePlugin(m_CurrentState);
        if (prod == ProdTypes::NONE || state == nullptr) {
            return;
        }
        const EProdResponses response = state->GetResponse(prod);
        // A state response that names the current state is ignored, while a nudge starts a
        // transition that ends where it began.
        if (response == NUDGE || (IsStateResponse(response) && ResponseState(response) != m_CurrentState)) {
            StartTransition(prod);
        } else if (response == START_LOOPING || response == STOP_LOOPING || response == TOGGLE_LOOPING) {
            m_IsCycling = response == START_LOOPING ? true : response == STOP_LOOPING ? false : !m_IsCycling;
            SetupStaticOrCyclingAnim(m_CurrentState);
        }
        return;
    }
    if (IsProdQueueEmpty()) {
        return;
    }
    // During an animated transition the chain continues from the state being headed for, not from
    // the one being left.
    EPossibleStates working =
        m_TransitionState == IN_TRANSITION && m_TransitionType == ANIMATION ? m_ExpectedState : m_CurrentState;
    EPossibleStates from = working;
    ProdTypes::EProdTypes last = ProdTypes::NONE;
    // Prods are answered by the state the previous one led to. In A with p and q waiting, where A
    // sends p to B and B sends q to C, working goes A, B, C, from ends as B and last as q.
    while (!IsProdQueueEmpty()) {
        const ProdTypes::EProdTypes prod = DequeueProdFromQueue();
        const PluginState* state = StatePlugin(working);
        // A chain that reached a state without a plugin ends there.
        if (prod == ProdTypes::NONE || state == nullptr) {
            continue;
        }
        const EProdResponses response = state->GetResponse(prod);
        // Wind-up changes are left out of chains, so their prod is used up without effect.
        if (IsStateResponse(response) && state->GetTransitionType(prod) != WINDUP) {
            from = working;
            last = prod;
            working = ResponseState(response);
        }
    }
    // In that example the object jumps straight to B and plays just the transition from B to C.
    // StartTransition reads the response to last from m_CurrentState, so this assignment has to
    // come first.
    m_CurrentState = from;
    m_ExpectedState = working;
    if (from != working) {
        StartTransition(last);
    }
}

void PluginStateManager::StoreExpectedState(ProdTypes::EProdTypes prod) {
    if (prod == ProdTypes::NONE) {
        return;
    }
    // Resetting the target first means that a nudge, which names no state, ends with the current
    // state as its own target.
    m_ExpectedState = m_CurrentState;
    if (const PluginState* state = StatePlugin(m_CurrentState)) {
        const EProdResponses response = state->GetResponse(prod);
        if (IsStateResponse(response) && ResponseState(response) != m_CurrentState) {
            m_ExpectedState = ResponseState(response);
        }
    }
}

// Has an effect only where FirstUpdate turned the override on. StartTransition passes bits to
// block during an animated transition and the cleanup passes 0, which brings back the state's own
// set: 0x3F becomes 0x17 and then 0x3F again.
void PluginStateManager::UpdateNonCombatReactions(u32 clearedBits) {
    auto* nonCombat = static_cast<PluginNonCombat*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_NON_COMBAT));
    if (nonCombat == nullptr || !m_NonCombatSpellReactionOverride) {
        return;
    }
    const PluginState* state = StatePlugin(m_CurrentState);
    nonCombat->m_SpellReactions = (state != nullptr ? state->GetSpellReactions() : kAllReactions) & ~clearedBits;
}

void PluginStateManager::StartTransition(ProdTypes::EProdTypes prod) {
    StoreExpectedState(prod);
    if (StatePlugin(m_ExpectedState) == nullptr) {
        return;
    }
    const PluginState* current = StatePlugin(m_CurrentState);
    m_TransitionType = current != nullptr ? current->GetTransitionType(prod) : ANIMATION;
    BaseStateTransition* transition = m_pStateTransitions[m_TransitionType];
    if (transition == nullptr) {
        return;
    }
    // The last argument tells the transition whether another was under way, so it has to be
    // evaluated before m_TransitionState changes below. The target comes from StoreExpectedState,
    // which therefore runs first.
    transition->Init(m_CurrentState, m_ExpectedState, prod, m_pAnimationPlugin, current, m_TransitionState != IDLE);
    if (m_TransitionType != WINDUP) {
        UpdateNonCombatReactions(kSpell3And5Reactions);
    }
    m_AudioProdType = prod;
    m_TransitionState = IN_TRANSITION;
}

void PluginStateManager::StartTimers(const cTime& time) {
    m_HasDelayTimerPassed = false;
    m_NextDelayTime = DueAfter(time, m_DelayTimerParams[0], m_DelayTimerParams[1]);
    m_UsesRandomTimer = m_RandomTimerParams[0] > 0.0f || m_RandomTimerParams[1] > 0.0f;
    m_NextRandomTime = DueAfter(time, m_RandomTimerParams[0], m_RandomTimerParams[1]);
}

// Takes over the state without playing a transition. Listener, physics and spell reactions follow
// when SimUpdate handles FORCED_STATE_TRANSITION. A state without a plugin is not entered.
void PluginStateManager::ForceEnterState(EPossibleStates state, const cTime& time) {
    m_PrevState = m_CurrentState;
    const PluginState* plugin = StatePlugin(state);
    if (plugin == nullptr) {
        return;
    }
    m_CurrentState = m_ExpectedState = state;
    m_IsCycling = plugin->IsStateCycling();
    m_IsCyclingInterruptable = plugin->IsStateCyclingInterruptable();
    plugin->GetDelayTimerParams(m_DelayTimerParams[0], m_DelayTimerParams[1]);
    plugin->GetRandomTimerParams(m_RandomTimerParams[0], m_RandomTimerParams[1]);
    // Negative bounds are raised to 0 and the maximum to at least the minimum: 2 and 1 become 2
    // and 2, -1 and 3 become 0 and 3.
    for (f32* params : {m_DelayTimerParams, m_RandomTimerParams}) {
        params[0] = std::max(params[0], 0.0f);
        params[1] = std::max(params[1], params[0]);
    }
    StartTimers(time);
    m_TransitionState = FORCED_STATE_TRANSITION;
}

void PluginStateManager::TransitionFinishCleanup(const cTime& time) {
    if (m_pListener != nullptr) {
        // The two are equal after a nudge, or when the current state is entered again by force.
        if (m_PrevState == m_CurrentState) {
            m_pListener->OnSameState(mpHybrid, m_CurrentState);
        } else {
            m_pListener->OnStateChanged(mpHybrid);
        }
    }
    UpdatePhysicsState();
    UpdateNonCombatReactions(0u);
    if (const PluginState* state = StatePlugin(m_CurrentState)) {
        state->GetDelayTimerParams(m_DelayTimerParams[0], m_DelayTimerParams[1]);
        state->GetRandomTimerParams(m_RandomTimerParams[0], m_RandomTimerParams[1]);
    }
    // The timers count from the end of the transition, so time spent in it does not use up the
    // delay.
    StartTimers(time);
    m_CheckSetupStaticOrCyclingAnim = true;
    m_AudioProdType = ProdTypes::NONE;
    m_TransitionState = IDLE;
}

void PluginStateManager::UpdatePhysicsState() {
    auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPluginIndexed(mpHybrid, ePLUGIN_PHYSICS, 0));
    if (physics == nullptr) {
        return;
    }
    const PluginState* state = StatePlugin(m_CurrentState);
    const EStatePhysicsOptions option = state != nullptr ? state->GetPhysicsOption() : PHYSICS_DEFAULT;
    physics->SetCentreOfMass(cVector(0.0f, GetCentreOfMassOffsetY(), 0.0f, 0.0f));
    if (option == PHYSICS_OFF) {
        physics->TurnOff();
    } else {
        physics->TurnOn();
    }
    // An object that was static at the first update keeps that setting; others are switched to and
    // from static as the state asks for KEYFRAMED.
    if (!m_PhysicsPluginSetKeyframed) {
        physics->SetStatic(option == KEYFRAMED);
    }
}

// Builds names such as _A_Loop or _B_Static. An id of -1 means there is no such animation, and
// then none is started.
void PluginStateManager::SetupStaticOrCyclingAnim(EPossibleStates state) {
    if (!m_PlayStaticLoop || m_pAnimationPlugin == nullptr) {
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, m_IsCycling ? "_%c_Loop" : "_%c_Static", StateLetter(state));
    const s32 id = m_pAnimationPlugin->GetAnimationIdFromName(name);
    if (id != -1) {
        m_pAnimationPlugin->StartAnimationById(id, true, false, Callback0<void>());
    }
}

// [SECTION] Loop sound

void PluginStateManager::PlayLoopAudio(u32 category, u32 event) {
    if (m_pAudioEmitter == nullptr) {
        m_pAudioEmitter = audio::helper::CreateSFXEmitter(category, false);
        if (m_pAudioEmitter == nullptr) {
            return;
        }
    } else {
        m_pAudioEmitter->Stop();
        m_pAudioEmitter->AttachResource(category);
    }
    const cVector at = mpHybrid != nullptr ? mpHybrid->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_pAudioEmitter->SetPos(at.x, at.y, at.z);
    m_pAudioEmitter->PlayEvent(event);
}

void PluginStateManager::StopLoopAudio() {
    if (m_pAudioEmitter != nullptr) {
        m_pAudioEmitter->Stop();
        audio::helper::RemoveEmitter(m_pAudioEmitter);
        // Clearing the pointer makes a second call do nothing and lets PlayLoopAudio create a
        // fresh emitter.
        m_pAudioEmitter = nullptr;
    }
}

// [SECTION] Script callbacks

bool PluginStateManager::AddScriptCallback(Hybrid* object, Hybrid* script, StateCallback callback) {
    if (object == nullptr || script == nullptr || callback == nullptr) {
        return false;
    }
    if (ms_UsedCallbacks >= kMaxCallbacks) {
        PlatformTrace("PluginStateManager::AddScriptCallback - WARNING %d callbacks in use, none added\n", kMaxCallbacks);
        return false;
    }
    CallbackDescription& entry = ms_Callbacks[ms_UsedCallbacks++];
    entry.mHybrid.Register(object);
    entry.mScript.Register(script);
    entry.mpCallback = callback;
    // An entry added by a callback during UpdateCallbacks is therefore not called in the same run.
    entry.mCall = false;
    return true;
}

// Works in two passes because a callback may add or remove entries: the first marks those for this
// hybrid, the second calls what is marked.
void PluginStateManager::UpdateCallbacks() {
    for (s32 i = 0; i < ms_UsedCallbacks; ++i) {
        ms_Callbacks[i].mCall = ms_Callbacks[i].mHybrid.GetpHybrid() == mpHybrid;
    }
    s32 i = 0;
    while (i < ms_UsedCallbacks) {
        CallbackDescription& entry = ms_Callbacks[i];
        if (entry.mCall && entry.mHybrid.GetpHybrid() == mpHybrid) {
            // Cleared before the call, since the same index is examined again afterwards and would
            // otherwise be called without end.
            entry.mCall = false;
            HybridRef object;
            object.Register(mpHybrid);
            entry.mpCallback(entry.mScript.GetpHybrid(), object, m_PrevState, m_CurrentState);
            object.UnRegister();
            continue;  // a callback may have moved another entry here
        }
        ++i;
    }
}

// Fills the hole with the last entry and tests the same index again. With X1, Y, X2 and the
// entries of X removed, X2 moves to 0, then Y moves to 0 and one entry remains. The order of
// callbacks is not kept.
void PluginStateManager::RemoveAllScriptCallbacks(Hybrid* script) {
    if (script == nullptr) {
        return;
    }
    s32 i = 0;
    while (i < ms_UsedCallbacks) {
        if (ms_Callbacks[i].mScript.GetHash() != script->mEntityNameHash) {
            ++i;
            continue;
        }
        --ms_UsedCallbacks;
        CallbackDescription& last = ms_Callbacks[ms_UsedCallbacks];
        if (i < ms_UsedCallbacks) {
            ms_Callbacks[i].mHybrid.Register(last.mHybrid);
            ms_Callbacks[i].mScript.Register(last.mScript);
            ms_Callbacks[i].mpCallback = last.mpCallback;
            ms_Callbacks[i].mCall = last.mCall;
        }
        last.mHybrid.UnRegister();
        last.mScript.UnRegister();
        last.mpCallback = nullptr;
    }
}

u32 PluginStateManager::ScriptCallbackCount(const Hybrid* script) {
    u32 count = 0;
    for (s32 i = 0; i < ms_UsedCallbacks; ++i) {
        count += ms_Callbacks[i].mScript.GetpHybrid() == script ? 1u : 0u;
    }
    return count;
}

// The table is static and outlives single managers, so entries would carry over from one test to
// the next. Slots beyond the used count are cleared too.
void PluginStateManager::ResetCallbacksForTests() {
    for (CallbackDescription& entry : ms_Callbacks) {
        entry.mHybrid.UnRegister();
        entry.mScript.UnRegister();
        entry.mpCallback = nullptr;
        entry.mCall = false;
    }
    ms_UsedCallbacks = 0;
}
