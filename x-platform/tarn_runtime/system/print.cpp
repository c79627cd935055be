/*
 * Filters messages by channel, formats them once and hands the same text to the enabled devices.
 * Both tables are constant-initialized, so they are ready before any dynamic initializer runs. The
 * start-up channel list is a macro because the live table and the copy used for resetting must
 * hold the same entries.
 */
#include "system/print.h"

#include <cstdio>

#include "platform/os_report.h"

// The named channels as the runtime starts; the rest have no name and are disabled.
#define TARN_START_CHANNELS                                                                     \
    {"print_ch_all", true}, {"print_ch_tarn", false}, {"print_ch_alert", true},                \
        {"print_ch_debug", false}, {"print_ch_std", false}, {"print_ch_system", false},        \
        {"print_ch_codec", false}, {"print_ch_math", false}, {"print_ch_memory", false},       \
        {"print_ch_file", false}, {"print_ch_stream", false}, {"print_ch_input", false},       \
        {"print_ch_vrexcore", false}, {"print_ch_vrexanim", false}, {"print_ch_vrexrend", false}

namespace {
constexpr PRINTCHANNELENTRY kStartChannels[] = {TARN_START_CHANNELS};
constexpr int kNamedChannels = sizeof kStartChannels / sizeof kStartChannels[0];
}  // namespace

extern "C" {

// Entries past the 15 listed are zero-initialized: null name, disabled.
constinit PRINTCHANNELENTRY PRINTchannellist[PRINT_CHANNEL_COUNT] = {TARN_START_CHANNELS};

constinit PRINTDEVICEENTRY PRINTdevicelist[PRINT_DEVICE_COUNT] = {
    {"print_dev_console", &PRINT_console, true},
};

void PRINT_console(PRINTCHANNEL, const char* text) { OSReport("%s", text); }

void PRINT_vstring(PRINTCHANNEL channel, const char* format, va_list args) {
    // The range test must come before the table lookup it protects. Only the channel's own entry
    // counts, so enabling channel 0 does not open the others.
    if (channel < 0 || channel >= PRINT_CHANNEL_COUNT || !PRINTchannellist[channel].enabled || format == nullptr) {
        return;
    }
    char text[PRINT_BUFFER_SIZE];
    // Formatting happens once, outside the loop, because a va_list cannot be read again after
    // vsnprintf has used it.
    std::vsnprintf(text, sizeof text, format, args);
    for (const PRINTDEVICEENTRY& device : PRINTdevicelist) {
        if (device.enabled && device.output != nullptr) {
            device.output(channel, text);
        }
    }
}

void PRINT_string(PRINTCHANNEL channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PRINT_vstring(channel, format, args);
    va_end(args);
}

}  // extern "C"

namespace TarnPrint {

void ResetTables() {
    for (int i = 0; i < PRINT_CHANNEL_COUNT; ++i) {
        // The start-up array has only 15 entries, so indices 15 to 63 must take the empty entry
        // instead of reading past its end.
        PRINTchannellist[i] = i < kNamedChannels ? kStartChannels[i] : PRINTCHANNELENTRY{nullptr, false};
    }
    for (PRINTDEVICEENTRY& device : PRINTdevicelist) {
        device = PRINTDEVICEENTRY{nullptr, nullptr, false};
    }
    PRINTdevicelist[0] = PRINTDEVICEENTRY{"print_dev_console", &PRINT_console, true};
}

}  // namespace TarnPrint
