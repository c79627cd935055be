// The dress-up menus on the manager's side: which screen is shown, what each choice does to the outfit,
// the snapshots for cancelling and undo, the part buttons' handshake with the picture stream, saving.
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/AchievementManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMessageBoxKrpInformation.h"
#include "Krumple/KRPCustomiseManager.h"
#include "NGC/Screen.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneRailCamera.h"

namespace {

cKRPBodyPart* PartById(cKRPAssetManager& assets, s32 id) {
    return static_cast<cKRPBodyPart*>(assets.FindAsset(eKRPAssetType_BodyPart, id));
}

cKRPTheme* ThemeById(const cKRPAssetManager& assets, s32 id) {
    return static_cast<cKRPTheme*>(assets.FindAsset(eKRPAssetType_Theme, id));
}

}  // namespace

// Null unless the customise screen is the current type and the package really is one, so callers
// test the result on each use. Moving mCurrentScreenType to another value is enough to make this
// return null, even while the old package is still up.
cFeKRPCustomise* cKRPCustomiseManager::CustomiseScreen() const {
    if (mCurrentScreenType != eCurrentScreenType_Customise) {
        return nullptr;
    }
    const GUIScreen* screen = GetCurrentGUIScreen();
    return screen != nullptr ? dynamic_cast<cFeKRPCustomise*>(screen->m_Package) : nullptr;
}

void cKRPCustomiseManager::CloseScreen() {
    if (GUIScreen* screen = GetCurrentGUIScreen()) {
        screen->Clear();
    }
}

// [SECTION] Screens

void cKRPCustomiseManager::SetupMainMenuScreen() {
    mCurrentScreenType = eCurrentScreenType_MainMenu;
    StopThemeSting();
    ClearCharacterAttachmentCallbacks();
    if (GUIScreen* holder = GetCurrentGUIScreen()) {
        if (cFeKRPMainMenu* menu = holder->SetPackage(PackageIdentifier<cFeKRPMainMenu>(cFeKRPMainMenu::kPackage))) {
            menu->m_Callback = MakeCallback(&cKRPCustomiseManager::MainMenuScreenCallback, this);
        }
    }
    CameraChange("Camera_KRPCustomiseMainMenu", 1.0f);
}

void cKRPCustomiseManager::SelectCustomiseScreen() {
    const cKRPTheme* male = mAssetManager.GetDefaultTheme(eKRPGender_Male);
    mSavedTheme = male != nullptr ? male->mId : 0;
    // This snapshot covers the whole visit: ExitCustomiseScreen compares against it to decide
    // whether to ask for confirmation. It must be taken before anything changes mCharacter,
    // including a change of gender.
    mStoredCharacter_SubMenu.copy(mCharacter);
    // With the gender unchanged the screen can open at once, and the undo snapshot starts equal to
    // the outfit. Otherwise the work is left to state 26: if a rotation starts, mState becomes 16
    // and 26 is parked in mNextState, else 26 is entered directly.
    if (mCharacter.GetGender() == mSelectedGender) {
        mStoredCharacter_UndoButton.copy(mCharacter);
        SetupCustomiseScreen();
        return;
    }
    if (AutoRotateKRP_Start()) {
        mNextState = 26;
        mState = 16;
    } else {
        mState = 26;
    }
}

