/*
 * Starts the program as a child process, watches it until it ends or hangs, and turns what it
 * wrote into values a test can compare. The spawning, reading and reaping sit in RunProgram;
 * RunQuickly adds the fast-forward setting to it, and the hub, picture and game-script runs go
 * through RunQuickly. Results come back by two ways: stdout and stderr joined into one text, and
 * key=value facts read from the run's report file into a map. One family of accessors looks facts
 * up in that map, the other searches the text for report and trace lines. Helpers append their own
 * settings after the caller's, so a caller's setting takes precedence. The state shared between
 * runs is the counter that OneCpu objects raise and lower.
 */
#include "program_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "testing/asset_file_writer.h"
#include "testing/krp_wardrobe_writer.h"
#include "testing/test_disc.h"

// POSIX leaves this declaration to the program; RunProgram copies the parent's environment from
// it.
extern char** environ;

namespace ProgramTests {

namespace {

// A run counts as hung by the processor time it uses, which grows far less with how busy the host is than
// its host time does: a screenshot run to the hub uses about half a minute of one core, yet took up to
// 245 s of host time beside full builds and a full test run. Yet it grows some (switching the program's
// threads costs more on a busy host): the longest run, 160,000 passes at the hub, used 160 s on a quiet
// host and over 200 s beside three builds. It is caught in a loop once it has used
// kProcessorLimit (a sanitizer makes the program several times slower: under AddressSanitizer the
// longest run used 525-550 s on a slowed host and over 600 s beside builds), and stuck once it has used none
// for kStillLimit: a running program uses some on every retrace, and even a loaded host gives a runnable
// process its share within seconds.
#if defined(QUORVANE_SANITIZE) || defined(QUORVANE_TSAN)
constexpr std::chrono::seconds kProcessorLimit{1200};
#else
constexpr std::chrono::seconds kProcessorLimit{400};
#endif
constexpr std::chrono::seconds kStillLimit{60};
// A run held to one CPU that has used none for this long is given every CPU: its one CPU is busy with
// other work, while a running fast-forward run uses some on every pass.
constexpr std::chrono::seconds kHeldStillLimit{2};

// A count rather than a flag, so that scopes may overlap: with two OneCpu objects alive, the end
// of one leaves 1 and later runs are still held.
std::atomic<int> gOneCpu{0};

// Whether a run with these settings is held to one CPU: fast-forward, not in a window, one drawing
// thread, and a test asking for it.
bool HeldToOneCpu(const std::vector<std::string>& settings) {
    bool fast = false;
    for (const std::string& setting : settings) {
        fast = fast || setting == "QUORVANE_FAST=1";
        // A setting that rules the hold out returns at once, wherever it stands in the list, while
        // the fast-forward one is only noted until the whole list has been seen. No thread setting
        // at all does not rule it out; QUORVANE_RASTER_THREADS=4 does.
        if (setting == "QUORVANE_WINDOW=1" ||
            (setting.rfind("QUORVANE_RASTER_THREADS=", 0) == 0 && setting != "QUORVANE_RASTER_THREADS=1")) {
            return false;
        }
    }
    return fast && gOneCpu.load() != 0;
}

// Every thread of the process may use `cpus`. Threads started meanwhile take their starter's mask, so a
// second walk catches any the first walk missed.
void GiveEveryCpu(pid_t pid, const cpu_set_t& cpus) {
    for (int walk = 0; walk < 2; ++walk) {
        std::error_code error;
        // With the error_code argument, a task folder that cannot be opened gives an empty walk
        // instead of an exception, as when the process has already gone.
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            const pid_t tid = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
            // The entries are named by thread id, and sched_setaffinity changes one thread at a
            // time, so the process id alone would widen only the main thread. The result is
            // ignored because a thread may end during the walk.
            sched_setaffinity(tid, sizeof cpus, &cpus);
        }
    }
}

// The processor time the process has used so far, all its threads together; negative once it cannot
// be read.
std::chrono::duration<double> ProcessorTime(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name, in parentheses, may hold spaces: the fields are counted after it, from the
    // state (field 3) to the system time (field 15).
    const std::size_t name = stat.rfind(')');
    // If the file could not be read there is no parenthesis, the stream is empty, and the loop
    // below ends at once on its way to the negative result.
    std::istringstream fields(name == std::string::npos ? "" : stat.substr(name + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int at = 3; at <= 15 && fields >> field; ++at) {
        // Fields 14 and 15 are the user and system time in clock ticks. At 100 ticks a second,
        // 1234 and 66 add up to 1300 ticks, which is 13.0 s.
        if (at >= 14) {
            ticks += std::strtoull(field.c_str(), nullptr, 10);
        }
        if (at == 15) {
            return std::chrono::duration<double>(static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)));
        }
    }
    // A negative time is never above what RunProgram has seen so far, so a failed reading counts
    // as no progress and leaves its last figure as it was.
    return std::chrono::duration<double>(-1.0);
}

