#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"

void cFeGameSetup::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        m_Callback(GAMESETUPCHOICE_PLAY);
    } else if (message == FEMSG_Back) {
        m_Callback(GAMESETUPCHOICE_BACK);
    }
}
