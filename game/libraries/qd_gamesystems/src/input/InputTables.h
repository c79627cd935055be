#pragma once
// The input manager's game-input flag tables and preset tables (formats in ControlMapper/ControlMapper.h).
// Each flag table has one byte per game input of its mapper, then the byte 0xFF.
#include "platform/types.h"

constexpr u16 kQuorvaneGameInputs = 21;
constexpr u16 kMenuGameInputs = 18;
constexpr u16 kGameGameInputs = 43;
constexpr u16 kDebugCamGameInputs = 50;

extern const u8 sQuorvaneInputs[kQuorvaneGameInputs + 1];
extern const u8 sMenuInputs[kMenuGameInputs + 1];
extern const u8 sGameInputs[kGameGameInputs + 1];
extern const u8 sDebugCamInputs[kDebugCamGameInputs + 1];

extern const u32 sQuorvanePresets[16];
extern const u32 sMenuPresets[17];
extern const u32 sGamePresets[18];
extern const u32 sDebugCamPresets[21];
