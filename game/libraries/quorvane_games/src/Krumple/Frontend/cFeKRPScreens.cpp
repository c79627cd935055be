/*
 * Turns menu package messages into choice callbacks and pushes outfit and theme state back out to
 * the package objects. Input enters through each screen's HandleEvent, where
 * HandleDefaultButtonMsg gets the first look and whatever remains is mapped to a choice for the
 * owner's callback. The carousel shows a five-slot window onto a theme array it does not own and
 * reports theme ids through two callbacks of its own. The customise screen keeps one part id per
 * body part type, and UpdateButtons compares those ids with the shared gKRPCustomiseManager to set
 * each button's look. Callbacks and the theme array therefore have to be set before a current
 * theme is chosen.
 */
#include "Krumple/Frontend/cFeKRPScreens.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Krumple/KRPCustomiseManager.h"
#include "input/InputManager.h"

const GUIStringId gBodyItemStrings[eBodyPartType_NumberOfParts] = {};

namespace {

constexpr u32 kHiddenFlag = 0x1;
// Where the package keeps what the code writes; the package files are ours, so these are our names.
const u32 kPromptText = FEHashUpper("PromptText");
constexpr u32 kPromptShadow = 0xBA1A79EC;
constexpr u32 kButtonIcon = 0x4023E2F2;
constexpr u32 kButtonIconShadow = 0x036AB158;
constexpr u32 kImageShadow = 0x7DE36992;

// The item must be below kParts, since the table is read unchecked. These messages are not
// consecutive, so they need a table where the plain item messages get by with range arithmetic.
u32 ItemSelectedMessage(u32 item) {
    static constexpr u32 kSelected[cFeKRPCustomise::kParts] = {0xE0D3BA76, 0x55502B77, 0xC9CC9C78, 0x3E490D79,
                                                                0xB2C57E7A, 0x2741EF7B, 0x9BBE607C, 0x103AD17D,
                                                                0x84B7427E, 0xEF78CC46, 0x63F53D47, 0xD871AE48};
    return kSelected[item];
}

}  // namespace

// [SECTION] Theme entries

sKrpGuiTheme::sKrpGuiTheme() { mTexture.handle = RegisterGUIImage(""); }

// Releases whichever picture the entry holds now, which after a move is the one it was swapped.
sKrpGuiTheme::~sKrpGuiTheme() { UnregisterGUIImage(mTexture.handle); }

// Delegating to the default constructor registers the empty picture first, so the swap leaves the
// source holding a registration of its own for its destructor to give back.
sKrpGuiTheme::sKrpGuiTheme(sKrpGuiTheme&& other) noexcept : sKrpGuiTheme() { *this = std::move(other); }

// Swapping, not copying, keeps one owner per registered handle. The previous picture is not
// released here: it moves to the other entry and goes when that one is destroyed or hands it on.
sKrpGuiTheme& sKrpGuiTheme::operator=(sKrpGuiTheme&& other) noexcept {
    std::swap(mId, other.mId);
    std::swap(mTexture, other.mTexture);
    std::swap(mNumUnlockedParts, other.mNumUnlockedParts);
    std::swap(mMaximumParts, other.mMaximumParts);
    return *this;
}

// [SECTION] Main menu

cFeKRPMainMenu::cFeKRPMainMenu(FEPackage* package)
    : cFeScreen(package),
      mCustomisePrompt(package, FEHashUpper("CustomisePrompt"), PackageIdentifier<cFePromptSmall>(nullptr)),
      mPrompt(package, FEHashUpper("BackPrompt"), PackageIdentifier<cFePromptSmall>(nullptr)) {
    mCustomisePrompt.SetButtonIcon(u"BUTTON_ACCEPT");
    mCustomisePrompt.mText.SetText(GUISTRINGID_EMPTY);
    mPrompt.SetButtonIcon(u"BUTTON_CANCEL");
    mPrompt.mText.SetText(GUIStringId("$PromptBack"));
}

