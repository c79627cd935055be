#pragma once
// Entities for tests: a fresh console memory with stream buffers whose free tails receive entities (as
// while a stream is parsed), a fresh manager, and a recording entity type with plugins of several kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Memory/PlatformResource.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridKinds.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "hybrid_system/HybridTypeList.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "platform/console_memory.h"
#include "plugins/physics/PluginPhysics.h"
#include "script_manager/ScriptManager.h"
#include "spatial_index/SpatialIndex.h"
#include "test_entity_type.h"
#include "global_heap_reset.h"

namespace HybridTest {

// Every notification of the test types, in order: "<entity>:<call>" and "<entity>.<kind>:<call>".
inline std::vector<std::string> gLog;

inline std::string NameOf(const Hybrid* entity) {
    return entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : "?";
}

// The test plugins' seed: one number.
struct TestPluginSeed : HybridPluginSeed {
    Zeph::Endian::BigU32 mValue;
};
inline constexpr HybridAttributeEntry kTestPluginMetaTags[] = {
    {4, 0, offsetof(TestPluginSeed, mValue), 0, "Value"},
    {},
};
inline constexpr HybridAttributeTable kTestPluginAttributeTable(kTestPluginMetaTags);

template <u32 Kind, bool Updates>
class TestPlugin : public HybridPlugin {
public:
    bool HasSimUpdate() const override { return Updates; }
    u32 GetTypeID() const override { return mBaseID; }
    void Init(HybridPluginSeed* seed) override {
        mSeedIndex = seed->mIndex;
        mSeedValue = static_cast<TestPluginSeed*>(seed)->mValue;
        Note("Init");
    }
    void PreUpdate() override { Note("PreUpdate"); }
    void SimUpdate(const cTime&) override { Note("SimUpdate"); }
    void HybridTurnedOn() override { Note("On"); }
    void HybridTurnedOff() override { Note("Off"); }
    void DeInit() override { Note("DeInit"); }
    u32 Save(void* buffer, u32 size) override {
        mSavedSize = size;
        if (size >= 4) {
            Zeph::Endian::big_put(buffer, 0xC0FFEE00u + Kind, 4);
            return 4;
        }
        return 0;
    }
    u32 Load(const void* buffer) override {
        mLoaded = Zeph::Endian::big_get(buffer, 4);
        return 4;
    }

    void Note(const char* call) { gLog.push_back(NameOf(mpHybrid) + "." + std::to_string(Kind) + ":" + call); }

    u32 mSeedIndex = 0xFFFFFFFF;
    u32 mSeedValue = 0;
    u32 mSavedSize = 0;
    u32 mLoaded = 0;

    static inline u32 mBaseID = 0;
    static inline HybridPluginInfo sInfo{HybridPluginNameOfKind(Kind), &mBaseID, Kind, 0, sizeof(TestPluginSeed),
                                         &kTestPluginAttributeTable, nullptr};
};

using RenderPlugin = TestPlugin<ePLUGIN_RENDER, true>;
using GroperPlugin = TestPlugin<ePLUGIN_GROPER, false>;

// The test entity's seed: the base fields and a few of its own.
struct TestSeed : HybridSeed {
    Zeph::Endian::BigU32 mValue;
    Ptr32<const char> mText;
    HybridRefArray mRefs;
    Zeph::Endian::BigU32 mStreamed;
    Zeph::Endian::BigU32 mStreamedQ;
    Zeph::Endian::BigU32 mBand;
    Zeph::Endian::BigF32 mVector[4];
};

inline constexpr HybridAttributeEntry kTestMetaTags[] = {
    {4, 0, offsetof(TestSeed, mValue), 0, "Value"},
    {4, 1, offsetof(TestSeed, mText), 1, "Text"},
    {8, 0, offsetof(TestSeed, mRefs), 2, "Refs"},
    {4, 0, offsetof(TestSeed, mStreamed), 3, "Streamed"},
    {4, 0, offsetof(TestSeed, mStreamedQ), 4, "Streamed?"},
    {4, 0, offsetof(HybridSeed, mFlags), 5, "FilterFlags"},
    {4, 0, offsetof(TestSeed, mBand), 6, "Band"},
    {16, 0, offsetof(TestSeed, mVector), 7, "Vector"},
    {},
};
inline constexpr HybridAttributeTable kTestAttributeTable(kTestMetaTags);

// An entity with a per-step render plugin, two value-writer plugins and a physics plugin, which logs
// its calls and can run a hook in its update.
class TestEntity : public TestEntityType<TestEntity> {
public:
    using Hook = void (*)(TestEntity* self);

