#pragma once
// The heap algorithm behind every framework heap.
//
// Rules of this heap:
// - It manages memory it is handed ("cores"), never memory of its own: every heap of the system turns
//   system allocation (option 3) off, so a heap grows only when its owner adds a core.
// - Cores lie in console memory. A chunk is four 32-bit words {prior size, size and flags, prev, next};
//   the two links hold console addresses, so every size rule works exactly as on the console.
// - A request of n bytes takes a chunk of max(16, (n + 11) & ~7) bytes; the block starts 8 bytes into
//   the chunk and may use 4 bytes of the next chunk (its prior-size word).
// - Low requests come from below the high fence, high requests (kAllocationFlagHigh) from above it;
//   when one end fails the other is tried once before the failure hook runs.
// - Every public call holds the allocator's mutex (recursive for its owner; HeapMutex). The failure
//   hook runs with the mutex fully released, so it may call back into the allocator (to add a core).
#include <atomic>

#include "Allocator/ICoreAllocator.h"
#include "platform/types.h"

namespace Zeph::Allocator {

class GeneralAllocator;
class HeapWalker;

// The allocator's mutex: recursive for its owner, which may also release it completely and take it
// back as often as it held it. Every heap call takes it, so it is built on atomics: taking it free is
// one compare-exchange (none while the process has one thread); a thread that finds it taken spins
// briefly, then sleeps until it is released.
//
// Most heaps are used by one thread at a time for long stretches even when other threads live, so a
// mutex that one thread took many times in a row without meeting another is biased to that thread:
// from then on that thread takes and releases it with plain stores, no locked instruction. Another
// thread that wants it revokes the bias: it marks the mutex and clears its owner, has every running
// thread of the process pass a full memory barrier (membarrier), waits until the owner is outside and
// then holds it as an ordinary mutex. Whether a thread is inside a biased mutex is kept in a record
// of that thread, which only it writes. Each revocation doubles the run a thread needs before the
// mutex is biased again, so a mutex that threads share keeps to ordinary locking.
class HeapMutex {
public:
    void Lock();
    void Unlock();
    // Times the calling thread holds it (0 when another thread or none does).
    s32 HeldByCaller() const;
    // Whether it is biased to the calling thread (for tests).
    bool BiasedToCaller() const;

    static constexpr u32 kFirstBiasRun = 256;
    static constexpr u32 kLastBiasRun = 1u << 22;

    // A thread's note of the biased mutex it is inside (one at a time; a second one is taken the
    // ordinary way). Records are never freed, so a revoking thread may read one whose thread ended.
    struct BiasRecord {
        std::atomic<const HeapMutex*> inside{nullptr};
    };

private:
    friend class GeneralAllocator;

    // Lock and Unlock inlined into the heap's own calls.
    void LockInline();
    void UnlockInline();
    bool LockBiased(BiasRecord* record);
    void LockHeld();
    void LockSlow(const void* self);
    void UnlockHeld();
    bool Revoke();
    void Take(const void* self);

