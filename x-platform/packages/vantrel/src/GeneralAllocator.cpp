/*
 * Serves blocks out of memory cores it is handed, with sizes and flags kept in the chunks
 * themselves. A small block released below the high fence waits in a fast list; larger ones merge
 * with free neighbours and join the unsorted list or the top. An allocation tries an exact fit,
 * sorts the unsorted chunks into bins, searches the bins, cuts the top, and last tries the other
 * end and the failure hook. These steps share the lists, top, fence and in-use flags, so the
 * internal functions expect their caller to hold the heap's mutex, which comes first below.
 */
#include "vantrel/GeneralAllocator.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <iterator>
#include <new>

#include <sched.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include "HeapPoison.h"
#include "platform/console_memory.h"
#include "platform/os_report.h"
#include "platform/host_bound.h"
#include "platform/thread_barrier.h"

namespace Zeph::Allocator {
namespace {

// The C allocation's free (see SetCoreReleaseHook); a program without it has no core from it.
constinit std::atomic<CoreReleaseHook> sCoreRelease{nullptr};

using Chunk = u8*;

// The four words of a chunk.
inline u32& PriorSize(Chunk c) { return reinterpret_cast<u32*>(c)[0]; }
// Sizes are multiples of 8, which leaves the low three bits free for flags; bit 31 is a flag too.
// The in-use bit in this word speaks of the chunk before, not of this one.
inline u32& SizeWord(Chunk c) { return reinterpret_cast<u32*>(c)[1]; }
// The two links overlay the first 8 bytes of the block, so they hold list data only while the
// chunk is free.
inline u32& PrevLink(Chunk c) { return reinterpret_cast<u32*>(c)[2]; }
inline u32& NextLink(Chunk c) { return reinterpret_cast<u32*>(c)[3]; }

// Strips the flags: a size word of 0x19 is a 24-byte chunk whose predecessor is in use.
inline u32 ChunkSize(Chunk c) { return SizeWord(c) & GeneralAllocator::kSizeMask; }
inline Chunk NextChunk(Chunk c) { return c + ChunkSize(c); }
// A chunk is in use when the chunk after it says its predecessor is.
inline bool InUse(Chunk c) { return (SizeWord(NextChunk(c)) & GeneralAllocator::kPrevInUse) != 0; }
// A chunk in a fast list keeps its successor's in-use bit set, so InUse answers true for it; only
// these marks tell it from a block the caller still owns.
inline bool InFastBin(Chunk c) { return (SizeWord(c) & GeneralAllocator::kFastBinMarks) != 0; }
inline void* BlockOf(Chunk c) { return c + 8; }
inline Chunk ChunkOf(const void* block) { return static_cast<Chunk>(const_cast<void*>(block)) - 8; }

// (n + 11) & ~7 must stay inside the 31-bit size field.
constexpr u32 kMaxRequest = 0x7FFFFFF4;
// A release whose merged chunk is smaller than this (64 KiB) does not look for cores to give back,
// however low the trim threshold is set.
constexpr u32 kTrimCandidateSize = 0x10000;
// 20 MiB: how far below the top a free chunk must start before PlaceAligned counts it as a far
// one.
constexpr u32 kFarPlacementDistance = 0x1400000;
constexpr u32 kNewTopTakeAtOnce = 0x2000;

// Adds the 4 bytes of overhead and rounds up to 8, so 12 bytes take a 16-byte chunk, 13 take 24
// and 100 take 104. A request of 0 still gets the 16 bytes that the four words of a free chunk
// need.
inline u32 RequestToChunk(u32 n) {
    const u32 size = (n + 11) & ~7u;
    return size < GeneralAllocator::kMinChunkSize ? GeneralAllocator::kMinChunkSize : size;
}

// The 16-byte list has index 0, the 72-byte list 7. The highest limit SetOption allows, 88 bytes,
// has index 9, the last of the ten lists.
inline u32 FastIndex(u32 size) { return (size >> 3) - 2; }

// Bins widen with size: steps of 64 bytes, then 512, 4 KiB, 32 KiB and 256 KiB, and one bin for
// the rest. 512 bytes gives 64, just after the last small bin; 2048 gives 88, 2112 gives 95. The
// index does not fall as the size grows, which lets a search take any chunk of a higher bin as big
// enough.
inline u32 LargeBinIndex(u32 s) {
    if ((s >> 6) <= 32) return 56 + (s >> 6);
    if ((s >> 9) <= 20) return 91 + (s >> 9);
    if ((s >> 12) <= 10) return 110 + (s >> 12);
    if ((s >> 15) <= 4) return 119 + (s >> 15);
    if ((s >> 18) <= 2) return 124 + (s >> 18);
    return 126;
}

// At the border, 504 bytes falls in small bin 63 and 512 in large bin 64, so no bin mixes the two
// kinds.
inline u32 BinIndex(u32 size) { return size < GeneralAllocator::kSmallBinLimit ? size >> 3 : LargeBinIndex(size); }

// The alignment must be a power of two, as the mask is made from align - 1.
inline u8* AlignUp(u8* p, std::uintptr_t align) {
    return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + align - 1) & ~(align - 1));
}

inline std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

// The small steps of allocation and release are inlined into the calls that use them.
#define VANTREL_HOT [[gnu::always_inline]] inline

// [SECTION] Mutex

namespace {
// Its address names the calling thread.
thread_local const char tThreadMarker = 0;

// While the process has a single thread nobody else can hold the mutex or wait for it, so taking and
// releasing it need no locked instruction (the C library does the same for its own locks). The flag
// only turns false in the thread that starts the second thread, and starting it publishes the state.
inline bool OnlyThread() { return __libc_single_threaded != 0; }

// kHeldWithSleepers may be set with nobody asleep; that costs a needless wake at the release. The
// opposite, a sleeper under plain kHeld, would leave that thread unwoken.
enum : u32 { kFree = 0, kHeld = 1, kHeldWithSleepers = 2, kBiased = 3, kRevoking = 4 };

// The records of the threads that ever had a mutex biased to them; a thread beyond them never does.
// A thread without one of its own points at the shared empty record, which no mutex is biased to
// and whose `inside` stays null, so the fast paths need no null test.
HeapMutex::BiasRecord gBiasRecords[256];
HeapMutex::BiasRecord gNoBiasRecord;
// Only counts up: a slot is handed out once and does not come back when its thread ends.
std::atomic<u32> gBiasRecordsTaken{0};
thread_local HeapMutex::BiasRecord* tBiasRecord = &gNoBiasRecord;
// Set on the first try whether or not a slot was left, so a thread that came too late does not
// raise the counter again at each release.
thread_local bool tBiasRecordSought = false;

// Called only when a mutex is about to be biased, so threads that do not reach a long enough run
// use up no slot. Returns null for a thread that got none.
HeapMutex::BiasRecord* OwnBiasRecord() {
    if (!tBiasRecordSought) {
        tBiasRecordSought = true;
        const u32 index = gBiasRecordsTaken.fetch_add(1, std::memory_order_relaxed);
        if (index < std::size(gBiasRecords)) tBiasRecord = &gBiasRecords[index];
    }
    return tBiasRecord == &gNoBiasRecord ? nullptr : tBiasRecord;
}

// The process's registration for the all-threads barrier, made once; without it no mutex is biased.
bool BarrierReady() { return Platform::ProcessBarrierReady(); }

// What the caller stored before is seen by the bias owner's next load, or the owner's store is seen here.
void BarrierOnAllThreads() { Platform::BarrierOnAllThreads(); }
}  // namespace

// The state word must already be won. The relaxed store is enough because other threads only
// compare the owner with their own marker, which this store cannot make equal.
void HeapMutex::Take(const void* self) {
    mOwner.store(self, std::memory_order_relaxed);
    mCount = 1;
}

