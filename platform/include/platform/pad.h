#pragma once
// The wired controller library. No wired controller is ever plugged in on this host: the calls keep
// their state so that callers (start-up, the disc-error screen) behave as on the console.
#include "platform/types.h"

extern "C" {

enum : u32 {
    PAD_MOTOR_STOP = 0,
    PAD_MOTOR_RUMBLE = 1,
    PAD_MOTOR_STOP_HARD = 2,
};

constexpr s32 PAD_MAX_CONTROLLERS = 4;

// Answers true once the library is set up.
s32 PADInit(void);
void PADControlMotor(s32 chan, u32 command);

}  // extern "C"

namespace Platform {
bool PadInitialised();
// The last motor command given to a wired controller.
u32 PadMotorCommand(s32 chan);
// Tests only.
void ResetPads();
}  // namespace Platform
