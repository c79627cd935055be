/*
 * Keeps mission progress moving and runs the small fixed-table services that scripts call on.
 * SimUpdate stores the step's time in m_LastTick and then ages the tables; calls made between
 * steps, such as Fade or the trigger queries, measure against that stored time. Mission progress
 * works by cascade: completing a mission picks the primary mission again and walks the links,
 * which may make further missions available and complete null ones in the same call. Each table
 * marks a free slot by one field (a null callback, a NONE state, zero hashes or an unbound
 * reference). Init has to run first, since it empties them all.
 */
#include "script_manager/ScriptManager.h"

#include <initializer_list>

#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/region/PluginRegion.h"
#include "plugins/region/PluginTrigger.h"
#include "plugins/render/PluginRender.h"
#include "presentation/frontend2D/InGamePrompts.h"
#include "streaming/QDZoneManager.h"

ScriptManager gScriptManager;

namespace {

// Abilities that no content can hold any more.
constexpr u32 kLockedAbilities = (1u << 4) | (1u << 10) | (1u << 13) | (1u << 14) | (1u << 15);
// A sound-effect id packs slot and serial: slot 2 with serial 5 gives 0x02000005. The largest id
// is 31 << 24 with every serial bit set, 0x1FFFFFFF, so an id up to kMaxAudioId cannot index past
// the 32 emitters.
constexpr s32 kAudioSlotShift = 24;
constexpr s32 kAudioSerialMask = 0xFFFFFF;
constexpr s32 kMaxAudioId = 0x1FFFFFFF;

// The region that answers for a trigger entity: its region plugin, else its trigger plugin.
const PluginRegion* RegionOf(const Hybrid* trigger) {
    // The region plugin wins when an entity has both. The fallback relies on a trigger plugin
    // being usable as a PluginRegion.
    if (auto* region = static_cast<const PluginRegion*>(gHybridManager.GetpPlugin(trigger, ePLUGIN_REGION))) {
        return region;
    }
    return static_cast<const PluginRegion*>(gHybridManager.GetpPlugin(trigger, ePLUGIN_TRIGGER));
}

// The position of the followed entity plus the offset, or the offset alone.
cVector FollowPosition(const HybridRef& follow, const cVector& offset) {
    // The offset is added as it stands, not turned with the entity. Without an entity it therefore
    // acts as a world position, which is how callers place a sound that follows nothing.
    const Hybrid* entity = follow.GetpHybrid();
    return entity != nullptr ? offset + entity->mPosition.GetAxisW() : offset;
}

// UpdateFades drives the level from 1 to 0 when fading in and from 0 to 1 when fading out, so 0 is
// fully visible. Plain and skinned models are handled separately, and an entity with neither
// plugin is left alone.
void ApplyFade(Hybrid* entity, bool enable, f32 level) {
    if (auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER))) {
        cModelPropManager::SetFadeEnable(render->GetModelProp(), enable);
        cModelPropManager::SetFadeLevel(render->GetModelProp(), level);
    }
    if (auto* skinned = static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER_SKINNED))) {
        cModelSkinManager::SetFadeEnable(skinned->GetModelSkin(), enable);
        cModelSkinManager::SetFadeLevel(skinned->GetModelSkin(), level);
    }
}

// Records the on state on every scripting reference of the entity, then switches it.
void SwitchFadedEntity(HybridRef& entity, bool on) {
    cHybridScriptBase::SetScriptingHybridRefFlag(entity, HybridRef::ePF_On, on);
    cHybridScriptBase::SetOn(entity, on);
}

}  // namespace

// [SECTION] Module

