/*
 * Answers system settings queries by reading Platform::Settings() on each call and turning its
 * fields into the SC constants.
 */
#include "platform/sc.h"

#include <atomic>

#include "platform/settings.h"

namespace {
std::atomic<bool> gInitialised{false};
}

namespace Platform {
void SCReset() { gInitialised.store(false); }
}  // namespace Platform

extern "C" {

void SCInit() { gInitialised.store(true); }

// Busy until SCInit has run, and again after SCReset. The getters below do not look at this flag,
// so they answer in either state.
s32 SCCheckStatus() { return gInitialised.load() ? SC_STATUS_READY : SC_STATUS_BUSY; }

u8 SCGetLanguage() { return Platform::Settings().language; }

u8 SCGetAspectRatio() { return Platform::Settings().wideScreen ? SC_ASPECT_RATIO_16x9 : SC_ASPECT_RATIO_4x3; }

u8 SCGetProgressiveMode() {
    return Platform::Settings().progressive ? SC_PROGRESSIVE_MODE_ON : SC_PROGRESSIVE_MODE_OFF;
}

u8 SCGetEuRgb60Mode() { return Platform::Settings().euRgb60 ? SC_EURGB60_MODE_ON : SC_EURGB60_MODE_OFF; }

u8 SCGetSoundMode() { return static_cast<u8>(Platform::Settings().soundMode); }

}  // extern "C"
