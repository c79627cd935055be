#pragma once
// Console debug output and the fatal stops. OSPanic and OSFatal print, then abort.
#include <cstdarg>

extern "C" {
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void OSFatal(const char* message);
}

namespace Platform {
// Where OSReport text goes; null restores standard error. Tests capture output with it.
using ReportSink = void (*)(const char* text);
void SetReportSink(ReportSink sink);
}  // namespace Platform
