/*
 * Builds the party-length menu and turns its answers into party-length choices by item position,
 * so the text table and the switch must keep the same order.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePartyHowLong.h"

#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"
#include "Profile/QuorvaneProfileManager.h"

GenericChoice GetPartyHowLongChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_ITEM1: return PARTYHOWLONG_SHORT;
        case GENERICMENUCHOICE_ITEM2: return PARTYHOWLONG_MEDIUM;
        case GENERICMENUCHOICE_ITEM3: return PARTYHOWLONG_LONG;
        case GENERICMENUCHOICE_ITEM4: return PARTYHOWLONG_INSTRUCTIONS;
        case GENERICMENUCHOICE_BACK: return PARTYHOWLONG_BACK;
        default: return PARTYHOWLONG_COUNT;
    }
}

bool cFePartyHowLong::OffersInstructions() {
    // A guest is ruled out first, so the watched count is read only for a player on a profile; one
    // viewing is enough.
    return !gQuorvaneProfileManager.IsPlayerGuest(0) && TutorialSaveData_WatchedCount(0, eGAMESHOW) >= 1;
}

cFePartyHowLong::cFePartyHowLong(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng"),
                     PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {
    static const GUIStringId kItems[] = {{"$GameShowChoiceShort"},
                                         {"$GameShowChoiceMedium"},
                                         {"$GameShowChoiceLong"},
                                         {"$GameShowChoiceInstructions"}};
    SetTitleText(GUIStringId("$GameShowHowLongTitle"));
    // Decided once, while the menu is built. The instructions text is last in the table, so a
    // count of 3 leaves it out without moving the others.
    SetGenericMenuItems(*this, kItems, OffersInstructions() ? 4 : 3);
}