// Taking and releasing a mutex biased to the calling thread touches only the thread's record, the
// count and the owner word, which only the owner itself sets to its record; both are inlined into
// every heap call.
VANTREL_HOT bool HeapMutex::LockBiased(BiasRecord* record) {
    // A thread without a record of its own fails this test, because its shared empty record is not
    // stored as a bias owner.
    if (mBiasOwner.load(std::memory_order_relaxed) == record) [[likely]] {
        const HeapMutex* inside = record->inside.load(std::memory_order_relaxed);
        if (inside == nullptr) [[likely]] {
            // Dekker's handshake with a revoking thread, which clears the owner and then has every
            // thread pass a membarrier, standing in for our fence: it sees us inside, or we see the
            // owner cleared.
            record->inside.store(this, std::memory_order_relaxed);
            // Keeps the compiler from moving the load below above the store; ordering between
            // processors comes from the revoking thread's barrier.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (mBiasOwner.load(std::memory_order_relaxed) == record) [[likely]] {
                mCount = 1;
                return true;
            }
            // The bias was revoked between the two loads. The mark must be withdrawn, or the
            // revoking thread would wait for a holder that is not there; release order pairs with
            // its acquire load.
            record->inside.store(nullptr, std::memory_order_release);
            return false;
        }
    }
    // Taken again while biased (a revoking thread may have cleared the owner while it waits for us to
    // leave); inside another biased mutex, this one is taken the ordinary way.
    if (record->inside.load(std::memory_order_relaxed) == this) {
        // No other thread can be inside here, as the revoking thread waits until the record no
        // longer names this mutex. The count is therefore a plain integer.
        ++mCount;
        return true;
    }
    return false;
}

// Held, the mutex names the host thread (its record or mark): the platform must not move the caller.
VANTREL_HOT void HeapMutex::LockInline() {
    // Raised before the mutex is tried and lowered after it is released, once per Lock and Unlock,
    // so nested holds keep the count above zero until the last release.
    ++Platform::gHostBoundCalls;
    if (!LockBiased(tBiasRecord)) LockHeld();
}

// Taking it the ordinary way: again by its holder, free while the process has one thread, or through
// the slow path.
void HeapMutex::LockHeld() {
    // Comparing the owner without holding the mutex works because only this thread stores its own
    // marker there: a stale value can name another thread, but not wrongly name us.
    const void* self = &tThreadMarker;
    if (mOwner.load(std::memory_order_relaxed) == self) {
        ++mCount;
        return;
    }
    // Only a free mutex takes this shortcut. One still biased goes to LockSlow even with a single
    // thread, since the bias must be undone first.
    if (OnlyThread() && mState.load(std::memory_order_relaxed) == kFree) {
        mState.store(kHeld, std::memory_order_relaxed);
        Take(self);
        return;
    }
    LockSlow(self);
}

VANTREL_HOT void HeapMutex::UnlockInline() {
    // Only the holder may call this, since the count is changed without any check. Inner releases
    // stop here and the state stays as it is.
    if (--mCount > 0) {
        --Platform::gHostBoundCalls;
        return;
    }
    BiasRecord* record = tBiasRecord;
    // The record, not the state word, tells how the mutex was taken: during a revocation the state
    // and owner have already changed, yet the biased holder must still leave through its record.
    if (record->inside.load(std::memory_order_relaxed) == this) {
        // Release order hands the heap's contents to the revoking thread, which reads this word
        // with acquire order.
        record->inside.store(nullptr, std::memory_order_release);
    } else {
        UnlockHeld();
    }
    --Platform::gHostBoundCalls;
}

void HeapMutex::Lock() { LockInline(); }

void HeapMutex::Unlock() { UnlockInline(); }

// Tries for 64 rounds, then sleeps on the state word. It leaves the loop only with the state won,
// either by the exchange from free or through Revoke, and records the holder last.
void HeapMutex::LockSlow(const void* self) {
    for (int round = 0;; ++round) {
        u32 state = mState.load(std::memory_order_relaxed);
        if (state == kFree) {
            // A thread that slept must leave the sleeper mark for the next release.
            const u32 taken = round < 64 ? kHeld : kHeldWithSleepers;
            // The weak exchange may fail without cause or lose to another thread; either way the
            // next round reads the state afresh.
            if (mState.compare_exchange_weak(state, taken, std::memory_order_acquire, std::memory_order_relaxed)) break;
            continue;
        }
        if (state == kBiased) {
            if (Revoke()) break;
            continue;
        }
        if (round < 64) continue;
        // The sleeper mark goes in before the wait, so that the holder's release knows it has to
        // wake someone. If the state changed meanwhile, the exchange fails and the round starts
        // over.
        if (state == kHeld &&
            !mState.compare_exchange_weak(state, kHeldWithSleepers, std::memory_order_relaxed, std::memory_order_relaxed)) {
            continue;
        }
        // After a successful exchange the local still says kHeld while the word says
        // kHeldWithSleepers, so the wait must name the latter. If the word has moved on by now,
        // the wait returns at once and no wake is lost.
        mState.wait(state == kHeld ? kHeldWithSleepers : state, std::memory_order_relaxed);
    }
    Take(self);
}

// Turns a biased mutex into one held by the caller, and returns false if another thread changed
// the state first. The bias owner itself can come here when it is inside another biased mutex; its
// record then names that other one, so the wait below ends at once.
bool HeapMutex::Revoke() {
    u32 expected = kBiased;
    // Acquire: what the owner wrote before it biased the mutex is ours to see.
    if (!mState.compare_exchange_strong(expected, kRevoking, std::memory_order_acquire, std::memory_order_relaxed)) {
        return false;
    }
    const BiasRecord* owner = mBiasOwner.load(std::memory_order_relaxed);
    // Must come before the barrier. After it, the owner either finds the bias gone on its second
    // load, or has already stored its mark, which the loop below sees.
    mBiasOwner.store(nullptr, std::memory_order_relaxed);
    BarrierOnAllThreads();
    // The owner may be in the middle of a heap call, so this waits as long as that call holds the
    // mutex, giving up the processor after about a hundred spins.
    for (int spin = 0; owner->inside.load(std::memory_order_acquire) == this; ++spin) {
        if (spin > 100) sched_yield();
    }
    // 256 becomes 512, then 1024, and after fourteen revocations the run stays at its limit of
    // 4194304.
    mBiasRun = std::min(mBiasRun * 2, kLastBiasRun);
    mRun = 0;
    // Held now; whoever waits for the revocation waits on for our release.
    mState.store(kHeldWithSleepers, std::memory_order_relaxed);
    // Wakes the threads that slept on kRevoking; they find the new value and go to sleep on that,
    // which a later release wakes.
    mState.notify_all();
    return true;
}

// The last release of a mutex held the ordinary way.
void HeapMutex::UnlockHeld() {
    // Cleared while the mutex is still held; after the state is released, this store could wipe
    // out the next holder's mark.
    mOwner.store(nullptr, std::memory_order_relaxed);
    const void* self = &tThreadMarker;
    // Nested locks do not add to the run, as only the last release gets here. Any other thread's
    // turn starts it again at 1.
    if (mLastTaker == self) {
        ++mRun;
    } else {
        mLastTaker = self;
        mRun = 1;
    }
    // The run is tested first, so the barrier and a record are sought only when a bias is due.
    // With the first limit of 256, a thread alone on the mutex gets it biased at its 256th release
    // in a row.
    BiasRecord* record = mRun >= mBiasRun && BarrierReady() ? OwnBiasRecord() : nullptr;
    if (record != nullptr) {
        // Reset even if the exchange below fails, so a mutex with sleepers needs another full run
        // before the next try.
        mRun = 0;
        // Stored before the state turns to kBiased; the release order of the exchange makes the
        // record visible to the thread that later revokes it.
        mBiasOwner.store(record, std::memory_order_relaxed);
        u32 expected = kHeld;
        // Succeeds only from plain kHeld. With sleepers the mutex must be released the ordinary
        // way, or nobody would wake them.
        if (mState.compare_exchange_strong(expected, kBiased, std::memory_order_release, std::memory_order_relaxed)) return;
        mBiasOwner.store(nullptr, std::memory_order_relaxed);
    }
    if (OnlyThread()) {
        mState.store(kFree, std::memory_order_relaxed);
    } else if (mState.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) {
        // Wakes one thread; it takes the mutex as kHeldWithSleepers, so its own release wakes the
        // next.
        mState.notify_one();
    }
}

// The count is read only once one of the two marks shows that the caller is the holder; otherwise
// another thread might be changing it.
s32 HeapMutex::HeldByCaller() const {
    const bool biased = tBiasRecord->inside.load(std::memory_order_relaxed) == this;
    return biased || mOwner.load(std::memory_order_relaxed) == &tThreadMarker ? mCount : 0;
}

