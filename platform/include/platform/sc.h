#pragma once
// The console's system configuration, read from the host settings (platform/settings.h).
#include "platform/types.h"

constexpr s32 SC_STATUS_READY = 0;
constexpr s32 SC_STATUS_BUSY = 1;

constexpr u8 SC_LANG_JAPANESE = 0;
constexpr u8 SC_LANG_ENGLISH = 1;
constexpr u8 SC_LANG_GERMAN = 2;
constexpr u8 SC_LANG_FRENCH = 3;
constexpr u8 SC_LANG_SPANISH = 4;
constexpr u8 SC_LANG_ITALIAN = 5;
constexpr u8 SC_LANG_DUTCH = 6;
constexpr u8 SC_LANG_SIMP_CHINESE = 7;
constexpr u8 SC_LANG_TRAD_CHINESE = 8;
constexpr u8 SC_LANG_KOREAN = 9;

constexpr u8 SC_ASPECT_RATIO_4x3 = 0;
constexpr u8 SC_ASPECT_RATIO_16x9 = 1;

constexpr u8 SC_PROGRESSIVE_MODE_OFF = 0;
constexpr u8 SC_PROGRESSIVE_MODE_ON = 1;

constexpr u8 SC_EURGB60_MODE_OFF = 0;
constexpr u8 SC_EURGB60_MODE_ON = 1;

constexpr u8 SC_SOUND_MODE_MONO = 0;
constexpr u8 SC_SOUND_MODE_STEREO = 1;
constexpr u8 SC_SOUND_MODE_SURROUND = 2;

extern "C" {

void SCInit();
// SC_STATUS_BUSY until SCInit has run, then SC_STATUS_READY.
s32 SCCheckStatus();
u8 SCGetLanguage();
u8 SCGetAspectRatio();
u8 SCGetProgressiveMode();
u8 SCGetEuRgb60Mode();
u8 SCGetSoundMode();

}  // extern "C"

namespace Platform {
// Tests only: back to the state before SCInit.
void SCReset();
}  // namespace Platform
