// The general allocator against the host's malloc/free, replaying one seeded game-like trace: sizes from
// 8 bytes to 64 KB (mostly small), lifetimes from a few operations to the whole run. The general
// allocator takes its mutex on every call, as every heap of the system does. Each block gets its id in
// its first and last byte when allocated, and both are checked when it is freed; after each replay the
// general allocator's heap must be whole again.
//
// Both run first in a process with one thread, then again with a second thread alive, as in the
// program (last: a process that has started a thread stays multi-threaded). The host's malloc serves
// most of this trace from its per-thread cache; `GLIBC_TUNABLES=glibc.malloc.tcache_count=0
// ./memory_bench` compares with its own boundary-tag heap alone, the same family of algorithm as the
// general allocator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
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

class HeapSide {
public:
    static constexpr u32 kHeapSize = 48u << 20;

    HeapSide() {
        heap.SetOption(Zeph::Allocator::GeneralAllocator::kOptionEnableSystemAlloc, 0);
        wholeHeap = heap.GetLargestFreeBlock(true);
    }

    Bench::Side Side() {
        return {"general allocator",
                [this] {
                    faults += Replay(
                        TheTrace(), slots, [this](u32 size) { return heap.Malloc(size); },
                        [this](void* block) { heap.Free(block); });
                },
                [this] { faults = 0; },
                [this](u64) -> std::string {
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
};

class HostSide {
public:
    Bench::Side Side() {
        return {"host malloc",
                [this] {
                    faults += Replay(
                        TheTrace(), slots, [](u32 size) { return std::malloc(size); }, [](void* block) { std::free(block); });
                },
                [this] { faults = 0; },
                [this](u64) -> std::string {
                    return faults ? std::to_string(faults) + " blocks null, misaligned or overwritten" : std::string();
                }};
    }

private:
    std::vector<u8*> slots = std::vector<u8*>(TheTrace().blocks, nullptr);
    u32 faults = 0;
};

// A thread that only waits, so the process counts as multi-threaded while it lives.
class IdleThread {
public:
    IdleThread()
        : mThread([this] {
              std::unique_lock lock(mMutex);
              mWake.wait(lock, [this] { return mStop; });
          }) {}
    ~IdleThread() {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mWake.notify_one();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::thread mThread;
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    HeapSide heap;
    HostSide host;
    const std::string title = "trace of " + std::to_string(TheTrace().ops.size()) + " operations";
    bool ok = Bench::Compare(title + ", one thread", heap.Side(), host.Side(), Bench::Ratio::kOurTime, options).ok;
    IdleThread other;
    ok = Bench::Compare(title + ", a second thread alive", heap.Side(), host.Side(), Bench::Ratio::kOurTime, options).ok && ok;
    return ok ? 0 : 1;
}
