#pragma once
// Formatted diagnostics on numbered channels. A message goes out only when its channel is enabled,
// and then to every enabled output device in table order. Messages are cut to 199 characters.
#include <cstdarg>

typedef int PRINTCHANNEL;  // 0 to 63

enum : PRINTCHANNEL {
    PRINT_CH_ALL = 0,
    PRINT_CH_TARN = 1,
    PRINT_CH_ALERT = 2,
    PRINT_CH_DEBUG = 3,
    PRINT_CH_STD = 4,
    PRINT_CH_SYSTEM = 5,
    PRINT_CH_CODEC = 6,
    PRINT_CH_MATH = 7,
    PRINT_CH_MEMORY = 8,
    PRINT_CH_FILE = 9,
    PRINT_CH_STREAM = 10,
    PRINT_CH_INPUT = 11,
    PRINT_CH_VREXCORE = 12,
    PRINT_CH_VREXANIM = 13,
    PRINT_CH_VREXREND = 14,
};

constexpr int PRINT_CHANNEL_COUNT = 64;
constexpr int PRINT_DEVICE_COUNT = 8;
constexpr int PRINT_BUFFER_SIZE = 200;

struct PRINTCHANNELENTRY {
    const char* name;  // null for the unnamed channels 15 to 63
    bool enabled;
};

typedef void (*PRINTOUTPUTFN)(PRINTCHANNEL channel, const char* text);

struct PRINTDEVICEENTRY {
    const char* name;
    PRINTOUTPUTFN output;
    bool enabled;
};

extern "C" {
// Only "print_ch_all" and "print_ch_alert" start enabled; entries may be switched at run time.
extern PRINTCHANNELENTRY PRINTchannellist[PRINT_CHANNEL_COUNT];
// One device starts filled: "print_dev_console" writing through PRINT_console.
extern PRINTDEVICEENTRY PRINTdevicelist[PRINT_DEVICE_COUNT];

void PRINT_vstring(PRINTCHANNEL channel, const char* format, va_list args);
void PRINT_string(PRINTCHANNEL channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The console debug output.
void PRINT_console(PRINTCHANNEL channel, const char* text);
}

namespace TarnPrint {
// Tests only: puts both tables back to their start-up contents.
void ResetTables();
}  // namespace TarnPrint
