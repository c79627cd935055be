#pragma once
// The one road from the picture-search game to its screens. The screens are class-wide, each null
// while it is not up: the HUD and the bid screen from the intro's post-load set-up, the memory-match
// screen from the first memory-match card, the use-this-controller screen from ShowPassThePad to
// HidePassThePad, the player-ready screen from ShowPlayerReady to the outro. Every call is skipped while
// its screen does not exist (AreDoorsOpen then answers true), so the rules run without a HUD. A screen
// whose package is not on the disc is not kept. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Games/Glimsy/GlimsyCard.h"
#include "platform/types.h"

class GlimsyOptions;
class cFeGlimsyHud_Base;
class cFeGlimsyBidScreen;
class cFeGlimsyMemoryMatchScreen;
class cFePlayerUsePad;
class cFePlayerReady;

class GlimsyFeInterface {
public:
    // [SECTION] Set-up and take-down
    void PostLoadInit(u32 players, const GlimsyOptions& options);
    bool IsPostLoadInitDone() const { return ms_pHudScreen != nullptr; }
    void EnterMemoryMatchScreen();
    void OnOutro();
    void PopPackages();
    void DeInit();
    // The HUD's clocks step; only the controller's buttons reach the HUD.
    void Update(u32 seat, s32 controller);

    // [SECTION] Players
    void SetPlayerScore(u32 seat, u32 score);
    // The seat's panel shows the types with the seat's card count; null empties it.
    void SetPlayerCards(u32 seat, const GlimsyCard::CardType* types);
    static void ShowWinnerCallback(const GlimsyFeInterface* hud);
    void SetPlayerHightlight(u32 seat, bool on);
    void SetPlayerLives(u32 seat, s32 lives);
    void SetPlayerEnabled(u32 seat, bool on);
    void ShowLives(bool show);
    void SetPlayersVisible(bool visible);
    void SetScoreVisible(u32 seat, bool visible);

    // [SECTION] Board, card and clock
    void CloseDoors();
    void OpenDoors();
    bool AreDoorsOpen() const;
    void SetSilhouette(bool on);
    void EnableRoundText(bool on);
    void SetRoundText(u32 round, u32 rounds);
    // The coloured die's face for the card type, the advanced or plain die, then the cannon.
    void RollDice(GlimsyCard::CardType type, bool advanced);
    // Whether a die of the HUD is still rolling (false without a HUD).
    bool IsDiceRolling() const;
    bool IsNumberedDiceRolling() const;
    // Starts the numbered die on the rolled number (1 to 6).
    void RollNumberedDice(u32 number);
    void ShowArrows(bool show);
    void ShowTimer(f32 seconds);
    void HideTimer();
    void TimerError();
    void SetTimerTickSound(bool on);
    bool IsTimerDisplayEnabled() const;
    void HideLetter(u32 position);
    void PositionAndPlaySmallScore(u32 points, f32 x, f32 y, f32 z);
    // A negative type plays the banner alone.
    void PlayWinner(u32 seat, s32 cardType);

    // [SECTION] Prompts
    // Without a screen to show, `done` runs at once.
    void ShowPassThePad(u32 from, u32 to, const Callback0<void>& done);
    void HidePassThePad();
    void ShowPlayerReady(GUIStringId text, u32 seatMask, const Callback0<void>& done);
    void HidePlayerReady();

    // [SECTION] Extra time
    void ActivateExtraTime(u32);
    // Green "+s.d" for a gain, red "s.d" otherwise.
    void SetExtraTime(f32 seconds);
    static GUIColour ExtraTimeColour(f32 seconds);

    // Whether the HUD's screen exists.
    static bool HasHud() { return ms_pHudScreen != nullptr; }

    static inline cFeGlimsyHud_Base* ms_pHudScreen = nullptr;
    static inline cFeGlimsyBidScreen* ms_pBidScreen = nullptr;
    static inline cFeGlimsyMemoryMatchScreen* ms_pMemoryMatchScreen = nullptr;
    static inline cFePlayerUsePad* ms_pUsePadScreen = nullptr;
    static inline cFePlayerReady* ms_pPlayerReadyScreen = nullptr;
};
