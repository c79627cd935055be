/*
 * Turns the QUORVANE_ environment variables into one HostSettings value. ReadEnvironment starts
 * from the defaults and lets a Reader overwrite a field only when its variable holds a usable
 * value. Settings() runs it silently on first use and keeps the result, which ReloadSettings
 * replaces in place. SettingsProblems runs it again with a list to fill, after checking the
 * variables' names against kSettings, and leaves the kept settings alone. ArenaSizes reads just
 * the two memory sizes, without going through Settings().
 */
#include "platform/settings.h"

#include "platform/gx_device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// POSIX leaves this declaration to the program. SettingsProblems walks the array because getenv
// can only answer for names already known, not find misspelt ones.
extern char** environ;

namespace Platform {
namespace {

// Every setting, once: --help prints these rows and the environment check knows these names. A new
// setting adds its row here and its reader to ReadEnvironment.
constexpr SettingInfo kSettings[] = {
    {"QUORVANE_DISC", "a folder", "./disc", "the disc; names match case-insensitively, nothing outside it is read"},
    {"QUORVANE_NAND", "a folder", "./nand", "the console's flash memory"},
    {"QUORVANE_GAME_CODE", "four printable characters", "none", "the disc's game code: QX4E and QX4F select 640x512 PAL"},
    {"QUORVANE_LANGUAGE", "0 to 9", "1, English", "the console menu's language"},
    {"QUORVANE_TV_FORMAT", "ntsc, pal, eurgb60 or mpal", "ntsc", "the format the video interface reports"},
    {"QUORVANE_ASPECT", "4:3 or 16:9", "4:3", "the screen's aspect"},
    {"QUORVANE_PROGRESSIVE", "0 or 1", "0", "progressive scan"},
    {"QUORVANE_EURGB60", "0 or 1", "0", "a PAL console's 60 Hz setting"},
    {"QUORVANE_SOUND_MODE", "mono, stereo or surround", "stereo", "the console's sound setting"},
    {"QUORVANE_FRAMES", "a whole number of passes", "0, no limit", "main-loop passes before a headless run ends"},
    {"QUORVANE_MEM1_MB", "1 to 256", "24", "the first console memory arena in MB"},
    {"QUORVANE_MEM2_MB", "52 to 1792", "64", "the second console memory arena in MB"},
    {"QUORVANE_WAV", "a file", "none", "a WAV file that receives the audio output"},
    {"QUORVANE_INPUT", "a file", "none", "a remote input script the program plays, one frame per pass"},
    {"QUORVANE_REPORT_FILE", "a file", "none", "receives every fact of the run's report, the summary's and the detail's, as key=value lines when the run ends"},
    {"QUORVANE_REPORT", "normal or full", "normal",
     "full adds the lists every run of one build repeats: game services, modules, asset handlers, entity and plugin types"},
    {"QUORVANE_TRACE", "0 or 1", "0", "1 copies every diagnostic trace line to standard error"},
    {"QUORVANE_FAST", "0 or 1", "0", "1 runs the passes on a virtual clock, as fast as the host goes"},
    {"QUORVANE_SETTLE_MS", "1 to 600000", "5000",
     "in fast-forward, the program's own processor time a pass waits for a thread that never waits before it goes on"},
    {"QUORVANE_SCREENSHOTS", "an existing writable folder", "none", "receives a PNG of the shown picture at chosen passes"},
    {"QUORVANE_SCREENSHOT_PASSES", "a number of passes or a list such as 30,120,300", "60",
     "the passes QUORVANE_SCREENSHOTS takes: every N, or those listed"},
    {"QUORVANE_DRAW_EVERY_FRAME", "0 or 1", "0", "1 draws every frame with screenshots on, not only those the chosen passes show"},
    {"QUORVANE_RECORD_FRAMES", "0 or 1", "0", "1 writes beside each screenshot the GPU commands of the last whole frame, for the rasterizer's benchmark"},
    {"QUORVANE_RASTER_THREADS", "1 to 8", "1", "host threads that draw the pictures, each its own bands of rows; the pictures are the same"},
    {"QUORVANE_WINDOW", "0 or 1", "0", "1 shows the game in a window, played with mouse, keyboard or controller, and heard"},
    {"QUORVANE_WINDOW_EVENTS", "a file", "none", "with QUORVANE_WINDOW=1, mouse moves, clicks and keys the window plays at chosen passes, as if a person made them"},
};

// The value of a known setting, or null when it is unset or empty (an empty value is refused by name
// in SettingsProblems and otherwise leaves the default).
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// A whole decimal number within [low, high], digits only.
bool ParseNumber(const char* text, u32 low, u32 high, u32& out) {
    // Wider than the result so that the check after each digit comes before any wrap: value is at
    // most 4294967295 when multiplied by ten. With that as the limit, "4294967296" reaches
    // 429496729, then 4294967296, and is refused.
    u64 value = 0;
    // Without this, empty text would skip the loop and count as 0. ParsePasses sends such text for
    // the gap in "30,,120".
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + u32(*c - '0');
        if (value > high) return false;
    }
    if (value < low) return false;
    // Written only on success, so a caller's default survives a refusal. Leading zeros are
    // accepted: "007" gives 7.
    out = u32(value);
    return true;
}

// Collects the unusable values while the settings are read; the setting keeps its default.
class Reader {
public:
    // The list belongs to the caller and must outlive the reader. With null, unusable values are
    // dropped without a word and the defaults stand.
    explicit Reader(std::vector<std::string>* problems) : mProblems(problems) {}

