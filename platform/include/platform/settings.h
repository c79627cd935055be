#pragma once
// Host settings: every knob the platform layer reads, in one place.
// Each is read once from the environment on first use; tests may change them directly. A value that
// cannot be used leaves its setting at the default and is named by SettingsProblems(); the program
// checks that list once at start and stops with exit code 2 before anything runs.
//
//   QUORVANE_DISC        disc folder                                  default "./disc"
//   QUORVANE_NAND        internal-flash folder                        default "./nand"
//   QUORVANE_GAME_CODE   four-character disc game code                default "" (no disc id)
//   QUORVANE_LANGUAGE    console menu language, system code 0 to 9    default 1 (English)
//   QUORVANE_TV_FORMAT   ntsc | pal | eurgb60 | mpal                  default ntsc
//   QUORVANE_ASPECT      4:3 | 16:9                                   default 4:3
//   QUORVANE_PROGRESSIVE 0 | 1                                        default 0
//   QUORVANE_EURGB60     0 | 1                                        default 0
//   QUORVANE_SOUND_MODE  mono | stereo | surround                     default stereo
//   QUORVANE_FRAMES      main-loop passes before a headless run ends, 0 = no limit   default 0
//   QUORVANE_MEM1_MB     first memory arena in MB, 1 to 256           default 24
//   QUORVANE_MEM2_MB     second memory arena in MB, 52 to 1792        default 64
//   QUORVANE_WAV         WAV file that receives the audio output, "" = none          default ""
//   QUORVANE_INPUT       remote input script played by the program (platform/input_script.h)  default ""
//   QUORVANE_TRACE       0 | 1: copy every diagnostic trace line to standard error   default 0
//   QUORVANE_FAST        0 | 1: fast-forward, passes as fast as the host goes on a virtual clock
//                        (platform/fast_forward.h)                                   default 0
// The arena limits keep console addresses apart and inside 32 bits: MEM1 lies at 0x80000000 and
// MEM2 at 0x90000000, and start-up carves a 52 MB global heap out of MEM2.
#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform {

enum class TvFormat : u32 { Ntsc = 0, Pal = 1, Mpal = 2, EuRgb60 = 5 };
enum class SoundMode : u8 { Mono = 0, Stereo = 1, Surround = 2 };

constexpr u32 kMem1MinMB = 1;
constexpr u32 kMem1MaxMB = 256;
constexpr u32 kMem2MinMB = 52;
constexpr u32 kMem2MaxMB = 1792;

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
    std::string inputScript;
    bool fastForward = false;
};

// The process-wide settings, read from the environment on first call.
HostSettings& Settings();
// Re-read every setting from the environment (tests use it after setenv).
void ReloadSettings();
// One line per setting in the environment that cannot be used, naming the variable, its value and what
// it accepts, e.g. "QUORVANE_FRAMES=abc: expected a whole number of passes, 0 or more". Empty when every
// setting is usable.
std::vector<std::string> SettingsProblems();
// The two arena sizes alone, read from the environment without allocating: console memory is mapped by
// the first allocation of the program's operator new, possibly while Settings() is being built. A size
// outside its limits gives the default.
void ArenaSizes(u32& mem1Bytes, u32& mem2Bytes);

}  // namespace Platform
