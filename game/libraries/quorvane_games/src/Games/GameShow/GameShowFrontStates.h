#pragma once
// The show's opening states: waiting to start; the introduction (the mascot's opening, every player's
// close-up 3 s apart, the mascot's reaction and its introduction of the wheel, left half-way through);
// and playing, which after each round's results decides the next spin, a finished sector's award, a
// tie-break or the end game.
#include "Common/Callback.h"
#include "Games/GameShow/GameShowState.h"

class cFeGameShowMessageScreen;

class WaitingToStartState : public GameShowState {};

class IntroducingGameShowState : public GameShowState {
public:
    enum eSubState : s32 {
        eSS_WaitingForOpeningAnimationToFinish = 0,
        eSS_KrumpleIntroducingPlayers = 1,
        eSS_PlayersPlayingIntroAnims = 2,
        eSS_KrumpleReactingToPlayers = 3,
        eSS_WaitingForPlayersToMoveToStart = 4,
        eSS_KrumpleIntroducingWheel = 5,
        eSS_Finished = 6,
    };
    static constexpr f32 INITIAL_INTRO_DELAY = 0.1f;
    static constexpr f32 INTRO_DELAY = 3.0f;

    void Enter(GameShowGame* stage) override;
    void Update(GameShowGame* stage) override;
    void Exit(GameShowGame* stage) override;
    bool IsIntroducingPlayers() const { return mSubState > eSS_WaitingForOpeningAnimationToFinish; }
    static void KrumpleIntroAnimationComplete(GameShowGame* stage);
    static void AnnounceKrumpleCallback(GameShowGame* stage);
    static void TriggerStairsCallback(GameShowGame* stage);
    static void WatingOnKrumpleEventCallback(IntroducingGameShowState* self);
    static void TurnOffTunnelEffect();

    eSubState mSubState = eSS_WaitingForOpeningAnimationToFinish;
    s32 mPlayerBeingIntroducedIdx = 0;
    bool mbWaitingForKrumpleIntroAnimToFinish = false;
    bool mWaitingForKrumpleEvent = false;

private:
    void UpdateOpening(GameShowGame* stage);
    void UpdateIntroductions(GameShowGame* stage);
};

class PlayingGameShowState : public GameShowState {
public:
    void Enter(GameShowGame*) override {
        mpMsgScreen = nullptr;
        mbShowingHighShotBeforeEndGame = false;
    }
    void Update(GameShowGame* stage) override;
    static void TieBreakerMessageScreenResult(GameShowGame* stage);
    static void EndGameMessageScreenResult(GameShowGame* stage);

    cFeGameShowMessageScreen* mpMsgScreen = nullptr;
    bool mbShowingHighShotBeforeEndGame = false;

private:
    void ShowMessageScreen(GameShowGame* stage, const char* label, void (*result)(GameShowGame*));
};