    // Gives lines such as "QUORVANE_LANGUAGE=12: expected a language code from 0 to 9".
    void Refuse(const char* name, const char* value, const char* expected) {
        if (mProblems) mProblems->push_back(std::string(name) + "=" + value + ": expected " + expected);
    }
    void Number(const char* name, u32 low, u32 high, const char* expected, u32& out) {
        const char* value = Env(name);
        if (!value) return;
        u32 parsed = 0;
        if (ParseNumber(value, low, high, parsed)) out = parsed;
        else Refuse(name, value, expected);
    }
    void Flag(const char* name, bool& out) {
        const char* value = Env(name);
        if (!value) return;
        // The whole text must match, so "01", "true" and "yes" are refused rather than taken as on
        // or off.
        if (!std::strcmp(value, "0") || !std::strcmp(value, "1")) out = value[0] == '1';
        else Refuse(name, value, "0 or 1");
    }
    // One of `count` names (case ignored), giving the value at the same index.
    template <typename T>
    void Choice(const char* name, const char* const* names, const T* values, int count, const char* expected, T& out) {
        const char* value = Env(name);
        if (!value) return;
        // Both arrays must hold at least `count` entries in the same order, as nothing but the
        // index ties a name to its value.
        for (int i = 0; i < count; ++i) {
            if (!strcasecmp(value, names[i])) {
                out = values[i];
                return;
            }
        }
        Refuse(name, value, expected);
    }
    // Allocates nothing unless it refuses the value into a list.
    void Megabytes(const char* name, u32 low, u32 high, const char* expected, u32& bytes) {
        // The default goes through megabytes too, so it must be a whole number of them: any lower
        // 20 bits are lost even when the variable is unset. 67108864 becomes 64 and comes back as
        // 67108864. The largest size allowed, 1792, becomes 1879048192, which still fits 32 bits.
        u32 mb = bytes >> 20;
        Number(name, low, high, expected, mb);
        bytes = mb << 20;
    }

private:
    std::vector<std::string>* mProblems;
};

// The ranges are spelled out as text in kSettings and in the readers' messages. Changing a limit
// stops the build here until those texts and this line are changed with it.
static_assert(kMem1MinMB == 1 && kMem1MaxMB == 256 && kMem2MinMB == 52 && kMem2MaxMB == 1792 && kMaxRasterThreads == 8, "limits in the texts below");

// Shared by ReadEnvironment and ArenaSizes, so that both apply the same names and limits.
void ReadArenaSizes(Reader& read, u32& mem1Bytes, u32& mem2Bytes) {
    read.Megabytes("QUORVANE_MEM1_MB", kMem1MinMB, kMem1MaxMB, "a size in MB from 1 to 256", mem1Bytes);
    read.Megabytes("QUORVANE_MEM2_MB", kMem2MinMB, kMem2MaxMB, "a size in MB from 52 to 1792", mem2Bytes);
}

// "N" (every N passes, N at least 1) or a comma-separated list of passes, each at least 1.
bool ParsePasses(const char* text, u32& every, std::vector<u32>& list) {
    // The comma alone decides the meaning: "300" is every 300th pass, not pass 300 by itself.
    if (std::strchr(text, ',') == nullptr) {
        u32 n = 0;
        if (!ParseNumber(text, 1, 0xFFFFFFFFu, n)) return false;
        every = n;
        list.clear();
        return true;
    }
    // Gathered apart from the caller's list, so that a bad item late in the text leaves both
    // `every` and `list` as they were.
    std::vector<u32> passes;
    std::string item;
    // The end of the text closes an item just as a comma does, so the terminator is handled before
    // the loop stops. A trailing comma therefore leaves an empty last item, and "30,120," is
    // refused whole.
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            u32 n = 0;
            if (!ParseNumber(item.c_str(), 1, 0xFFFFFFFFu, n)) return false;
            passes.push_back(n);
            item.clear();
            if (*c == '\0') break;
        } else {
            item += *c;
        }
    }
    // Order and repeats in the text do not matter: "120,30,120" becomes 30, 120. unique drops only
    // neighbouring repeats, so the sort has to come first.
    std::sort(passes.begin(), passes.end());
    passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
    // A list and a period exclude each other: the list form sets the period to 0, and the period
    // form empties the list.
    every = 0;
    list = std::move(passes);
    return true;
}

