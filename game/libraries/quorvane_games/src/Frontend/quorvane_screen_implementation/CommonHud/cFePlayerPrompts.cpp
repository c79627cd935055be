/*
 * Runs two between-turn overlays. The first keeps a slot-to-seat mapping and redraws all four
 * slots from it after each accepted change; the second keeps one seat and one remote, and redraws
 * its whole screen from them, setting its package's controller mask to that remote. In both, the
 * Continue event invokes the stored callback, while the slide sounds arrive as special events and
 * share one helper.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"

namespace {

void PlaySlideSound(u32 message) {
    if (message == FEMSG_SoundMiiEnter) {
        gAudioInterface.PlaySFX("mii_enter");
    } else if (message == FEMSG_SoundMiiExit) {
        gAudioInterface.PlaySFX("mii_exit");
    }
}

// Object names count from 1 while slots count from 0: slot 0 with base "PLAYERIMAGE" hashes
// "PLAYERIMAGE1".
u32 SlotHash(const char* base, u32 slot) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%u", base, slot + 1);
    return FEHashUpper(name);
}

GUIPackageGeneric<cFeScoresPlayer> Slot(FEPackage* package, u32 slot) {
    return GUIPackageGeneric<cFeScoresPlayer>(package, SlotHash("PLAYERIMAGE", slot), PackageIdentifier<cFeScoresPlayer>(nullptr));
}

constexpr const char* kControllerIcons[4] = {"ControllerIcon1", "ControllerIcon2", "ControllerIcon3", "ControllerIcon4"};

}  // namespace

const u32 cFePlayerReady::LAYOUT_MESSAGES[kSlots] = {0x7CEE6E7A, 0xE4158DF2, 0x1197BDB0, 0x764A8A14};

cFePlayerReady::cFePlayerReady(FEPackage* package)
    : cFeBase(package),
      mString(package, FEHashUpper("TEXTSTRING"), FEHashUpper("TEXTSTRINGSHADOW")),
      mPlayer{Slot(package, 0), Slot(package, 1), Slot(package, 2), Slot(package, 3)},
      mPlayerGroups{{package, SlotHash("PLAYERIMAGEGROUP", 0)}, {package, SlotHash("PLAYERIMAGEGROUP", 1)},
                    {package, SlotHash("PLAYERIMAGEGROUP", 2)}, {package, SlotHash("PLAYERIMAGEGROUP", 3)}} {}

void cFePlayerReady::SetNumPlayers(s32 count) {
    if (count >= 1 && count <= static_cast<s32>(kSlots)) {
        // The layouts are indexed by count less one, so 1 player sends entry 0 and 4 players send
        // entry 3.
        SendMessageTo(LAYOUT_MESSAGES[count - 1], FETargetCode(FETARGET_Package));
    }
    UpdatePlayers();
}

void cFePlayerReady::SetPlayer(s32 slot, s32 seat) {
    if (slot < 0 || slot >= static_cast<s32>(kSlots) || seat < 0 || seat >= static_cast<s32>(kSlots)) {
        return;
    }
    // Only this slot's entry changes. The seat is not taken away from another slot, so two slots
    // can show the same seat.
    mPlayerMapping[slot] = seat;
    UpdatePlayers();
}

void cFePlayerReady::UpdatePlayers() {
    for (u32 slot = 0; slot < kSlots; ++slot) {
        mPlayer[slot].SetPlayer(static_cast<u32>(mPlayerMapping[slot]));
    }
}

void cFePlayerReady::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

void cFePlayerReady::HandleSpecialEvent(u32 message, FEObject*, u32) { PlaySlideSound(message); }

cFePlayerUsePad::cFePlayerUsePad(FEPackage* package)
    : cFeBase(package),
      m_PlayerImage(package, kPlayerPictureImage),
      m_Name(package, FEHashUpper("PLAYERNAME")),
      m_ControllerIcon(package, FEHashUpper("CONTROLLERICON")),
      m_Prompt(package, FEHashUpper("PROMPT")) {
    // The default seat 0 and remote 0 are already in place here, so the screen is filled before
    // the first SetPlayer.
    SetupScreen();
}

void cFePlayerUsePad::SetPlayer(s32 seat, s32 controllerIndex) {
    // A remote outside 0 to 3 would shift the mask past its four bits.
    if (seat < 0 || seat > 3 || controllerIndex < 0 || controllerIndex > 3) {
        return;
    }
    m_PlayerID = seat;
    m_ControllerIndex = controllerIndex;
    SetupScreen();
}

void cFePlayerUsePad::SetupScreen() {
    // The index is used unchecked, so m_ControllerIndex must be 0 to 3; SetPlayer turns away other
    // values before storing them.
    SetGUIImageTexture(m_ControllerIcon, kControllerIcons[m_ControllerIndex]);
    if (m_pPackage != nullptr) {
        // One bit per remote: index 2 gives 1 << 2 = 4, which excludes the other three.
        m_pPackage->Controllers = 1u << m_ControllerIndex;
    }
    m_Prompt.SetStringId("$HUDPlayerTurnPrompt");
    SetGUIImageTexture(m_PlayerImage, GetPlayerImageName(static_cast<u32>(m_PlayerID)));
    if (m_Name.IsChangeable()) {
        SetFEStringValue(m_Name.GetFEString(), GetPlayerName(static_cast<u32>(m_PlayerID)));
    }
}

void cFePlayerUsePad::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

void cFePlayerUsePad::HandleSpecialEvent(u32 message, FEObject*, u32) { PlaySlideSound(message); }
