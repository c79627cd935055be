/*
 * Keeps a fixed table of conversations on top of the sequences that SpeechMapper hands out. A
 * request gets a sequence handle, takes a slot and tells the scripts waiting for that hash.
 * StartDialogue then decides whether the slot becomes the current conversation, waits or is
 * dropped, and SimUpdate does the actual starting, timing out and freeing. m_CurrentConversation
 * holds a handle, with 0 for none, so code that empties the current slot must clear it too or
 * queued conversations never get their turn.
 */
#include "babble/GameBabbleInterface.h"

#include <cstdio>
#include <cstring>

#include "babble/Babble2Manager.h"
#include "babble/SpeechMapper.h"
#include "audio/AudioManager.h"
#include "hybrid_system/HybridManager.h"
#include "timetable_manager/TimeTableManager.h"

GameBabbleInterface gGameBabbleInterface;

namespace {

// Indexed by m_CurrentTimeOfDay, so the order matters, and the number of entries must agree with
// the bound of 4 tested in RequestDialogue.
constexpr const char* kTimeOfDayNames[] = {"NIGHT_0000", "MORNING_0900", "NOON_1200", "SUNSET_1800"};

s32 NowMs() { return Babble2ExternalLinkage::GetTimeMs(); }

}  // namespace

// [SECTION] Conversations

void GameBabbleConversation::Register(u32 handle, ConversationType::EConversationType type, u32 hash) {
    // Only an empty slot can be taken. One that holds its camera has to be unregistered first, as
    // RequestDialogueFinalCheck does.
    if (m_State != eCS_EMPTY) return;
    m_DialogueHandle = handle;
    m_BabbleHash = hash;
    m_Type = type;
    m_State = eCS_REGISTERED;
    CharacterId::ECharacterId ids[kMaxParticipants] = {};
    // GetParticipants gives -1 when the handle names no sequence. That becomes 0 below, since a
    // plain cast to u32 would make it a huge count.
    const s32 count = SpeechMapper::GetParticipants(handle, ids, kMaxParticipants);
    m_NumParticipants = count > 0 ? static_cast<u32>(count) : 0;
    for (u32 i = 0; i < kMaxParticipants; ++i) {
        // Id 0 marks an unused entry, and GetParticipant refuses to look it up.
        m_Participants[i].m_ID = i < m_NumParticipants ? static_cast<s32>(ids[i]) : 0;
        // Nothing finds a speaker by id: a participant's entity is bound only when the game names it.
        m_Participants[i].m_Hybrid.UnRegister();
    }
}

// Puts the slot back to its empty values and lets go of the entities. It touches neither the
// sequence nor m_CurrentConversation, so callers see to those themselves.
void GameBabbleConversation::Unregister() {
    if (m_State == eCS_EMPTY) return;
    for (GameBabbleParticipantData& p : m_Participants) {
        p.m_ID = 0;
        p.m_Hybrid.UnRegister();
    }
    m_DialogueHandle = 0;
    m_BabbleHash = 0;
    m_State = eCS_EMPTY;
    m_Type = ConversationType::NORMAL;
    m_NumParticipants = 0;
    m_LastProd = 0;
    m_HoldFinalCamera = false;
}

// [SECTION] Requests

int GameBabbleInterface::Init() { return MODULE_DONE; }

// Tries the most specific name first and stops at the first one that yields a sequence. With the
// suffix "X" and time of day 1, "greet" is tried as "greet-X", then "greet-MORNING_0900", then
// "greet".
u32 GameBabbleInterface::RequestDialogue(const char* name, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                                         ConversationType::EConversationType type, bool) {
    if (name == nullptr) return 0;
    // One buffer for each possible candidate: suffix, time of day and plain name. Adding another
    // kind of variant needs another row.
    char names[3][192];
    u32 count = 0;
    if (m_ExtraOverrideSuffix[0] != '\0') std::snprintf(names[count++], sizeof(names[0]), "%s-%s", name, m_ExtraOverrideSuffix);
    const s32 timeOfDay = gTimeTableManager.m_CurrentTimeOfDay;
    // A time of day outside 0 to 3 only leaves this candidate out; the plain name is still tried.
    if (timeOfDay >= 0 && timeOfDay < 4) std::snprintf(names[count++], sizeof(names[0]), "%s-%s", name, kTimeOfDayNames[timeOfDay]);
    std::snprintf(names[count++], sizeof(names[0]), "%s", name);
    // Each try with a nonzero hash adds to the babble manager's mPlayRequests, so one call here
    // can raise that counter by up to three, while mRequests rises by one at most.
    for (u32 i = 0; i < count; ++i) {
        const u32 handle = SpeechMapper::RequestDialogue(names[i], speaker, listener, callback);
        // The hash handed on is that of the variant found, not of the plain name. Script callbacks
        // and GetCurrentConversationNameHash therefore work with the variant's hash.
        if (handle != 0) return RequestDialogueFinalCheck(handle, names[i], Babble2ExternalLinkage::MakeAudioHash(names[i]), type);
    }
    return 0;
}