bool HeapMutex::BiasedToCaller() const {
    // Both words are needed: UnlockHeld names the owner shortly before the state becomes biased,
    // and takes the name back if that fails.
    return mBiasOwner.load(std::memory_order_relaxed) == tBiasRecord && mState.load(std::memory_order_relaxed) == kBiased;
}

// [SECTION] Addressing and locking

u32 GeneralAllocator::Link(const u8* chunk) const {
    // For chunks inside cores only; a bin header lies in this object and gets its link from
    // BinLink. The test relies on MEM2 being mapped above MEM1 in the host's address space.
    if (chunk >= mpMem2Begin) return static_cast<u32>(chunk - mpMem2Begin) + Platform::kMem2ConsoleBase;
    return static_cast<u32>(chunk - mpMem1Begin) + Platform::kMem1ConsoleBase;
}

// A header is treated as a chunk of which only the two links are its own. Bin 5 starts at byte 32
// of mpBinArray and keeps its links at bytes 40 and 44; the two words before them are the links of
// bin 4.
u8* GeneralAllocator::Bin(u32 index) const { return At(BinLink(index)); }

void GeneralAllocator::Lock() { LockHot(); }

void GeneralAllocator::Unlock() { UnlockHot(); }

// A null mutex means thread safety is switched off, and the call goes on without locking.
VANTREL_HOT void GeneralAllocator::LockHot() {
    if (mpMutex) mpMutex->LockInline();
}

VANTREL_HOT void GeneralAllocator::UnlockHot() {
    if (mpMutex) mpMutex->UnlockInline();
}

// The mutex itself is a member and stays where it is; only the pointer decides whether calls lock.
void GeneralAllocator::InitMutex() {
    if (!mpMutex) mpMutex = &mpMutexData;
}

// [SECTION] Construction, cores and shutdown

void SetCoreReleaseHook(CoreReleaseHook release) { sCoreRelease.store(release); }

CoreReleaseHook GetCoreReleaseHook() { return sCoreRelease.load(); }

GeneralAllocator::GeneralAllocator(void* core, u32 size, bool shouldFree, bool shouldTrim,
                                   CoreFreeFunction coreFreeFunction, void* coreFreeFunctionContext) {
    // Links are console addresses; the bin headers inside this object get small links of their own
    // (8 x bin index), so both kinds translate with one table look-up.
    Platform::ConsoleMemoryInit();
    mpMem1Begin = Platform::Mem1Begin();
    mpMem2Begin = Platform::Mem2Begin();
    // The 8 taken off makes the link of bin 1, which is 8, land on the first byte of mpBinArray.
    mAddressBias[0] = Address(mpBinArray) - 8;
    // Adding this to a link gives the host address directly. The subtraction may wrap, which is
    // harmless in unsigned arithmetic because the later addition wraps back.
    mAddressBias[8] = Address(mpMem1Begin) - Platform::kMem1ConsoleBase;
    // The indexes from 9 up share the MEM2 bias, so a link translates the same way if its top
    // digit goes past 9.
    for (u32 i = 9; i < 16; ++i) mAddressBias[i] = Address(mpMem2Begin) - Platform::kMem2ConsoleBase;
    mnMaxFastBinChunkSize = kDefaultMaxFastBinChunkSize;
    // Bin 1 stands for "no top": its size word is kept at 0, so the size test in MallocInternal
    // fails without a special case.
    mpTopChunk = Bin(1);
    mHeadCoreBlock.mpPrevCoreBlock = mHeadCoreBlock.mpNextCoreBlock = &mHeadCoreBlock;
    Init(core, size, shouldFree, shouldTrim, coreFreeFunction, coreFreeFunctionContext);
}

GeneralAllocator::~GeneralAllocator() { Shutdown(); }

// Runs at the first Init and at one after a shutdown. It also puts the fast limit, trim threshold,
// top pad and page size back to their defaults, so these options must be set after Init; the
// failure function and its call limit are kept.
void GeneralAllocator::InitState() {
    for (u32& head : mpFastBinArray) head = 0;
    mFastBinMask = 0;
    mpBinArray[0] = mpBinArray[1] = 0;  // bin 0 is never used; its second word is the empty top's size
    for (u32 i = 1; i < kBinCount; ++i) {
        // An empty list is a header linked to itself, so linking and unlinking need no test for an
        // empty list.
        PrevLink(Bin(i)) = BinLink(i);
        NextLink(Bin(i)) = BinLink(i);
    }
    for (u32& word : mBinBitmap) word = 0;
    mpTopChunk = Bin(1);
    mpLastRemainderChunk = nullptr;
    mHeadCoreBlock.mpPrevCoreBlock = mHeadCoreBlock.mpNextCoreBlock = &mHeadCoreBlock;
    mpHighFence = nullptr;
    mnMaxFastBinChunkSize = kDefaultMaxFastBinChunkSize;
    mnTrimThreshold = kDefaultTrimThreshold;
    mnTopPad = kDefaultTopPad;
    mnPageSize = kDefaultPageSize;
}

bool GeneralAllocator::Init(void* core, u32 size, bool shouldFree, bool shouldTrim, CoreFreeFunction coreFreeFunction,
                            void* coreFreeFunctionContext) {
    // On a heap already initialised, only the core is added; its lists are left alone.
    if (!mbInitialized) {
        mbInitialized = true;
        SetOption(kOptionEnableThreadSafety, 1);
        Lock();
        InitState();
        Unlock();
    }
    // A null core with a size goes on to AddCore and is refused there, so the caller gets false
    // rather than an empty heap.
    if (core || size) return AddCore(core, size, shouldFree, shouldTrim, coreFreeFunction, coreFreeFunctionContext);
    return true;
}

bool GeneralAllocator::AddCore(void* core, u32 size, bool shouldFree, bool shouldTrim, CoreFreeFunction coreFreeFunction,
                               void* coreFreeFunctionContext) {
    Lock();
    const bool added = AddCoreInternal(core, size, shouldFree, shouldTrim, coreFreeFunction, coreFreeFunctionContext);
    Unlock();
    return added;
}

bool GeneralAllocator::AddCoreInternal(void* core, u32 size, bool shouldFree, bool shouldTrim,
                                       CoreFreeFunction coreFreeFunction, void* coreFreeFunctionContext) {
    // The allocator never acquires memory by itself: a core must be handed over.
    if (!core || size < kMinCoreSize) return false;
    // With pages of 0x1000 bytes, 0x2345 bytes become 0x2000, and anything under a page becomes 0
    // and is refused below.
    if (size % mnPageSize) size -= size % mnPageSize;
    size &= ~15u;
    if (size == 0) return false;
    if (!Platform::IsConsoleMemory(core, size)) {
        OSReport("GeneralAllocator::AddCore - WARNING core %p (%u bytes) is not console memory\n", core, size);
        return false;
    }

    u8* memory = static_cast<u8*>(core);
    // The record lives inside the core, so adding one needs no other memory. It also means the
    // record is gone as soon as the core is given back.
    auto* record = new (AlignUp(memory, 8)) CoreBlock{};
    record->mnSize = record->mnReservedSize = size;
    record->mbMMappedMemory = false;
    record->mbShouldFree = record->mbShouldFreeOnShutdown = shouldFree;
    record->mbShouldTrim = shouldTrim;
    record->mpCoreFreeFunction = coreFreeFunction;
    record->mpCoreFreeFunctionContext = coreFreeFunctionContext;
    record->mpMemory = memory;

    Chunk first = AlignUp(reinterpret_cast<u8*>(record + 1), 8);
    record->mpCore = first;
    // The last 16 bytes are kept for the two fence chunks; rounding down to 8 may leave a few
    // bytes unused. CoreEndFence repeats this sum, so the two must change together.
    const u32 firstSize = static_cast<u32>((memory + size) - 16 - first) & ~7u;
    Chunk fence = first + firstSize;
    PriorSize(first) = 0;
    // The first chunk claims that its predecessor is in use, which keeps a merge from stepping
    // back into the core's record.
    SizeWord(first) = firstSize | kPrevInUse;
    PriorSize(fence) = firstSize;
    // The in-use bit is clear because the chunk before the fence starts out free.
    SizeWord(fence) = 8;
    PriorSize(fence + 8) = 8;
    // This bit makes the first fence look in use, so a merge going up stops at the end of the
    // core.
    SizeWord(fence + 8) = 8 | kPrevInUse;

    // New cores join at the end of the ring, so the head's prev link is the newest; ChooseNewTop
    // starts from there.
    record->mpNextCoreBlock = &mHeadCoreBlock;
    record->mpPrevCoreBlock = mHeadCoreBlock.mpPrevCoreBlock;
    mHeadCoreBlock.mpPrevCoreBlock->mpNextCoreBlock = record;
    mHeadCoreBlock.mpPrevCoreBlock = record;

    // The old top becomes an ordinary free chunk. Its size and its successor's tag are already
    // right, so linking it is enough.
    if (mpTopChunk != Bin(1)) LinkUnsorted(mpTopChunk);
    MakeTop(first, firstSize);
    HeapPoison(memory, size);
    return true;
}

