/*
 * Maps the mode-select menu's answers to set-up choices and dresses that screen for one game. The
 * screen is built with null names for its back card and header, and SetGameTexture later fills
 * both from the game id. GetGameOptionsSelectChoice keeps no state and has the signature of a menu
 * adaptor.
 */
#include "Frontend/Screens/cFeGameSetupScreens.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// The item of a menu answer, 0 for item 1; -1 for back, continue and anything past item 7.
s32 ItemOf(GenericMenuChoice choice) {
    // The subtraction relies on items 1 to 7 having consecutive values.
    return choice >= GENERICMENUCHOICE_ITEM1 && choice <= GENERICMENUCHOICE_ITEM7 ? choice - GENERICMENUCHOICE_ITEM1 : -1;
}

}  // namespace

GenericChoice GetGameOptionsSelectChoice(GenericMenuChoice choice) {
    if (choice == GENERICMENUCHOICE_BACK) {
        return GAMEOPTIONSSELECTCHOICE_BACK;
    }
    const s32 item = ItemOf(choice);
    // Item 3 has index 2 and gives 1 + 2 = 3, the advanced mode. The lower bound matters: -1 would
    // otherwise give 0, which is back.
    return item >= 0 && item < 6 ? GAMEOPTIONSSELECTCHOICE_ORIGINAL + item : GAMESOPTIONSELECTCHOICE_COUNT;
}

PackageIdentifier<cFeGenericTitle> GetGameHeader(QuorvaneGame game) {
    switch (game) {
        case eQUADREL: return PackageIdentifier<cFeGenericTitle>("QUADREL_Header.fng");
        case eTORREL: return PackageIdentifier<cFeGenericTitle>("Torrel_Header.fng");
        case eGLIMSY: return PackageIdentifier<cFeGenericTitle>("Glimsy_Header.fng");
        case eSURJO: return PackageIdentifier<cFeGenericTitle>("Surjo_Header.fng");
        case eVIMBO: return PackageIdentifier<cFeGenericTitle>("Vimbo_Header.fng");
        default: return PackageIdentifier<cFeGenericTitle>(nullptr);
    }
}

cFeGameSelectTemplate::cFeGameSelectTemplate(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>(nullptr),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)),
      m_Header(package, FEHashUpper("Header"), PackageIdentifier<cFeGenericTitle>(nullptr)) {}

// An id without its own art still gets the plain back card, but a null-named header.
void cFeGameSelectTemplate::SetGameTexture(QuorvaneGame game) {
    m_Game = game;
    SetBackground(GetMenuBackCard(game));
    m_Header.SetPackage(GetGameHeader(game));
}
