// Entities, their registration and the entity manager.
#include <algorithm>
#include <memory>

#include "Common/PlatformTraceCapture.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridRender.h"
#include "plugins/render/PluginRender.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Strings = std::vector<std::string>;

class HybridSystemTest : public HybridFixture {};

// [SECTION] Registration

// The record registered last gets index 0; each class's mBaseID receives its index; plugin tables get
// each plugin's type index and per-step bit from a scratch object; first-plugin indices name the first
// entry of each kind and 255 for kinds the type lacks.
TEST_F(HybridSystemTest, TypesAreNumberedAndPluginTablesCompleted) {
    EXPECT_EQ(BareEntity::mBaseID, 0u);
    EXPECT_EQ(TestEntity::mBaseID, 1u);
    EXPECT_EQ(gHybridManager.mHybridCount, 2u + HybridEntityTypeList().size()) << "the program's types come after";
    EXPECT_EQ(GroperPlugin::mBaseID, 0u);
    EXPECT_EQ(RenderPlugin::mBaseID, 1u);
    EXPECT_EQ(gHybridManager.GetpPluginInfo(PluginPhysics::mBaseID), &gPluginPhysicsInfo);
    u32 largest = sizeof(TestEntity);
    for (const HybridInfo* program : HybridEntityTypeList()) {
        largest = std::max(largest, program->mSize);
    }
    EXPECT_EQ(gHybridManager.mHybridSizeMax, largest);

    const HybridInfo& info = TestEntity::sInfo;
    EXPECT_EQ(info.mPlugInCount, 4u);
    EXPECT_EQ(info.mpFirstPluginOffset[ePLUGIN_RENDER], 0);
    EXPECT_EQ(info.mpFirstPluginOffset[ePLUGIN_GROPER], 1);
    EXPECT_EQ(info.mpFirstPluginOffset[ePLUGIN_PHYSICS], 2);
    EXPECT_EQ(info.mpFirstPluginOffset[ePLUGIN_AUDIO], 255);
    EXPECT_EQ(info.mpOffsets[0].PluginTypeID(), RenderPlugin::mBaseID);
    EXPECT_TRUE(info.mpOffsets[0].HasSimUpdate());
    EXPECT_EQ(info.mpOffsets[2].PluginTypeID(), PluginPhysics::mBaseID);
    EXPECT_FALSE(info.mpOffsets[3].HasSimUpdate());
    EXPECT_EQ(info.mpOffsets[3].Kind(), static_cast<u32>(ePLUGIN_GROPER));
    EXPECT_EQ(info.mpOffsets[4].mPacked, 0xFFFFFFFEu) << "the terminator keeps its packed word";

    EXPECT_EQ(BareEntity::sInfo.mPlugInCount, 0u);
    for (u8 first : BareEntity::sInfo.mpFirstPluginOffset) {
        ASSERT_EQ(first, 255);
    }

    // Lookups by name and hash; an unknown name answers 0, the first type's index.
    EXPECT_EQ(gHybridManager.GetHybridID("hybridtestentity"), 1u);
    EXPECT_EQ(gHybridManager.GetHybridID("NoSuchType"), 0u);
    EXPECT_STREQ(gHybridManager.GetpHybridName(1), "HybridTestEntity");
    EXPECT_STREQ(gHybridManager.GetpHybridName(gHybridManager.mHybridCount - 1), "HybridScriptHub") << "the first listed";
    EXPECT_EQ(gHybridManager.GetpHybridName(gHybridManager.mHybridCount), nullptr);
    EXPECT_EQ(gHybridManager.GetpHybridInfoByNameHash(ELFHASH::BuildHash("HybridBare")), &BareEntity::sInfo);
    EXPECT_EQ(gHybridManager.GetpPluginInfoByNameHash(ELFHASH::BuildHash("PluginRender")), &RenderPlugin::sInfo);
    EXPECT_EQ(gHybridManager.GetpPluginInfoByNameHash(ELFHASH::BuildHash("PluginNone")), nullptr);
}

