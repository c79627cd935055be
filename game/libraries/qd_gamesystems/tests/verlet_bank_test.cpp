// Verlet banks: decoding, the damaged-bank table, the manager's file and instance lists and the reset of
// the owners' plugins when a bank unloads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Common/PlatformTraceCapture.h"
#include "verlet_fixture.h"
#include "testing/verlet_bank_writer.h"
#include "verlet/VerletData.h"

namespace {

using namespace HybridTest;
using VerletTest::ClothEntity;
using Testing::VerletBankWriter;

// Two particles, an edge, an angle over three particles and one shape of each kind.
VerletBankWriter FullBank() {
    VerletBankWriter writer;
    Testing::VerletGlobalDesc global;
    global.flags = 0x1234;
    global.gravity = {0.5f, -9.5f, 1.5f};
    global.drag = 0.75f;
    global.windDirection = {1.0f, 0.0f, 0.0f};
    global.windVariance = {0.1f, 0.2f, 0.3f};
    global.windStrength = 3.0f;
    global.windNoiseScale = 0.25f;
    global.windNormalBias = 0.4f;
    global.lacunarity = 2.5f;
    global.gain = 0.6f;
    global.octaves = 3;
    global.edgeIterations = 5;
    global.angleIterations = 6;
    global.collisionIterations = 7;
    writer.Global(global);
    // The edge and the angle below refer to particle 2, so the third, default particle is needed
    // for the bank to be accepted.
    writer.Particle({0x0101, 0x5, 17, 1.0f, 0.5f}).Particle({0x0202, 0x2, 18, 0.25f, 2.0f}).Particle({});
    writer.Edge({3, 0, 2, 0x4, 0.5f, 1.5f});
    writer.Angle({9, 0, 1, 2, 0.8f, 0.6f});
    writer.Collision({0x0012, 4, 0.3f, {1, 2, 3}, {10, 20, 30}, {4, 5, 6}});
    return writer;
}

using VerletBankTest = VerletTest::VerletFixture;

// The fields get differing values where possible, so that two swapped fields or a wrong byte order
// show up as a mismatch.
TEST_F(VerletBankTest, DecodesEveryFieldOfABigEndianBank) {
    std::vector<u8> block = FullBank().Build();
    const cRillFileIdentifier id = Id(0xABCD);
    ASSERT_TRUE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
    // The number given to the identifier is the key under which the manager finds the bank.
    const VerletDataBank* bank = gVerletDataManager.GetVerletData(0xABCD);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->m_Magic, 0x544C5256u);
    EXPECT_EQ(bank->m_Version, 1);
    EXPECT_EQ(bank->m_Flags, 0x1234);
    EXPECT_FLOAT_EQ(bank->m_Gravity.x, 0.5f);
    EXPECT_FLOAT_EQ(bank->m_Gravity.y, -9.5f);
    EXPECT_FLOAT_EQ(bank->m_Gravity.z, 1.5f);
    EXPECT_FLOAT_EQ(bank->m_VerletDrag, 0.75f);
    EXPECT_FLOAT_EQ(bank->m_WindDirectionVariance.z, 0.3f);
    EXPECT_FLOAT_EQ(bank->m_WindStrength, 3.0f);
    EXPECT_FLOAT_EQ(bank->m_WindNoiseScale, 0.25f);
    EXPECT_FLOAT_EQ(bank->m_WindNormalBias, 0.4f);
    EXPECT_FLOAT_EQ(bank->m_TurbulenceLacunarity, 2.5f);
    EXPECT_FLOAT_EQ(bank->m_TurbulenceGain, 0.6f);
    EXPECT_EQ(bank->m_TurbulenceOctaves, 3);
    EXPECT_EQ(bank->m_MaxConstraintEdgeIterations, 5);
    EXPECT_EQ(bank->m_MaxConstraintAngleIterations, 6);
    EXPECT_EQ(bank->m_MaxConstraintCollisionIterations, 7);
    // These counts are asserted, not just expected, because the lines below index the arrays and
    // would read outside them if a count were wrong.
    ASSERT_EQ(bank->m_ParticleCount, 3);
    ASSERT_EQ(bank->m_EdgeCount, 1);
    ASSERT_EQ(bank->m_AngleCount, 1);
    ASSERT_EQ(bank->m_CollisionCount, 1);
    // The second particle is read rather than the first, so a wrong record size shows up too: it
    // would shift every field from here on.
    EXPECT_EQ(bank->m_pParticles[1].m_Flags, 0x0202);
    EXPECT_EQ(bank->m_pParticles[1].m_ActiveCollisions, 0x2u);
    EXPECT_EQ(bank->m_pParticles[1].m_CCTBoneId, 18u);
    EXPECT_FLOAT_EQ(bank->m_pParticles[1].m_JointStickyness, 0.25f);
    EXPECT_FLOAT_EQ(bank->m_pParticles[1].m_WindMultiplier, 2.0f);
    EXPECT_EQ(bank->m_pEdges[0].m_Flags, 3);
    EXPECT_EQ(bank->m_pEdges[0].m_ParticleId[0], 0);
    EXPECT_EQ(bank->m_pEdges[0].m_ParticleId[1], 2);
    EXPECT_EQ(bank->m_pEdges[0].m_ActiveCollisions, 0x4u);
    EXPECT_FLOAT_EQ(bank->m_pEdges[0].m_MinRestLength, 0.5f);
    EXPECT_FLOAT_EQ(bank->m_pEdges[0].m_MaxRestLength, 1.5f);
    EXPECT_EQ(bank->m_pAngles[0].m_Flags, 9);
    EXPECT_EQ(bank->m_pAngles[0].m_ParticleId[0], 0);
    EXPECT_EQ(bank->m_pAngles[0].m_ParticleId[1], 1);
    EXPECT_EQ(bank->m_pAngles[0].m_ParticleId[2], 2);
    EXPECT_FLOAT_EQ(bank->m_pAngles[0].m_CosAngle, 0.8f);
    EXPECT_FLOAT_EQ(bank->m_pAngles[0].m_SinAngle, 0.6f);
    const VerletCollisionData& shape = bank->m_pCollisions[0];
    EXPECT_EQ(shape.m_Flags, 0x0012);
    EXPECT_EQ(shape.m_CCTBoneId, 4u);
    EXPECT_FLOAT_EQ(shape.m_Resistance, 0.3f);
    EXPECT_FLOAT_EQ(shape.m_Offset.y, 2.0f);
    EXPECT_FLOAT_EQ(shape.m_Rotate.z, 30.0f);
    EXPECT_FLOAT_EQ(shape.m_Data.x, 4.0f);
    // Unloading succeeds with a size of 0; the block's address is what picks the file.
    EXPECT_TRUE(gVerletHandler.DeInit(block.data(), 0, &id));
}

