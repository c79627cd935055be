#pragma once
// Contexts of one host thread: each with a stack of its own, switched to and from with a jump, no system
// call. The switch keeps what the calling convention says a call keeps (the callee-saved registers, the
// stack pointer) and the floating-point control words (MXCSR and the x87 control word), and no signal
// mask. The sanitizers are told of every switch, so that they follow each stack as a thread of its own.
#include <cstddef>

namespace Platform::OsDetail {

class FiberContext {
public:
    using Entry = void (*)(void*);

    FiberContext() = default;
    FiberContext(const FiberContext&) = delete;
    FiberContext& operator=(const FiberContext&) = delete;
    ~FiberContext();

    // A stack of `stackBytes` (rounded up to whole pages, with an unmapped page below it) on which `entry`
    // begins with `arg` the first time the context is switched to. `entry` never returns: it ends with
    // Leave. False when the host gives no memory.
    bool Create(std::size_t stackBytes, Entry entry, void* arg);
    // The context of the calling host thread's own stack, switched from the first time it is left.
    void AdoptCallersStack();

    // Saves the caller's context in `from` and runs `to`; returns when a switch comes back to `from`,
    // on whatever host thread made that switch.
    static void Switch(FiberContext& from, FiberContext& to);
    // The same for a context that has ended: `from` is never switched to again, and its stack may be
    // freed once `to` runs.
    [[noreturn]] static void Leave(FiberContext& from, FiberContext& to);
    bool OwnsStack() const { return mMapping != nullptr; }

private:
    static void Begin(FiberContext* self);  // where a new context's first switch lands
    void Entered();
    void* mSp = nullptr;
    void* mMapping = nullptr;  // the stack and its guard page, null for a host thread's own stack
    std::size_t mMappingBytes = 0;
    // For the sanitizers: the stack's lowest address and size, the fake stack a switched-away context
    // keeps (AddressSanitizer), and the thread state it follows this context as (ThreadSanitizer).
    const void* mStackBottom = nullptr;
    std::size_t mStackBytes = 0;
    void* mFakeStack = nullptr;
    void* mTsanFiber = nullptr;
    bool mOwnsTsanFiber = false;
    Entry mEntry = nullptr;
    void* mArg = nullptr;
};

}  // namespace Platform::OsDetail
