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

bool EnvFlag(const char* name, bool fallback) {
    const char* value = Env(name);
    return value ? (std::strcmp(value, "0") != 0) : fallback;
}

u32 EnvNumber(const char* name, u32 fallback) {
    const char* value = Env(name);
    if (!value) return fallback;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(value, &end, 10);
    return (end && *end == '\0') ? static_cast<u32>(parsed) : fallback;
}

HostSettings ReadEnvironment() {
    HostSettings s;
    if (const char* v = Env("QUORVANE_DISC")) s.discRoot = v;
    if (const char* v = Env("QUORVANE_NAND")) s.nandRoot = v;
    if (const char* v = Env("QUORVANE_GAME_CODE")) s.gameCode = std::string(v).substr(0, 4);
    s.language = static_cast<u8>(EnvNumber("QUORVANE_LANGUAGE", s.language));
    if (const char* v = Env("QUORVANE_TV_FORMAT")) {
        if (!strcasecmp(v, "pal")) s.tvFormat = TvFormat::Pal;
        else if (!strcasecmp(v, "mpal")) s.tvFormat = TvFormat::Mpal;
        else if (!strcasecmp(v, "eurgb60")) s.tvFormat = TvFormat::EuRgb60;
        else s.tvFormat = TvFormat::Ntsc;
    }
    if (const char* v = Env("QUORVANE_ASPECT")) s.wideScreen = std::strcmp(v, "16:9") == 0;
    s.progressive = EnvFlag("QUORVANE_PROGRESSIVE", s.progressive);
    s.euRgb60 = EnvFlag("QUORVANE_EURGB60", s.euRgb60);
    if (const char* v = Env("QUORVANE_SOUND_MODE")) {
        if (!strcasecmp(v, "mono")) s.soundMode = SoundMode::Mono;
        else if (!strcasecmp(v, "surround")) s.soundMode = SoundMode::Surround;
        else s.soundMode = SoundMode::Stereo;
    }
    s.frameBudget = EnvNumber("QUORVANE_FRAMES", s.frameBudget);
    s.mem1Bytes = EnvNumber("QUORVANE_MEM1_MB", s.mem1Bytes >> 20) << 20;
    s.mem2Bytes = EnvNumber("QUORVANE_MEM2_MB", s.mem2Bytes >> 20) << 20;
    if (const char* v = Env("QUORVANE_WAV")) s.wavOutput = v;
    return s;
}

}  // namespace

HostSettings& Settings() {
    static HostSettings settings = ReadEnvironment();
    return settings;
}

void ReloadSettings() { Settings() = ReadEnvironment(); }

void ArenaSizes(u32& mem1Bytes, u32& mem2Bytes) {
    const HostSettings defaults;
    mem1Bytes = EnvNumber("QUORVANE_MEM1_MB", defaults.mem1Bytes >> 20) << 20;
    mem2Bytes = EnvNumber("QUORVANE_MEM2_MB", defaults.mem2Bytes >> 20) << 20;
}

}  // namespace Platform
