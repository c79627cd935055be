#pragma once
// The lift between the boot screens, the players' sign-in and the hub room. The shell enters it and
// calls Update each step until it answers true. The lift's doors are a state here (its door and
// button-light entities are not driven): they open onto a loaded hub and close behind the sign-in.
// Main thread only.
#include "Frontend/Flows/SignInFlow.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class Lift {
public:
    Lift() = default;
    Lift(const Lift&) = delete;
    Lift& operator=(const Lift&) = delete;
    ~Lift();

    enum State : s32 {
        e_NONE = 0,
        e_PROFILE_SIGN_IN = 1,
        e_LOAD_INTRO = 2,
        e_LOADING_INTRO = 3,
        e_INTRO = 4,
        e_START_GAME_SIGN_IN = 5,
        e_GAME_SIGN_IN_CLOSE_DOORS = 6,
        e_GAME_SIGN_IN = 7,
        e_RELOAD_DPR_CLOSE_DOORS = 8,
        e_RELOAD_DPR_LOADING = 9,
        e_GAMEPOD_ENUMERATING = 10,
        e_OUTRO = 14,
        e_FLOW_TO_GAMESHOW = 15,
        e_WAIT_FOR_GAMESHOW = 16,
        e_EXITING = 17,
    };
    static constexpr float kReloadSeconds = 1.0f;

    // From boot: the intro first (then the profile sign-in) on the first passage; otherwise the game
    // sign-in behind closed doors.
    void Enter(bool fromBoot, bool signIn, bool changePlayersOnly);
    // True when idle or just finished.
    bool Update();
    // The boot screens are over: the hub starts loading and the sign-in follows.
    void FinishedIntro();
    void ShowLift(bool withMusicFade);
    void OpenDoors();
    // Only open (or opening) doors close.
    void CloseDoors(bool withSound);
    bool AreDoorsOpen() const { return mDoorsOpen; }
    void SetVisible(bool visible, bool includeDoors);
    // The main player changed: the hub reloads behind closed doors.
    void ReloadDPR();
    static void SignInResult(Lift* lift, SignInFlowChoice choice);
    // The just-play screen's hand-over while this lift's sign-in runs: the chosen players replace the
    // signed-in ones as guests on their controllers, the screen goes and the lift opens onto the hub.
    static void JustPlayHandOver(Lift* lift, const JustPlayResultArgs& args);
    static void GameShowCancelledCallback(Lift* lift);

    State mState = e_NONE;
    bool mRequestOutro = false;
    bool mGoneInToGame = false;
    bool mSignInOnEnterLift = true;
    bool mChangePlayersOnly = false;
    bool mGoingToGameshow = false;
    bool mbSignInStraightToPlayerSummary = false;
    bool mbVisible = true;
    bool mDoorsOpen = false;
    bool mDoorsVisible = true;
    GameTimer mTimer;
    SignInFlow mSignInFlow;

private:
    void EnterLiftPreamble();
    // The hub camera is blending: the sign-in waits for it.
    static bool CameraBusy();
};

extern Lift gLift;
