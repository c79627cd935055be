/*
 * Supplies the widgets and tables that the menu screens share. Widgets find their pieces by hash
 * when constructed, and later setters change text, icons or visibility through those bindings. The
 * tables tie an item's position to its button hash and an item count to its layout message, for
 * cFeMenu here and for the generic menu. Text and shadow are always written together so that they
 * match.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEngStandard.h"

// The order is the item order: GetGenericMenuItemIndex returns the position in this table, so
// reordering it would change which choice a button reports.
const u32 GENERICMENUITEM_IDENTIFIERS[7] = {0x034D3B37, 0x034D3B38, 0x034D3B39, 0x034D3B3A,
                                            0x034D3B3B, 0x034D3B3C, 0x034D3B3D};
// Indexed by count less one: three items use element 2, 0x39B803D5.
const u32 GENERICMENU_ITEMCOUNT_MESSAGES[7] = {0x31A2E193, 0x35AD72B4, 0x39B803D5, 0x3DC294F6,
                                               0x41CD2617, 0x45D7B738, 0x49E24859};

namespace {

constexpr u32 kHidden = 0x1;

// Changes only the hidden bit, so flags of 0x5 become 0x4 when shown and other flags survive. A
// piece that the package lacks is skipped.
void Show(const GUIObject& object, bool visible) {
    if (object.object != nullptr) {
        object.object->Flags = visible ? (object.object->Flags & ~kHidden) : (object.object->Flags | kHidden);
    }
}

}  // namespace

// [Texts]

void cFeStringShadow::SetText(GUIStringId label) const {
    mText.SetStringId(label);
    mShadow.SetStringId(label);
}

void cFeStringShadow::SetText(GUIStringId label, const GUIArgumentEvaluator* arguments, u32 count) const {
    for (const GUIString* string : {&mText, &mShadow}) {
        // Text and shadow are tested separately, so one that cannot be changed does not stop the
        // other from being set.
        if (string->IsChangeable()) {
            SetFEStringLabel(string->GetFEString(), label.value, arguments, count);
        }
    }
}

void cFeStringShadow::SetText(const char16_t* text) const {
    for (const GUIString* string : {&mText, &mShadow}) {
        if (string->IsChangeable()) {
            SetFEStringValue(string->GetFEString(), text);
        }
    }
}

// [Icons and buttons]

void ReplaceGUIImage(GUIImageReplace& image, const FEngImageHandle& handle) {
    // The caller registers the new image while forming the argument, so it is registered before
    // the old one is given back. From here on the widget holds the new registration and must
    // release it.
    UnregisterGUIImage(image.m_ImageHandle.handle);
    image.m_ImageHandle.handle = handle;
}

void cFeMenuButtonIcon::SetIcon(const char16_t* iconName) {
    // Registered once for each image: each later gives back its own handle, so sharing one would
    // release it twice.
    ReplaceGUIImage(mButtonImage, RegisterGUIImage(MakeGUIButtonIcon(iconName)));
    ReplaceGUIImage(mShadowImage, RegisterGUIImage(MakeGUIButtonIcon(iconName)));
}

cFeMenuButtonItem::cFeMenuButtonItem(FEPackage* package)
    : cFeBase(package),
      mText(package, 0x16E6BB99, 0xBE2D2B3F),
      mButtonIcon(package, 0x4023E2F2, 0x036AB158),
      mTickGroup(package, 0x6D342337),
      mTick(package, FEHashUpper("Tick")),
      mTickListBox(package, 0x3BD3330C) {
    SetIcon(GUI_BUTTONICONID_ACCEPT);
    SetTickBoxVisibility(false);
}

// Leaves the tick's own hidden bit alone; SetTicked changes that.
void cFeMenuButtonItem::SetTickBoxVisibility(bool visible) const {
    Show(mTickGroup, visible);
    Show(mTickListBox, visible);
}

void cFeMenuButtonItem::SetTicked(bool ticked) const { Show(mTick, ticked); }

cFeMenuItem::cFeMenuItem(FEPackage* package)
    : cFeBase(package),
      m_Text(package, 0xD2F668EF),
      m_ArrowLeft(package, 0xC41F2940),
      m_ArrowRight(package, 0xC236FD93),
      m_ButtonIcon(package, FEHashUpper("ButtonIcon")) {
    SetIcon(GUI_BUTTONICONID_ACCEPT);
}

void cFeMenuItem::SetIcon(const char16_t* iconName) {
    ReplaceGUIImage(m_ButtonIcon, RegisterGUIImage(MakeGUIButtonIcon(iconName)));
}

// Moves nothing: it hides both arrows, whatever the text's width.
void cFeMenuItem::RepositionArrows() const {
    Show(m_ArrowLeft, false);
    Show(m_ArrowRight, false);
}

// [Titles and cards]

cFeTitleLogo::cFeTitleLogo(FEPackage* package)
    : cFeBase(package),
      m_Logo1(package, 0xAB817650),
      m_Shadow1(package, 0x62C10885),
      m_Logo2(package, 0xAB817651),
      m_Shadow2(package, 0x62C10886) {}

cFeMenuTitle::cFeMenuTitle(FEPackage* package)
    : cFeBase(package),
      m_Text(package, 0x4F7946BD),
      m_Shadow(package, 0x4E6C8163),
      m_Logo(GUIPackageRefGeneric<cFeTitleLogo>::CreatePackageCode(GUIPackageRef(package, 0x16E280E5).GetFEPackage())),
      m_LogoGroup(package, 0x63D2F632) {
    // The logo starts hidden, so a title shows it only once something clears the group's hidden
    // bit.
    Show(m_LogoGroup, false);
}

cFeGenericTitle::cFeGenericTitle(FEPackage* package)
    : cFeStringShadow(package, FEHashUpper("headerText"), 0xE0C7CE13), cFeBase(package) {}

cFeGenericMessageBackCard::cFeGenericMessageBackCard(FEPackage* package)
    : cFeBase(package), cFeStringShadow(package, FEHashUpper("TextString"), 0x1A991B21) {}

// Each limit belongs to the next size up: 329 is small, 330 medium and 430 large.
PackageIdentifier<cFeGenericTitle> GetTitlePackageForWidth(f32 width) {
    if (width < 330.0f) {
        return PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall);
    }
    if (width < 430.0f) {
        return PackageIdentifier<cFeGenericTitle>(kTitlePackageMedium);
    }
    return PackageIdentifier<cFeGenericTitle>(kTitlePackageLarge);
}

void TitleResizeComponent::SetText(GUIStringId label) {
    // The package is chosen before the text is written, as the swap replaces the strings that
    // receive it. A title package set earlier therefore lasts only until a text is set.
    mTitle.SetPackage(GetTitlePackageForWidth(CalculateStringWidth(label, "Header")));
    mTitle.cFeStringShadow::SetText(label);
}

// [Menus]

s32 GetGenericMenuItemIndex(u32 buttonHash) {
    for (s32 i = 0; i < 7; ++i) {
        if (buttonHash == GENERICMENUITEM_IDENTIFIERS[i]) {
            return i;
        }
    }
    return -1;
}

// A count of 5 hides indexes 5 and 6. Flags are only added, so a later, larger count does not
// bring hidden items back. An instance missing from the package is passed over.
void HideMenuItemsFrom(FEPackage* package, u32 count) {
    for (u32 i = count; i < 7; ++i) {
        if (FEObject* item = FindGUIObject(package, FE_Instance, GENERICMENUITEM_IDENTIFIERS[i])) {
            item->Flags |= kHidden | FEOBJ_SkipNavigation;
        }
    }
}

cFeMenu::cFeMenu(FEPackage* package, u32 itemCount, GUIStringId title,
                 const PackageIdentifier<cFeGenericMessageBackCard>& backCard,
                 const PackageIdentifier<cFeGenericTitle>& titlePackage)
    : cFeScreen(package),
      m_Title(package, kMenuTitleInstance),
      m_BackCard(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {
    // This package is provisional: setting the text on the next line picks one again by width.
    SetTitle(titlePackage);
    m_Title.SetText(title);
    SetBackground(backCard);
    SetItemCount(itemCount);
    FEButtonMap::s_DisableLeftRightMovement = true;
}

// Sets false outright, where cFeGenericMenu restores a saved value.
cFeMenu::~cFeMenu() { FEButtonMap::s_DisableLeftRightMovement = false; }

void cFeMenu::SetItemCount(u32 count) {
    if (count < 1 || count > 7) {
        return;
    }
    SendMessageTo(GENERICMENU_ITEMCOUNT_MESSAGES[count - 1], FETargetCode(FETARGET_Package));
    HideMenuItemsFrom(m_pPackage, count);
}

// Gives -1 while the last button pressed is not one of the seven items, so test for it before
// using the result as an index.
s32 cFeMenu::LastPressedItem() const { return GetGenericMenuItemIndex(m_LastButtonPressed); }
