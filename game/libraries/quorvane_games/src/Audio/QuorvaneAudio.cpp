#include "Audio/QuorvaneAudio.h"

#include <cstring>

#include "audio/AudioHelper.h"
#include "modules/Audio/AudioMain.h"

QuorvaneAudio::AudioInterface gAudioInterface;

namespace QuorvaneAudio {

void AudioInterface::PlaySFX(const char* name) {
    if (name == nullptr) {
        return;
    }
    if (mPlayedCount == kRecorded) {
        std::memmove(mPlayed[0], mPlayed[1], sizeof mPlayed - sizeof mPlayed[0]);
        --mPlayedCount;
    }
    char* slot = mPlayed[mPlayedCount++];
    std::strncpy(slot, name, kNameLength - 1);
    slot[kNameLength - 1] = '\0';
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
