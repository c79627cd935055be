#pragma once
// The lift between the boot screens, the players' sign-in and the hub room. The shell enters it and
// calls Update each step until it answers true. It plays the lift's camera shot, opens and closes its
// doors, lights its button panel, runs the sign-in behind closed doors, reloads the hub when the main
// player changes and opens onto the room or hands over to the game show.
// The doors are the animated entity "liftDoors" ("Open" and "Close"); without it the lift keeps its own
// door state, which opens and closes at once and never moves, so that no wait on the doors hangs.
// Main thread only.
#include "Frontend/Flows/SignInFlow.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class PluginAnimate;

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
        e_SECONDARY_PROFILE_LOAD_START = 11,
        e_SECONDARY_PROFILE_LOAD_WAIT = 12,
        e_SECONDARY_PROFILE_LOAD_NEXT = 13,
        e_OUTRO = 14,
        e_FLOW_TO_GAMESHOW = 15,
        e_WAIT_FOR_GAMESHOW = 16,
        e_EXITING = 17,
        e_INVITE_OUTRO = 18,
    };
    static constexpr s32 kButtonLights = 11;
    static constexpr float kReloadSeconds = 1.0f;
    static constexpr float kLightSeconds = 0.4f;       // between two button lights
    static constexpr float kLightCycleSeconds = 1.0f;  // after the eleventh
    static constexpr float kShowFadeSeconds = 1.0f;
    static constexpr u32 kShowFadeColour = 0x80000000u;
    // The state's name for traces and the report.
    static const char* StateName(State state);

    // From boot: the intro first (then the profile sign-in) on the first passage; otherwise the game
    // sign-in behind closed doors.
    void Enter(bool fromBoot, bool signIn, bool changePlayersOnly);
    // True when idle or just finished.
    bool Update();
    // The boot screens are over: the hub starts loading, the screen empties, the button lights start and
    // the sign-in follows.
    void FinishedIntro();
    // Fades the screen in on the lift with its ambience and the title music.
    void ShowLift(bool withMusicFade);
    // Doors already open (or opening) only refresh the ambience and the lift's visibility.
    void OpenDoors();
    // Only open (or opening) doors close; closed or closing ones are left alone.
    void CloseDoors(bool withSound);
    bool AreDoorsOpen() const;
    bool AreDoorsTransitioning() const;
    void SetVisible(bool visible, bool includeDoors);
    // The main player changed: the hub reloads behind closed doors.
    void ReloadDPR();
    // Starts a pending profile save at once. It asks for no save of its own: a run that changed nothing
    // since the save it loaded writes nothing over it.
    void AttemptInitalSave();
    // Switches the next button light on when its time has come.
    void UpdateButtonLightVFX();
    static void SignInResult(Lift* lift, SignInFlowChoice choice);
    // The just-play screen's hand-over while this lift's sign-in runs: the chosen players replace the
    // signed-in ones as guests on their controllers, the screen goes and the lift opens onto the hub.
    static void JustPlayHandOver(Lift* lift, const JustPlayResultArgs& args);
    static void GameShowCancelledCallback(Lift* lift);

    // Tests only: as at program start, the handles released.
    void ResetForTests();
    // Tests only: the same after the entity world went away, without touching the handles' old links.
    void ForgetForTests();
    // Every handle the lift holds, for tests that release them while their entities still live.
    void VisitHandlesForTests(void (*visit)(HybridRef&));

    State mState = e_NONE;
    // The door entity "liftDoors", bound at every entry. A handle rather than its plugin: the hub's
    // reload destroys and recreates the entity, and the handle follows it.
    HybridRef mLiftDoors;
    bool mRequestOutro = false;
    bool mGoneInToGame = false;
    bool mSignInOnEnterLift = true;
    bool mChangePlayersOnly = false;
    bool mGoingToGameshow = false;
    bool mbSignInStraightToPlayerSummary = false;
    GameTimer mTimer;
    SignInFlow mSignInFlow;
    bool mbVisible = true;
    s32 mCurrentLightIndex = 0;
    GameTimer mNextLightTimer;
    HybridRef mButtonLights[kButtonLights];
    // The doors' state while there is no animated door entity.
    bool mDoorsOpen = false;

private:
    void SetState(State state);
    void EnterLiftPreamble();
    // The door entity's animation plugin; null without an animated "liftDoors".
    PluginAnimate* Doors() const;
    // The hub camera is blending: the sign-ins wait for it.
    static bool CameraBusy();
};

extern Lift gLift;