// A run that stops using the processor is waiting on something that never comes, and only its threads'
// stacks say what: they are taken with gdb where the host has it, before the run is killed.
std::string ThreadStacks(pid_t pid) {
    if (access("/usr/bin/gdb", X_OK) != 0) {
        return "no gdb on this host to show the threads' stacks\n";
    }
    // Gdb's error stream is joined to its output ahead of the grep, so its notices are filtered
    // out as well and only thread headings and frame lines remain.
    const std::string command =
        "/usr/bin/gdb -nx -batch -p " + std::to_string(pid) + " -ex 'thread apply all bt 25' 2>&1 | grep -E '^(Thread|#)'";
    std::string stacks;
    if (FILE* gdb = popen(command.c_str(), "r")) {
        char line[512];
        // A line longer than the buffer arrives in pieces, which the appending joins again.
        while (fgets(line, sizeof line, gdb) != nullptr) {
            stacks += line;
        }
        pclose(gdb);
    }
    return stacks.empty() ? "gdb showed no stacks\n" : stacks;
}

}  // namespace

OneCpu::OneCpu() { ++gOneCpu; }
OneCpu::~OneCpu() { --gOneCpu; }

std::string ProgramPath() { return QUORVANE_PROGRAM_PATH; }
std::string TestDiscToolPath() { return QUORVANE_TESTDISC_PATH; }

