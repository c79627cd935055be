#pragma once
// The script manager ("ScriptManager"): the registry of script entities by script id with the mission
// state (available, complete, primary), the current chapter, and the fixed service tables that the
// script layer uses, advanced once per logic step: timer callbacks, floating texts, sound effects at
// positions, one streamed ambience sound, cached trigger-region answers and entity fades.
//  - Script ids outside 0 to 104 change no per-script table and read as nothing.
//  - Full tables are reported by the return value; nothing is evicted. Trigger answers are cached per
//    trigger and entity for the step and forgotten after 100 ms without a query.
//  - Sound-effect ids are the slot (0 to 31) shifted left by 24 bits or-ed with a 24-bit serial; -1 is
//    none. A stale id (serial mismatch) is ignored.
// Main thread only.
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "chapter_manager/ChapterId.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"
#include "script_manager/ScriptIds.h"

class cHybridScriptBase;
class Hybrid;

namespace audio {
class IEmitter;
}

// 128 bits: the bit of id n is bit n mod 32 of word n / 32. Ids outside 0 to 127 read false and set nothing.
struct ScriptIdBits {
    u32 mWords[4] = {0, 0, 0, 0};

    bool Get(s32 id) const { return InRange(id) && (mWords[id / 32] >> (id % 32) & 1u) != 0; }
    void Set(s32 id, bool on) {
        if (InRange(id)) {
            const u32 mask = 1u << (id % 32);
            mWords[id / 32] = on ? (mWords[id / 32] | mask) : (mWords[id / 32] & ~mask);
        }
    }
    void Clear() { mWords[0] = mWords[1] = mWords[2] = mWords[3] = 0; }

private:
    static bool InRange(s32 id) { return id >= 0 && id < 128; }
};

class ScriptManager final : public iModule {
public:
    static constexpr u32 kMaxScripts = ScriptId::eScriptId_LIMIT;
    static constexpr u32 kMaxMissionLinks = 160;
    static constexpr u32 kMaxChapterFinalMissions = ChapterId::eChapterId_LIMIT;
    static constexpr u32 kMaxTexts = 32;
    static constexpr u32 kMaxTimers = 64;
    static constexpr u32 kMaxAudioEmitters = 32;
    static constexpr u32 kMaxTriggers = 32;
    static constexpr u32 kMaxFades = 8;
    static constexpr u32 kMaxGameProperties = 10;
    static constexpr u32 kAbilityCount = 16;
    static constexpr s32 kMaxAudioSerial = 0xFFFFFE;
    static constexpr s32 kTriggerLifetimeTicks = 100 * cTime::kTicksPerMillisecond;

    using TimerCallback = void (*)(Hybrid* entity, s32 data);

    enum TextType : s32 { eTT_2D = 0, eTT_3D = 1 };
    enum AudioEmitterState : s32 { eAES_NONE = 0, eAES_PLAYING = 1 };

    struct GameState {
        ChapterId::EChapterId m_CurrentChapterId = ChapterId::NONE;
        ScriptIdBits m_Available;
        ScriptIdBits m_Complete;
    };
    struct MissionDiGraphLink {
        ScriptId::EScriptId m_PrevId = ScriptId::NONE;
        ScriptId::EScriptId m_NextId = ScriptId::NONE;
    };
    struct TextInfo {
        cVector m_Offset = cVector(0.0f, 0.0f, 0.0f);
        HybridRef m_Track;
        cTime m_Expiry = cTime(0);
        const char* m_pText = nullptr;
        TextType m_Type = eTT_2D;
    };
    struct TimerInfo {
        cTime m_Expiry = cTime(0);
        HybridRef m_Hybrid;
        TimerCallback m_fpCallback = nullptr;
        s32 m_Data = 0;
    };
    struct AudioEmitterInfo {
        audio::IEmitter* m_pEmitter = nullptr;
        cVector m_Position = cVector(0.0f, 0.0f, 0.0f);
        HybridRef m_FollowEntity;
        AudioEmitterState m_State = eAES_NONE;
        s32 m_Id = 0;
    };
    struct AudioStreamingEmitterInfo {
        cVector m_Position = cVector(0.0f, 0.0f, 0.0f);
        HybridRef m_FollowEntity;
        AudioEmitterState m_State = eAES_NONE;
        u32 m_Category = 0;
        u32 m_Event = 0;
    };
    struct TriggerInfo {
        u32 m_HashedTriggerName = 0;
        u32 m_HashedEntityName = 0;
        cTime m_Age = cTime(0);
        bool m_IsContained = false;
        bool m_WasContained = false;
    };
    struct FadeInfo {
        HybridRef m_Entity;
        cTime m_StartTime = cTime(0);
        f32 m_Seconds = 0.0f;
        bool m_FadeOut = false;
    };
    struct sGameProperty {
        u32 m_HashPropertyName = 0;
        s32 m_Value = 0;
    };