// The hash is used as it stands, without suffix or time-of-day variants, because those are built
// from the text of a name.
u32 GameBabbleInterface::RequestDialogueByAudioHash(u32 hash, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback,
                                                    ConversationType::EConversationType type) {
    return RequestAlreadyContructedDialogue(hash, SpeechMapper::RequestDialogue(hash, speaker, listener, callback), type);
}

// Brings a sequence that already has a handle into the conversation table, and passes a handle of
// 0 on as failure. The label prints the hash as signed, so 4294967295 reads "hashed babble -1"; at
// most 25 characters and the terminator fit the 32 bytes.
u32 GameBabbleInterface::RequestAlreadyContructedDialogue(u32 hash, u32 handle, ConversationType::EConversationType type) {
    if (handle == 0) return 0;
    char name[32];
    std::snprintf(name, sizeof(name), "hashed babble %d", static_cast<s32>(hash));
    return RequestDialogueFinalCheck(handle, name, hash, type);
}

// Last step of the request paths by name, by hash and by ready handle. When no slot is free the
// handle is still returned, but the sequence then has no conversation and is not counted in
// mRequests.
u32 GameBabbleInterface::RequestDialogueFinalCheck(u32 handle, const char*, u32 hash, ConversationType::EConversationType type) {
    if (type == ConversationType::NORMAL || type == ConversationType::IMPORTANT) SpeechMapper::SetSubtitleOverride(handle, true);
    // If a slot still names this handle, that conversation and the sequence behind the handle are
    // both cancelled without a fade, and the request fails with 0.
    if (GetConversation(handle) != nullptr) {
        CancelDialogue(handle, false);
        return 0;
    }
    if (GameBabbleConversation* free = GetFirstFreeConversation()) {
        // A conversation holding its final camera gives way to the new one.
        if (free->m_State == eCS_HOLDING_CAMERA) {
            // The held conversation may still be the current one. Its handle must be dropped
            // before the slot is reused, or the current place would stay taken by a conversation
            // that no longer exists.
            if (m_CurrentConversation == free->m_DialogueHandle) m_CurrentConversation = 0;
            free->Unregister();
        }
        free->Register(handle, type, hash);
        ++mRequests;
    }
    // Scripts are told only after the slot is registered, so a callback can already use the
    // handle, for example to bind speakers with SetCharacterInConversation.
    BabbleRequested(hash, handle);
    return handle;
}

// [SECTION] Staging rules

void GameBabbleInterface::Authorise(GameBabbleConversation& conversation) {
    // Lets only a registered or queued conversation move on; one that is already preparing or
    // playing keeps its state and its timer.
    if (conversation.m_State != eCS_REGISTERED && conversation.m_State != eCS_QUEUED) return;
    conversation.m_State = eCS_PREPARING;
    conversation.m_LastProd = NowMs();
}

// Settles who gets the single current place; the sound itself starts later, in SimUpdate. False
// comes back only when an incidental conversation is dropped because the place is taken. An
// unknown handle and a conversation left waiting both give true.
bool GameBabbleInterface::StartDialogue(u32 handle) {
    GameBabbleConversation* conversation = GetConversation(handle);
    if (conversation == nullptr) return true;
    if (m_CurrentConversation == 0) {
        Authorise(*conversation);
        m_CurrentConversation = handle;
        return true;
    }
    if (conversation->m_Type == ConversationType::INCIDENTAL) {
        CancelDialogue(handle, true);
        return false;
    }
    bool wait = false;
    // Looks at every occupied slot, not just the current one. Incidental conversations give way,
    // narrative ones give way unless the new one is narrative too, and anything else makes the new
    // one wait, even if it is only registered. A NORMAL conversation facing an INCIDENTAL and
    // another NORMAL one cancels the first and queues because of the second.
    for (GameBabbleConversation& other : m_Conversations) {
        if (&other == conversation || other.m_State == eCS_EMPTY) continue;
        const bool incidental = other.m_Type == ConversationType::INCIDENTAL;
        const bool narrative = other.m_Type == ConversationType::NARRATIVE && conversation->m_Type != ConversationType::NARRATIVE;
        if (incidental || narrative) {
            // The slot is emptied in place, so the loop can go on, and the current place is
            // cleared if this conversation held it.
            CancelDialogue(other.m_DialogueHandle, true);
        } else {
            wait = true;
        }
    }
    // Without a reason to wait, the other conversations have all been cancelled above, so taking
    // the current place pushes nobody out.
    if (!wait) {
        Authorise(*conversation);
        m_CurrentConversation = handle;
    } else if (conversation->m_State == eCS_REGISTERED) {
        // SimUpdate picks it up once m_CurrentConversation is back to 0.
        conversation->m_State = eCS_QUEUED;
    }
    return true;
}