// Builds the child's environment, spawns it, then polls: drain the pipe, let the callback act, see
// whether the child has ended, check the limits. Afterwards it collects the last output and reads
// the report keys. A run that cannot start or has to be killed is recorded as a test failure and a
// ProgramRun still comes back, so an exit code other than 0 from the program itself is left for
// the caller to judge.
ProgramRun RunProgram(const std::vector<std::string>& settings, const WhileRunning& whileRunning,
                      std::vector<std::string> command, std::chrono::microseconds poll) {
    if (command.empty()) {
        command.push_back(ProgramPath());
    }
    std::vector<std::string> environment(settings);
    // A save one run leaves would change where the next one's flow goes; a setting given first wins.
    const Testing::TempDir flash;
    environment.push_back("QUORVANE_NAND=" + flash.Path().string());
    // Every run keys its facts; a test that names its own report file reads that one.
    const Testing::TempDir keysFolder;
    // The two temporary folders are locals of this function, so they last until the child has been
    // reaped and its keys have been read.
    std::string reportFile = (keysFolder.Path() / "report-keys.txt").string();
    // The search stops at the first match because the first setting wins in the child too: the
    // file read back at the end must be the one the child writes.
    for (const std::string& setting : settings) {
        if (setting.rfind("QUORVANE_REPORT_FILE=", 0) == 0) {
            reportFile = setting.substr(std::string("QUORVANE_REPORT_FILE=").size());
            break;
        }
    }
    environment.push_back("QUORVANE_REPORT_FILE=" + reportFile);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        // Variables of the program's own prefix in the tester's shell are left out, so a run
        // depends on its settings alone; others such as PATH are passed on.
        if (text.rfind("QUORVANE_", 0) != 0) {
            environment.push_back(text);
        }
    }
    // These pointers lead into the strings of the environment vector, so nothing may be added to
    // it from here until the spawn. The spawn call finds the end of the list by the null pointer.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    char* program = argv[0];

    ProgramRun run;
    int pipes[2];
    if (pipe(pipes) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go into the same pipe, so the text keeps the order in which the child wrote to
    // them.
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    // The child takes the spawning thread's CPUs: this thread is held to the CPU it runs on for the spawn.
    cpu_set_t given;
    CPU_ZERO(&given);
    // The thread's present mask is kept in given, to be restored after the spawn and handed to
    // GiveEveryCpu later. With a single CPU allowed there is nothing to narrow.
    bool held = HeldToOneCpu(settings) && sched_getaffinity(0, sizeof given, &given) == 0 && CPU_COUNT(&given) > 1;
    if (held) {
        int cpu = sched_getcpu();
        // The current CPU is used unless it is unknown (-1) or outside the mask; then the first
        // allowed one is taken. With CPUs 2 and 3 allowed and cpu at -1, steps 0 and 1 leave -1,
        // step 2 sets 2, and the loop ends.
        for (int first = 0; (cpu < 0 || !CPU_ISSET(cpu, &given)) && first < CPU_SETSIZE; ++first) {
            cpu = CPU_ISSET(first, &given) ? first : -1;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    // The child inherited the narrow mask when it was created, so widening this thread again
    // leaves the child held.
    if (held) {
        sched_setaffinity(0, sizeof given, &given);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        close(pipes[0]);
        return run;
    }
    // One loop has to read output and also watch the child, so a read from an empty pipe must
    // return at once. This affects the reading end only; the child's writes still block when the
    // pipe is full.
    fcntl(pipes[0], F_SETFL, O_NONBLOCK);
    bool acted = false;
    std::chrono::duration<double> used{0.0};
    auto lastUse = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        char buffer[4096];
        const ssize_t got = read(pipes[0], buffer, sizeof buffer);
        // Waiting output is taken before anything else, so the child is not left blocked on a full
        // pipe and the callback sees the text up to date.
        if (got > 0) {
            run.output.append(buffer, static_cast<size_t>(got));
            continue;
        }
        // The callback is asked again on each poll until it returns true, and not after that.
        if (!acted) {
            acted = whileRunning(pid, run.output);
        }
        // This both notices the end and reaps the child, leaving its ending in status; the process
        // id must not be used after it.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Only a growing figure moves lastUse, so the time since lastUse is how long the process
        // has used no processor time.
        if (const std::chrono::duration<double> time = ProcessorTime(pid); time > used) {
            used = time;
            lastUse = now;
        }
        // The limit for a held run is far below the one for a stuck run (2 s against 60 s), so a
        // child starved on its one CPU gets the others well before it could be taken for stuck.
        // Clearing held makes this happen once.
        if (held && now - lastUse > kHeldStillLimit) {
            GiveEveryCpu(pid, given);
            held = false;
        }
        if (used > kProcessorLimit || now - lastUse > kStillLimit) {
            // Stacks are taken only for a run that stands still, and before the kill, since gdb
            // needs a live process to attach to.
            const bool still = now - lastUse > kStillLimit;
            const std::string stacks = still ? ThreadStacks(pid) : std::string();
            kill(pid, SIGKILL);
            // A blocking wait is right here because SIGKILL cannot be caught. It fills status, so
            // the code below reports a killed run as signalled, with exit code -1.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end: " << used.count() << " s of processor time used, none in the last "
                          << std::chrono::duration<double>(now - lastUse).count() << " s\n"
                          << stacks;
            break;
        }
        std::this_thread::sleep_for(poll);
    }
    // The child may write between the last empty read and its end; that text is still in the pipe
    // and is picked up here.
    for (char buffer[4096];;) {
        const ssize_t got = read(pipes[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipes[0]);
    run.signalled = WIFSIGNALED(status);
    if (run.signalled) {
        // The exit code says only -1: the signal tells a crash from a kill.
        run.output += "\n[the program ended on signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")]\n";
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A child that died before writing its report leaves no file, which gives an empty map.
    run.keys = ReadReportKeys(reportFile);
    // Checking here makes each test that runs the program also a test that the keys it wrote are
    // documented.
    if (const std::vector<std::string> undocumented = UndocumentedKeys(run.keys); !undocumented.empty()) {
        std::string names;
        for (const std::string& key : undocumented) names += " " + key;
        ADD_FAILURE() << "the run wrote keys docs/running.md does not document:" << names;
    }
    return run;
}

// The callback returns true on its first call, so the run is left to itself from then on.
ProgramRun RunQuickly(std::vector<std::string> settings, std::vector<std::string> command) {
    settings.push_back("QUORVANE_FAST=1");
    return RunProgram(settings, [](pid_t, const std::string&) { return true; }, std::move(command));
}

ProgramRun RunToTheHub(const Testing::TempDir& disc, const Testing::TempDir& nand, std::vector<std::string> extra) {
    // These come after the caller's extra settings, so an extra QUORVANE_FRAMES=1300 takes the
    // place of the 900 here.
    for (std::string setting : {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                std::string("QUORVANE_FRAMES=900"), std::string("QUORVANE_TRACE=1"),
                                std::string("QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input")}) {
        extra.push_back(std::move(setting));
    }
    return RunQuickly(std::move(extra));
}

::testing::AssertionResult RunTheTestDiscToTheHub(const Testing::TempDir& disc, const Testing::TempDir& nand, ProgramRun& run,
                                                  std::vector<std::string> extra) {
    std::string error;
    // The checks go from cause to effect, so the message names the earliest thing that went wrong.
    // The run is stored in the caller's variable before it is judged, so it can be inspected after
    // a failure too.
    if (!Testing::TestDisc::Write(disc.Path(), {}, &error)) {
        return ::testing::AssertionFailure() << "the test disc was not written: " << error;
    }
    run = RunToTheHub(disc, nand, std::move(extra));
    if (run.exitCode != 0) {
        return ::testing::AssertionFailure() << "the run ended with " << run.exitCode << "\n" << run.output;
    }
    // Said only by a run whose threads all wait on each other, which then stops: never by a good one.
    if (run.output.find("OS: the system has stopped") != std::string::npos) {
        return ::testing::AssertionFailure() << "the run reported a stop\n" << run.output;
    }
    // Keys puts a space after each value, hence the one at the end of the expected text. A key
    // absent from the report reads as empty and fails the comparison.
    const std::string state = Keys(run, {"shell.state", "shell.movie_state"});
    if (state != "eDPR 0 ") {
        return ::testing::AssertionFailure() << "the run ended in the shell state and movie state \"" << state << "\"\n" << run.output;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RunsAlike(const ProgramRun& first, const ProgramRun& second, const std::vector<std::string>& prefixes) {
    // Only the second run's exit code is looked at here; the first run's is left to the caller.
    if (second.exitCode != 0) {
        return ::testing::AssertionFailure() << "the second run ended with " << second.exitCode << "\n" << second.output;
    }
    std::ostringstream differences;
    const std::string digest = Key(first, "digest");
    // Two missing digests would compare equal, so a missing one is reported as a difference in its
    // own right.
    if (digest.empty()) {
        differences << "the first run gave no digest\n" << first.output << "\n";
    } else if (digest != Key(second, "digest")) {
        differences << "the digests differ: " << digest << " then " << Key(second, "digest") << "\n";
    }
    for (const std::string& prefix : prefixes) {
        // The prefix decides where to look: one that starts with "quorvane: " names a line of the
        // output text, any other a group of report keys.
        if (prefix.rfind("quorvane: ", 0) != 0) {
            // A group of keys: every fact under it alike.
            if (KeysUnder(first, prefix) != KeysUnder(second, prefix)) {
                differences << "the keys under \"" << prefix << "\" differ\n";
                // The details are listed from the first run's keys. A key that only the second run
                // has still makes the group differ, but gets no line of its own.
                for (const auto& [key, value] : KeysUnder(first, prefix)) {
                    if (Key(second, prefix + key) != value) {
                        differences << "  " << prefix << key << ": \"" << value << "\" then \"" << Key(second, prefix + key) << "\"\n";
                    }
                }
            }
            continue;
        }
        const std::string line = ReportLine(first.output, prefix);
        if (line != ReportLine(second.output, prefix)) {
            differences << "\"" << prefix << "\" differs: \"" << line << "\" then \"" << ReportLine(second.output, prefix)
                        << "\"\n";
        }
    }
    const std::string text = differences.str();
    return text.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << text;
}

HubPicture RunToTheHubPicture(const std::set<std::string>& withoutAssets, std::vector<std::string> extra,
                              const std::vector<std::string>& options, const std::vector<int>& earlierPasses) {
    HubPicture picture;
    const Testing::TempDir disc;
    const Testing::TempDir nand;
    const Testing::TempDir shots;
    Testing::TestDiscOptions discOptions;
    discOptions.withoutAssets = withoutAssets;
    std::string error;
    if (!Testing::TestDisc::Write(disc.Path(), discOptions, &error)) {
        ADD_FAILURE() << error;
        return picture;
    }
    std::string passes;
    for (const int pass : earlierPasses) passes += std::to_string(pass) + ",";
    // The last pass closes the list without a comma: earlier passes 100 and 200 give "100,200,"
    // followed by kHubPicturePass.
    passes += std::to_string(kHubPicturePass);
    for (std::string setting :
         {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
          "QUORVANE_FRAMES=" + std::to_string(kHubPicturePass), "QUORVANE_SCREENSHOTS=" + shots.Path().string(),
          "QUORVANE_SCREENSHOT_PASSES=" + passes,
          std::string("QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input")}) {
        extra.push_back(std::move(setting));
    }
    // The program's path has to be given here because RunProgram fills it in only for an empty
    // command, and the options must follow it as arguments.
    std::vector<std::string> command = {ProgramPath()};
    command.insert(command.end(), options.begin(), options.end());
    const ProgramRun run = RunQuickly(std::move(extra), std::move(command));
    picture.exitCode = run.exitCode;
    picture.output = run.output;
    picture.run = run;
    // The pictures are read while the folder of shots, a local of this function, still exists. The
    // run's exit code is handed on in the result and not checked here.
    if (!ReadShot(shots.Path(), static_cast<unsigned>(kHubPicturePass), picture)) {
        ADD_FAILURE() << "no picture of pass " << kHubPicturePass << "\n" << picture.output;
    }
    for (const int pass : earlierPasses) {
        if (!ReadShot(shots.Path(), static_cast<unsigned>(pass), picture.earlier[pass])) {
            ADD_FAILURE() << "no picture of pass " << pass << "\n" << picture.output;
        }
    }
    return picture;
}

// A missing key and a key with an empty value both give an empty string; HasKey tells them apart.
std::string Key(const ProgramRun& run, const std::string& key) {
    const auto at = run.keys.find(key);
    return at == run.keys.end() ? std::string() : at->second;
}

bool HasKey(const ProgramRun& run, const std::string& key) { return run.keys.count(key) != 0; }

std::string Keys(const ProgramRun& run, const std::vector<std::string>& keys) {
    std::string values;
    // Each value is followed by a space, the last one too, so a missing key still leaves its
    // space: the values "a", missing, "b" give "a  b ".
    for (const std::string& key : keys) values += Key(run, key) + " ";
    return values;
}

std::map<std::string, std::string> KeysUnder(const ProgramRun& run, const std::string& prefix) {
    std::map<std::string, std::string> found;
    // The map is sorted, so the keys that share a prefix stand together from lower_bound on, and
    // the first one without it ends the walk.
    for (auto at = run.keys.lower_bound(prefix); at != run.keys.end() && at->first.rfind(prefix, 0) == 0; ++at) {
        found[at->first.substr(prefix.size())] = at->second;
    }
    return found;
}

std::string Streams(const ProgramRun& run) {
    std::string streams;
    // Entries are numbered from 1, and the first number without a type ends the list.
    for (int n = 1; HasKey(run, "streams." + std::to_string(n) + ".type"); ++n) {
        const std::string stream = "streams." + std::to_string(n) + ".";
        streams += (n == 1 ? "" : ", ") + Key(run, stream + "type") + " slot " + Key(run, stream + "slot") + " \"" +
                   Key(run, stream + "name") + "\" " + Key(run, stream + "state");
    }
    return streams.empty() ? "none" : streams;
}

bool InList(const ProgramRun& run, const std::string& key, const std::string& item) {
    // Both sides are wrapped in separators so that only a whole item matches: looking for "pod" in
    // "pods, lift" searches ", pods, lift, " for ", pod, " and finds nothing.
    return (", " + Key(run, key) + ", ").find(", " + item + ", ") != std::string::npos;
}

unsigned long long Number(const ProgramRun& run, const std::string& key) {
    // A missing key or a value that does not start with a number gives 0, so a caller that must
    // tell these apart asks HasKey first.
    return std::strtoull(Key(run, key).c_str(), nullptr, 10);
}

std::map<std::string, std::string> ItemWhere(const ProgramRun& run, const std::string& group, const std::string& field,
                                             const std::string& value) {
    // The group includes its final dot, as "streams." does, so that the number can follow
    // directly. An item without the field ends the search; the first match is returned with the
    // prefix cut from its keys.
    for (int n = 1; HasKey(run, group + std::to_string(n) + "." + field); ++n) {
        const std::string item = group + std::to_string(n) + ".";
        if (Key(run, item + field) == value) return KeysUnder(run, item);
    }
    return {};
}

std::string ScreenTexts(const ProgramRun& run) {
    std::string texts;
    for (int n = 1; HasKey(run, "screen_texts." + std::to_string(n)); ++n) {
        texts += (n == 1 ? "\"" : ", \"") + Key(run, "screen_texts." + std::to_string(n)) + "\"";
    }
    return texts.empty() ? "none" : texts;
}

std::string Outfit(const ProgramRun& run) {
    // The worn ids come last, without a space after them, so the whole can be compared with a text
    // such as "male mixed 1" followed by MaleOutfitIds, whose ids each begin with a space.
    return Keys(run, {"hub.outfit_gender", "hub.outfit_theme"}) + Key(run, "hub.dress_up_state") + " " + Key(run, "hub.outfit_worn");
}

std::string RoomTheme(const ProgramRun& run) { return Keys(run, {"hub.room_theme", "hub.room_theme_name", "hub.room_theme_loaded"}); }

std::string Mascot(const ProgramRun& run) { return Keys(run, {"hub.mascot", "hub.mascot_facing"}); }

std::string HubState(const ProgramRun& run) {
    return Keys(run, {"hub.state", "hub.pod_wall", "hub.set", "hub.pod", "hub.pod_name", "hub.lift"});
}

std::map<std::string, std::string> ReadReportKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // The line is split at its first equals sign, so a value may hold further ones. Lines
        // without one are skipped, and a key written twice keeps its last value.
        const std::size_t at = line.find('=');
        if (at != std::string::npos) keys[line.substr(0, at)] = line.substr(at + 1);
    }
    return keys;
}

std::vector<std::string> UndocumentedKeys(const std::map<std::string, std::string>& keys) {
    // The documentation's key table: a row's first cell names its keys in backquotes, "<...>" standing for
    // any name or number.
    static const std::vector<std::regex> patterns = [] {
        // The patterns are built once per test process, on the first call. If the document cannot
        // be opened there are none, and each key then counts as undocumented.
        std::vector<std::regex> found;
        std::ifstream in(QUORVANE_SOURCE_DIR "/docs/running.md");
        bool inTable = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("| Key |", 0) == 0) {
                inTable = true;
                continue;
            }
            // A table runs from its "| Key |" heading to the first line that does not start with a
            // bar; rows of other tables are passed over.
            if (!inTable || line.rfind("|", 0) != 0) {
                inTable = inTable && line.rfind("|", 0) == 0;
                continue;
            }
            const std::string cell = line.substr(1, line.find('|', 1) - 1);
            // One cell may name several keys, so the search goes on behind each closing backquote.
            // The separator row under the heading has no backquotes and adds nothing.
            for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
                const std::size_t close = cell.find('`', open + 1);
                if (close == std::string::npos) break;
                std::string pattern;
                for (const char c : cell.substr(open + 1, close - open - 1)) {
                    // A placeholder opens a group, the name inside it is dropped while the pattern
                    // ends in the open parenthesis, and its end adds ".+)". Other punctuation is
                    // escaped, so streams.<n>.type becomes streams\.(.+)\.type and matches
                    // streams.1.type.
                    if (c == '<') pattern += "(";
                    else if (c == '>') pattern += ".+)";
                    else if (pattern.size() > 0 && pattern.back() == '(') continue;
                    else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') pattern += c;
                    else pattern += std::string("\\") + c;
                }
                found.emplace_back(pattern);
                open = close + 1;
            }
        }
        return found;
    }();
    std::vector<std::string> undocumented;
    for (const auto& [key, value] : keys) {
        // The pattern has to cover the whole key, so a documented hub.pod does not let
        // hub.pod_name through.
        if (std::none_of(patterns.begin(), patterns.end(), [&key](const std::regex& pattern) { return std::regex_match(key, pattern); })) {
            undocumented.push_back(key);
        }
    }
    return undocumented;
}

