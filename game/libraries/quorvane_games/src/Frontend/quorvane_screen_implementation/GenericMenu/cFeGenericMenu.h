#pragma once
// The one menu most choices go through: a title bar, a back card and up to seven buttons. "CONTINUE"
// reports the item of the button pressed (item 1 to 7) and "BACK" reports back, each through the
// caller's adaptor to its callback; the menu stays up after answering until its owner replaces it. The
// same screen turns into a message box (a message on the back card with none, one or two buttons).
// Main thread only.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// Messages the menu sends its own package.
constexpr u32 GENERICMENU_TWOBUTTONLAYOUT = 0x41B5D9F0;
constexpr u32 GENERICMENU_ONEBUTTONLAYOUT = 0x31AF783E;
constexpr u32 GENERICMENU_HIDETITLE = 0x3740835B;
constexpr u32 FEMSG_DisableBackButton = 0x1C28AC80;  // "DisableBackButton"
constexpr u32 FEMSG_PadBack = 0x911AB364;            // "PAD_BACK"

// The back-card package of menus framing a hosted game or the game show; the plain card otherwise.
PackageIdentifier<cFeGenericMessageBackCard> GetMenuBackCard(QuorvaneGame game);

// The message-box back card.
inline constexpr PackageIdentifier<cFeGenericMessageBackCard> kMessageBoxBackCard("BackCard_MessageBox.fng");

class cFeGenericMenu : public cFeScreen {
public:
    // The form GUIScreen::SetPackage builds: the plain back card, the small title bar.
    explicit cFeGenericMenu(FEPackage* package)
        : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng"),
                         PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)) {}
    cFeGenericMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard,
                   const PackageIdentifier<cFeGenericTitle>& titlePackage);
    ~cFeGenericMenu() override;

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // PAD_BACK is swallowed while the back button is disabled (no sound, no record).
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;

    // For 1 to 7 items: the package lays itself out for that many, and the rest are hidden and
    // disabled. Other counts change nothing.
    void SetNumberOfItems(u32 count);
    // Hides and disables the items from `count` on; 7 or more changes nothing.
    void RemoveUnusedButtons(u32 count);
    void SetMenuItemAsDefaultButton(u32 index);
    // An empty label hides the title bar and changes nothing else.
    void SetTitleText(GUIStringId label);
    void DisableTitle() const;
    // The package stops sending "BACK"; PAD_BACK is swallowed from now on.
    void DisableBackButton();
    // The item's button is rebuilt on the package its text's width chooses (in "MenuMedium"), then
    // given the text; anything set on the button before is lost. Items above 6 change nothing.
    void SetMenuItemText(u32 index, GUIStringId label);
    void SetMenuItemText(u32 index, const char16_t* text);
    // Below 400 "MenuButtonMed.fng", below 500 "MenuButtonExtraLarge.fng", else
    // "MenuButtonExtraExtraLarge.fng"; false (nothing swapped) for an item above 6.
    bool SetMenuItemPackageOnStringLength(u32 index, f32 width);
    // The message on the back card, with its argument callbacks.
    void SetMessageBoxText(GUIStringId label, const GUIArgumentEvaluator* arguments = nullptr, u32 count = 0) const {
        m_BackCard.cFeStringShadow::SetText(label, arguments, count);
    }
    void SetBackground(const PackageIdentifier<cFeGenericMessageBackCard>& id) { m_BackCard.SetPackage(id); }

    // [Message-box modes]
    void SetAsMessageBox(GUIStringId text);
    void SetAsYesNoBox();
    void SetAsYesNoMessageBox(GUIStringId text);
    void SetAsSinglePrompt();
    void SetAsPromptMessageBox(GUIStringId text);

    ChoiceCallbackAdaptor<GenericMenuChoice> m_Callback;
    TitleResizeComponent m_Title;
    GUIPackageGeneric<cFeMenuButtonItem> m_MenuItems[7];
    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
    bool mBackButtonDisabled = false;
    bool mDisableLeftRightMovementPreviousValue = false;
};
