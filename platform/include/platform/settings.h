#pragma once
// Host settings: every knob the platform layer reads, in one place.
// Each is read once from the environment on first use; tests may change them directly.
//
//   QUORVANE_DISC        disc folder                        default "./disc"
//   QUORVANE_NAND        internal-flash folder              default "./nand"
//   QUORVANE_GAME_CODE   four-letter disc game code         default "" (no disc id)
//   QUORVANE_LANGUAGE    console menu language (SC code 0..9) default 1 (English)
//   QUORVANE_TV_FORMAT   ntsc | pal | eurgb60 | mpal        default ntsc
//   QUORVANE_ASPECT      4:3 | 16:9                         default 4:3
//   QUORVANE_PROGRESSIVE 0 | 1                              default 0
//   QUORVANE_EURGB60     0 | 1                              default 0
//   QUORVANE_SOUND_MODE  mono | stereo | surround           default stereo
//   QUORVANE_FRAMES      main-loop passes before a headless run ends, 0 = no limit  default 0
//   QUORVANE_MEM1_MB     size of the first memory arena in MB   default 24
//   QUORVANE_MEM2_MB     size of the second memory arena in MB  default 64
//   QUORVANE_WAV         WAV file that receives the audio output, "" = none  default ""
#include <string>

#include "platform/types.h"

namespace Platform {

enum class TvFormat : u32 { Ntsc = 0, Pal = 1, Mpal = 2, EuRgb60 = 5 };
enum class SoundMode : u8 { Mono = 0, Stereo = 1, Surround = 2 };

struct HostSettings {
    std::string discRoot = "./disc";
    std::string nandRoot = "./nand";
    std::string gameCode;
    u8 language = 1;
    TvFormat tvFormat = TvFormat::Ntsc;
    bool wideScreen = false;
    bool progressive = false;
    bool euRgb60 = false;
    SoundMode soundMode = SoundMode::Stereo;
    u32 frameBudget = 0;
    u32 mem1Bytes = 24u << 20;
    u32 mem2Bytes = 64u << 20;
    std::string wavOutput;
};

// The process-wide settings, read from the environment on first call.
HostSettings& Settings();
// Re-read every setting from the environment (tests use it after setenv).
void ReloadSettings();
// The two arena sizes alone, read from the environment without allocating: console memory is mapped by
// the first allocation of the program's operator new, possibly while Settings() is being built.
void ArenaSizes(u32& mem1Bytes, u32& mem2Bytes);

}  // namespace Platform