std::string ReportLine(const std::string& output, const std::string& prefix) {
    const std::size_t at = output.find(prefix);
    // Takes the rest of the line after the first place the prefix occurs. On a last line without a
    // newline the length comes out huge, and substr cuts it to the end of the text.
    return at == std::string::npos ? "" : output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size());
}

std::vector<std::string> TracedLines(const std::string& output, const std::string& prefix, std::size_t from) {
    std::vector<std::string> lines;
    // The start is limited to the text's size because substr throws for a position beyond the end.
    std::istringstream in(output.substr(std::min(from, output.size())));
    for (std::string line; std::getline(in, line);) {
        // The prefix must open the line here, unlike in ReportLine, which finds it anywhere in the
        // text.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line.substr(prefix.size()));
        }
    }
    return lines;
}

std::string TracedChanges(const std::string& output, const std::string& prefix, std::size_t from) {
    std::string changes;
    for (const std::string& line : TracedLines(output, prefix, from)) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos) {
            // The new state ends at the next space, or at the line's end if there is none: "A -> B
            // at pass 7" adds "A>B ". Lines without an arrow are left out.
            changes += line.substr(0, arrow) + ">" + line.substr(arrow + 4, line.find(' ', arrow + 4) - arrow - 4) + " ";
        }
    }
    return changes;
}

