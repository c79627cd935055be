#include "Frontend/Screens/cFeRestarting.h"

void cFeRestarting::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        const Callback0<> done = m_Callback;
        done();
    }
}