// Field names match by hash exactly as written; a null entry list is an empty table; unknown hashes
// and null pointers copy nothing.
TEST_F(HybridSystemTest, AttributeTablesMatchNamesExactly) {
    EXPECT_EQ(kTestAttributeTable.mEntryCount, 8u);
    EXPECT_EQ(HybridAttributeTable(nullptr).mEntryCount, 0u);
    TestSeed seed{};
    const Zeph::Endian::BigU32 one(1), two(2);
    kTestAttributeTable.BuildAttribute(ELFHASH::BuildHash("Streamed?"), &one, &seed);
    kTestAttributeTable.BuildAttribute(ELFHASH::BuildHash("Streamed"), &two, &seed);
    kTestAttributeTable.BuildAttribute(ELFHASH::BuildHash("Unknown"), &two, &seed);
    kTestAttributeTable.BuildAttribute(ELFHASH::BuildHash("Value"), nullptr, &seed);
    EXPECT_EQ(seed.mStreamedQ.Get(), 1u);
    EXPECT_EQ(seed.mStreamed.Get(), 2u);
    EXPECT_EQ(seed.mValue.Get(), 0u);
    EXPECT_EQ(ELFHASH::BuildHash("Streamed?") == ELFHASH::BuildHash("Streamed"), false);
}

// A plugin class that no registration record lists: it keeps the unnumbered index.
class UnlistedPlugin : public HybridPlugin {
public:
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }
    static inline u32 mBaseID = kHybridNoTypeIndex;
};

// A kind below 132 that no plugin type of the program has.
constexpr u32 kUnregisteredKind = 26;

// An entity whose second plugin has no registered type.
class UnlistedEntity : public TestEntityType<UnlistedEntity> {
public:
    RenderPlugin mRender;
    UnlistedPlugin mFake;
    static constexpr const char* kTypeName = "HybridTestUnlisted";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(UnlistedEntity, mRender), ePLUGIN_RENDER),
            HybridPluginEntry(offsetof(UnlistedEntity, mFake), kUnregisteredKind),
        };
    }
};

class HybridPluginNumberingTest : public HybridFixture {
protected:
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        UnlistedEntity::sInfo.Register();
    }
};

// The program's render entity gets a render plugin seed of its own kind and size, not the seed of
// whichever plugin type was numbered 0 (the rail camera's 80-byte seed with its defaults).
TEST_F(HybridPluginNumberingTest, EachEntryNamesItsOwnPluginType) {
    alignas(16) u8 buffer[1024] = {};
    auto* seed = reinterpret_cast<HybridSeed*>(buffer);
    ASSERT_EQ(CreateHybridSeed(ELFHASH::BuildHash("HybridRender"), seed, sizeof buffer), &gHybridRenderInfo);
    const HybridPluginOffset& entry = gHybridRenderInfo.mpOffsets[0];
    EXPECT_EQ(entry.PluginTypeID(), PluginRender::mBaseID);
    EXPECT_EQ(gHybridManager.GetpPluginInfo(entry.PluginTypeID()), &gPluginRenderInfo);
    const auto* plugin = reinterpret_cast<const HybridPluginSeed*>(buffer + seed->mSize);
    EXPECT_EQ(plugin->mType, static_cast<u32>(eHYBRIDSEED_PLUGIN));
    EXPECT_EQ(plugin->mID, static_cast<u32>(ePLUGIN_RENDER));
    EXPECT_EQ(plugin->mSize, 64u) << "the render seed: header, mesh identifier and seven words (60 bytes), rounded to 64";
    EXPECT_EQ(reinterpret_cast<const HybridSeedHeader*>(buffer + seed->mSize + 64)->mType,
              static_cast<u32>(eHYBRIDSEED_END));

    // Every plugin of every listed entity type has a registered type of its own kind.
    for (const HybridInfo* type : HybridEntityTypeList()) {
        EXPECT_EQ(type->mpRefusedPlugin, nullptr) << type->mpName;
        for (u32 e = 0; e < type->mPlugInCount; ++e) {
            const HybridPluginInfo* registered = gHybridManager.GetpPluginInfo(type->mpOffsets[e].PluginTypeID());
            ASSERT_NE(registered, nullptr) << type->mpName << " entry " << e;
            EXPECT_EQ(registered->mEnum, type->mpOffsets[e].Kind()) << type->mpName << " entry " << e;
        }
    }
}

