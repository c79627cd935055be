// Cloth banks in the booted program: a "VLT" asset streamed from the disc folder is found by its name
// hash, an instance on a streamed entity's verlet plugin steps on the game clock, and unloading the
// stream frees the instance and resets the plugin.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "Common/ELFHASH.h"
#include "Slots/GlobalSlotManager.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/mainloop/MainLoop.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/verlet/PluginVerlet.h"
#include "shell_loop_fixture.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "testing/entity_file_writer.h"
#include "testing/verlet_bank_writer.h"
#include "verlet/VerletData.h"
#include "test_entity_type.h"

namespace {

// An entity type carrying the verlet plugin.
class ClothEntity : public TestEntityType<ClothEntity> {
public:
    PluginVerlet mVerlet;
    static constexpr const char* kTypeName = "HybridLoopCloth";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(ClothEntity, mVerlet), ePLUGIN_VERLET),
        };
    }
};

using VerletLoopTest = ShellLoop::ShellLoopTest;

TEST_F(VerletLoopTest, AStreamedBankSimulatesOnTheGameClockAndGoesWithItsStream) {
    Testing::DiscFolder disc;
    gVerletDataManager.Clear();
    CallAgainAtBoot({&gVerletDataManager});
    Boot();
    // The test's entity type joins the program's, registered and numbered as the entity manager's
    // start-up does it (no entity exists yet).
    ClothEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGDprGlobal"), 950, 0x20000, 1, 0x8000, 0},
                                {SAS::SlotGroupId("SSGGame"), 950, 0x8000, 1, 0, 0}}));

    // A pinned top and one hanging particle under gravity, with wind whose turbulence scrolls with time.
    Testing::VerletGlobalDesc global;
    global.gravity = {0.0f, -10.0f, 0.0f};
    global.windDirection = {1.0f, 0.0f, 0.0f};
    global.windStrength = 4.0f;
    global.windNoiseScale = 0.37f;
    global.octaves = 2;
    Testing::VerletBankWriter bank;
    bank.Global(global).Particle({0, 0, 0, 1.0f}).Particle({0, 0, 1, 0.0f, 1.0f}).Edge({2, 0, 1, 0, 0.0f, 1.0f});
    // The entity and the bank come in streams of their own, so that the bank can go while the entity stays.
    Testing::AssetFileWriter entities;
    entities.Group("Entity").Asset("Cloth.ent", "Entity", Testing::EntityFileWriter("HybridLoopCloth").Name("Cloth").Build());
    const std::vector<u8> packedEntities = entities.BuildPacked();
    disc.Write("Cloth.rpk", std::string(packedEntities.begin(), packedEntities.end()));
    Testing::AssetFileWriter banks;
    banks.Group("VLT").Asset("Scarf.vlt", "VLT", bank.Build());
    const std::vector<u8> packedBanks = banks.BuildPacked();
    disc.Write("Scarf.rpk", std::string(packedBanks.begin(), packedBanks.end()));

    const auto pollUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            clock.AdvanceMilliseconds(40);
            KVS::MainLoop::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    const auto slotOf = [](const char* group) {
        return SAS::GlobalSlotManager::GetSlotFromGroup(
            SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId(group), SAS::eSST_NORMAL), 0);
    };
    SAS::Slot* entitySlot = slotOf("SSGDprGlobal");
    SAS::Slot* slot = slotOf("SSGGame");
    ASSERT_NE(entitySlot, nullptr);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(SAS::SlotLoad(entitySlot->GetSlotId(), "cloth.str", nullptr, nullptr));
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "scarf.str", nullptr, nullptr));
    ASSERT_TRUE(pollUntil([&] { return slot->GetState() == SAS::ssReady && entitySlot->GetState() == SAS::ssReady; }))
        << "the streams loaded";

    const VerletDataBank* data = gVerletDataManager.GetVerletData(ELFHASH::BuildHash("Scarf"));
    ASSERT_NE(data, nullptr) << "the bank is found by the hash of its name";
    EXPECT_EQ(data->m_ParticleCount, 2);
    auto* cloth = static_cast<ClothEntity*>(gHybridManager.GetpHybridFromEntityName("Cloth", 0));
    ASSERT_NE(cloth, nullptr);
    PluginVerlet& plugin = cloth->mVerlet;
    plugin.m_VerletSet[0].m_pVerlet = gVerletDataManager.AllocVerletInstance(cloth, data);
    ASSERT_NE(plugin.m_VerletSet[0].m_pVerlet, nullptr);
    VerletInstance& instance = *plugin.m_VerletSet[0].m_pVerlet;
    instance.m_pParticles[0].m_BonePositionWS.wa = cVector(0.0f, 2.0f, 0.0f, 1.0f);
    instance.m_pParticles[1].m_CurrentPositionWS = instance.m_pParticles[1].m_PreviousPositionWS =
        cVector(0.0f, 1.5f, 0.0f, 0.0f);

    // Each loop step advances the game clock; the wind the particle feels is read at that clock.
    cMatrix world;
    world.BuildIdentity();
    const cTime start = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    std::vector<float> winds;
    for (int step = 0; step < 10; ++step) {
        clock.AdvanceMilliseconds(40);
        KVS::MainLoop::Poll();
        winds.push_back(instance.GetWindForce(world, instance.m_pParticles[1]).x);
        plugin.SimulateSets(world, 0.04f);
    }
    EXPECT_NE(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].mTicks, start.mTicks)
        << "the game clock ran with the loop";
    EXPECT_NE(winds.front(), winds.back()) << "the turbulence scrolled with the clock";
    const cVector& hanging = instance.m_pParticles[1].m_CurrentPositionWS;
    EXPECT_LT(hanging.y, 1.5f) << "it fell";
    EXPECT_GE(hanging.y, 1.0f - 1e-4f) << "held by its edge";
    EXPECT_EQ(instance.m_pParticles[0].m_CurrentPositionWS.y, 2.0f);

    const u32 resets = plugin.mResetCount;
    SAS::SlotUnload(slot->GetSlotId());
    ASSERT_TRUE(pollUntil([&] { return slot->GetState() == SAS::ssEmpty; })) << "the stream unloaded";
    EXPECT_EQ(gVerletDataManager.GetVerletData(ELFHASH::BuildHash("Scarf")), nullptr);
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpHead, nullptr) << "the instance went with its bank";
    EXPECT_GT(plugin.mResetCount, resets);
    EXPECT_EQ(plugin.m_VerletSet[0].m_pVerlet, nullptr);
    StopStreaming();
    gVerletDataManager.Clear();
}

}  // namespace
