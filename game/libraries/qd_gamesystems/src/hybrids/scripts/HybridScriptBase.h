#pragma once
// The entity script layer.
//  - cHybridScriptBase is an entity that carries a script: it registers with the script manager under
//    its script id while it is initialised and takes part in the mission bookkeeping.
//  - Its static operations act on entities named by references: switching, hiding, effects, moving,
//    trigger regions, fades, sounds and music, and settings forwarded to plugins. Each tolerates an
//    unbound reference and a missing plugin: it then does nothing but the recording below and answers
//    false, 0 or the stated default.
//  - Recording rule: a setter records its setting on the scripting references of the entity (every
//    reference bound to it or, while it does not exist, every reference waiting under its name), so a
//    reference whose entity is created later applies the setting again through the same setter.
//  - Save flags and integers live in the global script entity (cHybridScriptGlobal); without one,
//    reads give false or 0 and writes do nothing, and so do indices outside the stored range.
// Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "chapter_manager/ChapterId.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "platform/types.h"
#include "plugins/state_manager/PluginStateManager.h"
#include "script_manager/ScriptIds.h"

namespace GlobalSaveFlags {

enum EGlobalSaveFlags : s32 {
    NONE = 0,
    GAME_OPTIONS_AUTOSAVE_ENABLED = 1,
    GAME_OPTIONS_SUBTITLES_ENABLED = 2,
    GAME_OPTIONS_CAMERA_CONTROLS_X_INVERTED = 3,
    GAME_OPTIONS_CAMERA_CONTROLS_Y_INVERTED = 4,
    GAME_OPTIONS_FLIGHT_CONTROLS_INVERTED = 5,
    GAME_OPTIONS_ASPECT_RATIO_WIDESCREEN = 6,
    GAME_OPTIONS_CONTROLLER_VIBRATION_ENABLED = 7,
    LAST_POTION_SUCCESSFUL = 8,
    JUST_MADE_POTION = 9,
    eGlobalSaveFlags_LIMIT = 10,
};

}  // namespace GlobalSaveFlags

namespace GlobalSaveInts {

enum EGlobalSaveInts : s32 {
    NONE = 0,
    DIFFICULTY_LEVEL = 1,
    GAME_OPTIONS_SCREEN_BRIGHTNESS = 20,
    GAME_OPTIONS_SCREEN_RESOLUTION_MODE = 21,
    GAME_OPTIONS_CONTROLLER_CONFIGURATION = 22,
    eGlobalSaveInts_LIMIT = 25,
};

}  // namespace GlobalSaveInts

class ScriptUtils {
public:
    static constexpr u32 kMaxListName = 127;

    // Registers reference n - 1 under prefix followed by n (from 1), then the suffix when there is one;
    // names are cut to 127 characters. Nothing for a null list or prefix.
    static void RegisterHybridrefList(HybridRef* refs, s32 count, const char* prefix, const char* suffix);
};

class cHybridScriptBase : public Hybrid, public ScriptUtils {
public:
    cHybridScriptBase() = default;

    // [SECTION] Entity lifecycle
    void TurnedOff() override;
    // Registers with the script manager; a script whose mission is complete ends and switches off.
    void Init(HybridSeed* seed) override;
    void PreUpdate() override;
    void DeInit() override;
    void SimUpdate(const cTime& now) override { Update(now); }

    virtual ScriptId::EScriptId GetScriptId() const { return ScriptId::NONE; }
    virtual void PostInit() {}
    virtual void Shutdown() {}
    virtual void Update(const cTime&) {}
    virtual void SetMissionSpeechHandle(u32) {}
    virtual void StartMission();
    // True: end without completing.
    virtual void EndMission(bool withoutCompleting);
    virtual void AbortMission() { m_MissionActive = false; }
    virtual void RestartMission() {}
    virtual void MissionAvailable() {}
    virtual void BecomePrimaryMission() {}
    virtual void CeaseBeingPrimaryMission() {}
    virtual bool MustBePrimaryMission() const { return false; }
    virtual void QuitMinigame() {}