void cKRPCustomiseManager::SetupCustomiseScreen() {
    // The first CustomiseSetThemeCallback after this clears the flag instead of starting a sting,
    // so selecting a theme while the screen opens stays silent.
    mSkipFirstSting = true;
    // Set before UndoButtonActive below, which reaches the screen through CustomiseScreen and
    // would otherwise get null.
    mCurrentScreenType = eCurrentScreenType_Customise;
    cFeKRPCustomise* screen = nullptr;
    if (GUIScreen* holder = GetCurrentGUIScreen()) {
        screen = holder->SetPackage(PackageIdentifier<cFeKRPCustomise>(cFeKRPCustomise::kPackage));
    }
    // The list has to be complete before SetItemsArray, which is handed pointers into mGuiThemes.
    BuildThemeList(mSelectedGender);
    if (screen != nullptr) {
        screen->m_Callback = MakeCallback(&cKRPCustomiseManager::CustomiseScreenCallback, this);
        screen->SetItemsArray(mGuiThemes.data(), mGuiThemes.data() + mGuiThemes.size());
        screen->SetThemeCallbacks(MakeCallback(&cKRPCustomiseManager::CustomiseSetThemeCallback, this),
                                  MakeCallback(&cKRPCustomiseManager::ChangeAllCallback, this));
        for (u32 type = 0; type < cFeKRPCustomise::kParts; ++type) {
            const auto partType = static_cast<eKRPBodyPartType>(type);
            screen->SetCurrentBodyPartId(partType, mCharacter.GetBodyPartId(partType));
        }
    }
    CameraChange(Screen::m_TVAspectType == 0 ? "Camera_KRPCustomise4_3" : "Camera_KRPCustomise", 1.0f);
    if (screen != nullptr && mSavedTheme != 0) {
        screen->SetCurrentThemeItem(static_cast<u32>(mSavedTheme));
    }
    UndoButtonActive(false);
    // State 1 lets ProcessButtons start watching the picture stream, with the buttons taken as
    // shown.
    mButtonState = 1;
    mButtonsVisible = true;
}

void cKRPCustomiseManager::ExitCustomiseScreen() {
    // Stops ProcessButtons, which does nothing in state 0 until SetupCustomiseScreen sets it to 1
    // again.
    mButtonState = 0;
    mSavedTheme = 0;
    if (mCharacter == mStoredCharacter_SubMenu) {
        SetupMainMenuScreen();
        return;
    }
    // The theme is read while the customise screen is still current, because SetupAreYouSureScreen
    // changes the screen type. Keeping its id lets SetupCustomiseScreen select the same theme if
    // the player backs out of the prompt; with an unchanged outfit there is no prompt and the id
    // stays 0.
    if (const cFeKRPCustomise* screen = CustomiseScreen(); screen != nullptr && screen->mpCurrentTheme != nullptr) {
        mSavedTheme = screen->mpCurrentTheme->mId;
    }
    SetupAreYouSureScreen(eAreYouSureTo_MainMenu);
}

void cKRPCustomiseManager::SetupAreYouSureScreen(eAreYouSureNextFlow flow) {
    mCurrentScreenType = eCurrentScreenType_AreYouSure;
    mAreYouSureFlow = flow;
    if (GUIScreen* holder = GetCurrentGUIScreen()) {
        FlowToMessageBoxYesNo(*holder, MakeCallback(&cKRPCustomiseManager::AreYouSurePromptCallback, this),
                              GUIStringId("$KRPCustomiseConfirmExitMessage"), GUIStringId("$KRPCustomiseConfirmExitTitle"), true);
    }
}

void cKRPCustomiseManager::BuildThemeList(eKRPGender gender) {
    mGuiThemes.clear();
    // Room for all themes is an upper bound, since those of the other gender and the hidden ones
    // are skipped below. The entries therefore do not move while the list is filled.
    mGuiThemes.reserve(mAssetManager.GetNumberOfAssets(eKRPAssetType_Theme));
    for (const auto& theme : mAssetManager.mThemes) {
        if (theme->GetGender() != gender || (theme->mFlags & KRPFlags::kHidden) != 0) {
            continue;
        }
        sKrpGuiTheme& entry = mGuiThemes.emplace_back();
        entry.mId = static_cast<u32>(theme->mId);
        UnregisterGUIImage(entry.mTexture.handle);
        // The name is a record's theme name the wardrobe accepted: letters, digits and "_" only.
        char picture[96];
        // "Theme_", ".tga" and the terminator take 11 of the 96 bytes, leaving 85 for the name. A
        // longer name is cut by snprintf rather than written past the end, and the picture name
        // then lacks its ending.
        std::snprintf(picture, sizeof picture, "Theme_%s.tga", theme->GetName());
        entry.mTexture.handle = RegisterGUIImage(picture);
        entry.mMaximumParts = theme->GetNumberOfAssets();
        // A theme of 5 parts with 2 locked gives 3 unlocked.
        entry.mNumUnlockedParts = entry.mMaximumParts - mAssetManager.GetNumberOfLockedAssetsInTheme(theme.get());
    }
}