int ScriptManager::Init() {
    for (HybridRef& script : m_Scripts) {
        script.Register(cHybridRef_Null);
    }
    m_PrimaryScript = ScriptId::NONE;
    m_PrimaryScriptSafetyLastFrame = false;
    m_PrimaryScriptSafetyThisFrame = false;
    m_GameState.m_Available.Clear();
    m_GameState.m_Complete.Clear();
    for (MissionDiGraphLink& link : m_MissionDiGraphLinks) {
        link = MissionDiGraphLink{};
    }
    m_NullMissions.Clear();
    for (MissionId::EMissionId& mission : m_ChapterFinalMissions) {
        mission = ScriptId::NONE;
    }
    m_ChapterMissionsRemaining = 0;
    m_SuspendProgressUpdate = false;
    m_DisplayMissionStatus = false;
    m_ScrollStartTime = cTime(0);
    for (TextInfo& text : m_TextInfos) {
        text.m_Track.UnRegister();
        text.m_pText = nullptr;
        text.m_Expiry = cTime(0);
    }
    for (TimerInfo& timer : m_TimerInfos) {
        timer.m_Hybrid.UnRegister();
        timer.m_fpCallback = nullptr;
        timer.m_Data = 0;
    }
    m_CurrentAudioId = 0;
    for (AudioEmitterInfo& sound : m_AudioEmitterInfos) {
        // Emitters outlive Init: they are stopped but kept in their slots, and PlaySoundEffect
        // attaches a new resource to them instead of creating another.
        if (sound.m_pEmitter != nullptr) {
            sound.m_pEmitter->Stop();
        }
        sound.m_FollowEntity.UnRegister();
        sound.m_State = eAES_NONE;
        sound.m_Id = 0;
    }
    m_StreamingEmitterInfo.m_FollowEntity.UnRegister();
    m_StreamingEmitterInfo.m_State = eAES_NONE;
    for (TriggerInfo& trigger : m_TriggerInfos) {
        trigger = TriggerInfo{};
    }
    // Dropping the reference is enough to free a fade slot, because Fade looks for an unbound
    // entity and rewrites the other fields.
    for (FadeInfo& fade : m_FadeInfos) {
        fade.m_Entity.UnRegister();
    }
    for (sGameProperty& property : mGameProperty) {
        property = sGameProperty{};
    }
    m_AbilitySet = 0;
    m_AbilityOverride = 0;
    m_LegacyAbilityFlagA = m_LegacyAbilityFlagB = m_LegacyAbilityFlagC = false;
    const Morwel::Framework::CommandLine* commandLine = Morwel::Framework::CommandLine::GetSingletonPtr();
    // With this option GetAbilityCount reports all 16 abilities whatever the set holds. It must be
    // read before UpdateAbilities below, which computes the count from it.
    m_AllAbilities = commandLine != nullptr && commandLine->FindOption("AllSpells");
    m_pMinigameQuitCallback = nullptr;
    m_NumberOfMissionsStarted = 0;
    m_TasksStartedPromptHandle = -1;
    m_MapPromptHandle = -1;
    m_GameState.m_CurrentChapterId = ChapterId::NONE;
    UpdateAbilities();
    return MODULE_DONE;
}

int ScriptManager::SimUpdate(const cTime& now) {
    // Stored before the updates so that a timer callback which starts a fade or asks about a
    // trigger already works with this step's time.
    m_LastTick = now;
    // Timers go first: sounds and fades started by their callbacks are picked up by the updates
    // that follow in the same step.
    UpdateTimers(now);
    UpdateSounds();
    UpdateTriggers(now);
    UpdateFades(now);
    UpdatePrimaryMission();
    UpdatePromptHandles();
    return MODULE_DONE;
}

void ScriptManager::ResetForTests() {
    for (HybridRef& script : m_Scripts) {
        HybridRefForgetForTests(script);
    }
    for (TextInfo& text : m_TextInfos) {
        HybridRefForgetForTests(text.m_Track);
    }
    for (TimerInfo& timer : m_TimerInfos) {
        HybridRefForgetForTests(timer.m_Hybrid);
    }
    // The emitter pointers are dropped here so that Init, called last, finds none to stop. For the
    // same reason the references are forgotten before Init registers null over them.
    for (AudioEmitterInfo& sound : m_AudioEmitterInfos) {
        HybridRefForgetForTests(sound.m_FollowEntity);
        sound.m_pEmitter = nullptr;
    }
    HybridRefForgetForTests(m_StreamingEmitterInfo.m_FollowEntity);
    for (FadeInfo& fade : m_FadeInfos) {
        HybridRefForgetForTests(fade.m_Entity);
    }
    m_LastTick = cTime(0);
    Init();
}

