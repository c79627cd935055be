/*
 * Gives mission scripts their lifecycle and a set of helpers for entities, prompts, sound and
 * saved state. Init registers the script, PreUpdate reports an available mission or restarts a
 * started one, and TurnedOff and DeInit meet in CommonShutdown, which does its work once. Many
 * setters share a pattern: act on the entity or plugin if it is there, then record the value on
 * the references so that an entity created later can receive it. Saved flags and integers live in
 * the global script, and the accessors fall back to fixed values without it.
 */
#include "hybrids/scripts/HybridScriptBase.h"

#include <cstdio>

#include "Common/PlatformTrace.h"
#include "audio/AudioHelper.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "character_hiding_manager/CharacterHidingManager.h"
#include "environment_manager/EnvironmentManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptGlobal.h"
#include "input/InputManager.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/character_ai/PluginCharacterAI.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/EventHandler.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "script_manager/ScriptManager.h"

namespace {

template <typename T>
T* PluginOf(const HybridRef& ref) {
    // The cast is unchecked and relies on T::kKind being the kind under which a T is stored.
    // Callers must expect null.
    return static_cast<T*>(gHybridManager.GetpPlugin(ref.GetpHybrid(), T::kKind));
}

// Records the setting when the plugin acted or the entity is not there yet, to be applied on creation.
bool ShouldRecord(const HybridRef& ref, const void* plugin) { return plugin != nullptr || !ref.IsBound(); }

// Also an unchecked cast; the users below test the result for null before touching saved state.
cHybridScriptGlobal* GlobalScript() { return static_cast<cHybridScriptGlobal*>(gScriptManager.GetGlobalScript()); }

// The stored index, or -1 when index + offset leaves the stored range (or overflows).
s32 SaveIndex(s32 index, s32 offset, s32 limit) {
    // The sum is made in 64 bits because 2147483647 + 1 would overflow 32. Index 5 with offset -6
    // gives -1 and is refused, as is a sum equal to limit.
    const s64 at = static_cast<s64>(index) + offset;
    return at >= 0 && at < limit ? static_cast<s32>(at) : -1;
}

// The mission texts have no localised names of their own: the label carries the script id.
const char* MissionText(ScriptId::EScriptId id, bool start, char (&buffer)[32]) {
    // The longest text is 8 characters of prefix, 11 of id and 6 of suffix, 25 plus the
    // terminator, so 32 is enough. The returned pointer is the caller's own buffer and lives no
    // longer than it.
    std::snprintf(buffer, sizeof buffer, "MISSION_%d_%s", static_cast<int>(id), start ? "START" : "END");
    return buffer;
}

// The look-at bones in the order they are preferred.
constexpr const char* kLookAtBones[] = {"focus", "head", "head_joint", "human_head_joint", "camera_look_at"};

}  // namespace

// [SECTION] Lists of references

void ScriptUtils::RegisterHybridrefList(HybridRef* refs, s32 count, const char* prefix, const char* suffix) {
    if (refs == nullptr || prefix == nullptr) {
        return;
    }
    // Names count from 1 but the array from 0: prefix "door" and suffix "_a" put "door1_a" in
    // refs[0]. A count of zero or less registers nothing, refs must hold count elements, and names
    // over kMaxListName characters are cut.
    for (s32 n = 1; n <= count; ++n) {
        char numbered[kMaxListName + 1];
        std::snprintf(numbered, sizeof numbered, "%s%d", prefix, static_cast<int>(n));
        char name[kMaxListName + 1];
        std::snprintf(name, sizeof name, "%s%s", numbered, suffix != nullptr ? suffix : "");
        refs[n - 1].Register(name);
    }
}

// [SECTION] Entity lifecycle

