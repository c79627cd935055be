#pragma once
// The program: start-up from the host's entry to the main loop, and the loop itself.
//  - The host's runtime replaces the console's start code: data is initialised and static objects are
//    built before QuorvaneMain runs; the runtime glue's static objects are built first thing in it.
//  - Start-up order: reset and power buttons, command line, disc and video mode, archive buffer,
//    system set-up, the framework's first half, the streamed-asset system, pads and the disc-error
//    thread, one start-screen frame, the framework's second half (runtime and game services), screen on.
//  - The loop runs one main-loop poll per pass, paced by the television's retrace, and checks the reset
//    and power buttons. The power button (SIGINT/SIGTERM) or the frame budget of the host settings
//    (QUORVANE_FRAMES passes) ends it through the system's own shut-down; the program then reports
//    what it did on standard output. With QUORVANE_FAST the passes run on the virtual clock instead,
//    as fast as the host goes, each ending once its work is done (platform/fast_forward.h).
// Main thread only.
#include <string>
#include <vector>

#include "NGC/Screen.h"
#include "SAS/SAS.h"
#include "input/InputRecords.h"
#include "platform/dvd.h"
#include "platform/os.h"
#include "platform/types.h"

namespace Quorvane {

struct VidModeInfo {
    u32 screenWidth;
    u32 screenHeight;
    Screen::eTvSystemType tvMode;
};

// [0] 640 x 512 PAL, [1] 640 x 448 NTSC.
extern const VidModeInfo s_VideoModeInfos[2];
// Disc game codes compared with the first four bytes of the disc identity.
extern const char g_ProductCode_EU1[5];
extern const char g_ProductCode_EU2[5];
extern const char g_ProductCode_US[5];
extern const char g_ProductCode_JP[5];
// The buffer of the packed-archive file system, or null.
extern void* sBigVFSBuffer;

// The two European codes select the PAL mode; any other code, or no disc identity, the NTSC mode.
const VidModeInfo& ChooseVideoMode(const DVDDiskID* disc);

// The streamed-asset system's start-up arguments.
struct SasArguments {
    unsigned flags = 0;
    Location location = Location_Host;
    DiscType discType = DiscType_Unknown;
};
// From the "discdata" and "bigvfs" options and whether "Frontend_Data/data.big" lies on the disc.
SasArguments ChooseSasArguments(bool discDataOption, bool bigVfsOption, bool archiveOnDisc);

// What start-up found and did.
struct BootReport {
    std::string discRoot;
    // Why the disc folder cannot be used ("was not found", "cannot be read: ..."); empty when it can.
    std::string discProblem;
    bool testDisc = false;  // the folder is the test disc the project writes (it carries its marker)
    std::string gameCode;  // empty without a disc identity
    VidModeInfo videoMode{};
    SasArguments sas;
    bool archiveOnDisc = false;
    std::string archiveProblem;  // why Frontend_Data/data.big cannot be read; empty when it can
    std::string options;  // the command line after the program's name, as given
    // Interrupted writes' leftovers the flash's start removed (paths in the flash): later starts of the
    // flash by the game find none, so start-up keeps them for the report.
    std::vector<std::string> flashLeftoversRemoved;
};

// What the input manager saw of each remote in its party-game record: per input, the logic steps on
// which it was pressed and those on which it was released.
struct InputTally {
    u32 pressed[4][eQuorvaneInputMax] = {};
    u32 released[4][eQuorvaneInputMax] = {};
};

// How the loop ended.
struct LoopReport {
    u32 passes = 0;
    u32 logicSteps = 0;
    u32 submittedFrames = 0;  // frames built and handed to the graphics layer
    u32 shownFrames = 0;      // frames whose display copy the GPU finished
    u32 gpuDrawDones = 0;     // draw-done commands the simulated GPU read
    u32 gpuDisplayLists = 0;  // display lists (the frames' drawn records) the simulated GPU called
    bool scriptedInput = false;  // an input script or a window drove the remotes: the inputs are tallied
    InputTally input;
    std::vector<s32> shellStates;  // the party-game shell's loop states, each once when entered
    bool fastForward = false;  // passes on the virtual clock (QUORVANE_FAST)
    u64 digest = 0;            // of the game's state after every pass
    double seconds = 0;        // host time the loop took
    u32 retraces = 0;          // television retraces raised while the loop made its passes
    bool budgetReached = false;
    // Passes run after the end was asked for while a save held the reset button back; whether the
    // bound on them was reached with the save still writing.
    u32 saveWaitPasses = 0;
    bool saveWaitBoundHit = false;
    bool exitRequested = false;
    Platform::SystemExitRequest exitRequest{};
};

// Start-up, steps before the loop (the exit requests of the system are held for the loop from here on).
// Installs the game's hooks into the libraries below it: the framework's start-up and main loop (runtime
// set-up, game services) and the disc-error handler (what freezing the game means). Boot does it first.
void InstallGameHooks();

// The settings checked before anything runs, and the remote input script they name loaded into the
// program's remote source: one line per problem ("QUORVANE_FRAMES=abc: expected ..."). The program
// prints them and stops with exit code 2 when there is any.
std::vector<std::string> CheckStartSettings();
// Plays the loaded input script from the next main-loop pass on; nothing without one.
void InstallInputScript();

BootReport Boot(int argc, char** argv);
// The run digest after one more pass: FNV-1a over the game's state after the pass, in order: the counts
// of logic steps and frames, the shell's and the game flow's states, each stream with its slot and
// state, the entities alive, the physics, both random-number seeds, the running game's own state hash
// (when it installed one) and the inputs the input manager read. Two runs with the same digest went
// through the same states on every pass.
u64 FoldPass(u64 digest);
// The loop; `budget` passes at most (0: until the system asks to end). With an input script it tallies
// what the input manager saw after each logic step.
LoopReport RunLoop(u32 budget);
// The report lines printed at the end.
std::string DescribeRun(const BootReport& boot, const LoopReport& loop);
// The same report with its facts keyed, for the report file.
class ReportFacts;
ReportFacts DescribeRunFacts(const BootReport& boot, const LoopReport& loop);
// The whole program: never returns; the process ends through the system's exit. `optionProblems` are
// the program's refusals of its command line, printed with those of the settings before start-up.
[[noreturn]] void QuorvaneMain(int argc, char** argv, const std::vector<std::string>& optionProblems = {});

// Tests only: forgets a pending exit request and the archive buffer.
void ProgramResetForTests();

}  // namespace Quorvane