// [SECTION] Registry and missions

void ScriptManager::RegisterScript(cHybridScriptBase* script, ScriptId::EScriptId id) {
    // An id outside the table is ignored without notice. Registering under an id in use replaces
    // the earlier script.
    if (ScriptId::IsValid(id)) {
        m_Scripts[id].Register(script);
    }
}

void ScriptManager::UnregisterScript(ScriptId::EScriptId id) {
    if (ScriptId::IsValid(id)) {
        m_Scripts[id].Register(cHybridRef_Null);
    }
}

cHybridScriptBase* ScriptManager::GetScript(ScriptId::EScriptId id) const {
    // The downcast holds because RegisterScript, which takes a cHybridScriptBase, is the one place
    // that puts an entity into this table.
    return ScriptId::IsValid(id) ? static_cast<cHybridScriptBase*>(m_Scripts[id].GetpHybrid()) : nullptr;
}

bool ScriptManager::IsOnMission(ScriptId::EScriptId id) const {
    const cHybridScriptBase* script = GetScript(id);
    return script != nullptr && script->IsMissionActive();
}

// Returns true only when the primary mission changes. A current mission that must be primary
// refuses to give way, even to NONE. An id without a registered script is accepted; there is just
// nobody to notify.
bool ScriptManager::SetPrimaryMission(ScriptId::EScriptId id) {
    if (id == m_PrimaryScript) {
        m_PrimaryScriptSafetyThisFrame = true;
        return false;
    }
    cHybridScriptBase* current = GetScript(m_PrimaryScript);
    if (current != nullptr && current->MustBePrimaryMission()) {
        return false;
    }
    // The old mission steps down before the new one takes over. m_PrimaryScript changes after both
    // calls, so GetPrimaryMission still names the old mission inside them.
    if (current != nullptr) {
        current->CeaseBeingPrimaryMission();
    }
    if (cHybridScriptBase* next = GetScript(id)) {
        next->BecomePrimaryMission();
    }
    m_PrimaryScript = id;
    return true;
}

// Works in two passes: first it replaces a primary mission that is gone, inactive or complete,
// then it lets a single mission that insists on being primary take over.
void ScriptManager::UpdatePrimaryMission() {
    m_PrimaryScriptSafetyLastFrame = m_PrimaryScriptSafetyThisFrame;
    m_PrimaryScriptSafetyThisFrame = false;
    const auto activeAndOpen = [this](s32 id) {
        const cHybridScriptBase* script = GetScript(static_cast<ScriptId::EScriptId>(id));
        return script != nullptr && script->IsMissionActive() && !GetMissionComplete(static_cast<ScriptId::EScriptId>(id));
    };
    if (m_PrimaryScript == ScriptId::NONE || !activeAndOpen(m_PrimaryScript)) {
        ScriptId::EScriptId next = ScriptId::NONE;
        // The lowest id wins: if 12 has just been completed while 7 and 9 are active and open, 7
        // becomes primary. The search starts at 1 because 0 means no mission.
        for (s32 id = 1; id < ScriptId::eScriptId_LIMIT; ++id) {
            if (activeAndOpen(id)) {
                next = static_cast<ScriptId::EScriptId>(id);
                break;
            }
        }
        // With no candidate the primary mission is cleared to NONE. The call is skipped when it is
        // NONE already.
        if (next != ScriptId::NONE || m_PrimaryScript != ScriptId::NONE) {
            SetPrimaryMission(next);
        }
    }
    u32 mustCount = 0;
    ScriptId::EScriptId must = ScriptId::NONE;
    for (s32 id = 0; id < ScriptId::eScriptId_LIMIT; ++id) {
        const cHybridScriptBase* script = GetScript(static_cast<ScriptId::EScriptId>(id));
        if (script != nullptr && script->MustBePrimaryMission()) {
            ++mustCount;
            must = static_cast<ScriptId::EScriptId>(id);
        }
    }
    // Only a lone claim is honoured. If two missions both insist, neither is preferred and the
    // choice of the first pass stands.
    if (mustCount == 1 && must != m_PrimaryScript) {
        SetPrimaryMission(must);
    }
}