// The block is never written, so a second set-up of the same block gives an equal bank.
TEST_F(VerletBankTest, SettingUpABlockTwiceLeavesItUnchanged) {
    std::vector<u8> block = FullBank().Build();
    const std::vector<u8> before = block;
    // Two identifiers keep both banks within reach at once; under a shared one the lookup would
    // return only the newer.
    const cRillFileIdentifier first = Id(1), second = Id(2);
    ASSERT_TRUE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &first));
    ASSERT_TRUE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &second));
    // Had the first set-up converted the values in place, the bytes would differ here and the
    // second set-up would have swapped them back to the wrong order.
    EXPECT_EQ(block, before);
    const VerletDataBank* a = gVerletDataManager.GetVerletData(1);
    const VerletDataBank* b = gVerletDataManager.GetVerletData(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_EdgeCount, a->m_EdgeCount);
    EXPECT_EQ(b->m_pEdges[0].m_ParticleId[1], a->m_pEdges[0].m_ParticleId[1]);
    EXPECT_EQ(b->m_pCollisions[0].m_Data.z, a->m_pCollisions[0].m_Data.z);
}

// A bank without records is valid: it is just the 92-byte header. Its array pointers are null
// rather than pointing at the end of the block, and an instance made from it has null arrays as
// well, so code that walks them must go by the counts.
TEST_F(VerletBankTest, EmptyArraysGiveNullAndAnInstanceWithoutParticles) {
    std::vector<u8> block = VerletBankWriter().Build();
    ASSERT_EQ(block.size(), 92u);
    const cRillFileIdentifier id = Id(7);
    ASSERT_TRUE(gVerletHandler.Init(block.data(), 92, &id));
    const VerletDataBank* bank = gVerletDataManager.GetVerletData(7);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->m_pParticles, nullptr);
    EXPECT_EQ(bank->m_pEdges, nullptr);
    EXPECT_EQ(bank->m_pAngles, nullptr);
    EXPECT_EQ(bank->m_pCollisions, nullptr);
    ClothEntity* cloth = MakeLiveEntity<ClothEntity>("Cloth");
    ASSERT_NE(cloth, nullptr);
    VerletInstance* instance = gVerletDataManager.AllocVerletInstance(cloth, bank);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_pParticles, nullptr);
    EXPECT_EQ(instance->m_pCollisions, nullptr);
    // Without an owner or without a bank no instance is made, and the caller gets null.
    EXPECT_EQ(gVerletDataManager.AllocVerletInstance(nullptr, bank), nullptr);
    EXPECT_EQ(gVerletDataManager.AllocVerletInstance(cloth, nullptr), nullptr);
}

