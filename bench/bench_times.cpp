/*
 * Times two pieces of work against each other and reports how they compare. ParseOptions sets the
 * repetition count and the minimum sample length; Compare then runs each side once to choose its
 * iteration count, takes alternating samples through Sample, and reduces them to medians. A failed
 * check travels back as a negative time with its message in a shared error string, and ends the
 * comparison at once.
 */
#include "bench_times.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Bench {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Usage(const char* program, const char* bad) {
    std::fprintf(stderr, "%s: unknown argument \"%s\"\nusage: %s [--repetitions=N] [--min-sample-ms=M]\n", program, bad, program);
    std::exit(2);
}

// Takes a copy because it sorts. An even count averages the middle two: 1, 2, 4, 10 gives 3. The
// list must not be empty, which holds because ParseOptions demands at least one repetition.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6) std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

// One sample of `iterations` runs: its time per iteration, or a negative value when its check failed.
double Sample(const Side& side, std::uint64_t iterations, std::string& error) {
    side.prepare();
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < iterations; ++i) side.run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    error = side.check(iterations);
    // A steady clock never runs backwards, so a negative value can't be mistaken for a measured
    // time.
    return error.empty() ? seconds / static_cast<double>(iterations) : -1;
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        char* end = nullptr;
        if (std::strncmp(arg, "--repetitions=", 14) == 0) {
            const long value = std::strtol(arg + 14, &end, 10);
            if (*end != '\0' || value < 1 || value > 10000) Usage(argv[0], arg);
            options.repetitions = static_cast<int>(value);
        } else if (std::strncmp(arg, "--min-sample-ms=", 16) == 0) {
            const double value = std::strtod(arg + 16, &end);
            // Written as a negated test so that "nan" is refused too.
            if (*end != '\0' || !(value >= 0) || value > 60000) Usage(argv[0], arg);
            options.minSampleSeconds = value / 1e3;
        } else {
            Usage(argv[0], arg);
        }
    }
    return options;
}

Result Compare(const std::string& title, const Side& ours, const Side& theirs, Ratio ratio, const Options& options) {
    Result result;
    const Side* sides[2] = {&ours, &theirs};
    std::string error;
    // Returns the result as it stands, with ok still false, since that is set only after the last
    // repetition.
    auto fail = [&](const Side& side) {
        std::printf("%s: FAILED: %s: %s\n", title.c_str(), side.name.c_str(), error.c_str());
        std::fflush(stdout);
        return result;
    };

    // One checked run of each warms caches and sizes the samples.
    std::uint64_t iterations[2];
    for (int s = 0; s < 2; ++s) {
        const double once = Sample(*sides[s], 1, error);
        if (once < 0) return fail(*sides[s]);
        // Rounded up: a 3 ms run with a 20 ms minimum gives 7 iterations. The 1e-9 floor avoids
        // dividing by zero, and the outer max keeps one iteration when the minimum is 0.
        iterations[s] = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(options.minSampleSeconds / std::max(once, 1e-9))));
    }

    std::vector<double> times[2];
    std::vector<double> ratios;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        double time[2];
        for (int k = 0; k < 2; ++k) {
            const int s = (rep % 2 == 0) ? k : 1 - k;  // alternate which side goes first
            // Stored by side, not by running order, so the ratio below reads the same whichever
            // went first.
            time[s] = Sample(*sides[s], iterations[s], error);
            if (time[s] < 0) return fail(*sides[s]);
            times[s].push_back(time[s]);
        }
        // Each ratio pairs two samples taken back to back. The median of these ratios can differ
        // from the ratio of the two median times.
        ratios.push_back(ratio == Ratio::kOurTime ? time[0] / time[1] : time[1] / time[0]);
    }

    result.ok = true;
    result.ourSeconds = Median(times[0]);
    result.theirSeconds = Median(times[1]);
    result.median = Median(ratios);
    result.min = *std::min_element(ratios.begin(), ratios.end());
    result.max = *std::max_element(ratios.begin(), ratios.end());
    const char* reading = ratio == Ratio::kOurTime ? "time ratio (our time / theirs, lower is better)"
                                                   : "throughput ratio (our speed / theirs, higher is better)";
    std::printf("%s: %s %s, %s %s per run (medians); %s median %.2f, min %.2f, max %.2f over %d interleaved repetitions\n",
                title.c_str(), ours.name.c_str(), Duration(result.ourSeconds).c_str(), theirs.name.c_str(),
                Duration(result.theirSeconds).c_str(), reading, result.median, result.min, result.max,
                options.repetitions);
    std::fflush(stdout);
    return result;
}

}  // namespace Bench
