#pragma once
// The system's one diagnostics trace. Every warning and fatal line of every subsystem passes through
// it, one line per event, worded "Class::Method - WARNING reason". The line is formatted into a 2 KB
// buffer and, on the console, shown nowhere; here a sink can collect it (tests), and setting the
// environment variable QUORVANE_TRACE to a value other than "0" echoes it to standard error.
// Safe to call from any thread.

void PlatformTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace Morwel {

constexpr int kPlatformTraceBufferSize = 2048;

// Receives each formatted line (cut to 2047 characters); null removes the sink.
using PlatformTraceSink = void (*)(void* context, const char* text);
void SetPlatformTraceSink(PlatformTraceSink sink, void* context);

}  // namespace Morwel
