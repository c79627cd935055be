#pragma once
// The console's memory, emulated as one host region: MEM1 then MEM2 (sizes from the settings).
// Every heap of the system lives in it. A 32-bit word that held an address on the console holds a
// console address here: the offset into MEM1 plus 0x80000000, or into MEM2 plus 0x90000000; 0 is null.
// Converting anything outside the region is a fatal error.
#include <cstddef>

#include "platform/types.h"

namespace Platform {

constexpr u32 kMem1ConsoleBase = 0x80000000u;
constexpr u32 kMem2ConsoleBase = 0x90000000u;

// Reserves the region on first use; every function below calls it.
void ConsoleMemoryInit();
// Tests only: returns both arenas to their full extent, clears the region and poisons it again.
// Every heap built in the region is invalid afterwards.
void ConsoleMemoryReset();

u8* Mem1Begin();
u32 Mem1Size();
u8* Mem2Begin();
u32 Mem2Size();

// True when [address, address + size) lies inside MEM1 or inside MEM2 (false before the region exists).
bool IsConsoleMemory(const void* address, std::size_t size = 1);
u32 ToConsoleAddress(const void* address);
void* FromConsoleAddress(u32 address);
// True when the console address (not 0) lies inside MEM1 or MEM2: FromConsoleAddress accepts it.
bool IsConsoleAddress(u32 address);

// Hands a block of console memory back to the heap that owns it. The main heap installs it when it
// is built, so a plain delete of a block from the system's tagged new finds its way home.
using ConsoleBlockRelease = void (*)(void* block);
void SetConsoleBlockRelease(ConsoleBlockRelease release);
ConsoleBlockRelease GetConsoleBlockRelease();

}  // namespace Platform

// A 32-bit field that holds a console address of a T (native byte order).
template <typename T>
class Ptr32 {
public:
    Ptr32() = default;
    Ptr32(T* pointer) : mAddress(Platform::ToConsoleAddress(pointer)) {}  // NOLINT: converts like a pointer

    Ptr32& operator=(T* pointer) {
        mAddress = Platform::ToConsoleAddress(pointer);
        return *this;
    }

    T* Get() const { return static_cast<T*>(Platform::FromConsoleAddress(mAddress)); }
    operator T*() const { return Get(); }  // NOLINT: reads like a pointer
    T* operator->() const { return Get(); }
    explicit operator bool() const { return mAddress != 0; }

    u32 Address() const { return mAddress; }
    void SetAddress(u32 address) { mAddress = address; }

private:
    u32 mAddress = 0;
};

static_assert(sizeof(Ptr32<int>) == 4);

extern "C" {
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
// Moving a bound inwards hands the memory between the old and new bound to the caller.
void OSSetMEM1ArenaLo(void* address);
void OSSetMEM1ArenaHi(void* address);
void OSSetMEM2ArenaLo(void* address);
void OSSetMEM2ArenaHi(void* address);
// Take `size` bytes from one end of an arena; `align` is a power of two. Exhausting an arena is fatal.
void* OSAllocFromMEM1ArenaLo(u32 size, u32 align);
void* OSAllocFromMEM1ArenaHi(u32 size, u32 align);
void* OSAllocFromMEM2ArenaLo(u32 size, u32 align);
void* OSAllocFromMEM2ArenaHi(u32 size, u32 align);
}
