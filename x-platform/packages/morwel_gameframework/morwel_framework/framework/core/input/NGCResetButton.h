#pragma once
// Ends the program when the power or reset button is used, and performs the HOME menu's exits.
// - The power button arrives through the OS power callback; the reset button is polled by CheckResetStatus.
// - A reset happens when the button is let go, not when it is pressed; power takes precedence over reset.
// - InhibitReset holds both back (saving, disc-error screen); a reset released meanwhile waits for Update.
// - Every exit first quiets the machine: audio DMA stopped, GPU finished, screen black, the four remote
//   motors off and the remote driver shut down. The exits do not return on the console.
// - PowerButtonCallback runs in the OS callback context and only sets a flag; the rest runs on the main
//   thread, or on the disc-error thread while the main thread is frozen.

#include <atomic>

class NGCResetButton {
public:
    using CanResetCallBack = bool (*)();

    // Installs PowerButtonCallback as the OS power callback.
    static void Init();
    static void PowerButtonCallback();
    static void InhibitReset(bool inhibit) { ms_bInhibitReset = inhibit; }
    // The poll: once per main-loop pass, and while the disc-error message shows.
    static void CheckResetStatus();
    // Performs a pending reset.
    static void Update();
    static void ResetSystem();
    static void ReturnToMenu();

    // Tests only: every flag clear and no veto.
    static void ResetForTests();

    static bool ms_bPowerPressed;     // never cleared: the program ends
    static bool ms_bResetDepressed;   // the reset button was seen held
    static bool ms_bWantsToReset;     // a reset is pending
    static std::atomic<bool> ms_bInhibitReset;  // power-off and reset are held back; read by the disc-error thread
    static CanResetCallBack pCanResetCallBack;  // optional veto; none is installed in this system

private:
    static void Quiet();
    static void PowerOff();
};