    ScriptManager() = default;

    const char* GetpModuleName() const override { return "ScriptManager"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& now) override;

    // [SECTION] Registry and missions
    void RegisterScript(cHybridScriptBase* script, ScriptId::EScriptId id);
    void UnregisterScript(ScriptId::EScriptId id);
    cHybridScriptBase* GetScript(ScriptId::EScriptId id) const;
    cHybridScriptBase* GetGlobalScript() const { return GetScript(ScriptId::GLOBAL); }
    bool IsOnMission(ScriptId::EScriptId id) const;
    bool SetPrimaryMission(ScriptId::EScriptId id);
    ScriptId::EScriptId GetPrimaryMission() const { return m_PrimaryScript; }
    void UpdatePrimaryMission();
    void UpdateAvailableMissions();
    void SetMissionAvailable(ScriptId::EScriptId id, bool on);
    bool GetMissionAvailable(ScriptId::EScriptId id) const { return id != ScriptId::NONE && m_GameState.m_Available.Get(id); }
    void SetMissionComplete(ScriptId::EScriptId id, bool on);
    bool GetMissionComplete(ScriptId::EScriptId id) const { return m_GameState.m_Complete.Get(id); }
    bool GetMissionNull(ScriptId::EScriptId id) const { return m_NullMissions.Get(id); }
    void SetMissionNull(ScriptId::EScriptId id, bool on) { m_NullMissions.Set(id, on); }
    // False when every link is taken or an id is outside the script ids.
    bool AddMissionLink(ScriptId::EScriptId prev, ScriptId::EScriptId next);
    void SetChapterCompletionMission(MissionId::EMissionId mission, ChapterId::EChapterId chapter);
    MissionId::EMissionId GetChapterCompletionMission(ChapterId::EChapterId chapter) const;
    void SetCurrentChapter(ChapterId::EChapterId chapter);
    ChapterId::EChapterId GetCurrentChapter() const { return m_GameState.m_CurrentChapterId; }
    void SetSuspendProgressUpdate(bool on) { m_SuspendProgressUpdate = on; }
    bool GetSuspendProgressUpdate() const { return m_SuspendProgressUpdate; }
    // Clears the abilities that cannot be held, counts the unlocked ones, clears the upgrade level.
    void UpdateAbilities();
    u32 GetAbilityCount() const { return m_AbilityCount; }
    bool GetAllAbilities() const { return m_AllAbilities; }

    // [SECTION] Timers
    // False when all 64 timers are set.
    bool AddTimerCallback(const HybridRef& entity, const cTime& expiry, TimerCallback callback, s32 data);
    void RemoveAllTimerCallbacks();

    // [SECTION] Sound
    s32 PlaySoundEffect(const char* category, const char* event, Hybrid* follow, const cVector& offset);
    s32 PlaySoundEffect(u32 categoryHash, u32 eventHash, Hybrid* follow, const cVector& offset);
    void StopSoundEffect(s32 id);
    bool IsSoundEffectPlaying(s32 id) const;
    void SetSoundEffectVolumeAndPitch(s32 id, f32 volume, s32 pitch);
    bool PlayStreamingSound(const char* category, const char* event, Hybrid* follow, const cVector& offset);
    void StopStreamingSound(const char* category, const char* event);
    bool IsStreamingSoundPlaying() const { return m_StreamingEmitterInfo.m_State == eAES_PLAYING; }

    // [SECTION] Triggers and fades
    bool HasEnteredTrigger(const HybridRef& trigger, const HybridRef& entity);
    bool HasExitedTrigger(const HybridRef& trigger, const HybridRef& entity);
    bool Fade(HybridRef& entity, f32 seconds, bool fadeOut);

