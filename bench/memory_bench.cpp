// The general allocator against the host's malloc/free, replaying one seeded game-like trace: sizes from
// 8 bytes to 64 KB (mostly small), lifetimes from a few operations to the whole run. The general
// allocator takes its mutex on every call, as every heap of the system does. Each block gets its id in
// its first and last byte when allocated, and both are checked when it is freed; after each replay the
// general allocator's heap must be whole again.
//
// Both run first in a process with one thread, then again with a second thread that allocates and frees
// from the same side's heap at a steady rate (one block every 50 microseconds, each living 32 steps), as
// the program's other threads do (last: a process that has started a thread stays multi-threaded). The host's malloc serves
// most of this trace from its per-thread cache; `GLIBC_TUNABLES=glibc.malloc.tcache_count=0
// ./memory_bench` compares with its own boundary-tag heap alone, the same family of algorithm as the
// general allocator.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_times.h"
#include "platform/console_memory.h"
#include "vantrel/GeneralAllocator.h"

namespace {

struct Op {
    u32 id;
    u32 size;  // 0: free block `id`
};

struct Trace {
    std::vector<Op> ops;
    std::vector<u32> sizes;  // by block id
    u32 blocks = 0;
};

// Games allocate objects of a limited set of types, a few of them very often: the sizes come from a
// seeded catalogue of 64 types (8 B to 64 KB, mostly small) drawn with Zipf-like weights; one request in
// ten has a size of its own (strings, buffers).
struct SizeCatalogue {
    std::vector<u32> sizes;
    std::discrete_distribution<u32> pick;
};

u32 SpreadSize(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const u32 kind = random() % 1000;
    double lo = 8;
    double hi = 64;
    if (kind >= 700 && kind < 940) {
        lo = 64;
        hi = 512;
    } else if (kind >= 940 && kind < 990) {
        lo = 512;
        hi = 4096;
    } else if (kind >= 990) {
        lo = 4096;
        hi = 65536;
    }
    return static_cast<u32>(lo * std::pow(hi / lo, unit(random)));
}

SizeCatalogue MakeCatalogue(std::mt19937& random) {
    SizeCatalogue catalogue;
    std::vector<double> weights;
    for (u32 type = 0; type < 64; ++type) {
        catalogue.sizes.push_back(SpreadSize(random));
        weights.push_back(1.0 / (type + 1));
    }
    catalogue.pick = std::discrete_distribution<u32>(weights.begin(), weights.end());
    return catalogue;
}

u32 TraceSize(std::mt19937& random, SizeCatalogue& catalogue) {
    if (random() % 10 == 0) return SpreadSize(random);
    return catalogue.sizes[catalogue.pick(random)];
}

// Most blocks die within a few operations, a quarter live for about a thousand, a few for the whole run.
Trace MakeTrace(u32 allocations, u32 seed) {
    std::mt19937 random(seed);
    std::geometric_distribution<u32> brief(0.1);
    std::geometric_distribution<u32> medium(0.001);
    using Death = std::pair<u64, u32>;
    std::priority_queue<Death, std::vector<Death>, std::greater<>> deaths;
    SizeCatalogue catalogue = MakeCatalogue(random);
    Trace trace;
    for (u64 t = 0; t < allocations; ++t) {
        while (!deaths.empty() && deaths.top().first <= t) {
            trace.ops.push_back({deaths.top().second, 0});
            deaths.pop();
        }
        const u32 id = trace.blocks++;
        trace.sizes.push_back(TraceSize(random, catalogue));
        trace.ops.push_back({id, trace.sizes.back()});
        const u32 kind = random() % 100;
        if (kind < 70) deaths.push({t + 1 + brief(random), id});
        else if (kind < 95) deaths.push({t + 1 + medium(random), id});
    }
    return trace;  // the long-lived blocks are freed by the replay's clean-up
}

const Trace& TheTrace() {
    static const Trace trace = MakeTrace(200000, 20240601);
    return trace;
}

// Replays the trace; returns the number of blocks that came back null, misaligned or overwritten.
template <typename Alloc, typename Release>
u32 Replay(const Trace& trace, std::vector<u8*>& slots, Alloc alloc, Release release) {
    u32 faults = 0;
    auto mark = [](u32 id) { return static_cast<u8>(id * 131 + 7); };
    auto drop = [&](u32 id) {
        u8* block = slots[id];
        faults += block[0] != mark(id) || block[trace.sizes[id] - 1] != mark(id);
        release(block);
        slots[id] = nullptr;
    };
    for (const Op& op : trace.ops) {
        if (op.size) {
            auto* block = static_cast<u8*>(alloc(op.size));
            if (block == nullptr || reinterpret_cast<std::uintptr_t>(block) % 8 != 0) {
                ++faults;
                continue;
            }
            block[0] = block[op.size - 1] = mark(op.id);
            slots[op.id] = block;
        } else if (slots[op.id] != nullptr) {
            drop(op.id);
        }
    }
    for (u32 id = 0; id < trace.blocks; ++id) {
        if (slots[id] != nullptr) drop(id);
    }
    return faults;
}

// A second thread working the heap of whichever side runs: every kPeriod it frees its oldest block and
// allocates a new one. It lets go of every block before it changes heaps, so a heap checked after its
// sample holds nothing of it.
class WorkingThread {
public:
    struct Heap {
        std::function<void*(u32)> alloc;
        std::function<void(void*)> release;
    };

