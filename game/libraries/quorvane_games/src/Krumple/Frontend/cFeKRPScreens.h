#pragma once
// The dress-up menus' code objects: the main menu, and the customise screen with its twelve body part
// buttons, the change-all and undo buttons and a five-slot carousel of theme pictures. Each finds its
// objects by name hash when built (objects the package lacks are skipped) and reports the player's
// choices through a callback of its own choice enumeration; the dress-up manager builds, fills and
// replaces them. Every image registered is given back on destruction. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Krumple/KRPAssetManager.h"
#include "platform/types.h"

enum KRPMainMenuChoice : s32 {
    KRPMAINMENUCHOICE_ROTATELEFT = 0,
    KRPMAINMENUCHOICE_ROTATERIGHT = 1,
    KRPMAINMENUCHOICE_THEMES = 2,
    KRPMAINMENUCHOICE_MALE = 3,
    KRPMAINMENUCHOICE_FEMALE = 4,
    KRPMAINMENUCHOICE_CUSTOM = 5,
    KRPMAINMENUCHOICE_EXIT = 6,
    KRPMAINMENUCHOICE_BACK = 7,
};

enum KRPCustomiseChoice : s32 {
    KRPCUSTOMISECHOICE_ITEM1 = 0,  // to _ITEM12 (11), one per body part type
    KRPCUSTOMISECHOICE_ITEM1SELECTED = 12,  // to _ITEM12SELECTED (23)
    KRPCUSTOMISECHOICE_GENDERCHANGE = 24,
    KRPCUSTOMISECHOICE_CHANGEALLSELECTED = 25,
    KRPCUSTOMISECHOICE_UNDOSELECTED = 26,
    KRPCUSTOMISECHOICE_BUTTONSHIDDEN = 27,
    KRPCUSTOMISECHOICE_BUTTONSSHOWN = 28,
    KRPCUSTOMISECHOICE_DISPLAYUNLOCKINFORMATON = 29,
    KRPCUSTOMISECHOICE_ROTATERIGHT = 30,
    KRPCUSTOMISECHOICE_ROTATELEFT = 31,
    KRPCUSTOMISECHOICE_BACK = 32,
};

// One theme of the menus: its picture ("Theme_%s.tga" of the theme's name) and part counts. A new
// entry holds the empty picture; the entry gives its picture back when it goes.
struct sKrpGuiTheme {
    sKrpGuiTheme();
    ~sKrpGuiTheme();
    sKrpGuiTheme(sKrpGuiTheme&& other) noexcept;
    sKrpGuiTheme& operator=(sKrpGuiTheme&& other) noexcept;
    sKrpGuiTheme(const sKrpGuiTheme&) = delete;
    sKrpGuiTheme& operator=(const sKrpGuiTheme&) = delete;

    u32 mId = 0;
    GUIImageHandle mTexture;
    u32 mNumUnlockedParts = 0;
    u32 mMaximumParts = 0;
};

class cFeKRPMainMenu : public cFeScreen {
public:
    static constexpr const char* kPackage = "KRPMainMenu.fng";
    static constexpr u32 kMale = 0xBA524943;
    static constexpr u32 kFemale = 0x87FE710E;
    static constexpr u32 kRotateLeft = 0x928CB8B9;
    static constexpr u32 kRotateRight = 0xE492976C;

    explicit cFeKRPMainMenu(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    GUIPackageGeneric<cFePromptSmall> mCustomisePrompt;
    GUIPackageGeneric<cFePromptSmall> mPrompt;
    Callback1<KRPMainMenuChoice, void> m_Callback;
};

class cFeKRPThemeSelector : public cFeScreen {
public:
    static constexpr u32 kImage = 0x7DE36991;

    explicit cFeKRPThemeSelector(FEPackage* package);
    void HandleEvent(u32, FEObject*, u32) override {}
    // Both image objects show the picture.
    void SetImage(const GUIImageHandle& image);

