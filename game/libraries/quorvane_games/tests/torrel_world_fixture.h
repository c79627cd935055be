/*
 * Builds a physics world holding the board and blocks, makes the game over them, and gives tests
 * the means to step it and reach single blocks. SetUp fills a seed for each piece, finds its
 * physics record, creates the entity from it and makes the game last. A test then calls Build to
 * register the tower from a fixed random seed, and Step to move bodies, game and clock forward
 * together. The lookup helpers go through the game's own tower table, so they follow the blocks as
 * the game records them.
 */
#pragma once
// The block-tower game in a physics world of its own: a board and the 54 blocks as boxes of one body
// each (6.39 x 1.1 x 2.13), built at set-up below the floor, and the game made once they exist; each
// step runs as the program runs it. Main thread only.
#include <gtest/gtest.h>

#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Torrel/Torrel.h"
#include "framework/toolkits/time/Clocks.h"
#include "physics_manager_fixture.h"
#include "random_number_manager/RandomNumberManager.h"
#include "test_entity_type.h"

namespace TorrelTest {

// A block or board of the test: an entity with one physics body.
class TowerPiece : public TestEntityType<TowerPiece> {
public:
    PluginPhysics mPhysics;
    static constexpr const char* kTypeName = "TorrelTestPiece";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TowerPiece, mPhysics), ePLUGIN_PHYSICS),
        };
    }
};

// Walks the seed's records, each starting mSize bytes after the one before, until the end record.
// Returns null when no physics plugin record comes before it. The result points into the seed
// itself, so writes through it change what HybridCreate reads.
inline PluginSeedPhysics* PhysicsSeedOf(HybridSeed* seed) {
    auto* record = reinterpret_cast<u8*>(seed);
    for (auto* header = reinterpret_cast<HybridSeedHeader*>(record); header->mType != eHYBRIDSEED_END;
         header = reinterpret_cast<HybridSeedHeader*>(record += header->mSize)) {
        if (header->mType == eHYBRIDSEED_PLUGIN && header->mID == ePLUGIN_PHYSICS) {
            return static_cast<PluginSeedPhysics*>(static_cast<HybridPluginSeed*>(header));
        }
    }
    return nullptr;
}

class TorrelWorldTest : public PhysicsTest::ManagerFixture {
protected:
    void RegisterTypes() override {
        ManagerFixture::RegisterTypes();
        TowerPiece::sInfo.Register();
    }
    void SetUp() override {
        ManagerFixture::SetUp();
        random.Initialise();
        gAudioInterface.ClearPlayed();
        // The clock is static and outlives a test, so each one starts it again from zero.
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(0);
        cMatrix floor;
        floor.BuildIdentity();
        // A board 1 unit high centred at y -0.5 has its top at y 0.
        floor.wa = cVector(0.0f, -0.5f, 0.0f, 1.0f);
        MakePiece("BoardCollision", cVector(40.0f, 1.0f, 40.0f, 0.0f), true, floor);
        char name[24];
        for (int k = 1; k <= 54; ++k) {
            std::snprintf(name, sizeof name, mColouredBlocks ? "Block%d_Advanced" : "Block%d", k);
            cMatrix m;
            m.BuildIdentity();
            // Block 1 lies at y -52 and block 54 at y -158. The spacing of 2 is more than the
            // height of 1.1, so neighbours do not touch.
            m.wa = cVector(0.0f, -50.0f - 2.0f * static_cast<float>(k), 0.0f, 1.0f);
            MakePiece(name, cVector(6.39f, 1.1f, 2.13f, 0.0f), false, m);
        }
        game = static_cast<Torrel*>(Torrel::Instance(true));
    }
    // The fixture owns the game and deletes it while the world and the pieces still exist; the
    // base tears those down afterwards.
    void TearDown() override {
        game->DeInit();
        delete game;
        ManagerFixture::TearDown();
    }

    TowerPiece* MakePiece(const char* name, const cVector& size, bool isStatic, const cMatrix& at) {
        // All pieces are built in the same buffer, so a seed pointer from one call must not be
        // used after the next.
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        EXPECT_NE(CreateHybridSeed(TowerPiece::sInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = HybridTest::ConsoleText(name);
        PluginSeedPhysics* physics = PhysicsSeedOf(seed);
        EXPECT_NE(physics, nullptr);
        physics->mPrimitiveType = BOX;
        physics->mPhysicType = 0;
        physics->mSize[0] = size.x;
        physics->mSize[1] = size.y;
        physics->mSize[2] = size.z;
        physics->mMass = 1.0f;
        physics->mStatic = isStatic ? 1u : 0u;
        physics->mOriginAtBase = 0u;
        seed->SetPosition(at);
        auto* piece = static_cast<TowerPiece*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        if (piece != nullptr) {
            piece->mPhysics.m_ForceWaitForZoneLoad = false;
        }
        return piece;
    }

    // One logic step as the program runs it: the bodies' upkeep, the game's watch, then the world step.
    void Step(int steps = 1) {
        for (int n = 0; n < steps; ++n) {
            for (TorrelBlock& block : game->m_BlocksData) {
                if (PluginPhysics* physics = block.GetPhysics()) {
                    physics->UpdatePhysics();
                }
            }
            game->UpdateBlockPhysicsState();
            manager->StepWorld(0.0f);
            // The clock moves only after the world step, so the game's watch and the world step of
            // one round see the same time. 25 steps make one second.
            Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(Morwel::Clocks::m_GameClock[0].Milliseconds() + 40);
        }
    }

    void Build(s32 seed = 21) {
        // The seed must be set before RegisterAll for draws made there to repeat from run to run.
        random.SetCriticalSeed(seed);
        game->RegisterAll();
    }

    TorrelBlock& At(int level, int slot) { return game->m_BlocksData[game->m_BlockTower[level][slot]]; }
    // Has no null checks, unlike PartOfEntity, so the block must already have its physics entity
    // and part.
    static kv::physics::RigidBody* Body(TorrelBlock& block) { return block.GetPhysics()->m_pEntity->GetPart()->m_body; }
    static kv::physics::Part* PartOfEntity(Hybrid* entity) {
        auto* physics = entity != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS)) : nullptr;
        return physics != nullptr && physics->m_pEntity != nullptr ? physics->m_pEntity->GetPart() : nullptr;
    }
    // Gives the entity's own matrix and the teleport the same placement, so the two do not
    // disagree.
    void MoveTo(TorrelBlock& block, const cMatrix& m) {
        block.GetHybrid()->mPosition = m;
        game->Teleport(block.m_HybridRef, m);
    }

    Torrel* game = nullptr;
    RandomNumberManager random;
    bool mColouredBlocks = false;  // the blocks go by the coloured tower's names (set before SetUp)
};

}  // namespace TorrelTest
