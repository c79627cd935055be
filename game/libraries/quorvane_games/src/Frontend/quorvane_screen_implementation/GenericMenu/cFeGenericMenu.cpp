/*
 * Runs a menu from construction to answer. The constructor attaches the card, title and seven item
 * slots, then the owner sets the item count, the texts and m_Callback. A continue is turned from
 * the last pressed button into an item number and reported; back is reported directly. The
 * message-box modes reuse the same parts with another card and layout. Left and right movement is
 * a global switch, held off for the menu's lifetime.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"

#include <memory>

#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEngStandard.h"

namespace {

// Must match the size of m_MenuItems and of the identifier and item-count tables, which are
// indexed up to it.
constexpr u32 kItems = 7;

}  // namespace

PackageIdentifier<cFeGenericMessageBackCard> GetMenuBackCard(QuorvaneGame game) {
    const char* name = "BackCard.fng";
    switch (game) {
        case eQUADREL: name = "BackCard_QUADREL.fng"; break;
        case eTORREL: name = "BackCard_Torrel.fng"; break;
        case eGLIMSY: name = "BackCard_glimsy.fng"; break;
        case eSURJO: name = "BackCard_surjo.fng"; break;
        case eVIMBO: name = "BackCard_Vimbo.fng"; break;
        case eGAMESHOW: name = "BackCard_Gameshow.fng"; break;
        default: break;
    }
    return PackageIdentifier<cFeGenericMessageBackCard>(name);
}

cFeGenericMenu::cFeGenericMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard,
                               const PackageIdentifier<cFeGenericTitle>& titlePackage)
    : cFeScreen(package),
      m_Title(package, kMenuTitleInstance),
      m_BackCard(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {
    SetBackground(backCard);
    m_Title.SetPackage(titlePackage);
    // The array's elements start out default-constructed. Each is destroyed and built again in
    // place with its own instance hash, so every slot holds exactly one live object when the menu
    // is destroyed.
    for (u32 i = 0; i < kItems; ++i) {
        std::destroy_at(&m_MenuItems[i]);
        std::construct_at(&m_MenuItems[i], package, GENERICMENUITEM_IDENTIFIERS[i],
                          PackageIdentifier<cFeMenuButtonItem>(nullptr));
    }
    // Saved before it is overwritten, or the destructor would always restore true. A menu created
    // while another is up saves true and gives true back, so the older one keeps its setting.
    mDisableLeftRightMovementPreviousValue = FEButtonMap::s_DisableLeftRightMovement;
    FEButtonMap::s_DisableLeftRightMovement = true;
    SetMenuItemAsDefaultButton(0);
}

cFeGenericMenu::~cFeGenericMenu() { FEButtonMap::s_DisableLeftRightMovement = mDisableLeftRightMovementPreviousValue; }

void cFeGenericMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Continue) {
        // A continue from anything but an item (no button pressed yet, or another button) chose
        // nothing: it is not reported, where the number 4 would read as the third item.
        const s32 item = GetGenericMenuItemIndex(m_LastButtonPressed);
        if (item >= 0) {
            // Relies on the item choices being consecutive: button 0x034D3B39 has index 2 and
            // reports ITEM1 + 2, the third item.
            m_Callback.Report(static_cast<GenericMenuChoice>(GENERICMENUCHOICE_ITEM1 + item));
        }
    } else if (message == FEMSG_Back) {
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}

void cFeGenericMenu::HandleSpecialEvent(u32 message, FEObject* object, u32 param) {
    if (message == FEMSG_PadBack && mBackButtonDisabled) {
        return;
    }
    cFeScreen::HandleSpecialEvent(message, object, param);
}

// With 3 items, element 2 of the message table is sent and indexes 3 to 6 are hidden. The range
// test also keeps count - 1 from wrapping round at 0.
void cFeGenericMenu::SetNumberOfItems(u32 count) {
    if (count < 1 || count > kItems) {
        return;
    }
    SendMessageTo(GENERICMENU_ITEMCOUNT_MESSAGES[count - 1], FETargetCode(FETARGET_Package));
    RemoveUnusedButtons(count);
}

void cFeGenericMenu::RemoveUnusedButtons(u32 count) { HideMenuItemsFrom(m_pPackage, count); }

void cFeGenericMenu::SetMenuItemAsDefaultButton(u32 index) {
    if (index < kItems) {
        SetDefaultButton(GENERICMENUITEM_IDENTIFIERS[index]);
    }
}

void cFeGenericMenu::SetTitleText(GUIStringId label) {
    if (label.value == nullptr || label.value[0] == '\0') {
        DisableTitle();
        return;
    }
    m_Title.SetText(label);
}

void cFeGenericMenu::DisableTitle() const { SendMessageTo(GENERICMENU_HIDETITLE, FETargetCode(FETARGET_Package)); }

// Two blocks are needed: the message tells the package, while the flag stops the pad's message in
// HandleSpecialEvent. No method here clears the flag.
void cFeGenericMenu::DisableBackButton() {
    mBackButtonDisabled = true;
    SendMessageTo(FEMSG_DisableBackButton, FETargetCode(FETARGET_Package));
}

bool cFeGenericMenu::SetMenuItemPackageOnStringLength(u32 index, f32 width) {
    if (index >= kItems) {
        return false;
    }
    // The limits belong to the larger size: a width of exactly 400 takes the extra large button
    // and exactly 500 the largest.
    const char* name = width < 400.0f   ? "MenuButtonMed.fng"
                       : width < 500.0f ? "MenuButtonExtraLarge.fng"
                                        : "MenuButtonExtraExtraLarge.fng";
    m_MenuItems[index].SetPackage(PackageIdentifier<cFeMenuButtonItem>(name));
    return true;
}

void cFeGenericMenu::SetMenuItemText(u32 index, GUIStringId label) {
    // The width is measured first and the package swapped before the text is written, since the
    // swap would discard it. An index above 6 returns false and skips the write.
    if (SetMenuItemPackageOnStringLength(index, CalculateStringWidth(label, "MenuMedium"))) {
        m_MenuItems[index].SetText(label);
    }
}

void cFeGenericMenu::SetMenuItemText(u32 index, const char16_t* text) {
    if (SetMenuItemPackageOnStringLength(index, CalculateStringWidth(text, "MenuMedium"))) {
        m_MenuItems[index].SetText(text);
    }
}

void cFeGenericMenu::SetAsMessageBox(GUIStringId text) {
    SetBackground(kMessageBoxBackCard);
    SetMessageBoxText(text);
}

// The two-button layout replaces the item-count message, so the spare items have to be hidden
// separately.
void cFeGenericMenu::SetAsYesNoBox() {
    SendMessageTo(GENERICMENU_TWOBUTTONLAYOUT, FETargetCode(FETARGET_Package));
    RemoveUnusedButtons(2);
    m_MenuItems[0].SetText(GUIStringId("$OptionYes"));
    m_MenuItems[1].SetText(GUIStringId("$OptionNo"));
}

void cFeGenericMenu::SetAsYesNoMessageBox(GUIStringId text) {
    SetAsMessageBox(text);
    SetAsYesNoBox();
}

void cFeGenericMenu::SetAsSinglePrompt() {
    SendMessageTo(GENERICMENU_ONEBUTTONLAYOUT, FETargetCode(FETARGET_Package));
    RemoveUnusedButtons(1);
}

void cFeGenericMenu::SetAsPromptMessageBox(GUIStringId text) {
    SetAsMessageBox(text);
    SetAsSinglePrompt();
    m_MenuItems[0].SetText(GUIStringId("$OptionContinue"));
}