void ReadScreenshots(Reader& read, HostSettings& s) {
    if (const char* v = Env("QUORVANE_SCREENSHOTS")) {
        struct stat info {};
        // Creating a file in a folder takes both write and search permission, hence the two access
        // bits. A refused folder leaves screenshotFolder at its default.
        if (stat(v, &info) == 0 && S_ISDIR(info.st_mode) && access(v, W_OK | X_OK) == 0) s.screenshotFolder = v;
        else read.Refuse("QUORVANE_SCREENSHOTS", v, "an existing folder the program can write");
    }
    if (const char* v = Env("QUORVANE_SCREENSHOT_PASSES")) {
        if (!ParsePasses(v, s.screenshotEvery, s.screenshotPassList)) {
            read.Refuse("QUORVANE_SCREENSHOT_PASSES", v, "a number of passes (1 or more) or a list of passes such as 30,120,300");
        }
    }
}

// Problems are added in the order of the reads below. A refused value never stops the reading, so
// one run reports all of them.
HostSettings ReadEnvironment(std::vector<std::string>* problems) {
    Reader read(problems);
    HostSettings s;
    if (const char* v = Env("QUORVANE_DISC")) s.discRoot = v;
    if (const char* v = Env("QUORVANE_NAND")) s.nandRoot = v;
    if (const char* v = Env("QUORVANE_GAME_CODE")) {
        bool printable = std::strlen(v) == 4;
        // Stops at the first character outside '!' to '~', so a space is refused. Bytes of 0x80
        // and above fail one of the two comparisons whether char is signed or not.
        for (const char* c = v; printable && *c; ++c) printable = *c > ' ' && *c < 0x7F;
        if (printable) s.gameCode = v;
        else read.Refuse("QUORVANE_GAME_CODE", v, "four printable characters, e.g. QX4E");
    }
    // Number writes a u32 but the field is a byte, so the value goes through a local. The limit of
    // 9 keeps the cast from losing anything.
    u32 language = s.language;
    read.Number("QUORVANE_LANGUAGE", 0, 9, "a language code from 0 to 9", language);
    s.language = static_cast<u8>(language);
    // Paired by index with the values on the next line: "mpal" and Mpal both stand third, although
    // the message lists them in another order.
    static constexpr const char* kTvNames[] = {"ntsc", "pal", "mpal", "eurgb60"};
    static constexpr TvFormat kTvValues[] = {TvFormat::Ntsc, TvFormat::Pal, TvFormat::Mpal, TvFormat::EuRgb60};
    read.Choice("QUORVANE_TV_FORMAT", kTvNames, kTvValues, 4, "ntsc, pal, eurgb60 or mpal", s.tvFormat);
    static constexpr const char* kAspectNames[] = {"4:3", "16:9"};
    static constexpr bool kAspectValues[] = {false, true};
    read.Choice("QUORVANE_ASPECT", kAspectNames, kAspectValues, 2, "4:3 or 16:9", s.wideScreen);
    read.Flag("QUORVANE_PROGRESSIVE", s.progressive);
    read.Flag("QUORVANE_EURGB60", s.euRgb60);
    static constexpr const char* kSoundNames[] = {"mono", "stereo", "surround"};
    static constexpr SoundMode kSoundValues[] = {SoundMode::Mono, SoundMode::Stereo, SoundMode::Surround};
    read.Choice("QUORVANE_SOUND_MODE", kSoundNames, kSoundValues, 3, "mono, stereo or surround", s.soundMode);
    read.Number("QUORVANE_FRAMES", 0, 0xFFFFFFFFu, "a whole number of passes, 0 or more", s.frameBudget);
    ReadArenaSizes(read, s.mem1Bytes, s.mem2Bytes);
    if (const char* v = Env("QUORVANE_WAV")) s.wavOutput = v;
    if (const char* v = Env("QUORVANE_INPUT")) s.inputScript = v;
    if (const char* v = Env("QUORVANE_REPORT_FILE")) s.reportFile = v;
    static constexpr const char* kReportNames[] = {"normal", "full"};
    static constexpr bool kReportValues[] = {false, true};
    read.Choice("QUORVANE_REPORT", kReportNames, kReportValues, 2, "normal or full", s.fullReport);
    bool trace = false;
    read.Flag("QUORVANE_TRACE", trace);
    // Must follow the read of QUORVANE_REPORT, which would otherwise overwrite it. Tracing wins
    // over an explicit "normal": false || true gives the full report.
    s.fullReport = s.fullReport || trace;
    read.Flag("QUORVANE_FAST", s.fastForward);
    read.Number("QUORVANE_SETTLE_MS", 1, 600000, "a number of milliseconds from 1 to 600000", s.settleLimitMs);
    ReadScreenshots(read, s);
    read.Flag("QUORVANE_DRAW_EVERY_FRAME", s.drawEveryFrame);
    read.Flag("QUORVANE_WINDOW", s.window);
    if (const char* v = Env("QUORVANE_WINDOW_EVENTS")) s.windowEvents = v;
    read.Flag("QUORVANE_RECORD_FRAMES", s.recordFrames);
    read.Number("QUORVANE_RASTER_THREADS", 1, kMaxRasterThreads, "a number of threads from 1 to 8", s.rasterThreads);
    return s;
}

}  // namespace

