/*
 * Formats a fatal message into a fixed buffer and passes it through a replaceable handler, which
 * by default prints it on the alert channel and then panics.
 */
#include "system/abort.h"

#include <cstdarg>
#include <cstdio>

#include "platform/os_report.h"
#include "system/print.h"

extern "C" {

constinit ABORTHANDLERFN abort_handler_fn = &SYSTEM_abortmessage;
constinit char AbortMsgBuffer[ABORT_BUFFER_SIZE] = {};
constinit char SystemAbortBuffer[ABORT_BUFFER_SIZE] = {};

void TARN_abortmessage(const char* format, ...) {
    AbortMsgBuffer[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(AbortMsgBuffer, sizeof AbortMsgBuffer, format, args);
        va_end(args);
    }
    ABORTHANDLERFN handler = abort_handler_fn != nullptr ? abort_handler_fn : &SYSTEM_abortmessage;
    // The text travels as an argument, so a percent sign in it is not read as a conversion again.
    // The default handler formats from this buffer into SystemAbortBuffer, as vsnprintf must not
    // read and write overlapping memory.
    handler("%s", AbortMsgBuffer);
}

void SYSTEM_abortmessage(const char* format, ...) {
    SystemAbortBuffer[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(SystemAbortBuffer, sizeof SystemAbortBuffer, format, args);
        va_end(args);
    }
    PRINT_string(PRINT_CH_ALERT, "ERROR: %s", SystemAbortBuffer);
    DEBUG_break();
}

void DEBUG_break() { OSPanic("", 0, "%s", ""); }

}  // extern "C"