// Opens every mission whose predecessors are all complete. With links 3 to 5 and 4 to 5,
// completing 3 alone does nothing; completing 4 as well makes 5 available.
void ScriptManager::UpdateAvailableMissions() {
    for (u32 i = 0; i < kMaxMissionLinks;) {
        const MissionDiGraphLink& link = m_MissionDiGraphLinks[i];
        bool changed = false;
        if (link.m_PrevId != ScriptId::NONE && GetMissionComplete(link.m_PrevId) && !GetMissionAvailable(link.m_NextId)) {
            bool ready = true;
            // All links into the same mission must agree. A link whose predecessor is NONE counts
            // as unmet, so it keeps its mission from opening here; such a mission has to be opened
            // through SetMissionAvailable.
            for (const MissionDiGraphLink& other : m_MissionDiGraphLinks) {
                if (other.m_NextId == link.m_NextId &&
                    (other.m_PrevId == ScriptId::NONE || !GetMissionComplete(other.m_PrevId))) {
                    ready = false;
                    break;
                }
            }
            if (ready) {
                SetMissionAvailable(link.m_NextId, true);
                changed = GetMissionAvailable(link.m_NextId);
            }
        }
        // Opening a null mission also completes it, which can satisfy links earlier in the table,
        // so the walk starts over. It ends because a restart needs a mission that was not
        // available before.
        i = changed ? 0 : i + 1;
    }
}

void ScriptManager::SetMissionAvailable(ScriptId::EScriptId id, bool on) {
    if (!ScriptId::IsValid(id)) {
        return;
    }
    m_GameState.m_Available.Set(id, on);
    // Withdrawing a mission only clears its bit; the script is not told.
    if (!on) {
        return;
    }
    if (cHybridScriptBase* script = GetScript(id)) {
        script->MissionAvailable();
    }
    // A null mission is passed through: it completes as soon as it becomes available, so the
    // missions linked behind it can open. Its script, if registered, hears MissionAvailable first.
    if (m_NullMissions.Get(id)) {
        SetMissionComplete(id, true);
    }
}

void ScriptManager::SetMissionComplete(ScriptId::EScriptId id, bool on) {
    if (!ScriptId::IsValid(id)) {
        return;
    }
    // The bit is set before the updates because both read it: the primary search skips complete
    // missions and the link walk looks for complete predecessors. Clearing the bit does not take
    // back missions that it had opened.
    m_GameState.m_Complete.Set(id, on);
    UpdatePrimaryMission();
    UpdateAvailableMissions();
    UpdateAbilities();
}

bool ScriptManager::AddMissionLink(ScriptId::EScriptId prev, ScriptId::EScriptId next) {
    // A link to NONE is refused, so no stored link can look like a free one, which has NONE on
    // both sides. NONE as predecessor is allowed.
    if (!ScriptId::IsValid(prev) || !ScriptId::IsValid(next) || next == ScriptId::NONE) {
        return false;
    }
    for (MissionDiGraphLink& link : m_MissionDiGraphLinks) {
        if (link.m_NextId == ScriptId::NONE && link.m_PrevId == ScriptId::NONE) {
            link = {prev, next};
            return true;
        }
    }
    return false;
}

void ScriptManager::SetChapterCompletionMission(MissionId::EMissionId mission, ChapterId::EChapterId chapter) {
    // Chapters outside the table are ignored here and read as NONE in GetChapterCompletionMission.
    if (chapter >= 0 && static_cast<u32>(chapter) < kMaxChapterFinalMissions) {
        m_ChapterFinalMissions[chapter] = mission;
    }
}

MissionId::EMissionId ScriptManager::GetChapterCompletionMission(ChapterId::EChapterId chapter) const {
    return chapter >= 0 && static_cast<u32>(chapter) < kMaxChapterFinalMissions ? m_ChapterFinalMissions[chapter]
                                                                                : ScriptId::NONE;
}

void ScriptManager::SetCurrentChapter(ChapterId::EChapterId chapter) {
    m_GameState.m_CurrentChapterId = chapter;
    // Entering the front end only records the chapter. Any other chapter also lifts the progress
    // suspension and looks for missions that can open.
    if (chapter != ChapterId::FRONT_END) {
        m_SuspendProgressUpdate = false;
        UpdateAvailableMissions();
    }
}