void cHybridScriptBase::Init(HybridSeed*) {
    mbDontSleep = 1;
    m_MissionActive = false;
    gScriptManager.RegisterScript(this, GetScriptId());
    m_Shutdown = false;
    // A mission that is already complete is retired straight away. EndMission(true) skips the end
    // text and the completion write, and raising m_Shutdown afterwards makes any later
    // CommonShutdown return at once.
    if (gScriptManager.GetMissionComplete(GetScriptId())) {
        EndMission(true);
        SetOff(1);
        m_Shutdown = true;
    }
}

// PostInit runs first, so a derived script can finish its setup, including the choice of
// m_MissionStartedFlag, before either mission hook is called. Both hooks can run in one call,
// MissionAvailable before RestartMission.
void cHybridScriptBase::PreUpdate() {
    PostInit();
    const ScriptId::EScriptId id = GetScriptId();
    const bool complete = gScriptManager.GetMissionComplete(id);
    if (gScriptManager.GetMissionAvailable(id) && !complete) {
        MissionAvailable();
    }
    // StartMission writes this flag, so a mission that was started but not completed is picked up
    // again here. Scripts whose flag is NONE are not restarted.
    if (m_MissionStartedFlag != GlobalSaveFlags::NONE && !complete && GetSaveFlag(m_MissionStartedFlag, 0)) {
        RestartMission();
    }
}

void cHybridScriptBase::TurnedOff() { CommonShutdown(); }

void cHybridScriptBase::DeInit() {
    // Only this entity's own registration is dropped: another script may hold the id by now. The
    // entity's destruction has already parked a reference bound to it, waiting for its name again, so
    // a parked reference of its name is its own too.
    const cHybridScriptBase* held = gScriptManager.GetScript(GetScriptId());
    if (held == this || (held == nullptr && mEntityNameHash != 0 && gScriptManager.GetScriptHash(GetScriptId()) == mEntityNameHash)) {
        gScriptManager.UnregisterScript(GetScriptId());
    }
    // Returns at once if TurnedOff has already done the work.
    CommonShutdown();
}

void cHybridScriptBase::CommonShutdown() {
    if (m_Shutdown) {
        return;
    }
    // Raised before Shutdown is called, so a hook that leads back here returns instead of
    // recursing. The callbacks are removed after the hook, which also covers those it registers
    // itself.
    m_Shutdown = true;
    Shutdown();
    gGameBabbleInterface.RemoveAllScriptCallbacks(this);
    PluginStateManager::RemoveAllScriptCallbacks(this);
}

void cHybridScriptBase::StartMission() {
    char text[32];
    FE::gMissionStatus.ShowScriptText(MissionText(GetScriptId(), true, text), true);
    m_MissionActive = true;
    gScriptManager.UpdateAbilities();
    gScriptManager.SetPrimaryMission(GetScriptId());
    // Saving the flag is what lets PreUpdate choose RestartMission for a later instance of this
    // script.
    if (m_MissionStartedFlag != GlobalSaveFlags::NONE) {
        SetSaveFlag(m_MissionStartedFlag, true, 0);
    }
}

// With withoutCompleting set, no text is shown and completion is not written, but the mission
// still becomes inactive and the entity is switched off. The started flag stays set either way;
// after a normal end, the completion mark is what stops PreUpdate from restarting the mission.
void cHybridScriptBase::EndMission(bool withoutCompleting) {
    if (!withoutCompleting) {
        char text[32];
        FE::gMissionStatus.ShowScriptText(MissionText(GetScriptId(), false, text), false);
        gScriptManager.SetMissionComplete(GetScriptId(), true);
    }
    m_MissionActive = false;
    SetOff(1);
}

// [SECTION] Recording