// A type naming a plugin without a registered type is refused: no seed, no entity, no entity file,
// each with one diagnostic naming the type and the plugin; the plugin answers no registered index.
TEST_F(HybridPluginNumberingTest, AnUnregisteredPluginRefusesItsType) {
    EXPECT_EQ(UnlistedPlugin::mBaseID, kHybridNoTypeIndex);
    EXPECT_EQ(gHybridManager.GetpPluginInfo(kHybridNoTypeIndex), nullptr);
    EXPECT_STREQ(UnlistedEntity::sInfo.mpRefusedPlugin, "an unknown plugin");
    EXPECT_EQ(TestEntity::sInfo.mpRefusedPlugin, nullptr);

    alignas(16) u8 buffer[256];
    std::memset(buffer, 0xAB, sizeof buffer);
    {
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(CreateHybridSeed(UnlistedEntity::sInfo.mNameHash, reinterpret_cast<HybridSeed*>(buffer), sizeof buffer),
                  nullptr);
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("HybridTestUnlisted") && trace.Contains("an unknown plugin")) << trace.Text();
    }
    EXPECT_EQ(buffer[0], 0xAB) << "nothing written";

    HybridSeed seed{};
    seed.mType = eHYBRIDSEED_HYBRID;
    seed.mID = UnlistedEntity::mBaseID;
    seed.mSize = sizeof(HybridSeed);
    {
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(gHybridManager.HybridCreate(&seed), nullptr);
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("HybridTestUnlisted") && trace.Contains("an unknown plugin")) << trace.Text();
    }
    EXPECT_EQ(gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE], nullptr);

    const std::vector<u8> file = Testing::EntityFileWriter("HybridTestUnlisted").Name("Lamp").Build();
    auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(file.size()), 4));
    std::memcpy(data, file.data(), file.size());
    {
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(HybridLoader_HybridCreate(data, static_cast<u32>(file.size()), data));
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("HybridTestUnlisted") && trace.Contains("an unknown plugin")) << trace.Text();
    }
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityName("Lamp", 0), nullptr);
}

// Without a scratch block the plugins are not asked for their indices: each entry takes the
// registered type of its kind, and a kind without one still refuses its type.
TEST(HybridRegistration, WithoutAScratchBlockPluginsAreMatchedByKind) {
    ResetWorld();
    HybridRegisterTypeList();
    RenderPlugin::sInfo.Register();
    GroperPlugin::sInfo.Register();
    TestEntity::sInfo.Register();
    UnlistedEntity::sInfo.Register();
    gHybridManager.PreInit(nullptr);
    for (u32 e = 0; e < TestEntity::sInfo.mPlugInCount; ++e) {
        const HybridPluginInfo* plugin = gHybridManager.GetpPluginInfo(TestEntity::sInfo.mpOffsets[e].PluginTypeID());
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->mEnum, TestEntity::sInfo.mpOffsets[e].Kind());
        EXPECT_FALSE(TestEntity::sInfo.mpOffsets[e].HasSimUpdate()) << "no plugin was asked";
    }
    EXPECT_EQ(TestEntity::sInfo.mpRefusedPlugin, nullptr);
    EXPECT_STREQ(UnlistedEntity::sInfo.mpRefusedPlugin, "an unknown plugin");
    ResetWorld();
}