u8* GeneralAllocator::CoreEndFence(const CoreBlock* core) const {
    const u8* first = core->mpCore;
    const u32 firstSpan = static_cast<u32>((core->mpMemory + core->mnSize) - 16 - first) & ~7u;
    return core->mpCore + firstSpan;
}

// Covers the whole core as handed over, the record and the fences included. The search runs
// through the cores one by one.
CoreBlock* GeneralAllocator::FindCore(const void* address) const {
    const auto* a = static_cast<const u8*>(address);
    for (CoreBlock* core = mHeadCoreBlock.mpNextCoreBlock; core != &mHeadCoreBlock; core = core->mpNextCoreBlock) {
        if (a >= core->mpMemory && a < core->mpMemory + core->mnSize) return core;
    }
    return nullptr;
}

// The caller must take the record off the ring first. Address and size are copied out because the
// record lies in the memory being given back. Returns 0 when the core's flags keep it or nothing
// can take it.
u32 GeneralAllocator::FreeCore(CoreBlock* core, bool atShutdown) {
    if (!core->mbShouldFree && !(atShutdown && core->mbShouldFreeOnShutdown)) return 0;
    void* memory = core->mpMemory;
    const u32 size = core->mnSize;
    HeapUnpoison(memory, size);
    if (core->mpCoreFreeFunction) {
        core->mpCoreFreeFunction(this, memory, size, core->mpCoreFreeFunctionContext);
    } else if (const CoreReleaseHook release = sCoreRelease.load()) {
        release(memory);
    } else {
        OSReport("GeneralAllocator::FreeCore - WARNING no C allocation to return core %08x to\n", Platform::ToConsoleAddress(memory));
        return 0;
    }
    return size;
}

bool GeneralAllocator::Shutdown() {
    // Kept in a local because mpMutex is cleared before the release, and the release must reach
    // the same mutex that was locked.
    HeapMutex* mutex = mpMutex;
    if (mutex) mutex->Lock();
    if (mbInitialized) {
        mbInitialized = false;
        if (mnMaxFastBinChunkSize & 1) ClearFastBins();
        while (mHeadCoreBlock.mpNextCoreBlock != &mHeadCoreBlock) {
            // The core leaves the ring before FreeCore, after which its links may no longer be
            // read.
            CoreBlock* core = mHeadCoreBlock.mpNextCoreBlock;
            core->mpNextCoreBlock->mpPrevCoreBlock = &mHeadCoreBlock;
            mHeadCoreBlock.mpNextCoreBlock = core->mpNextCoreBlock;
            // The memory goes back to its owner as it was handed over, whether or not it is freed here.
            HeapUnpoison(core->mpMemory, core->mnSize);
            FreeCore(core, true);
        }
        mpTopChunk = Bin(1);
        mpHighFence = nullptr;
    }
    if (mutex) {
        mpMutex = nullptr;
        mutex->Unlock();
    }
    return true;
}

u32 GeneralAllocator::TrimCore(u32 pad) {
    (void)pad;  // whole cores are released or none
    Lock();
    const u32 released = mbInitialized ? TrimCoreInternal() : 0;
    Unlock();
    return released;
}

u32 GeneralAllocator::TrimCoreInternal() {
    u32 released = 0;
    for (CoreBlock* core = mHeadCoreBlock.mpNextCoreBlock; core != &mHeadCoreBlock;) {
        // Read now, since the record may be gone by the end of this round.
        CoreBlock* next = core->mpNextCoreBlock;
        Chunk fence = CoreEndFence(core);
        // Free neighbours are merged, so a wholly free core is one chunk: the fence says its
        // predecessor is free, and going back by that size lands on the first chunk. A chunk in a
        // fast list still counts as in use and keeps the core.
        const bool wholeCoreFree = !(SizeWord(fence) & kPrevInUse) && fence - PriorSize(fence) == core->mpCore;
        if (core->mbShouldFree && wholeCoreFree) {
            Chunk chunk = core->mpCore;
            const bool wasTop = chunk == mpTopChunk;
            // Works for the top as well: its links point to itself, so unlinking it changes no
            // list.
            Unlink(chunk);
            core->mpPrevCoreBlock->mpNextCoreBlock = core->mpNextCoreBlock;
            core->mpNextCoreBlock->mpPrevCoreBlock = core->mpPrevCoreBlock;
            // A remainder pointer left inside the released core could later match a chunk of a new
            // core at the same address.
            if (mpLastRemainderChunk >= core->mpMemory && mpLastRemainderChunk < core->mpMemory + core->mnSize) {
                mpLastRemainderChunk = nullptr;
            }
            if (wasTop) mpTopChunk = Bin(1);
            released += FreeCore(core, false);
            if (wasTop) ChooseNewTop();
        }
        core = next;
    }
    return released;
}

// Looks for a free chunk to serve as top, from the newest core to the oldest and upward within
// each. The first one above 8 KiB, or one that ends at its core's fence, is taken at once; failing
// that, the largest of the small ones. With no free chunk the heap is left without a top.
void GeneralAllocator::ChooseNewTop() {
    Chunk chosen = nullptr;
    u32 chosenSize = 0;
    bool takenAtOnce = false;
    for (CoreBlock* core = mHeadCoreBlock.mpPrevCoreBlock; core != &mHeadCoreBlock && !takenAtOnce;
         core = core->mpPrevCoreBlock) {
        Chunk fence = CoreEndFence(core);
        for (Chunk c = core->mpCore; c < fence; c = NextChunk(c)) {
            const u32 size = ChunkSize(c);
            Chunk next = c + size;
            // The bit is also set for chunks in fast lists, so they are passed over.
            if (SizeWord(next) & kPrevInUse) continue;
            if (size > kNewTopTakeAtOnce || next == fence) {
                chosen = c;
                takenAtOnce = true;
                break;
            }
            if (size > chosenSize) {
                chosen = c;
                chosenSize = size;
            }
        }
    }
    if (!chosen) {
        mpTopChunk = Bin(1);
        return;
    }
    // The chunk leaves its list and links to itself, as the top is in no list.
    Unlink(chosen);
    mpTopChunk = chosen;
    PrevLink(chosen) = NextLink(chosen) = Link(chosen);
}

// [SECTION] Lists

VANTREL_HOT void GeneralAllocator::Unlink(Chunk c) {
    // A neighbour may be a bin header: At translates its small link, and its link words lie at the
    // same offsets as a chunk's. The bin's bitmap bit is left set even if the bin is now empty;
    // the search clears it.
    const u32 prev = PrevLink(c);
    const u32 next = NextLink(c);
    NextLink(At(prev)) = next;
    PrevLink(At(next)) = prev;
}

// The chunk at the header's prev end of a list comes off without looking up its successor, which is
// the header itself.
VANTREL_HOT void GeneralAllocator::UnlinkOldest(Chunk header, u32 headerLink, Chunk c) {
    const u32 prev = PrevLink(c);
    NextLink(At(prev)) = headerLink;
    PrevLink(header) = prev;
}

// New chunks enter at the next end while MallocInternal takes from the prev end, so the oldest are
// sorted first. The size word and the successor's tags must be set by the caller.
VANTREL_HOT void GeneralAllocator::LinkUnsorted(Chunk c) {
    Chunk header = Bin(1);
    const u32 first = NextLink(header);
    const u32 self = Link(c);
    PrevLink(c) = BinLink(1);
    NextLink(c) = first;
    PrevLink(At(first)) = self;
    NextLink(header) = self;
}