void cHybridScriptBase::SetScriptingHybridRefFlag(HybridRef& ref, HybridRef::PropertyFlags flag, bool value) {
    // For a bound reference the flag goes to each client in the entity's list, so that references
    // held by different scripts agree.
    if (Hybrid* entity = ref.GetpHybrid()) {
        for (HybridRef* client = entity->mpClients; client != nullptr; client = client->mpNext) {
            client->SetFlag(flag, value);
        }
        return;
    }
    const u32 hash = ref.GetHash();
    // Without a name hash there is no bucket to search, so the value can go to this reference
    // alone.
    if (hash == 0) {
        ref.SetFlag(flag, value);
        return;
    }
    // The bucket is the low byte of the hash, so it can mix names: 0x12345678 and 0xABCDEF78 share
    // bucket 0x78. The full hash is therefore compared. The passed reference is itself reached
    // through this list.
    for (HybridRef* waiting = HybridRef_PendingBucket(hash & 0xFFu); waiting != nullptr; waiting = waiting->mpNext) {
        if (waiting->GetHash() == hash) {
            waiting->SetFlag(flag, value);
        }
    }
}

// [SECTION] Switching, hiding, effects

void cHybridScriptBase::SetOn(HybridRef& ref, bool on) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        // SetOff takes the opposite sense: 1 switches off. The flag is recorded whether or not the
        // entity is there.
        entity->SetOff(on ? 0u : 1u);
    }
    SetScriptingHybridRefFlag(ref, HybridRef::ePF_On, on);
}

// False also covers an entity that is not there, so it does not prove that one exists and is off.
bool cHybridScriptBase::IsOn(const HybridRef& ref) {
    const Hybrid* entity = ref.GetpHybrid();
    return entity != nullptr && !entity->IsOff();
}

bool cHybridScriptBase::IsAsleep(const HybridRef& ref) {
    const Hybrid* entity = ref.GetpHybrid();
    return entity != nullptr && entity->mbIsAsleep != 0;
}

void cHybridScriptBase::SetDontSleep(HybridRef& ref, bool dontSleep) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->mbDontSleep = dontSleep ? 1 : 0;
    }
    SetScriptingHybridRefFlag(ref, HybridRef::ePF_DontSleep, dontSleep);
}

void cHybridScriptBase::SetHidden(HybridRef& ref, bool hidden) {
    Hybrid* entity = ref.GetpHybrid();
    auto* render = PluginOf<PluginRender>(ref);
    if (render != nullptr) {
        render->SetHiddenFlag(hidden);
    }
    // The hiding manager is asked even when a render plugin has already taken the flag; its answer
    // matters below for a character without a skinned renderer.
    const bool character = entity != nullptr && gCharacterHidingManager.SetCharacterHidden(entity, hidden, false);
    auto* skinned = PluginOf<PluginRenderSkinned>(ref);
    if (skinned != nullptr) {
        skinned->SetHiddenFlag(hidden);
    }
    auto* subordinate = PluginOf<PluginRenderSkinnedSubordinate>(ref);
    if (subordinate != nullptr) {
        subordinate->SetHiddenFlag(hidden);
    }
    const bool anyRender = render != nullptr || skinned != nullptr || subordinate != nullptr;
    // Recorded when a render plugin took the flag, when the hiding manager took it for an entity
    // without a skinned renderer, or when there is no entity yet. A bound entity that nothing
    // could hide keeps its earlier record.
    if (anyRender || (character && skinned == nullptr) || entity == nullptr) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_Hidden, hidden);
    }
}

void cHybridScriptBase::SetSubMeshHidden(const HybridRef& ref, s32 index, bool hidden) {
    // Must precede the cast to u32, which would turn -1 into 4294967295. Nothing is recorded here,
    // so a call made before the entity exists has no later effect.
    if (index < 0) {
        return;
    }
    if (auto* skinned = static_cast<PluginRenderSkinned*>(
            gHybridManager.GetpPluginIndexed(ref.GetpHybrid(), ePLUGIN_RENDER_SKINNED, static_cast<u32>(index)))) {
        skinned->SetHiddenFlag(hidden);
    }
}

