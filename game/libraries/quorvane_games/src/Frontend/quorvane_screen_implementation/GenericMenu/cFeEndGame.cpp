/*
 * Fills both end-of-game menus through one helper that takes the first labels of a shared table,
 * so asking for two items drops settings and changes nothing else.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"

namespace {

const PackageIdentifier<cFeGenericMessageBackCard> kBackCard("BackCard.fng");
const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);

const GUIStringId kItems[] = {{"$EndGameScreenPlay"}, {"$EndGameScreenReturn"}, {"$EndGameScreenSettings"}};

// `items` must not exceed 3, the length of kItems, as the loop does not check it.
void BuildEndMenu(cFeGenericMenu& menu, u32 items) {
    menu.SetNumberOfItems(items);
    menu.SetTitleText(GUIStringId("$EndGameScreenTitle"));
    for (u32 i = 0; i < items; ++i) {
        menu.SetMenuItemText(i, kItems[i]);
    }
    menu.DisableBackButton();
}

}  // namespace

cFeEndGame::cFeEndGame(FEPackage* package) : cFeGenericMenu(package, kBackCard, kTitle) { BuildEndMenu(*this, 3); }

cFeEndGameNoSettings::cFeEndGameNoSettings(FEPackage* package) : cFeGenericMenu(package, kBackCard, kTitle) {
    BuildEndMenu(*this, 2);
}
