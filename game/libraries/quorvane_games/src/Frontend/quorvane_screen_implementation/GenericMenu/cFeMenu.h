#pragma once
// The widgets menu-like screens are built from: a text with its drop shadow, the menu button with its
// icon and tick box, the menu item with arrows, the screen title with its logo, the title bar and back
// card of generic menus and message boxes, the title bar that picks its package by the width of its
// text, and the menu-screen base. Each widget finds its objects once, when built; a missing object
// leaves its handle empty and every call on it does nothing. Widgets never unload packages: going,
// they only detach from their package and give back their image handles. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// A text drawn twice: the text and, under it, its shadow. Both take every text set.
class cFeStringShadow {
public:
    cFeStringShadow() = default;
    cFeStringShadow(FEPackage* package, u32 textHash, u32 shadowHash)
        : mText(package, textHash), mShadow(package, shadowHash) {}

    void SetText(GUIStringId label) const;
    // The label resolved with the argument callbacks.
    void SetText(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count) const;
    // Literal text.
    void SetText(const char16_t* text) const;

    GUIString mText;
    GUIString mShadow;
};

// Names of the controller-button icons.
inline constexpr const char16_t* GUI_BUTTONICONID_RESTART = u"BUTTON_RESTART";
inline constexpr const char16_t* GUI_BUTTONICONID_ACCEPT = u"BUTTON_ACCEPT";
inline constexpr const char16_t* GUI_BUTTONICONID_CANCEL = u"BUTTON_CANCEL";
inline constexpr const char16_t* GUI_BUTTONICONID_SHAKE = u"BUTTON_SHAKE";
inline constexpr const char16_t* GUI_BUTTONICONID_DPAD = u"BUTTON_DPAD";

// Replaces the image's handle: the old one is given back first.
void ReplaceGUIImage(GUIImageReplace& image, const FEngImageHandle& handle);

// A controller-button picture and its shadow, each holding its own registration of the icon.
class cFeMenuButtonIcon {
public:
    cFeMenuButtonIcon() = default;
    cFeMenuButtonIcon(FEPackage* package, u32 buttonHash, u32 shadowHash)
        : mButtonImage(package, buttonHash), mShadowImage(package, shadowHash) {}

    void SetIcon(const char16_t* iconName);

    GUIImageReplace mButtonImage;
    GUIImageReplace mShadowImage;
};

// One selectable menu button: accept icon, tick box hidden, when built.
class cFeMenuButtonItem : public cFeBase {
public:
    explicit cFeMenuButtonItem(FEPackage* package);

    void SetTickBoxVisibility(bool visible) const;
    void SetTicked(bool ticked) const;
    void SetIcon(const char16_t* iconName) { mButtonIcon.SetIcon(iconName); }
    void SetText(const char16_t* text) const { mText.SetText(text); }
    void SetText(GUIStringId label) const { mText.SetText(label); }

    cFeStringShadow mText;
    cFeMenuButtonIcon mButtonIcon;
    GUIGroup mTickGroup;
    GUIImage mTick;
    GUIImage mTickListBox;
};

// A menu item with left and right arrows.
class cFeMenuItem : public cFeBase {
public:
    explicit cFeMenuItem(FEPackage* package);

    void SetIcon(const char16_t* iconName);
    // Both arrows hidden.
    void RepositionArrows() const;

    GUIString m_Text;
    GUIGroup m_ArrowLeft;
    GUIGroup m_ArrowRight;
    GUIImageReplace m_ButtonIcon;
};

// The logo pictures of a screen title.
class cFeTitleLogo : public cFeBase {
public:
    explicit cFeTitleLogo(FEPackage* package);

    GUIImageReplace m_Logo1;
    GUIImageReplace m_Shadow1;
    GUIImageReplace m_Logo2;
    GUIImageReplace m_Shadow2;
};

// A screen title with a logo, the logo hidden when built.
class cFeMenuTitle : public cFeBase {
public:
    explicit cFeMenuTitle(FEPackage* package);

    GUIString m_Text;
    GUIString m_Shadow;
    GUIPackageRefGeneric<cFeTitleLogo> m_Logo;
    GUIGroup m_LogoGroup;
};

// The title bar of generic menus and message boxes.
class cFeGenericTitle : public cFeStringShadow, public cFeBase {
public:
    explicit cFeGenericTitle(FEPackage* package);
};

// The card behind a menu or message box; in a message box its text is the message.
class cFeGenericMessageBackCard : public cFeBase, public cFeStringShadow {
public:
    explicit cFeGenericMessageBackCard(FEPackage* package);
};

// The title packages by width.
constexpr const char* kTitlePackageSmall = "Cloud_Header.fng";
constexpr const char* kTitlePackageMedium = "Cloud_Header_Med.fng";
constexpr const char* kTitlePackageLarge = "Cloud_Header_Large.fng";
// Below 330 the small bar, below 430 the medium one, else the large one.
PackageIdentifier<cFeGenericTitle> GetTitlePackageForWidth(f32 width);

// A title bar whose package follows the width of its text.
class TitleResizeComponent {
public:
    TitleResizeComponent() = default;
    TitleResizeComponent(FEPackage* parent, u32 instanceHash)
        : mTitle(parent, instanceHash, PackageIdentifier<cFeGenericTitle>(nullptr)) {}

    void SetPackage(const PackageIdentifier<cFeGenericTitle>& id) { mTitle.SetPackage(id); }
    // Measured in the "Header" font: the package is chosen (and swapped to, even when it already
    // shows it), then the label set on the title's text and shadow.
    void SetText(GUIStringId label);

    GUIPackageGeneric<cFeGenericTitle> mTitle;
};

// The instance objects of a menu package's items, MENUBUTTONMED1 to MENUBUTTONMED7.
extern const u32 GENERICMENUITEM_IDENTIFIERS[7];
// The messages laying a menu package out for 1 to 7 items.
extern const u32 GENERICMENU_ITEMCOUNT_MESSAGES[7];
// The instance of a menu's title bar.
constexpr u32 kMenuTitleInstance = 0x9230E788;

// Hides and disables the item instances of the package from index `count` up to the seventh; items
// below it are left as they are.
void HideMenuItemsFrom(FEPackage* package, u32 count);

// A menu screen whose items the derived screen builds itself. Left and right on the pad do not move
// between items while it is up.
class cFeMenu : public cFeScreen {
public:
    cFeMenu(FEPackage* package, u32 itemCount, GUIStringId title,
            const PackageIdentifier<cFeGenericMessageBackCard>& backCard,
            const PackageIdentifier<cFeGenericTitle>& titlePackage);
    ~cFeMenu() override;

    void SetTitle(const PackageIdentifier<cFeGenericTitle>& id) { m_Title.SetPackage(id); }
    void SetTitle(GUIStringId label) { m_Title.SetText(label); }
    void SetBackground(const PackageIdentifier<cFeGenericMessageBackCard>& id) { m_BackCard.SetPackage(id); }
    // For 1 to 7 items, the package lays itself out for `count` and the items from `count` on are
    // hidden and disabled; other counts change nothing.
    void SetItemCount(u32 count);
    // The item index (0 to 6) of the last button pressed; -1 for any other.
    s32 LastPressedItem() const;

    TitleResizeComponent m_Title;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_BackCard;
};

class cFeGameMenu : public cFeMenu {
public:
    using cFeMenu::cFeMenu;
};

// The item index (0 to 6) of a button name hash; -1 for any other.
s32 GetGenericMenuItemIndex(u32 buttonHash);