void cHybridScriptBase::SetBrisaEffectOn(HybridRef& ref, bool on) {
    // Runs for both on and off: a sleeping entity is woken and its mbDontSleep cleared, while an
    // awake one keeps its setting.
    if (Hybrid* entity = ref.GetpHybrid(); entity != nullptr && entity->mbIsAsleep) {
        entity->mbIsAsleep = 0;
        entity->mbDontSleep = 0;
    }
    auto* effect = PluginOf<PluginBrisa>(ref);
    if (effect != nullptr) {
        on ? effect->TurnOn() : effect->TurnOff();
    }
    // Three cases, shared by the plugin setters below: with the plugin there, act and record; with
    // no entity yet, record only; with an entity that lacks the plugin, do neither.
    if (ShouldRecord(ref, effect)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_EffectOn, on);
    }
}

bool cHybridScriptBase::IsBrisaEffectOn(const HybridRef& ref) {
    const auto* effect = PluginOf<PluginBrisa>(ref);
    return effect != nullptr && effect->IsOn();
}

void cHybridScriptBase::SetClimbable(HybridRef& ref, bool climbable) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->SetAsClimbable(climbable);
    }
    SetScriptingHybridRefFlag(ref, HybridRef::ePF_Climbable, climbable);
}

// [SECTION] Plugin settings

void cHybridScriptBase::SetStatic(HybridRef& ref, bool value) {
    auto* physics = PluginOf<PluginPhysics>(ref);
    if (physics != nullptr) {
        physics->SetStatic(value);
    }
    if (ShouldRecord(ref, physics)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_Static, value);
    }
}

void cHybridScriptBase::SetTargetableForSpells(HybridRef& ref, bool value) {
    auto* nonCombat = PluginOf<PluginNonCombat>(ref);
    if (nonCombat != nullptr) {
        nonCombat->m_Targetable = value;
    }
    if (ShouldRecord(ref, nonCombat)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_Targetable, value);
    }
}

void cHybridScriptBase::SetLoftaHeight(HybridRef& ref, f32 height) {
    auto* nonCombat = PluginOf<PluginNonCombat>(ref);
    if (nonCombat != nullptr) {
        nonCombat->m_LoftaHeight = height;
    }
    if (ShouldRecord(ref, nonCombat)) {
        // Called on this one reference, without the walk over the entity's other references that
        // SetScriptingHybridRefFlag makes. The groper state, reset state and spam frequency are
        // kept the same way.
        ref.SetLoftaHeight(height);
    }
}

// Zero also stands for a missing entity or plugin, so it cannot be told apart from a stored height
// of zero.
f32 cHybridScriptBase::GetLoftaHeight(const HybridRef& ref) {
    const auto* nonCombat = PluginOf<PluginNonCombat>(ref);
    return nonCombat != nullptr ? nonCombat->m_LoftaHeight : 0.0f;
}

void cHybridScriptBase::SetGroperState(HybridRef& ref, s32 value) {
    auto* groper = PluginOf<PluginGroper>(ref);
    if (groper != nullptr) {
        // The plugin takes the value unsigned, so -1 reaches it as 4294967295, while the reference
        // is given the signed number.
        groper->SetValue(static_cast<u32>(value));
    }
    if (ShouldRecord(ref, groper)) {
        ref.SetGroperState(value);
    }
}

void cHybridScriptBase::ResetIntoState(HybridRef& ref, s32 state, const cTime& time) {
    auto* states = PluginOf<PluginStateManager>(ref);
    if (states != nullptr) {
        states->ResetIntoState(static_cast<PossibleStates::EPossibleStates>(state), time);
    }
    if (ShouldRecord(ref, states)) {
        // Only the state is recorded; the time given here is not kept for an entity that appears
        // later.
        ref.SetState(state);
    }
}

// Broken means STATE_B, entered at the active timeline's current game time. Unlike ResetIntoState,
// this records nothing, so an absent entity is not affected later.
void cHybridScriptBase::ResetAsBroken(HybridRef& ref) {
    if (auto* states = PluginOf<PluginStateManager>(ref)) {
        states->ResetIntoState(PossibleStates::STATE_B, Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
    }
}

void cHybridScriptBase::SetUseMissionSpamSpeech(HybridRef& ref, bool value) {
    auto* ai = PluginOf<PluginCharacterAI>(ref);
    if (ai != nullptr) {
        ai->SetUseMissionSpamSpeech(value);
    }
    if (ShouldRecord(ref, ai)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_UsesMissionSpam, value);
    }
}

