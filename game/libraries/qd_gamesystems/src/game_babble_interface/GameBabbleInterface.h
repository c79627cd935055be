#pragma once
// The conversations module ("GameBabbleInterface", game timeline): game code and scripts ask for dialogue
// by name and it becomes a staged conversation.
// - Four conversations at a time, each with a type that decides who may interrupt whom: an incidental
//   one never takes the stage from another; a normal or important one cancels incidental and narrative
//   ones and otherwise waits its turn. With all four busy a dialogue plays without staging.
// - Normal and important conversations are staged: subtitles forced, the conversation mix, participants
//   who turn and look at the speaker, the scripted camera, background characters hidden near it.
// - Up to sixteen participants; script callbacks (at most 100) fire when a named dialogue is requested.
// - Lines are played by the dialogue runtime through SpeechMapper. Handles are the runtime's sequence
//   handles (0 = none); a handle no conversation holds makes every handle call do nothing.
// Times are cTime ticks of the game clock (1/3000 s). Main thread only.
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

class Hybrid;
class Babble2Callback;
namespace CharacterId {
enum ECharacterId : s32;
}

namespace ConversationType {
enum EConversationType : s32 { INCIDENTAL = 0, NARRATIVE = 1, NORMAL = 2, IMPORTANT = 3, TALK_TO = 4 };
}

enum ConversationState : s32 {
    eCS_EMPTY = 0,
    eCS_REGISTERED = 1,
    eCS_QUEUED = 2,
    eCS_PREPARING = 3,
    eCS_PLAYING = 4,
    eCS_HOLDING_CAMERA = 5,
};

enum DestinationState : s32 { eDS_UNUSED = 0, eDS_PROPOSED = 1, eDS_AUTHORISED = 2 };

struct GameBabbleParticipantData {
    void Clear();

    s32 m_ID = 0;          // character id
    HybridRef m_Hybrid;    // the entity; empty while nothing names it
    HybridRef m_Target;    // whom it looks at
    cTime m_ReactTime{0};  // when it may turn to a new speaker
    cVector m_Destination = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    DestinationState m_DestinationState = eDS_UNUSED;
    bool m_ShouldTeleportsStopAtEdge = false;
    bool m_IsInCameraShot = false;
    bool m_IsIncluded = false;  // has spoken or been spoken to
    bool m_NormalAIAction = false;
    s32 m_ActionId = -1;  // NPC command of the running normal-AI action
};

struct GameBabbleCameraData {
    cVector m_Position = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    cVector m_Target = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    float m_FOV = 70.0f;  // degrees
    float m_FocusDistance = 2.0f;
    float m_FocusRange = 5.0f;
    float m_NearClip = 0.1f;
    float m_FarClip = 5000.0f;
};

// The shot the conversation camera shows ("cam_game_babble").
class GameBabbleCamera final : public CameraShotBase {
public:
    static constexpr const char* kName = "cam_game_babble";
    GameBabbleCamera() { Init(kName, false); }
    void ForceInstantCut() override { m_SkipRenderInterpolation = true; }
};

class GameBabbleConversation {
public:
    static constexpr u32 kMaxParticipants = 16;
    static constexpr u32 kLockExemptions = 4;

    bool IsStaged() const {
        return m_Type == ConversationType::NORMAL || m_Type == ConversationType::IMPORTANT;
    }
    // Only from eCS_EMPTY: the sequence's intended participants, without entities.
    void RegisterConversation(u32 handle, ConversationType::EConversationType type, u32 hash);
    // The older name, still used by a caller outside the module.
    void Register(u32 handle, ConversationType::EConversationType type, u32 hash) { RegisterConversation(handle, type, hash); }
    // Releases the participants and the conversation mix; false when already empty.
    bool UnregisterConversation();
    void Update(const cTime& time, Hybrid* speaker, Hybrid* listener);

    bool AuthoriseConversation();
    void StartConversation();
    bool AreParticipantsInPlace() const;
    void FirstCameraCutSetup();
    void TeleportToDestinations();
    void TurnToFace(const cVector& centre);
    void ReviewCameraTargets();
    // Over the participants in the camera shot when more than one is: their head positions, or their
    // entity positions with `radius`, which gets the largest distance from the centre. False when no
    // participant counts. The flag is not used.
    bool GetCentrePos(cVector& centre, bool unused, float* radius) const;
    void SetGenericCharactersOff();
    void ReactivateGenericCharacters();
    void HoldFinalCamera() { m_State = eCS_HOLDING_CAMERA; }

    GameBabbleParticipantData* FindParticipant(const Hybrid* entity);
    const GameBabbleParticipantData* FindParticipant(const Hybrid* entity) const;
    bool IsExempt(const Hybrid* entity) const;