// More types than the arrays hold: every record still gets an index, the counts stop at the arrays.
TEST(HybridRegistration, CountsClampToTheArrays) {
    ResetWorld();
    std::vector<std::unique_ptr<HybridInfo>> types;
    std::vector<std::unique_ptr<HybridPluginInfo>> plugins;
    std::vector<u32> typeIds(600, 0xFFFF);
    std::vector<u32> pluginIds(300, 0xFFFF);
    for (u32 i = 0; i < 600; ++i) {
        types.push_back(std::make_unique<HybridInfo>("HybridMany", nullptr, BareEntity::sInfo.mpOffsets, &typeIds[i], 16u, 88u,
                                                     nullptr, nullptr));
        types.back()->Register();
    }
    for (u32 i = 0; i < 300; ++i) {
        plugins.push_back(std::make_unique<HybridPluginInfo>("PluginMany", &pluginIds[i], 3u, 16u, 16u, nullptr, nullptr));
        plugins.back()->Register();
    }
    gHybridManager.PreInit(nullptr);
    EXPECT_EQ(gHybridManager.mHybridCount, 512u);
    EXPECT_EQ(gHybridManager.mPluginCount, 256u);
    EXPECT_EQ(typeIds[0], 599u + HybridEntityTypeList().size()) << "the program's entity types come after";
    EXPECT_EQ(pluginIds[0], 299u + HybridPluginTypeList().size()) << "the program's plugin types come after";
    EXPECT_EQ(gHybridManager.GetpHybridInfo(520), nullptr);
    EXPECT_EQ(gHybridManager.GetpHybridName(599), nullptr);
    HybridSeed seed{};
    seed.mID = 599;
    EXPECT_EQ(gHybridManager.HybridCreate(&seed), nullptr);
    ResetWorld();
}

// [SECTION] Entities

// A seed's matrix, flags and name reach the entity; the defaults of the type apply; without a name the
// entity has neither name nor hash. Plugins get their owner and their own seeds by ordinal.
TEST_F(HybridSystemTest, CreationFromSeeds) {
    TestSeed* seed = Seed("Crate", 0x404);
    cMatrix matrix;
    matrix.BuildTranslation(cVector(1.0f, 2.0f, 3.0f));
    seed->SetPosition(matrix);
    EXPECT_EQ(seed->mValue.Get(), 7u) << "the type's seed defaults";
    auto* entity = static_cast<TestEntity*>(gHybridManager.HybridCreate(seed));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->mTypeID, TestEntity::mBaseID);
    EXPECT_EQ(entity->mFlags, 0x404u);
    EXPECT_EQ(entity->mPosition.GetAxisW().y, 2.0f);
    EXPECT_EQ(entity->mEntityNameHash, ELFHASH::BuildHash("Crate"));
    EXPECT_EQ(entity->mValue, 7u);
    EXPECT_TRUE(entity->mbIsDeferred_loading);
    EXPECT_FALSE(entity->mbBeingInitialised);
    EXPECT_EQ(entity->mbufferId, 0);
    EXPECT_EQ(entity->mCellID, -1);
    EXPECT_EQ(entity->mRender.mpHybrid, entity);
    EXPECT_EQ(entity->mGroper1.mSeedIndex, 1u);
    EXPECT_EQ(TakeLog(), (Strings{"?:Create", "Crate:Init", "Crate.3:Init", "Crate.1:Init", "Crate.1:Init"}));
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(entity, ePLUGIN_GROPER, 1), &entity->mGroper1);
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(entity, ePLUGIN_GROPER, 2), nullptr);
    EXPECT_EQ(gHybridManager.GetpPluginIndexed(entity, 200, 0), nullptr);
    EXPECT_EQ(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS), &entity->mPhysics);
    EXPECT_EQ(gHybridManager.GetpPlugin(entity, ePLUGIN_AUDIO), nullptr);

    TestEntity* unnamed = Make(nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->mpEntityName, nullptr);
    EXPECT_EQ(unnamed->mEntityNameHash, 0u);

    // A type index that is not registered, and a stream buffer without room, make nothing.
    HybridSeed bad{};
    bad.mID = gHybridManager.mHybridCount;
    EXPECT_EQ(gHybridManager.HybridCreate(&bad), nullptr);
    PlatformResource::SetCurrentContext(9);
    EXPECT_EQ(Make("Nowhere"), nullptr);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityNameHash(ELFHASH::BuildHash("Nowhere")), nullptr);
}

