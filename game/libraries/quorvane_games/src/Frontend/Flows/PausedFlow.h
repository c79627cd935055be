#pragma once
// The pause menu of a hosted game or of the game show. Begin freezes the game through the popup
// manager, stops the effects, takes the pointers over and shows the tinted background and the menu in
// the current GUI screen; from there the help menu (rules, tutorial), the options, and restart or quit
// behind a confirmation. Continue, a confirmed restart and a confirmed quit end the pause: screens gone,
// effects and pointers back, the game resumed, the completion callback called once; restart and quit
// then go on to the shell. A screen that cannot be allocated ends the pause the same way, so the game
// is never left frozen behind an empty screen. Main thread only.
#include "Common/Callback.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/Flows/GlobalOptionsFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class PausedFlow {
public:
    static constexpr u32 kRestartGroupLocked = 0x04000000;  // the group's buttons cannot be selected
    static constexpr u32 kMsgRestartOffered = 0xAAAE5C82;
    static constexpr u32 kMsgRestartLocked = 0xE16B9542;

    PausedFlow() = default;
    PausedFlow(const PausedFlow&) = delete;
    PausedFlow& operator=(const PausedFlow&) = delete;

    void Begin(QuorvaneGame game, const Callback0<>& done);
    // Nothing when no pause was begun.
    void End();
    // The menu counts as open while its completion callback is set.
    bool IsOpen() const { return !m_Callback.IsNull(); }

    void ShowPauseMenu();
    void ShowPauseHelpMenu();
    void ShowInstructions();
    void ShowTutorial();
    void ShowQuitMessage();
    void ShowRestartMessage();

    static void PauseMenuResult(PausedFlow* flow, GenericChoice choice);
    static void PauseHelpMenuResult(PausedFlow* flow, GenericChoice choice);
    static void InstructionsResult(PausedFlow* flow, GenericChoice choice);
    static void TutorialCompleteResult(PausedFlow* flow, GenericChoice choice);
    static void AreYouSureRestartResult(PausedFlow* flow, GenericChoice choice);
    static void AreYouSureQuitResult(PausedFlow* flow, GenericChoice choice);
    static void OnBack(PausedFlow* flow);

    GUIScreen m_Background{1};
    GlobalOptionsFlow m_OptionsFlow;
    Callback0<> m_Callback;
    QuorvaneGame m_Game = eINVALID;

private:
    // A screen the flow could not get: the pause ends rather than leave the game frozen behind nothing.
    bool Allocated(const void* screen);
    void ShowAreYouSure(GUIStringId title, void (*result)(PausedFlow*, GenericChoice));

    bool m_Paused = false;  // Begin paused the game; End resumes it once
};