// [SECTION] Choices

void cKRPCustomiseManager::MainMenuResult(KRPMainMenuChoice choice) {
    switch (choice) {
        case KRPMAINMENUCHOICE_ROTATELEFT:
            RotateKRP(-kRotateStep);
            break;
        case KRPMAINMENUCHOICE_ROTATERIGHT:
            RotateKRP(kRotateStep);
            break;
        case KRPMAINMENUCHOICE_MALE:
        case KRPMAINMENUCHOICE_FEMALE:
            // The gender must be set first, because SelectCustomiseScreen compares it with the
            // character's to choose between opening the screen and going through state 26.
            mSelectedGender = choice == KRPMAINMENUCHOICE_MALE ? eKRPGender_Male : eKRPGender_Female;
            SelectCustomiseScreen();
            break;
        case KRPMAINMENUCHOICE_CUSTOM:
            SelectCustomiseScreen();
            break;
        case KRPMAINMENUCHOICE_BACK:
            // The profile is saved only when the outfit differs from mStoredCharacter_Main. The
            // record takes the parts and the gender before the save is requested, so that the save
            // contains them.
            if (!(mCharacter == mStoredCharacter_Main)) {
                if (cKRPCustomiseManager_SaveData* record = cKRPCustomiseManager_SaveData::Get(-1)) {
                    record->SetBodyPartsArray(mCharacter.mBodyPartIds);
                    record->SetGender(static_cast<u16>(mCharacter.GetGender()));
                }
                gQuorvaneProfileManager.mSignInType = cQuorvaneProfileManager::SIGNIN_AUTO;
                // SaveNow only starts a save already asked for: without the request the new outfit
                // would wait for some later save point, and be lost if none came.
                gQuorvaneProfileManager.Save();
                gQuorvaneProfileManager.SaveNow();
            }
            CloseScreen();
            mCurrentScreenType = eCurrentScreenType_None;
            // Same pattern as in SelectCustomiseScreen: state 17 follows directly, or is parked in
            // mNextState while state 16 is set for the rotation.
            if (AutoRotateKRP_Start()) {
                mNextState = 17;
                mState = 16;
            } else {
                mState = 17;
            }
            break;
        default:
            break;
    }
}

