/*
 * Turns one table of options into both the usage text and the checks on the command line, so a row
 * added there is listed, accepted and offered as a suggestion at once. WantsHelp looks at the raw
 * arguments, while OptionProblems has CommandLine split them and then compares what came out with
 * the table. Problems are returned as text and nothing is printed or stopped here; an empty vector
 * means that no argument was objected to. No state is kept between calls, and the table is
 * constant.
 */
#include "options.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "framework/core/commandline/CommandLine.h"
#include "platform/host_window.h"
#include "platform/settings.h"

namespace Quorvane::Program {
namespace {

struct OptionInfo {
    const char* name;
    bool value;  // the option's value text is read; the others take none
    const char* meaning;
    // Null in rows that stop after the meaning, which leaves their value unchecked.
    bool (*usable)(const char* value) = nullptr;  // checks the value, where its reader needs one of a kind
    // Must be set in each row that sets `usable`: OptionProblems appends it to a string, which a
    // null pointer would break.
    const char* expected = nullptr;               // what `usable` accepts
};

// A decimal number of 0 or more, whole or not, and nothing after it.
bool IsStrength(const char* value) {
    char* end = nullptr;
    const float strength = std::strtof(value, &end);
    // `end` still at the start means no number was read, as with an empty value; `end` short of
    // the terminator means trailing text, as in "0.5x". strtof also reads "inf" and "nan" and
    // returns infinity on overflow, so isfinite turns those away.
    return end != value && *end == '\0' && std::isfinite(strength) && strength >= 0.0f;
}

// Every option a part of the system reads (matched, as the system does, ignoring letter case). A new
// reader of an option adds its row here.
constexpr OptionInfo kOptions[] = {
    {"discdata", false, "start the streamed assets on the disc location and reserve the archive buffer"},
    {"bigvfs", false, "reserve the packed-archive buffer even without Frontend_Data/data.big"},
    {"Language", true, "the language code to use instead of the console's"},
    {"nofmv", false, "never start a movie"},
    {"game", true, "launch the named hosted game directly"},
    {"HSM", false, "launch the high-score mode directly"},
    {"gameshow", false, "launch the game show directly"},
    {"gameshow_podium", false, "launch the game show directly"},
    {"nobootupflow", false, "skip the boot-up screens"},
    {"QuickStartController", true, "quick start; the value's first digit is the primary controller"},
    {"DLCMemCardOption", false, "the boot-up flow's memory-card option"},
    {"nomemcard", false, "report the memory card as disabled"},
    {"nohints", false, "hints and gesture prompts off"},
    {"fastcam", false, "rail-camera moves finish sooner"},
    {"autotest", true, "run the named automatic test"},
    {"usewiispeaker", false, "use the remotes' speakers"},
    {"ignore_controller_disconnects", false, "do not ask for a disconnected controller"},
    {"nofade", false, "environment fades off"},
    {"motionblur", true, "the motion blur's strength over the picture: 0 off, 1 and more full", IsStrength,
     "a number of 0 or more"},
    {"Navigation", false, "do not move the player to a chapter's start"},
    {"DbgTeleport", false, "as -Navigation"},
    {"autoskipfmv", false, "skip the chapter-loading movie"},
    {"AllSpells", false, "every ability unlocked"},
    {"audioextpath", true, "external path for audio data"},
    {"noaudio", false, "no audio"},
    {"disableaudio", false, "audio disabled"},
    {"nomusic", false, "no music"},
    {"audiodebug", false, "audio debug output"},
    {"fullaudiodebug", false, "full audio debug output"},
    {"audiodebug2d", false, "2-D sound debug display"},
    {"audiodebug3d", false, "3-D sound debug display"},
    {"audiodebugmixer", false, "mixer debug display"},
    {"logdiscstreaming", false, "log disc streaming"},
};

// Exact and case-sensitive, unlike the option names: "-Help" is not a request for help.
bool IsHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace

bool WantsHelp(int argc, char** argv) {
    // Starts at 1 to pass over the program's own name.
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            return true;
        }
    }
    return false;
}

std::string HelpText() {
    std::string text =
        "usage: quorvane [-option | -option=value]...\n"
        "Boots the disc and runs the main loop, then reports what it did. A setting or option it does not\n"
        "know, and an empty setting, stop it with exit code 2.\n\nSettings (environment variables):\n";
    const auto column = [](std::string left, std::size_t width) {
        // Pads to the column's width, but keeps at least one space after a longer entry: at width
        // 22, a 10-character name gets 12 spaces and a 25-character one gets 1.
        left.resize(std::max(width, left.size() + 1), ' ');
        return left;
    };
    for (const Platform::SettingInfo& setting : Platform::KnownSettings()) {
        text += "  " + column(setting.name, 22) + setting.meaning + "; " + setting.values + ", default " +
                setting.fallback + "\n";
    }
    text += "\nIn a window (QUORVANE_WINDOW=1) the host drives the remotes:\n";
    for (const Platform::WindowControl& control : Platform::WindowControls()) {
        text += "  " + column(control.input, 34) + control.does + "\n";
    }
    text += "\nOptions (letter case ignored):\n";
    for (const OptionInfo& option : kOptions) {
        text += "  " + column(std::string("-") + option.name + (option.value ? "=<value>" : ""), 34) + option.meaning + "\n";
    }
    return text;
}

// Stray words come first and options after them, whatever their order on the command line. Each
// option yields at most one problem, and a repeated one is checked each time.
std::vector<std::string> OptionProblems(int argc, char** argv) {
    std::vector<std::string> problems;
    // Split as the system splits them, so that what is checked is what its readers will see.
    auto line = std::make_unique<Morwel::Framework::CommandLine>();
    line->Parse(argc, argv);
    std::vector<std::string> spelt;
    for (const OptionInfo& option : kOptions) {
        spelt.push_back(std::string("-") + option.name);
    }
    // These views point into the strings of `spelt`, so they are taken only once it is full: a
    // later push_back could move the strings and leave the views dangling.
    const std::vector<std::string_view> names(spelt.begin(), spelt.end());
    for (int i = 0; i < line->m_ItemCount; ++i) {
        problems.push_back(std::string(line->m_Items[i]) + ": not an option (options start with \"-\", e.g. -nofmv)");
    }
    for (int i = 0; i < line->m_OptionCount; ++i) {
        const char* name = line->m_Options[i];
        const char* value = line->m_Values[i];
        const std::string given = std::string("-") + name + (value != nullptr ? std::string("=") + value : "");
        const auto known = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const OptionInfo& option) { return strcasecmp(option.name, name) == 0; });
        // This test comes first because the branches below dereference `known`. The dash goes in
        // front of the name since the candidates carry it too.
        if (known == std::end(kOptions)) {
            const std::string close = Platform::SuggestName("-" + std::string(name), names);
            problems.push_back(given + ": unknown option; " +
                               (close.empty() ? "quorvane --help lists the options" : "did you mean " + close + "?"));
        } else if (value != nullptr && !known->value) {
            problems.push_back(given + ": -" + known->name + " takes no value");
        } else if (known->usable != nullptr && (value == nullptr || !known->usable(value))) {
            problems.push_back(given + ": expected -" + known->name + "=<" + known->expected + ">");
        }
    }
    return problems;
}

}  // namespace Quorvane::Program
