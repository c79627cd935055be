#pragma once
// The developer camera record, as far as the game reads it: the screenshot mode and the frame-by-frame
// stepping of a paused game (every `m_SingleStepMax` asks, one step is let through).
#include "platform/types.h"

class DebugCam {
public:
    // Both step counters back to 0, which lets no step through.
    void Initialise();
    // Counts down; when the count reaches 0 it is reloaded and the answer is true.
    bool CheckAndUpdateSingleStep();

    bool m_ScreenshotMode = false;  // the screenshot mode holds the picture while the game is paused
    s32 m_SingleStepCount = 0;
    s32 m_SingleStepMax = 0;
    bool m_SingleStepScrubbing = false;
};
