/*
 * Formats messages and hands them to the installed sink, or to stderr when there is none; the two
 * fatal calls write straight to stderr and abort.
 */
#include "platform/os_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<Platform::ReportSink> gReportSink{nullptr};
}

namespace Platform {
void SetReportSink(ReportSink sink) { gReportSink.store(sink); }
}  // namespace Platform

extern "C" void OSVReport(const char* format, va_list args) {
    char text[2048];
    // Longer output is cut to 2047 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    // Loading the sink once means the pointer tested is the one called, even if SetReportSink runs
    // meanwhile.
    if (Platform::ReportSink sink = gReportSink.load()) {
        sink(text);
    } else {
        std::fputs(text, stderr);
    }
}

extern "C" void OSReport(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

extern "C" void OSPanic(const char* file, int line, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "PANIC %s:%d: %s\n", file ? file : "", line, text);
    std::fflush(stderr);
    std::abort();
}

extern "C" void OSFatal(const char* message) {
    std::fprintf(stderr, "FATAL: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}
