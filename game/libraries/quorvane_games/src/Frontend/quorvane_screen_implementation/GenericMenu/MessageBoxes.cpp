/*
 * Builds the message boxes as differently configured generic menus. A flow function pushes the box
 * on the caller's screen, and the box's constructor fixes its layout and hides spare buttons
 * before the flow fills in the texts and sets the callback. A later button press is handled by the
 * generic menu, which passes its choice through GetMessageBoxChoice to the caller. If the push
 * gives null, the flow returns null at once and the callback is never set.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"

#include "FEngModule/FEng/FEButtonMap.h"

namespace {

const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);
const PackageIdentifier<cFeGenericMessageBackCard> kNoBackCard("");

// The boxes share one package name, so only the class picked here, through its constructor, makes
// them differ.
template <typename Box>
Box* PushBox(GUIScreen& screen) {
    return screen.SetPackage(PackageIdentifier<Box>("MenuTemplate.fng"));
}

// Back is only ever switched off here, so allowBack leaves the menu's initial state, in which Back
// is enabled.
void Finish(cFeGenericMenu* box, const Callback1<MessageBoxChoice>& callback, bool allowBack) {
    if (!allowBack) {
        box->DisableBackButton();
    }
    box->m_Callback.Set(callback, &GetMessageBoxChoice);
}

}  // namespace

// Translates by item position, not by label, so a relabelled button keeps its answer. Item 3 would
// give unknown, and no input gives MESSAGEBOXCHOICE_TIMEOUT.
GenericChoice GetMessageBoxChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_ITEM1: return MESSAGEBOXCHOICE_YES;
        case GENERICMENUCHOICE_ITEM2: return MESSAGEBOXCHOICE_NO;
        case GENERICMENUCHOICE_BACK: return MESSAGEBOXCHOICE_BACK;
        default: return MESSAGEBOXCHOICE_UNKNOWN;
    }
}

cFeMessageBox::cFeMessageBox(FEPackage* package) : cFeGenericMenu(package, kMessageBoxBackCard, kTitle) {
    DisableTitle();
    // Counting from 0 hides all seven items and takes them out of navigation.
    RemoveUnusedButtons(0);
}

cFeMessageBoxOneOption::cFeMessageBoxOneOption(FEPackage* package) : cFeGenericMenu(package, kNoBackCard, kTitle) {
    DisableTitle();
    SetAsSinglePrompt();
    RemoveUnusedButtons(1);
}

cFeMessageBoxYesNo::cFeMessageBoxYesNo(FEPackage* package) : cFeGenericMenu(package, kMessageBoxBackCard, kTitle) {
    SendMessageTo(GENERICMENU_TWOBUTTONLAYOUT, FETargetCode(FETARGET_Package));
    RemoveUnusedButtons(2);
    SetMenuItemText(0, GUIStringId("$OptionYes"));
    SetMenuItemText(1, GUIStringId("$OptionNo"));
}

cFeMessageBoxTwoOptions::cFeMessageBoxTwoOptions(FEPackage* package)
    : cFeGenericMenu(package, kMessageBoxBackCard, kTitle) {
    SendMessageTo(GENERICMENU_TWOBUTTONLAYOUT, FETargetCode(FETARGET_Package));
    RemoveUnusedButtons(2);
}

cFeAreYouSure::cFeAreYouSure(FEPackage* package) : cFeGenericMenu(package, kNoBackCard, kTitle) {
    // Sends the two-item count message, where the yes/no box asks for the two-button layout
    // instead.
    SetNumberOfItems(2);
    SetTitleText(GUIStringId("$AreYouSureTitle"));
    SetMenuItemText(0, GUIStringId("$AreYouSureAccept"));
    SetMenuItemText(1, GUIStringId("$AreYouSureDeny"));
    // The base constructor has already saved the old value, so setting it here does not disturb
    // what the base destructor restores.
    FEButtonMap::s_DisableLeftRightMovement = true;
}

// Off before the generic menu gives back the value it found.
cFeAreYouSure::~cFeAreYouSure() { FEButtonMap::s_DisableLeftRightMovement = false; }

cFeMessageBox* FlowToMessageBox(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                                GUIStringId title) {
    cFeMessageBox* box = PushBox<cFeMessageBox>(screen);
    if (box == nullptr) {
        return nullptr;
    }
    box->SetTitleText(title);
    box->DisableBackButton();
    box->SetMessageBoxText(message);
    box->m_Callback.Set(callback, &GetMessageBoxChoice);
    return box;
}

cFeMessageBoxOneOption* FlowToMessageBoxWithContinue(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                                     GUIStringId message, GUIStringId title, bool allowBack,
                                                     const PackageIdentifier<cFeGenericMessageBackCard>& backCard) {
    cFeMessageBoxOneOption* box = PushBox<cFeMessageBoxOneOption>(screen);
    if (box == nullptr) {
        return nullptr;
    }
    // The card comes before the message, because the message is written into the strings of the
    // card then in place.
    box->SetBackground(backCard);
    box->SetTitleText(title);
    box->SetMessageBoxText(message);
    box->SetMenuItemText(0, GUIStringId("$OptionContinue"));
    Finish(box, callback, allowBack);
    return box;
}

cFeMessageBoxYesNo* FlowToMessageBoxYesNo(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                          GUIStringId message, GUIStringId title, bool allowBack) {
    cFeMessageBoxYesNo* box = PushBox<cFeMessageBoxYesNo>(screen);
    if (box == nullptr) {
        return nullptr;
    }
    box->SetTitleText(title);
    box->SetMessageBoxText(message);
    Finish(box, callback, allowBack);
    return box;
}

cFeMessageBoxTwoOptions* FlowToMessageBoxWithTwoPrompts(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                                        GUIStringId message, GUIStringId firstPrompt,
                                                        GUIStringId secondPrompt, GUIStringId title, bool allowBack) {
    cFeMessageBoxTwoOptions* box = PushBox<cFeMessageBoxTwoOptions>(screen);
    if (box == nullptr) {
        return nullptr;
    }
    box->SetTitleText(title);
    box->SetMessageBoxText(message);
    // Each label is measured by itself: one 380 wide and one 450 wide put "MenuButtonMed.fng"
    // beside "MenuButtonExtraLarge.fng".
    box->SetMenuItemText(0, firstPrompt);
    box->SetMenuItemText(1, secondPrompt);
    Finish(box, callback, allowBack);
    return box;
}
