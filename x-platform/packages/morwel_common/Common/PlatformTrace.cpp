/*
 * Formats each line into a buffer on the caller's stack, then, under one lock, passes it to the
 * registered sink and optionally to standard error. The same lock covers sink changes, so a
 * callback is never paired with another sink's context.
 */
#include "Common/PlatformTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct TraceState {
    std::mutex lock;
    Morwel::PlatformTraceSink sink = nullptr;
    void* context = nullptr;
};

TraceState& State() {
    static TraceState state;
    return state;
}

bool EchoToStandardError() {
    // The environment is read once, at the first trace; later changes to the variable have no
    // effect.
    static const bool echo = [] {
        const char* value = std::getenv("QUORVANE_TRACE");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return echo;
}

}  // namespace

void PlatformTrace(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    char text[Morwel::kPlatformTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    TraceState& state = State();
    std::lock_guard guard(state.lock);
    // The sink runs with the non-recursive lock held, so it must not trace or change the sink
    // itself.
    if (state.sink != nullptr) {
        state.sink(state.context, text);
    }
    if (EchoToStandardError()) {
        std::fputs(text, stderr);
    }
}

namespace Morwel {

void SetPlatformTraceSink(PlatformTraceSink sink, void* context) {
    TraceState& state = State();
    std::lock_guard guard(state.lock);
    state.sink = sink;
    state.context = context;
}

}  // namespace Morwel
