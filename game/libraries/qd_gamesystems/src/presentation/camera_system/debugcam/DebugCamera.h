#pragma once
// The debug camera, as far as the pointer module reads it.

class cDebugCamera {
public:
    bool m_ScreenshotMode = false;  // the screenshot mode holds the picture while the game is paused
};
