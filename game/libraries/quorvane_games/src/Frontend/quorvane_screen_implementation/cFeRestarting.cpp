/*
 * Runs the owner's callback when the package says it may continue.
 */
#include "Frontend/quorvane_screen_implementation/cFeRestarting.h"

void cFeRestarting::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        // The copy lives on the stack, so the call does not run from a member that the callback
        // may destroy with the screen.
        const Callback0<> done = mCallback;
        done();
    }
}
