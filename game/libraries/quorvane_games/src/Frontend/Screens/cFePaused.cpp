#include "Frontend/Screens/cFePaused.h"

#include <algorithm>

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// The pause menus take the running game's back card later; the confirmation has none.
const PackageIdentifier<cFeGenericMessageBackCard> kNoBackCard(nullptr);

}  // namespace

void cFeTitledMenu::SetItems(const GUIStringId* texts, u32 count) {
    m_NumberOfItems = std::min<u32>(count, 7);
    std::copy_n(texts, m_NumberOfItems, m_ItemTexts);
}

cFePaused::cFePaused(FEPackage* package)
    : cFeTitledMenu(package, kNoBackCard), m_RestartGroup(package, FEHashUpper("RESTARTGROUP")) {
    SetTitleText(GUIStringId{"$PauseMenuTitle"});
}

void cFePaused::SetAsInGame() {
    static const GUIStringId kItems[] = {{"$PauseMenuChoiceResume"},
                                         {"$PauseMenuChoiceHelp"},
                                         {"$PauseMenuChoiceOptions"},
                                         {"$PauseMenuChoiceRestart"},
                                         {"$PauseMenuChoiceQuit"}};
    SetItems(kItems, 5);
}

void cFePaused::SetAsInGameShow() {
    static const GUIStringId kItems[] = {
        {"$PauseMenuChoiceResume"}, {"$PauseMenuChoiceOptions"}, {"$PauseMenuChoiceQuit"}};
    SetItems(kItems, 3);
}

cFePausedHelpMenu::cFePausedHelpMenu(FEPackage* package) : cFeTitledMenu(package, kNoBackCard) {
    static const GUIStringId kItems[] = {
        {"$PauseMenuChoiceInstructions"}, {"$PauseMenuChoiceTutorial"}, {"$PauseMenuChoiceReturn"}};
    SetTitleText(GUIStringId{"$PauseHelpMenuTitle"});
    SetItems(kItems, 3);
}

cFeAreYouSure::cFeAreYouSure(FEPackage* package) : cFeTitledMenu(package, kNoBackCard) {
    static const GUIStringId kItems[] = {{"$AreYouSureAccept"}, {"$AreYouSureDeny"}};
    SetTitleText(GUIStringId{"$AreYouSureTitle"});
    SetItems(kItems, 2);
}

GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_CONTINUE:
        case GENERICMENUCHOICE_ITEM1:
            return RULESDISPLAYCHOICE_CONTINUE;
        case GENERICMENUCHOICE_BACK:
            return RULESDISPLAYCHOICE_BACK;
        default:
            return RULESDISPLAYCHOICE_COUNT;
    }
}

cFeRulesDisplay::cFeRulesDisplay(FEPackage* package)
    : cFeTitledMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_Instructions.fng")) {
    SetTitleText(GUIStringId{"$InstructionsTitle"});
}

void cFeRulesDisplay::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue || message == FEMSG_Back) {
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}

void cFeGameTutorial::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback.Report(GAMETUTORIALCHOICE_CONTINUE);
    }
}

PackageIdentifier<cFeGameTutorial> GetGameTutorialPackage(QuorvaneGame game) {
    switch (game) {
        case eQUADREL:
            return PackageIdentifier<cFeGameTutorial>("QuadrelIntro.fng");
        case eTORREL:
            return PackageIdentifier<cFeGameTutorial>("TorrelIntro.fng");
        case eGLIMSY:
            return PackageIdentifier<cFeGameTutorial>("GlimsyIntro.fng");
        case eSURJO:
            return PackageIdentifier<cFeGameTutorial>("SurjoIntro.fng");
        case eVIMBO:
            return PackageIdentifier<cFeGameTutorial>("VimboIntro.fng");
        default:
            return PackageIdentifier<cFeGameTutorial>(nullptr);
    }
}
