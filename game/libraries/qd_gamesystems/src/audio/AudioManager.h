#pragma once
// The game's audio manager, as far as the shell pauses it: the game's sounds pause and resume with a
// fade (ms). The sound runtime is not attached yet: the manager keeps whether the game's audio is paused
// and the fade of the last change. Main thread only.
#include "platform/types.h"

class AudioManager {
public:
    void PauseGame(s32 fadeMs) {
        mGamePaused = true;
        mLastFade = fadeMs;
    }
    void UnPauseGame(s32 fadeMs) {
        mGamePaused = false;
        mLastFade = fadeMs;
    }
    bool IsGamePaused() const { return mGamePaused; }
    s32 LastFade() const { return mLastFade; }

private:
    bool mGamePaused = false;
    s32 mLastFade = 0;
};

inline constinit AudioManager gAudioManager;