// The object is built once, on the first call, and stays at the same address. Later changes to the
// environment are not seen until ReloadSettings.
HostSettings& Settings() {
    static HostSettings settings = ReadEnvironment(nullptr);
    return settings;
}

// Assigns into the existing object, so references from Settings() stay valid but show the new
// values. No lock is taken: call it while no other thread reads the settings.
void ReloadSettings() { Settings() = ReadEnvironment(nullptr); }

std::vector<std::string> SettingsProblems() {
    std::vector<std::string> problems;
    std::vector<std::string_view> names;
    for (const SettingInfo& setting : kSettings) {
        names.push_back(setting.name);
    }
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // An entry without '=' gives npos: the whole text is then the name and the value is empty.
        const std::size_t equals = text.find('=');
        const std::string_view name = text.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
        if (!IsSettingName(name)) {
            continue;
        }
        const auto known = std::find_if(std::begin(kSettings), std::end(kSettings),
                                        [&](const SettingInfo& setting) { return name == setting.name; });
        // The prefix test ignores case but this comparison does not. "quorvane_disc" therefore
        // arrives here as unknown, and SuggestName, at distance 0, offers QUORVANE_DISC.
        if (known == std::end(kSettings)) {
            const std::string close = SuggestName(name, names);
            problems.push_back(std::string(text) + ": unknown setting; " +
                               (close.empty() ? "quorvane --help lists the settings" : "did you mean " + close + "?"));
        } else if (value.empty()) {
            problems.push_back(std::string(text) + ": empty; give " + known->values + ", or unset it for the default (" +
                               known->fallback + ")");
        }
    }
    // Only the list matters here; the settings returned are dropped.
    ReadEnvironment(&problems);
    return problems;
}