    u32 m_DialogueHandle = 0;
    u32 m_BabbleHash = 0;
    ConversationState m_State = eCS_EMPTY;
    ConversationType::EConversationType m_Type = ConversationType::NORMAL;
    u32 m_NumParticipants = 0;
    u32 m_NumIncludedParticipants = 0;
    cTime m_CurrentTime{0};
    cTime m_LastProd{0};  // last time someone spoke
    Hybrid* m_pCurrentSpeaker = nullptr;
    Hybrid* m_pCurrentListener = nullptr;
    GameBabbleParticipantData m_Participants[kMaxParticipants];
    HybridRef m_pLockExemptions[kLockExemptions];  // may walk through the conversation
    bool m_FirstCamera = false;
    bool m_DoCameraCut = false;
    GameBabbleCameraData m_TrinityCamera;
    bool m_UseTrinityCamera = false;
    bool m_UnderTrinityControl = false;
    HybridRef m_TrinitySplineCamera;
    bool m_IsCameraValid = false;
    bool m_HoldFinalCamera = false;
    cVector mDisablePos = cVector(0.0f, 0.0f, 0.0f, 1.0f);
    float mDisableRadius = 0.0f;
    // This conversation applied the conversation mix, so only it releases it.
    bool mAppliedMix = false;
    // Background characters this conversation moved to the inactive set.
    static constexpr u32 kMaxHidden = 32;
    HybridRef mHidden[kMaxHidden];
};

class GameBabbleInterface : public iModule {
public:
    static constexpr u32 kConversations = 4;
    static constexpr u32 kMaxScriptCallbacks = 100;
    static constexpr s32 kConversationTimeoutMs = 15000;
    using ScriptCallback = void (*)(Hybrid* script, u32 handle);

    const char* GetpModuleName() const override { return "GameBabbleInterface"; }
    int Init() override;
    int DeInit() override {
        m_ConversationCamera.DeInit();
        return MODULE_DONE;
    }
    int SimUpdate(const cTime& time) override;

    // [SECTION] Requests
    // Tries "<name>-<suffix>" (with a suffix set), "<name>-<time of day>", then the name; 0 when none
    // gives a sequence, or the dialogue is already held (then the new request is cancelled).
    u32 RequestDialogue(const char* name, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                        ConversationType::EConversationType type, bool unused = false);
    u32 RequestDialogueByAudioHash(u32 hash, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                                   ConversationType::EConversationType type);
    u32 RequestAlreadyContructedDialogue(u32 hash, u32 handle, ConversationType::EConversationType type);
    // False when the dialogue was refused (an incidental one beside a current conversation).
    bool StartDialogue(u32 handle);
    void CancelDialogue(u32 handle, bool fade);
    void SkipDialogueLine(u32 handle);
    void KillAllConversations();
    void ClearCallback(Babble2Callback* callback);
    // Set when none is set; null removes it.
    void SetExtraBabbleSuffixOverride(const char* suffix);

    // [SECTION] Queries
    bool IsCurrentlyPlayingOrQueued(u32 handle) const;
    bool IsCurrentlyPlaying(u32 handle) const;
    s32 GetIntendedParticipants(u32 handle, CharacterId::ECharacterId* ids, s32 max) const;
    bool IsConversationFinished(u32 handle) const;
    bool IsFinalCameraBeingHeld(u32 handle) const;
    bool IsUsingConversationCamera() const;
    bool IsCurrentConversationIncidental() const;
    bool IsQueueEmpty() const;
    u32 GetCurrentConversationNameHash() const;
    // The entities the main speech emitter plays for.
    Hybrid* GetCurrentSpeaker() const;
    Hybrid* GetCurrentListener() const;
    // The first participant of the current conversation with that id and an entity.
    Hybrid* GetParticipant(s32 id) const;
    bool IsInCurrentConversation(const Hybrid* entity) const;
    // The id is among (up to 32) participants the current sequence reports.
    bool IsInCurrentConversationAccordingToBabble(s32 id) const;
    bool IsCharacterInConversation(const Hybrid* entity, u32* handle) const;
    bool IsCharacterInActiveConversation(const Hybrid* entity) const;
    bool IsCharacterLockedByConversation(const Hybrid* entity) const;
    bool IsCharacterInHeldCamera(const Hybrid* entity) const;
    bool IsCharacterAllowedToWalkThroughConversation(const Hybrid* entity) const;
    Hybrid* GetHeadTrackTarget(const Hybrid* entity) const;
    bool IsCharacterWalkingBecauseOfConversation(const Hybrid*) const { return false; }
    Hybrid* FindSpeaker(s32) const { return nullptr; }
    bool AllCharactersPresent(u32) const { return true; }
    GameBabbleConversation* GetConversation(u32 handle);
    const GameBabbleConversation* GetConversation(u32 handle) const;
    GameBabbleConversation* GetFirstConversationIncluding(const Hybrid* entity);
    const GameBabbleConversation* GetFirstConversationIncluding(const Hybrid* entity) const;
    // Playing or holding its camera.
    const GameBabbleConversation* GetFirstActiveConversationIncluding(const Hybrid* entity) const;
    GameBabbleConversation* GetFirstFreeConversation();

