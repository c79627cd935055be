#pragma once
// The party game's audio facade, as far as the shell's screens use it: named sound effects and the
// sound-effect mute count. Until the game's audio is built it keeps the names asked for, most recent
// last, so that screens can be checked; the oldest name goes when the record is full. Main thread only.
#include "platform/types.h"

namespace QuorvaneAudio {

class AudioInterface {
public:
    static constexpr u32 kRecorded = 16;
    static constexpr u32 kNameLength = 32;
    static constexpr s32 kFadeMs = 1000;

    void PlaySFX(const char* name);
    // One more (true) or one fewer (false) muter of all sound effects, counted with the popup manager's
    // pauses: the first muter pauses all audio and holds the "mute-game" snapshot, the last one to let go
    // resumes and releases them. A release without a muter does nothing.
    void PauseAllSFX(bool pause);
    u32 GetSFXPauseCount() const { return mSFXPauseCount; }

    // Sound effects asked for since the last Clear, at most kRecorded.
    u32 GetPlayedCount() const { return mPlayedCount; }
    // The i-th of the names kept, oldest first; null past the end.
    const char* GetPlayed(u32 index) const;
    void ClearPlayed() { mPlayedCount = 0; }

private:
    u32 mSFXPauseCount = 0;
    char mPlayed[kRecorded][kNameLength] = {};
    u32 mPlayedCount = 0;
};

}  // namespace QuorvaneAudio

extern QuorvaneAudio::AudioInterface gAudioInterface;
