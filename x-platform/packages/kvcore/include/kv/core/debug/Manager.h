#pragma once
// The engine core's debug manager: the allocator for debug objects and the line formatter built in it.
#include <cstdarg>
#include <cstddef>

#include "kv/core/resource/ResourceAllocatorRegistry.h"

namespace kv::core::debug {

// What a formatter reads of a debug channel: its name, an optional source location and six switches.
struct Channel {
    const char* name = "";
    const char* file = "";
    s32 line = 0;
    bool hasLocation = false;
    bool prefixName = false;
    bool prefixFile = false;
    bool prefixLine = false;
    bool prefixDate = false;
    bool prefixTime = false;
    bool appendNewline = false;
};

class IFormatter {
public:
    virtual bool Format(char* buffer, u32 size, const Channel& channel, const char* format, va_list arguments) = 0;
    virtual ~IFormatter() = default;

    // Debug objects live in the debug manager's allocator (4-byte aligned); null when it has none.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);
};

class Formatter final : public IFormatter {
public:
    // Each asked-for prefix followed by ",", then the message, then "\n" when asked. Always true.
    bool Format(char* buffer, u32 size, const Channel& channel, const char* format, va_list arguments) override;
    bool Format(char* buffer, u32 size, const Channel& channel, const char* format, ...);
};

class Manager {
public:
    // Keeps the allocator and builds the formatter in it (replacing one built before); 0.
    static s32 CreateInstance(IResourceAllocator* allocator);

    static IResourceAllocator* sAllocator;
    static IFormatter* sFormatter;
};

using DebugPrintAssertFunction = bool (*)(const char* expression, const char* message, const char* file, s32 line,
                                          const char* format, va_list arguments, u32 flags);
// Accepted and ignored: assertions of the engine print nothing here.
inline void SetDebugPrintAssertFunction(DebugPrintAssertFunction) {}

}  // namespace kv::core::debug

namespace kv::shared_globals::internal {

// A reference on the engine's OS-globals registry, built on first use; true.
bool InitOSGlobalSystem();
void ShutdownOSGlobalSystem();
// The current reference count (0 once the last reference is dropped).
s32 OSGlobalReferenceCount();
bool OSGlobalManagerActive();

}  // namespace kv::shared_globals::internal