    // [SECTION] Changes by handle
    void SetNpcCommandGoto(u32 handle, Hybrid* entity, const cVector& position);
    // With the character id of its information plugin (0 without one); fewer than 16 only.
    void AddCharacterToConversation(u32 handle, Hybrid* entity);
    // Adds the id (when absent and there is room) bound to the entity; an id already there is bound.
    void SetCharacterInConversation(u32 handle, s32 id, Hybrid* entity);
    void ReplaceCharacterInConversation(u32, s32, Hybrid*) {}
    void SetAllowedToWalkThroughConversation(u32 handle, Hybrid* entity);
    void SetAllowedToWalkThroughCurrentConversation(Hybrid* entity);
    void SetConversationType(u32 handle, ConversationType::EConversationType type);
    void EnableNormalAIAction(u32 handle, Hybrid* entity, s32 actionId);
    void SetHoldFinalCamera(u32 handle, bool hold);
    // Cancels, with a fade, every incidental conversation that includes the entity.
    void CharacterHitOutOfCombat(Hybrid* entity);

    // [SECTION] Scripted camera (the current conversation, while it plays)
    void TrinitySetCameraPosition(const cVector& position, const cVector& target, float fov, float focusDistance,
                                  float focusRange, bool cut);
    // Durations in seconds, curve values 0 to 1.
    void TrinitySetCameraSpline(const HybridRef& splineCamera, const cVector& target, float animSecs,
                                float holdStartSecs, float holdEndSecs, float startValue, float endValue);
    void TrinitySetCameraSpline(const HybridRef& splineCamera, const HybridRef& target, float animSecs,
                                float holdStartSecs, float holdEndSecs, float startValue, float endValue);
    void TrinityUnsetCameraPosition();
    void TrinityReleaseControl();
    // A "TRI1" dialogue event: the scripted camera takes the conversation (0: the current one).
    void TrinityIsInControl(u32 handle);

    // [SECTION] Script callbacks
    // False when the script already has a callback for the name, or 100 are in use.
    bool EnableScriptCallback(Hybrid* script, const char* name, ScriptCallback callback);
    void DisableScriptCallback(Hybrid* script, const char* name, ScriptCallback callback);
    void RemoveAllScriptCallbacks(Hybrid* script);
    u32 ScriptCallbackCount(const Hybrid* script) const;
    // Calls every callback waiting for the name's hash whose script still exists.
    void BabbleRequested(u32 hash, u32 handle);

    // Tests: everything back to empty.
    void Reset();

    u32 m_CurrentConversation = 0;
    GameBabbleConversation m_Conversations[kConversations];
    CameraShotBase* m_pLastActiveCamera = nullptr;  // the shot before the conversation camera took over
    // The conversation camera took over; also when no shot was shown before it (m_pLastActiveCamera null).
    bool mCameraTaken = false;
    GameBabbleCamera m_ConversationCamera;
    char m_ExtraOverrideSuffix[64] = {};
    u32 mRequests = 0;  // conversations registered (the report)

    struct CallbackDescription {
        HybridRef m_Script;
        u32 m_HashedName = 0;
        ScriptCallback m_pCallback = nullptr;
        bool m_Call = false;  // marked while firing
    };
    CallbackDescription ms_Callbacks[kMaxScriptCallbacks];
    u32 ms_UsedCallbacks = 0;

private:
    u32 RequestDialogueFinalCheck(u32 handle, const char* name, u32 hash, ConversationType::EConversationType type);
    bool AuthoriseAndMakeCurrent(GameBabbleConversation& conversation);
    void QueueConversation(GameBabbleConversation& conversation);
    void EndConversation(GameBabbleConversation& conversation);
    void DoConversationCamera(GameBabbleCamera* camera);
    GameBabbleConversation* Current() { return GetConversation(m_CurrentConversation); }
    const GameBabbleConversation* Current() const { return GetConversation(m_CurrentConversation); }
};

extern GameBabbleInterface gGameBabbleInterface;
