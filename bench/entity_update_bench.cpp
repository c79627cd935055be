// The entity manager's step against a flat array making the same calls: 4,096 live entities in three
// priority bands, each with a physics plugin, a plugin with a per-step update and one without. The
// manager walks its banded list (physics pass, then each entity's per-step plugins by their table bit,
// then the entity); the flat array holds pointers to the same objects in the same order and makes the
// same calls (the same virtual ones) without the lists, tests and table walks. Prints both times and
// the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "bench_times.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "plugins/physics/PluginPhysics.h"

namespace {

constexpr u32 kEntities = 4096;
constexpr u32 kEntityMemory = 8u << 20;

class SteppingPlugin : public HybridPlugin {
public:
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }
    void SimUpdate(const cTime& time) override { mTicks += static_cast<u32>(time.mTicks) + 1; }
    u32 mTicks = 0;
    static inline u32 mBaseID = 0;
};
HybridPluginInfo gSteppingInfo("PluginAnim", &SteppingPlugin::mBaseID, ePLUGIN_ANIM, sizeof(SteppingPlugin),
                               sizeof(HybridPluginSeed), nullptr, nullptr);

class QuietPlugin : public HybridPlugin {
public:
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }
    static inline u32 mBaseID = 0;
};
HybridPluginInfo gQuietInfo("PluginGroper", &QuietPlugin::mBaseID, ePLUGIN_GROPER, sizeof(QuietPlugin),
                            sizeof(HybridPluginSeed), nullptr, nullptr);

class BenchEntity : public Hybrid {
public:
    void Create() override { SetPriority(sNextBand++ % 3); }
    void SimUpdate(const cTime& time) override { mSteps += static_cast<u32>(time.mTicks) + 1; }

    PluginPhysics mPhysics;
    SteppingPlugin mStepping;
    QuietPlugin mQuiet;
    u32 mSteps = 0;

    static inline u32 sNextBand = 0;
    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[4];
    static HybridInfo sInfo;
};
HybridPluginOffset BenchEntity::sOffsets[4] = {HybridPluginEntry(offsetof(BenchEntity, mPhysics), ePLUGIN_PHYSICS),
                                               HybridPluginEntry(offsetof(BenchEntity, mStepping), ePLUGIN_ANIM),
                                               HybridPluginEntry(offsetof(BenchEntity, mQuiet), ePLUGIN_GROPER),
                                               kHybridPluginTableEnd};
HybridInfo BenchEntity::sInfo{"HybridBench", HybridConstruct<BenchEntity>, sOffsets, &mBaseID, sizeof(BenchEntity),
                              sizeof(HybridSeed), nullptr, nullptr};

// The same objects in list order, reached through base-class pointers as the manager reaches them:
// per entity its physics plugin, its plugins with a per-step update, and the entity.
struct FlatEntry {
    PluginPhysics* physics;
    HybridPlugin* stepping;
    Hybrid* entity;
};
std::vector<FlatEntry>& Flat() {
    static std::vector<FlatEntry> flat;
    return flat;
}

void BuildWorld() {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.SetStreamBufferNum(1);
    stream.SetStreamBuffer(0, kEntityMemory, SAS::BUFFERTYPE_MAIN, nullptr);
    stream.Init();
    SAS::StreamBuffer* buffer = stream.GetStreamBuffer(SAS::StreamBufferId(0));
    buffer->mBufferBSS = buffer->mBuffer;
    buffer->mLengthBSS = kEntityMemory;
    buffer->mBufferBSS_AllocCurr = buffer->mBuffer;
    PlatformResource::SetCurrentContext(0);
    HybridRegisterTypeList();
    gSteppingInfo.Register();
    gQuietInfo.Register();
    BenchEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    alignas(16) static u8 seedBuffer[kHybridSeedBufferSize];
    auto* seed = reinterpret_cast<HybridSeed*>(seedBuffer);
    for (u32 i = 0; i < kEntities; ++i) {
        CreateHybridSeed(BenchEntity::sInfo.mNameHash, seed);
        gHybridManager.HybridCreate(seed);
    }
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    for (Hybrid* entity = gHybridManager.mpHybridList[0]; entity != nullptr; entity = entity->mpNext) {
        auto* bench = static_cast<BenchEntity*>(entity);
        Flat().push_back({&bench->mPhysics, &bench->mStepping, entity});
    }
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
}

void BM_HybridManagerSimUpdate(benchmark::State& state) {
    for (auto _ : state) {
        gHybridManager.SimUpdate(cTime(1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_FlatArraySameCalls(benchmark::State& state) {
    const cTime time(1);
    for (auto _ : state) {
        for (const FlatEntry& entry : Flat()) {
            entry.physics->UpdatePhysics();
        }
        for (const FlatEntry& entry : Flat()) {
            entry.stepping->SimUpdate(time);
            entry.entity->SimUpdate(time);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_HybridManagerSimUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatArraySameCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    BuildWorld();
    const std::map<std::string, double> times = Bench::RunAndCollectTimes(&argc, argv);
    const auto ours = times.find("BM_HybridManagerSimUpdate");
    const auto flat = times.find("BM_FlatArraySameCalls");
    if (ours != times.end() && flat != times.end() && flat->second > 0) {
        std::printf("%u entities in three bands: entity manager %.1f us, flat array %.1f us, ratio %.2f\n", kEntities,
                    ours->second, flat->second, ours->second / flat->second);
    }
    return 0;
}