    bool IsMissionActive() const { return m_MissionActive; }
    bool IsShutdown() const { return m_Shutdown; }

    // [SECTION] Recording
    static void SetScriptingHybridRefFlag(HybridRef& ref, HybridRef::PropertyFlags flag, bool value);

    // [SECTION] Switching, hiding, effects
    static void SetOn(HybridRef& ref, bool on);
    static bool IsOn(const HybridRef& ref);
    static bool IsAsleep(const HybridRef& ref);
    static void SetDontSleep(HybridRef& ref, bool dontSleep);
    static void SetHidden(HybridRef& ref, bool hidden);
    static void SetSubMeshHidden(const HybridRef& ref, s32 index, bool hidden);
    static void SetBrisaEffectOn(HybridRef& ref, bool on);
    static bool IsBrisaEffectOn(const HybridRef& ref);
    static void SetClimbable(HybridRef& ref, bool climbable);

    // [SECTION] Plugin settings
    static void SetStatic(HybridRef& ref, bool value);
    static void SetTargetableForSpells(HybridRef& ref, bool value);
    static void SetLoftaHeight(HybridRef& ref, f32 height);
    static f32 GetLoftaHeight(const HybridRef& ref);
    static void SetGroperState(HybridRef& ref, s32 value);
    static void ResetIntoState(HybridRef& ref, s32 state, const cTime& time);
    static void ResetAsBroken(HybridRef& ref);
    static void SetUseMissionSpamSpeech(HybridRef& ref, bool value);
    static void SetUseMissionSpamSpeechInAllAIStates(HybridRef& ref, bool value);
    static void SetCanNagWithoutLineOfSight(HybridRef& ref, bool value);
    // Seconds, forwarded as whole milliseconds.
    static void SetMissionSpamFrequency(HybridRef& ref, f32 minimum, f32 maximum);
    // 2 when the command is the character's finished command, 1 when it is its current one, else 0.
    static s32 GetNpcCommandStatus(const HybridRef& ref, s32 command);

    // These do nothing in the script layer; the script references still call them when re-applying.
    static bool Enlist(HybridRef&) { return false; }
    static bool Delist(HybridRef&) { return false; }
    static void SetInteractable(HybridRef&, bool, bool) {}
    static void ResetAsFixed(HybridRef&) {}
    static void SetLineIdOverride(HybridRef&, s32, const char*) {}
    static void UnsetLineIdOverride(HybridRef&, s32) {}
    static void SetPortraitAnims(HybridRef&, const char*) {}
    static void SetGivesMissionId(HybridRef&, s32) {}
    static void SetGivesMission(HybridRef&, bool) {}
    static void SetCompletesMissionId(HybridRef&, s32) {}

    // [SECTION] Triggers and placement
    static bool TriggerContains(const HybridRef& trigger, const HybridRef& entity);
    static bool TriggerContains(const HybridRef& trigger, const cVector& point);
    static bool HasEnteredTrigger(const HybridRef& trigger, const HybridRef& entity);
    static bool HasExitedTrigger(const HybridRef& trigger, const HybridRef& entity);
    // The entity's matrix; an identity matrix for an entity that does not exist.
    static const cMatrix& GetPosition(const HybridRef& ref);
    static void SetPosition(const HybridRef& ref, const cMatrix& matrix);
    static HybridRef GetActivePlayer();
    // Hands the controller (negative: the active one) to the agent: the agent it drives now lets it go,
    // the new agent lets its own controller go, then takes this one. Nothing for an entity without an
    // agent, or one that may not be player-controlled.
    static void SwitchPlayerControlTo(const HybridRef& agent, s32 controller);
    static void SetActivePlayer(const HybridRef& player) { ms_ActivePlayer.Register(player); }
    // Tests only: the active player forgotten without touching its entity.
    static void ResetActivePlayerForTests() { HybridRefForgetForTests(ms_ActivePlayer); }
    // The position of the first look-at bone the entity has, else its own position; false without an entity.
    static bool GetBestLookAtPosition(const HybridRef& ref, cVector& out);
    static Hybrid* GetEntity(const char* name);

