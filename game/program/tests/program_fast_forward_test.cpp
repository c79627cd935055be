// A fast-forward run's threads on the host's CPUs: they take turns, yet may run on every CPU the
// program was given.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "program_run.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

// The CPUs a task may use, as the kernel lists them in its status ("0-7").
std::string CpusAllowed(const std::filesystem::path& status) {
    std::ifstream file(status);
    const std::string key = "Cpus_allowed_list:";
    for (std::string line; std::getline(file, line);) {
        if (line.rfind(key, 0) == 0) {
            const std::size_t from = line.find_first_not_of(" \t", key.size());
            return from == std::string::npos ? "" : line.substr(from);
        }
    }
    return "";
}

// Held to the one CPU it started on, a run on a loaded host stopped for as long as the host left that
// CPU to other work (over a minute, seen), while other CPUs were free. Every thread of a running
// fast-forward run, the main one included, may use what the program was given.
TEST(ProgramFastForward, ItsThreadsMayUseEveryCpuTheProgramWasGiven) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    if (CPU_COUNT(&mine) < 2) {
        GTEST_SKIP() << "the tests may use one CPU only";
    }
    const std::string given = CpusAllowed("/proc/self/status");
    ASSERT_FALSE(given.empty());
    const Testing::TempDir disc;
    std::map<std::string, std::string> seen;  // each thread's id and name, and its CPUs
    const ProgramTests::ProgramRun run = ProgramTests::RunProgram(
        {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FAST=1", "QUORVANE_FRAMES=20000"},
        [&seen](pid_t pid, const std::string& output) {
            if (output.find("quorvane: started, main loop running") == std::string::npos) {
                return false;
            }
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
                std::ifstream comm(task.path() / "comm");
                std::string name;
                std::getline(comm, name);
                const std::string cpus = CpusAllowed(task.path() / "status");
                if (!cpus.empty()) {
                    seen[task.path().filename().string() + " " + name] = cpus;
                }
            }
            return true;
        },
        {}, std::chrono::milliseconds(1));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(seen.empty()) << "the run ended before its threads were seen\n" << run.output;
    for (const auto& [thread, cpus] : seen) {
        EXPECT_EQ(cpus, given) << "thread " << thread;
    }
}

// The test runner holds a fast-forward run to one CPU when asked, and gives it every CPU once it has used no
// processor time for a while: here the run is stopped for 3 s, as a host that leaves that CPU to other
// work would hold it, and goes on with every CPU the test was given.
TEST(ProgramFastForward, ARunHeldToOneCpuGetsEveryCpuOnceItIsKeptFromRunning) {
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    if (CPU_COUNT(&mine) < 2) {
        GTEST_SKIP() << "the tests may use one CPU only";
    }
    const std::string given = CpusAllowed("/proc/self/status");
    const Testing::TempDir disc;
    const ProgramTests::OneCpu one;
    std::string held;
    std::map<std::string, std::string> after;  // each thread's id and its CPUs once the run goes on
    std::chrono::steady_clock::time_point stopped{};
    const ProgramTests::ProgramRun run = ProgramTests::RunProgram(
        {"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_FAST=1", "QUORVANE_FRAMES=100000"},
        [&](pid_t pid, const std::string& output) {
            if (output.find("quorvane: started, main loop running") == std::string::npos) {
                return false;
            }
            if (held.empty()) {
                held = CpusAllowed("/proc/" + std::to_string(pid) + "/status");
                kill(pid, SIGSTOP);
                stopped = std::chrono::steady_clock::now();
                return false;
            }
            if (std::chrono::steady_clock::now() - stopped < std::chrono::seconds(3)) {
                return false;
            }
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
                after[task.path().filename().string()] = CpusAllowed(task.path() / "status");
            }
            // The power button ends the run in order.
            kill(pid, SIGCONT);
            kill(pid, SIGTERM);
            return true;
        });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(held.find_first_of(",-"), std::string::npos) << "held to one CPU: " << held;
    ASSERT_FALSE(after.empty()) << run.output;
    for (const auto& [thread, cpus] : after) {
        EXPECT_EQ(cpus, given) << "thread " << thread;
    }
}

// The state letter of each of a process's threads ("R" running, "S" asleep...), by thread id.
std::map<std::string, char> ThreadStates(pid_t pid) {
    std::map<std::string, char> states;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // After the name in parentheses, which may itself hold spaces.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) {
            states[task.path().filename().string()] = line[close + 2];
        }
    }
    return states;
}

// A loaded host leaves a run's threads unrun for a while, often in the middle of another thread's turn
// while the main thread waits for its pass to settle: that wait must not count the time, or it takes
// over beside the thread still working and the run goes another way. Here the run is stopped for 40 ms
// whenever it is caught running (the limit is 20 ms of the program's time): the main thread's host
// thread runs the turns of the threads started since, so most such moments fall in a pass, while the
// main thread waits for it to settle. It gives the digest and sound of the same run left alone, and no
// pass is given up on. Each stop costs the program's idle threads some processor time in the host's
// kernel (over a millisecond each on a loaded host, seen), so the run is let go for a while between
// stops: stopped back to back, a pass ran past its 20 ms on that cost alone.
constexpr std::chrono::milliseconds kRunBetweenStops{20};

TEST(ProgramFastForward, ARunTheHostKeepsStoppingGoesAsOneLeftAlone) {
    const Testing::TempDir disc;
    std::string error;
    ASSERT_TRUE(Testing::TestDisc::Write(disc.Path(), {}, &error)) << error;
    const auto settings = [&disc](const Testing::TempDir& nand) {
        return std::vector<std::string>{"QUORVANE_DISC=" + disc.Path().string(), "QUORVANE_NAND=" + nand.Path().string(),
                                        "QUORVANE_FAST=1", "QUORVANE_FRAMES=2000", "QUORVANE_SETTLE_MS=20", "QUORVANE_TRACE=1",
                                        "QUORVANE_INPUT=" QUORVANE_SOURCE_DIR "/testing/disc/jukebox.input"};
    };
    const Testing::TempDir aloneNand;
    const ProgramTests::ProgramRun alone = ProgramTests::RunQuickly(settings(aloneNand));
    ASSERT_EQ(alone.exitCode, 0) << alone.output;
    EXPECT_EQ(alone.output.find("did not settle"), std::string::npos) << alone.output;

    const Testing::TempDir stoppedNand;
    int stops = 0;
    std::chrono::steady_clock::time_point continued{};
    const ProgramTests::ProgramRun stopped = ProgramTests::RunProgram(
        settings(stoppedNand),
        [&stops, &continued](pid_t pid, const std::string& output) {
            if (output.find("quorvane: started, main loop running") == std::string::npos ||
                std::chrono::steady_clock::now() - continued < kRunBetweenStops) {
                return false;
            }
            for (const auto& [thread, state] : ThreadStates(pid)) {
                if (state == 'R') {
                    kill(pid, SIGSTOP);
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    kill(pid, SIGCONT);
                    continued = std::chrono::steady_clock::now();
                    ++stops;
                    break;
                }
            }
            return false;
        },
        {}, std::chrono::microseconds(500));
    ASSERT_EQ(stopped.exitCode, 0) << stopped.output;
    EXPECT_GT(stops, 0) << "the run was never caught running";
    EXPECT_EQ(stopped.output.find("did not settle"), std::string::npos) << "stopped " << stops << " times\n" << stopped.output;
    EXPECT_TRUE(ProgramTests::RunsAlike(alone, stopped, {"audio."})) << "stopped " << stops << " times";
}

}  // namespace
