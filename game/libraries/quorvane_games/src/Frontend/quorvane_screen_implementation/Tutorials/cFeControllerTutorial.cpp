/*
 * Turns calls from the tutorial flow into animation messages for the screen's package, and the
 * package's replies into callbacks. Starting a page or skip-prompt animation raises the busy flag;
 * the reply that it has ended lowers the flag and fires the wait callback. The blackboard only
 * forwards messages and does not record what it sent.
 */
#include "Frontend/quorvane_screen_implementation/Tutorials/cFeControllerTutorial.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

constexpr u32 kShowPage = 0xBE8DBAD5;
constexpr u32 kHidePage = 0xBE87B56E;
constexpr u32 kNoMessage = 0xFFFFFFFF;

}  // namespace

void cFeControllerTutorialBlackboard::SetButtonAnim(TutorialButtonAnimation animation) const {
    SendMessageTo(FEHash(animation <= TUTORIALBUTTONANIMATION_FLASH_FAST ? "FLASHBUTTON" : "HIDEBUTTON"),
                  FETargetCode(FETARGET_Package));
}

void cFeControllerTutorialBlackboard::SetButton(TutorialButtonIdentifier button) const {
    static const char* const kMessages[] = {"SETBUTTONA", "SETBUTTONB", "SETBUTTON1", "SETBUTTON2"};
    // The test keeps the table index within 0 to 3; a larger value sends kNoMessage instead.
    SendMessageTo(button <= TUTORIALBUTTON_2 ? FEHash(kMessages[button]) : kNoMessage, FETargetCode(FETARGET_Package));
}

cFeControllerTutorial::cFeControllerTutorial(FEPackage* package)
    : cFeScreen(package),
      m_Blackboard(package, FEHashUpper("BLACKBOARD"), PackageIdentifier<cFeControllerTutorialBlackboard>(nullptr)),
      m_Text(package, FEHashUpper("TEXTITEM")),
      m_Figure(package, FEHashUpper("FIGURE")) {}

void cFeControllerTutorial::HandleEvent(u32 message, FEObject*, u32) {
    static const u32 kBusy = FEHash("BUSY");
    static const u32 kNotBusy = FEHash("NOTBUSY");
    if (message == kBusy) {
        mBusy = true;
    } else if (message == kNotBusy) {
        mBusy = false;
        // The callback is copied out and cleared before the call, so it may set a new wait and
        // start the next animation without that wait being wiped afterwards.
        const Callback0<void> next = m_WaitCallback;
        m_WaitCallback = Callback0<void>();
        next();
    } else if (message == FEMSG_Continue) {
        mRequestExit = true;
        m_Callback(CONTROLLERTUTORIALCHOICE_EXIT);
    }
}

void cFeControllerTutorial::ShowPage(bool show) { Animate(show ? kShowPage : kHidePage); }

void cFeControllerTutorial::ShowSkipButton(bool show) { Animate(FEHash(show ? "SHOWSKIP" : "HIDESKIP")); }

void cFeControllerTutorial::Animate(u32 message) {
    // Without a package nothing animates, so nothing would ever end the wait.
    mBusy = m_pPackage != nullptr;
    // The flag is set before sending, so a reply that arrives during the send is not overwritten.
    SendMessageTo(message, FETargetCode(FETARGET_Package));
}