// The handle is a copy, so it still names the sequence after Unregister has zeroed the one in the
// slot. The sequence is aborted even if no conversation belongs to it.
void GameBabbleInterface::CancelDialogue(u32 handle, bool fade) {
    if (GameBabbleConversation* conversation = GetConversation(handle)) conversation->Unregister();
    if (m_CurrentConversation == handle) m_CurrentConversation = 0;
    SpeechMapper::CancelDialogue(handle, fade);
}

void GameBabbleInterface::SkipDialogueLine(u32 handle) { SpeechMapper::SkipDialogueLine(handle); }

// Goes through CancelDialogue so that the sequences fade out and the current place is cleared;
// Unregister alone would do neither.
void GameBabbleInterface::KillAllConversations() {
    for (GameBabbleConversation& c : m_Conversations) {
        if (c.m_State != eCS_EMPTY) CancelDialogue(c.m_DialogueHandle, true);
    }
}

// Callbacks go to the queue with the request and are not kept in the conversations, so this is
// where they have to be cleared.
void GameBabbleInterface::ClearCallback(Babble2Callback* callback) { gAudioManager.mBabbleManager.GetQueue().ClearCallback(callback); }

// The first suffix set stays in force: a second one is ignored until a null has cleared it.
void GameBabbleInterface::SetExtraBabbleSuffixOverride(const char* suffix) {
    if (suffix == nullptr) {
        m_ExtraOverrideSuffix[0] = '\0';
    } else if (m_ExtraOverrideSuffix[0] == '\0') {
        std::snprintf(m_ExtraOverrideSuffix, sizeof(m_ExtraOverrideSuffix), "%s", suffix);
    }
}

// Moves each slot on by at most one state per call, so a queued conversation authorised in this
// update starts to play in the next.
int GameBabbleInterface::SimUpdate(const cTime&) {
    for (GameBabbleConversation& c : m_Conversations) {
        switch (c.m_State) {
            case eCS_QUEUED:
                // Once the place is free, the first queued slot the loop reaches takes it. Slot
                // order decides, not the age of the request.
                if (m_CurrentConversation == 0 || m_CurrentConversation == c.m_DialogueHandle) {
                    Authorise(c);
                    m_CurrentConversation = c.m_DialogueHandle;
                }
                break;
            case eCS_PREPARING:
                c.m_State = eCS_PLAYING;
                // Restarts the timer, so that the timeout counts from the start of play and not
                // from the authorisation.
                c.m_LastProd = NowMs();
                SpeechMapper::StartDialogue(c.m_DialogueHandle);
                break;
            case eCS_PLAYING: {
                // Someone speaking counts as the conversation going on.
                if (gAudioManager.mSpeechPlayer.m_MainEmitter.m_Speaker.GetpHybrid() != nullptr) c.m_LastProd = NowMs();
                const bool going = SpeechMapper::IsCurrentlyPlayingOrQueued(c.m_DialogueHandle);
                // A sequence still going is given up when more than kConversationTimeoutMs have
                // passed since someone last spoke; at exactly the limit it goes on.
                if (going && NowMs() - c.m_LastProd <= kConversationTimeoutMs) break;
                // While the camera is held, the slot stays occupied and stays current if it was,
                // so queued conversations keep waiting behind it.
                if (c.IsStaged() && c.m_HoldFinalCamera) {
                    c.m_State = eCS_HOLDING_CAMERA;
                } else {
                    if (m_CurrentConversation == c.m_DialogueHandle) m_CurrentConversation = 0;
                    c.Unregister();
                }
                break;
            }
            case eCS_HOLDING_CAMERA:
                // Clearing the flag through SetHoldFinalCamera frees the slot here at the next
                // update.
                if (!c.IsStaged() || !c.m_HoldFinalCamera) {
                    if (m_CurrentConversation == c.m_DialogueHandle) m_CurrentConversation = 0;
                    c.Unregister();
                }
                break;
            default:
                break;
        }
    }
    return MODULE_DONE;
}