// A message taken by the default button handling never reaches the switch. The THEMES and EXIT
// choices exist in the enumeration but are not sent from here, and an unknown message is ignored.
void cFeKRPMainMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    switch (message) {
        case FEMSG_Back:
            m_Callback(KRPMAINMENUCHOICE_BACK);
            break;
        case FEMSG_Continue:
            m_Callback(KRPMAINMENUCHOICE_CUSTOM);
            break;
        case kMale:
            m_Callback(KRPMAINMENUCHOICE_MALE);
            break;
        case kFemale:
            m_Callback(KRPMAINMENUCHOICE_FEMALE);
            break;
        case kRotateLeft:
            m_Callback(KRPMAINMENUCHOICE_ROTATELEFT);
            break;
        case kRotateRight:
            m_Callback(KRPMAINMENUCHOICE_ROTATERIGHT);
            break;
        default:
            break;
    }
}

// [SECTION] Carousel slot, action button and part button

cFeKRPThemeSelector::cFeKRPThemeSelector(FEPackage* package)
    : cFeScreen(package),
      mImage(package, kImage),
      mImageShadow(package, kImageShadow),
      mThemeNameText(package, FEHashUpper("ThemeName")),
      mButtonIcon(package, kButtonIcon, kButtonIconShadow) {
    if (package != nullptr) {
        SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
        SendMessageTo(FEMSG_Wobble, FETargetCode(FETARGET_Package));
    }
}

// Each of the two image objects takes a registration of its own, separate from the caller's. That
// keeps register and unregister calls paired per object, and the theme entry still has its own
// handle to release.
void cFeKRPThemeSelector::SetImage(const GUIImageHandle& image) {
    for (GUIImageReplace* target : {&mImage, &mImageShadow}) {
        UnregisterGUIImage(target->m_ImageHandle.handle);
        target->m_ImageHandle.handle = RegisterGUIImage(image.handle);
    }
}

cFeKRPButton::cFeKRPButton(FEPackage* package)
    : cFeScreen(package),
      mImage(package, cFeKRPThemeSelector::kImage),
      mText(package, kPromptText, kPromptShadow),
      mButtonIcon(package, kButtonIcon, kButtonIconShadow) {
    if (package != nullptr) {
        SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
        SendMessageTo(FEMSG_Wobble, FETargetCode(FETARGET_Package));
    }
}

cFeKRPBodyItemButton::cFeKRPBodyItemButton(FEPackage* package)
    : cFeBase(package),
      mImage(package, 0x88C3413F),
      mImageShadow(package, 0x76564914),
      mAssetNameString(package, FEHashUpper("AssetName")),
      mAssetTypeNameString(package, FEHashUpper("AssetTypeName")),
      mButtonIcon(package, kButtonIcon, kButtonIconShadow) {}

void cFeKRPBodyItemButton::SetImage(const char* name) {
    for (GUIImageReplace* target : {&mImage, &mImageShadow}) {
        UnregisterGUIImage(target->m_ImageHandle.handle);
        target->m_ImageHandle.handle = RegisterGUIImage(name);
    }
}

// An object the package lacks is skipped too. The method can be const because only the package's
// text object changes.
void cFeKRPBodyItemButton::SetAssetTypeNameText(GUIStringId text) const {
    if (mAssetTypeNameString.object != nullptr && (mAssetTypeNameString.object->Flags & kHiddenFlag) == 0) {
        mAssetTypeNameString.SetStringId(text);
    }
}

// [SECTION] Carousel

cFeKRPScrollingMenu::cFeKRPScrollingMenu(FEPackage* package)
    : cFeScreen(package),
      m_MenuItems{{package, kFirstSlot, PackageIdentifier<cFeKRPThemeSelector>(nullptr)},
                  {package, kFirstSlot + 1, PackageIdentifier<cFeKRPThemeSelector>(nullptr)},
                  {package, kFirstSlot + 2, PackageIdentifier<cFeKRPThemeSelector>(nullptr)},
                  {package, kFirstSlot + 3, PackageIdentifier<cFeKRPThemeSelector>(nullptr)},
                  {package, kFirstSlot + 4, PackageIdentifier<cFeKRPThemeSelector>(nullptr)}} {}

// The pointer must lie inside the current array, as its index comes from pointer subtraction. The
// remainder of a negative number is negative in C++, hence the added count and second remainder:
// with 7 entries, index 1 and -2 steps give -1, then 6, then 6. Steps beyond the count wrap as
// well.
sKrpGuiTheme* cFeKRPScrollingMenu::Offset(const sKrpGuiTheme* from, s32 steps) const {
    const s32 count = static_cast<s32>(m_lastItem - m_firstItem);
    if (count <= 0 || from == nullptr) {
        return nullptr;
    }
    const s32 index = ((static_cast<s32>(from - m_firstItem) + steps) % count + count) % count;
    return m_firstItem + index;
}

