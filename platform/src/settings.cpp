#include "platform/settings.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Platform {
namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// A whole decimal number within [low, high], digits only.
bool ParseNumber(const char* text, u32 low, u32 high, u32& out) {
    u64 value = 0;
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + u32(*c - '0');
        if (value > high) return false;
    }
    if (value < low) return false;
    out = u32(value);
    return true;
}

// Collects the unusable values while the settings are read; the setting keeps its default.
class Reader {
public:
    explicit Reader(std::vector<std::string>* problems) : mProblems(problems) {}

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
        if (!std::strcmp(value, "0") || !std::strcmp(value, "1")) out = value[0] == '1';
        else Refuse(name, value, "0 or 1");
    }
    // One of `count` names (case ignored), giving the value at the same index.
    template <typename T>
    void Choice(const char* name, const char* const* names, const T* values, int count, const char* expected, T& out) {
        const char* value = Env(name);
        if (!value) return;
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
        u32 mb = bytes >> 20;
        Number(name, low, high, expected, mb);
        bytes = mb << 20;
    }

private:
    std::vector<std::string>* mProblems;
};

static_assert(kMem1MinMB == 1 && kMem1MaxMB == 256 && kMem2MinMB == 52 && kMem2MaxMB == 1792, "limits in the texts below");

void ReadArenaSizes(Reader& read, u32& mem1Bytes, u32& mem2Bytes) {
    read.Megabytes("QUORVANE_MEM1_MB", kMem1MinMB, kMem1MaxMB, "a size in MB from 1 to 256", mem1Bytes);
    read.Megabytes("QUORVANE_MEM2_MB", kMem2MinMB, kMem2MaxMB, "a size in MB from 52 to 1792", mem2Bytes);
}

HostSettings ReadEnvironment(std::vector<std::string>* problems) {
    Reader read(problems);
    HostSettings s;
    if (const char* v = Env("QUORVANE_DISC")) s.discRoot = v;
    if (const char* v = Env("QUORVANE_NAND")) s.nandRoot = v;
    if (const char* v = Env("QUORVANE_GAME_CODE")) {
        bool printable = std::strlen(v) == 4;
        for (const char* c = v; printable && *c; ++c) printable = *c > ' ' && *c < 0x7F;
        if (printable) s.gameCode = v;
        else read.Refuse("QUORVANE_GAME_CODE", v, "four printable characters, e.g. QX4E");
    }
    u32 language = s.language;
    read.Number("QUORVANE_LANGUAGE", 0, 9, "a language code from 0 to 9", language);
    s.language = static_cast<u8>(language);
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
    bool trace = false;
    read.Flag("QUORVANE_TRACE", trace);
    read.Flag("QUORVANE_FAST", s.fastForward);
    return s;
}

}  // namespace

HostSettings& Settings() {
    static HostSettings settings = ReadEnvironment(nullptr);
    return settings;
}

void ReloadSettings() { Settings() = ReadEnvironment(nullptr); }

std::vector<std::string> SettingsProblems() {
    std::vector<std::string> problems;
    ReadEnvironment(&problems);
    return problems;
}

void ArenaSizes(u32& mem1Bytes, u32& mem2Bytes) {
    const HostSettings defaults;
    Reader read(nullptr);
    mem1Bytes = defaults.mem1Bytes;
    mem2Bytes = defaults.mem2Bytes;
    ReadArenaSizes(read, mem1Bytes, mem2Bytes);
}

}  // namespace Platform