// [SECTION] Queries

bool GameBabbleInterface::IsCurrentlyPlayingOrQueued(u32 handle) const { return SpeechMapper::IsCurrentlyPlayingOrQueued(handle); }

bool GameBabbleInterface::IsCurrentlyPlaying(u32 handle) const { return SpeechMapper::IsCurrentlyPlaying(handle); }

// Ended conversations lose their slot, so a handle without one counts as finished. One holding its
// final camera does too, as its lines are over.
bool GameBabbleInterface::IsConversationFinished(u32 handle) const {
    const GameBabbleConversation* c = GetConversation(handle);
    return c == nullptr || c->m_State == eCS_EMPTY || c->m_State == eCS_HOLDING_CAMERA;
}

// True only while a staged conversation is playing; the preparing and camera-holding states do not
// count.
bool GameBabbleInterface::IsUsingConversationCamera() const {
    const GameBabbleConversation* c = GetConversation(m_CurrentConversation);
    return c != nullptr && c->m_State == eCS_PLAYING && c->IsStaged();
}

bool GameBabbleInterface::IsCurrentConversationIncidental() const {
    const GameBabbleConversation* c = GetConversation(m_CurrentConversation);
    return c != nullptr && c->m_Type == ConversationType::INCIDENTAL;
}

// A slot that only holds its camera has nothing left to say and is passed over, while one that is
// registered but not yet started keeps the queue from being empty.
bool GameBabbleInterface::IsQueueEmpty() const {
    for (const GameBabbleConversation& c : m_Conversations) {
        if (c.m_State != eCS_EMPTY && c.m_State != eCS_HOLDING_CAMERA) return false;
    }
    return true;
}

u32 GameBabbleInterface::GetCurrentConversationNameHash() const {
    const GameBabbleConversation* c = GetConversation(m_CurrentConversation);
    return c != nullptr ? c->m_BabbleHash : 0;
}

// Searches the current conversation only. Null can also mean that the id is known but
// SetCharacterInConversation has not bound an entity to it.
Hybrid* GameBabbleInterface::GetParticipant(s32 id) const {
    const GameBabbleConversation* c = GetConversation(m_CurrentConversation);
    if (c == nullptr || id == 0) return nullptr;
    for (const GameBabbleParticipantData& p : c->m_Participants) {
        if (p.m_ID == id) return p.m_Hybrid.GetpHybrid();
    }
    return nullptr;
}

// A null entity is refused at once, as it would otherwise match a participant whose GetpHybrid is
// null.
bool GameBabbleInterface::IsInCurrentConversation(const Hybrid* entity) const {
    const GameBabbleConversation* c = GetConversation(m_CurrentConversation);
    if (c == nullptr || entity == nullptr) return false;
    for (const GameBabbleParticipantData& p : c->m_Participants) {
        if (p.m_Hybrid.GetpHybrid() == entity) return true;
    }
    return false;
}

// Handle 0 matches nothing, which lets the queries pass m_CurrentConversation without first
// testing whether there is a current conversation.
GameBabbleConversation* GameBabbleInterface::GetConversation(u32 handle) {
    for (GameBabbleConversation& c : m_Conversations) {
        if (handle != 0 && c.m_State != eCS_EMPTY && c.m_DialogueHandle == handle) return &c;
    }
    return nullptr;
}

const GameBabbleConversation* GameBabbleInterface::GetConversation(u32 handle) const {
    return const_cast<GameBabbleInterface*>(this)->GetConversation(handle);
}

// A slot holding its camera counts as free, and the lowest index wins: with slot 0 holding and
// slot 1 empty, slot 0 is returned. The caller must empty it before Register will accept it.
GameBabbleConversation* GameBabbleInterface::GetFirstFreeConversation() {
    for (GameBabbleConversation& c : m_Conversations) {
        if (c.m_State == eCS_EMPTY || c.m_State == eCS_HOLDING_CAMERA) return &c;
    }
    return nullptr;
}

