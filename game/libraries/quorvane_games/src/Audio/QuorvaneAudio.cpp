/*
 * Plays sound effects by name on a fixed set of emitter slots. A name is looked up in the
 * registered sample lists, hashed into a category and an event, and started on a free slot. The
 * running tick, linked by Initialise, later frees the slots whose sound has ended, so without it
 * slots stay taken. Beside the slots, two short records of requested names are kept, and the
 * queries about played and playing sounds read those rather than the emitters.
 */
#include "Audio/QuorvaneAudio.h"

#include <strings.h>

#include <cstring>

#include "audio/AudioHelper.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "modules/Audio/AudioMain.h"

QuorvaneAudio::AudioInterface gAudioInterface;

namespace QuorvaneAudio {

void AudioInterface::Keep(char (&slot)[kNameLength], const char* name) {
    // strncpy writes no terminator when the name fills the space, hence the explicit one; longer
    // names are cut to kNameLength - 1 characters.
    std::strncpy(slot, name, kNameLength - 1);
    slot[kNameLength - 1] = '\0';
}

namespace {

constexpr u16 kTickPriority = 0x8000;

}  // namespace

// The message system must not keep a link to an object that is gone.
AudioInterface::~AudioInterface() { UnLinkMsg(KVS::iMsgGSCRunningTick); }

void AudioInterface::Initialise() {
    mInitialised = true;
    // Initialise may be called again without linking the tick twice.
    if (!IsLinked(KVS::iMsgGSCRunningTick)) {
        LinkMsg(KVS::iMsgGSCRunningTick, nullptr, kTickPriority);
    }
    // This empties the sample lists, so they have to be added after Initialise.
    Reset(nullptr);
}

void AudioInterface::DeInitialise() {
    mInitialised = false;
    UnLinkMsg(KVS::iMsgGSCRunningTick);
}

void AudioInterface::Reset(Samples* list) {
    mSampleListCount = 0;
    AddSamples(list);
    for (AudioEmitterInstance& slot : m_Emitter) {
        if (slot.m_pEmitter != nullptr && slot.m_pEmitter->IsPlaying()) {
            // A slot stopped here keeps its playing state until the next Process finds its emitter
            // silent and frees it.
            slot.m_pEmitter->Stop();
        } else {
            slot.m_eState = AES_NONE;
        }
    }
}

void AudioInterface::HandleEvents(KVS::CMsg& msg) {
    if (msg.Id == KVS::iMsgGSCRunningTick) {
        Process();
    }
}

s32 AudioInterface::Process() {
    for (AudioEmitterInstance& slot : m_Emitter) {
        if (slot.m_eState != AES_PLAYING) {
            continue;
        }
        // An event of length 0 gets until the next tick: it is stopped here and its slot can be
        // freed just below.
        if (slot.m_pEmitter != nullptr && slot.m_bOneStep) {
            slot.m_pEmitter->Stop();
        }
        if (slot.m_pEmitter == nullptr || !slot.m_pEmitter->IsPlaying()) {
            slot.m_eState = AES_NONE;
        }
    }
    return 1;
}

const Samples* AudioInterface::FindSample(const char* sampleName) const {
    if (sampleName == nullptr) {
        return nullptr;
    }
    for (u32 i = 0; i < mSampleListCount; ++i) {
        // A list ends at the first pair with either name null. Lists are held by pointer, so they
        // must outlive their use here; for a duplicate name the earliest list wins.
        for (const Samples* pair = mSampleLists[i]; pair->mVorskName != nullptr && pair->mSampleName != nullptr; ++pair) {
            if (strcasecmp(pair->mSampleName, sampleName) == 0) {
                return pair;
            }
        }
    }
    return nullptr;
}

audio::IEmitter* AudioInterface::GetEmitterByNameHash(u32 hash) const {
    for (const AudioEmitterInstance& slot : m_Emitter) {
        // The state is checked because a freed slot keeps its old emitter and event hash, which
        // would otherwise still match.
        if (slot.m_eState != AES_NONE && slot.m_pEmitter != nullptr && slot.m_Event == hash) {
            return slot.m_pEmitter;
        }
    }
    return nullptr;
}

audio::IEmitter* AudioInterface::GetEmitterByName(const char* name) const {
    return name != nullptr ? GetEmitterByNameHash(audio::helper::MakeHash(name)) : nullptr;
}

void AudioInterface::AddSamples(Samples* list) {
    if (list != nullptr && mSampleListCount < kMaxSampleLists) {
        mSampleLists[mSampleListCount++] = list;
    }
}

bool AudioInterface::IsRegistered(const char* sampleName) const { return FindSample(sampleName) != nullptr; }

audio::IEmitter* AudioInterface::PlaySFX(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    // When the record is full the oldest name, at index 0, is dropped and the rest move down one.
    if (mPlayedCount == kRecorded) {
        std::memmove(mPlayed[0], mPlayed[1], sizeof mPlayed - sizeof mPlayed[0]);
        --mPlayedCount;
    }
    // Names are recorded before the lookup, so a request with no sample or no free slot is
    // recorded as well.
    Keep(mPlayed[mPlayedCount++], name);
    if (mPlayingCount == kRecorded) {
        std::memmove(mPlaying[0], mPlaying[1], sizeof mPlaying - sizeof mPlaying[0]);
        --mPlayingCount;
    }
    Keep(mPlaying[mPlayingCount++], name);

    AudioEmitterInstance* slot = nullptr;
    for (AudioEmitterInstance& candidate : m_Emitter) {
        // Only an idle slot is taken; a sound already playing is never cut off to make room.
        if (candidate.m_eState == AES_NONE) {
            slot = &candidate;
            break;
        }
    }
    const Samples* sample = FindSample(name);
    if (slot == nullptr || sample == nullptr) {
        return nullptr;
    }
    const u32 category = audio::helper::MakeHash(sample->mVorskName);
    const u32 event = audio::helper::MakeHash(sample->mSampleName);
    if (slot->m_pEmitter != nullptr && !slot->m_pEmitter->mbInUse) {
        slot->m_pEmitter = nullptr;  // the helper's pool was emptied under the slot
    }
    if (slot->m_pEmitter == nullptr) {
        slot->m_pEmitter = audio::helper::CreateSFXEmitter(category, false);
    } else {
        slot->m_pEmitter->AttachResource(category);
    }
    audio::IEmitter* emitter = slot->m_pEmitter;
    if (emitter == nullptr) {
        return nullptr;
    }
    emitter->Stop();
    // On failure the slot stays idle but keeps its emitter, which the next request reuses.
    if (!emitter->PlayEvent(event)) {
        return nullptr;
    }
    slot->m_eState = AES_PLAYING;
    slot->m_Event = event;
    slot->m_bOneStep = audio::helper::GetEventLength(event) == 0;
    return emitter;
}

void AudioInterface::StopSFX(const char* name) {
    if (name == nullptr) {
        return;
    }
    if (audio::IEmitter* emitter = GetEmitterByName(name)) {
        emitter->Stop();
    }
    // Closes the gaps in place: stopping "a" in a, b, a, c leaves b, c and a count of 2. Every
    // entry of that name goes, though only the first matching emitter is stopped above.
    u32 kept = 0;
    for (u32 i = 0; i < mPlayingCount; ++i) {
        if (strcasecmp(mPlaying[i], name) != 0) {
            std::memmove(mPlaying[kept++], mPlaying[i], kNameLength);
        }
    }
    mPlayingCount = kept;
}

bool AudioInterface::IsSFXPlaying(const char* name) const {
    for (u32 i = 0; name != nullptr && i < mPlayingCount; ++i) {
        if (strcasecmp(mPlaying[i], name) == 0) {
            return true;
        }
    }
    return false;
}

bool AudioInterface::PlayStreamedSoundEffect(const char* category, const char* name) {
    if (category == nullptr || name == nullptr) {
        return false;
    }
    // Only the name is remembered; no emitter is started for a streamed effect.
    Keep(mLastStreamed, name);
    return true;
}

void AudioInterface::PauseAllSFX(bool pause) {
    const u32 muteGame = audio::helper::MakeHash("mute-game");
    if (pause) {
        // Pauses nest: two pauses and two releases count 1, 2, 1, 0, and only the first and the
        // last touch the audio.
        if (mSFXPauseCount++ == 0) {
            gAudioMain.PauseAll();
            audio::helper::HoldSnapshot(muteGame, kFadeMs);
        }
        return;
    }
    // A release without a pause is ignored, which keeps the count from wrapping below zero.
    if (mSFXPauseCount != 0 && --mSFXPauseCount == 0) {
        gAudioMain.UnPauseAll();
        audio::helper::ReleaseSnapshot(muteGame, kFadeMs);
    }
}

// Index 0 is the oldest name kept. The pointer is into the record, so a later PlaySFX on a full
// record changes the text behind it.
const char* AudioInterface::GetPlayed(u32 index) const { return index < mPlayedCount ? mPlayed[index] : nullptr; }

}  // namespace QuorvaneAudio