    // 0 free, 1 held, 2 held with sleepers, 3 biased to mBiasOwner, 4 bias being revoked.
    std::atomic<u32> mState{0};
    std::atomic<const void*> mOwner{nullptr};
    std::atomic<BiasRecord*> mBiasOwner{nullptr};
    s32 mCount = 0;
    // Holder only: who took it how many times in a row.
    const void* mLastTaker = nullptr;
    u32 mRun = 0;
    u32 mBiasRun = kFirstBiasRun;
};

// Answers true to make the allocator search again, false to give up (the request returns null).
using MallocFailureFunction = bool (*)(GeneralAllocator* allocator, u32 size, u32 sizeWithMargin, void* context);
// Gives a core back to whoever supplied it; returns the bytes released.
using CoreFreeFunction = u32 (*)(GeneralAllocator* allocator, void* core, u32 size, void* context);

// The C allocation's free, which takes back a core added without a free function of its own. The C
// allocation (the graphics heap) lives with the framework's heaps above this package: start-up installs
// it (InstallFrameworkHooks). Without one such a core is kept, with a diagnostic.
using CoreReleaseHook = void (*)(void* core);
void SetCoreReleaseHook(CoreReleaseHook release);
CoreReleaseHook GetCoreReleaseHook();

// The record of one core; it lives at the first 8-byte boundary of the core's memory.
struct CoreBlock {
    u8* mpCore;  // the core's first chunk
    u32 mnSize;  // bytes of the core, from mpMemory
    u32 mnReservedSize;
    bool mbMMappedMemory;         // always false
    bool mbShouldFree;            // released when it becomes wholly free, and at shutdown
    bool mbShouldFreeOnShutdown;  // released at shutdown
    bool mbShouldTrim;            // recorded, not consulted
    CoreFreeFunction mpCoreFreeFunction;  // null: released through the C allocation's free
    void* mpCoreFreeFunctionContext;
    CoreBlock* mpPrevCoreBlock;
    CoreBlock* mpNextCoreBlock;
    u8* mpMemory;  // the memory as handed over (the record may start up to 7 bytes into it)
};

class GeneralAllocator {
public:
    enum Option : s32 {
        kOptionEnableThreadSafety = 1,
        kOptionEnableHighAllocation = 2,  // accepted, no effect
        kOptionEnableSystemAlloc = 3,
        kOptionNewCoreSize = 4,
        kOptionCoreIncrementSize = 5,
        kOptionMaxFastBinRequestSize = 6,
        kOptionTrimThreshold = 7,
        kOptionTopPad = 8,
        kOptionMMapThreshold = 9,
        kOptionMMapMaxAllowed = 10,
        kOptionMMapTopDown = 11,
        kOptionTraceInternalMemory = 12,
        kOptionMaxMallocFailureCount = 13,
    };

    // ValidateAddress modes.
    static constexpr s32 kAddressTypeOwned = -1;   // the address lies in one of the cores
    static constexpr s32 kAddressTypeAllocated = 0;  // inside a block in use
    static constexpr s32 kAddressTypeSpecific = 1;  // exactly the start of a block in use

    static constexpr u32 kMinChunkSize = 16;
    static constexpr u32 kChunkOverhead = 4;
    static constexpr u32 kMinCoreSize = 64;
    static constexpr u32 kSizeMask = 0x7FFFFFF8;
    static constexpr u32 kPrevInUse = 0x1;
    static constexpr u32 kMapped = 0x2;
    static constexpr u32 kFastBinMarks = 0x80000004;
    static constexpr u32 kFastBinCount = 10;
    static constexpr u32 kBinCount = 128;
    static constexpr u32 kSmallBinLimit = 512;  // chunks below it live in one-size small bins
    static constexpr u32 kDefaultMaxFastBinChunkSize = 72;
    static constexpr u32 kDefaultPageSize = 0x1000;
    static constexpr u32 kDefaultTrimThreshold = 0x40000;
    static constexpr u32 kDefaultTopPad = 0x10000;
    static constexpr u32 kDefaultMaxMallocFailureCount = 256;

    // A null core with size 0 gives an empty allocator that receives its memory later (AddCore).
    explicit GeneralAllocator(void* core = nullptr, u32 size = 0, bool shouldFree = false, bool shouldTrim = false,
                              CoreFreeFunction coreFreeFunction = nullptr, void* coreFreeFunctionContext = nullptr);
    ~GeneralAllocator();
    GeneralAllocator(const GeneralAllocator&) = delete;
    GeneralAllocator& operator=(const GeneralAllocator&) = delete;

    bool Init(void* core, u32 size, bool shouldFree, bool shouldTrim, CoreFreeFunction coreFreeFunction,
              void* coreFreeFunctionContext);
    bool Shutdown();
    // The size is cut to a whole number of pages and of 16 bytes; less than one page is refused.
    bool AddCore(void* core, u32 size, bool shouldFree, bool shouldTrim, CoreFreeFunction coreFreeFunction,
                 void* coreFreeFunctionContext);

    void* Malloc(u32 size, u32 flags = 0);
    // The block is placed so that block + alignmentOffset is a multiple of the alignment.
    void* MallocAligned(u32 size, u32 alignment, u32 alignmentOffset = 0, u32 flags = 0);
    void Free(void* block);

    void SetOption(s32 option, s32 value);
    void SetMallocFailureFunction(MallocFailureFunction function, void* context);

    u32 GetUsableSize(const void* block);
    u32 GetLargestFreeBlock(bool clearFastBins);
    void ClearCache();
    const void* ValidateAddress(const void* address, s32 mode);
    u32 TrimCore(u32 pad);

