#pragma once
// Ends the game's audio module as a shut-down does, for fixtures that started it: its root and its speech
// records lie in the main heap, which the next fixture may rebuild, so none of them may outlive the test.
// The helpers then answer as before any start-up.
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"

namespace Testing {

inline void EndAudioModule() {
    gAudioManager.DeInit();
    gAudioManager.PostDeInit();
    audio::helper::SetRootPresent(true);
}

}  // namespace Testing