    // [SECTION] Prompts and zones
    void SetTasksStartedPromptHandle(s32 handle) { m_TasksStartedPromptHandle = handle; }
    s32 GetTasksStartedPromptHandle() const { return m_TasksStartedPromptHandle; }
    void SetMapPromptHandle(s32 handle) { m_MapPromptHandle = handle; }
    s32 GetMapPromptHandle() const { return m_MapPromptHandle; }
    // Sets the file substitute of the zone the zone manager finds by name; true when the zone exists.
    bool SetZoneSubstitute(const char* zoneName, const char* file);

    // Tests only: the serial the next sound effect counts on from.
    void SetLastAudioSerialForTests(s32 serial) { m_CurrentAudioId = serial; }
    // Tests only: every reference forgotten without touching the entities (their memory may be gone),
    // then Init.
    void ResetForTests();

    cTime GetLastTick() const { return m_LastTick; }
    const FadeInfo& GetFadeInfo(u32 index) const { return m_FadeInfos[index < kMaxFades ? index : 0]; }
    const AudioEmitterInfo& GetSoundEffectInfo(u32 slot) const {
        return m_AudioEmitterInfos[slot < kMaxAudioEmitters ? slot : 0];
    }
    const TriggerInfo& GetTriggerInfo(u32 index) const { return m_TriggerInfos[index < kMaxTriggers ? index : 0]; }

    // The name hash the id's reference holds (bound or waiting), 0 for none or an invalid id.
    u32 GetScriptHash(ScriptId::EScriptId id) const { return ScriptId::IsValid(id) ? m_Scripts[id].GetHash() : 0u; }

private:
    // Cached containment test; `entered` picks the transition asked about.
    bool TriggerTransition(const HybridRef& trigger, const HybridRef& entity, bool entered);
    void UpdateTimers(const cTime& now);
    void UpdateSounds();
    void UpdateTriggers(const cTime& now);
    void UpdateFades(const cTime& now);
    void UpdatePromptHandles();
    AudioEmitterInfo* FindSoundEffect(s32 id);
    const AudioEmitterInfo* FindSoundEffect(s32 id) const;

    cTime m_LastTick = cTime(0);
    HybridRef m_Scripts[kMaxScripts];
    ScriptId::EScriptId m_PrimaryScript = ScriptId::NONE;
    bool m_PrimaryScriptSafetyLastFrame = false;
    bool m_PrimaryScriptSafetyThisFrame = false;
    GameState m_GameState;
    MissionDiGraphLink m_MissionDiGraphLinks[kMaxMissionLinks];
    ScriptIdBits m_NullMissions;
    MissionId::EMissionId m_ChapterFinalMissions[kMaxChapterFinalMissions] = {};
    s32 m_ChapterMissionsRemaining = 0;
    bool m_SuspendProgressUpdate = false;
    bool m_DisplayMissionStatus = false;
    cTime m_ScrollStartTime = cTime(0);
    TextInfo m_TextInfos[kMaxTexts];
    TimerInfo m_TimerInfos[kMaxTimers];
    s32 m_CurrentAudioId = 0;
    AudioEmitterInfo m_AudioEmitterInfos[kMaxAudioEmitters];
    AudioStreamingEmitterInfo m_StreamingEmitterInfo;
    TriggerInfo m_TriggerInfos[kMaxTriggers];
    FadeInfo m_FadeInfos[kMaxFades];
    sGameProperty mGameProperty[kMaxGameProperties];
    u32 m_AbilitySet = 0;
    u32 m_AbilityOverride = 0;
    u32 m_AbilityCount = 0;
    bool m_AllAbilities = false;
    bool m_LegacyAbilityFlagA = false;
    bool m_LegacyAbilityFlagB = false;
    bool m_LegacyAbilityFlagC = false;
    s32 m_UpgradeLevel = 0;
    cHybridScriptBase* m_pMinigameQuitCallback = nullptr;
    s32 m_NumberOfMissionsStarted = 0;
    s32 m_TasksStartedPromptHandle = -1;
    s32 m_MapPromptHandle = -1;
};

extern ScriptManager gScriptManager;