    void Create() override { gLog.push_back("?:Create"); }
    void Init(HybridSeed* seed) override {
        const auto* own = static_cast<TestSeed*>(seed);
        mValue = own->mValue;
        mText = own->mText.Get();
        mRefs = own->mRefs;
        mStreamed = own->mStreamed;
        mStreamedQ = own->mStreamedQ;
        SetPriority(own->mBand);
        Note("Init");
    }
    void PreUpdate() override { Note("PreUpdate"); }
    void SimUpdate(const cTime&) override {
        Note("SimUpdate");
        if (mHook != nullptr) {
            mHook(this);
        }
    }
    void TurnedOn() override { Note("On"); }
    void TurnedOff() override { Note("Off"); }
    void DeInit() override { Note("DeInit"); }
    void Destroy() override { Note("Destroy"); }
    void Note(const char* call) { gLog.push_back(NameOf(this) + ":" + call); }

    RenderPlugin mRender;
    GroperPlugin mGroper0;
    PluginPhysics mPhysics;
    GroperPlugin mGroper1;
    u32 mValue = 0;
    const char* mText = nullptr;
    HybridRefArray mRefs;
    u32 mStreamed = 0;
    u32 mStreamedQ = 0;
    Hook mHook = nullptr;
    void* mHookData = nullptr;

    static constexpr const char* kTypeName = "HybridTestEntity";
    static constexpr u32 kSeedSize = sizeof(TestSeed);
    static constexpr const HybridAttributeTable* kAttributes = &kTestAttributeTable;
    static void SeedDefaults(HybridSeed* seed) { static_cast<TestSeed*>(seed)->mValue = 7u; }
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TestEntity, mRender), ePLUGIN_RENDER),
            HybridPluginEntry(offsetof(TestEntity, mGroper0), ePLUGIN_GROPER),
            HybridPluginEntry(offsetof(TestEntity, mPhysics), ePLUGIN_PHYSICS),
            HybridPluginEntry(offsetof(TestEntity, mGroper1), ePLUGIN_GROPER),
        };
    }
};

// A plain entity without plugins.
class BareEntity : public TestEntityType<BareEntity> {
public:
    static constexpr const char* kTypeName = "HybridBare";
};

// Gives `count` stream buffers of `bytes` each free tails, as while their files are parsed; buffer 0 is current.
inline void UseStreamBuffers(int count, u32 bytes) {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    stream.ResetForTests();
    stream.SetStreamBufferNum(count);
    for (int i = 0; i < count; ++i) {
        stream.SetStreamBuffer(i, bytes, SAS::BUFFERTYPE_MAIN, nullptr);
    }
    stream.Init();
    for (int i = 0; i < count; ++i) {
        SAS::StreamBuffer* buffer = stream.GetStreamBuffer(SAS::StreamBufferId(i));
        buffer->mBufferBSS = buffer->mBuffer;
        buffer->mLengthBSS = bytes;
        buffer->mBufferBSS_AllocCurr = buffer->mBuffer;
    }
    PlatformResource::SetCurrentContext(0);
}

// The manager (types forgotten), the references, the asset records, the spatial index and the script
// flags start afresh.
inline void ResetEntities() {
    gHybridManager.ResetForTests();
    HybridLoaderResetForTests();
    gSpatialIndex.ResetForTests();
    gScriptManager.ResetForTests();
    cHybridScriptBase::ResetActivePlayerForTests();
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    PlatformResource::SetCurrentContext(0);
    gLog.clear();
}