void cKRPCustomiseManager::CustomiseResult(KRPCustomiseChoice choice) {
    // The item choices are consecutive and in the order of the body part types, so the offset from
    // ITEM1 is the type: ITEM1 + 2 chooses type 2. ITEM1SELECTED is the first value past the
    // range. Reordering either enum breaks this.
    if (choice >= KRPCUSTOMISECHOICE_ITEM1 && choice < KRPCUSTOMISECHOICE_ITEM1SELECTED) {
        ChooseBodyPart(static_cast<eKRPBodyPartType>(choice - KRPCUSTOMISECHOICE_ITEM1));
        return;
    }
    switch (choice) {
        case KRPCUSTOMISECHOICE_CHANGEALLSELECTED:
            // If the screen or its current theme is missing, the id already in mSavedTheme is
            // used; CustomiseSetTheme refuses an id that matches no theme.
            if (const cFeKRPCustomise* screen = CustomiseScreen(); screen != nullptr && screen->mpCurrentTheme != nullptr) {
                mSavedTheme = screen->mpCurrentTheme->mId;
            }
            CustomiseSetTheme(mSavedTheme);
            break;
        case KRPCUSTOMISECHOICE_UNDOSELECTED:
            // Undo goes back a single step, to the one snapshot held. The outfit data is restored
            // first, and then the parts are brought in by one of two routes: state 32, with the
            // present state kept in mNextState, or resolving them here when the parts load to
            // individual streams.
            mCharacter = mStoredCharacter_UndoButton;
            if (!mAssetManager.IsLoadingToIndividualStreams()) {
                mNextState = mState;
                mState = 32;
            } else {
                SetCharacterAttachmentCallbacks();
                mResolvingParts = true;
                mCharacter.ResolveAllParts(true);
            }
            if (cFeKRPCustomise* screen = CustomiseScreen()) {
                // The outfit now equals the snapshot, so there is nothing left to undo.
                screen->UpdateUndoButton(false);
                screen->UpdateButtons();
            }
            break;
        // These two reports from the screen are what ProcessButtons waits for in states 2 and 7.
        case KRPCUSTOMISECHOICE_BUTTONSHIDDEN:
            mButtonsVisible = false;
            break;
        case KRPCUSTOMISECHOICE_BUTTONSSHOWN:
            mButtonsVisible = true;
            break;
        case KRPCUSTOMISECHOICE_DISPLAYUNLOCKINFORMATON:
            DisplayUnlockInformation(mRequestedDisplayUnlockInformationAsset);
            break;
        case KRPCUSTOMISECHOICE_ROTATERIGHT:
            RotateKRP(kRotateStep);
            break;
        case KRPCUSTOMISECHOICE_ROTATELEFT:
            RotateKRP(-kRotateStep);
            break;
        case KRPCUSTOMISECHOICE_BACK:
            ExitCustomiseScreen();
            break;
        default:
            break;
    }
}

void cKRPCustomiseManager::CustomiseSetThemeCallback(cKRPCustomiseManager* self, u32 themeId) {
    cKRPTheme* theme = ThemeById(self->mAssetManager, static_cast<s32>(themeId));
    if (theme == nullptr) {
        return;
    }
    // This only records which pictures are wanted. ProcessButtons sees that the stream is out of
    // step, hides the buttons and then starts the load.
    self->mAssetManager.RequestImageStream(theme);
    if (self->mSkipFirstSting) {
        self->mSkipFirstSting = false;
    } else {
        // The sting plays kStingDelayMs later and its callback is given just the manager, so the
        // theme has to be stored here for it.
        self->mStingTheme = theme;
        self->mStingCallback.mTime = Now();
        self->mStingCallback.Start(kStingDelayMs, MakeCallback(&cKRPCustomiseManager::PlayThemeStingCallback, self));
    }
    if (cFeKRPCustomise* screen = self->CustomiseScreen()) {
        screen->SetThemeToButtons(theme);
    }
}

void cKRPCustomiseManager::AreYouSureResult(MessageBoxChoice choice) {
    switch (choice) {
        case MESSAGEBOXCHOICE_YES:
            // Yes keeps the outfit as it is and records the gender; the parts are written to the
            // record when the main menu is left. Back returns to the customise screen with the
            // outfit untouched, and No hands over to state 35.
            if (cKRPCustomiseManager_SaveData* record = cKRPCustomiseManager_SaveData::Get(-1)) {
                record->SetGender(static_cast<u16>(mSelectedGender));
            }
            SetupMainMenuScreen();
            break;
        case MESSAGEBOXCHOICE_BACK:
            SetupCustomiseScreen();
            break;
        case MESSAGEBOXCHOICE_NO:
            mState = 35;
            break;
        default:
            break;
    }
}

// The information box replaced the customise screen, so whatever the answer the screen is built
// anew. The theme that ChooseBodyPart stored in mSavedTheme is selected again, and the snapshots
// are left alone.
void cKRPCustomiseManager::LockedInformationCallback(cKRPCustomiseManager* self, GenericChoice) { self->SetupCustomiseScreen(); }

