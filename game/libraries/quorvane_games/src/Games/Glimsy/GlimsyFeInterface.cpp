/*
 * Passes the game's display requests on to widgets of class-wide screen pointers, testing the
 * pointer first. Create and TakeDown own the screens' lifetime: one pushes a package and keeps the
 * screen, the other destroys the screen, unloads its package and clears the pointer. PostLoadInit
 * must run before HUD calls have any effect, and DeInit ends it. Simple requests become widget
 * calls, while dice, silhouette and extra time are driven by messages sent to a widget's package.
 * Control masks, one bit per controller, decide whose buttons a screen hears.
 */
#include "Games/Glimsy/GlimsyFeInterface.h"

#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/Glimsy.h"
#include "Profile/QuorvaneProfileManager.h"

namespace {

// Apart from kPlayerColourScript and kSeats, these are message ids for SendToPackage. On and off
// are separate messages, so a setter picks one of a pair rather than sending a flag.
constexpr u32 kSilhouetteOn = 0x709398E8;  // "SILHOUETTEIMAGE"
constexpr u32 kSilhouetteOff = 0x093C318B;
constexpr u32 kAdvancedDice = 0x219C56EB;  // "SHOWADVANCEDDICE"
constexpr u32 kPlainDice = 0x6D59BFB2;
constexpr u32 kStartCannon = 0x836BCCEA;  // "STARTCANNON"
constexpr u32 kNewRoll = 0xFD968867;
constexpr u32 kActivateExtraTime = 0x99383943;  // "ACTIVATEEXTRATIME"
constexpr u32 kPlayerColourScript = 0x12162760;  // "PLAYERCOLOUR"
// Bounds seat numbers and controller numbers alike, so a control mask built here uses bits 0 to 3
// only.
constexpr u32 kSeats = 4;

// Pushes the package and builds the screen on it; a screen whose package is not on the disc is not kept.
template <typename T>
void Create(T*& screen, const char* name, u32 controlMask) {
    // An existing screen is left exactly as it is, its old control mask included. A caller that
    // needs another mask must set it itself, as ShowPassThePad does.
    if (screen != nullptr) {
        return;
    }
    T* made = PushGUIPackage(PackageIdentifier<T>(name), controlMask, false, 0);
    if (made != nullptr && made->GetPackage() == nullptr) {
        // Destroyed in the same two steps as in TakeDown, destructor first and then FEngFree.
        // There is no package to unload here.
        made->~T();
        FEngFree(made);
        made = nullptr;
    }
    screen = made;
}

template <typename T>
void TakeDown(T*& screen) {
    if (screen == nullptr) {
        return;
    }
    // Read before the destructor runs, because the package is unloaded only after the screen that
    // knows it has gone.
    FEPackage* package = screen->GetPackage();
    screen->~T();
    FEngFree(screen);
    gFEngManager.UnloadPackage(package);
    // Clearing the shared pointer makes later calls skip the screen and lets Create build a new
    // one.
    screen = nullptr;
}

// The result points into the running game's own player array, so it must not be kept beyond the
// current call.
const GlimsyPlayer* SeatOfRunningGame(u32 seat) {
    const Glimsy* game = Glimsy::ms_pInstance;
    return game != nullptr && seat < kSeats ? &game->mGlimsyGame.mPlayers[seat] : nullptr;
}

// The seat's signed-in controller; a seat nobody signed in to uses its own index.
u32 ControllerOfSignedIn(u32 seat) {
    if (seat >= cQuorvaneProfileManager::kMaxPlayers) {
        return 0;
    }
    const u32 controller = gQuorvaneProfileManager.m_Player[seat].controller;
    // A seat 2 signed in on controller 1 gives 1; if its stored controller is 4 or more, the
    // seat's own number 2 is returned. The result can therefore be used directly as a shift for a
    // control mask.
    return controller < kSeats ? controller : seat;
}

}  // namespace

// [SECTION] Set-up and take-down

void GlimsyFeInterface::PostLoadInit(u32 players, const GlimsyOptions&) {
    // Repeating the set-up is harmless: Create keeps the screens that are already up and only the
    // player count is set again.
    Create(ms_pHudScreen, cFeGlimsyHud_Base::kPackageName, 0);
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->SetNumPlayers(static_cast<s32>(players));
    }
    Create(ms_pBidScreen, cFeGlimsyBidScreen::kPackageName, 0);
    if (ms_pBidScreen != nullptr) {
        ms_pBidScreen->SetNumPlayers(static_cast<s32>(players));
    }
}

void GlimsyFeInterface::EnterMemoryMatchScreen() { Create(ms_pMemoryMatchScreen, cFeGlimsyMemoryMatchScreen::kPackageName, 0); }

