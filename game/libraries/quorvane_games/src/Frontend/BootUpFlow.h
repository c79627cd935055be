#pragma once
// The boot sequence from power-on to the press-start screen: the system language matched against the
// disc's languages, the wrist-strap notice, the global data loading, the maker's and the licensor's
// brand movies and the legal movie, then the press-start screen over a background movie. Start ends
// the flow through its callback; the shell and the lift take over from there.
// The brand movies wait for three events that may come in any order: the strap notice dismissed, the
// global data loaded (the shell) and the lift's intro stream loaded (the lift). The last to arrive
// starts them, once. Developer options shorten the sequence: "nobootupflow" skips the notice and the
// movies for the legal screen, "QuickStartController" goes to the lift with that controller (then a
// message, the content-device-removed one with "DLCMemCardOption"). Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "DLC/PondroPacks.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/types.h"

// The first background movie has finished or was stopped. False at program start.
extern bool g_ifSplashMovieIsDone;
// The first background movie has ended (1). 0 at program start.
extern s32 m_flagbgloop1;

// The controller named by the "QuickStartController" option: the first character of its value as a
// digit, 0 to 3. -1 when the option is absent, carries no value or does not start with such a digit; the
// flow then treats the quick start as not asked for.
s32 QuickStartControllerOption();

class BootUpFlow : public Pondro::PondroPacksListener {
public:
    BootUpFlow() = default;
    BootUpFlow(const BootUpFlow&) = delete;
    BootUpFlow& operator=(const BootUpFlow&) = delete;

    void Begin(GUIScreen& screen, const Callback0<>& done);
    // The system language, or the first of the disc's languages when the disc does not offer it, becomes
    // the current language.
    void AutoDetectLanguage();
    void GlobalStreamLoadCompleted();
    // Starts the brand movies (or the shortcut) once the strap notice, the global data and the lift's
    // intro stream are all done.
    void CheckZephQuorvaneLegalPrerequisites();

    void FlowToWiiStrap();
    static void WiiStrapResult(BootUpFlow* flow);
    void PendingFlowToZephQuorvaneLegal();
    void FlowToZephBrandAnim();
    static void ZephBrandAnimResult(BootUpFlow* flow);
    void FlowToZephPlayBrandAnim();
    static void ZephPlayBrandAnimResult(BootUpFlow* flow);
    void FlowToQuorvaneBrandAnim();
    static void QuorvaneBrandAnimResult(BootUpFlow* flow);
    void FlowToZephLegal();
    static void movieLegalZeph(BootUpFlow* flow);
    void FlowToPressStart();
    static void movieBG1(BootUpFlow* flow);
    static void movieBG2(BootUpFlow* flow);
    static void PressStartResult(BootUpFlow* flow);
    void GoToLift();
    void FlowToZephQuorvaneLegal();
    static void LegalZephQuorvaneResult(BootUpFlow* flow);
    void FlowToSignedOut();
    static void NotSignedInResult(BootUpFlow* flow, MessageBoxChoice choice);
    void FlowToMemCardRemove();
    static void MemCardRemoveResult(BootUpFlow* flow, MessageBoxChoice choice);

    // The press-start package: by the disc's game code, or by the television system when the code is
    // neither edition's.
    static const char* GetPressStartPackage();

    GUIScreen* m_Screen = nullptr;
    // Destroyed with the flow, its screen too.
    GUIScreen m_OverlayScreen{1};
    Callback0<> m_Callback;
    bool m_isRunning = false;
    bool m_IntroStreamLoaded = false;
    bool m_PendingFlowToZephBrand = false;
    bool m_GlobalStreamLoaded = false;
    bool m_InStartScreen = false;

private:
    // The shell plays the movie; the callback runs once when it ends or is stopped.
    void PlayBootMovie(const char* name, void (*done)(BootUpFlow*));
};
