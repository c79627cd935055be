#pragma once
// Fair comparisons of our code with what it is measured against: both sides run in the same process,
// interleaved (ours then theirs, then theirs then ours, ...) so that a busy machine slows both alike,
// and each repetition gives one ratio. The report is the median ratio with the min and max over the
// repetitions. Every sample is checked after it ran (outside the timed part): a benchmark whose result
// is wrong fails instead of reporting a time.
#include <cstdint>
#include <functional>
#include <string>

namespace Bench {

// One side of a comparison.
struct Side {
    std::string name;
    // The timed work, one iteration.
    std::function<void()> run;
    // Untimed, before each sample (e.g. clearing the output the check reads).
    std::function<void()> prepare = [] {};
    // Untimed, after each sample of `iterations` runs: what is wrong with the result, empty when right.
    std::function<std::string(std::uint64_t iterations)> check = [](std::uint64_t) { return std::string(); };
};

// Which way the ratio is read.
enum class Ratio {
    kOurTime,     // our time / their time: lower is better, 1.5 means ours takes half as long again
    kThroughput,  // their time / our time: higher is better, 0.25 means ours does a quarter of their work
};

struct Options {
    int repetitions = 21;
    double minSampleSeconds = 0.02;  // each side's sample runs at least this long
};

// Reads --repetitions=N and --min-sample-ms=M; anything else prints the usage and exits with 2.
Options ParseOptions(int argc, char** argv);

struct Result {
    bool ok = false;  // every check passed
    double ourSeconds = 0;    // median time of one iteration
    double theirSeconds = 0;
    double median = 0;  // ratios over the repetitions
    double min = 0;
    double max = 0;
};

// Runs the comparison and prints one line: the medians of both sides and the ratio's median, min and
// max, or the check that failed.
Result Compare(const std::string& title, const Side& ours, const Side& theirs, Ratio ratio, const Options& options);

// Keeps the compiler from dropping work whose result only lands at `p`.
inline void KeepAlive(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

}  // namespace Bench
