/*
 * Translates the wipe package's two messages into m_Callback calls that differ only in the choice
 * passed.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowCameraCut.h"

#include "FEngModule/FEng/FEngStandard.h"

void cFeGameShowCameraCut::HandleEvent(u32 message, FEObject*, u32) {
    // Static locals, so each name is hashed once.
    static const u32 kCut = FEHash("CUTCAMERA");
    static const u32 kFinished = FEHash("FINISHED");
    if (message == kCut) {
        m_Callback(FEGameShowCameraCutChoice_Cut);
    } else if (message == kFinished) {
        m_Callback(FEGameShowCameraCutChoice_Finished);
    }
}