void GlimsyFeInterface::OnOutro() {
    if (ms_pHudScreen != nullptr) {
        // The HUD is hidden but not destroyed, so calls made between the outro and DeInit still
        // reach a live screen.
        ms_pHudScreen->HideAll();
    }
    PopPackages();
}

// Leaves the HUD alone. TakeDown ignores null pointers, so this can run again when DeInit follows
// OnOutro.
void GlimsyFeInterface::PopPackages() {
    TakeDown(ms_pBidScreen);
    TakeDown(ms_pMemoryMatchScreen);
    TakeDown(ms_pUsePadScreen);
    TakeDown(ms_pPlayerReadyScreen);
}

void GlimsyFeInterface::DeInit() {
    if (ms_pHudScreen != nullptr) {
        // The outro needs the live screen, so it is started before TakeDown destroys it.
        ms_pHudScreen->PlayOutro();
        TakeDown(ms_pHudScreen);
    }
    PopPackages();
}

void GlimsyFeInterface::Update(u32, s32 controller) {
    if (ms_pHudScreen == nullptr) {
        return;
    }
    ms_pHudScreen->Update();
    // The clocks advance by a fixed 1.0 per call and not by measured time; a second call in the
    // same frame would run them at double speed.
    ms_pHudScreen->m_TurnClock.Update(1.0f);
    ms_pHudScreen->m_GameClock.Update(1.0f);
    // A seat without a controller leaves the HUD's buttons to nobody.
    const u32 mask = controller >= 0 && controller < static_cast<s32>(kSeats) ? 1u << controller : 0u;
    // Set again on each update because the current player can change. Controller 2 gives mask 4,
    // and controller -1 gives 0.
    gFEngManager.SetControlMask(ms_pHudScreen->GetPackage(), mask);
}

// [SECTION] Players

void GlimsyFeInterface::SetPlayerScore(u32 seat, u32 score) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->SetPlayerScore(seat, score);
    }
}

void GlimsyFeInterface::SetPlayerCards(u32 seat, const GlimsyCard::CardType* types) {
    if (ms_pHudScreen == nullptr || seat >= kSeats) {
        return;
    }
    // The card total comes from the running game, not from the array passed in; without a running
    // game it is 0. A non-null array must hold kKeptCards entries.
    const GlimsyPlayer* player = SeatOfRunningGame(seat);
    const u32 total = player != nullptr ? player->mCardCount : 0;
    ms_pHudScreen->m_Player[seat].SetPlayerCards(total, types, types != nullptr ? GlimsyPlayer::kKeptCards : 0);
}

void GlimsyFeInterface::ShowWinnerCallback(const GlimsyFeInterface* hud) {
    for (u32 seat = 0; hud != nullptr && seat < kSeats; ++seat) {
        if (const GlimsyPlayer* player = SeatOfRunningGame(seat)) {
            // The cast only lets the const callback argument call a non-const method. The screen
            // pointers are static, so nothing in the object itself is changed.
            const_cast<GlimsyFeInterface*>(hud)->SetPlayerCards(seat, player->mCardsCollected);
        }
    }
}

void GlimsyFeInterface::SetPlayerHightlight(u32 seat, bool on) {
    if (ms_pHudScreen != nullptr && seat < kSeats) {
        ms_pHudScreen->m_Player[seat].SetHighlight(on);
    }
}

void GlimsyFeInterface::SetPlayerLives(u32 seat, s32 lives) {
    if (ms_pHudScreen != nullptr && seat < kSeats) {
        // A negative count would turn into a huge unsigned number, so it is shown as 0.
        ms_pHudScreen->m_Player[seat].SetLives(lives > 0 ? static_cast<u32>(lives) : 0);
    }
}

void GlimsyFeInterface::SetPlayerEnabled(u32 seat, bool on) {
    if (ms_pHudScreen != nullptr && seat < kSeats) {
        ms_pHudScreen->m_Player[seat].SetEliminated(!on);
    }
}

void GlimsyFeInterface::ShowLives(bool show) {
    if (ms_pHudScreen == nullptr) {
        return;
    }
    for (auto& panel : ms_pHudScreen->m_Player) {
        if (show) {
            panel.ShowLives();
        } else {
            panel.HideLives();
        }
    }
}

void GlimsyFeInterface::SetPlayersVisible(bool visible) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->SetPlayersVisible(visible);
    }
}

void GlimsyFeInterface::SetScoreVisible(u32 seat, bool visible) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->SetScoreVisible(seat, visible);
    }
}

// [SECTION] Board, card and clock

void GlimsyFeInterface::CloseDoors() {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->CloseDoors();
    }
}

void GlimsyFeInterface::OpenDoors() {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->OpenDoors();
    }
}

bool GlimsyFeInterface::AreDoorsOpen() const { return ms_pHudScreen == nullptr || ms_pHudScreen->m_Doors.m_DoorsOpen; }

