/*
 * Builds the options menu and its vibration and hint sub-screens on numbered item instances of a
 * front-end package, and turns package messages into callbacks. The top menu reports the chosen
 * item as an OptionsChoice and leaves the action to its owner. A sub-screen's row edits a bool
 * held by the screen, and the handler then copies that bool to the settings manager and asks for a
 * save. The item numbers used for binding in a constructor must match the cases in that class's
 * HandleEvent, because nothing else ties a button to its action.
 */
#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"

#include <memory>

#include "DPR/SettingsManager.h"
#include "Frontend/HintMessage.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {
// The options menus get their frame from the flow.
const PackageIdentifier<cFeGenericMessageBackCard> kNoBackCard("");
const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);
constexpr u32 kHidden = 0x1;

// A button, already destroyed, built again on the n-th item instance (0 for MENUBUTTONMED1) with its text.
void RebuildButton(GUIPackageGeneric<cFeMenuButtonItem>& button, FEPackage* package, u32 item, GUIStringId text) {
    // Builds in place over raw storage, so a button that is still alive would lose its old state
    // without its destructor running.
    std::construct_at(&button, package, GENERICMENUITEM_IDENTIFIERS[item], kMenuButtonMed);
    button.SetText(text);
}

// Replaces a live button, such as the default-built member a constructor starts with. A button
// that is already destroyed must go to RebuildButton instead, or it would be destroyed twice.
void BindButton(GUIPackageGeneric<cFeMenuButtonItem>& button, FEPackage* package, u32 item, GUIStringId text) {
    std::destroy_at(&button);
    RebuildButton(button, package, item, text);
}

// A yes/no row on the n-th item instance, bound to the flag.
void BindRow(GameSetupBoolItem& row, FEPackage* package, u32 item, GUIStringId text, bool* flag) {
    std::destroy_at(&row);
    std::construct_at(&row, package, GENERICMENUITEM_IDENTIFIERS[item], kMenuOptionMed);
    row.SetText(text);
    // The row works on the caller's bool through this pointer, so the flag must outlive the row.
    // The screens declare the bool before the row, which also makes it the later of the two to be
    // destroyed.
    row.m_Option = GameOptionBool(flag);
    // Comes after the option is set, so that the row shows the flag's present value.
    row.Apply();
}

}  // namespace

// [Options menu]

cFeOptions::cFeOptions(FEPackage* package) : cFeMenu(package, 4, GUIStringId("$OptionsMenuTitle"), kNoBackCard, kTitle) {
    BindButton(m_Hints, package, 0, "$OptionsMenuHints");
    BindButton(m_Vibration, package, 1, "$OptionsMenuVibration");
    BindButton(m_Credits, package, 2, "$OptionsMenuCredits");
    BindButton(m_Back, package, 3, "$OptionsMenuReturn");
}

void cFeOptions::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    // BACK is reported at once, whereas a pressed item is reported only when CONTINUE arrives,
    // with the item taken from LastPressedItem().
    if (message == FEMSG_Back) {
        m_Callback(OPTIONSCHOICE_BACK);
        return;
    }
    if (message != FEMSG_Continue) {
        return;
    }
    switch (LastPressedItem()) {
        case 0: m_Callback(OPTIONSCHOICE_HINTS); break;
        case 1: m_Callback(OPTIONSCHOICE_VIBRATION); break;
        case 2: {
            // In the pause form the credits sit on the hidden fourth item and the third is back.
            const bool creditsShown = m_Credits.object == nullptr || (m_Credits.object->Flags & kHidden) == 0;
            m_Callback(creditsShown ? OPTIONSCHOICE_CREDITS : OPTIONSCHOICE_BACK);
            break;
        }
        case 3: m_Callback(OPTIONSCHOICE_BACK); break;
        default: break;
    }
}

void cFeOptions::SetOnline(bool) { SetDefaultButton(GENERICMENUITEM_IDENTIFIERS[0]); }

// Works in one direction: once the pause form is set, nothing here restores the four-item form.
void cFeOptions::SetInPause(bool inPause) {
    if (!inPause) {
        return;
    }
    SetItemCount(3);
    // Both go before either is bound again: binding loads a new package into the other's instance.
    std::destroy_at(&m_Credits);
    std::destroy_at(&m_Back);
    // Credits and back trade places against the constructor: credits move from item 2 to 3 and
    // back from 3 to 2, which is what the case for item 2 in HandleEvent allows for.
    RebuildButton(m_Credits, m_pPackage, 3, "$OptionsMenuCredits");
    RebuildButton(m_Back, m_pPackage, 2, "$OptionsMenuReturn");
}