// The array is only borrowed, so it must outlive its use here, and this must be called again if
// the entries are moved to other storage. The first entry lands in slot 0, not the middle, and
// nothing is reported until SetCurrentItem or a scroll.
void cFeKRPScrollingMenu::SetItemsArray(sKrpGuiTheme* first, sKrpGuiTheme* last) {
    m_firstItem = first;
    m_lastItem = last;
    m_topItem = first;
    FillItems();
}

// With fewer than five themes the pictures repeat: for 3 entries with the first on top, slots 3
// and 4 show entries 0 and 1 again. An empty list leaves the slots' pictures as they were.
void cFeKRPScrollingMenu::FillItems() {
    for (u32 slot = 0; slot < kSlots; ++slot) {
        if (const sKrpGuiTheme* entry = Offset(m_topItem, static_cast<s32>(slot))) {
            m_MenuItems[slot].SetImage(entry->mTexture);
        }
    }
}

void cFeKRPScrollingMenu::SetCurrentItem(u32 id) {
    sKrpGuiTheme* current = m_topItem;
    for (sKrpGuiTheme* entry = m_firstItem; entry != m_lastItem; ++entry) {
        if (entry->mId == id) {
            current = entry;
            break;
        }
    }
    // The window starts two entries before the wanted one so that it falls in slot 2. With 8
    // entries and the match at index 1, the top becomes index 7 and the slots show 7, 0, 1, 2, 3.
    // For an empty list the top becomes null and no id is reported.
    m_topItem = Offset(current, -2);
    FillItems();
    NotifyParentOfNewItem();
}

void cFeKRPScrollingMenu::NotifyParentOfNewItem() {
    if (const sKrpGuiTheme* middle = Offset(m_topItem, 2)) {
        m_ItemChangedCallback(middle->mId);
    }
}

void cFeKRPScrollingMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == kForward[0] || message == kForward[1] || message == kBack[0] || message == kBack[1]) {
        // A null top means there is no list to scroll, so neither the pictures nor the owner hear
        // of it.
        if (m_topItem == nullptr) {
            return;
        }
        // Moves the window by one entry, wrapping: with 8 entries and the top at 7, forward makes
        // the top 0 and the middle 2. The refill and the report have to follow, as both read the
        // new top.
        m_topItem = Offset(m_topItem, message == kForward[0] || message == kForward[1] ? 1 : -1);
        FillItems();
        NotifyParentOfNewItem();
    } else if (message == kSelect) {
        // Selecting reports the middle theme without moving the carousel.
        if (const sKrpGuiTheme* middle = Offset(m_topItem, 2)) {
            m_ItemSelectedCallback(middle->mId);
        }
    } else if (message == kRumble) {
        InputManager::DoRumble(0, 0.45f, 0.04f, false);
    }
}

// [SECTION] Customise screen

const u32 cFeKRPCustomise::kPartButtons[cFeKRPCustomise::kParts] = {0xE4095289, 0xE409528A, 0xE409528B, 0xE409528C,
                                                                    0xE409528D, 0xE409528E, 0xE409528F, 0xE4095290,
                                                                    0xE4095291, 0x6533A3D9, 0x6533A3DA, 0x6533A3DB};

cFeKRPCustomise::cFeKRPCustomise(FEPackage* package)
    : cFeScreen(package),
      mSelectAllButton(package, kSelectAllButton, PackageIdentifier<cFeKRPButton>(nullptr)),
      mUndoButton(package, kUndoButton, PackageIdentifier<cFeKRPButton>(nullptr)),
      mMenu(package, kMenu, PackageIdentifier<cFeKRPScrollingMenu>(nullptr)) {
    for (u32 type = 0; type < kParts; ++type) {
        // The array's elements were default-built before this body ran. Each is destroyed and
        // rebuilt in the same storage to bind it to its own instance in the package, so every
        // constructed element is still destroyed exactly once.
        std::destroy_at(&m_BodyPartButtons[type]);
        std::construct_at(&m_BodyPartButtons[type], package, kPartButtons[type], PackageIdentifier<cFeKRPBodyItemButton>(nullptr));
        m_BodyPartButtons[type].SetAssetTypeNameText(gBodyItemStrings[type]);
        char picture[64];
        // The fixed part of the name takes 7 characters and the terminator one, leaving 56 for the
        // body part name; a longer one is cut short, not overrun. The description table is indexed
        // by body part type, so its order must match the enumeration.
        std::snprintf(picture, sizeof picture, "FE_%s.tga", sKrpStreamDescriptions[type].mBodyPartName);
        m_BodyPartButtons[type].SetImage(picture);
    }
    mSelectAllButton.SetText(GUISTRINGID_EMPTY);
    mSelectAllButton.SetButtonIcon(u"BUTTON_1");
    mUndoButton.SetText(GUISTRINGID_EMPTY);
    mUndoButton.SetButtonIcon(u"BUTTON_2");
    SetSoundMap(GLOBAL_FRONTEND_SOUND_MAP, GLOBAL_FRONTEND_SOUND_MAP + 11);
    SetDefaultButton(kPartButtons[2]);
}