    // The high fence: low blocks come from below it, high blocks from above it.
    const void* GetHighFence() const { return mpHighFence; }
    bool IsInitialized() const { return mbInitialized; }

private:
    friend class HeapWalker;

    // The heap follows links on every call, so it translates them itself (one table look-up) rather
    // than through Ptr32, whose conversions check the region each time.
    u8* At(u32 link) const { return reinterpret_cast<u8*>(mAddressBias[link >> 28] + link); }
    u32 Link(const u8* chunk) const;
    u8* Bin(u32 index) const;
    static u32 BinLink(u32 index) { return index * 8; }

    void Lock();
    void Unlock();
    // The same with the mutex's fast paths inlined, for allocation and release.
    void LockHot();
    void UnlockHot();
    void InitState();
    void InitMutex();

    // exactFitTried: the caller already found no exact fit for this request.
    void* MallocInternal(u32 size, u32 flags, bool exactFitTried = false);
    void* TakeExactFit(u32 nb, bool low);
    void* MallocAlignedInternal(u32 size, u32 alignment, u32 alignmentOffset, u32 flags);
    void* PlaceAligned(u32 nb, u32 alignment, u32 alignmentOffset, u32& flags);
    void* CarveInChunk(u8* chunk, u8* start, u32 nb);
    void FreeInternal(u8* chunk);
    u8* MergeAndPlace(u8* chunk, u32 size);
    void ClearFastBins();
    void Unlink(u8* chunk);
    void UnlinkOldest(u8* header, u32 headerLink, u8* chunk);
    void PlaceInBin(u8* chunk, u32 link, u32 size);
    void LinkUnsorted(u8* chunk);
    void MakeTop(u8* chunk, u32 size);
    void SetFenceFromTop();
    void* SplitTail(u8* chunk, u32 size, u32 nb);
    bool Acceptable(const u8* chunk, u32 size, bool low) const;
    CoreBlock* FindCore(const void* address) const;
    u8* CoreEndFence(const CoreBlock* core) const;
    void ChooseNewTop();
    u32 FreeCore(CoreBlock* core, bool atShutdown);
    u32 TrimCoreInternal();
    bool AddCoreInternal(void* core, u32 size, bool shouldFree, bool shouldTrim, CoreFreeFunction coreFreeFunction,
                         void* coreFreeFunctionContext);

    bool mbInitialized = false;
    u32 mnMaxFastBinChunkSize = 0;  // bit 0: some fast list holds chunks
    u32 mpFastBinArray[kFastBinCount] = {};
    // Bit n / 8 set while the fast list of n-byte chunks holds one.
    u64 mFastBinMask = 0;
    u32 mpBinArray[kBinCount * 2] = {};
    u32 mBinBitmap[kBinCount / 32] = {};
    u8* mpTopChunk = nullptr;
    u8* mpLastRemainderChunk = nullptr;
    CoreBlock mHeadCoreBlock = {};
    u8* mpHighFence = nullptr;
    bool mbSystemAllocEnabled = true;
    s32 mnMMapMaxAllowed = 0x10000;
    u32 mnMMapThreshold = 0x20000;
    bool mbMMapTopDown = false;
    MallocFailureFunction mpMallocFailureFunction = nullptr;
    void* mpMallocFailureFunctionContext = nullptr;
    u32 mnMaxMallocFailureCount = kDefaultMaxMallocFailureCount;
    u32 mnTrimThreshold = kDefaultTrimThreshold;
    u32 mnTopPad = kDefaultTopPad;
    u32 mnPageSize = kDefaultPageSize;
    u32 mnNewCoreSize = 0x800000;
    u32 mnCoreIncrementSize = 0x200000;
    bool mbTraceInternalMemory = false;
    HeapMutex* mpMutex = nullptr;
    HeapMutex mpMutexData;

    // Host translation of the 32-bit links, indexed by the link's top four bits: MEM1 (8), MEM2 (9),
    // and 0 for the bin headers inside this object.
    std::uintptr_t mAddressBias[16] = {};
    u8* mpMem1Begin = nullptr;
    u8* mpMem2Begin = nullptr;
};

}  // namespace Zeph::Allocator