void cHybridScriptBase::SetUseMissionSpamSpeechInAllAIStates(HybridRef& ref, bool value) {
    auto* ai = PluginOf<PluginCharacterAI>(ref);
    if (ai != nullptr) {
        ai->SetUseMissionSpamSpeechInAllAIStates(value);
    }
    if (ShouldRecord(ref, ai)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_UsesMissionSpamInAllAIStates, value);
    }
}

void cHybridScriptBase::SetCanNagWithoutLineOfSight(HybridRef& ref, bool value) {
    auto* ai = PluginOf<PluginCharacterAI>(ref);
    if (ai != nullptr) {
        ai->SetCanNagWithoutLineOfSight(value);
    }
    if (ShouldRecord(ref, ai)) {
        SetScriptingHybridRefFlag(ref, HybridRef::ePF_CanNagWithoutLineOfSight, value);
    }
}

void cHybridScriptBase::SetMissionSpamFrequency(HybridRef& ref, f32 minimum, f32 maximum) {
    auto* ai = PluginOf<PluginCharacterAI>(ref);
    if (ai != nullptr) {
        // The plugin gets whole thousandths, truncated: 2.5 and 4.0 arrive as 2500 and 4000. The
        // reference is given the unscaled floats.
        ai->SetMissionSpamFrequency(static_cast<s32>(minimum * 1000.0f), static_cast<s32>(maximum * 1000.0f));
    }
    if (ShouldRecord(ref, ai)) {
        ref.SetMissionSpamFrequency(minimum, maximum);
    }
}

// Returns 2 for the finished command, 1 for the current one and 0 for neither or when there is no
// AI plugin. Finished is tested first, so it wins if the same command is both.
s32 cHybridScriptBase::GetNpcCommandStatus(const HybridRef& ref, s32 command) {
    const auto* ai = PluginOf<PluginCharacterAI>(ref);
    if (ai == nullptr) {
        return 0;
    }
    if (command == ai->GetFinishedCommand()) {
        return 2;
    }
    return command == ai->GetCurrentCommand() ? 1 : 0;
}

// [SECTION] Triggers and placement

namespace {

// A trigger is also a region, but it is looked up under its own kind, hence the second lookup. If
// both plugins are present, the plain region is used.
const PluginRegion* TriggerRegion(const HybridRef& trigger) {
    if (const auto* region = PluginOf<PluginRegion>(trigger)) {
        return region;
    }
    return PluginOf<PluginTrigger>(trigger);
}

}  // namespace

// False means either outside or no region to test against.
bool cHybridScriptBase::TriggerContains(const HybridRef& trigger, const HybridRef& entity) {
    const PluginRegion* region = TriggerRegion(trigger);
    return region != nullptr && region->Contains(entity);
}

bool cHybridScriptBase::TriggerContains(const HybridRef& trigger, const cVector& point) {
    const PluginRegion* region = TriggerRegion(trigger);
    return region != nullptr && region->Contains(point);
}

bool cHybridScriptBase::HasEnteredTrigger(const HybridRef& trigger, const HybridRef& entity) {
    return gScriptManager.HasEnteredTrigger(trigger, entity);
}

bool cHybridScriptBase::HasExitedTrigger(const HybridRef& trigger, const HybridRef& entity) {
    return gScriptManager.HasExitedTrigger(trigger, entity);
}

// Returns a reference, not a copy: for a bound entity it shows later moves and must not outlive
// the entity. Otherwise it refers to one shared identity matrix, built on the first call.
const cMatrix& cHybridScriptBase::GetPosition(const HybridRef& ref) {
    static const cMatrix identity = [] {
        cMatrix matrix;
        matrix.BuildIdentity();
        return matrix;
    }();
    const Hybrid* entity = ref.GetpHybrid();
    return entity != nullptr ? entity->mPosition : identity;
}

