/*
 * Runs the saucer, the bidding screen that holds it, and the memory-match screen with its cards.
 * The screens start animations by sending messages to their packages, and the saucer's state moves
 * on when its package answers. The bid screen shows panels by the stored player count, so
 * SetNumPlayers must come before SetVisible or PlayIntro. Sounds start from the packages' special
 * events, not from the calls that start the animations.
 */
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"

#include <iterator>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"

namespace {

constexpr u32 kPanelInstances[cFeGlimsyBidScreen::kPanels] = {0x08F67AA4, 0x08F67AA5, 0x08F67AA6, 0x08F67AA7};
constexpr u32 kBidInstruction = 0x3B2757FD;
constexpr u32 kPlayerTxt = 0xE69781CC;  // "PLAYERTXT"
constexpr u32 kSaucer = 0xBCBBAEA2;
constexpr u32 kFirstNumberImage = 0x74C5A1BD;

constexpr u32 kPlayUfo = 0xD803B09F;  // "PLAYUFO"
constexpr u32 kFlyAway = 0xD7E27BFC;  // "FLYAWAY"
constexpr u32 kGone = 0x6CC504D3;
constexpr u32 kIdle = 0x8F4D0F92;
constexpr u32 kNumberDone = 0xBB250B82;
constexpr u32 kLoopStop = 0x19E3BA9D;  // "SPACESHIP_LOOP_STOP"
constexpr u32 kPlayerColourScript = 0x12162760;  // "PLAYERCOLOUR"

// Each name serves twice: its hash is the event to match and its text the sound to play, so the
// two cannot be renamed apart.
constexpr const char* kUfoSounds[] = {"spaceship_enter", "spaceship_exit", "spaceship_loop", "spaceship_number",
                                      "spaceship_tractor"};

constexpr u32 kCardInstances[cFeGlimsyMemoryMatchScreen::kCards] = {0x11BF9F65, 0x11BF9F66, 0x11BF9F67};
// Per card: intro, outro, dock.
constexpr u32 gCardEvents[cFeGlimsyMemoryMatchScreen::kCards][3] = {
    {0xE48FD3F4, 0xE5003DA1, 0xD85EB729},
    {0x318A10B5, 0x31FA7A62, 0xDAB3DFCA},
    {0x7E844D76, 0x7EF4B723, 0xDD09086B},
};
const GUISoundMapElement GLIMSY_MEMORYMATCH_SOUND_MAP[] = {
    {0xC2E1DFAE, "card_deal"}, {0xC2E20A79, "card_dock"}, {0xC2E2BDF2, "card_exit"},
    {0x068D9298, "card_expand"}, {0x26157E27, "card_shrink"},
};

}  // namespace

// [SECTION] Saucer

FeGlimsyUFO::FeGlimsyUFO(FEPackage* package) : cFeBase(package) {
    for (u32 i = 0; i < kNumbers; ++i) {
        mNumbers[i] = GUIImage(package, kFirstNumberImage + i);
    }
}

// The state changes before the message: a package that answers at once moves it on.
void FeGlimsyUFO::PlayIntro() {
    mState = eFlyingIn;
    GlimsyHud::SendToPackage(*this, kPlayUfo);
}

void FeGlimsyUFO::PlayOutro() {
    mState = eFlyingOut;
    GlimsyHud::SendToPackage(*this, kFlyAway);
}

void FeGlimsyUFO::ShowNumber(u32 v) {
    for (u32 i = 0; i < kNumbers; ++i) {
        // A value with no image of its own hides them all, since no index matches; the state and
        // the message still follow.
        GlimsyHud::Show(mNumbers[i], i == v);
    }
    mState = eShowingNumbers;
    GlimsyHud::SendToPackage(*this, FEHashUpper("SHOWNUMBER"));
}

void FeGlimsyUFO::HandleEvent(u32 message, FEObject*, u32) {
    // An idle or number-done message that arrives after PlayOutro is ignored, as it would pull a
    // leaving saucer back to idling; the gone message then ends the flight.
    if (message == kGone) {
        mState = eInactive;
    } else if ((message == kIdle || message == kNumberDone) && mState != eFlyingOut) {
        mState = eIdling;
    }
}

void FeGlimsyUFO::HandleSpecialEvent(u32 message, FEObject*, u32) {
    // Handled apart from the table, whose entries can only start sounds.
    if (message == kLoopStop) {
        gAudioInterface.StopSFX("spaceship_loop");
        return;
    }
    for (const char* sound : kUfoSounds) {
        if (FEHashUpper(sound) == message) {
            gAudioInterface.PlaySFX(sound);
            return;
        }
    }
}

// [SECTION] Bid screen