std::span<const SettingInfo> KnownSettings() { return kSettings; }

bool IsSettingName(std::string_view name) {
    constexpr std::string_view kPrefix = "QUORVANE_";
    // The length is checked first because a view need not end in a null, and a shorter name would
    // be read past its end.
    return name.size() >= kPrefix.size() && strncasecmp(name.data(), kPrefix.data(), kPrefix.size()) == 0;
}

// Returns the known names nearest to `name`, or an empty string when none is within two edits.
// Equally near names are joined: "QUORVANE_MEM_MB" is one insertion from two of them and gives
// "QUORVANE_MEM1_MB or QUORVANE_MEM2_MB".
std::string SuggestName(std::string_view name, const std::vector<std::string_view>& known) {
    // Edit distance (insertions, deletions, substitutions), letter case ignored.
    const auto distance = [](std::string_view a, std::string_view b) {
        // One row of the distance table is enough. After step i, row[j] is the distance between
        // the first i characters of a and the first j of b; before the first step it is j, for j
        // insertions.
        std::vector<std::size_t> row(b.size() + 1);
        for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            // Keeps the previous row's value at j - 1, which the loop has overwritten by the time
            // the substitution needs it.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t above = row[j];
                const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                                  std::tolower(static_cast<unsigned char>(b[j - 1]));
                // Still the previous row's value, row[j] plus one is a deletion; row[j - 1] plus
                // one is an insertion; the diagonal costs nothing when the characters match.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
                diagonal = above;
            }
        }
        return row[b.size()];
    };
    constexpr std::size_t kMostEdits = 2;
    // One more than allowed, so a name three edits away never counts as better. The tie branch
    // needs its own limit, because such a name does equal this starting value.
    std::size_t best = kMostEdits + 1;
    std::string suggestion;
    for (const std::string_view candidate : known) {
        const std::size_t d = distance(name, candidate);
        if (d < best) {
            best = d;
            suggestion = candidate;
        } else if (d == best && d <= kMostEdits) {
            suggestion += " or " + std::string(candidate);
        }
    }
    return suggestion;
}

void ArenaSizes(u32& mem1Bytes, u32& mem2Bytes) {
    // Supplies the sizes to fall back on, as the reader only replaces what it is given.
    const HostSettings defaults;
    Reader read(nullptr);
    mem1Bytes = defaults.mem1Bytes;
    mem2Bytes = defaults.mem2Bytes;
    ReadArenaSizes(read, mem1Bytes, mem2Bytes);
}

}  // namespace Platform
