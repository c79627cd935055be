// The wired controller library. No wired controller is ever present here.
#include <array>
#include <atomic>

#include "platform/pad.h"

namespace {

// Atomics let threads set and read these values without a lock.
struct PadState {
    std::atomic<bool> initialised{false};
    std::array<std::atomic<u32>, PAD_MAX_CONTROLLERS> motor{};
};

PadState& State() {
    static PadState state;
    return state;
}

}  // namespace

extern "C" {

s32 PADInit(void) {
    State().initialised = true;
    return TRUE;
}

// The command is only remembered, for PadMotorCommand to return; a channel out of range is
// ignored.
void PADControlMotor(s32 chan, u32 command) {
    if (chan < 0 || chan >= PAD_MAX_CONTROLLERS) {
        return;
    }
    State().motor[static_cast<std::size_t>(chan)] = command;
}

}  // extern "C"

namespace Platform {

bool PadInitialised() { return State().initialised; }

// A channel out of range reads as stopped.
u32 PadMotorCommand(s32 chan) {
    if (chan < 0 || chan >= PAD_MAX_CONTROLLERS) {
        return PAD_MOTOR_STOP;
    }
    return State().motor[static_cast<std::size_t>(chan)];
}

// Puts back the uninitialised state, motors stopped, so that PADInit is needed again before
// PadInitialised returns true.
void ResetPads() {
    State().initialised = false;
    for (auto& motor : State().motor) {
        motor = PAD_MOTOR_STOP;
    }
}

}  // namespace Platform
