/*
 * Answers questions about the console's settings: language, screen shape and calendar time. The
 * disc's language comes from its game code, with the TV format as fallback, while the console's
 * own setting is looked up separately. Apart from the shared eTime, which GetTime overwrites,
 * nothing here is modified.
 */
#include "modules/System/System.h"

#include <cstring>

#include "modules/Locale/Locale.h"
#include "platform/dvd.h"
#include "platform/os.h"
#include "platform/sc.h"
#include "platform/vi.h"

namespace Morwel::System {

ETime eTime{};

namespace {

// The code has no terminator, so it must be compared by length. The language is held as the
// address of a global pointer, so its value at the time of the call is used.
struct DiscLanguage {
    char gameCode[4];
    const char* const* code;
};

// Game codes that decide the language by themselves; every other disc goes by the TV format.
constexpr DiscLanguage kDiscLanguages[] = {
    {{'V', 'K', '2', 'P'}, &Modules::gpEnglish},
    {{'V', 'K', '2', 'E'}, &Modules::gpEnglishUS},
};

// Indexed by the console's language setting.
constexpr const char* const* kOSLanguages[] = {
    &Modules::gpJapanese, &Modules::gpEnglish, &Modules::gpGerman,
    &Modules::gpFrench,   &Modules::gpSpanish, &Modules::gpItalian,
    &Modules::gpDutch,    &Modules::gpChineseSimplified, &Modules::gpChineseTraditional,
    &Modules::gpKorean,
};

// Formats other than NTSC, PAL among them, give gpEnglish.
const char* ByTvFormat() { return VIGetTvFormat() == VI_NTSC ? Modules::gpEnglishUS : Modules::gpEnglish; }

}  // namespace

const char* GetLanguageCode() {
    const DVDDiskID* disc = DVDGetCurrentDiskID();
    if (disc == nullptr) {
        return ByTvFormat();
    }
    for (const DiscLanguage& entry : kDiscLanguages) {
        if (std::memcmp(disc->gameName, entry.gameCode, sizeof entry.gameCode) == 0) {
            return *entry.code;
        }
    }
    return ByTvFormat();
}

// The order of kOSLanguages must follow the setting's values. Setting 9 gives gpKorean; 10 and
// above give null, which the caller must handle.
const char* GetOSLanguageCode() {
    const u8 setting = SCGetLanguage();
    return setting < std::size(kOSLanguages) ? *kOSLanguages[setting] : nullptr;
}

// Values other than 16:9 are reported as 4:3.
eTvAspectType GetScreenAspectRatio() {
    return Screen::m_TVAspectType == eTVASPECT_16_9 ? eTVASPECT_16_9 : eTVASPECT_4_3;
}

ETime GetTime(bool) {
    OSCalendarTime calendar{};
    OSTicksToCalendarTime(OSGetTime(), &calendar);
    eTime.Year = calendar.year;
    // The calendar counts months from 0, so January arrives as 0 and is stored as 1.
    eTime.Month = calendar.mon + 1;
    eTime.DayOfWeek = calendar.wday;
    eTime.Day = calendar.mday;
    eTime.Hour = calendar.hour;
    eTime.Minute = calendar.min;
    eTime.Second = calendar.sec;
    eTime.Milliseconds = calendar.msec;
    eTime.Microseconds = calendar.usec;
    return eTime;
}

}  // namespace Morwel::System
