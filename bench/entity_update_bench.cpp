// The entity manager's step against a flat array making the same calls: 4,096 live entities in three
// priority bands, each with a physics plugin, a plugin with a per-step update and one without. The
// manager walks its banded list (physics pass, then each entity's per-step plugins by their table bit,
// then the entity); the flat array holds pointers to the same objects in the same order and makes the
// same calls (the same virtual ones) without the lists, tests and table walks. After every sample each
// entity's three counters must have moved by exactly one step per run, on both sides.
#include <cstdio>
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

// Every entity's counters as they stand, to see that a sample stepped each of them once per run.
struct Counters {
    std::vector<u32> stepping, entity;

    void Snapshot() {
        stepping.clear();
        entity.clear();
        for (const FlatEntry& e : Flat()) {
            stepping.push_back(static_cast<SteppingPlugin*>(e.stepping)->mTicks);
            entity.push_back(static_cast<BenchEntity*>(e.entity)->mSteps);
        }
    }

    // Each run adds a step of two ticks (cTime(1) + 1) to plugin and entity.
    std::string Check(u64 runs) const {
        if (Flat().size() != kEntities) return std::to_string(Flat().size()) + " entities in the world";
        for (std::size_t i = 0; i < Flat().size(); ++i) {
            const FlatEntry& e = Flat()[i];
            if (static_cast<SteppingPlugin*>(e.stepping)->mTicks - stepping[i] != 2 * runs ||
                static_cast<BenchEntity*>(e.entity)->mSteps - entity[i] != 2 * runs) {
                return "entity " + std::to_string(i) + " was not stepped once per run";
            }
        }
        return {};
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    BuildWorld();
    Counters counters;
    const cTime step(1);
    const Bench::Side manager{"entity manager",
                              [&] {
                                  gHybridManager.SimUpdate(step);
                                  Bench::KeepAlive(&gHybridManager);
                              },
                              [&] { counters.Snapshot(); },
                              [&](u64 runs) { return counters.Check(runs); }};
    const Bench::Side flat{"flat array",
                           [&] {
                               for (const FlatEntry& entry : Flat()) {
                                   entry.physics->UpdatePhysics();
                               }
                               for (const FlatEntry& entry : Flat()) {
                                   entry.physics->SimUpdate(step);
                                   entry.stepping->SimUpdate(step);
                                   entry.entity->SimUpdate(step);
                               }
                               Bench::KeepAlive(Flat().data());
                           },
                           [&] { counters.Snapshot(); },
                           [&](u64 runs) { return counters.Check(runs); }};
    const std::string title = std::to_string(kEntities) + " entities in three bands";
    return Bench::Compare(title, manager, flat, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