    GUIImageReplace mImage;
    GUIImageReplace mImageShadow;
    GUIString mThemeNameText;
    cFeMenuButtonIcon mButtonIcon;
};

class cFeKRPButton : public cFeScreen {
public:
    static constexpr u32 kHideGhosting = 0xB4F6D473;
    static constexpr u32 kShowGhosting = 0xCE01BB36;

    explicit cFeKRPButton(FEPackage* package);
    void HandleEvent(u32, FEObject*, u32) override {}
    void SetText(GUIStringId text) const { mText.SetText(text); }
    void SetButtonIcon(const char16_t* icon) { mButtonIcon.SetIcon(icon); }
    void HideGhosting() const { SendMessageTo(kHideGhosting, FETargetCode(FETARGET_Package)); }
    void ShowGhosting() const { SendMessageTo(kShowGhosting, FETargetCode(FETARGET_Package)); }

    GUIImageReplace mImage;
    cFeStringShadow mText;
    cFeMenuButtonIcon mButtonIcon;
};

class cFeKRPBodyItemButton : public cFeBase {
public:
    static constexpr u32 kLocked = 0x6A096871;
    static constexpr u32 kUnlocked = 0x28A165B4;
    static constexpr u32 kGhosted = 0x02D87984;
    static constexpr u32 kUnGhosted = 0x5DF45A67;
    static constexpr u32 kAttached = 0x7C461A73;
    static constexpr u32 kUnattached = 0x3ADE17B6;
    static constexpr u32 kExcluded = 0xA55E0BA9;
    static constexpr u32 kUnExcluded = 0x36F5B14C;

    explicit cFeKRPBodyItemButton(FEPackage* package);
    void HandleEvent(u32, FEObject*, u32) override {}
    // Registers the named picture into the image and its shadow.
    void SetImage(const char* name);
    // Unless the type-name text is hidden.
    void SetAssetTypeNameText(GUIStringId text) const;
    void SetLockedState(bool locked) const { SendMessageTo(locked ? kLocked : kUnlocked, FETargetCode(FETARGET_Package)); }
    void SetGhosted() const { SendMessageTo(kGhosted, FETargetCode(FETARGET_Package)); }
    void SetUnGhosted() const { SendMessageTo(kUnGhosted, FETargetCode(FETARGET_Package)); }
    void ShowAttached() const { SendMessageTo(kAttached, FETargetCode(FETARGET_Package)); }
    void HideAttached() const { SendMessageTo(kUnattached, FETargetCode(FETARGET_Package)); }
    void ShowExcluded() const { SendMessageTo(kExcluded, FETargetCode(FETARGET_Package)); }
    void HideExcluded() const { SendMessageTo(kUnExcluded, FETargetCode(FETARGET_Package)); }

    GUIImageReplace mImage;
    GUIImageReplace mImageShadow;
    GUIString mAssetNameString;
    GUIString mAssetTypeNameString;
    cFeMenuButtonIcon mButtonIcon;
};

// The carousel over [first, last): five slots from the top entry on, wrapping; the middle one (slot 2)
// is the current theme.
class cFeKRPScrollingMenu : public cFeScreen {
public:
    static constexpr u32 kSlots = 5;
    static constexpr u32 kFirstSlot = 0xF2FF0954;
    static constexpr u32 kForward[2] = {0x81AE704E, 0xC73BF274};
    static constexpr u32 kBack[2] = {0xC7C04247, 0xFF091921};
    static constexpr u32 kSelect = 0xE3C2600A;
    static constexpr u32 kRumble = 0x1A59560E;

