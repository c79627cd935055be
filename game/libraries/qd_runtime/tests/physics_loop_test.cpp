// The game's one physics world in the booted program's loop: 54 blocks held by entities' physics
// plugins stand on a floor as three towers of six layers of three; 200 passes of the main loop step them
// with the logic steps, the towers settle and stand, every entity follows its body, and a second boot
// gives the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Stream/Stream.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PairHandlers.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "testing/collision_mesh_writer.h"
#include "Memory/PlatformResource.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrid_system/HybridLoader.h"
#include "hybrid_system/HybridManager.h"
#include "physics/KVPhysicsManager.h"
#include "physics/PhysicsHelper.h"
#include "plugins/physics/PluginPhysics.h"
#include "shell_loop_fixture.h"
#include "test_entity_type.h"

namespace {

// An entity that is only a body.
class TowerBlock : public TestEntityType<TowerBlock> {
public:
    PluginPhysics mPhysics;
    static constexpr const char* kTypeName = "HybridTestTowerBlock";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TowerBlock, mPhysics), ePLUGIN_PHYSICS),
        };
    }
};

class PhysicsLoop : public ShellLoop::ShellLoopTest {
protected:
    static constexpr unsigned kTowers = 3;
    static constexpr unsigned kLayers = 6;
    static constexpr unsigned kPerLayer = 3;
    static constexpr float kH = 0.5f;

    // The block's physics seed in its chain.
    static PluginSeedPhysics* PhysicsSeed(HybridSeed* seed) {
        auto* record = reinterpret_cast<u8*>(seed);
        for (auto* header = reinterpret_cast<HybridSeedHeader*>(record); header->mType != eHYBRIDSEED_END;
             header = reinterpret_cast<HybridSeedHeader*>(record += header->mSize)) {
            if (header->mType == eHYBRIDSEED_PLUGIN && header->mID == ePLUGIN_PHYSICS) {
                return static_cast<PluginSeedPhysics*>(static_cast<HybridPluginSeed*>(header));
            }
        }
        return nullptr;
    }