void cFeKRPCustomise::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    // Choices start at 0, so -1 can stand for an unrecognised message, for which no callback is
    // made.
    s32 choice = -1;
    // The first nine item messages are consecutive, so the offset is the item: 0x33C6C20F gives
    // choice 2. The last three form a second run, where 0xAC9F03DE gives 9 + 1 = 10.
    if (message >= 0x33C6C20D && message <= 0x33C6C215) {
        choice = KRPCUSTOMISECHOICE_ITEM1 + static_cast<s32>(message - 0x33C6C20D);
    } else if (message >= 0xAC9F03DD && message <= 0xAC9F03DF) {
        choice = KRPCUSTOMISECHOICE_ITEM1 + 9 + static_cast<s32>(message - 0xAC9F03DD);
    } else {
        // The position in the table is added to the first selected choice: 0xC9CC9C78 is item 2
        // and gives 14. The switch below leaves this result alone when it has no case for the
        // message.
        for (u32 item = 0; item < kParts; ++item) {
            if (message == ItemSelectedMessage(item)) {
                choice = KRPCUSTOMISECHOICE_ITEM1SELECTED + static_cast<s32>(item);
            }
        }
        switch (message) {
            case 0x59CE49FA: choice = KRPCUSTOMISECHOICE_GENDERCHANGE; break;
            case 0x8422B10E: choice = KRPCUSTOMISECHOICE_CHANGEALLSELECTED; break;
            case 0xFDF5474B: choice = KRPCUSTOMISECHOICE_UNDOSELECTED; break;
            case 0x22CB9FBA: choice = KRPCUSTOMISECHOICE_BUTTONSHIDDEN; break;
            case 0x47A6145D: choice = KRPCUSTOMISECHOICE_BUTTONSSHOWN; break;
            // The same message that RequestUnlockInformationScreen sends to the package.
            case kRequestUnlockInformation: choice = KRPCUSTOMISECHOICE_DISPLAYUNLOCKINFORMATON; break;
            case cFeKRPMainMenu::kRotateRight: choice = KRPCUSTOMISECHOICE_ROTATERIGHT; break;
            case cFeKRPMainMenu::kRotateLeft: choice = KRPCUSTOMISECHOICE_ROTATELEFT; break;
            case FEMSG_Back: choice = KRPCUSTOMISECHOICE_BACK; break;
            default: break;
        }
    }
    if (choice >= 0) {
        m_Callback(static_cast<KRPCustomiseChoice>(choice));
    }
}

// Theme events go straight from the carousel to these callbacks and do not pass through
// m_Callback. Set them before SetCurrentThemeItem, which already reports an id.
void cFeKRPCustomise::SetThemeCallbacks(const Callback1<u32, void>& changed, const Callback1<u32, void>& selected) {
    mMenu.m_ItemChangedCallback = changed;
    mMenu.m_ItemSelectedCallback = selected;
}

// An out-of-range type reads as 0, the same value a type without a part has.
s32 cFeKRPCustomise::GetCurrentBodyPartId(eKRPBodyPartType type) const {
    return type >= 0 && type < static_cast<s32>(kParts) ? mCurrentBodyPartIds[type] : 0;
}

void cFeKRPCustomise::SetCurrentBodyPartId(eKRPBodyPartType type, s32 id) {
    if (type >= 0 && type < static_cast<s32>(kParts)) {
        mCurrentBodyPartIds[type] = id;
    }
}

