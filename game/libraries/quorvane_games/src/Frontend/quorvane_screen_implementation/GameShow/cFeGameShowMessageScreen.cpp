/*
 * Tells the package that the screen is built, then answers its messages: entering and leaving each
 * play a sound, and kDone calls mCallback.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowMessageScreen.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"

cFeGameShowMessageScreen::cFeGameShowMessageScreen(FEPackage* package)
    : cFeBase(package), mInformationText(package, 0x741CE9FB, 0x1A991B21) {
    // Sent from the constructor's body, so mInformationText is already bound.
    SendMessageTo(kBuilt, FETargetCode(FETARGET_Package));
}

void cFeGameShowMessageScreen::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kEntering) {
        gAudioInterface.PlaySFX("gui_panel_enter");
    } else if (message == kLeaving) {
        gAudioInterface.PlaySFX("gui_panel_exit");
    } else if (message == kDone) {
        mCallback();
    }
}