cFeGlimsyBidScreen::cFeGlimsyBidScreen(FEPackage* package)
    : cFeBase(package),
      mBidInstruction(package, kBidInstruction),
      mPlayerName(package, kPlayerTxt),
      mUFO(package, kSaucer, PackageIdentifier<FeGlimsyUFO>(nullptr)) {
    for (u32 i = 0; i < kPanels; ++i) {
        // Rebuilt in place because the array's default construction cannot give each panel its own
        // instance hash.
        std::destroy_at(&mPlayerPanels[i]);
        std::construct_at(&mPlayerPanels[i], package, kPanelInstances[i], PackageIdentifier<cFePlayerPanel>(nullptr));
    }
    GlimsyHud::Show(mPlayerName, false);
    SetVisible(false);
}

void cFeGlimsyBidScreen::SetNumPlayers(s32 n) {
    for (u32 i = 0; i < kPanels && static_cast<s32>(i) < n; ++i) {
        mPlayerPanels[i].SetPlayerName(GetPlayerName(i));
        mPlayerPanels[i].SetPlayerImage(i);
    }
    // The count may exceed kPanels, as the loops that read it stop there. With 2 players, panels 0
    // and 1 are filled, and the rest keep their old contents and stay hidden by the count.
    mPlayerCount = n > 0 ? static_cast<u32>(n) : 0;
}

void cFeGlimsyBidScreen::SetPlayerBid(u32 player, s32 bid) const {
    if (player < kPanels) {
        // A zero bid passes 0 as the second argument, the same pair PlayIntro uses to reset a
        // panel; any other bid passes 1.
        mPlayerPanels[player].SetScore(bid, bid != 0 ? 1 : 0);
    }
}

void cFeGlimsyBidScreen::SetVisible(bool visible) const {
    for (u32 i = 0; i < kPanels; ++i) {
        GlimsyHud::Show(mPlayerPanels[i], i < mPlayerCount && visible);
    }
    GlimsyHud::Show(mBidInstruction, visible);
}

// Not remembered: the next SetVisible(true) or PlayIntro shows the panel again if the player is
// within the count.
void cFeGlimsyBidScreen::HidePlayer(u32 player) const {
    if (player < kPanels) {
        GlimsyHud::Show(mPlayerPanels[player], false);
    }
}

void cFeGlimsyBidScreen::PlayIntro() {
    for (u32 i = 0; i < kPanels; ++i) {
        mPlayerPanels[i].SetScore(0, 0);
        GlimsyHud::Show(mPlayerPanels[i], i < mPlayerCount);
    }
    GlimsyHud::Show(mBidInstruction, true);
    GlimsyHud::SendToPackage(*this, FEMSG_Intro);
    mUFO.PlayIntro();
}

void cFeGlimsyBidScreen::PlayOutro() {
    GlimsyHud::SendToPackage(*this, FEMSG_Outro);
    mUFO.PlayOutro();
}

void cFeGlimsyBidScreen::SetPlayerActive(u32 player, bool active) {
    if (player >= kPanels) {
        return;
    }
    mActive[player] = active;
    GlimsyHud::SendToPackage(mPlayerPanels[player], active ? GlimsyHud::kHighlight : GlimsyHud::kUnhighlight);
    if (!active) {
        return;
    }
    // All players share this one name text. Colour and name are set before the intro message
    // below, so the animation brings in the new player's name and not the last one's; deactivating
    // a player leaves the text as it was.
    if (m_pPackage != nullptr && mPlayerName.object != nullptr) {
        FEngSetScriptColourCallback recolour(kPlayerColourScript, GetPlayerColour(player));
        recolour.Callback(mPlayerName.object);
    }
    if (mPlayerName.IsChangeable()) {
        SetFEStringValue(mPlayerName.GetFEString(), GetPlayerName(player));
    }
    GlimsyHud::SendToPackage(*this, GlimsyHud::kPlayIntro);
}

// [SECTION] Memory-match screen

cFeGlimsyMemoryMatchScreen::cFeGlimsyMemoryMatchScreen(FEPackage* package) : cFeBase(package) {
    for (u32 i = 0; i < kCards; ++i) {
        std::destroy_at(&mCards[i]);
        std::construct_at(&mCards[i], package, kCardInstances[i], PackageIdentifier<cFeGlimsyCards>(nullptr));
        // Set after the rebuild, which would wipe an earlier value. The cards point back at this
        // screen, so it must stay at the same address while they use it.
        mCards[i].mpParent = this;
    }
}

void cFeGlimsyMemoryMatchScreen::PlayCardIntro(u32 card) const {
    // A card index out of range is ignored, here and in the two setters below.
    if (card < kCards) {
        GlimsyHud::SendToPackage(*this, gCardEvents[card][0]);
    }
}

void cFeGlimsyMemoryMatchScreen::SetCardImage(u32 card, const char* name) {
    if (card < kCards) {
        mCards[card].SetCardImage(name);
    }
}

void cFeGlimsyMemoryMatchScreen::SetBlueCard(u32 card) {
    if (card < kCards) {
        mCards[card].SetBlueCard();
    }
}

void cFeGlimsyMemoryMatchScreen::HandleSpecialEvent(u32 message, FEObject*, u32) {
    PlayGUISoundSample(message, std::begin(GLIMSY_MEMORYMATCH_SOUND_MAP), std::end(GLIMSY_MEMORYMATCH_SOUND_MAP));
}
