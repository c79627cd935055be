#pragma once
// The conversations module ("GameBabbleInterface", game timeline): game code and scripts ask for dialogue
// by name, and up to four conversations are registered at a time, each with a type that decides who may
// interrupt whom (an incidental one never takes the stage from another; a normal or important one cancels
// incidental and narrative ones), up to sixteen participants, and script callbacks (at most 100) fired
// when a named dialogue is requested. The lines are played by the dialogue runtime through SpeechMapper.
// Dialogue handles are the runtime's sequence handles (0 = none). The staging of a conversation (camera,
// walking participants to their marks, background characters) is not done: participants are only those
// the game names. Main thread only.
#include "ModuleSystem/iModule.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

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

struct GameBabbleParticipantData {
    s32 m_ID = 0;
    HybridRef m_Hybrid;
};

class GameBabbleConversation {
public:
    static constexpr u32 kMaxParticipants = 16;

    bool IsStaged() const {
        return m_Type == ConversationType::NORMAL || m_Type == ConversationType::IMPORTANT;
    }
    void Register(u32 handle, ConversationType::EConversationType type, u32 hash);
    void Unregister();

    u32 m_DialogueHandle = 0;
    u32 m_BabbleHash = 0;
    ConversationState m_State = eCS_EMPTY;
    ConversationType::EConversationType m_Type = ConversationType::NORMAL;
    u32 m_NumParticipants = 0;
    s32 m_LastProd = 0;  // ms of the game clock when someone last spoke
    GameBabbleParticipantData m_Participants[kMaxParticipants];
    bool m_HoldFinalCamera = false;
};

class GameBabbleInterface : public iModule {
public:
    static constexpr u32 kConversations = 4;
    static constexpr u32 kMaxScriptCallbacks = 100;
    static constexpr s32 kConversationTimeoutMs = 15000;
    using ScriptCallback = void (*)(Hybrid* script, u32 handle);

    const char* GetpModuleName() const override { return "GameBabbleInterface"; }
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override;

    // Tries "<name>-<suffix>" (with a suffix set), "<name>-<time of day>", then the name; 0 when none
    // gives a sequence, or the dialogue is already held (then the new one is cancelled).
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

    bool IsCurrentlyPlayingOrQueued(u32 handle) const;
    bool IsCurrentlyPlaying(u32 handle) const;
    bool IsConversationFinished(u32 handle) const;
    bool IsUsingConversationCamera() const;
    bool IsCurrentConversationIncidental() const;
    bool IsQueueEmpty() const;
    u32 GetCurrentConversationNameHash() const;
    Hybrid* GetParticipant(s32 id) const;
    bool IsInCurrentConversation(const Hybrid* entity) const;
    GameBabbleConversation* GetConversation(u32 handle);
    const GameBabbleConversation* GetConversation(u32 handle) const;
    GameBabbleConversation* GetFirstFreeConversation();
    // Adds the id as a participant of the conversation (when absent and there is room), bound to the entity.
    void SetCharacterInConversation(u32 handle, s32 id, Hybrid* entity);
    void SetHoldFinalCamera(u32 handle, bool hold);
    // A "TRI1" dialogue event: the scripted camera takes the conversation (0: the current one).
    void TrinityIsInControl(u32 handle);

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
    char m_ExtraOverrideSuffix[64] = {};
    u32 mRequests = 0;  // conversations registered (the report)

private:
    u32 RequestDialogueFinalCheck(u32 handle, const char* name, u32 hash, ConversationType::EConversationType type);
    void Authorise(GameBabbleConversation& conversation);
    struct Callback {
        u32 mHash = 0;
        HybridRef mScript;
        ScriptCallback mCallback = nullptr;
        bool mMarked = false;
    };
    Callback mCallbacks[kMaxScriptCallbacks];
    u32 mCallbackCount = 0;
};

extern GameBabbleInterface gGameBabbleInterface;
