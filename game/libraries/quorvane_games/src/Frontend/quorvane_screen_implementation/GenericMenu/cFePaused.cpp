/*
 * Builds the pause menus and translates the item a player picks into a choice for the pause flow.
 * Each menu's texts and its choice table are separate lists matched only by position, so
 * reordering one means reordering the other. The pause menu does not record which layout it was
 * given: after SetAsInGame answers must go through GetPauseScreenChoiceInGame, and after
 * SetAsInGameShow through GetPauseScreenChoiceInGameShow.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

// The pause flow gives the menus the running game's card.
const PackageIdentifier<cFeGenericMessageBackCard> kNoBackCard(nullptr);
const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);

// Back is tested first, then the choice becomes an index counted from item 1. With the game show's
// three entries, item 3 gives index 2, which is quit, while item 4 gives index 3 and falls to
// `other`, as does a choice below item 1.
GenericChoice MapItems(GenericMenuChoice choice, const GenericChoice* items, u32 count, GenericChoice back,
                       GenericChoice other) {
    if (choice == GENERICMENUCHOICE_BACK) {
        return back;
    }
    const s32 item = choice - GENERICMENUCHOICE_ITEM1;
    return item >= 0 && static_cast<u32>(item) < count ? items[item] : other;
}

}  // namespace

GenericChoice GetPauseScreenChoiceInGame(GenericMenuChoice choice) {
    static const GenericChoice kItems[] = {PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_HELP, PAUSESCREENCHOICE_OPTIONS,
                                           PAUSESCREENCHOICE_RESTART, PAUSESCREENCHOICE_QUIT};
    return MapItems(choice, kItems, 5, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICEMAX);
}

GenericChoice GetPauseScreenChoiceInGameShow(GenericMenuChoice choice) {
    // Without help and restart the later items move up: item 2 is options here but help in a
    // hosted game.
    static const GenericChoice kItems[] = {PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_OPTIONS,
                                           PAUSESCREENCHOICE_QUIT};
    return MapItems(choice, kItems, 3, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICEMAX);
}

GenericChoice GetPauseHelpScreenChoice(GenericMenuChoice choice) {
    static const GenericChoice kItems[] = {PAUSEHELPSCREENCHOICE_INSTRUCTIONS, PAUSEHELPSCREENCHOICE_TUTORIAL,
                                           PAUSEHELPSCREENCHOICE_BACK};
    return MapItems(choice, kItems, 3, PAUSEHELPSCREENCHOICE_BACK, PAUSEHELPSCREENCHOICEMAX);
}

// `texts` must hold at least `count` entries. Further ones are not read, so a caller can pass a
// longer table and offer only its first items.
void SetGenericMenuItems(cFeGenericMenu& menu, const GUIStringId* texts, u32 count) {
    menu.SetNumberOfItems(count);
    for (u32 i = 0; i < count; ++i) {
        menu.SetMenuItemText(i, texts[i]);
    }
}

cFePaused::cFePaused(FEPackage* package)
    : cFeGenericMenu(package, kNoBackCard, kTitle), m_RestartGroup(package, FEHashUpper("RESTARTGROUP")) {
    SetTitleText(GUIStringId("$PauseMenuTitle"));
}

void cFePaused::SetAsInGame() {
    static const GUIStringId kItems[] = {{"$PauseMenuChoiceResume"},
                                         {"$PauseMenuChoiceHelp"},
                                         {"$PauseMenuChoiceOptions"},
                                         {"$PauseMenuChoiceRestart"},
                                         {"$PauseMenuChoiceQuit"}};
    SetGenericMenuItems(*this, kItems, 5);
}

void cFePaused::SetAsInGameShow() {
    static const GUIStringId kItems[] = {
        {"$PauseMenuChoiceResume"}, {"$PauseMenuChoiceOptions"}, {"$PauseMenuChoiceQuit"}};
    SetGenericMenuItems(*this, kItems, 3);
}

cFePausedHelpMenu::cFePausedHelpMenu(FEPackage* package) : cFeGenericMenu(package, kNoBackCard, kTitle) {
    static const GUIStringId kItems[] = {
        {"$PauseMenuChoiceInstructions"}, {"$PauseMenuChoiceTutorial"}, {"$PauseMenuChoiceReturn"}};
    SetTitleText(GUIStringId("$PauseHelpMenuTitle"));
    SetGenericMenuItems(*this, kItems, 3);
}
