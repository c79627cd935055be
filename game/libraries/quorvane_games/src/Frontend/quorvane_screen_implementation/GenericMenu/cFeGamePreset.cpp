/*
 * Shows the preset choices of one game and turns a button press into a GamePresetChoice. The
 * constructor only binds the item widgets; the labels appear when SetGame is called with the game
 * whose package was loaded. Presses arrive in HandleEvent, which compares the last button pressed
 * with the item buttons and calls m_Callback.
 */
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGamePreset.h"

#include "FEngModule/FEng/FEngStandard.h"

namespace {

constexpr u32 kHidden = 0x1;

// Finds the package behind the named image, creates its code object of type T and wraps that in a
// reference.
template <typename T>
GUIPackageRefGeneric<T> BindRef(FEPackage* package, u32 imageHash) {
    return GUIPackageRefGeneric<T>(GUIPackageRefGeneric<T>::CreatePackageCode(GUIPackageRef(package, imageHash).GetFEPackage()));
}

// An item without a code object is skipped, so SetGame need not test each one.
void SetItem(const GUIPackageRefGeneric<cFeMenuItem>& item, GUIStringId label) {
    if (cFeMenuItem* code = item.Get()) {
        code->m_Text.SetStringId(label);
        code->RepositionArrows();
    }
}

}  // namespace

// The item images have consecutive hashes, so the custom item, fourth in line, is 0xF2FF0954 + 3 =
// 0xF2FF0957.
cFeGamePreset::cFeGamePreset(FEPackage* package)
    : cFeScreen(package),
      m_Title(BindRef<cFeMenuTitle>(package, FEHashUpper("MENUTITLE"))),
      m_Option1(BindRef<cFeMenuItem>(package, kFirstItemImage)),
      m_Option2(BindRef<cFeMenuItem>(package, kFirstItemImage + 1)),
      m_Option3(BindRef<cFeMenuItem>(package, kFirstItemImage + 2)),
      m_Custom(BindRef<cFeMenuItem>(package, kFirstItemImage + 3)),
      m_Instructions(BindRef<cFeMenuItem>(package, kFirstItemImage + 4)),
      m_Extra(BindRef<cFeMenuItem>(package, kFirstItemImage + 5)) {}

// Classic and custom do not look at the game, so they have a label even for an id without a preset
// screen. Instructions, back and load get the empty label here; SetGame labels the instructions
// item itself.
GUIStringId cFeGamePreset::GetGamePresetName(QuorvaneGame game, GamePresetChoice choice) {
    switch (choice) {
        case GAMEPRESETCHOICE_CLASSIC:
            return GUIStringId("$GamePresetPlayClassic");
        case GAMEPRESETCHOICE_ADVANCED:
            switch (game) {
                case eWRINDLE:
                case eDOVETTA:
                case eLINTU:
                case ePELLMARKSLIDERS: return GUIStringId("$GamePresetPlayAdvanced");
                case ePELLMARK: return GUIStringId("$GamePresetPellmarkVariant");
                case eTESSELT: return GUIStringId("$GamePresetTesseltVariant");
                case eBROADSY: return GUIStringId("$GamePresetBroadsyVariant");
                default: return GUISTRINGID_EMPTY;
            }
        case GAMEPRESETCHOICE_OPTION3:
            switch (game) {
                case eWRINDLE: return GUIStringId("$GamePresetWrindleVariant2");
                case eDOVETTA: return GUIStringId("$GamePresetDovettaVariant2");
                case eLINTU: return GUIStringId("$GamePresetLintuVariant2");
                case ePELLMARKSLIDERS: return GUIStringId("$GamePresetPellmarkSlidersVariant2");
                case eTESSELT: return GUIStringId("$GamePresetTesseltVariant2");
                case eBROADSY: return GUIStringId("$GamePresetBroadsyVariant2");
                default: return GUISTRINGID_EMPTY;
            }
        case GAMEPRESETCHOICE_CUSTOM:
            return GUIStringId("$GamePresetPlayCustom");
        default:
            return GUISTRINGID_EMPTY;
    }
}

void cFeGamePreset::SetGame(QuorvaneGame game) {
    SetItem(m_Instructions, GUIStringId("$InstructionsTitle"));
    SetItem(m_Option1, GetGamePresetName(game, GAMEPRESETCHOICE_CLASSIC));
    SetItem(m_Option2, GetGamePresetName(game, GAMEPRESETCHOICE_ADVANCED));
    // ePELLMARK has no third label, so its item is left untouched instead of being given the empty
    // one.
    if (game != ePELLMARK) {
        SetItem(m_Option3, GetGamePresetName(game, GAMEPRESETCHOICE_OPTION3));
    }
    SetItem(m_Custom, GetGamePresetName(game, GAMEPRESETCHOICE_CUSTOM));
    if (game == eTESSELT) {
        // Button 6 is the load item. Hiding alone would leave it reachable by navigation, hence
        // the second flag. Nothing here clears the flags, so a screen set for eTESSELT stays
        // without it.
        if (FEObject* extra = FindGUIObject(m_pPackage, FE_Group, kItemButtons[5])) {
            extra->Flags |= kHidden | FEOBJ_SkipNavigation;
        }
        SendMessageTo(kTesseltLayout, FETargetCode(FETARGET_Package));
        SetDefaultButton(kItemButtons[0]);
    }
}

void cFeGamePreset::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback(GAMEPRESETCHOICE_BACK);
        return;
    }
    if (message != FEMSG_Continue) {
        return;
    }
    // In button order, which is not the enum order: button 6 has index 5, but 5 is
    // GAMEPRESETCHOICE_BACK and load is 6. Casting the index would report back instead of load.
    static constexpr GamePresetChoice kChoices[6] = {GAMEPRESETCHOICE_CLASSIC, GAMEPRESETCHOICE_ADVANCED,
                                                     GAMEPRESETCHOICE_OPTION3, GAMEPRESETCHOICE_CUSTOM,
                                                     GAMEPRESETCHOICE_INSTRUCTIONS, GAMEPRESETCHOICE_LOAD};
    for (u32 i = 0; i < 6; ++i) {
        if (m_LastButtonPressed == kItemButtons[i]) {
            m_Callback(kChoices[i]);
            return;
        }
    }
}

// Keep these ids in step with GetGamePresetName: a game added only here would show empty labels
// for its two variants.
PackageIdentifier<cFeGamePreset> GetGamePresetPackage(QuorvaneGame game) {
    switch (game) {
        case eWRINDLE: return PackageIdentifier<cFeGamePreset>("WrindleSetup.fng");
        case eDOVETTA: return PackageIdentifier<cFeGamePreset>("DovettaSetup.fng");
        case eLINTU: return PackageIdentifier<cFeGamePreset>("LintuSetup.fng");
        case ePELLMARK: return PackageIdentifier<cFeGamePreset>("PellmarkSetup.fng");
        case ePELLMARKSLIDERS: return PackageIdentifier<cFeGamePreset>("PellmarkSlidersSetup.fng");
        case eTESSELT: return PackageIdentifier<cFeGamePreset>("TesseltSetup.fng");
        case eBROADSY: return PackageIdentifier<cFeGamePreset>("BroadsySetup.fng");
        default: return PackageIdentifier<cFeGamePreset>(nullptr);
    }
}
