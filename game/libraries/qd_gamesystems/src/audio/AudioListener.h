#pragma once
// The ear of 3-D sound: each step it is put where the camera is (the debug camera's while that is on),
// facing the camera's way. Without the audio root's listener handler it does nothing. Main thread only.
#include "platform/types.h"

class AudioListener {
public:
    static constexpr f32 kDefaultGameUnitsPerMeter = 15.0f;

    // Hands the scale to the listener handler.
    void Init();
    void Update();
    void SetGameUnitsPerMeter(f32 value);

    f32 mGameUnitsPerMeter = kDefaultGameUnitsPerMeter;
    bool mDisplay = false;
};