VANTREL_HOT void GeneralAllocator::PlaceInBin(Chunk c, u32 self, u32 size) {
    u32 index;
    if (size < kSmallBinLimit) {
        // All chunks here have one size, so no order by size is kept. They enter at the next end
        // and TakeExactFit takes the oldest from the other.
        index = size >> 3;
        Chunk header = Bin(index);
        const u32 first = NextLink(header);
        PrevLink(c) = BinLink(index);
        NextLink(c) = first;
        PrevLink(At(first)) = self;
        NextLink(header) = self;
    } else {
        // Large bins run from the largest chunk at the header's next end to the smallest at its prev end.
        index = LargeBinIndex(size);
        Chunk header = Bin(index);
        const u32 headerLink = BinLink(index);
        if (NextLink(header) == headerLink) {
            PrevLink(c) = NextLink(c) = headerLink;
            PrevLink(header) = NextLink(header) = self;
        } else if (size <= ChunkSize(At(PrevLink(header)))) {
            // A chunk no larger than the smallest goes straight to the prev end, without a walk.
            Chunk smallest = At(PrevLink(header));
            PrevLink(c) = PrevLink(header);
            NextLink(c) = headerLink;
            NextLink(smallest) = self;
            PrevLink(header) = self;
        } else {
            // The walk ends before it reaches the header, since the smallest chunk is known to be
            // smaller than this one. With 1080, 1064 and 1032 in the bin, a chunk of 1056 stops at
            // 1032 and goes in front of it.
            Chunk fwd = At(NextLink(header));
            while (ChunkSize(fwd) > size) fwd = At(NextLink(fwd));
            Chunk bck = At(PrevLink(fwd));
            PrevLink(c) = PrevLink(fwd);
            NextLink(c) = Link(fwd);
            NextLink(bck) = self;
            PrevLink(fwd) = self;
        }
    }
    mBinBitmap[index >> 5] |= 1u << (index & 31);
}

// The caller must have merged the chunk with any free one before it, as its predecessor is marked
// in use here. The successor's in-use bit must already be clear.
VANTREL_HOT void GeneralAllocator::MakeTop(Chunk c, u32 size) {
    mpTopChunk = c;
    SizeWord(c) = size | kPrevInUse;
    PriorSize(c + size) = size;
    PrevLink(c) = NextLink(c) = Link(c);
    SetFenceFromTop();
}

// The fence sits in the middle of the top and moves with it. Taking 0x100 bytes from the low end
// of a 0x1000-byte top moves it from 0x800 to 0x880 above the old start; taking them from the high
// end moves it down to 0x780.
VANTREL_HOT void GeneralAllocator::SetFenceFromTop() { mpHighFence = mpTopChunk + ChunkSize(mpTopChunk) / 2; }

// Low requests test where the chunk starts, high ones where it ends, so a chunk that straddles the
// fence suits both.
VANTREL_HOT bool GeneralAllocator::Acceptable(const u8* c, u32 size, bool low) const {
    return low ? c < mpHighFence : c + size >= mpHighFence;
}

// [SECTION] Allocation

VANTREL_HOT void* GeneralAllocator::SplitTail(Chunk c, u32 size, u32 nb) {
    // The block takes the low end of the chunk and the rest goes to the unsorted list. The caller
    // passes a free chunk in a list with at least nb bytes.
    Unlink(c);
    const u32 rest = size - nb;
    if (rest < kMinChunkSize) {
        // A rest under 16 bytes cannot hold a chunk's four words, so it stays with the block: 32
        // bytes cut from a 40-byte chunk give the block all 40.
        SizeWord(c + size) |= kPrevInUse;
    } else {
        Chunk remainder = c + nb;
        SizeWord(remainder) = rest | kPrevInUse;
        PriorSize(remainder + rest) = rest;
        LinkUnsorted(remainder);
        // Remembered so that the next small request can go on cutting here, which places blocks
        // requested in a row side by side.
        if (nb < kSmallBinLimit) mpLastRemainderChunk = remainder;
        // The predecessor can be marked in use without a look, as two free chunks do not lie next
        // to each other.
        SizeWord(c) = nb | kPrevInUse;
    }
    return BlockOf(c);
}

// Steps that need no other list: the head of the request's fast list (low requests; the fence is not
// tested) or the oldest chunk of its small bin.
VANTREL_HOT void* GeneralAllocator::TakeExactFit(u32 nb, bool low) {
    if (nb < kSmallBinLimit) {
        const u32 index = nb >> 3;
        // Only sizes up to the fast limit are ever in a fast list (lowering the limit empties them), so
        // the mask alone tells whether the request's fast list has a chunk.
        if (low && ((mFastBinMask >> index) & 1)) {
            u32& head = mpFastBinArray[FastIndex(nb)];
            Chunk c = At(head);
            // Last in, first out: the block released most recently is used again first.
            head = NextLink(c);
            mFastBinMask &= ~(u64{head == 0} << index);
            // Only the marks need clearing; the successor's in-use bit stayed set while the chunk
            // was in the list.
            SizeWord(c) &= ~kFastBinMarks;
            return BlockOf(c);
        }
        Chunk header = Bin(index);
        if (PrevLink(header) != BinLink(index)) {
            Chunk c = At(PrevLink(header));
            // Only the oldest chunk is tested against the fence. If it fails, the request goes on
            // to the full search.
            if (Acceptable(c, nb, low)) {
                SizeWord(c + nb) |= kPrevInUse;
                UnlinkOldest(header, BinLink(index), c);
                return BlockOf(c);
            }
        }
    }
    return nullptr;
}

void* GeneralAllocator::Malloc(u32 size, u32 flags) {
    LockHot();
    void* block = nullptr;
    if (mbInitialized) {
        // Most requests end in an exact fit; they skip the set-up of the whole search.
        const bool exactFit = size <= kMaxRequest && !(flags & kAllocationFlagTopFirst);
        if (exactFit) block = TakeExactFit(RequestToChunk(size), !(flags & kAllocationFlagHigh));
        // Passing exactFit on tells the search that this step has been done and need not be
        // repeated in its first pass.
        if (!block) block = MallocInternal(size, flags, exactFit);
    }
    // Only the requested bytes are opened, not those added by rounding the chunk up.
    if (block) HeapUnpoison(block, size);
    UnlockHot();
    return block;
}