void ScriptManager::UpdateAbilities() {
    // Locked bits go before the count. A set of 0x53 holds bits 0, 1, 4 and 6; bit 4 is locked, so
    // 0x43 remains and the count is 3.
    m_AbilitySet &= ~kLockedAbilities;
    m_AbilityCount = m_AllAbilities ? kAbilityCount : static_cast<u32>(__builtin_popcount(m_AbilitySet & 0xFFFFu));
    m_UpgradeLevel = 0;
}

// [SECTION] Timers

bool ScriptManager::AddTimerCallback(const HybridRef& entity, const cTime& expiry, TimerCallback callback, s32 data) {
    // A null callback marks a free slot, so it cannot be stored as a timer. The expiry is a point
    // in time, not a delay.
    if (callback == nullptr) {
        return false;
    }
    for (TimerInfo& timer : m_TimerInfos) {
        if (timer.m_fpCallback == nullptr) {
            timer.m_Expiry = expiry;
            timer.m_Hybrid.Register(entity);
            timer.m_fpCallback = callback;
            timer.m_Data = data;
            return true;
        }
    }
    return false;
}

void ScriptManager::RemoveAllTimerCallbacks() {
    for (TimerInfo& timer : m_TimerInfos) {
        // Clearing the callback frees the slot; the entity reference stays until the slot is used
        // again.
        timer.m_fpCallback = nullptr;
    }
}

void ScriptManager::UpdateTimers(const cTime& now) {
    for (TimerInfo& timer : m_TimerInfos) {
        // The comparison is strict: a timer that expires exactly at this step's time fires on the
        // next step.
        if (timer.m_fpCallback == nullptr || !(timer.m_Expiry < now)) {
            continue;
        }
        // A timer whose entity is not there waits for it.
        if (Hybrid* entity = timer.m_Hybrid.GetpHybrid()) {
            const TimerCallback callback = timer.m_fpCallback;
            // The slot is freed before the call, so each timer fires once and the callback may add
            // a new timer, even into this slot, without having it wiped afterwards.
            timer.m_fpCallback = nullptr;
            callback(entity, timer.m_Data);
        }
    }
}

// [SECTION] Sound

s32 ScriptManager::PlaySoundEffect(const char* category, const char* event, Hybrid* follow, const cVector& offset) {
    return PlaySoundEffect(audio::helper::MakeHash(category), audio::helper::MakeHash(event), follow, offset);
}

s32 ScriptManager::PlaySoundEffect(u32 categoryHash, u32 eventHash, Hybrid* follow, const cVector& offset) {
    // A slot is free by its state alone. The emitter of an ended sound stays in it and is reused
    // for the new category.
    for (u32 slot = 0; slot < kMaxAudioEmitters; ++slot) {
        AudioEmitterInfo& sound = m_AudioEmitterInfos[slot];
        if (sound.m_State != eAES_NONE) {
            continue;
        }
        if (sound.m_pEmitter == nullptr) {
            sound.m_pEmitter = audio::helper::CreateSFXEmitter(categoryHash, false);
        } else {
            sound.m_pEmitter->AttachResource(static_cast<s32>(categoryHash));
        }
        if (sound.m_pEmitter == nullptr) {
            return -1;
        }
        // The followed entity is held in a local reference, and the slot's own fields are written
        // only once the event plays. A failed start leaves the slot free and uses up no serial.
        HybridRef followed;
        followed.Register(follow);
        const cVector position = FollowPosition(followed, offset);
        // A new sound starts at full volume and the normal pitch.
        sound.m_pEmitter->Stop();
        sound.m_pEmitter->SetVolume(100);
        sound.m_pEmitter->SetPitch(0);
        // Placed before the event starts, so the sound does not begin where the emitter's last one
        // was.
        sound.m_pEmitter->SetPos(position.x, position.y, position.z);
        if (!sound.m_pEmitter->PlayEvent(eventHash)) {
            return -1;
        }
        // The serial is advanced before use, so the first sound after Init gets 1. After 0xFFFFFE
        // it wraps to 0, which keeps it within the 24 bits below the slot.
        m_CurrentAudioId = m_CurrentAudioId + 1 > kMaxAudioSerial ? 0 : m_CurrentAudioId + 1;
        sound.m_Position = offset;
        sound.m_FollowEntity.Register(followed);
        sound.m_State = eAES_PLAYING;
        sound.m_Id = m_CurrentAudioId;
        return static_cast<s32>(slot << kAudioSlotShift) | m_CurrentAudioId;
    }
    return -1;
}

