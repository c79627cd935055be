#include "Frontend/quorvane_screen_implementation/VeriVuzadAvuzi/cFeHSMScreens.h"

#include "FEngModule/FEng/FEPackage.h"

namespace {

// A copy: the answer may replace the screen that holds the callback.
template <typename C, typename... A>
void Answer(const C& callback, A... args) {
    const C copy = callback;
    copy(args...);
}

}  // namespace

void cFeHSMMiniGameIntro::HandleEvent(u32 message, FEObject*, u32) {
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

void cFeHSMScoreToBeat::PlayOutro() {
    ++m_Outros;
    if (GetPackage() != nullptr) {
        SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
}

void cFeHSMScoreToBeat::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

void cFeHSMBank::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        Answer(m_Callback, HSMBankChoice_Continue);
    } else if (message == kMsgBank) {
        Answer(m_Callback, HSMBankChoice_Bank);
    }
}

void cFeHSMInstructions::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        Answer(m_ContinueCallback);
    } else if (message == FEMSG_Back) {
        Answer(m_CancelCallback);
    }
}

void cFeHSMScores::HandleEvent(u32 message, FEObject*, u32) {
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback);
    }
}

void cFeHSMFinalScore::HandleEvent(u32 message, FEObject*, u32) {
    if (!HandleDefaultButtonMsg(message) && message == FEMSG_Continue) {
        Answer(m_Callback, SCORESCHOICE_RETURN);
    }
}
