/*
 * Runs the auto-save notice with a movie behind it and tracks whether the saving icon is
 * animating. The constructor starts the first movie; after that each end handler starts the loop
 * movie and installs its partner for the next end, until a confirmation raises m_Aflagbg1 and the
 * handlers stop instead. The movie player and the three flags are global, so their state outlasts
 * a notice.
 */
#include "Frontend/quorvane_screen_implementation/cFeAutoSave.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "QuorvaneGames.h"

s32 m_Aflagbg1 = 0;
s32 m_Aflagbg2 = 0;
s32 m_Aflagbgloop1 = 0;

namespace {

constexpr const char* kIntroMovie = "BG_02";
constexpr const char* kLoopMovie = "BG_loop2";

}  // namespace

cFeAutoSaveMessage::cFeAutoSaveMessage(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_AutoSave.fng"),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {
    gQuorvaneGames.m_MovieCallback = MakeCallback(&cFeAutoSaveMessage::movieBG11, this);
    gQuorvaneGames.PlayMovie(kIntroMovie);
    SetAsSinglePrompt();
    SetTitleText(GUIStringId("$AutoSaveTitle"));
    SetMenuItemText(0, GUIStringId("$OptionContinue"));
    SetMessageBoxText(GUIStringId("$AutoSaveMessage"));
    DisableBackButton();
    mRunningScript = true;
}

void cFeAutoSaveMessage::movieBG11(cFeAutoSaveMessage* screen) {
    m_Aflagbgloop1 = 1;
    if (m_Aflagbg1 != 0) {
        gQuorvaneGames.StopMovie();
        return;
    }
    gQuorvaneGames.m_MovieCallback = MakeCallback(&cFeAutoSaveMessage::movieBG22, screen);
    // 1 records that movieBG11 ran last and movieBG22 is the handler now installed; movieBG22
    // stores 2 for the reverse.
    m_Aflagbg2 = 1;
    gQuorvaneGames.PlayMovie(kLoopMovie);
}

void cFeAutoSaveMessage::movieBG22(cFeAutoSaveMessage* screen) {
    m_Aflagbgloop1 = 1;
    if (m_Aflagbg1 != 0) {
        gQuorvaneGames.StopMovie();
        return;
    }
    gQuorvaneGames.m_MovieCallback = MakeCallback(&cFeAutoSaveMessage::movieBG11, screen);
    m_Aflagbg2 = 2;
    gQuorvaneGames.PlayMovie(kLoopMovie);
}

void cFeAutoSaveMessage::HandleEvent(u32 message, FEObject* object, u32 param) {
    if (message == FEMSG_Continue) {
        // Raised before StopMovie, so an end handler that runs from here on stops the movie rather
        // than starting the loop again.
        m_Aflagbg1 = 1;
        gQuorvaneGames.StopMovie();
        // While no end handler has run yet, the constructor's movieBG11 is still installed and can
        // stay.
        if (m_Aflagbgloop1 != 0) {
            gQuorvaneGames.m_MovieCallback = m_Aflagbg2 == 1 ? MakeCallback(&cFeAutoSaveMessage::movieBG11, this)
                                                             : MakeCallback(&cFeAutoSaveMessage::movieBG22, this);
        }
        mRunningScript = false;
    }
    cFeGenericMenu::HandleEvent(message, object, param);
}

GenericChoice GetAutoSaveMessageScreenChoice(GenericMenuChoice) { return 1; }

void cFeAutoSave::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEHash("STARTED")) {
        m_Running = true;
    } else if (message == FEHash("Finished")) {
        m_Running = false;
    }
}