TEST_F(VerletBankTest, DamagedBanksAreRefusedWithOneDiagnostic) {
    struct Case {
        const char* name;
        std::vector<u8> block;
        const char* reason;
    };
    // Builds a whole bank and then lets the callback change bytes in it, so that the damage is the
    // only difference from a bank that loads.
    const auto spoilt = [](VerletBankWriter writer, void (*spoil)(std::vector<u8>&)) {
        std::vector<u8> block = writer.Build();
        spoil(block);
        return block;
    };
    // Supplies the size from which the cases work out their limits. The three particle records
    // take 60 bytes, so an offset of size - 59 leaves them one byte short, while size - 60 is
    // accepted further down. In the same way 91 bytes is one less than the header, and 15 bytes
    // are too few for one edge or angle record.
    const std::vector<u8> full = FullBank().Build();
    // The last two cases have sound arrays but a particle id equal to the particle count: id 2
    // with two particles, id 1 with one. The valid ids end at count - 1.
    const Case cases[] = {
        {"magic", spoilt(FullBank(), [](std::vector<u8>& b) { b[0] = 'X'; }), "magic"},
        {"version", spoilt(FullBank(), [](std::vector<u8>& b) { b[5] = 2; }), "version"},
        {"short header", std::vector<u8>(full.begin(), full.begin() + 91), "header"},
        {"particles past the end", FullBank().OffsetOverride(0, static_cast<u32>(full.size()) - 59).Build(), "particle records"},
        {"edges past the end", FullBank().OffsetOverride(1, static_cast<u32>(full.size()) - 15).Build(), "edge records"},
        {"angles past the end", FullBank().OffsetOverride(2, static_cast<u32>(full.size()) - 15).Build(), "angle records"},
        {"collisions past the end", FullBank().CountOverride(3, 2).Build(), "collision records"},
        {"edge particle id", VerletBankWriter().Particle({}).Particle({}).Edge({2, 0, 2, 0, 0, 1}).Build(), "edge particle"},
        {"angle particle id", VerletBankWriter().Particle({}).Angle({0, 0, 0, 1, 1, 0}).Build(), "angle particle"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<u8> block = test.block;
        const cRillFileIdentifier id = Id(0x77);
        // A new capture for each case starts with no lines, so the count below covers this load
        // alone.
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
        ASSERT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("refused")) << trace.Text();
        EXPECT_TRUE(trace.Contains(test.reason)) << trace.Text();
        // A refused bank must leave nothing behind: it can't be found by its identifier, and the
        // file list stays empty for the next case.
        EXPECT_EQ(gVerletDataManager.GetVerletData(0x77), nullptr);
        EXPECT_EQ(gVerletDataManager.m_VerletDataFiles.mpHead, nullptr);
    }
    // An offset whose sum with the array's length wraps past 32 bits, read unchecked, faults: it is
    // loaded in a child process, so that a lost check fails here instead of ending the test run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Folds the checks into one bool, because the child process can report back only through its
    // exit code: 0 when the bank was refused with exactly one line that names the reason.
    const auto refusedOnce = [](std::vector<u8> block, const char* reason) {
        const cRillFileIdentifier id = Id(0x79);
        Morwel::PlatformTraceCapture trace;
        const bool loaded = gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id);
        return !loaded && trace.Lines().size() == 1 && trace.Contains(reason);
    };
    // The offset is 16 below 2^32 and an angle record is longer than 15 bytes, so offset plus
    // length wraps round to a small number. A check on the 32-bit sum would take that for a place
    // inside the block; the limit has to be tested without the wrap.
    EXPECT_EXIT(std::exit(refusedOnce(FullBank().OffsetOverride(2, 0xFFFFFFF0u).Build(), "angle records") ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    // Arrays that end exactly at the end of the block are whole.
    std::vector<u8> exact = FullBank().OffsetOverride(0, static_cast<u32>(full.size()) - 60).Build();
    const cRillFileIdentifier id = Id(0x78);
    EXPECT_TRUE(gVerletHandler.Init(exact.data(), static_cast<u32>(exact.size()), &id));
    // A null block or identifier is refused too.
    EXPECT_FALSE(gVerletHandler.Init(nullptr, 92, &id));
    EXPECT_FALSE(gVerletHandler.Init(exact.data(), static_cast<u32>(exact.size()), nullptr));
}

// The two banks differ in particle count, three in the older and one in the newer, so the count
// tells which of them a lookup returned.
TEST_F(VerletBankTest, TheNewerOfTwoSameNameBanksIsFoundUntilItUnloads) {
    std::vector<u8> older = FullBank().Build();
    std::vector<u8> newer = VerletBankWriter().Particle({}).Build();
    const cRillFileIdentifier id = Id(0x99);
    ASSERT_TRUE(gVerletHandler.Init(older.data(), static_cast<u32>(older.size()), &id));
    ASSERT_TRUE(gVerletHandler.Init(newer.data(), static_cast<u32>(newer.size()), &id));
    ASSERT_NE(gVerletDataManager.GetVerletData(0x99), nullptr);
    EXPECT_EQ(gVerletDataManager.GetVerletData(0x99)->m_ParticleCount, 1);
    // Both files have the same identifier, so only the block address can tell them apart; the
    // older bank then becomes visible again.
    EXPECT_TRUE(gVerletHandler.DeInit(newer.data(), 0, &id));
    ASSERT_NE(gVerletDataManager.GetVerletData(0x99), nullptr);
    EXPECT_EQ(gVerletDataManager.GetVerletData(0x99)->m_ParticleCount, 3);
    // A block no file holds changes nothing.
    EXPECT_FALSE(gVerletHandler.DeInit(newer.data(), 0, &id));
    EXPECT_NE(gVerletDataManager.GetVerletData(0x99), nullptr);
    EXPECT_EQ(gVerletDataManager.GetVerletData(0x98), nullptr);
}

// Unloading goes from the bank to its instances, and from these to the plugins of the entities
// that own them, so that no plugin keeps a pointer to an instance that is gone.
TEST_F(VerletBankTest, UnloadingABankRemovesItsInstancesAndResetsTheirOwnersPlugins) {
    std::vector<u8> block = FullBank().Build();
    std::vector<u8> other = FullBank().Build();
    const cRillFileIdentifier id = Id(5), otherId = Id(6);
    ASSERT_TRUE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
    ASSERT_TRUE(gVerletHandler.Init(other.data(), static_cast<u32>(other.size()), &otherId));
    ClothEntity* first = MakeLiveEntity<ClothEntity>("First");
    ClothEntity* second = MakeLiveEntity<ClothEntity>("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const VerletDataBank* bank = gVerletDataManager.GetVerletData(5);
    first->mVerlet.m_VerletSet[0].m_pVerlet = gVerletDataManager.AllocVerletInstance(first, bank);
    // Cleared by hand so that the flag found set after the unload must come from the plugin's
    // reset.
    first->mVerlet.m_VerletSet[0].m_IsDirty = false;
    // The second entity uses set 1 instead of 0, which shows that the reset isn't limited to the
    // first set.
    second->mVerlet.m_VerletSet[1].m_pVerlet = gVerletDataManager.AllocVerletInstance(second, bank);
    // Belongs to the other bank, which stays loaded, but to the same entity. It shows how far the
    // reset of an owner reaches.
    VerletInstance* kept = gVerletDataManager.AllocVerletInstance(second, gVerletDataManager.GetVerletData(6));
    ASSERT_NE(kept, nullptr);
    // Two instances match this bank; the search returns the one allocated first.
    ASSERT_EQ(gVerletDataManager.FindMatchingInstance(bank), first->mVerlet.m_VerletSet[0].m_pVerlet);
    // A new instance's particles start with no last collision, marked by 0xFFFFFFFF, and with a
    // sticky override of -1. Index 2 is the last particle, so the whole array must have been
    // initialised.
    EXPECT_EQ(first->mVerlet.m_VerletSet[0].m_pVerlet->m_pParticles[2].m_LastCollisionIdx, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(first->mVerlet.m_VerletSet[0].m_pVerlet->m_pParticles[2].m_StickyOverride, -1.0f);

    EXPECT_TRUE(gVerletHandler.DeInit(block.data(), 0, &id));
    EXPECT_EQ(gVerletDataManager.FindMatchingInstance(bank), nullptr);
    // Each owner is reset exactly once, including the second, which had instances of two banks.
    EXPECT_EQ(first->mVerlet.mResetCount, 1u);
    EXPECT_EQ(second->mVerlet.mResetCount, 1u);
    EXPECT_EQ(first->mVerlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_TRUE(first->mVerlet.m_VerletSet[0].m_IsDirty);
    EXPECT_EQ(second->mVerlet.m_VerletSet[1].m_pVerlet, nullptr);
    // The second entity's plugin reset frees every instance of that entity, the other bank's too.
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpHead, nullptr);
}

// The instances are allocated in the order first, second, first, so freeing the first entity's
// takes away both ends of the list and leaves the middle one. Head and tail must then both point
// to it. The call with a null entity must free nothing.
TEST_F(VerletBankTest, FreeingAnEntitysInstancesLeavesOthers) {
    std::vector<u8> block = FullBank().Build();
    const cRillFileIdentifier id = Id(5);
    ASSERT_TRUE(gVerletHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
    ClothEntity* first = MakeLiveEntity<ClothEntity>("First");
    ClothEntity* second = MakeLiveEntity<ClothEntity>("Second");
    const VerletDataBank* bank = gVerletDataManager.GetVerletData(5);
    gVerletDataManager.AllocVerletInstance(first, bank);
    VerletInstance* kept = gVerletDataManager.AllocVerletInstance(second, bank);
    gVerletDataManager.AllocVerletInstance(first, bank);
    gVerletDataManager.FreeVerletInstances(first);
    gVerletDataManager.FreeVerletInstances(nullptr);
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpHead, kept);
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpTail, kept);
}

// The handler's type name is read between Init and DeInit, while the module is set up; both calls
// return 0 here.
TEST_F(VerletBankTest, TheModuleRegistersTheHandlerUnderVLT) {
    EXPECT_STREQ(gVerletDataManager.GetpModuleName(), "VerletDataManager");
    EXPECT_EQ(gVerletDataManager.GetPriority(), 0);
    EXPECT_EQ(gVerletDataManager.Init(), 0);
    EXPECT_STREQ(gVerletHandler.mpTypeName, "VLT");
    EXPECT_EQ(gVerletDataManager.DeInit(), 0);
}

}  // namespace