void GlimsyFeInterface::SetSilhouette(bool on) {
    if (ms_pHudScreen != nullptr) {
        GlimsyHud::SendToPackage(ms_pHudScreen->m_Cards, on ? kSilhouetteOn : kSilhouetteOff);
    }
}

void GlimsyFeInterface::EnableRoundText(bool on) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.EnableRoundText(on);
    }
}

void GlimsyFeInterface::SetRoundText(u32 round, u32 rounds) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.SetRound(round, rounds);
    }
}

void GlimsyFeInterface::RollDice(GlimsyCard::CardType type, bool advanced) {
    if (ms_pHudScreen == nullptr) {
        return;
    }
    // Face 1 stands for each card type the switch does not name, so an unexpected type still gives
    // a valid side.
    u32 face = 1;
    switch (type) {
        case GlimsyCard::ePersonal:
            face = 4;
            break;
        case GlimsyCard::eFindItFirst:
            face = 2;
            break;
        case GlimsyCard::eWordMatch:
            face = 3;
            break;
        case GlimsyCard::eSoundsLike:
            face = 5;
            break;
        case GlimsyCard::eSilhouette:
            face = 6;
            break;
        default:
            break;
    }
    cFeGlimsyCannonRollDice& dice = ms_pHudScreen->m_Dice;
    // The sides' message ids are consecutive: eWordMatch is face 3 and sends kFirstSide + 2. Face
    // and die style are both sent before the cannon starts.
    GlimsyHud::SendToPackage(dice, GlimsyHud::kFirstSide + face - 1);
    GlimsyHud::SendToPackage(dice, advanced ? kAdvancedDice : kPlainDice);
    // Raised before the start message, so IsDiceRolling already answers true when the cannon
    // begins.
    dice.mbRolling = true;
    GlimsyHud::SendToPackage(dice, kStartCannon);
}

bool GlimsyFeInterface::IsDiceRolling() const { return ms_pHudScreen != nullptr && ms_pHudScreen->m_Dice.mbRolling; }

bool GlimsyFeInterface::IsNumberedDiceRolling() const {
    return ms_pHudScreen != nullptr && ms_pHudScreen->m_DiceRooster.mbRolling;
}

void GlimsyFeInterface::RollNumberedDice(u32 number) {
    // A number outside 1 to 6 would produce a message id beyond the six sides, so the roll is
    // dropped and the rolling flag stays as it was.
    if (ms_pHudScreen == nullptr || number < 1 || number > 6) {
        return;
    }
    // A separate widget from the coloured die, with its own rolling flag, which
    // IsNumberedDiceRolling reads.
    cFeGlimsyCannonRollDice& dice = ms_pHudScreen->m_DiceRooster;
    GlimsyHud::SendToPackage(dice, GlimsyHud::kFirstSide + number - 1);
    GlimsyHud::SendToPackage(dice, kNewRoll);
    dice.mbRolling = true;
    GlimsyHud::SendToPackage(dice, FEHashUpper("STARTROOSTER"));
}

void GlimsyFeInterface::ShowArrows(bool show) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->ShowArrows(show);
    }
}

void GlimsyFeInterface::ShowTimer(f32 seconds) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.ShowTimer(seconds);
    }
}

void GlimsyFeInterface::HideTimer() {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.HideTimer();
    }
}

void GlimsyFeInterface::TimerError() {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.Error();
    }
}

void GlimsyFeInterface::SetTimerTickSound(bool on) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_TurnClock.mPlaySFX = on;
    }
}

bool GlimsyFeInterface::IsTimerDisplayEnabled() const {
    return ms_pHudScreen != nullptr && ms_pHudScreen->m_TurnClock.m_bIsTimerEnabled;
}

void GlimsyFeInterface::HideLetter(u32 position) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->m_Cards.HideLetter(position);
    }
}

void GlimsyFeInterface::PositionAndPlaySmallScore(u32 points, f32 x, f32 y, f32 z) {
    if (ms_pHudScreen != nullptr) {
        ms_pHudScreen->PositionAndPlaySmallScore(points, cVector(x, y, z, 1.0f));
    }
}

void GlimsyFeInterface::PlayWinner(u32 seat, s32 cardType) {
    if (ms_pHudScreen != nullptr) {
        // The range is checked before the cast, so a number that is no card type becomes
        // eInvalidCard.
        const auto type = cardType >= 0 && cardType < GlimsyCard::eCardTypeMax ? static_cast<GlimsyCard::CardType>(cardType)
                                                                               : GlimsyCard::eInvalidCard;
        ms_pHudScreen->PlayWinner(static_cast<s32>(seat), type, Callback0<void>());
    }
}

// [SECTION] Prompts

