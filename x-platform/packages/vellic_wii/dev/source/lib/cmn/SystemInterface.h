#pragma once
// What the library's creator gives it: an allocator, a thread and a mutex factory, and the text callback.
// The thread and the mutexes serve the device interface's task thread; the driver needs the allocator.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace Vellic {

// The task thread's and the mutexes' interfaces belong to the device interface, which defines them.
class IThread;
class IMutex;

// The template of message `number` as a wide text, or null.
using GetStrCallback = const char16_t* (*)(u32 number);

struct SystemInterface {
    Zeph::Allocator::IAllocator* mAllocator = nullptr;
    IThread* mThread = nullptr;
    IMutex* mMutex = nullptr;
    GetStrCallback mGetStrCallback = nullptr;
};

// The allocator every library object comes from.
extern Zeph::Allocator::IAllocator* gAllocator;

}  // namespace Vellic

namespace VellicUtils {
// A block of Vellic::gAllocator named for its purpose; null when it has none to give.
void* AllocMem(u32 size, const char* name, u32 alignment = 8);
// Returns memory to Vellic::gAllocator with its size.
void FreeMemSize(void* pointer, u32 size);
}  // namespace VellicUtils