// The ids are cleared first so that no part of the previous theme survives for a type the new one
// lacks. A null theme leaves them all 0. The theme is kept by pointer, not copied.
void cFeKRPCustomise::SetThemeToButtons(cKRPTheme* theme) {
    mpCurrentTheme = theme;
    for (s32& id : mCurrentBodyPartIds) {
        id = 0;
    }
    if (theme != nullptr) {
        cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
        for (const s32 partId : theme->mAssets) {
            // The cast relies on having asked for the body part asset type. Ids that find no asset
            // are skipped, and if two parts share a type the later one in the list wins.
            const auto* part = static_cast<const cKRPBodyPart*>(assets.FindAsset(eKRPAssetType_BodyPart, partId));
            if (part != nullptr) {
                SetCurrentBodyPartId(part->mBodyPartType, static_cast<s32>(part->mFileId));
            }
        }
    }
    UpdateButtons();
}

void cFeKRPCustomise::UpdateButtons() {
    const cKRPCustomCharacter& outfit = gKRPCustomiseManager.mCharacter;
    const cKRPAssetManager& assets = gKRPCustomiseManager.mAssetManager;
    u32 attached = 0;
    u32 locked = 0;
    for (u32 type = 0; type < kParts; ++type) {
        const auto partType = static_cast<eKRPBodyPartType>(type);
        const cFeKRPBodyItemButton& button = m_BodyPartButtons[type];
        const auto* part = static_cast<const cKRPBodyPart*>(assets.FindAsset(eKRPAssetType_BodyPart, mCurrentBodyPartIds[type]));
        // A type with no part to show appears excluded, unattached and unlocked, and counts as
        // neither worn nor locked. One such type is thus enough to keep change-all usable: the
        // counts reach 11 at most, below the 12 of kParts.
        if (part == nullptr) {
            button.ShowExcluded();
            button.HideAttached();
            button.SetLockedState(false);
            continue;
        }
        // Ghosting follows the requested part while the attached mark follows the worn one, so a
        // part can show either without the other.
        if (outfit.GetRequestedBodyPartId(partType) == part->mId) {
            button.SetGhosted();
        } else {
            button.SetUnGhosted();
        }
        if (outfit.GetBodyPartId(partType) == part->mId) {
            ++attached;
            button.ShowAttached();
        } else {
            button.HideAttached();
        }
        const bool isLocked = (part->mFlags & KRPFlags::kLocked) != 0;
        locked += isLocked ? 1 : 0;
        button.SetLockedState(isLocked);
        // The mask holds one bit per body part type: type 3 is tested with 0x8.
        if ((outfit.GetBodyPartExcludeMask() & (1u << type)) != 0) {
            button.ShowExcluded();
        } else {
            button.HideExcluded();
        }
    }
    SetUsable(mSelectAllButton, locked < kParts && attached < kParts);
}

// Selectability is a flag on the object and needs one to exist; the greyed look is a separate
// message to the button's package. Both change together here, and the object's other flag bits are
// kept.
void cFeKRPCustomise::SetUsable(GUIPackageGeneric<cFeKRPButton>& button, bool usable) {
    if (button.object != nullptr) {
        if (usable) {
            button.object->Flags &= ~kUnselectable;
        } else {
            button.object->Flags |= kUnselectable;
        }
    }
    if (usable) {
        button.HideGhosting();
    } else {
        button.ShowGhosting();
    }
}

void cFeKRPCustomise::UpdateUndoButton(bool enable) {
    SetUsable(mUndoButton, enable);
    // If the button just disabled is the current one, the selection is cleared, as it would
    // otherwise rest on a button that can no longer be selected.
    if (!enable && m_pPackage != nullptr && mUndoButton.object != nullptr && m_pPackage->GetCurrentButton() == mUndoButton.object) {
        m_pPackage->SetCurrentButton(nullptr, false, false);
    }
}

// Touches only the twelve part buttons and only their flag: their look stays, and change-all and
// undo keep their own state.
void cFeKRPCustomise::SetAllPartSelectable(bool selectable) {
    for (GUIPackageGeneric<cFeKRPBodyItemButton>& button : m_BodyPartButtons) {
        if (button.object != nullptr) {
            if (selectable) {
                button.object->Flags &= ~kUnselectable;
            } else {
                button.object->Flags |= kUnselectable;
            }
        }
    }
}