// Starts-off entities go to the inactive list when they become live, their plugins told before any
// PreUpdate; SetOff only notifies on a change.
TEST_F(HybridSystemTest, StartsOffAndSwitching) {
    TestEntity* lamp = MakeLive("Lamp", eHYBRIDFLAG_STARTS_OFF);
    EXPECT_EQ(TakeLog(), (Strings{"?:Create", "Lamp:Init", "Lamp.3:Init", "Lamp.1:Init", "Lamp.1:Init", "Lamp.3:Off",
                                  "Lamp.1:Off", "Lamp.1:Off", "Lamp:Off", "Lamp.3:PreUpdate", "Lamp.1:PreUpdate",
                                  "Lamp.1:PreUpdate", "Lamp:PreUpdate"}));
    EXPECT_TRUE(lamp->IsOff());
    EXPECT_EQ(Names(HybridManager::eLIST_INACTIVE), Strings{"Lamp"});
    lamp->SetOff(1);
    EXPECT_TRUE(TakeLog().empty());
    lamp->SetOff(0);
    EXPECT_EQ(TakeLog(), (Strings{"Lamp.3:On", "Lamp.1:On", "Lamp.1:On", "Lamp:On"}));
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), Strings{"Lamp"});
    lamp->SetOff(0);
    EXPECT_TRUE(TakeLog().empty());
    lamp->SetPriority(2);
    EXPECT_EQ(lamp->mPriority, 0) << "the band is fixed once initialised";
}

// The 80-byte record: matrix and flags big-endian, then the plugins' records; a buffer of exactly 80
// bytes offers the plugins nothing; below 80 nothing is written.
TEST_F(HybridSystemTest, SaveAndLoad) {
    TestEntity* crate = MakeLive("Crate", 0x4000);
    crate->mPosition.SetAxisW(cVector(1.0f, -2.0f, 0.5f));
    u8 buffer[100] = {};
    EXPECT_EQ(crate->Save(buffer, 79), 0u);
    EXPECT_EQ(crate->Save(buffer, 80), 80u);
    EXPECT_EQ(crate->mRender.mSavedSize, 0u);
    EXPECT_EQ(crate->Save(buffer, sizeof buffer), 92u);
    EXPECT_EQ(Zeph::Endian::big_get(buffer + 0, 4), 0x3F800000u);   // x axis x: 1.0
    EXPECT_EQ(Zeph::Endian::big_get(buffer + 52, 4), 0xC0000000u);  // translation y: -2.0
    // The physics plugin marks its entity of interest to characters (0x400).
    EXPECT_EQ(Zeph::Endian::big_get(buffer + 64, 4), 0x4400u);
    EXPECT_EQ(Zeph::Endian::big_get(buffer + 80, 4), 0xC0FFEE03u) << "the render plugin's record follows";

    crate->mPosition.BuildIdentity();
    crate->mFlags = 0;
    EXPECT_EQ(crate->Load(buffer), 92u);
    EXPECT_EQ(crate->mPosition.GetAxisW().y, -2.0f);
    EXPECT_EQ(crate->mFlags, 0x4400u);
    EXPECT_EQ(crate->mRender.mLoaded, 0xC0FFEE03u);
}

// [SECTION] Lists and updates