const ScriptManager::AudioEmitterInfo* ScriptManager::FindSoundEffect(s32 id) const {
    // The range check rejects -1, the id of a failed start, and bounds the slot index used below.
    if (id < 0 || id > kMaxAudioId) {
        return nullptr;
    }
    const u32 slot = static_cast<u32>(id) >> kAudioSlotShift;
    const AudioEmitterInfo& sound = m_AudioEmitterInfos[slot];
    // The serial tells a reused slot from the caller's sound: once slot 2 has moved on to serial
    // 6, id 0x02000005 finds nothing. A sound that has ended is still found until its slot is
    // reused, so callers check the state or the emitter themselves.
    return sound.m_pEmitter != nullptr && sound.m_Id == (id & kAudioSerialMask) ? &sound : nullptr;
}

ScriptManager::AudioEmitterInfo* ScriptManager::FindSoundEffect(s32 id) {
    return const_cast<AudioEmitterInfo*>(static_cast<const ScriptManager*>(this)->FindSoundEffect(id));
}

void ScriptManager::StopSoundEffect(s32 id) {
    AudioEmitterInfo* sound = FindSoundEffect(id);
    if (sound != nullptr && sound->m_State == eAES_PLAYING) {
        sound->m_pEmitter->Stop();
        sound->m_State = eAES_NONE;
        sound->m_FollowEntity.UnRegister();
    }
}

bool ScriptManager::IsSoundEffectPlaying(s32 id) const {
    const AudioEmitterInfo* sound = FindSoundEffect(id);
    return sound != nullptr && sound->m_pEmitter->IsPlaying();
}

void ScriptManager::SetSoundEffectVolumeAndPitch(s32 id, f32 volume, s32 pitch) {
    AudioEmitterInfo* sound = FindSoundEffect(id);
    if (sound == nullptr) {
        return;
    }
    // A negative volume leaves the volume as it is, and a pitch of -999 or below leaves the pitch.
    // Volume is a fraction turned into percent and cut to a whole number: 0.5 becomes 50.
    if (volume >= 0.0f) {
        sound->m_pEmitter->SetVolume(static_cast<u32>(volume * 100.0f));
    }
    if (pitch > -999) {
        sound->m_pEmitter->SetPitch(static_cast<u32>(pitch));
    }
}

bool ScriptManager::PlayStreamingSound(const char* category, const char* event, Hybrid* follow, const cVector& offset) {
    AudioStreamingEmitterInfo& stream = m_StreamingEmitterInfo;
    // There is one stream. A second request is refused while it plays rather than replacing it.
    if (stream.m_State == eAES_PLAYING) {
        return false;
    }
    stream.m_Category = audio::helper::MakeHash(category);
    stream.m_Event = audio::helper::MakeHash(event);
    stream.m_Position = offset;
    stream.m_FollowEntity.Register(follow);
    AmbienceManager* ambience = AmbienceManager::GetInstance();
    if (ambience == nullptr ||
        !ambience->Play(stream.m_Category, stream.m_Event, AudioPriority::LOW, true,
                        FollowPosition(stream.m_FollowEntity, offset))) {
        return false;
    }
    // Set only after the ambience manager accepts the sound, so a failed start does not block the
    // next request.
    stream.m_State = eAES_PLAYING;
    return true;
}

void ScriptManager::StopStreamingSound(const char* category, const char* event) {
    AudioStreamingEmitterInfo& stream = m_StreamingEmitterInfo;
    if (stream.m_State != eAES_PLAYING) {
        return;
    }
    stream.m_Category = audio::helper::MakeHash(category);
    stream.m_Event = audio::helper::MakeHash(event);
    // Cleared even when there is no ambience manager, so that a later stream can start.
    stream.m_State = eAES_NONE;
    if (AmbienceManager* ambience = AmbienceManager::GetInstance()) {
        ambience->StopStream(stream.m_Category, stream.m_Event);
    }
}