void cHybridScriptBase::SetPosition(const HybridRef& ref, const cMatrix& matrix) {
    Hybrid* entity = ref.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    // With physics, the move is handed to the plugin and mPosition is not written here. A call
    // without an entity is dropped, not recorded.
    if (auto* physics = PluginOf<PluginPhysics>(ref)) {
        physics->TeleportWithInterpolation(matrix, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, true, true);
    } else {
        entity->mPosition = matrix;
    }
}

HybridRef cHybridScriptBase::GetActivePlayer() { return ms_ActivePlayer; }

void cHybridScriptBase::SwitchPlayerControlTo(const HybridRef& agent, s32 controller) {
    AgentManager* agents = AgentManager::GetInstance();
    const auto* plugin = PluginOf<PluginAgent>(agent);
    AgentInterface* target = plugin != nullptr ? plugin->m_pAgentInterface : nullptr;
    // These checks come before any detaching, so a refused switch leaves the present player in
    // control.
    if (agents == nullptr || target == nullptr || !target->m_PlayerControllable) {
        return;
    }
    // A negative index stands for the active controller and must be resolved before the lookup
    // below.
    if (controller < 0) {
        controller = InputManager::GetActiveControllerIndex();
    }
    // First frees the controller from its current agent, then the target from any controller it
    // still holds, so that the attach starts with both ends free. If the target is the current
    // agent, m_PlayerControlled is read again after the first detach.
    if (AgentInterface* current = agents->GetAgentFromContoller(controller)) {
        current->DeAttachPlayerController();
    }
    if (target->m_PlayerControlled) {
        target->DeAttachPlayerController();
    }
    target->AttachPlayerController(controller);
}

bool cHybridScriptBase::GetBestLookAtPosition(const HybridRef& ref, cVector& out) {
    const Hybrid* entity = ref.GetpHybrid();
    if (entity == nullptr) {
        return false;
    }
    // The entity's own origin is the fallback when there is no animation plugin or none of the
    // bones is found. Without an entity the method returns false and leaves out untouched.
    out = entity->mPosition.GetAxisW();
    const auto* animate = PluginOf<PluginAnimate>(ref);
    if (animate == nullptr) {
        return true;
    }
    for (const char* bone : kLookAtBones) {
        PluginAnimate::BoneIdentifier id;
        cMatrix rootToBone;
        if (animate->GetBoneIdFromName(bone, id)) {
            animate->GetRootToBoneMatrixById(id, rootToBone);
            // The bone matrix is relative to the root, so its translation is taken through the
            // entity's matrix. The first bone found ends the search, which makes the order of
            // kLookAtBones the order of preference.
            out = entity->mPosition.Apply(rootToBone.GetAxisW());
            break;
        }
    }
    return true;
}

Hybrid* cHybridScriptBase::GetEntity(const char* name) { return gHybridManager.GetpHybridFromEntityName(name, 0); }

// [SECTION] Prompts

s32 cHybridScriptBase::StartHelp(s32 kind, const HybridRef& entity, const HybridRef& script, const HybridRef& triggerBox,
                                 f32 offsetY, s32 linkedMission) {
    // A trigger box counts as given if it has a name or is bound, so one whose entity has not
    // appeared yet still counts.
    const bool box = triggerBox.GetHash() != 0 || triggerBox.IsBound();
    return FE::gInGamePrompts.SetPrompt(kind, entity, triggerBox, offsetY, linkedMission, script, box);
}
s32 cHybridScriptBase::StartTokenisedHelp(s32 kind, s32 p1, s32 p2, s32 p3, const HybridRef& entity, const HybridRef& script,
                                          const HybridRef& triggerBox, f32 offsetY, s32 linkedMission) {
    // The argument order differs from SetPrompt: offsetY comes before the entity, and no box flag
    // is passed.
    return FE::gInGamePrompts.SetTokenisedPrompt(kind, p1, p2, p3, offsetY, entity, triggerBox, linkedMission, script);
}
void cHybridScriptBase::StopHelp(s32 handle) { FE::gInGamePrompts.RemovePrompt(handle); }
bool cHybridScriptBase::IsHelpActive(s32 handle) { return FE::gInGamePrompts.IsPromptActive(handle); }
bool cHybridScriptBase::IsAnyPromptVisible() { return FE::gInGamePrompts.ActiveCount() != 0; }