    explicit cFeKRPScrollingMenu(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    void SetItemsArray(sKrpGuiTheme* first, sKrpGuiTheme* last);
    void FillItems();
    // The entry with the id, or the top one when none has it, becomes the middle; its id is reported.
    void SetCurrentItem(u32 id);
    void NotifyParentOfNewItem();
    // The entry `steps` after the top one, wrapping; null for an empty list.
    sKrpGuiTheme* Offset(const sKrpGuiTheme* from, s32 steps) const;

    GUIPackageGeneric<cFeKRPThemeSelector> m_MenuItems[kSlots];
    Callback1<u32, void> m_ItemChangedCallback;
    Callback1<u32, void> m_ItemSelectedCallback;
    sKrpGuiTheme* m_topItem = nullptr;
    sKrpGuiTheme* m_firstItem = nullptr;
    sKrpGuiTheme* m_lastItem = nullptr;
};

class cFeKRPCustomise : public cFeScreen {
public:
    static constexpr const char* kPackage = "KRPCustomise3.fng";
    static constexpr u32 kParts = eBodyPartType_NumberOfParts;
    static constexpr u32 kSelectAllButton = 0x0A610DB4;
    static constexpr u32 kUndoButton = 0x72EB5051;
    static constexpr u32 kMenu = 0x00195094;  // "MENU"
    static constexpr u32 kHideButtons = 0xBBD90008;
    static constexpr u32 kShowButtons = 0x10C40B8F;
    static constexpr u32 kRequestUnlockInformation = 0xEB2F1B47;
    static constexpr u32 kUnselectable = 0x04000000;
    // The part buttons' instances by type.
    static const u32 kPartButtons[kParts];

    explicit cFeKRPCustomise(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    void SetThemeCallbacks(const Callback1<u32, void>& changed, const Callback1<u32, void>& selected);
    void SetItemsArray(sKrpGuiTheme* first, sKrpGuiTheme* last) { mMenu.SetItemsArray(first, last); }
    void SetCurrentThemeItem(u32 id) { mMenu.SetCurrentItem(id); }
    s32 GetCurrentBodyPartId(eKRPBodyPartType type) const;
    void SetCurrentBodyPartId(eKRPBodyPartType type, s32 id);
    // The theme's parts become the shown ones (0 for the types it lacks), then the buttons follow.
    void SetThemeToButtons(cKRPTheme* theme);
    // Each part button follows the outfit; change-all is usable unless all twelve show a worn part or all
    // twelve a locked one.
    void UpdateButtons();
    void UpdateUndoButton(bool enable);
    void HideButtons() const { SendMessageTo(kHideButtons, FETargetCode(FETARGET_Package)); }
    void ShowButtons() const { SendMessageTo(kShowButtons, FETargetCode(FETARGET_Package)); }
    void SetAllPartSelectable(bool selectable);
    void SetPartGhosted(eKRPBodyPartType type) const { m_BodyPartButtons[type].SetGhosted(); }
    void SetPartUnGhosted(eKRPBodyPartType type) const { m_BodyPartButtons[type].SetUnGhosted(); }
    void ShowPartAttached(eKRPBodyPartType type) const { m_BodyPartButtons[type].ShowAttached(); }
    void ShowPartUnattached(eKRPBodyPartType type) const { m_BodyPartButtons[type].HideAttached(); }
    void ShowPartExcluded(eKRPBodyPartType type) const { m_BodyPartButtons[type].ShowExcluded(); }
    void ShowPartUnExcluded(eKRPBodyPartType type) const { m_BodyPartButtons[type].HideExcluded(); }
    void SetPartLockedState(eKRPBodyPartType type, bool locked) const { m_BodyPartButtons[type].SetLockedState(locked); }
    void RequestUnlockInformationScreen() const { SendMessageTo(kRequestUnlockInformation, FETargetCode(FETARGET_Package)); }

    GUIPackageGeneric<cFeKRPBodyItemButton> m_BodyPartButtons[kParts];
    GUIPackageGeneric<cFeKRPButton> mSelectAllButton;
    GUIPackageGeneric<cFeKRPButton> mUndoButton;
    GUIPackageGeneric<cFeKRPScrollingMenu> mMenu;
    Callback1<KRPCustomiseChoice, void> m_Callback;
    cKRPTheme* mpCurrentTheme = nullptr;
    s32 mCurrentBodyPartIds[kParts] = {};

private:
    void SetUsable(GUIPackageGeneric<cFeKRPButton>& button, bool usable);
};

// The body part types' labels, all the empty label.
extern const GUIStringId gBodyItemStrings[eBodyPartType_NumberOfParts];