void ScriptManager::UpdateSounds() {
    for (AudioEmitterInfo& sound : m_AudioEmitterInfos) {
        if (sound.m_State != eAES_PLAYING) {
            continue;
        }
        // This is where a sound that ends by itself gives its slot back, so the slot becomes
        // available at the next step and not at the moment the sound ends.
        if (sound.m_pEmitter == nullptr || !sound.m_pEmitter->IsPlaying()) {
            sound.m_State = eAES_NONE;
            continue;
        }
        // m_Position holds the offset given at the start, so the world position is worked out
        // again each step to follow a moving entity.
        const cVector position = FollowPosition(sound.m_FollowEntity, sound.m_Position);
        sound.m_pEmitter->SetPos(position.x, position.y, position.z);
    }
    AudioStreamingEmitterInfo& stream = m_StreamingEmitterInfo;
    if (stream.m_State == eAES_PLAYING) {
        AmbienceManager* ambience = AmbienceManager::GetInstance();
        // A refused position update is taken to mean that the stream is over.
        if (ambience == nullptr ||
            !ambience->SetEmitterPosition(stream.m_Category, stream.m_Event,
                                          FollowPosition(stream.m_FollowEntity, stream.m_Position))) {
            stream.m_State = eAES_NONE;
        }
    }
}

// [SECTION] Triggers

bool ScriptManager::HasEnteredTrigger(const HybridRef& trigger, const HybridRef& entity) {
    return TriggerTransition(trigger, entity, true);
}

bool ScriptManager::HasExitedTrigger(const HybridRef& trigger, const HybridRef& entity) {
    return TriggerTransition(trigger, entity, false);
}

bool ScriptManager::TriggerTransition(const HybridRef& trigger, const HybridRef& entity, bool entered) {
    if (!trigger.IsBound() || !entity.IsBound()) {
        return false;
    }
    const PluginRegion* region = RegionOf(trigger.GetpHybrid());
    if (region == nullptr) {
        return false;
    }
    const u32 triggerHash = trigger.GetHash();
    const u32 entityHash = entity.GetHash();
    for (TriggerInfo& record : m_TriggerInfos) {
        if (record.m_HashedTriggerName != triggerHash || record.m_HashedEntityName != entityHash) {
            continue;
        }
        // The region is tested at most once per step for a pair, so entered and exited queries in
        // one step agree. An entity outside on one step and inside on the next counts as entered
        // for that whole step; a query on the step after finds both flags true and reports
        // nothing.
        if (record.m_Age < m_LastTick) {
            record.m_WasContained = record.m_IsContained;
            record.m_IsContained = region->Contains(entity);
            record.m_Age = m_LastTick;
        }
        return entered ? (record.m_IsContained && !record.m_WasContained)
                       : (record.m_WasContained && !record.m_IsContained);
    }
    // The first query only sets the baseline, with both flags equal. An entity already inside is
    // therefore not reported as entering, and with a full table no baseline is kept.
    const bool contained = region->Contains(entity);
    for (TriggerInfo& record : m_TriggerInfos) {
        if (record.m_HashedTriggerName == 0 || record.m_HashedEntityName == 0) {
            record = {triggerHash, entityHash, m_LastTick, contained, contained};
            break;
        }
    }
    return false;
}

void ScriptManager::UpdateTriggers(const cTime& now) {
    for (TriggerInfo& record : m_TriggerInfos) {
        // A pair has to be queried steadily. Once its record is dropped, the next query starts a
        // new baseline, and a crossing made in the gap is not reported.
        if ((record.m_HashedTriggerName != 0 || record.m_HashedEntityName != 0) &&
            (now - record.m_Age).mTicks > kTriggerLifetimeTicks) {
            record = TriggerInfo{};
            record.m_Age = now;
        }
    }
}

// [SECTION] Fades