// [SECTION] Camera and movies

void cHybridScriptBase::GameCameraCut() {
    GameCameraManager* cameras = GameCameraManager::GetInstance();
    // Does nothing when either the manager or its camera is missing.
    if (cHybridGameCamera* camera = cameras != nullptr ? cameras->GetGameCamera() : nullptr) {
        camera->ForceInstantCut();
    }
}

bool cHybridScriptBase::StartFMVCutscene(const char* name) {
    // The name is pasted into a command whose parts are separated by spaces, so white space in it
    // would be read as further arguments.
    if (!Presentation::EventHandler::IsCommandWord(name)) {
        PlatformTrace("cHybridScriptBase::StartFMVCutscene - WARNING movie name refused: empty, white space or "
                      "control characters");
        return false;
    }
    char command[256];
    const int length = std::snprintf(command, sizeof command, "FMVPlayback %s %d", name, 1);
    // snprintf returns the length it needed, so 256 or more means the text was cut. The fixed
    // parts take 14 characters, which leaves room for a name of 241; a longer one is refused
    // rather than run shortened.
    if (length < 0 || static_cast<u32>(length) >= sizeof command) {
        PlatformTrace("cHybridScriptBase::StartFMVCutscene - WARNING movie name too long");
        return false;
    }
    return Presentation::EventHandler::RunCommandString(command);
}

// [SECTION] Global state

ChapterId::EChapterId cHybridScriptBase::GetCurrentChapter() { return gScriptManager.GetCurrentChapter(); }

// The offset steps through consecutive flags from a named one: flag 10 with offset 3 reads index
// 13. A missing global script or an index out of range reads as false.
bool cHybridScriptBase::GetSaveFlag(GlobalSaveFlags::EGlobalSaveFlags flag, s32 offset) {
    const cHybridScriptGlobal* global = GlobalScript();
    const s32 index = SaveIndex(flag, offset, cHybridScriptGlobal::kSaveFlagCount);
    return global != nullptr && index >= 0 && global->GetSaveFlag(index);
}

void cHybridScriptBase::SetSaveFlag(GlobalSaveFlags::EGlobalSaveFlags flag, bool value, s32 offset) {
    cHybridScriptGlobal* global = GlobalScript();
    const s32 index = SaveIndex(flag, offset, cHybridScriptGlobal::kSaveFlagCount);
    // A write that has no global script or no valid index is dropped without notice.
    if (global != nullptr && index >= 0) {
        global->SetSaveFlag(index, value);
    }
}

s32 cHybridScriptBase::GetSaveInt(GlobalSaveInts::EGlobalSaveInts index, s32 offset) {
    const cHybridScriptGlobal* global = GlobalScript();
    const s32 at = SaveIndex(index, offset, GlobalSaveInts::eGlobalSaveInts_LIMIT);
    // Zero is also the answer for a bad index or a missing global script.
    return global != nullptr && at >= 0 ? global->GetSaveInt(at) : 0;
}

void cHybridScriptBase::SetSaveInt(GlobalSaveInts::EGlobalSaveInts index, s32 value, s32 offset) {
    cHybridScriptGlobal* global = GlobalScript();
    const s32 at = SaveIndex(index, offset, GlobalSaveInts::eGlobalSaveInts_LIMIT);
    if (global != nullptr && at >= 0) {
        global->SetSaveInt(at, value);
    }
}

// Falls back to 1 without a global script, unlike GetSaveInt, which would give 0.
s32 cHybridScriptBase::GetDifficultyLevel() {
    const cHybridScriptGlobal* global = GlobalScript();
    return global != nullptr ? global->GetSaveInt(GlobalSaveInts::DIFFICULTY_LEVEL) : 1;
}

