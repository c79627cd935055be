/*
 * Turns button presses into an orderly shutdown or restart. The power callback only raises a flag;
 * CheckResetStatus acts on it and follows the reset button from press to release. A refused reset
 * stays pending for Update, and every exit passes through Quiet first.
 */
#include "framework/core/input/NGCResetButton.h"

#include <atomic>

#include "NGC/Scene.h"
#include "platform/ai.h"
#include "platform/os.h"
#include "platform/vi.h"
#include "platform/wpad.h"

bool NGCResetButton::ms_bPowerPressed = false;
bool NGCResetButton::ms_bResetDepressed = false;
bool NGCResetButton::ms_bWantsToReset = false;
std::atomic<bool> NGCResetButton::ms_bInhibitReset{false};
NGCResetButton::CanResetCallBack NGCResetButton::pCanResetCallBack = nullptr;

void NGCResetButton::Init() { OSSetPowerCallback(PowerButtonCallback); }

void NGCResetButton::PowerButtonCallback() {
    // Written from the OS event thread, read by the main loop's poll.
    std::atomic_ref<bool>(ms_bPowerPressed).store(true);
}

void NGCResetButton::Quiet() {
    AIStopDMA();
    Scene::WaitRender(true);
    // VISetBlack takes effect only after VIFlush and the next retrace, hence the second wait
    // before going on.
    VIWaitForRetrace();
    VISetBlack(TRUE);
    VIFlush();
    VIWaitForRetrace();
    // Motor commands need the running driver, so they come before WPADShutdown.
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
    }
    WPADShutdown();
}

void NGCResetButton::PowerOff() {
    Quiet();
    OSShutdownSystem();
}

void NGCResetButton::ResetSystem() {
    Quiet();
    OSRestart(0);
}

void NGCResetButton::ReturnToMenu() {
    Quiet();
    OSReturnToMenu();
}

void NGCResetButton::CheckResetStatus() {
    if (std::atomic_ref<bool>(ms_bPowerPressed).load()) {
        // The flag stays set, so each later poll tries again, and the reset button is not looked
        // at meanwhile.
        if (ms_bInhibitReset) {
            return;
        }
        if (pCanResetCallBack != nullptr && !pCanResetCallBack()) {
            return;
        }
        PowerOff();
        return;
    }
    // A press spans several polls: one sees the button down and sets this flag, later ones return
    // while it is held, and the first to find it released goes on.
    if (ms_bResetDepressed) {
        if (OSGetResetButtonState() != 0) {
            return;
        }
        if (ms_bWantsToReset) {
            return;
        }
        // Set before the two checks below, so a refusal leaves the reset pending.
        ms_bWantsToReset = true;
        if (ms_bInhibitReset) {
            return;
        }
        if (pCanResetCallBack != nullptr && !pCanResetCallBack()) {
            return;
        }
        ResetSystem();
        return;
    }
    ms_bResetDepressed = OSGetResetButtonState() != 0;
}

void NGCResetButton::Update() {
    if (ms_bWantsToReset) {
        ResetSystem();
    }
}

void NGCResetButton::ResetForTests() {
    std::atomic_ref<bool>(ms_bPowerPressed).store(false);
    ms_bResetDepressed = false;
    ms_bWantsToReset = false;
    ms_bInhibitReset = false;
    pCanResetCallBack = nullptr;
}
