#include "Frontend/Screens/cFeBootScreens.h"

#include "FEngModule/FEng/FEngStandard.h"

void cFeWiiStrap::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

cFeZephQuorvaneLegalScreen::cFeZephQuorvaneLegalScreen(FEPackage* package)
    : cFeBase(package),
      m_MessageBox(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {}

void cFeZephQuorvaneLegalScreen::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

void cFePressStart::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}