    // A block whose plugin makes no body of its own (the test builds it), or, with a size, a box body
    // of that size at `at`: static without a mass, else dynamic and woken as its zone were resident.
    TowerBlock* MakeBlock(const std::string& name, const cVector& size = cVector(0, 0, 0, 0), float mass = 0.0f,
                          const cMatrix* at = nullptr) {
        alignas(16) static u8 buffer[kHybridSeedBufferSize];
        auto* seed = reinterpret_cast<HybridSeed*>(buffer);
        if (CreateHybridSeed(TowerBlock::sInfo.mNameHash, seed) == nullptr) {
            return nullptr;
        }
        PluginSeedPhysics* physics = PhysicsSeed(seed);
        if (physics == nullptr) {
            return nullptr;
        }
        physics->mPrimitiveType = at != nullptr ? BOX : OFF;
        physics->mSize[0] = size.x;
        physics->mSize[1] = size.y;
        physics->mSize[2] = size.z;
        physics->mMass = mass;
        physics->mOriginAtBase = 0u;
        physics->mStatic = mass == 0.0f ? 1u : 0u;
        if (at != nullptr) {
            seed->SetPosition(*at);
        }
        auto* text = static_cast<char*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(
            static_cast<u32>(name.size() + 1), "PhysicsLoop::Name", 0));
        std::memcpy(text, name.c_str(), name.size() + 1);
        seed->mpEntityName = text;
        auto* block = static_cast<TowerBlock*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (block != nullptr && at != nullptr && mass != 0.0f) {
            block->mPhysics.m_ForceWaitForZoneLoad = false;
            block->mPhysics.Activate();
        }
        return block;
    }

    // Boots; the test's entity type joins the program's and the blocks get a free tail of the current
    // stream buffer, as entities of a parsed file do. False when that cannot be done.
    bool BootForBlocks() {
        Boot();
        // The boot's numbering runs again with the test's type.
        TowerBlock::sInfo.Register();
        gHybridManager.PreInit(gHybridManager.mpAllocator);
        SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(
            SAS::StreamBufferId(static_cast<s32>(PlatformResource::GetCurrentContext())));
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr) {
            return false;
        }
        constexpr u32 kTail = 256 * 1024;
        tail = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(kTail, "PhysicsLoop::Tail", 0, 16, 0));
        buffer->mBufferBSS = tail;
        buffer->mBufferBSS_AllocCurr = tail;
        buffer->mLengthBSS = kTail;
        buffer->mBufferBSS_AllocBytes = 0;
        return true;
    }

    // Boots, builds the floor and the tower, runs 200 passes; the state hash of the world after them.
    u32 RunTower() {
        if (!BootForBlocks()) {
            return 0;
        }
        KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
        EXPECT_NE(physics, nullptr);
        if (physics == nullptr) {
            return 0;
        }
        cMatrix at;
        at.BuildIdentity();
        at.wa = cVector(0, -0.5f, 0, 1);
        TowerBlock* floor = MakeBlock("Floor", cVector(80, 1, 80), 0.0f, &at);
        EXPECT_NE(floor, nullptr);
        if (floor == nullptr) {
            return 0;
        }
        blocks.clear();
        for (unsigned tower = 0; tower < kTowers; ++tower) {
        const float x0 = 4.0f * (static_cast<float>(tower) - 1.0f);
        for (unsigned layer = 0; layer < kLayers; ++layer) {
            for (unsigned k = 0; k < kPerLayer; ++k) {
                const float across = (static_cast<float>(k) - 1.0f) * kH;
                const bool alongX = layer % 2 == 0;
                at.wa = alongX ? cVector(x0, kH * (0.5f + layer), across, 1) : cVector(x0 + across, kH * (0.5f + layer), 0, 1);
                TowerBlock* block = MakeBlock("Block" + std::to_string(blocks.size()),
                                              alongX ? cVector(3 * kH, kH, kH) : cVector(kH, kH, 3 * kH), 1.0f, &at);
                EXPECT_NE(block, nullptr);
                if (block == nullptr) {
                    return 0;
                }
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

// Bodies built by the physics helper in the booted program: a ray cast down onto a column of blocks
// finds the top one with its filter word, and a filter that leaves its group out finds the next one down.
TEST_F(PhysicsLoop, ARayCastDownAColumnOfHelperBodiesFindsTheTopBlockOrTheNextThroughItsFilter) {
    ASSERT_TRUE(BootForBlocks());
    KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    ASSERT_NE(physics, nullptr);
    cMatrix at;
    at.BuildIdentity();
    TowerBlock* floor = MakeBlock("Floor");
    ASSERT_NE(floor, nullptr);
    RigidBodyParameters ground;
    ground.m_CollisionFilter = 0x10000;
    at.wa = cVector(0, -0.5f, 0, 1);
    PhysicsHelper::CreateKVBox(floor->mPhysics.m_Entity, at, cVector(80, 1, 80, 0), ground);
    floor->mPhysics.m_pEntity = &floor->mPhysics.m_Entity;
    floor->mPhysics.TurnOn();
    floor->mPhysics.m_Entity.GetPart()->m_userData = floor;
    floor->mPhysics.m_Entity.SetStatic(true);
    constexpr unsigned kBlocks = 4;
    u32 words[kBlocks];
    for (unsigned i = 0; i < kBlocks; ++i) {
        TowerBlock* block = MakeBlock("Block" + std::to_string(i));
        ASSERT_NE(block, nullptr);
        RigidBodyParameters p;
        // Group bits 0 and 1, then 0 and 2, in turn (all meet through bit 0), identifiers 1 up.
        words[i] = PhysicsHelper::GetCollisionFilter(i % 2 == 0 ? 3u : 5u, static_cast<s32>(i + 1), 0, 0);
        p.m_CollisionFilter = words[i];
        at.wa = cVector(0, 0.5f + static_cast<float>(i), 0, 1);
        PhysicsHelper::CreateKVBox(block->mPhysics.m_Entity, at, cVector(1, 1, 1, 0), p);
        block->mPhysics.m_pEntity = &block->mPhysics.m_Entity;
        block->mPhysics.TurnOn();
        block->mPhysics.m_Entity.GetPart()->m_userData = block;
        blocks.push_back(block);
    }
    for (int pass = 0; pass < 50; ++pass) {
        StepShell();
    }
    EXPECT_NEAR(blocks.back()->mPhysics.m_Entity.GetPart()->m_body->GetPosition().y, 3.5f, 0.05f);
    struct Case {
        u32 filter;
        unsigned block;
    } cases[] = {{0x70000, 3}, {0x20000, 2}, {0x40000, 3}};
    const u32 castsBefore = physics->m_CastCount;
    for (const Case& c : cases) {
        f32 fraction = -1;
        cVector normal;
        u32 tag = 0;
        Hybrid* entity = nullptr;
        const bool option = false;
        ASSERT_TRUE(PhysicsHelper::CastRay(cVector(0, 10, 0, 1), cVector(0, -1, 0, 1), option, c.filter, fraction, normal,
                                           &tag, &entity))
            << std::hex << c.filter;
        EXPECT_EQ(entity, blocks[c.block]) << std::hex << c.filter;
        EXPECT_EQ(tag, words[c.block]) << std::hex << c.filter;
        // The block's top face: (10 - (block + 1)) of the 11 metres.
        EXPECT_NEAR(fraction, (10.0f - static_cast<float>(c.block + 1)) / 11.0f, 0.01f) << std::hex << c.filter;
        EXPECT_NEAR(normal.y, 1.0f, 0.01f);
    }
    EXPECT_EQ(physics->m_CastCount - castsBefore, 3u);
}

// Scenery of a clustered mesh in the booted program with a box built by the helper standing on it;
// casts down onto it report the hit triangle's surface as the filter word, or the scenery's own word
// where the triangle has none; and the mesh pair handler, run over the resting box and the mesh, finds
// the box's contacts on the mesh's surface.
TEST_F(PhysicsLoop, AClusteredMeshFloorAnswersCastsWithItsSurfacesAndTheMeshHandlerFindsTheBoxOnIt) {
    ASSERT_TRUE(BootForBlocks());
    KVPhysicsManager* physics = KVPhysicsManager::GetInstance();
    ASSERT_NE(physics, nullptr);
    // 4 x 4 squares from -2 to 2 at y = 0, two upward triangles each; surface 0x0102 where x < 0.
    Testing::ClusteredMeshWriter writer(0, 0.01f, 1, 2);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            const float x = static_cast<float>(i) - 2.0f, z = static_cast<float>(k) - 2.0f;
            Testing::ClusteredMeshWriter::Unit a, b;
            a.vertices = {{{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z}, {}}};
            b.vertices = {{{x + 1, 0, z + 1}, {x + 1, 0, z}, {x, 0, z + 1}, {}}};
            a.hasSurface = b.hasSurface = x < 0.0f;
            a.surfaceId = b.surfaceId = 0x0102;
            writer.Add(a).Add(b);
        }
    }
    const Testing::ClusteredMeshWriter::Mesh written = writer.Build(4);
    kv::SystemAllocatorGeneric allocator;
    kv::AllocatedResource<kv::collision::ClusteredMesh> mesh = kv::Creator<kv::collision::ClusteredMesh>(allocator).New(
        static_cast<u32>(written.clusters.size()), written.ClusterDataSize(), static_cast<u32>(written.branches.size()),
        written.numUnits, kv::collision::AABBox({-2, 0, -2}, {2, 0, 2}), written.granularity,
        static_cast<u32>(sizeof(kv::collision::ClusteredMesh)), 1u);
    ASSERT_NE(mesh.Get(), nullptr);
    Testing::LayClusteredMesh(*mesh.Get(), written);
    ASSERT_TRUE(mesh.Get()->Validate());

    TowerBlock* scenery = MakeBlock("MeshFloor");
    ASSERT_NE(scenery, nullptr);
    KVEntity& ground = scenery->mPhysics.m_Entity;
    new (&ground.m_vol) kv::collision::AggregateVolume(mesh.Get());
    RigidBodyParameters groundParameters;
    groundParameters.InitialisePartDefinition(ground);
    const u32 groundWord = PhysicsHelper::GetCollisionFilter(1, 5, 0, 0);
    ground.GetAssembly()->m_groupID = groundWord;
    scenery->mPhysics.m_pEntity = &ground;
    scenery->mPhysics.TurnOn();
    scenery->mPhysics.m_Entity.GetPart()->m_userData = scenery;
    ground.SetStatic(true);

    TowerBlock* box = MakeBlock("Box");
    ASSERT_NE(box, nullptr);
    RigidBodyParameters p;
    p.m_CollisionFilter = 0x10000;
    cMatrix at;
    at.BuildIdentity();
    at.wa = cVector(1.0f, 0.51f, 1.0f, 1);
    PhysicsHelper::CreateKVBox(box->mPhysics.m_Entity, at, cVector(1, 1, 1, 0), p);
    box->mPhysics.m_pEntity = &box->mPhysics.m_Entity;
    box->mPhysics.TurnOn();
    box->mPhysics.m_Entity.GetPart()->m_userData = box;
    // Held where it was built: the world's own narrow phase makes no contacts with mesh scenery.
    box->mPhysics.m_Entity.SetStatic(true);
    for (int pass = 0; pass < 20; ++pass) {
        StepShell();
    }
    kv::physics::Part& boxPart = *box->mPhysics.m_Entity.GetPart();

    struct Case {
        float x, z;
        Hybrid* entity;
        u32 tag;
        float fraction;  // of the 10 m down from y = 5
    } cases[] = {{-1.3f, -1.6f, scenery, 0x00010002u, 0.5f}, {1.7f, -1.6f, scenery, groundWord, 0.5f},
                 {1.0f, 1.0f, box, 0x10000u, 0.399f}};
    for (const Case& c : cases) {
        f32 fraction = -1;
        cVector normal;
        u32 tag = 0;
        Hybrid* entity = nullptr;
        const bool option = false;
        ASSERT_TRUE(PhysicsHelper::CastRay(cVector(c.x, 5, c.z, 1), cVector(c.x, -5, c.z, 1), option, 0x10000, fraction,
                                           normal, &tag, &entity))
            << c.x;
        EXPECT_EQ(entity, c.entity) << c.x;
        EXPECT_EQ(tag, c.tag) << c.x;
        EXPECT_NEAR(fraction, c.fraction, 0.01f) << c.x;
        EXPECT_NEAR(normal.y, 1.0f, 0.01f) << c.x;
    }

    // The handler over the live pair: contacts on the mesh's surface under the box's bottom face.
    struct Sink final : kv::physics::ContactSink {
        bool CreateContact(const kv::physics::Vector3&, const kv::physics::Vector3& p1, const kv::physics::Vector3& p2,
                           const kv::physics::Pair&, u32, u32) override {
            onBox.push_back(p1);
            onMesh.push_back(p2);
            return true;
        }
        std::vector<kv::physics::Vector3> onBox, onMesh;
    } sink;
    kv::physics::Pair pair{&boxPart, ground.GetPart(), 0, 0};
    kv::physics::PairList list{1, 1, &pair};
    CollisionPaddingCalculator padding;
    padding.m_minPadding = 0.05f;
    std::vector<unsigned char> pad(64 * 1024 + 16);
    kv::collision::PrimCMPairHandler handler;
    handler.SetPairList(&list);
    handler.SetContactCreator(&sink);
    handler.SetCollisionPaddingCalculator(&padding);
    handler.SetScratchPad(reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(pad.data()) + 15) & ~uintptr_t{15}), 64 * 1024);
    handler.ProcessPairs();
    handler.AddAllContacts();
    ASSERT_GE(sink.onMesh.size(), 4u);
    for (std::size_t i = 0; i < sink.onMesh.size(); ++i) {
        EXPECT_NEAR(sink.onMesh[i].y, 0.0f, 1e-3f) << i;
        EXPECT_NEAR(sink.onMesh[i].x, 1.0f, 0.55f) << i;
        EXPECT_NEAR(sink.onMesh[i].z, 1.0f, 0.55f) << i;
    }
    handler.InvalidateScratchPad();
    box->mPhysics.TurnOff();
    scenery->mPhysics.TurnOff();
    allocator.DoFree(mesh.m_resource);
}

}  // namespace