void GlimsyFeInterface::ShowPassThePad(u32, u32 to, const Callback0<void>& done) {
    const u32 controller = ControllerOfSignedIn(to);
    if (ms_pUsePadScreen == nullptr) {
        Create(ms_pUsePadScreen, "PlayerUsePad.fng", 1u << controller);
    } else {
        // Create would keep the previous player's mask, so a prompt that is already up is handed
        // to the new controller here.
        gFEngManager.SetControlMask(ms_pUsePadScreen->GetPackage(), 1u << controller);
    }
    if (ms_pUsePadScreen == nullptr) {
        // No prompt to answer: the remote is taken at once rather than waited for for ever.
        done();
        return;
    }
    // Replaces any earlier callback; the screen holds one answer handler at a time.
    ms_pUsePadScreen->m_Callback = done;
    ms_pUsePadScreen->SetPlayer(static_cast<s32>(to), static_cast<s32>(controller));
}

void GlimsyFeInterface::HidePassThePad() { TakeDown(ms_pUsePadScreen); }

void GlimsyFeInterface::HidePlayerReady() { TakeDown(ms_pPlayerReadyScreen); }

void GlimsyFeInterface::ShowPlayerReady(GUIStringId text, u32 seatMask, const Callback0<void>& done) {
    // The listed seats' own remotes answer it; with no remote at all nobody could.
    u32 remotes = 0;
    for (u32 seat = 0; seat < kSeats; ++seat) {
        if ((seatMask & (1u << seat)) != 0) {
            // Seats sharing a remote set the same bit. With seatMask 5 and seats 0 and 2 on
            // controllers 0 and 1, the result is 3.
            remotes |= 1u << ControllerOfSignedIn(seat);
        }
    }
    Create(ms_pPlayerReadyScreen, "PlayerReady.fng", remotes);
    if (ms_pPlayerReadyScreen == nullptr) {
        return;
    }
    cFePlayerReady& screen = *ms_pPlayerReadyScreen;
    screen.m_Callback = done;
    screen.mString.SetText(text);
    s32 listed = 0;
    for (u32 seat = 0; seat < kSeats; ++seat) {
        if ((seatMask & (1u << seat)) != 0) {
            // Slots are filled without gaps: seatMask 5 puts seat 0 in slot 0 and seat 2 in slot
            // 1.
            screen.SetPlayer(listed++, static_cast<s32>(seat));
        }
    }
    if (listed > 0) {
        screen.SetNumPlayers(listed);
    }
    screen.UpdatePlayers();
}

// [SECTION] Extra time

void GlimsyFeInterface::ActivateExtraTime(u32) {
    if (ms_pHudScreen != nullptr) {
        GlimsyHud::SendToPackage(ms_pHudScreen->m_ExtraTime, kActivateExtraTime);
    }
}

GUIColour GlimsyFeInterface::ExtraTimeColour(f32 seconds) {
    // Exactly zero counts as no gain and is red.
    return seconds > 0.0f ? GUIColour{0x00, 0xC8, 0x28, 0xFF} : GUIColour{0xC8, 0x00, 0x00, 0xFF};
}

void GlimsyFeInterface::SetExtraTime(f32 seconds) {
    if (ms_pHudScreen == nullptr) {
        return;
    }
    cFeVimboExtraTime& widget = ms_pHudScreen->m_ExtraTime;
    const bool gain = seconds > 0.0f;
    const GUIColour colour = ExtraTimeColour(seconds);
    const GUIStringColour colours{colour, colour, colour};
    if (FEPackage* package = widget.GetPackage()) {
        FEngSetScriptColourCallback recolour(kPlayerColourScript, colours);
        package->ForAllObjects(recolour);
    }
    // The recolouring above is done even when the text itself cannot be changed.
    if (!widget.m_ComponentText.IsChangeable()) {
        return;
    }
    // The cast cuts towards zero and the tenths are cut too, not rounded: 7.25 gives 7 and 2, and
    // -2.5 gives -2 and 5.
    const s32 whole = static_cast<s32>(seconds);
    const S32String wholeNumber{whole, 0, 1};
    // A loss keeps its sign on the whole seconds alone.
    const f32 fraction = seconds - static_cast<f32>(whole);
    const S32String tenths{static_cast<s32>(10.0f * (fraction < 0.0f ? -fraction : fraction)), 0, 1};
    // The evaluators hold the addresses of the local wholeNumber and tenths, so this array must
    // not outlive the function.
    const GUIArgumentEvaluator arguments[3] = {
        MakeCallback(&EvaluateS32Argument, &wholeNumber),
        MakeCallback(&EvaluateLabelArgument, "$DecimalSeparator"),
        MakeCallback(&EvaluateS32Argument, &tenths),
    };
    // Only the plus is written by the format; a minus comes from the whole number itself.
    SetFEStringLabel(widget.m_ComponentText.GetFEString(), gain ? "+%1%2%3" : "%1%2%3", arguments, 3);
}