// Bands 2, 0, 1, 0 link as 0, 0, 1, 2; unlinking the only entity of a band empties it and moves the
// list head on.
TEST_F(HybridSystemTest, BandsOrderTheLists) {
    TestEntity* entities[4] = {Make("C"), Make("A"), Make("B"), Make("D")};
    const u8 bands[4] = {2, 0, 1, 0};
    for (TestEntity* entity : entities) {
        gHybridManager.HybridUnlink(entity);
    }
    EXPECT_EQ(gHybridManager.mpHybridList[0], nullptr);
    for (u32 i = 0; i < 4; ++i) {
        entities[i]->mPriority = bands[i] & 3u;
        gHybridManager.HybridLink(entities[i], &gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]);
    }
    TestEntity* a = entities[1];
    TestEntity* b = entities[2];
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), (Strings{"A", "D", "B", "C"}));
    EXPECT_EQ(gHybridManager.mpHybridByPriorityHead[0][0], a);
    gHybridManager.HybridUnlink(b);
    EXPECT_EQ(gHybridManager.mpHybridByPriorityHead[0][1], nullptr);
    EXPECT_EQ(gHybridManager.mpHybridByPriorityTail[0][1], nullptr);
    gHybridManager.HybridUnlink(a);
    gHybridManager.HybridUnlink(gHybridManager.mpHybridList[0]);
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), Strings{"C"});
    EXPECT_EQ(gHybridManager.mpHybridByPriorityHead[0][0], nullptr);
}

// A band set during Init is stored at once but the entity stays where it was linked (band 0) until it
// changes lists.
TEST_F(HybridSystemTest, BandSetInInitTakesEffectAfterSwitching) {
    // The test type reads its band from its seed in Init, after linking.
    TestEntity* late = MakeLive("Late", 0, 2);
    MakeLive("Early", 0, 0);
    MakeLive("Middle", 0, 1);
    EXPECT_EQ(late->mPriority, 2);
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), (Strings{"Late", "Early", "Middle"}));
    late->SetOff(1);
    late->SetOff(0);
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), (Strings{"Early", "Middle", "Late"}));
}

std::vector<std::string> Updates(const std::vector<std::string>& log) {
    std::vector<std::string> updates;
    for (const std::string& line : log) {
        if (line.find(":SimUpdate") != std::string::npos && line.find('.') == std::string::npos) {
            updates.push_back(line.substr(0, line.find(':')));
        }
    }
    return updates;
}

TestEntity* gVictim = nullptr;

// The walk survives an entity that switches itself and the next entity off, or destroys the next one.
TEST_F(HybridSystemTest, UpdateWalkSurvivesSwitchingAndDestroying) {
    TestEntity* first = MakeLive("First");
    TestEntity* second = MakeLive("Second");
    MakeLive("Third");
    gVictim = second;
    first->mHook = [](TestEntity* self) {
        self->SetOff(1);
        gVictim->SetOff(1);
    };
    TakeLog();
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Updates(TakeLog()), (Strings{"First", "Third"}));
    EXPECT_EQ(Names(HybridManager::eLIST_INACTIVE), (Strings{"First", "Second"}));

    first->mHook = nullptr;
    first->SetOff(0);
    second->SetOff(0);
    // Active list now: Third, First, Second. Third destroys First, the next to be visited.
    Hybrid* third = gHybridManager.mpHybridList[0];
    gVictim = first;
    static_cast<TestEntity*>(third)->mHook = [](TestEntity*) {
        gHybridManager.HybridDestroy(gVictim);
        gVictim = nullptr;
    };
    TakeLog();
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Updates(TakeLog()), (Strings{"Third", "Second"}));
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), (Strings{"Third", "Second"}));
}

// Per step: physics for every live active entity, then plugins with a per-step update in table order,
// then the entity. Continuous entities run only in the continuous broadcast (so they alone run while
// paused); entities still loading wait for the stream to be prepared.
TEST_F(HybridSystemTest, TimelinesDeferredEntitiesAndPhysics) {
    TestEntity* game = MakeLive("Game");
    TestEntity* menu = MakeLive("Menu");
    menu->mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    TestEntity* loading = Make("Loading");
    TakeLog();

    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(TakeLog(), (Strings{"Menu.3:SimUpdate", "Menu:SimUpdate"}));
    // A new dynamic body asks to be frozen while it waits for its zone; the physics pass answers that.
    EXPECT_TRUE(game->mPhysics.m_NeedDeActivate);

    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(TakeLog(), (Strings{"Game.3:SimUpdate", "Game:SimUpdate"}));
    EXPECT_FALSE(game->mPhysics.m_NeedDeActivate);
    EXPECT_FALSE(menu->mPhysics.m_NeedDeActivate) << "physics does not look at the timeline";
    EXPECT_TRUE(loading->mPhysics.m_NeedDeActivate);

    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    EXPECT_EQ(TakeLog(), (Strings{"Loading.3:PreUpdate", "Loading.1:PreUpdate", "Loading.1:PreUpdate", "Loading:PreUpdate"}));
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Updates(TakeLog()), (Strings{"Game", "Loading"}));
}