// This is the time of the global script's last processing, not a fresh clock reading, and it is
// zero without that script.
cTime cHybridScriptBase::GetTime() {
    const cHybridScriptGlobal* global = GlobalScript();
    return global != nullptr ? global->GetLastProcess() : cTime(0);
}

// [SECTION] Missions

void cHybridScriptBase::SetAsPrimaryMission(ScriptId::EScriptId id) { gScriptManager.SetPrimaryMission(id); }
bool cHybridScriptBase::IsMissionAvailable(ScriptId::EScriptId id) { return gScriptManager.GetMissionAvailable(id); }
bool cHybridScriptBase::IsMissionComplete(ScriptId::EScriptId id) { return gScriptManager.GetMissionComplete(id); }
bool cHybridScriptBase::IsMissionPrimaryMission(ScriptId::EScriptId id) {
    // Without the first test, asking about NONE would be true whenever the primary mission is
    // NONE.
    return id != ScriptId::NONE && gScriptManager.GetPrimaryMission() == id;
}

// [SECTION] Fades, sound and music

bool cHybridScriptBase::FadeOut(HybridRef& ref, f32 seconds) { return gScriptManager.Fade(ref, seconds, true); }
bool cHybridScriptBase::FadeIn(HybridRef& ref, f32 seconds) { return gScriptManager.Fade(ref, seconds, false); }

void cHybridScriptBase::ScreenFadeOut(f32 seconds, u32 colour) {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeToColour(seconds, colour);
    }
}

void cHybridScriptBase::ScreenFadeIn(f32 seconds, u32 colour) {
    if (EnvironmentManager* environment = EnvironmentManager::GetInstance()) {
        environment->FadeFromColour(seconds, colour);
    }
}

// False when there is no environment manager. The fade calls do nothing in that case either, so a
// script waiting for the end of a fade is not held up.
bool cHybridScriptBase::IsScreenFadeInProgress() {
    const EnvironmentManager* environment = EnvironmentManager::GetInstance();
    return environment != nullptr && environment->IsFadeTransitioning();
}

// The entity is looked up at the time of the call, so a reference that binds later does not attach
// the sound to it. The returned id is what the stop, playing and volume calls take.
s32 cHybridScriptBase::PlaySoundEffect(const char* category, const char* event, const HybridRef& follow,
                                       const cVector& offset) {
    return gScriptManager.PlaySoundEffect(category, event, follow.GetpHybrid(), offset);
}

void cHybridScriptBase::StopSoundEffect(s32 id) { gScriptManager.StopSoundEffect(id); }
bool cHybridScriptBase::IsSoundEffectPlaying(s32 id) { return gScriptManager.IsSoundEffectPlaying(id); }
void cHybridScriptBase::SetSoundEffectVolumeAndPitch(s32 id, f32 volume, s32 pitch) {
    gScriptManager.SetSoundEffectVolumeAndPitch(id, volume, pitch);
}

// Returns success rather than an id, so a streaming sound is stopped by the same category and
// event names.
bool cHybridScriptBase::PlayStreamingSoundEffect(const char* category, const char* event, const HybridRef& follow,
                                                 const cVector& offset) {
    return gScriptManager.PlayStreamingSound(category, event, follow.GetpHybrid(), offset);
}

void cHybridScriptBase::StopStreamingSoundEffect(const char* category, const char* event) {
    gScriptManager.StopStreamingSound(category, event);
}

// Goes straight to the audio helper with hashed names instead of through gScriptManager, and
// returns no handle.
void cHybridScriptBase::PlayMusic(const char* category, const char* event) {
    audio::helper::PlayMusicEvent(audio::helper::MakeHash(category), audio::helper::MakeHash(event));
}

bool cHybridScriptBase::SetZoneSubstitute(const char* zone, const char* file) {
    return gScriptManager.SetZoneSubstitute(zone, file);
}
