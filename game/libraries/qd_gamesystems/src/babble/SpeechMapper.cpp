/*
 * Turns dialogue requests into handles on the babble manager's queue and passes later commands to
 * the sequence behind a handle. The request overloads narrow down to the one taking a hash and
 * input data, which does the counting and queueing. The other functions look the sequence up again
 * through FromHandle on each call, so a handle out of range is answered with a plain failure
 * value.
 */
#include "babble/SpeechMapper.h"

#include "audio/AudioManager.h"
#include "babble/Babble2Manager.h"
#include "plugins/lip_sync/PluginLipSync.h"

namespace SpeechMapper {

// Handle 1 is place 0 in the queue. Only the range is checked, so a handle kept after its sequence
// has ended still gives a sequence.
IBabble2Sequence* FromHandle(u32 handle) {
    Babble2Queue& queue = gAudioManager.mBabbleManager.GetQueue();
    return handle >= 1 && handle <= Babble2Queue::kSequences ? &queue.m_pSequences[handle - 1] : nullptr;
}

// Compares addresses, so a null or foreign pointer gives 0; a request that could not be queued
// thus ends as handle 0.
u32 ToHandle(const IBabble2Sequence* sequence) {
    const Babble2Queue& queue = gAudioManager.mBabbleManager.GetQueue();
    for (u32 i = 0; i < Babble2Queue::kSequences; ++i) {
        if (&queue.m_pSequences[i] == sequence) return i + 1;
    }
    return 0;
}

u32 RequestDialogue(const char* name, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback) {
    Babble2GameInputData input(speaker, listener);
    return RequestDialogue(name, &input, callback);
}

u32 RequestDialogue(const char* name, Babble2InputData* input, Babble2Callback* callback) {
    return RequestDialogue(Babble2ExternalLinkage::MakeAudioHash(name), input, callback);
}

u32 RequestDialogue(u32 hash, Hybrid* speaker, Hybrid* listener, Babble2Callback* callback) {
    Babble2GameInputData input(speaker, listener);
    return RequestDialogue(hash, &input, callback);
}

// The counter and last hash are set before queueing, so requests that yield no sequence are
// counted too.
u32 RequestDialogue(u32 hash, Babble2InputData* input, Babble2Callback* callback) {
    if (hash == 0) return 0;
    ++gAudioManager.mBabbleManager.mPlayRequests;
    gAudioManager.mBabbleManager.mLastHash = hash;
    return ToHandle(gAudioManager.mBabbleManager.QueueSequence(hash, input, callback, nullptr));
}

bool StartDialogue(u32 handle) {
    IBabble2Sequence* s = FromHandle(handle);
    if (s == nullptr) return false;
    s->Play();
    return true;
}

bool CancelDialogue(u32 handle, bool fade) {
    IBabble2Sequence* s = FromHandle(handle);
    if (s == nullptr) return false;
    s->Abort(fade);
    return true;
}

bool SkipDialogueLine(u32 handle) {
    IBabble2Sequence* s = FromHandle(handle);
    if (s == nullptr) return false;
    s->SkipLine();
    PluginLipSync::StopAllActiveLipSync();
    return true;
}

// UNPLAYED counts as queued, so a requested dialogue is reported before it is started. The two
// WAITINGFORTRINITY states count here but not in IsCurrentlyPlaying.
bool IsCurrentlyPlayingOrQueued(u32 handle) {
    const IBabble2Sequence* s = FromHandle(handle);
    if (s == nullptr) return false;
    switch (s->GetStatus()) {
        case IBabble2Sequence::UNPLAYED:
        case IBabble2Sequence::PLAYING:
        case IBabble2Sequence::MIDPLAY:
        case IBabble2Sequence::WAITINGFORABORT:
        case IBabble2Sequence::WAITINGFORTRINITY_MID:
        case IBabble2Sequence::WAITINGFORTRINITY_END:
            return true;
        default:
            return false;
    }
}

bool IsCurrentlyPlaying(u32 handle) {
    const IBabble2Sequence* s = FromHandle(handle);
    if (s == nullptr) return false;
    const IBabble2Sequence::Status status = s->GetStatus();
    return status == IBabble2Sequence::PLAYING || status == IBabble2Sequence::MIDPLAY || status == IBabble2Sequence::WAITINGFORABORT;
}

bool IsEmpty(u32 handle) {
    const IBabble2Sequence* s = FromHandle(handle);
    return s == nullptr || !s->HasSpeech();
}

// The -1 tells a missing sequence apart from one without participants.
s32 GetParticipants(u32 handle, CharacterId::ECharacterId* ids, s32 max) {
    const IBabble2Sequence* s = FromHandle(handle);
    return s != nullptr ? s->GetParticipants(ids, max) : -1;
}

void SetSubtitleOverride(u32 handle, bool on) {
    if (IBabble2Sequence* s = FromHandle(handle)) s->SetSubtitleOverride(on);
}

}  // namespace SpeechMapper
