#include "Frontend/Screens/cFeJustPlay.h"

#include "Frontend/BootUpFlow.h"

Callback1<const JustPlayResultArgs&> cFeJustPlay::s_HandOver;

void cFeJustPlay::HandleEvent(u32 message, FEObject*, u32) {
    if (message != FEMSG_Continue || !g_ifSplashMovieIsDone) {
        return;
    }
    u32 count = 0;
    for (u32 controller = 0; controller < GuiComponentsDetail::kControllers; ++controller) {
        if (GuiComponentsDetail::controllerConnected[controller]) {
            m_Controllers[count++] = controller;
        }
    }
    if (count == 0) {
        const u32 ui = GuiComponentsDetail::activeController;
        m_Controllers[count++] = ui < GuiComponentsDetail::kControllers ? ui : 0;
    }
    const JustPlayResultArgs answer{count, count, m_Controllers};
    m_Callback(answer);
    s_HandOver(answer);
}