// The same, with fresh console memory and no stream buffers.
inline void ResetWorld() {
    SAS::Stream::msSingleton.ResetForTests();
    GameSystemsTest::ResetGlobalHeap();
    Platform::ConsoleMemoryReset();
    ResetEntities();
}

// A copy of the text in console memory (entity names point into their files there).
inline const char* ConsoleText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const u32 size = static_cast<u32>(std::strlen(text)) + 1;
    auto* copy = static_cast<char*>(OSAllocFromMEM2ArenaLo(size, 4));
    std::memcpy(copy, text, size);
    return copy;
}

// Loads an entity file into console memory as a stream's parse does and makes its entities live: the one
// named `name`, or null when the file was refused or names no such entity.
inline Hybrid* LoadLiveEntity(const std::vector<u8>& bytes, const char* name) {
    auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
    std::memcpy(data, bytes.data(), bytes.size());
    if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
        return nullptr;
    }
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    return gHybridManager.GetpHybridFromEntityName(name, 0);
}

// Creates a named entity of a registered type (its record T::sInfo unless given) from its default seeds
// and makes it live.
template <typename T>
T* MakeLiveEntity(const char* name, const HybridInfo& info = T::sInfo) {
    alignas(16) static u8 buffer[kHybridSeedBufferSize];
    auto* seed = reinterpret_cast<HybridSeed*>(buffer);
    if (CreateHybridSeed(info.mNameHash, seed) == nullptr) {
        return nullptr;
    }
    seed->mpEntityName = ConsoleText(name);
    auto* entity = static_cast<T*>(gHybridManager.HybridCreate(seed));
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    return entity;
}

// The references bound to an entity, its own physics plugin's contact listener left out.
inline u32 OutsideReferences(const TestEntity* entity) {
    u32 count = 0;
    for (const HybridRef* ref = entity->mpClients; ref != nullptr; ref = ref->mpNext) {
        count += ref != &entity->mPhysics.m_PhysicsKVListener.m_HybridRef ? 1u : 0u;
    }
    return count;
}

class HybridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorld();
        UseStreamBuffers(2, 512 * 1024);
        RegisterTypes();
        gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        gLog.clear();
    }
    void TearDown() override { ResetWorld(); }

    // The test types; registered after the program's list, so the bare type gets index 0.
    virtual void RegisterTypes() {
        HybridRegisterTypeList();
        RenderPlugin::sInfo.Register();
        GroperPlugin::sInfo.Register();
        TestEntity::sInfo.Register();
        BareEntity::sInfo.Register();
    }

    // A seed chain of the test type in the fixture's buffer.
    TestSeed* Seed(const char* name, u32 flags = 0, u32 band = 0) {
        auto* seed = reinterpret_cast<TestSeed*>(mSeedBuffer);
        EXPECT_NE(CreateHybridSeed(TestEntity::sInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = ConsoleText(name);
        seed->mFlags = flags;
        seed->mBand = band;
        return seed;
    }

    // Creates and makes live (as a loaded stream does).
    TestEntity* Make(const char* name, u32 flags = 0, u32 band = 0) {
        auto* entity = static_cast<TestEntity*>(gHybridManager.HybridCreate(Seed(name, flags, band)));
        return entity;
    }
    TestEntity* MakeLive(const char* name, u32 flags = 0, u32 band = 0) {
        TestEntity* entity = Make(name, flags, band);
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return entity;
    }

    // The names of a list's entities, in list order.
    static std::vector<std::string> Names(u32 list) {
        std::vector<std::string> names;
        for (Hybrid* entity = gHybridManager.mpHybridList[list]; entity != nullptr; entity = entity->mpNext) {
            names.push_back(NameOf(entity));
        }
        return names;
    }

    static std::vector<std::string> TakeLog() {
        std::vector<std::string> log;
        log.swap(gLog);
        return log;
    }

    alignas(16) u8 mSeedBuffer[kHybridSeedBufferSize];
};

}  // namespace HybridTest
