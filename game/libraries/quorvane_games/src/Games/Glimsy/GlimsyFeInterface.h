#pragma once
// What the picture-search game asks of its heads-up display. The display is not built yet: every call
// is skipped as it is when the display's screen does not exist, except that the set-up is remembered
// and the doors open and close at once (open until first closed). Main thread only.
#include "platform/types.h"

class GlimsyOptions;
class GlimsyGame;

class GlimsyFeInterface {
public:
    void PostLoadInit(u32 /*players*/, const GlimsyOptions& /*options*/) { mbPostLoadInitDone = true; }
    void DeInit() { mbPostLoadInitDone = false; }
    bool IsPostLoadInitDone() const { return mbPostLoadInitDone; }
    // Routes the display's pad input to the seat's controller.
    void Update(u32 /*seat*/, s32 /*controller*/) {}
    void OnOutro() {}
    void OpenDoors() { mbDoorsOpen = true; }
    void CloseDoors() { mbDoorsOpen = false; }
    bool AreDoorsOpen() const { return mbDoorsOpen; }
    void SetPlayerScore(u32 /*seat*/, u32 /*score*/) {}
    void SetPlayerCards(u32 /*seat*/, const void* /*cards*/) {}
    void SetPanelEnabled(u32 /*seat*/, bool /*enabled*/) {}
    void SetPlayerLives(u32 /*seat*/, s32 /*lives*/) {}
    void SetPlayerHightlight(u32 /*seat*/, bool /*on*/) {}
    void SetPlayersVisible(bool /*visible*/) {}
    void ShowLives(bool /*show*/) {}
    void SetScoreVisible(u32 /*seat*/, bool /*visible*/) {}
    void ShowArrows(bool /*show*/) {}
    void ShowTimer(f32 /*seconds*/) {}
    void HideTimer() {}
    void TimerError() {}
    void SetTimerTickSound(bool /*on*/) {}
    bool IsTimerDisplayEnabled() const { return false; }
    void HideLetter(u32 /*position*/) {}
    void PositionAndPlaySmallScore(u32 /*points*/, f32 /*x*/, f32 /*y*/, f32 /*z*/) {}
    void PlayWinner(u32 /*seat*/, s32 /*cardType*/) {}
    void ShowPassThePad(u32 /*from*/, u32 /*to*/, void (*/*confirmed*/)(GlimsyGame*), GlimsyGame* /*game*/) {}
    void HidePassThePad() {}

    // Whether the display's screen exists; every display call above is skipped without it.
    static bool HasHud() { return false; }

private:
    bool mbPostLoadInitDone = false;
    bool mbDoorsOpen = true;
};
