// The game's one physics world in the booted program's loop: 54 blocks held by entities' physics
// plugins stand on a floor as three towers of six layers of three; 200 passes of the main loop step them
// with the logic steps, the towers settle and stand, every entity follows its body, and a second boot
// gives the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Stream/Stream.h"
#include "Memory/PlatformResource.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/physics/PluginPhysics.h"
#include "shell_loop_fixture.h"

namespace {

// An entity that is only a body.
class TowerBlock : public Hybrid {
public:
    PluginPhysics mPhysics;
    static inline u32 mBaseID = 0;
    static HybridPluginOffset sOffsets[2];
    static HybridInfo sInfo;
};
HybridPluginOffset TowerBlock::sOffsets[2] = {HybridPluginEntry(offsetof(TowerBlock, mPhysics), ePLUGIN_PHYSICS),
                                              kHybridPluginTableEnd};
HybridInfo TowerBlock::sInfo{"HybridTestTowerBlock", HybridConstruct<TowerBlock>, sOffsets, &mBaseID,
                             sizeof(TowerBlock), sizeof(HybridSeed), nullptr, nullptr};

class PhysicsLoop : public ShellLoop::ShellLoopTest {
protected:
    static constexpr unsigned kTowers = 3;
    static constexpr unsigned kLayers = 6;
    static constexpr unsigned kPerLayer = 3;
    static constexpr float kH = 0.5f;

    TowerBlock* MakeBlock(const std::string& name) {
        alignas(16) static u8 buffer[kHybridSeedBufferSize];
        auto* seed = reinterpret_cast<HybridSeed*>(buffer);
        if (CreateHybridSeed(TowerBlock::sInfo.mNameHash, seed) == nullptr) {
            return nullptr;
        }
        auto* text = static_cast<char*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(
            static_cast<u32>(name.size() + 1), "PhysicsLoop::Name", 0));
        std::memcpy(text, name.c_str(), name.size() + 1);
        seed->mpEntityName = text;
        auto* block = static_cast<TowerBlock*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return block;
    }

    // Boots, builds the floor and the tower, runs 200 passes; the state hash of the world after them.
    u32 RunTower() {
        Boot();
        // The test's entity type joins the program's: the boot's numbering runs again with it.
        TowerBlock::sInfo.Register();
        gHybridManager.PreInit(gHybridManager.mpAllocator);
        // The blocks live in a free tail of the current stream buffer, as entities of a parsed file do.
        SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(
            SAS::StreamBufferId(static_cast<s32>(PlatformResource::GetCurrentContext())));
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr) {
            return 0;
        }
        constexpr u32 kTail = 256 * 1024;
        tail = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(kTail, "PhysicsLoop::Tail", 0, 16, 0));
        buffer->mBufferBSS = tail;
        buffer->mBufferBSS_AllocCurr = tail;
        buffer->mLengthBSS = kTail;
        buffer->mBufferBSS_AllocBytes = 0;
        KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
        EXPECT_NE(physics, nullptr);
        if (physics == nullptr) {
            return 0;
        }
        cMatrix at;
        at.BuildIdentity();
        TowerBlock* floor = MakeBlock("Floor");
        EXPECT_NE(floor, nullptr);
        if (floor == nullptr) {
            return 0;
        }
        at.wa = cVector(0, -0.5f, 0, 1);
        floor->mPhysics.SetUpBoxBody(cVector(40, 0.5f, 40), 0.0f, at, true);
        EXPECT_TRUE(floor->mPhysics.TurnOn());
        blocks.clear();
        for (unsigned tower = 0; tower < kTowers; ++tower) {
        const float x0 = 4.0f * (static_cast<float>(tower) - 1.0f);
        for (unsigned layer = 0; layer < kLayers; ++layer) {
            for (unsigned k = 0; k < kPerLayer; ++k) {
                TowerBlock* block = MakeBlock("Block" + std::to_string(blocks.size()));
                EXPECT_NE(block, nullptr);
                if (block == nullptr) {
                    return 0;
                }
                const float across = (static_cast<float>(k) - 1.0f) * kH;
                const bool alongX = layer % 2 == 0;
                at.wa = alongX ? cVector(x0, kH * (0.5f + layer), across, 1) : cVector(x0 + across, kH * (0.5f + layer), 0, 1);
                block->mPhysics.SetUpBoxBody(alongX ? cVector(1.5f * kH, 0.5f * kH, 0.5f * kH)
                                                    : cVector(0.5f * kH, 0.5f * kH, 1.5f * kH),
                                             1.0f, at, false);
                EXPECT_TRUE(block->mPhysics.TurnOn());
                blocks.push_back(block);
            }
        }
        }
        const u32 stepsBefore = physics->GetStepCount();
        for (int pass = 0; pass < 200; ++pass) {
            StepShell();
        }
        EXPECT_GE(physics->GetStepCount() - stepsBefore, 90u) << "a logic step every other 20 ms pass";
        const KVPhysicsManager::Summary summary = physics->Summarise();
        EXPECT_EQ(summary.bodies, kTowers * kLayers * kPerLayer + 1);
        EXPECT_EQ(summary.statics, 1u);
        EXPECT_EQ(physics->GetNumActivePhysicsPlugins(), kTowers * kLayers * kPerLayer + 1);
        // Each tower stands, and each entity sits where its body is.
        for (unsigned tower = 0; tower < kTowers; ++tower) {
            const kv::physics::Vector3 top =
                blocks[(tower + 1) * kLayers * kPerLayer - 1]->mPhysics.m_Entity.GetPart()->m_body->GetPosition();
            EXPECT_NEAR(top.y, kH * (kLayers - 0.5f), 0.05f) << tower;
        }
        for (TowerBlock* block : blocks) {
            const kv::physics::Vector3 p = block->mPhysics.m_Entity.GetPart()->m_body->GetPosition();
            EXPECT_EQ(block->mPosition.wa.x, p.x);
            EXPECT_EQ(block->mPosition.wa.y, p.y);
            EXPECT_EQ(block->mPosition.wa.z, p.z);
        }
        return physics->StateHash();
    }

    std::vector<TowerBlock*> blocks;
    u8* tail = nullptr;
};

TEST_F(PhysicsLoop, ATowerOfEntityBodiesSettlesInTheLoopAndASecondBootRepeatsIt) {
    const u32 first = RunTower();
    ResetAll();
    const u32 second = RunTower();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, 0x811C9DC5u);
}

}  // namespace