    WorkingThread() : mThread([this] { Run(); }) {}
    ~WorkingThread() {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

    // Returns once the thread works `heap` (null: none, all its blocks given back).
    void Use(const Heap* heap) {
        std::unique_lock lock(mMutex);
        mWanted = heap;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mUsing == heap; });
    }

    u64 Steps() const { return mSteps.load(); }

private:
    static constexpr auto kPeriod = std::chrono::microseconds(50);
    static constexpr u32 kSizes[8] = {24, 48, 16, 96, 200, 32, 640, 64};

    void Run() {
        std::vector<void*> ring(32, nullptr);
        std::size_t at = 0;
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(mMutex);
        for (;;) {
            if (mWanted != mUsing || mStop) {
                for (void*& block : ring) {
                    if (block != nullptr) mUsing->release(block);
                    block = nullptr;
                }
                mUsing = mWanted;
                mChanged.notify_all();
                if (mStop) return;
            }
            if (mUsing == nullptr) {
                mChanged.wait(lock, [&] { return mStop || mWanted != mUsing; });
                next = std::chrono::steady_clock::now();
                continue;
            }
            const Heap* heap = mUsing;
            lock.unlock();
            if (ring[at] != nullptr) heap->release(ring[at]);
            const u32 size = kSizes[mSteps.fetch_add(1) % 8];
            auto* block = static_cast<u8*>(heap->alloc(size));
            if (block != nullptr) block[0] = block[size - 1] = 1;
            ring[at] = block;
            at = (at + 1) % ring.size();
            next += kPeriod;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) next = now;  // behind after a stall: carry on at the rate, no burst
            std::this_thread::sleep_until(next);
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    const Heap* mWanted = nullptr;
    const Heap* mUsing = nullptr;
    bool mStop = false;
    std::atomic<u64> mSteps{0};
    std::thread mThread;
};

class HeapSide {
public:
    static constexpr u32 kHeapSize = 48u << 20;

    HeapSide() {
        heap.SetOption(Zeph::Allocator::GeneralAllocator::kOptionEnableSystemAlloc, 0);
        wholeHeap = heap.GetLargestFreeBlock(true);
    }

    Bench::Side Side(WorkingThread* other = nullptr) {
        return {"general allocator",
                [this] {
                    faults += Replay(
                        TheTrace(), slots, [this](u32 size) { return heap.Malloc(size); },
                        [this](void* block) { heap.Free(block); });
                },
                [this, other] {
                    faults = 0;
                    if (other != nullptr) other->Use(&shared);
                },
                [this, other](u64) -> std::string {
                    if (other != nullptr) other->Use(nullptr);
                    if (faults) return std::to_string(faults) + " blocks null, misaligned or overwritten";
                    const u32 largest = heap.GetLargestFreeBlock(true);
                    if (largest != wholeHeap) {
                        return "the emptied heap's largest free block is " + std::to_string(largest) + " bytes, not " +
                               std::to_string(wholeHeap);
                    }
                    return {};
                }};
    }

private:
    void* core = OSAllocFromMEM2ArenaLo(kHeapSize, 32);
    Zeph::Allocator::GeneralAllocator heap{core, kHeapSize, false, false, nullptr, nullptr};
    std::vector<u8*> slots = std::vector<u8*>(TheTrace().blocks, nullptr);
    u32 wholeHeap = 0;
    u32 faults = 0;
    const WorkingThread::Heap shared{[this](u32 size) { return heap.Malloc(size); }, [this](void* block) { heap.Free(block); }};
};

class HostSide {
public:
    Bench::Side Side(WorkingThread* other = nullptr) {
        return {"host malloc",
                [this] {
                    faults += Replay(
                        TheTrace(), slots, [](u32 size) { return std::malloc(size); }, [](void* block) { std::free(block); });
                },
                [this, other] {
                    faults = 0;
                    if (other != nullptr) other->Use(&shared);
                },
                [this, other](u64) -> std::string {
                    if (other != nullptr) other->Use(nullptr);
                    return faults ? std::to_string(faults) + " blocks null, misaligned or overwritten" : std::string();
                }};
    }

private:
    std::vector<u8*> slots = std::vector<u8*>(TheTrace().blocks, nullptr);
    u32 faults = 0;
    const WorkingThread::Heap shared{[](u32 size) { return std::malloc(size); }, [](void* block) { std::free(block); }};
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    HeapSide heap;
    HostSide host;
    const std::string title = "trace of " + std::to_string(TheTrace().ops.size()) + " operations";
    bool ok = Bench::Compare(title + ", one thread", heap.Side(), host.Side(), Bench::Ratio::kOurTime, options).ok;
    WorkingThread other;
    ok = Bench::Compare(title + ", a second thread allocating and freeing", heap.Side(&other), host.Side(&other),
                        Bench::Ratio::kOurTime, options)
             .ok &&
         ok;
    if (other.Steps() == 0) {
        std::printf("memory_bench: the second thread never allocated\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