// Each outer pass searches from one end. When it fails, the function calls itself once for the
// other end, and that inner call also runs the failure hook and its retries.
void* GeneralAllocator::MallocInternal(u32 n, u32 flags, bool exactFitTried) {
    if (n > kMaxRequest) return nullptr;
    const u32 nb = RequestToChunk(n);
    const u32 index = BinIndex(nb);
    u32 hookCalls = 0;

    for (;;) {
        const bool low = !(flags & kAllocationFlagHigh);
        const bool topFirst = (flags & kAllocationFlagTopFirst) != 0;

        if (!topFirst) {
            if (!exactFitTried) {
                if (void* block = TakeExactFit(nb, low)) return block;
            }
            // A large request merges the fast chunks first, since several small neighbours may
            // together make the chunk it needs. Small requests put this off until the top has
            // failed.
            if (nb >= kSmallBinLimit && (mnMaxFastBinChunkSize & 1)) ClearFastBins();
        }
        // The earlier try counts for the first pass only; by a later one the lists may have
        // changed.
        exactFitTried = false;

        for (;;) {
            if (!topFirst) {
                // Sort the unsorted list, taking an exact fit or splitting the last remainder on the way.
                Chunk unsorted = Bin(1);
                for (u32 link = PrevLink(unsorted); link != BinLink(1); link = PrevLink(unsorted)) {
                    Chunk c = At(link);
                    const u32 size = ChunkSize(c);
                    // Applies only when the remainder is the sole unsorted chunk. The rest must
                    // come to more than 16 bytes: a 32-byte chunk can be cut from 56 bytes here,
                    // but not from 48.
                    if (nb < kSmallBinLimit && c == mpLastRemainderChunk && link == NextLink(unsorted) &&
                        size > nb + kMinChunkSize && Acceptable(c, size, low)) {
                        return SplitTail(c, size, nb);
                    }
                    // The chunk leaves the unsorted list whether it fits or not, so each is looked
                    // at once and the loop leaves the list empty unless a block is found.
                    UnlinkOldest(unsorted, BinLink(1), c);
                    if (size == nb && Acceptable(c, size, low)) {
                        SizeWord(c + size) |= kPrevInUse;
                        return BlockOf(c);
                    }
                    PlaceInBin(c, link, size);
                }

                if (nb >= kSmallBinLimit) {
                    Chunk header = Bin(index);
                    // From the smallest chunk up, so the first acceptable one is the tightest fit
                    // in the bin.
                    for (u32 link = PrevLink(header); link != BinLink(index);) {
                        Chunk c = At(link);
                        const u32 size = ChunkSize(c);
                        if (size >= nb && Acceptable(c, size, low)) return SplitTail(c, size, nb);
                        link = PrevLink(c);
                    }
                }

                for (u32 i = index + 1; i < kBinCount;) {
                    const u32 word = i >> 5;
                    // Masks off the bins below i: for bin 70 this reads word 2 from bit 6 upward,
                    // and if nothing is set there the search jumps to bin 96.
                    const u32 bits = mBinBitmap[word] & (~0u << (i & 31));
                    if (!bits) {
                        i = (word + 1) << 5;
                        continue;
                    }
                    i = (word << 5) + static_cast<u32>(std::countr_zero(bits));
                    Chunk header = Bin(i);
                    if (NextLink(header) == BinLink(i)) {
                        // Stale bits are cleared here rather than when a bin is emptied, which
                        // keeps unlinking short.
                        mBinBitmap[word] &= ~(1u << (i & 31));
                    } else {
                        // Size is no obstacle in a higher bin, but the fence may be, so the whole
                        // bin is tried before moving on.
                        for (u32 link = PrevLink(header); link != BinLink(i);) {
                            Chunk c = At(link);
                            const u32 size = ChunkSize(c);
                            if (size >= nb && Acceptable(c, size, low)) return SplitTail(c, size, nb);
                            link = PrevLink(c);
                        }
                    }
                    ++i;
                }
            }

            Chunk top = mpTopChunk;
            const u32 topSize = ChunkSize(top);
            // At least 16 bytes must remain so that the top is still a chunk afterwards.
            if (topSize >= nb + kMinChunkSize) {
                const u32 rest = topSize - nb;
                if (low) {
                    Chunk remainder = top + nb;
                    SizeWord(top) = nb | kPrevInUse;
                    mpTopChunk = remainder;
                    SizeWord(remainder) = rest | kPrevInUse;
                    PriorSize(remainder + rest) = rest;
                    PrevLink(remainder) = NextLink(remainder) = Link(remainder);
                    SetFenceFromTop();
                    return BlockOf(top);
                }
                // A high block comes off the far end: 0x40 bytes from a 0x1000-byte top start at
                // 0xFC0. Its in-use bit stays clear, as the top before it is free, and the top
                // does not move, so its links hold.
                Chunk block = top + rest;
                SizeWord(block) = nb;
                PriorSize(block) = rest;
                SizeWord(block + nb) |= kPrevInUse;
                PriorSize(block + nb) = nb;
                SizeWord(top) = rest | kPrevInUse;
                SetFenceFromTop();
                return BlockOf(block);
            }

            if (mnMaxFastBinChunkSize & 1) {
                // Merging may have made a chunk that fits, so the search runs again. The flush
                // clears bit 0, so this happens at most once per pass.
                ClearFastBins();
                continue;
            }
            break;
        }

        if (topFirst) {
            // The top alone was tried; the next pass searches the lists as well.
            flags &= ~kAllocationFlagTopFirst;
            continue;
        }
        if (!(flags & kAllocationFlagSecondAttempt)) {
            const u32 opposite = low ? (flags | kAllocationFlagHigh) : (flags & ~3u);
            // The flag for the second attempt stops the inner call from turning back to this end.
            return MallocInternal(n, opposite | kAllocationFlagSecondAttempt);
        }
        // Growing by itself (option 3) is not built: every heap of the system turns it off and adds
        // cores from its failure hook instead.
        if (!mpMallocFailureFunction || (flags & kAllocationFlagMayFail) ||
            s64(hookCalls) >= s64(mnMaxMallocFailureCount) - 1) {
            // With a limit of 256 the hook runs at most 255 times, and with 0 or 1 not at all. The
            // signed 64-bit comparison keeps a limit of 0 from wrapping into a huge one.
            return nullptr;
        }
        ++hookCalls;
        HeapMutex* mutex = mpMutex;
        const s32 depth = mutex ? mutex->HeldByCaller() : 0;
        // The hook may add a core from here and other threads may allocate, so nothing read from
        // the heap earlier is used afterwards; nb and index depend on the request alone.
        for (s32 i = 0; i < depth; ++i) mutex->Unlock();
        const bool again = mpMallocFailureFunction(this, n, n + 64, mpMallocFailureFunctionContext);
        for (s32 i = 0; i < depth; ++i) mutex->Lock();
        if (!again) return nullptr;
    }
}

// [SECTION] Aligned allocation

void* GeneralAllocator::MallocAligned(u32 size, u32 alignment, u32 alignmentOffset, u32 flags) {
    LockHot();
    void* block = mbInitialized ? MallocAlignedInternal(size, alignment, alignmentOffset, flags) : nullptr;
    if (block) HeapUnpoison(block, size);
    UnlockHot();
    return block;
}

void* GeneralAllocator::MallocAlignedInternal(u32 n, u32 alignment, u32 offset, u32 flags) {
    // Ordinary blocks already lie on 8-byte boundaries, as chunks start on one and have sizes in
    // steps of 8.
    if (alignment <= 8 && offset == 0 && !(flags & kAllocationFlagForceAligned)) return MallocInternal(n, flags);
    if (alignment > 0x40000000u || offset > kMaxRequest || n > kMaxRequest) return nullptr;
    // 24 becomes 32. The limit above leaves room for this rounding in 32 bits.
    alignment = std::bit_ceil(std::max(alignment, 16u));
    offset = (offset + 7) & ~7u;
    const u32 nb = RequestToChunk(n);

    if ((flags & (kAllocationFlagPlaceSearch | kAllocationFlagPlaceFar)) ==
        (kAllocationFlagPlaceSearch | kAllocationFlagPlaceFar)) {
        if (void* block = PlaceAligned(nb, alignment, offset, flags)) return block;
    }

    // Room for the block, the farthest shift to an aligned place and a front chunk. The sum is
    // done in 64 bits so that it cannot wrap; 100 bytes aligned to 32 ask for 104 + 32 + 16 = 152.
    const u64 padded = u64(nb) + alignment + offset + kMinChunkSize;
    if (padded > kMaxRequest) return nullptr;
    u8* raw = static_cast<u8*>(MallocInternal(static_cast<u32>(padded), flags));
    if (!raw) return nullptr;

    Chunk c = ChunkOf(raw);
    const std::uintptr_t mask = alignment - 1;
    if ((Address(raw) + offset) & mask) {
        u8* block = reinterpret_cast<u8*>(((Address(raw) + offset + mask) & ~mask) - offset);
        // The part in front must be a chunk of its own. If raw lies 24 bytes past a multiple of
        // 32, the next aligned place is only 8 bytes on, so the block moves to 40.
        if (block - raw < static_cast<std::ptrdiff_t>(kMinChunkSize)) block += alignment;
        const u32 front = static_cast<u32>(block - raw);
        const u32 total = ChunkSize(c);
        Chunk aligned = c + front;
        // The new chunk needs its size word before the front is released, because that release
        // looks at the chunk after it.
        SizeWord(aligned) = (total - front) | kPrevInUse;
        SizeWord(c) = front | (SizeWord(c) & kPrevInUse);
        FreeInternal(c);
        c = aligned;
    }

    const u32 size = ChunkSize(c);
    // In the 152-byte example the chunk has 160 bytes: an aligned start gives back a tail of 56,
    // while a front of 40 leaves 120, not over 104 + 16, and the block keeps it all.
    if (size > nb + kMinChunkSize) {
        Chunk rest = c + nb;
        const u32 restSize = size - nb;
        SizeWord(c) = nb | (SizeWord(c) & kPrevInUse);
        SizeWord(rest) = restSize | kPrevInUse;
        Chunk after = rest + restSize;
        if (InUse(after)) {
            FreeInternal(rest);
        } else {
            // A tail next to a free chunk is merged here, since FreeInternal might put a small one
            // in a fast list and leave it unmerged.
            const bool wasTop = after == mpTopChunk;
            const u32 merged = restSize + ChunkSize(after);
            Unlink(after);
            if (wasTop) {
                MakeTop(rest, merged);
            } else {
                SizeWord(rest) = merged | kPrevInUse;
                PriorSize(rest + merged) = merged;
                LinkUnsorted(rest);
            }
        }
    }
    return BlockOf(c);
}