// [Sub-screens]

cFeOptionsSubMenu::cFeOptionsSubMenu(FEPackage* package, u32 items, GUIStringId title)
    : cFeMenu(package, items, title, kNoBackCard, kTitle) {}

void cFeOptionsSubMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback();
    }
}

s32 cFeOptionsSubMenu::CurrentItem() const {
    // No package or no current button gives -1, which falls into the default case of the callers'
    // switches.
    const FEObject* current = m_pPackage != nullptr ? m_pPackage->GetCurrentButton() : nullptr;
    return current != nullptr ? GetGenericMenuItemIndex(current->NameHash) : -1;
}

void cFeOptionsSubMenu::Toggle(GameSetupBoolItem& row) {
    // Changes the bool bound to the row, so callers must read their copy only after Toggle
    // returns.
    row.Increment();
    row.Apply();
    PlayGUISoundSample("selection_move_left_right");
}

cFeVibrationOptions::cFeVibrationOptions(FEPackage* package)
    : cFeOptionsSubMenu(package, 2, GUIStringId("$VibrationOptionsTitle")),
      mbVibrationEnabled(gSettingsManager.VibrationEnabled()) {
    // The flag was already read from the settings in the initialiser list, so the row opens on the
    // stored value.
    BindRow(m_Vibration, package, 0, "$OptionVibration", &mbVibrationEnabled);
    BindButton(m_Back, package, 1, "$OptionsMenuReturn");
}

void cFeVibrationOptions::HandleEvent(u32 message, FEObject* object, u32 param) {
    if (message != FEMSG_Selected) {
        cFeOptionsSubMenu::HandleEvent(message, object, param);
        return;
    }
    switch (CurrentItem()) {
        case 0:
            Toggle(m_Vibration);
            // Must follow Toggle, which has just flipped the bool, and precede the save, so that
            // the new value is the one saved.
            gSettingsManager.EnableVibration(mbVibrationEnabled);
            gQuorvaneProfileManager.Save();
            break;
        // Sends BACK instead of calling m_Callback here, so the button and a BACK message share
        // the base class's handling.
        case 1: SendMessageTo(FEMSG_Back, FETargetCode(FETARGET_Package)); break;
        default: break;
    }
}

cFeHintOptions::cFeHintOptions(FEPackage* package)
    : cFeOptionsSubMenu(package, 3, GUIStringId("$HintOptionsTitle")), mbEnableHints(gSettingsManager.HintsEnabled()) {
    BindRow(m_HintsToggle, package, 0, "$HintOptionsEnable", &mbEnableHints);
    BindButton(m_ResetHints, package, 1, "$HintOptionsReset");
    BindButton(m_Back, package, 2, "$OptionsMenuReturn");
}

void cFeHintOptions::HandleEvent(u32 message, FEObject* object, u32 param) {
    if (message != FEMSG_Selected) {
        cFeOptionsSubMenu::HandleEvent(message, object, param);
        return;
    }
    switch (CurrentItem()) {
        case 0:
            Toggle(m_HintsToggle);
            gSettingsManager.SetHintsEnabled(mbEnableHints);
            // Runs after the setting is written, so whoever is called can already read the new
            // value.
            gHintsManager.mCallback();
            gQuorvaneProfileManager.Save();
            break;
        case 1:
            // The limit of 32 keeps the shift below within the width of a u32; a shift by 32 or
            // more would be undefined.
            for (u32 player = 0; player < gQuorvaneProfileManager.m_PlayerCount && player < 32; ++player) {
                if ((HINTMESSAGEPLAYERMASK_DEFAULT & (1u << player)) != 0) {
                    gSettingsManager.ClearHintsPlayed(static_cast<s32>(player));
                }
            }
            // Not kept per player, so it is cleared once outside the loop, and one save then
            // covers both changes.
            gSettingsManager.ClearExplainedLeaderboard();
            gQuorvaneProfileManager.Save();
            break;
        case 2: SendMessageTo(FEMSG_Back, FETargetCode(FETARGET_Package)); break;
        default: break;
    }
}
