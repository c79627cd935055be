#pragma once
// Runs the registered benchmarks and keeps each one's time, so a benchmark can print the ratio of
// our code to what it is compared with after the run.
#include <map>
#include <string>

namespace Bench {

// Time per iteration of every benchmark that ran, by function name: its single run, or the median
// of its repetitions. Handles the benchmark library's command line and report as usual.
std::map<std::string, double> RunAndCollectTimes(int* argc, char** argv);

}  // namespace Bench