bool ScriptManager::Fade(HybridRef& entity, f32 seconds, bool fadeOut) {
    // Returns true only when a new fade starts. Reversing or repeating a running fade returns
    // false, as do an unbound entity and a full table.
    FadeInfo* slot = nullptr;
    for (FadeInfo& fade : m_FadeInfos) {
        if (fade.m_Entity.IsBound() && fade.m_Entity.GetpHybrid() == entity.GetpHybrid()) {
            slot = &fade;
            break;
        }
    }
    if (slot != nullptr) {
        // A repeat in the same direction keeps its original timing. A fade without a positive
        // length is left for UpdateFades to finish, which also keeps the division below from
        // dividing by zero.
        if (slot->m_FadeOut == fadeOut || !(slot->m_Seconds > 0.0f)) {
            return false;
        }
        // Reverse in place: start the new direction as far back as keeps the visible level.
        const f32 progress = (m_LastTick - slot->m_StartTime).Seconds() / slot->m_Seconds;
        // Example: a 2 s fade-out is 0.5 s in, so progress is 0.25 and the level 0.25. Reversed
        // into a 4 s fade-in, the start is put 3 s back, and the level becomes (4 - 3) / 4 = 0.25
        // again.
        const f32 startSeconds = m_LastTick.Seconds() - seconds * (1.0f - progress);
        slot->m_StartTime = cTime(static_cast<s32>(startSeconds * static_cast<f32>(cTime::kTicksPerSecond)));
        slot->m_Seconds = seconds;
        slot->m_FadeOut = fadeOut;
        return false;
    }
    if (!entity.IsBound()) {
        return false;
    }
    for (FadeInfo& fade : m_FadeInfos) {
        if (!fade.m_Entity.IsBound()) {
            slot = &fade;
            break;
        }
    }
    if (slot == nullptr) {
        return false;
    }
    // A fade-in needs the entity on from the start to be seen. A fade-out leaves it on until
    // UpdateFades reaches the end.
    if (!fadeOut) {
        SwitchFadedEntity(entity, true);
    }
    slot->m_Entity.Register(entity.GetpHybrid());
    slot->m_StartTime = m_LastTick;
    slot->m_Seconds = seconds;
    slot->m_FadeOut = fadeOut;
    return true;
}

void ScriptManager::UpdateFades(const cTime& now) {
    for (FadeInfo& fade : m_FadeInfos) {
        Hybrid* entity = fade.m_Entity.GetpHybrid();
        if (entity == nullptr) {
            continue;
        }
        const f32 elapsed = (now - fade.m_StartTime).Seconds();
        // The level here is the share of time left: 0.5 s into a 2 s fade it is 0.75, passed on as
        // 0.75 when fading in and 0.25 when fading out. A length of zero gives 0 without dividing
        // and ends the fade at once.
        const f32 level = fade.m_Seconds > elapsed ? (fade.m_Seconds - elapsed) / fade.m_Seconds : 0.0f;
        if (level > 0.0f) {
            ApplyFade(entity, true, fade.m_FadeOut ? 1.0f - level : level);
            continue;
        }
        if (fade.m_FadeOut) {
            SwitchFadedEntity(fade.m_Entity, false);
        } else {
            // Writes the exact end value, so no remainder of the last step's level stays on the
            // model.
            ApplyFade(entity, true, 0.0f);
        }
        fade.m_Entity.UnRegister();
    }
}

// [SECTION] Prompts and zones

void ScriptManager::UpdatePromptHandles() {
    // A handle is forgotten once its prompt has ended, so the getters return -1 instead of a
    // handle to a prompt that is gone.
    for (s32* handle : {&m_TasksStartedPromptHandle, &m_MapPromptHandle}) {
        if (*handle != -1 && !FE::gInGamePrompts.IsPromptActive(*handle)) {
            *handle = -1;
        }
    }
}

bool ScriptManager::SetZoneSubstitute(const char* zoneName, const char* file) {
    QDZoneManager& zones = QDZoneManager::It();
    const Visibility::Zone* zone = zones.FindZone(zoneName);
    // An unknown name registers no substitute, and the caller learns of it from the result.
    if (zone == nullptr) {
        return false;
    }
    zones.SetZoneFileSubstitute(zone, file);
    return true;
}
