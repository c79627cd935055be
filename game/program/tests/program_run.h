// Running the program as its own process from a test, and reading its report.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_picture.h"
#include "testing/temp_dir.h"

namespace ProgramTests {

struct ProgramRun {
    int exitCode = -1;
    bool signalled = false;
    std::string output;
    // The run's facts by key, from the report file every run writes (QUORVANE_REPORT_FILE); empty when the
    // run wrote none. A key the run wrote that docs/running.md does not document fails the calling test.
    std::map<std::string, std::string> keys;
};

// The value of a fact of the run, empty when the run did not report it.
std::string Key(const ProgramRun& run, const std::string& key);
bool HasKey(const ProgramRun& run, const std::string& key);
// Several facts' values at once, each followed by a space: a compact expectation for facts checked together.
std::string Keys(const ProgramRun& run, const std::vector<std::string>& keys);
// Every key that starts with `prefix`, without it, with its value ("1.type" -> "eGAME" for "streams.").
std::map<std::string, std::string> KeysUnder(const ProgramRun& run, const std::string& prefix);
// The streams asked for, from their keys, in the form the tests compare: `eDPR slot 0 "DPR" loaded`, joined
// by ", " in the order asked for; "none" without any.
std::string Streams(const ProgramRun& run);
// Whether `item` is one of the names a list fact holds (joined by ", ").
bool InList(const ProgramRun& run, const std::string& key, const std::string& item);
// A fact as a number, 0 when the run did not report it (a test that needs it there checks HasKey).
unsigned long long Number(const ProgramRun& run, const std::string& key);
// The facts of the numbered item of a group ("physics_plugins.", "streams.") whose `field` is `value`,
// by field; empty when no item has it.
std::map<std::string, std::string> ItemWhere(const ProgramRun& run, const std::string& group, const std::string& field,
                                             const std::string& value);
// The texts the current screen shows, from their keys, each quoted and joined by ", "; "none" without any.
std::string ScreenTexts(const ProgramRun& run);
// The mascot's outfit as facts: "male M_Default 1" and the twelve worn part ids, each after a space (as
// MaleOutfitIds gives them); the room theme: its number, stream name and the theme loaded, each followed by
// a space; the mascot: its state and facing, each followed by a space.
std::string Outfit(const ProgramRun& run);
std::string RoomTheme(const ProgramRun& run);
std::string Mascot(const ProgramRun& run);
// The hub's own state as facts: its subsystem, the pod wall's state, the set, the selected pod's number and
// box, the lift's state.
std::string HubState(const ProgramRun& run);

// The key=value lines of a report file, by key.
std::map<std::string, std::string> ReadReportKeys(const std::string& path);
// The keys of `keys` that the report file's documentation does not name (its table's patterns).
std::vector<std::string> UndocumentedKeys(const std::map<std::string, std::string>& keys);

// Gets the running program's pid and its output so far; answers true once it has done what it wanted.
using WhileRunning = std::function<bool(pid_t, const std::string&)>;

// The program's own path (or the test-disc tool's), as the build placed them.
std::string ProgramPath();
std::string TestDiscToolPath();

// Starts a command (the program unless told otherwise) with extra environment settings, which win over
// the caller's own QUORVANE_ settings (those are left out). Every run has a flash folder of its own
// unless the settings name one. `whileRunning` is asked every `poll` until it answers true.
ProgramRun RunProgram(const std::vector<std::string>& settings, const WhileRunning& whileRunning,
                      std::vector<std::string> command = {}, std::chrono::microseconds poll = std::chrono::milliseconds(10));

// A fast-forward run's threads take turns, one running at a time, and a turn handed to a thread on
// another CPU costs a wake-up across CPUs: held to the one CPU its harness runs on, a run uses up to a
// third less processor time for the same passes and digest. While a OneCpu is alive, RunProgram holds
// each fast-forward run (not one in a window or with several drawing threads) there, and gives it
// every CPU the test was given once it has used none for 2 s. Only the longest runs ask for it: on a
// host loaded several times over, a held run has stood still for a minute (once in some 600 runs), and
// the program itself no longer holds its threads to one CPU for that reason.
class OneCpu {
public:
    OneCpu();
    ~OneCpu();
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;
};

// Runs the program to its end in fast-forward, for the tests that need its passes but not their pace.
ProgramRun RunQuickly(std::vector<std::string> settings, std::vector<std::string> command = {});

// A fast-forward run of the to-the-hub input script over 900 passes with tracing on, the way the hub's
// tests reach it; `extra` settings come first and so win.
ProgramRun RunToTheHub(const Testing::TempDir& disc, const Testing::TempDir& nand, std::vector<std::string> extra = {});

// How most hub tests begin: the default test disc written to `disc` and run to the hub on `nand` as
// RunToTheHub runs it, into `run`. It fails, with the reason and the run's output, unless the disc was
// written and the run ended with 0 in the shell state "eDPR, movie state 0":
// ASSERT_TRUE(RunTheTestDiscToTheHub(disc, nand, run)).
::testing::AssertionResult RunTheTestDiscToTheHub(const Testing::TempDir& disc, const Testing::TempDir& nand, ProgramRun& run,
                                                  std::vector<std::string> extra = {});

// A run against a second one of the same disc and script (for a run to the hub, on a flash folder of its
// own: a save the first left would change the second's way). It fails, naming each difference, unless the
// second ended with 0 and both give one digest, not empty, and one line for each of the report's
// `prefixes` ("quorvane: ..."), or the same facts under each group of keys ("hub."):
// EXPECT_TRUE(RunsAlike(run, RunToTheHub(disc, again), {"agents.", "entities."})).
::testing::AssertionResult RunsAlike(const ProgramRun& first, const ProgramRun& second,
                                     const std::vector<std::string>& prefixes = {});

// The picture the television shows at the end of a fast-forward run of the to-the-hub input script, on
// the test disc less `withoutAssets`; `extra` settings come first and so win; `options` follow the
// program's path.
struct HubPicture : Picture {
    int exitCode = -1;
    std::string output;
    ProgramRun run;  // the whole run, with its keys
    std::map<int, Picture> earlier;  // the pictures of the earlier passes asked for
};
// The pass whose picture is taken: the to-the-hub script has left the camera on the pod wall's middle
// shot, at (0, 15, 20) looking along -z with a 50-degree field across the 4:3 picture.
constexpr int kHubPicturePass = 900;
// `earlierPasses` (each before kHubPicturePass) are pictured too, into `earlier`.
HubPicture RunToTheHubPicture(const std::set<std::string>& withoutAssets, std::vector<std::string> extra = {},
                              const std::vector<std::string>& options = {}, const std::vector<int>& earlierPasses = {});

// The line of the report that starts with `prefix`, without the prefix; empty when there is none.
std::string ReportLine(const std::string& output, const std::string& prefix);

// Every line from the offset `from` on (where a line starts) that starts with the prefix, without it, in order.
std::vector<std::string> TracedLines(const std::string& output, const std::string& prefix, std::size_t from = 0);

// The changes traced as "<prefix><old> -> <new>" (the new value up to a space) from `from` on, each as
// "<old>><new> ": "8>10 10>9 ".
std::string TracedChanges(const std::string& output, const std::string& prefix, std::size_t from = 0);

// The code objects of the screens entered from `from` on, each followed by a space.
std::string EnteredScreens(const std::string& output, std::size_t from = 0);

// The report's hub line in its parts: the hub's own state (up to the first "; "), and the part that
// starts with `label` ("mascot ", "outfit ") up to the next "; " (the outfit, which names the room theme
// after it, to the line's end); empty when there is no such part.
std::string HubState(const std::string& output);
std::string HubPart(const std::string& output, const std::string& label);

// The twelve part ids of a male outfit as the hub line gives them (" %08x" each): the default theme's
// parts but for the part types `changed` gives another theme.
std::string MaleOutfitIds(const std::map<std::uint32_t, std::string>& changed = {});

// The run's counts of the text and screen passes drawn; a run that reported none fails the calling test
// and reads as all zero.
struct ScreenPasses {
    unsigned long long fontQuads = 0, fades = 0, bloomComposites = 0, rayLayers = 0, depthOfField = 0, motionBlur = 0;
};
ScreenPasses ReadScreenPasses(const ProgramRun& run);

// The n-th play of a hosted game that ended (from 1), from its keys, in one line the tests compare:
// "Torrel: mode 0, seats L L - -, scores 1 0 0 0, result seat 0 won, play steps 812"; empty without one.
std::string PlayOf(const ProgramRun& run, int n = 1);

// The fast-forward run's digest from the report, empty when the run did not print one.
std::string RunDigest(const std::string& output);

// A whole game played through the program: a fast-forward run with tracing of the disc, on a flash folder
// of its own, driven by the input script whose first line "# passes N" gives the run's length. The run,
// its first play's facts (PlayOf) and its digest; a script without that first
// line fails the calling test and runs nothing.
struct GameRun {
    ProgramRun run;
    std::string game;
    std::string digest;
};
GameRun RunGameScript(const Testing::TempDir& disc, const std::string& script, std::vector<std::string> extra = {});

}  // namespace ProgramTests
