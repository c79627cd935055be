// The general allocator against the host's malloc/free, replaying one seeded game-like trace: sizes from
// 8 bytes to 64 KB (mostly small), lifetimes from a few operations to the whole run. The general
// allocator takes its mutex on every call, as every heap of the system does. Prints both times and
// the ratio.
//
// Both run first in a process with one thread, where neither needs locked instructions for its lock,
// then again with a second thread alive, as in the program (the *Threaded cases, last: a process that
// has started a thread stays multi-threaded). The host's malloc serves most of this trace from its
// per-thread cache; `GLIBC_TUNABLES=glibc.malloc.tcache_count=0 ./memory_bench` compares with its
// own boundary-tag heap alone, the same family of algorithm as the general allocator.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <map>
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
        trace.ops.push_back({id, TraceSize(random, catalogue)});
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

template <typename Alloc, typename Release>
void Replay(const Trace& trace, std::vector<void*>& slots, Alloc alloc, Release release) {
    for (const Op& op : trace.ops) {
        if (op.size) {
            auto* block = static_cast<u8*>(alloc(op.size));
            block[0] = static_cast<u8>(op.id);  // the game touches what it allocates
            slots[op.id] = block;
        } else {
            release(slots[op.id]);
            slots[op.id] = nullptr;
        }
    }
    for (void*& block : slots) {
        if (block) release(block);
        block = nullptr;
    }
}

void BM_GeneralAllocator(benchmark::State& state) {
    const Trace& trace = TheTrace();
    std::vector<void*> slots(trace.blocks, nullptr);
    constexpr u32 kHeapSize = 48u << 20;
    static void* const core = OSAllocFromMEM2ArenaLo(kHeapSize, 32);
    Zeph::Allocator::GeneralAllocator heap(core, kHeapSize, false, false, nullptr, nullptr);
    heap.SetOption(Zeph::Allocator::GeneralAllocator::kOptionEnableSystemAlloc, 0);
    for (auto _ : state) {
        Replay(
            trace, slots, [&heap](u32 size) { return heap.Malloc(size); }, [&heap](void* block) { heap.Free(block); });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(trace.ops.size()));
}

void BM_HostMalloc(benchmark::State& state) {
    const Trace& trace = TheTrace();
    std::vector<void*> slots(trace.blocks, nullptr);
    for (auto _ : state) {
        Replay(
            trace, slots, [](u32 size) { return std::malloc(size); }, [](void* block) { std::free(block); });
    }
    state.SetItemsProcessed(state.iterations() * static_cast<s64>(trace.ops.size()));
}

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

void BM_GeneralAllocatorThreaded(benchmark::State& state) {
    IdleThread other;
    BM_GeneralAllocator(state);
}

void BM_HostMallocThreaded(benchmark::State& state) {
    IdleThread other;
    BM_HostMalloc(state);
}

BENCHMARK(BM_GeneralAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostMalloc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneralAllocatorThreaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostMallocThreaded)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, double> times = Bench::RunAndCollectTimes(&argc, argv);
    auto ratio = [&](const char* what, const char* oursName, const char* hostName) {
        const auto ours = times.find(oursName);
        const auto host = times.find(hostName);
        if (ours != times.end() && host != times.end() && host->second > 0) {
            std::printf("trace of %zu operations%s: general allocator %.2f ms, host malloc %.2f ms, ratio %.2f\n",
                        TheTrace().ops.size(), what, ours->second, host->second, ours->second / host->second);
        }
    };
    ratio("", "BM_GeneralAllocator", "BM_HostMalloc");
    ratio(" with a second thread alive", "BM_GeneralAllocatorThreaded", "BM_HostMallocThreaded");
    return 0;
}