// Binds the entity that Register left open. A known id is bound again in its place, a new id is
// appended, and once kMaxParticipants is reached a new id is ignored.
void GameBabbleInterface::SetCharacterInConversation(u32 handle, s32 id, Hybrid* entity) {
    GameBabbleConversation* c = GetConversation(handle);
    if (c == nullptr || id == 0) return;
    for (u32 i = 0; i < c->m_NumParticipants; ++i) {
        if (c->m_Participants[i].m_ID == id) {
            c->m_Participants[i].m_Hybrid.Register(entity);
            return;
        }
    }
    if (c->m_NumParticipants >= GameBabbleConversation::kMaxParticipants) return;
    GameBabbleParticipantData& p = c->m_Participants[c->m_NumParticipants++];
    p.m_ID = id;
    p.m_Hybrid.Register(entity);
}

void GameBabbleInterface::SetHoldFinalCamera(u32 handle, bool hold) {
    if (GameBabbleConversation* c = GetConversation(handle)) c->m_HoldFinalCamera = hold;
}

void GameBabbleInterface::TrinityIsInControl(u32) {}

// [SECTION] Script callbacks

bool GameBabbleInterface::EnableScriptCallback(Hybrid* script, const char* name, ScriptCallback callback) {
    // A record is identified by hash and script alone. The same script asking again for the same
    // name is refused, even with a different function.
    const u32 hash = Babble2ExternalLinkage::MakeAudioHash(name);
    for (u32 i = 0; i < mCallbackCount; ++i) {
        if (mCallbacks[i].mHash == hash && mCallbacks[i].mScript.GetpHybrid() == script) return false;
    }
    if (mCallbackCount >= kMaxScriptCallbacks) return false;
    Callback& record = mCallbacks[mCallbackCount++];
    record.mHash = hash;
    record.mScript.Register(script);
    record.mCallback = callback;
    record.mMarked = false;
    return true;
}

void GameBabbleInterface::DisableScriptCallback(Hybrid* script, const char* name, ScriptCallback) {
    const u32 hash = Babble2ExternalLinkage::MakeAudioHash(name);
    for (u32 i = 0; i < mCallbackCount;) {
        if (mCallbacks[i].mHash == hash && mCallbacks[i].mScript.GetpHybrid() == script) {
            // The last record fills the gap, and i stays put so that the moved record is tested as
            // well. Removing record 0 of 3 puts record 2 in its place and leaves a count of 2; the
            // vacated tail then lets go of its script.
            mCallbacks[i] = mCallbacks[--mCallbackCount];
            mCallbacks[mCallbackCount].mScript.UnRegister();
        } else {
            ++i;
        }
    }
}

void GameBabbleInterface::RemoveAllScriptCallbacks(Hybrid* script) {
    for (u32 i = 0; i < mCallbackCount;) {
        if (mCallbacks[i].mScript.GetpHybrid() == script) {
            mCallbacks[i] = mCallbacks[--mCallbackCount];
            mCallbacks[mCallbackCount].mScript.UnRegister();
        } else {
            ++i;
        }
    }
}

u32 GameBabbleInterface::ScriptCallbackCount(const Hybrid* script) const {
    u32 count = 0;
    for (u32 i = 0; i < mCallbackCount; ++i) count += mCallbacks[i].mScript.GetpHybrid() == script ? 1u : 0u;
    return count;
}

// Marks the matching records first and calls them in a second pass. A record added by a callback
// starts unmarked, so it is not called for the request that is still being handled.
void GameBabbleInterface::BabbleRequested(u32 hash, u32 handle) {
    for (u32 i = 0; i < mCallbackCount; ++i) {
        mCallbacks[i].mMarked = mCallbacks[i].mHash == hash && mCallbacks[i].mScript.GetpHybrid() != nullptr;
    }
    // A callback may remove records, which moves the last into the freed place: look again from the start.
    for (u32 i = 0; i < mCallbackCount;) {
        Callback& record = mCallbacks[i];
        if (!record.mMarked) {
            ++i;
            continue;
        }
        // Cleared before the call, since the callback may move or remove this record and the
        // search restarts at 0; a mark left set would call it again.
        record.mMarked = false;
        if (record.mCallback != nullptr) record.mCallback(record.mScript.GetpHybrid(), handle);
        i = 0;
    }
}

// Empties the tables directly and does not abort the sequences, unlike KillAllConversations.
void GameBabbleInterface::Reset() {
    for (GameBabbleConversation& c : m_Conversations) c.Unregister();
    while (mCallbackCount > 0) mCallbacks[--mCallbackCount].mScript.UnRegister();
    m_CurrentConversation = 0;
    m_ExtraOverrideSuffix[0] = '\0';
    mRequests = 0;
}