std::string EnteredScreens(const std::string& output, std::size_t from) {
    std::string screens;
    for (const std::string& line : TracedLines(output, "GUIScreen: entered ", from)) {
        screens += line.substr(0, line.find(' ')) + " ";
    }
    return screens;
}

std::string HubState(const std::string& output) {
    const std::string line = ReportLine(output, "quorvane: hub state ");
    // The hub line is a list of parts set apart by "; ", of which the first is the state itself.
    return line.substr(0, line.find("; "));
}

std::string HubPart(const std::string& output, const std::string& label) {
    const std::string line = ReportLine(output, "quorvane: hub state ");
    const std::size_t at = line.find("; " + label);
    if (at == std::string::npos) {
        return "";
    }
    // Skips the "; " and the label. The outfit part runs to the end of the line, whereas other
    // parts stop at the next separator.
    const std::size_t from = at + 2 + label.size();
    return label == "outfit " ? line.substr(from) : line.substr(from, line.find("; ", from) - from);
}

std::string MaleOutfitIds(const std::map<std::uint32_t, std::string>& changed) {
    std::string ids;
    // The ids are in order of type, 0 to 11, whatever was changed: with {3, "Pirate"} the fourth
    // id is the Pirate one and the other eleven are Default.
    for (std::uint32_t type = 0; type < 12; ++type) {
        const auto other = changed.find(type);
        const std::string theme = other != changed.end() ? other->second : "Default";
        // An id takes a space, eight hex digits and the closing null, 10 bytes in all.
        char id[16];
        std::snprintf(id, sizeof id, " %08x", Testing::AssetFileWriter::NameHash(Testing::KrpWardrobe::ModelName(theme, true, type)));
        ids += id;
    }
    return ids;
}

