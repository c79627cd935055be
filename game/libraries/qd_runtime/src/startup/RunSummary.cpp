/*
 * Turns the facts of one finished run into text, once as prose lines for a person and once as
 * key=value lines for programs. Both forms take the rate, seconds, digest and state wording from
 * the same helpers, so these values read identically in each. Nothing here keeps state or changes
 * the summary passed in, so the functions can be called in any order.
 */
#include "startup/RunSummary.h"

#include <cinttypes>
#include <cstdio>

namespace Quorvane {

namespace {

struct StateWords {
    const char* state;
    const char* words;
};

// Several states share their words, such as eLOADGAME and eLOADING, so the words cannot be mapped
// back to a state. Both outputs therefore give the raw state name as well.
constexpr StateWords kStateWords[] = {
    {"eNONE", "not started"},
    {"eINITIALISE", "starting"},
    {"eLOADING_BOOTUP", "loading the boot screens"},
    {"eSTART_BOOTUP_FLOW", "on the boot screens"},
    {"eBOOTUP", "on the boot screens"},
    {"eLOADING_GLOBAL", "loading the front end"},
    {"eLIFT", "in the lift to the hub"},
    {"eLOADGAME", "loading a game"},
    {"eDPR", "at the hub"},
    {"eLOADING", "loading a game"},
    {"eUPDATE", "playing a game"},
    {"eCALLBACK", "back from a game"},
    {"eDEINIT", "leaving a game"},
};

std::string PassesPerSecond(const RunSummary& summary) {
    char text[64];
    // A run with no measured time reports 0.0 instead of dividing by zero. The division is in
    // floating point: 900 passes in 15 seconds give "60.0".
    std::snprintf(text, sizeof text, "%.1f", summary.seconds > 0 ? summary.passes / summary.seconds : 0.0);
    return text;
}

std::string Seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

std::string Digest(uint64_t digest) {
    char text[32];
    // Padded with zeros to 16 hex digits, so digests always have equal length: 255 becomes
    // "00000000000000ff".
    std::snprintf(text, sizeof text, "%016" PRIx64, digest);
    return text;
}

// Two saves, the last being "slot" with 512 bytes, and one failure end as "2 saves written (the
// last slot, 512 bytes), 1 failed".
std::string SavesInWords(const RunSummary& summary) {
    std::string text = "the boot " + (summary.bootSave == "none" ? std::string("found no save") : summary.bootSave) + "; " +
                       std::to_string(summary.savesWritten) + (summary.savesWritten == 1 ? " save" : " saves") + " written";
    // What was saved, not only how often: the entry and its size (the last one's when there were several).
    if (summary.savesWritten > 0) {
        text += std::string(" (") + (summary.savesWritten == 1 ? "" : "the last ") + summary.lastSaved + ", " +
                std::to_string(summary.lastSavedBytes) + " bytes)";
    }
    if (summary.savesFailed > 0) text += ", " + std::to_string(summary.savesFailed) + " failed";
    return text;
}

}  // namespace

// The match is exact, including case. An empty or unlisted state is not an error and gets the
// fallback words.
std::string ShellStateInWords(const std::string& shellState) {
    for (const StateWords& entry : kStateWords) {
        if (shellState == entry.state) return entry.words;
    }
    return "in an unknown state";
}

std::string SummaryLines(const RunSummary& summary) {
    const std::string prefix = "quorvane: summary: ";
    std::string text;
    text += prefix + (summary.testDisc ? "the test disc" : "the disc") + " \"" + summary.discFolder + "\", game code " +
            (summary.gameCode.empty() ? "none" : summary.gameCode) + "\n";
    text += prefix + std::to_string(summary.passes) + " passes in " + Seconds(summary.seconds) + " s (" + PassesPerSecond(summary) +
            " a second" + (summary.fastForward ? ", fast-forward" : ", real time") + ")\n";
    text += prefix + "ended " + ShellStateInWords(summary.shellState) + " (shell state " + summary.shellState + "), after " +
            summary.endedBy + "\n";
    text += prefix + "players: " + std::to_string(summary.players) + " signed in, " + std::to_string(summary.guests) +
            (summary.guests == 1 ? " guest" : " guests") + "\n";
    text += prefix + "saves: " + SavesInWords(summary) + "\n";
    std::string problems;
    // The separator goes before each problem except the first, so "a" and "b" join as "a; b" with
    // nothing trailing.
    for (const std::string& problem : summary.problems) problems += (problems.empty() ? "" : "; ") + problem;
    text += prefix + "problems: " + (problems.empty() ? "none" : problems) + "\n";
    text += prefix + "run digest " + Digest(summary.digest) + "\n";
    return text;
}

std::string SummaryKeyValues(const RunSummary& summary) {
    std::string text;
    // A value never breaks its line, whatever a folder's name holds.
    const auto put = [&text](const std::string& key, std::string value) {
        for (char& c : value) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        text += key + "=" + value + "\n";
    };
    put("disc", summary.discFolder);
    put("test_disc", summary.testDisc ? "1" : "0");
    put("game_code", summary.gameCode);
    put("passes", std::to_string(summary.passes));
    put("seconds", Seconds(summary.seconds));
    put("passes_per_second", PassesPerSecond(summary));
    put("fast_forward", summary.fastForward ? "1" : "0");
    put("shell_state", summary.shellState);
    put("where", ShellStateInWords(summary.shellState));
    put("ended_by", summary.endedBy);
    put("players", std::to_string(summary.players));
    put("guests", std::to_string(summary.guests));
    put("boot_save", summary.bootSave);
    put("saves_written", std::to_string(summary.savesWritten));
    // These two keys are absent when nothing was saved, so readers must not expect them.
    if (summary.savesWritten > 0) {
        put("last_saved", summary.lastSaved);
        put("last_saved_bytes", std::to_string(summary.lastSavedBytes));
    }
    put("saves_failed", std::to_string(summary.savesFailed));
    put("problems", std::to_string(summary.problems.size()));
    // Numbering starts at 1, so a count of 2 is followed by problem.1 and problem.2, and a count
    // of 0 by none.
    for (size_t i = 0; i < summary.problems.size(); ++i) put("problem." + std::to_string(i + 1), summary.problems[i]);
    put("digest", Digest(summary.digest));
    return text;
}

}  // namespace Quorvane
