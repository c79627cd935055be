#pragma once
// The few facts a person asks of a run first (did it get where it should, what was saved, how fast),
// printed at the top of the report and, with QUORVANE_REPORT_FILE, written as key=value lines that
// tests and tools read instead of the report's prose.
#include <cstdint>
#include <string>
#include <vector>

namespace Quorvane {

struct RunSummary {
    std::string discFolder;
    bool testDisc = false;
    std::string gameCode;  // empty without a disc identity
    uint32_t passes = 0;
    double seconds = 0;  // host time the loop took
    bool fastForward = false;
    std::string shellState;  // the party-game shell's loop state at the end, such as "eDPR"
    std::string endedBy;     // "the frame budget of 900 passes", "the system: power off"
    uint32_t players = 0;
    uint32_t guests = 0;
    std::string bootSave;  // what the boot found: "none", "loaded <name>", "corrupt <name>"
    uint32_t savesWritten = 0;
    std::string lastSaved;  // the entry the last save wrote, and its bytes
    uint32_t lastSavedBytes = 0;
    uint32_t savesFailed = 0;
    std::vector<std::string> problems;  // each a short sentence
    uint64_t digest = 0;
};

// Where the shell's loop state leaves a person, in words: "eDPR" is "at the hub".
std::string ShellStateInWords(const std::string& shellState);

// The summary's lines, at most eight, each starting "quorvane: summary: ".
std::string SummaryLines(const RunSummary& summary);

// The same facts as key=value lines (keys documented in docs/run-report.md).
std::string SummaryKeyValues(const RunSummary& summary);

}  // namespace Quorvane