ScreenPasses ReadScreenPasses(const ProgramRun& run) {
    // One key stands for the whole group. Without this check a report that lacks the group would
    // read as zeros and could pass for a run that drew nothing.
    if (!HasKey(run, "screen_passes.font_quads")) {
        ADD_FAILURE() << "no screen passes in the report\n" << run.output;
        return ScreenPasses{};
    }
    ScreenPasses passes;
    passes.fontQuads = Number(run, "screen_passes.font_quads");
    passes.fades = Number(run, "screen_passes.fades");
    passes.bloomComposites = Number(run, "screen_passes.bloom_composites");
    passes.rayLayers = Number(run, "screen_passes.ray_layers");
    passes.depthOfField = Number(run, "screen_passes.depth_of_field");
    passes.motionBlur = Number(run, "screen_passes.motion_blur");
    return passes;
}

std::string PlayOf(const ProgramRun& run, int n) {
    const std::string play = "game." + std::to_string(n) + ".";
    if (!HasKey(run, play + "name")) {
        return "";
    }
    return Key(run, play + "name") + ": mode " + Key(run, play + "mode") + ", seats " + Key(run, play + "seats") + ", scores " +
           Key(run, play + "scores") + ", result " + Key(run, play + "result") + ", play steps " + Key(run, play + "steps");
}