    // [SECTION] Prompts
    // The handle (slot) of a new in-game help prompt of that kind, or -1 when none can be shown.
    static s32 StartHelp(s32 kind, const HybridRef& entity, const HybridRef& script, const HybridRef& triggerBox = HybridRef(),
                         f32 offsetY = 0.0f, s32 linkedMission = 0);
    // The same, with up to three integers for the text's number fields (-1: unset).
    static s32 StartTokenisedHelp(s32 kind, s32 p1, s32 p2, s32 p3, const HybridRef& entity, const HybridRef& script,
                                  const HybridRef& triggerBox = HybridRef(), f32 offsetY = 0.0f, s32 linkedMission = 0);
    static void StopHelp(s32 handle);
    static bool IsHelpActive(s32 handle);
    static bool IsAnyPromptVisible();

    // [SECTION] Camera, cutscenes, movies
    static void GameCameraCut();
    static bool CutsceneRunning() { return false; }
    // No scripted cutscene is ever queued in this system.
    static bool IsCutsceneQueueEmpty() { return true; }
    // Runs "FMVPlayback <name> 1"; a name that is empty or holds white space or control characters is
    // refused with a trace, as it would change what the command line says. True when the command ran.
    static bool StartFMVCutscene(const char* name);

    // [SECTION] Global state
    static ChapterId::EChapterId GetCurrentChapter();
    static bool GetSaveFlag(GlobalSaveFlags::EGlobalSaveFlags flag, s32 offset);
    static void SetSaveFlag(GlobalSaveFlags::EGlobalSaveFlags flag, bool value, s32 offset);
    static s32 GetSaveInt(GlobalSaveInts::EGlobalSaveInts index, s32 offset);
    static void SetSaveInt(GlobalSaveInts::EGlobalSaveInts index, s32 value, s32 offset);
    static s32 GetDifficultyLevel();
    static cTime GetTime();

    // [SECTION] Missions
    static void SetAsPrimaryMission(ScriptId::EScriptId id);
    static bool IsMissionAvailable(ScriptId::EScriptId id);
    static bool IsMissionComplete(ScriptId::EScriptId id);
    static bool IsMissionPrimaryMission(ScriptId::EScriptId id);

    // [SECTION] Fades, sound and music
    static bool FadeOut(HybridRef& ref, f32 seconds);
    static bool FadeIn(HybridRef& ref, f32 seconds);
    static void ScreenFadeOut(f32 seconds, u32 colour);
    static void ScreenFadeIn(f32 seconds, u32 colour);
    static bool IsScreenFadeInProgress();
    static s32 PlaySoundEffect(const char* category, const char* event, const HybridRef& follow, const cVector& offset);
    static void StopSoundEffect(s32 id);
    static bool IsSoundEffectPlaying(s32 id);
    static void SetSoundEffectVolumeAndPitch(s32 id, f32 volume, s32 pitch);
    static bool PlayStreamingSoundEffect(const char* category, const char* event, const HybridRef& follow,
                                         const cVector& offset);
    static void StopStreamingSoundEffect(const char* category, const char* event);
    // Game audio's music event with the FNV-1 hashes of both names (A to Z folded; null hashes to 0).
    static void PlayMusic(const char* category, const char* event);
    static bool SetZoneSubstitute(const char* zone, const char* file);

protected:
    // Stops the script: Shutdown, then the dialogue system and the state manager drop its callbacks.
    void CommonShutdown();

    u8 m_Shutdown : 1 = 0;
    u8 m_MissionActive : 1 = 0;
    GlobalSaveFlags::EGlobalSaveFlags m_MissionStartedFlag = GlobalSaveFlags::NONE;

private:
    static inline HybridRef ms_ActivePlayer;
};