// Sleeping a buffer stops the updates of its entities except those that must not sleep; physics goes on.
TEST_F(HybridSystemTest, SleepSparesPhysicsAndDontSleep) {
    TestEntity* sleeper = MakeLive("Sleeper");
    TestEntity* awake = MakeLive("Awake");
    awake->mbDontSleep = 1;
    PlatformResource::SetCurrentContext(1);
    MakeLive("Elsewhere");
    SleepHybrids(SAS::StreamBufferId(0), SAS::SLEEPSTATE_ASLEEP);
    TakeLog();
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Updates(TakeLog()), (Strings{"Awake", "Elsewhere"}));
    EXPECT_TRUE(sleeper->mPhysics.m_Sleeping) << "its physics upkeep ran and found it asleep";
    SleepHybrids(SAS::StreamBufferId(0), SAS::SLEEPSTATE_AWAKE);
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_EQ(Updates(TakeLog()), (Strings{"Sleeper", "Awake", "Elsewhere"}));
}

// Names: the bucket finds the first entity of a hash; the name lookup also compares the text, so two
// names of one hash are told apart; destroying removes the entity from its bucket.
TEST_F(HybridSystemTest, NameLookups) {
    // Two names of one ELF hash: 'a' * 16 + 'q' == 'b' * 16 + 'a'.
    ASSERT_EQ(ELFHASH::BuildHash("aq"), ELFHASH::BuildHash("ba"));
    TestEntity* aq = MakeLive("aq");
    TestEntity* other = MakeLive("ba");
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityName("aq", 0), aq);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityName("ba", 0), other);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityName("", 0), nullptr);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityNameHash(ELFHASH::BuildHash("aq")), other) << "most recent first";
    const u32 hash = ELFHASH::BuildHash("aq");
    TakeLog();
    EXPECT_EQ(gHybridManager.GetpHybridFromGUID(&hash), other);
    gHybridManager.HybridDestroy(other);
    EXPECT_EQ(gHybridManager.GetpHybridFromEntityNameHash(hash), aq);
    EXPECT_EQ(TakeLog(), (Strings{"ba.3:DeInit", "ba.1:DeInit", "ba.1:DeInit", "ba:DeInit", "?:Destroy"}));
    EXPECT_EQ(Names(HybridManager::eLIST_ACTIVE), Strings{"aq"});
}

}  // namespace

namespace {

using namespace HybridTest;

// Without the start-up scratch block no plugin gets a per-step update, but physics is still found by kind.
TEST(HybridManagerWithoutScratch, PhysicsStillRunsAndNoPluginUpdates) {
    ResetWorld();
    UseStreamBuffers(1, 64 * 1024);
    HybridRegisterTypeList();
    TestEntity::sInfo.Register();
    for (HybridPluginOffset& entry : TestEntities::kPluginTable<TestEntity>) {
        if (entry.mOffset != 0xFFFFFFFFu) {
            entry.SetRunTimeFields(0, false);
        }
    }
    gHybridManager.PreInit(nullptr);
    TestEntity* entity = MakeLiveEntity<TestEntity>("Alone");
    ASSERT_NE(entity, nullptr);
    gLog.clear();
    gHybridManager.SimUpdate(cTime(0));
    EXPECT_FALSE(entity->mPhysics.m_NeedDeActivate);
    EXPECT_EQ(gLog, std::vector<std::string>{"Alone:SimUpdate"});
    ResetWorld();
}

}  // namespace