std::string RunDigest(const std::string& output) {
    return ReportLine(output, "quorvane: fast-forward on the virtual clock, run digest ");
}

GameRun RunGameScript(const Testing::TempDir& disc, const std::string& script, std::vector<std::string> extra) {
    GameRun game;
    std::ifstream in(script);
    std::string first;
    std::getline(in, first);
    unsigned long passes = 0;
    std::size_t used = 0;
    const std::string lead = "# passes ";
    if (first.rfind(lead, 0) == 0) {
        // The call throws when no number follows the lead or when it is too large; both end as 0
        // passes and are reported below.
        try {
            passes = std::stoul(first.substr(lead.size()), &used);
        } catch (const std::exception&) {
            passes = 0;
        }
    }
    // The number must reach the end of the line: "# passes 2300" has 9 + 4 = 13 characters and is
    // accepted, while a trailing letter makes 14 and is refused. A script that cannot be opened
    // gives an empty line and fails here too.
    if (passes == 0 || lead.size() + used != first.size()) {
        ADD_FAILURE() << script << ": the first line is not \"# passes N\" but \"" << first << "\"";
        return game;
    }
    const Testing::TempDir nand;
    for (std::string setting : {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                "QUORVANE_FRAMES=" + std::to_string(passes), std::string("QUORVANE_TRACE=1"),
                                "QUORVANE_INPUT=" + script}) {
        extra.push_back(std::move(setting));
    }
    // The run's exit code is not judged here; the caller finds it in the returned run.
    game.run = RunQuickly(std::move(extra));
    game.game = PlayOf(game.run);
    game.digest = Key(game.run, "digest");
    return game;
}

}  // namespace ProgramTests
