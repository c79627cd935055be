/*
 * Handles the messages of two curtain screens: the intro records them in flags that its owner
 * polls, while the quit screen passes them straight to m_Callback.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowIntro.h"

void cFeGameShowIntro::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kWaiting) {
        // Neither flag is cleared here or by Play, so mIsWaiting stays true after the intro has
        // been played.
        mIsWaiting = true;
    } else if (message == kFinished) {
        mHasFinished = true;
    }
}

void cFeGameShowQuit::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kCovered) {
        m_Callback(FEGAMESHOWINTROCHOICE_HIDDENSCREEN);
    } else if (message == cFeGameShowIntro::kFinished) {
        m_Callback(FEGAMESHOWINTROCHOICE_FINISHED);
    }
}