// Carves the chunk starting at `start` (nb bytes) out of the free chunk `c`; the part after the block
// becomes a free chunk when it is big enough, the part before it is split off at the front.
void* GeneralAllocator::CarveInChunk(Chunk c, u8* start, u32 nb) {
    // The part before `start` must be empty or at least 16 bytes long; the position functions of
    // PlaceAligned see to that.
    const u32 size = ChunkSize(c);
    Unlink(c);
    u8* end = c + size;
    u8* blockEnd = start + nb;
    const u32 tail = static_cast<u32>(end - blockEnd);
    if (tail >= kMinChunkSize) {
        SizeWord(blockEnd) = tail | kPrevInUse;
        PriorSize(end) = tail;
        LinkUnsorted(blockEnd);
        if (blockEnd - c < static_cast<std::ptrdiff_t>(kSmallBinLimit)) mpLastRemainderChunk = blockEnd;
    } else {
        // Too short to stand alone, the tail goes to the block, whose size below is taken from the
        // moved end.
        blockEnd = end;
        SizeWord(end) |= kPrevInUse;
    }
    const u32 front = static_cast<u32>(start - c);
    if (front == 0) {
        SizeWord(c) = static_cast<u32>(blockEnd - c) | kPrevInUse;
        return BlockOf(c);
    }
    SizeWord(c) = front | kPrevInUse;
    LinkUnsorted(c);
    if (nb < kSmallBinLimit) mpLastRemainderChunk = c;
    // The part in front stays free, so the block records its size and leaves its own in-use bit
    // clear; its release can then merge back.
    PriorSize(start) = front;
    SizeWord(start) = static_cast<u32>(blockEnd - start);
    return BlockOf(start);
}

void* GeneralAllocator::PlaceAligned(u32 nb, u32 alignment, u32 offset, u32& flags) {
    const std::uintptr_t mask = alignment - 1;
    // The lowest chunk start inside c whose block is aligned; a front part under 16 bytes could not
    // stand as a chunk, so such a position moves on by one alignment step.
    auto firstPosition = [&](Chunk c) {
        // For alignment 32 and offset 0, a chunk at 0x1010 first gives 0x1018, only 8 bytes in, so
        // the start moves to 0x1038 and the block to 0x1040.
        u8* start = reinterpret_cast<u8*>(((Address(c) + 8 + offset + mask) & ~mask) - 8 - offset);
        if (start != c && start - c < static_cast<std::ptrdiff_t>(kMinChunkSize)) start += alignment;
        return start;
    };
    // The highest start that still leaves nb bytes. It needs no correction for a short front:
    // `consider` has checked that the first position fits, and the last is not below it.
    auto lastPosition = [&](Chunk c, u32 size) {
        return reinterpret_cast<u8*>(((Address(c + size - nb) + 8 + offset) & ~mask) - 8 - offset);
    };

    Chunk top = mpTopChunk;
    Chunk highest = nullptr;
    Chunk lowest = nullptr;
    auto consider = [&](Chunk c) {
        const u32 size = ChunkSize(c);
        if (size < nb || firstPosition(c) + nb > c + size) return;
        // Keeps two candidates: the highest chunk at or above the top, and the lowest one more
        // than 20 MiB below it. A chunk between the two ranges is not used here.
        if (c >= top && (!highest || c > highest)) highest = c;
        if (c + kFarPlacementDistance < top && (!lowest || c < lowest)) lowest = c;
    };
    // The unsorted list first, then every bin from the request's own.
    for (u32 i = 1; i < kBinCount; i = (i == 1) ? std::max(BinIndex(nb), 2u) : i + 1) {
        Chunk header = Bin(i);
        for (u32 link = NextLink(header); link != BinLink(i);) {
            Chunk c = At(link);
            // Nothing is carved during the walk, so the links stay valid while the candidates are
            // compared.
            link = NextLink(c);
            consider(c);
        }
    }

    const bool high = (flags & kAllocationFlagHigh) != 0;
    if (high && highest) return CarveInChunk(highest, lastPosition(highest, ChunkSize(highest)), nb);

    const u32 topSize = ChunkSize(top);
    // The flags are the caller's own, so a large top also drops this preference for the ordinary
    // search that follows when nothing is placed here.
    if (topSize >= kFarPlacementDistance + 8) flags &= ~kAllocationFlagPreferFar;
    if (lowest && (!high || (flags & kAllocationFlagPreferFar))) return CarveInChunk(lowest, firstPosition(lowest), nb);

    if (high && !(flags & kAllocationFlagPreferFar) && u64(topSize) >= u64(nb) + alignment + offset + kMinChunkSize) {
        u8* end = top + topSize;
        u8* start = lastPosition(top, topSize);
        // The block runs to the end of the top, so bytes beyond nb left by the alignment stay with
        // it.
        const u32 blockSize = static_cast<u32>(end - start);
        const u32 rest = static_cast<u32>(start - top);
        SizeWord(start) = blockSize;
        PriorSize(start) = rest;
        SizeWord(end) |= kPrevInUse;
        PriorSize(end) = blockSize;
        SizeWord(top) = rest | kPrevInUse;
        SetFenceFromTop();
        return BlockOf(start);
    }
    return nullptr;
}

// [SECTION] Release

void GeneralAllocator::Free(void* block) {
    if (!block) return;
    LockHot();
    if (mbInitialized) {
        Chunk c = ChunkOf(block);
        // Cheap checks only: a block sitting in a fast list, or one whose neighbour says it is free.
        if (InFastBin(c) || (ChunkSize(c) > (mnMaxFastBinChunkSize & ~7u) && !InUse(c))) {
            OSReport("GeneralAllocator::Free - WARNING block %08x is not in use\n", Platform::ToConsoleAddress(block));
        } else {
            // Done before the release, while the size word still describes this block alone and
            // not a merged chunk.
            HeapPoison(block, ChunkSize(c) - kChunkOverhead);
            FreeInternal(c);
        }
    }
    UnlockHot();
}

VANTREL_HOT void GeneralAllocator::FreeInternal(Chunk c) {
    const u32 size = ChunkSize(c);
    // With the default limit of 72, blocks of up to 68 bytes take this path. Above the fence,
    // small blocks merge at once.
    if (size <= (mnMaxFastBinChunkSize & ~7u) && c < mpHighFence) {
        mnMaxFastBinChunkSize |= 1;
        mFastBinMask |= u64{1} << (size >> 3);
        // The successor's in-use bit is left set on purpose: it keeps neighbours from merging with
        // a chunk that is still in a fast list.
        SizeWord(c) |= kFastBinMarks;
        u32& head = mpFastBinArray[FastIndex(size)];
        NextLink(c) = head;
        head = Link(c);
        return;
    }
    if (SizeWord(c) & kMapped) return;

    Chunk merged = MergeAndPlace(c, size);
    const u32 mergedSize = ChunkSize(merged);
    if (mergedSize < kTrimCandidateSize || mergedSize < mnTrimThreshold) return;
    Chunk after = merged + mergedSize;
    // Ordinary chunks have at least 16 bytes and the fence only 8, so a larger successor shows
    // that the free chunk does not reach the end of its core.
    if (ChunkSize(after) >= kMinChunkSize) return;
    const CoreBlock* core = FindCore(after);
    if (core && after >= core->mpMemory + core->mnSize - 16) TrimCoreInternal();
}