// Puts on the part that the button for this type currently offers. A press is ignored while the
// character is not fully loaded, so a second change cannot overlap the first.
void cKRPCustomiseManager::ChooseBodyPart(eKRPBodyPartType type) {
    if (GetCharacterLoadState() != eKRPAssetLoadingResult_Loaded) {
        return;
    }
    cFeKRPCustomise* screen = CustomiseScreen();
    cKRPBodyPart* part = screen != nullptr ? PartById(mAssetManager, screen->GetCurrentBodyPartId(type)) : nullptr;
    if (part == nullptr) {
        gAudioInterface.PlaySFX("item_locked");
        return;
    }
    // The mask has one bit per body part type: a part of type 3 is excluded when bit value 8 is
    // set.
    const bool excluded = (mCharacter.GetBodyPartExcludeMask() & (1u << part->mBodyPartType)) != 0;
    if ((part->mFlags & (KRPFlags::kLocked | KRPFlags::kAttached)) == 0 && !excluded) {
        // The snapshot must come before SetBodyPartId. Taken after it, the outfit would equal the
        // snapshot and UndoButtonActive would leave the button off.
        mStoredCharacter_UndoButton.copy(mCharacter);
        mCharacter.SetBodyPartId(part);
        CustomiseChangeAll_ResolvePartsStart(true);
        screen->SetCurrentBodyPartId(type, part->mId);
        screen->SetPartGhosted(type);
        screen->ShowPartAttached(type);
        UndoButtonActive(true);
        gAudioInterface.PlaySFX("accept");
    } else if (part->GetLockGroup() != Unlock_None && !excluded) {
        // Reached by a part that is locked or already worn and belongs to a lock group, so an
        // unlocked part can open the box too; DisplayUnlockInformation picks the wording. The
        // theme is saved because the box replaces this screen.
        if (screen->mpCurrentTheme != nullptr) {
            mSavedTheme = screen->mpCurrentTheme->mId;
        }
        RequestDisplayUnlockInformation(part);
    } else {
        gAudioInterface.PlaySFX("item_locked");
    }
    // The screen may have answered the unlock request at once and been replaced by the information box.
    if (cFeKRPCustomise* shown = CustomiseScreen()) {
        shown->UpdateButtons();
    }
}

void cKRPCustomiseManager::RequestDisplayUnlockInformation(cKRPBodyPart* part) {
    // Stored before the screen is asked, since its answer comes back through CustomiseResult,
    // which passes on this field and carries no part of its own.
    mRequestedDisplayUnlockInformationAsset = part;
    if (const cFeKRPCustomise* screen = CustomiseScreen()) {
        screen->RequestUnlockInformationScreen();
    }
}

