/*
 * Formats diagnostics into a fixed buffer and prints them through the platform trace. A failed
 * Assert prints its message, then calls Break, which only traces and returns, so the caller
 * continues.
 */
#include "DefaultDebug.h"

#include <cstdarg>
#include <cstdio>

#include "Common/PlatformTrace.h"

namespace audio {

namespace {

void PrintFormatted(const char* format, va_list args) {
    char text[DefaultDebug::kMessageSize];
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
    // Passed as an argument, so a percent sign in the finished text is not read as a format.
    PlatformTrace("%s", text);
}

}  // namespace

void DefaultDebug::Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
}

void DefaultDebug::Assert(bool condition, const char* format, ...) {
    if (condition) return;
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
    Break();
}

void DefaultDebug::Break() {
    PlatformTrace("Audio Debug Break - Halting program\n\n\n");
    PlatformTrace("Audio Debug Break - platform not supported\n");
}

}  // namespace audio
