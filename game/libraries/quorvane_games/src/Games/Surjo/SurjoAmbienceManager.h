#pragma once
// Keeps one ambience loop of the tweezers game playing. Minigames switch to ambiences of their own and
// the game restores its own after each one; asking again for the ambience already playing changes
// nothing, so the loop is not restarted. Main thread only.
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Maths/cTime.h"

// The minigames' ambiences, each the game's loop with the minigame's own.
extern const QuorvaneAudio::Samples gCavityAmbience;
extern const QuorvaneAudio::Samples gPumpAmbience;
extern const QuorvaneAudio::Samples gSwabAmbience;
extern const QuorvaneAudio::Samples gGermAmbience;

class SurjoAmbienceManager {
public:
    void Init() {
        m_Ambience = nullptr;
        m_Playing = false;
    }
    void DeInit() {}
    void Update(const cTime&) {}
    void Reset() {}
    // Null plays nothing and stops nothing.
    void SetAmbience(const QuorvaneAudio::Samples* ambience);

    const QuorvaneAudio::Samples* m_Ambience = nullptr;
    bool m_Playing = false;
};