void cKRPCustomiseManager::CustomiseSetTheme(s32 themeId) {
    cKRPTheme* theme = ThemeById(mAssetManager, themeId);
    const eKRPAssetLoadingResult loading = GetCharacterLoadState();
    // Refused while parts are loading or while states 32 to 34 are running. A character with no
    // asset set for loading is accepted as well as a loaded one.
    if (theme == nullptr || (loading != eKRPAssetLoadingResult_Loaded && loading != eKRPAssetLoadingResult_ErrorAssetNotSetForLoading) ||
        (mState >= 32 && mState <= 34)) {
        gAudioInterface.PlaySFX("item_locked");
        return;
    }
    // Counts the parts this theme cannot add: those already worn and those locked. With 5 parts, 3
    // worn and 2 locked give 5, so applying the theme would change nothing. The test against 0
    // keeps an empty theme from matching.
    u32 settled = 0;
    for (const s32 id : theme->mAssets) {
        const cKRPBodyPart* part = PartById(mAssetManager, id);
        if (part != nullptr && (part->mFlags & (KRPFlags::kAttached | KRPFlags::kLocked)) != 0) {
            ++settled;
        }
    }
    if (settled != 0 && settled == theme->GetNumberOfAssets()) {
        // The outfit is left alone on this path. If all worn parts share a theme, that theme's
        // animations are requested, and it is the worn theme that counts here, not necessarily the
        // one asked for. An id of 0 means the parts are mixed.
        const s32 shared = mCharacter.AreAllBodyPartsInSameTheme();
        if (cKRPTheme* whole = shared != 0 ? ThemeById(mAssetManager, shared) : nullptr) {
            RequestThemeAnimations(whole);
            gAudioInterface.PlaySFX("accept");
        } else {
            gAudioInterface.PlaySFX("item_locked");
        }
        return;
    }
    gAudioInterface.PlaySFX("accept");
    for (const s32 id : theme->mAssets) {
        const cKRPBodyPart* part = PartById(mAssetManager, id);
        // A locked part is passed over, so the character keeps what it wears in that place and the
        // result may be a mix of themes.
        if (part != nullptr && (part->mFlags & KRPFlags::kLocked) == 0) {
            mCharacter.SetBodyPartId(part);
        }
    }
    if (!mAssetManager.IsLoadingToIndividualStreams()) {
        // The check at the top has ruled out 32 to 34, so the state kept here is never one of
        // those.
        mNextState = mState;
        mState = 32;
        // Asked again after the change, because skipped parts may have left the outfit mixed.
        // Music and animations start only for a complete set.
        const s32 shared = mCharacter.AreAllBodyPartsInSameTheme();
        if (cKRPTheme* whole = shared != 0 ? ThemeById(mAssetManager, shared) : nullptr) {
            CustomisePlayThemeMusic(shared);
            RequestThemeAnimations(whole);
            mPartsAreAllInSameTheme = true;
        }
    } else {
        CustomiseChangeAll_ResolvePartsStart(true);
    }
    UndoButtonActive(true);
    CustomiseChangeAll_UpdateScreenButtons();
}

void cKRPCustomiseManager::SwapGender() {
    // Worked out once before the loop, so it does not depend on what GetGender returns when some
    // parts are already swapped.
    const eKRPGender other = mCharacter.GetGender() == eKRPGender_Male ? eKRPGender_Female : eKRPGender_Male;
    for (u32 type = 0; type < cKRPCustomCharacter::kParts; ++type) {
        const auto partType = static_cast<eKRPBodyPartType>(type);
        // Follows a chain for each type: worn part, its theme, the theme's twin for the other
        // gender, the twin's part of the same type. A missing link gives null and carries through
        // to the end, where the other gender's default part is used. A locked twin part is treated
        // as missing.
        const cKRPBodyPart* worn = PartById(mAssetManager, mCharacter.GetBodyPartId(partType));
        const cKRPTheme* theme = worn != nullptr ? mAssetManager.FindParentAsset(worn) : nullptr;
        const cKRPTheme* twin = theme != nullptr ? mAssetManager.GetOppositeGenderedTheme(theme) : nullptr;
        const cKRPBodyPart* swapped = twin != nullptr ? mAssetManager.FindBodyPartFromTheme(twin, partType) : nullptr;
        if (swapped != nullptr && (swapped->mFlags & KRPFlags::kLocked) != 0) {
            swapped = nullptr;
        }
        if (swapped == nullptr) {
            swapped = mAssetManager.GetDefaultBodyPart(partType, other);
        }
        mCharacter.SetBodyPartId(swapped);
    }
}

void cKRPCustomiseManager::UndoButtonActive(bool active) {
    if (cFeKRPCustomise* screen = CustomiseScreen()) {
        // True is a request, not an order: the button stays off when the outfit equals the undo
        // snapshot, for example after choosing a theme that altered nothing.
        screen->UpdateUndoButton(active && !(mCharacter == mStoredCharacter_UndoButton));
    }
}

void cKRPCustomiseManager::CustomiseChangeAll_UpdateScreenButtons() {
    if (cFeKRPCustomise* screen = CustomiseScreen()) {
        screen->UpdateButtons();
    }
}

