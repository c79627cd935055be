#pragma once
// Host settings: every knob the platform layer reads, in one place.
// Each is read once from the environment on first use; tests may change them directly. A value that
// cannot be used leaves its setting at the default and is named by SettingsProblems(); the program
// checks that list once at start and stops with exit code 2 before anything runs. So does a QUORVANE_
// name that is not a setting (a misspelling would otherwise pass unseen) and an empty value.
// The settings, their values and defaults are listed once, in kSettings (settings.cpp): a new setting
// adds its row there and its reader in ReadEnvironment. The program's --help prints that table, and
// a program test holds the README's table to it.
// The arena limits keep console addresses apart and inside 32 bits: MEM1 lies at 0x80000000 and
// MEM2 at 0x90000000, and start-up carves a 52 MB global heap out of MEM2.
#include <span>
#include <string>
#include <string_view>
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
    std::string reportFile;  // QUORVANE_REPORT_FILE: every fact of the run's report as key=value lines; empty for none
    std::string inputScript;
    bool fullReport = false;  // QUORVANE_REPORT=full or QUORVANE_TRACE=1: the lists every run of one build repeats too
    bool fastForward = false;
    u32 settleLimitMs = 5000;  // QUORVANE_SETTLE_MS: processor time a fast-forward pass waits to settle
    std::string screenshotFolder;
    u32 screenshotEvery = 60;             // 0 when a list is given
    std::vector<u32> screenshotPassList;  // ascending
    bool drawEveryFrame = false;          // with screenshots, draw the frames no chosen pass shows too
    bool window = false;                  // a window to play in (platform/host_window.h)
    std::string windowEvents;             // QUORVANE_WINDOW_EVENTS: host events the window plays (platform/window_events.h)
    bool recordFrames = false;            // with screenshots, the GPU commands of the shown frame beside each
    u32 rasterThreads = 1;                // host threads drawing pictures (platform/gx_device.h)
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

// One known setting: its variable, the values it takes, its default and what it does.
struct SettingInfo {
    const char* name;
    const char* values;
    const char* fallback;
    const char* meaning;
};
// Every setting the program knows, in the order --help lists them.
std::span<const SettingInfo> KnownSettings();
// The names of the environment that SettingsProblems checks: every variable whose name starts with
// QUORVANE_, in any letter case.
bool IsSettingName(std::string_view name);
// The known names closest to a mistyped `name` (letter case ignored, at most two edits away), joined as
// "A" or "A or B"; empty when none is close.
std::string SuggestName(std::string_view name, const std::vector<std::string_view>& known);

}  // namespace Platform
