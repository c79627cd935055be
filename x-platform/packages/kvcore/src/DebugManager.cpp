/*
 * Formats debug messages into caller-supplied buffers and counts references to a process-wide
 * globals object. CreateInstance stores the allocator first and then builds the formatter, whose
 * own operator new takes its memory from there. Format writes the prefixes the channel asks for,
 * each ended by a comma, then the message, and cuts what does not fit.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kv/core/debug/Manager.h"

namespace kv::core::debug {

IResourceAllocator* Manager::sAllocator = nullptr;
IFormatter* Manager::sFormatter = nullptr;

namespace {

// The allocator the formatter was built in, which may differ from sAllocator by the time it goes.
IResourceAllocator* sFormatterAllocator = nullptr;

// The buffer must already hold a terminated string, because its length decides where the text
// goes. The size is the whole capacity, terminator included.
void Append(char* buffer, u32 size, const char* text) {
    const size_t used = std::strlen(buffer);
    if (used + 1 < size) {
        std::snprintf(buffer + used, size - used, "%s", text);
    }
}

void AppendField(char* buffer, u32 size, const char* text) {
    Append(buffer, size, text);
    Append(buffer, size, ",");
}

}  // namespace

// Being noexcept matters: a null return then makes the new expression yield null instead of
// running the constructor on null memory.
void* IFormatter::operator new(std::size_t size) noexcept {
    if (Manager::sAllocator == nullptr) {
        return nullptr;
    }
    return Manager::sAllocator->DoAllocate(ResourceDescriptor(static_cast<u32>(size), 4), "debug formatter")
        .m_baseResources[0];
}

void IFormatter::operator delete(void* block) {
    IResourceAllocator* allocator = sFormatterAllocator != nullptr ? sFormatterAllocator : Manager::sAllocator;
    if (block != nullptr && allocator != nullptr) {
        allocator->DoFree(Resource(block));
    }
}

bool Formatter::Format(char* buffer, u32 size, const Channel& channel, const char* format, va_list arguments) {
    if (buffer == nullptr || size == 0) {
        return true;
    }
    // Each append measures the string already there, so old contents would otherwise stay in front
    // of the message.
    buffer[0] = '\0';
    if (channel.prefixName) {
        AppendField(buffer, size, channel.name);
    }
    if (channel.hasLocation && channel.prefixFile) {
        AppendField(buffer, size, channel.file);
    }
    if (channel.hasLocation && channel.prefixLine) {
        char line[32];
        std::snprintf(line, sizeof(line), "%d", channel.line);
        AppendField(buffer, size, line);
    }
    if (channel.prefixDate) {
        AppendField(buffer, size, "Date not available on this platform");
    }
    if (channel.prefixTime) {
        AppendField(buffer, size, "Time not available on this platform");
    }
    const size_t used = std::strlen(buffer);
    if (used + 1 < size) {
        std::vsnprintf(buffer + used, size - used, format, arguments);
    }
    // A message that fills the buffer leaves no room, and the newline is dropped.
    if (channel.appendNewline) {
        Append(buffer, size, "\n");
    }
    return true;
}

bool Formatter::Format(char* buffer, u32 size, const Channel& channel, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool result = Format(buffer, size, channel, format, arguments);
    va_end(arguments);
    return result;
}

s32 Manager::CreateInstance(IResourceAllocator* allocator) {
    // The old formatter goes first, while sFormatterAllocator still names the allocator its memory
    // came from.
    if (sFormatter != nullptr) {
        delete sFormatter;
        sFormatter = nullptr;
    }
    sAllocator = allocator;
    sFormatter = new Formatter();
    sFormatterAllocator = sFormatter != nullptr ? allocator : nullptr;
    // The result is 0 even when no formatter could be built; only a null sFormatter shows that.
    return 0;
}

}  // namespace kv::core::debug

namespace kv::shared_globals::internal {

namespace {

struct OSGlobalManager {
    OSGlobalManager* next = this;
    OSGlobalManager* prev = this;
    u32 counter = 0;
    std::mutex mutex;
};

OSGlobalManager* gpOSGlobalManager = nullptr;
s32 gOSGlobalRefs = 0;

}  // namespace

// The manager is a function-local static, so it exists in time even when the first call comes from
// another static initialiser.
bool InitOSGlobalSystem() {
    static OSGlobalManager manager;
    gpOSGlobalManager = &manager;
    ++gOSGlobalRefs;
    return true;
}

// Calls without an outstanding reference are ignored, so the count stays at zero or above.
void ShutdownOSGlobalSystem() {
    if (gOSGlobalRefs > 0 && --gOSGlobalRefs == 0) {
        gpOSGlobalManager = nullptr;
    }
}

s32 OSGlobalReferenceCount() { return gOSGlobalRefs; }
bool OSGlobalManagerActive() { return gpOSGlobalManager != nullptr; }

}  // namespace kv::shared_globals::internal

namespace kv::shared_globals::internal {

namespace {

// Holds the program's own reference from static initialisation to exit.
struct AutoinitOSGlobalManager {
    AutoinitOSGlobalManager() { InitOSGlobalSystem(); }
    ~AutoinitOSGlobalManager() { ShutdownOSGlobalSystem(); }
};

// The manager is complete before this constructor ends, so at exit this object is destroyed before
// it.
const AutoinitOSGlobalManager sAutoinit;

}  // namespace

}  // namespace kv::shared_globals::internal