// Changes the part pictures while the buttons are hidden. State 0 is off and 1 idle; 2 waits for
// the buttons to be hidden, 3 starts the load, 5 waits for it, and 7 waits for the buttons to be
// shown. At most one step is taken per call, so it has to be called repeatedly.
void cKRPCustomiseManager::ProcessButtons() {
    if (mButtonState == 0) {
        return;
    }
    cFeKRPCustomise* screen = CustomiseScreen();
    if (screen == nullptr) {
        // Without the screen its reports would not arrive, so a half-finished exchange is dropped
        // and starts again from idle.
        mButtonState = 1;
        return;
    }
    const bool synced = mAssetManager.IsRequestedImagesStreamSynced();
    switch (mButtonState) {
        case 1:
            if (!synced) {
                // Set before HideButtons so that state 2 waits for a new hidden report. A false
                // left from earlier would let the load start under visible buttons, and setting it
                // afterwards could overwrite a report made during the call.
                mButtonsVisible = true;
                screen->HideButtons();
                screen->SetAllPartSelectable(false);
                mButtonState = 2;
            }
            break;
        case 2:
            if (!mButtonsVisible) {
                mButtonState = 3;
            }
            break;
        case 3:
            mAssetManager.LoadRequestedImageStream();
            mButtonState = 5;
            break;
        case 5:
            if (mAssetManager.IsImagesStreamLoaded()) {
                if (synced) {
                    // As at 1: the flag turns when the screen reports the buttons shown.
                    mButtonsVisible = false;
                    screen->ShowButtons();
                    mButtonState = 7;
                } else {
                    // Another theme was requested during the load, so the new pictures are loaded
                    // while the buttons stay hidden.
                    mButtonState = 3;
                }
            }
            break;
        case 7:
            if (mButtonsVisible) {
                // Parts become selectable again only after the buttons are reported shown, which
                // ends the block set in state 1.
                screen->SetAllPartSelectable(true);
                mButtonState = 1;
            }
            break;
        default:
            break;
    }
}

void cKRPCustomiseManager::DisplayUnlockInformation(cKRPBodyPart* part) {
    GUIStringId title(" ");
    GUIStringId text(" ");
    if (part != nullptr && part->GetLockGroup() != Unlock_None) {
        const AchievementStrings* strings = nullptr;
        // The first achievement that rewards this part's lock group supplies the text, and later
        // matches are ignored. With no match the title is still set and the text is
        // GUISTRINGID_EMPTY. A null part, or one without a lock group, leaves both as a single
        // space.
        for (const AchievementManager::Achievement& row : AchievementManager::s_Achievements) {
            if ((row.mType & AchievementManager::kTypeKrpGroup) != 0 && row.mKrpGroupUnlockIdReward == part->GetLockGroup()) {
                strings = row.mStrings;
                break;
            }
        }
        const bool locked = (part->mFlags & KRPFlags::kLocked) != 0;
        title = GUIStringId(locked ? "$KRPCustomisedLockedPartTitle" : "$KRPCustomisedUnLockedPartTitle");
        text = strings == nullptr ? GUISTRINGID_EMPTY : (locked ? strings->mLocked : strings->mUnlocked);
    }
    mCurrentScreenType = eCurrentScreenType_UnlockInformation;
    GUIScreen* holder = GetCurrentGUIScreen();
    cFeMessageBoxKrpInformation* box =
        holder != nullptr ? holder->SetPackage(PackageIdentifier<cFeMessageBoxKrpInformation>("MenuTemplate.fng")) : nullptr;
    if (box == nullptr) {
        return;
    }
    box->SetTitleText(title);
    // The box is already a single Continue prompt; making it a message box again would swap its back
    // card, and the part pictures on it, for the plain one.
    box->SetMessageBoxText(text);
    box->m_Callback.callback = MakeCallback(&cKRPCustomiseManager::LockedInformationCallback, this);
    // The type indexes sKrpStreamDescriptions, so a value outside the table must not get through;
    // the box then appears without a part picture.
    if (part != nullptr && part->mBodyPartType >= 0 && part->mBodyPartType < eBodyPartType_NumberOfParts) {
        box->SetPartPicture(sKrpStreamDescriptions[part->mBodyPartType].mBodyPartName);
    }
}
