#include "Audio/QuorvaneAudio.h"

#include <strings.h>

#include <cstring>

#include "audio/AudioHelper.h"
#include "modules/Audio/AudioMain.h"

QuorvaneAudio::AudioInterface gAudioInterface;

namespace QuorvaneAudio {

void AudioInterface::Keep(char (&slot)[kNameLength], const char* name) {
    std::strncpy(slot, name, kNameLength - 1);
    slot[kNameLength - 1] = '\0';
}

void AudioInterface::Initialise() {
    mInitialised = true;
    Reset(nullptr);
}

void AudioInterface::Reset(Samples* list) {
    mSampleListCount = 0;
    AddSamples(list);
}

void AudioInterface::AddSamples(Samples* list) {
    if (list != nullptr && mSampleListCount < kMaxSampleLists) {
        mSampleLists[mSampleListCount++] = list;
    }
}

bool AudioInterface::IsRegistered(const char* sampleName) const {
    if (sampleName == nullptr) {
        return false;
    }
    for (u32 i = 0; i < mSampleListCount; ++i) {
        for (const Samples* pair = mSampleLists[i]; pair->mVorskName != nullptr && pair->mSampleName != nullptr; ++pair) {
            if (strcasecmp(pair->mSampleName, sampleName) == 0) {
                return true;
            }
        }
    }
    return false;
}

void AudioInterface::PlaySFX(const char* name) {
    if (name == nullptr) {
        return;
    }
    if (mPlayedCount == kRecorded) {
        std::memmove(mPlayed[0], mPlayed[1], sizeof mPlayed - sizeof mPlayed[0]);
        --mPlayedCount;
    }
    Keep(mPlayed[mPlayedCount++], name);
    if (mPlayingCount == kRecorded) {
        std::memmove(mPlaying[0], mPlaying[1], sizeof mPlaying - sizeof mPlaying[0]);
        --mPlayingCount;
    }
    Keep(mPlaying[mPlayingCount++], name);
}

void AudioInterface::StopSFX(const char* name) {
    if (name == nullptr) {
        return;
    }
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
    Keep(mLastStreamed, name);
    return true;
}

void AudioInterface::PauseAllSFX(bool pause) {
    const u32 muteGame = audio::helper::MakeHash("mute-game");
    if (pause) {
        if (mSFXPauseCount++ == 0) {
            gAudioMain.PauseAll();
            audio::helper::HoldSnapshot(muteGame, kFadeMs);
        }
        return;
    }
    if (mSFXPauseCount != 0 && --mSFXPauseCount == 0) {
        gAudioMain.UnPauseAll();
        audio::helper::ReleaseSnapshot(muteGame, kFadeMs);
    }
}

const char* AudioInterface::GetPlayed(u32 index) const { return index < mPlayedCount ? mPlayed[index] : nullptr; }

}  // namespace QuorvaneAudio