// Expects a chunk that is in no list. One step each way is enough, as free chunks are not left
// side by side: 48 bytes between free chunks of 32 and 64 become one of 144. Returns the start of
// the merged chunk.
VANTREL_HOT u8* GeneralAllocator::MergeAndPlace(Chunk c, u32 size) {
    Chunk next = c + size;
    if (!(SizeWord(c) & kPrevInUse)) {
        const u32 priorSize = PriorSize(c);
        c -= priorSize;
        size += priorSize;
        Unlink(c);
    }
    // Noted before the sizes change; a chunk that swallows the top, or is swallowed by it, has to
    // become the top itself.
    const bool nextWasTop = next == mpTopChunk;
    if (InUse(next)) {
        // Tells the used neighbour that its predecessor is free and how far back it starts, which
        // its own release relies on.
        SizeWord(next) &= ~kPrevInUse;
        PriorSize(next) = size;
    } else {
        size += ChunkSize(next);
        Unlink(next);
    }
    if (c == mpTopChunk || nextWasTop) {
        MakeTop(c, size);
    } else {
        SizeWord(c) = size | kPrevInUse;
        PriorSize(c + size) = size;
        LinkUnsorted(c);
    }
    return c;
}

void GeneralAllocator::ClearFastBins() {
    if (!mbInitialized) {
        Init(nullptr, 0, false, false, nullptr, nullptr);
        return;
    }
    // The lists in order of size, as the merges' order decides the unsorted list's.
    for (u64 mask = mFastBinMask; mask != 0; mask &= mask - 1) {
        // Bit n stands for chunks of n times 8 bytes, so bit 3 leads to the 24-byte list, index 1.
        u32& head = mpFastBinArray[FastIndex(static_cast<u32>(std::countr_zero(mask)) * 8)];
        u32 link = head;
        head = 0;
        while (link) {
            Chunk c = At(link);
            // The link is read before the merge, which reuses those words for another list.
            link = NextLink(c);
            SizeWord(c) &= ~kFastBinMarks;
            MergeAndPlace(c, ChunkSize(c));
        }
    }
    mFastBinMask = 0;
    // Drops only the "holds chunks" bit; the size limit in the same word stays.
    mnMaxFastBinChunkSize &= ~1u;
}

// [SECTION] Options and queries

void GeneralAllocator::SetOption(s32 option, s32 value) {
    const u32 uvalue = static_cast<u32>(value);
    auto pages = [this](u32 v) {
        v = std::max(v, mnPageSize);
        // Rounds up to whole pages, at least one: 0x1001 becomes 0x2000. The 64-bit sum cannot
        // wrap for large values.
        return static_cast<u32>((u64(v) + mnPageSize - 1) / mnPageSize * mnPageSize);
    };
    switch (option) {
    case kOptionEnableThreadSafety:
        if (value) {
            InitMutex();
        } else if (HeapMutex* mutex = mpMutex) {
            // Taking the mutex waits for a call in progress; the local pointer is needed because
            // the member is null by the time of the release.
            mutex->Lock();
            mpMutex = nullptr;
            mutex->Unlock();
        }
        break;
    case kOptionEnableHighAllocation:
        break;
    case kOptionEnableSystemAlloc:
        mbSystemAllocEnabled = value != 0;
        break;
    case kOptionNewCoreSize:
        mnNewCoreSize = value == 0 ? 0x800000 : pages(uvalue);
        break;
    case kOptionCoreIncrementSize:
        // Limited by the new-core size as it is now, so that option has to be set first.
        mnCoreIncrementSize = value == 0 ? 0x200000 : std::min(pages(uvalue), mnNewCoreSize);
        break;
    case kOptionMaxFastBinRequestSize:
        Lock();
        // The lists are emptied before the limit changes, because TakeExactFit and Free rely on
        // fast chunks being within it.
        if (mbInitialized) ClearFastBins();
        if (value == 0) {
            // A limit of 0 lets no chunk into a fast list, as the smallest has 16 bytes.
            mnMaxFastBinChunkSize &= 1;
        } else {
            // 20 gives 24-byte chunks, and 80 or more gives 88, the largest size with a list. A
            // negative value counts as a huge one and also ends at 88.
            const u32 limit = std::max((std::min(uvalue, 80u) + 11) & ~7u, kMinChunkSize);
            mnMaxFastBinChunkSize = limit | (mnMaxFastBinChunkSize & 1);
        }
        Unlock();
        break;
    case kOptionTrimThreshold:
        // A value of -1 becomes the largest unsigned number, so releases no longer trim; TrimCore
        // still does.
        mnTrimThreshold = uvalue;
        break;
    case kOptionTopPad:
        mnTopPad = uvalue;
        break;
    case kOptionMMapThreshold:
        mnMMapThreshold = uvalue;
        break;
    case kOptionMMapMaxAllowed:
        mnMMapMaxAllowed = value;
        break;
    case kOptionMMapTopDown:
        mbMMapTopDown = value != 0;
        break;
    case kOptionTraceInternalMemory:
        mbTraceInternalMemory = value != 0;
        break;
    case kOptionMaxMallocFailureCount:
        mnMaxMallocFailureCount = uvalue;
        break;
    default:
        break;
    }
}

void GeneralAllocator::SetMallocFailureFunction(MallocFailureFunction function, void* context) {
    mpMallocFailureFunction = function;
    mpMallocFailureFunctionContext = context;
}

u32 GeneralAllocator::GetUsableSize(const void* block) {
    if (!block) return 0;
    Lock();
    Chunk c = ChunkOf(block);
    u32 usable = 0;
    if (SizeWord(c) & kMapped) {
        usable = ChunkSize(c) - 8;
    } else if (InUse(c)) {
        // A 24-byte chunk holds 20: the 16 bytes after its header and the 4 of the next chunk's
        // prior-size word, which that chunk needs only while this one is free.
        usable = ChunkSize(c) - kChunkOverhead;
    }
    Unlock();
    return usable;
}

// The answer is in chunk bytes, overhead included, so it is not the largest size that can be
// requested.
u32 GeneralAllocator::GetLargestFreeBlock(bool clearFastBins) {
    Lock();
    u32 largest = 0;
    if (mbInitialized && mpTopChunk != Bin(1)) {
        if (clearFastBins) ClearFastBins();
        largest = ChunkSize(mpTopChunk);
        for (u32 i = kBinCount - 1; i >= 1; --i) {
            Chunk header = Bin(i);
            if (NextLink(header) != BinLink(i)) {
                largest = std::max(largest, ChunkSize(At(PrevLink(header))));
                break;
            }
        }
        Chunk unsorted = Bin(1);
        // The unsorted list has no order, so its chunks are all compared.
        for (u32 link = NextLink(unsorted); link != BinLink(1);) {
            Chunk c = At(link);
            largest = std::max(largest, ChunkSize(c));
            link = NextLink(c);
        }
        // Fast chunks are looked at only if they were not merged above and could still beat the
        // result.
        if (!clearFastBins && largest < (mnMaxFastBinChunkSize & ~7u)) {
            // Each list holds one size, so the first filled list from the top has the largest fast
            // chunk.
            for (u32 i = kFastBinCount; i-- > 0;) {
                if (mpFastBinArray[i]) {
                    largest = std::max(largest, ChunkSize(At(mpFastBinArray[i])));
                    break;
                }
            }
        }
    }
    Unlock();
    return largest;
}

void GeneralAllocator::ClearCache() {
    Lock();
    ClearFastBins();
    Unlock();
}

const void* GeneralAllocator::ValidateAddress(const void* address, s32 mode) {
    Lock();
    const void* result = nullptr;
    if (const CoreBlock* core = mbInitialized ? FindCore(address) : nullptr) {
        if (mode == kAddressTypeOwned) {
            // In this mode any byte of the core counts, even its record, chunk headers and free
            // chunks.
            result = address;
        } else {
            const auto* a = static_cast<const u8*>(address);
            Chunk fence = CoreEndFence(core);
            // Chunks can only be found by walking up from the first, so the cost grows with the
            // number of chunks below the address.
            for (Chunk c = core->mpCore; c < fence && a >= c; c = NextChunk(c)) {
                Chunk next = NextChunk(c);
                if (a >= next) continue;
                const u8* block = c + 8;
                const bool used = (SizeWord(next) & kPrevInUse) && !InFastBin(c);
                // Returns the start of the block, not the address given. An address in a chunk's
                // header gives null, and so does one in the 4 bytes a block borrows from the next
                // chunk, as the walk counts these as the next chunk's.
                if (used && (mode == kAddressTypeSpecific ? a == block : a >= block)) result = block;
                break;
            }
        }
    }
    Unlock();
    return result;
}

}  // namespace Zeph::Allocator
