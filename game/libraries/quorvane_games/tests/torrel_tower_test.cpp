// The block-tower game's tower: its grid and layouts, the built and shuffled towers, the snapshot ring,
// the blocks placed and tuned in the physics world, and the watch over the standing tower.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTraceCapture.h"
#include "Games/Torrel/Torrel.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/torrel_layout_writer.h"
#include "physics/KVPWorld.h"
#include "torrel_world_fixture.h"
#include "audio_pool_reset.h"
#include "sound_stage.h"

namespace {

// The grid's ids, level by level, for comparisons.
std::vector<int> Grid(const Torrel& game) {
    std::vector<int> cells;
    for (const auto& level : game.m_BlockTower) {
        for (s8 id : level) {
            cells.push_back(id);
        }
    }
    return cells;
}

std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
        names.emplace_back(gAudioInterface.GetPlayed(i));
    }
    return names;
}

// [SECTION] The grid alone (no entities)

class TorrelGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = static_cast<Torrel*>(Torrel::Instance(true));
        random.Initialise();
    }
    void TearDown() override {
        game->DeInit();
        delete game;
    }
    Torrel* game = nullptr;
    RandomNumberManager random;
};

TEST_F(TorrelGridTest, LayoutFilesAreReadSlotBySlotAndRefusedWhenShort) {
    // Layout 2: every byte set (only the first 54 cells get blocks); layout 5 empty; layout 7 one block
    // on level 20 slot 2 and one on level 0 slot 1.
    Testing::TorrelLayoutWriter writer;
    writer.FillAll(2);
    writer.Set(7, 20, 2);
    writer.Set(7, 0, 1);
    std::vector<u8> file = writer.Build();
    ASSERT_EQ(file.size(), 4860u);
    Torrel::TorrelLayoutAssetHandler& handler = game->m_TorrelLayoutAssetHandler;
    EXPECT_TRUE(handler.IsType(file.data(), 3, nullptr)) << "every file is the type's";
    ASSERT_TRUE(handler.Init(file.data(), static_cast<u32>(file.size()), nullptr));

    ASSERT_TRUE(game->ReadLayout(2));
    for (int level = 0; level < Torrel::kNumLevels; ++level) {
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(game->m_BlockTower[level][slot], level < 18 ? 3 * level + slot : -1) << level << "," << slot;
        }
    }
    ASSERT_TRUE(game->ReadLayout(5));
    EXPECT_EQ(Grid(*game), std::vector<int>(162, -1));
    ASSERT_TRUE(game->ReadLayout(7));
    std::vector<int> expected(162, -1);
    expected[1] = 0;
    expected[3 * 20 + 2] = 1;
    EXPECT_EQ(Grid(*game), expected);

    // Written back: 1 where a block stands.
    ASSERT_TRUE(game->WriteLayout(29));
    EXPECT_EQ(game->m_Layouts[29].tower[0][1], 1);
    EXPECT_EQ(game->m_Layouts[29].tower[20][2], 1);
    EXPECT_EQ(game->m_Layouts[29].tower[0][0], 0);

    // An index past the 30 layouts is refused and changes nothing.
    EXPECT_FALSE(game->ReadLayout(30));
    EXPECT_FALSE(game->ReadLayout(255));
    EXPECT_FALSE(game->WriteLayout(30));
    EXPECT_EQ(Grid(*game), expected);

    // A short file: one line, nothing copied; a longer one gives its first 4860 bytes.
    Morwel::PlatformTraceCapture trace;
    std::vector<u8> empty(4859, 0);
    EXPECT_FALSE(handler.Init(empty.data(), 4859, nullptr));
    EXPECT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(game->m_Layouts[2].tower[17][2], 1) << "nothing was copied";
    std::vector<u8> longer(4861, 0);
    EXPECT_TRUE(handler.Init(longer.data(), 4861, nullptr));
    EXPECT_EQ(game->m_Layouts[2].tower[17][2], 0);
}

TEST_F(TorrelGridTest, TheDefaultTowerHoldsEveryBlockOnceInEighteenFullLevels) {
    for (s32 seed : {1, 77, 4242, RandomNumberManager::kInitialCriticalSeed}) {
        random.SetCriticalSeed(seed);
        game->SetupDefaultTower();
        EXPECT_EQ(game->m_TowerHeight, 18);
        std::set<int> ids;
        for (int level = 0; level < Torrel::kNumLevels; ++level) {
            for (int slot = 0; slot < 3; ++slot) {
                const int id = game->m_BlockTower[level][slot];
                if (level < 18) {
                    EXPECT_TRUE(id >= 0 && id < 54) << seed;
                    ids.insert(id);
                } else {
                    EXPECT_EQ(id, -1) << seed;
                }
            }
        }
        EXPECT_EQ(ids.size(), 54u) << seed;
    }
    EXPECT_EQ(game->GetTorrelBlock(-1), nullptr);
    EXPECT_EQ(game->GetTorrelBlock(54), nullptr);
    EXPECT_EQ(game->GetTorrelBlock(53), &game->m_BlocksData[53]);
}

TEST_F(TorrelGridTest, TheRandomTowerMovesNineBlocksFromBelowTheTopWithoutEmptyingAMiddle) {
    game->m_bRandomTower = true;
    for (s32 seed : {3, 19, 808, 90210}) {
        random.SetCriticalSeed(seed);
        game->m_bRandomTower = false;
        game->SetupDefaultTower();
        const std::vector<int> shuffled = Grid(*game);
        random.SetCriticalSeed(seed);
        game->m_bRandomTower = true;
        game->SetupDefaultTower();
        // Nine moves: level 18 fills (1, 0, 2), the fourth starts level 19, the seventh level 20.
        EXPECT_EQ(game->m_TowerHeight, 20) << seed;
        std::set<int> ids;
        for (int level = 0; level <= 20; ++level) {
            const s8* row = game->m_BlockTower[level];
            for (int slot = 0; slot < 3; ++slot) {
                if (row[slot] >= 0) {
                    ids.insert(row[slot]);
                }
            }
            if (level >= 18) {
                EXPECT_TRUE(row[0] >= 0 && row[1] >= 0 && row[2] >= 0) << seed << " level " << level;
            } else {
                // A middle goes only from a full level, and a level without its middle gives nothing.
                EXPECT_TRUE(row[1] >= 0 || (row[0] >= 0 && row[2] >= 0)) << seed << " level " << level;
            }
        }
        EXPECT_EQ(ids.size(), 54u) << seed;
        // The lowest level any move may draw from is max(0, H - 7 - i) = 5 (the ninth move, H = 20).
        const std::vector<int> now = Grid(*game);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + 15, shuffled.begin())) << seed;
    }
}

TEST_F(TorrelGridTest, TheRandomTowerSkipsMovesWhenNoLevelCanGiveABlock) {
    // Every level holds only its middle block: no block qualifies, so no move is made (and none hangs).
    std::memset(game->m_BlockTower, -1, sizeof game->m_BlockTower);
    for (int level = 0; level < 18; ++level) {
        game->m_BlockTower[level][1] = static_cast<s8>(level);
    }
    game->m_TowerHeight = 18;
    const std::vector<int> before = Grid(*game);
    game->SetupRandomTower(9);
    EXPECT_EQ(Grid(*game), before);
    EXPECT_EQ(game->m_TowerHeight, 18);
}

TEST_F(TorrelGridTest, TheTopFillsMiddleFirstThenGrowsAndStopsAtTheLastLevel) {
    random.SetCriticalSeed(5);
    game->SetupDefaultTower();
    const int order[] = {1, 0, 2};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(game->GetFirstSlot(), order[k]);
        game->m_BlockTower[18][order[k]] = static_cast<s8>(k);
    }
    // Level 18 full: the tower grows, and level 17 (H - 2 after growing) gets new friction.
    for (int slot = 0; slot < 3; ++slot) {
        game->GetTorrelBlock(game->m_BlockTower[17][slot])->m_Friction = 99.0f;
    }
    game->m_bVaryFriction = true;
    EXPECT_EQ(game->GetFirstSlot(), 1);
    EXPECT_EQ(game->m_TowerHeight, 19);
    for (int slot = 0; slot < 3; ++slot) {
        const TorrelBlock* block = game->GetTorrelBlock(game->m_BlockTower[17][slot]);
        EXPECT_GE(block->m_Friction, 0.6f);
        EXPECT_LT(block->m_Friction, slot == 1 ? 1.2f : 1.5f);
        EXPECT_FLOAT_EQ(block->m_Stiction, block->m_Friction + 0.1f);
    }
    // The grid's last level full: nowhere to go, and the height stays in the grid.
    game->m_TowerHeight = 53;
    for (int slot = 0; slot < 3; ++slot) {
        game->m_BlockTower[53][slot] = static_cast<s8>(slot);
    }
    EXPECT_EQ(game->GetFirstSlot(), -1);
    EXPECT_EQ(game->m_TowerHeight, 53);
}

TEST_F(TorrelGridTest, SnapshotsRingThroughSixSlotsAndARestoreIsNotStoredAgain) {
    random.SetCriticalSeed(11);
    game->SetupDefaultTower();
    const std::vector<int> first = Grid(*game);
    game->CacheTower();
    EXPECT_EQ(game->m_CacheIndex, 1);
    // The turn moves a block to the top; the restore brings the first snapshot back.
    game->m_BlockTower[18][1] = game->m_BlockTower[4][0];
    game->m_BlockTower[4][0] = -1;
    game->m_TowerHeight = 18;
    game->ResetToCacheTower(false);
    EXPECT_EQ(Grid(*game), first);
    EXPECT_EQ(game->m_TowerHeight, 18);
    EXPECT_EQ(game->m_CacheIndex, 1);
    EXPECT_TRUE(game->m_bCacheTowerReset);
    {
        Morwel::PlatformTraceCapture trace;
        game->CacheTower();
        EXPECT_TRUE(trace.Contains("Tower reset so not caching"));
    }
    EXPECT_EQ(game->m_CacheIndex, 1) << "the snapshot after a restore is skipped";
    EXPECT_FALSE(game->m_bCacheTowerReset);

    // Seven snapshots: the seventh overwrites the first slot.
    game->InitCacheTower();
    for (int n = 1; n <= 7; ++n) {
        game->m_TowerHeight = n;
        game->CacheTower();
    }
    EXPECT_EQ(game->m_TowerCache[0].m_CacheTowerHeight, 7);
    EXPECT_EQ(game->m_TowerCache[1].m_CacheTowerHeight, 2);
    EXPECT_EQ(game->m_CacheIndex, 1);
    // Two back from index 1 is slot 5 (height 6).
    game->ResetToCacheTower(true);
    EXPECT_EQ(game->m_TowerHeight, 6);
    EXPECT_EQ(game->m_CacheIndex, 0);
}

TEST_F(TorrelGridTest, ARestoreWithNothingStoredBuildsANewTower) {
    game->InitCacheTower();
    game->m_TowerHeight = 5;
    std::memset(game->m_BlockTower, -1, sizeof game->m_BlockTower);
    game->ResetToCacheTower(true);
    EXPECT_EQ(game->m_TowerHeight, 18) << "a height of -1 would index below the grid";
    EXPECT_GE(game->m_BlockTower[17][2], 0);
}

// [SECTION] The tower in the physics world

using TorrelTowerTest = TorrelTest::TorrelWorldTest;

TEST_F(TorrelTowerTest, BlocksArePlacedLevelByLevelAndTunedAsTowerBlocks) {
    Build();
    for (int level : {0, 3, 17}) {
        for (int slot = 0; slot < 3; ++slot) {
            TorrelBlock& block = At(level, slot);
            const cMatrix& m = block.GetHybrid()->mPosition;
            const float offset = 2.13f * static_cast<float>(slot - 1);
            EXPECT_NEAR(m.wa.y, 1.1f * static_cast<float>(level) + 0.55f, 1e-4f);
            if (level % 2 == 0) {
                EXPECT_NEAR(m.wa.z, offset, 1e-4f);
                EXPECT_NEAR(m.xa.x, 1.0f, 1e-5f) << "even levels lie along x";
            } else {
                EXPECT_NEAR(m.wa.x, offset, 1e-4f);
                EXPECT_NEAR(std::fabs(m.xa.z), 1.0f, 1e-5f) << "odd levels are turned a quarter";
            }
            EXPECT_NE(block.GetHybrid()->mFlags & eHYBRIDFLAG_TORREL_BLOCK, 0u);
            EXPECT_FALSE(block.GetHybrid()->IsOff());
            PluginPhysics* physics = block.GetPhysics();
            ASSERT_NE(physics, nullptr);
            const kv::physics::PartDefinition& def = *physics->m_pEntity->GetPartDefinition();
            EXPECT_EQ(def.m_inertia.mInvMass, 100.0f);
            const kv::physics::Vector3 inverse = def.m_inertia.mInvTens.GetVector3();
            EXPECT_EQ(inverse.x, 10.0f);
            EXPECT_EQ(inverse.z, 10.0f);
            EXPECT_FLOAT_EQ(def.m_inertia.mSpherical, 0.1f);
            EXPECT_EQ(def.m_inertia.mLinearDrag, 0.0f);
            EXPECT_FLOAT_EQ(def.m_material.m_res, 0.01f);
            EXPECT_FLOAT_EQ(block.m_Stiction, block.m_Friction + 0.1f);
            EXPECT_GE(block.m_Friction, 0.6f);
            EXPECT_LT(block.m_Friction, slot == 1 ? 1.2f : 1.5f);
            EXPECT_EQ(def.m_material.GetDynamicFriction(), block.m_Friction);
            EXPECT_EQ(def.m_material.GetStaticFriction(), block.m_Stiction);
            // Edges keep the full height; a middle block is the full height or 0.98 of it.
            const float h = physics->GetObjectLocalAABB().y;
            EXPECT_TRUE(std::fabs(h - 1.1f) < 1e-4f || (slot == 1 && std::fabs(h - 1.078f) < 1e-4f)) << h;
        }
    }
    // The same rules without variation or bounce.
    game->m_bVaryFriction = false;
    game->m_bSameFrictionHigh = true;
    game->m_bUseNoRestitution = true;
    game->SetUpBlock();
    EXPECT_EQ(At(2, 0).m_Friction, 1.0f);
    EXPECT_EQ(At(2, 0).GetPhysics()->m_pEntity->GetPartDefinition()->m_material.m_res, 0.0f);
    game->m_bSameFrictionHigh = false;
    game->SetUpBlock();
    EXPECT_FLOAT_EQ(At(2, 0).m_Friction, 0.6f);
    // A block placed on the top level weighs half as much.
    game->m_TowerHeight = 17;
    game->ResetTower(false);
    EXPECT_EQ(At(17, 0).GetPhysics()->m_pEntity->GetPartDefinition()->m_inertia.mInvMass, 50.0f);
    EXPECT_EQ(At(16, 0).GetPhysics()->m_pEntity->GetPartDefinition()->m_inertia.mInvMass, 100.0f);
}

TEST_F(TorrelTowerTest, MassBiasingFavoursTheLowerIndexBelowTheTopThreeLevels) {
    Build();
    // Block set-up biases each block against the level above it.
    for (int level : {2, 9, 14, 15, 16}) {
        for (int slot = 0; slot < 3; ++slot) {
            TorrelBlock& b = At(level, slot);
            const u32 i = b.GetPhysics()->m_pEntity->GetPart()->m_worldIndex;
            for (int above = 0; above < 3; ++above) {
                TorrelBlock& o = At(level + 1, above);
                const u32 j = o.GetPhysics()->m_pEntity->GetPart()->m_worldIndex;
                const float expected = level + 1 >= 18 - 2 ? 1.0f : i < j ? 0.85f : 1.0f / 0.85f;
                EXPECT_FLOAT_EQ(game->GetMassBiasing(&b, &o), expected) << level << "," << slot << " / " << above;
            }
        }
    }
    // Removal sets the block's entries with the levels on either side back to 1.
    TorrelBlock& b = At(6, 1);
    game->RemoveMassBiasing(&b, 6);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(game->GetMassBiasing(&b, &At(7, slot)), 1.0f);
    }
    // Without the rule nothing is biased.
    game->m_bUseMassBiasing = false;
    game->SetupMassBiasingOnBlock(&b, 7);
    EXPECT_EQ(game->GetMassBiasing(&b, &At(7, 0)), 1.0f);
}

TEST_F(TorrelTowerTest, TheAlarmRisesOnlyAfterTheTopHasMovedFastForHalfASecond) {
    Build();
    // One block of the top level swings; the others are held still.
    auto setSpeed = [&](float v) {
        for (int slot = 0; slot < 3; ++slot) {
            Body(At(17, slot))->SetLinearVelocity({slot == 0 ? v : 0.0f, 0.0f, 0.0f});
            Body(At(16, slot))->SetLinearVelocity({0.0f, 0.0f, 0.0f});
        }
    };
    auto at = [&](int ms, float v) {
        setSpeed(v);
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(ms);
        game->UpdateAlarmPhysicsState();
    };
    Step(1);  // the bodies woken
    at(1000, 0.0f);
    // A 0.4 s spike: nothing.
    for (int ms = 1100; ms <= 1400; ms += 100) {
        at(ms, 0.6f);
    }
    at(1450, 0.1f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Stable);
    // Half a second above 0.5 (calm last at 1450): Unstable at 1950, with the first warning.
    for (int ms = 1550; ms <= 1900; ms += 50) {
        at(ms, 0.6f);
    }
    EXPECT_EQ(game->m_TowerState, eTowerState_Stable);
    at(1950, 0.6f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Unstable);
    EXPECT_EQ(Played(), (std::vector<std::string>{"unsteady_level1"}));

    // With the alarm off the next step still plays its sound but starts no danger mix.
    game->m_bDisableAlarm = true;
    const u32 before = audio::helper::CurrentSnapshot();
    at(2100, 0.9f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Unstable);
    at(2450, 0.9f);
    EXPECT_EQ(game->m_TowerState, eTowerState_MoreUnstable);
    EXPECT_EQ(gAudioInterface.GetPlayed(gAudioInterface.GetPlayedCount() - 1), std::string("unsteady_level2"));
    EXPECT_FALSE(game->m_PlayingRumble);
    EXPECT_EQ(audio::helper::CurrentSnapshot(), before);
    // Calm for 4 s: back to Unstable.
    at(3000, 0.1f);
    at(6449, 0.1f);
    EXPECT_EQ(game->m_TowerState, eTowerState_MoreUnstable);
    at(6450, 0.1f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Unstable);

    // With the alarm on, the danger mix and ambience come with the second step.
    game->m_bDisableAlarm = false;
    at(6600, 0.7f);
    at(7000, 0.9f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Unstable);
    at(7100, 0.9f);
    EXPECT_EQ(game->m_TowerState, eTowerState_MoreUnstable);
    EXPECT_TRUE(game->m_PlayingRumble);
    EXPECT_EQ(audio::helper::CurrentSnapshot(), audio::helper::MakeHash("TorrelDangerMode"));
    EXPECT_EQ(game->m_AmbienceEvent, 2);
    at(7200, 1.2f);
    EXPECT_EQ(game->m_TowerState, eTowerState_MoreUnstable);
    at(7600, 1.2f);
    EXPECT_EQ(game->m_TowerState, eTowerState_AboutToCollapse);
    game->SetGameOver(true);
    at(8140, 0.0f);
    EXPECT_EQ(game->m_TowerState, eTowerState_Collapsed);
    EXPECT_EQ(game->m_AmbienceEvent, 0);
}

TEST_F(TorrelTowerTest, BlocksBelowTheirLevelsBaseCountAsFallingAndTheCollapseSoundsOnce) {
    Build();
    Step(1);
    EXPECT_EQ(game->CountFallingBlocks(nullptr), 0);
    // Level 1's base is 1.1 (the height of level 0): its centre below 0.6 is falling.
    TorrelBlock& slid = At(1, 2);
    cMatrix m = slid.GetHybrid()->mPosition;
    m.wa.y = 0.61f;
    MoveTo(slid, m);
    EXPECT_EQ(game->CountFallingBlocks(nullptr), 0);
    m.wa.y = 0.59f;
    MoveTo(slid, m);
    EXPECT_EQ(game->CountFallingBlocks(nullptr), 1);
    // A level-0 block never counts, however low.
    cMatrix low = At(0, 0).GetHybrid()->mPosition;
    low.wa.y = -5.0f;
    MoveTo(At(0, 0), low);
    EXPECT_EQ(game->CountFallingBlocks(nullptr), 1);
    // Found with a list: landing handler on, high gravity, and listed.
    Hybrid* list[54] = {};
    EXPECT_EQ(game->CountFallingBlocks(list), 1);
    EXPECT_EQ(list[0], slid.GetHybrid());
    EXPECT_TRUE(slid.m_HitHandler.IsRegistered());
    EXPECT_EQ(slid.GetPhysics()->m_GravityModFactor, 5.0f);

    // Ten blocks down (all still): the small fall sound once and the medium impact, chosen once.
    game->SetGameOver(true);
    auto drop = [&](int level, int slot) {
        cMatrix d = At(level, slot).GetHybrid()->mPosition;
        d.wa.y = 0.2f;
        d.wa.x += 20.0f;
        MoveTo(At(level, slot), d);
    };
    for (int level = 2; level <= 4; ++level) {
        for (int slot = 0; slot < 3; ++slot) {
            drop(level, slot);
        }
    }
    gAudioInterface.ClearPlayed();
    game->UpdateGameOverPhysicsState();
    EXPECT_EQ(Played(), (std::vector<std::string>{"tower_fall_small", "tower_impact_medium"}));
    EXPECT_EQ(game->m_FallenBlockCount, 999);
    EXPECT_EQ(game->m_FallingBlockCount, 10);
    EXPECT_TRUE(game->m_bAllBlocksFallen);
    // Nineteen: the large fall once; no second impact.
    for (int level = 5; level <= 7; ++level) {
        for (int slot = 0; slot < 3; ++slot) {
            drop(level, slot);
        }
    }
    gAudioInterface.ClearPlayed();
    game->UpdateGameOverPhysicsState();
    game->UpdateGameOverPhysicsState();
    EXPECT_EQ(Played(), (std::vector<std::string>{"tower_fall_large", "falldown"}));
    EXPECT_EQ(game->m_FallingBlockCount, 19);
}

TEST_F(TorrelTowerTest, MoveAndTopLevelTestsFollowTheirThresholds) {
    Build();
    game->m_bMoveBlockRule = true;
    game->CacheTower();
    TorrelBlock& taken = At(8, 0);
    const s32 id = game->m_BlockTower[8][0];
    TorrelBlock& neighbour = At(8, 1);
    // Neighbours 2.13 apart: moved 0.2 the squares differ by 0.89, moved 0.3 by 1.37.
    struct Case {
        float shift;
        bool moved;
    } cases[] = {{0.0f, false}, {0.2f, false}, {0.3f, true}, {-0.3f, true}};
    const cMatrix home = neighbour.GetHybrid()->mPosition;
    for (const Case& c : cases) {
        cMatrix m = home;
        m.wa.z += c.shift;
        neighbour.GetHybrid()->mPosition = m;
        EXPECT_EQ(game->HasBlockMovedSignificantly(id), c.moved) << c.shift;
    }
    game->m_bEscapingBlocks = true;
    EXPECT_FALSE(game->HasBlockMovedSignificantly(id)) << "never in escaping-block play";
    game->m_bEscapingBlocks = false;
    game->m_bMoveBlockRule = false;
    EXPECT_FALSE(game->HasBlockMovedSignificantly(id));
    (void)taken;

    // The top level (18) empty: nothing to report.
    EXPECT_EQ(game->CheckOtherBlocks(), nullptr);
    // A block on top, tilted 0.1 rad (cos 0.995) passes, 0.15 rad (0.989) does not; upside down is straight.
    game->m_BlockTower[18][0] = game->m_BlockTower[5][0];
    TorrelBlock& onTop = At(18, 0);
    auto tilt = [&](float angle, float sign) {
        cMatrix m;
        m.BuildIdentity();
        m.ya = cVector(0.0f, sign * std::cos(angle), sign * std::sin(angle), 0.0f);
        m.za = cVector(0.0f, -std::sin(angle), std::cos(angle), 0.0f);
        m.wa = cVector(0.0f, 20.35f, 0.0f, 1.0f);
        onTop.GetHybrid()->mPosition = m;
    };
    tilt(0.1f, 1.0f);
    EXPECT_EQ(game->CheckOtherBlocks(), nullptr);
    tilt(0.15f, 1.0f);
    EXPECT_EQ(game->CheckOtherBlocks(), &onTop);
    tilt(0.0f, -1.0f);
    EXPECT_EQ(game->CheckOtherBlocks(), nullptr);
    game->m_pBlockUnderControl = &onTop;
    tilt(0.15f, 1.0f);
    EXPECT_EQ(game->CheckOtherBlocks(), nullptr) << "the block under control is skipped";
}

TEST_F(TorrelTowerTest, LandingHandlersPlayTheirSoundsAndDampTheBlock) {
    Build();
    Step(1);
    TorrelBlock& block = At(10, 0);
    block.EnableHitHandler(false);
    ASSERT_TRUE(block.m_HitHandler.IsRegistered());
    EXPECT_EQ(block.GetPhysics()->m_pEntity->GetPartDefinition()->m_inertia.mLinearDrag, 1.0f);
    Body(block)->SetLinearVelocity({0.0f, -3.5f, 0.0f});
    cCollisionInfo onTower;
    onTower.m_OtherId.Register(At(10, 1).GetHybrid());
    cCollisionInfo onFloor;
    onFloor.m_OtherId.Register("BoardCollision");
    cCollisionInfo scenery;
    gAudioInterface.ClearPlayed();
    block.m_HitHandler.HandlePhysicsHit(scenery);
    block.m_HitHandler.HandlePhysicsHit(onTower);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 0u) << "scenery and tower blocks are quiet above the low threshold";
    block.m_HitHandler.HandlePhysicsHit(onFloor);
    EXPECT_EQ(Played(), (std::vector<std::string>{"block_on_floor"}));
    Body(block)->SetLinearVelocity({0.0f, -2.0f, 0.0f});
    block.m_HitHandler.HandlePhysicsHit(onFloor);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 1u) << "2 m/s is under the threshold of 3";
    block.m_HitHandler.m_bLowThreshold = true;
    block.m_HitHandler.HandlePhysicsHit(onTower);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 2u);
    block.Reset(-1);
    EXPECT_FALSE(block.m_HitHandler.IsRegistered());

    // The dropped block's handler: one sound for the first contact.
    game->m_BlockHitHandler.m_pPhysics = block.GetPhysics();
    block.GetPhysics()->RegisterPhysicsHitHandler(&game->m_BlockHitHandler);
    gAudioInterface.ClearPlayed();
    game->m_BlockHitHandler.HandlePhysicsHit(scenery);
    game->m_BlockHitHandler.HandlePhysicsHit(scenery);
    EXPECT_EQ(Played(), (std::vector<std::string>{"block_on_top"}));
}

// The drives tie each middle block to the middle above and to its own level's edges, the board to the
// first middle and the top middle to its edges: 1 + 17 x 3 + 2 = 54 pairs, every one in the world, which
// holds 64 drives, so only a removal that frees them lets a second set-up in.
TEST_F(TorrelTowerTest, DrivesLinkTheMiddlesUpTheTowerAndAreAllRemoved) {
    Build();
    Step(1);
    kv::physics::Part* board = PartOfEntity(game->m_Table.GetpHybrid());
    ASSERT_NE(board, nullptr);
    const auto part = [&](int id) { return PartOfEntity(game->m_BlocksData[id].GetHybrid()); };
    for (int round = 0; round < 2; ++round) {
        game->SetupDrives();
        ASSERT_EQ(game->m_NumDrivenPairs, 54) << "round " << round;
        struct Expected {
            int index;
            kv::physics::Part* parent;
            kv::physics::Part* child;
        } expected[] = {{0, board, part(1)},       {1, part(1), part(4)},    {2, part(1), part(0)},
                        {3, part(1), part(2)},     {49, part(49), part(52)}, {51, part(49), part(50)},
                        {52, part(52), part(51)}, {53, part(52), part(53)}};
        for (const Expected& e : expected) {
            const kv::physics::DrivenPair& pair = game->m_DrivenPairs[e.index];
            EXPECT_EQ(pair.m_parent, e.parent) << "pair " << e.index;
            EXPECT_EQ(pair.m_child, e.child) << "pair " << e.index;
            EXPECT_NE(pair.m_drive, nullptr) << "pair " << e.index << " is in the world";
        }
        Step(5);
        game->RemoveDrives();
        EXPECT_EQ(game->m_NumDrivenPairs, 0);
        EXPECT_EQ(game->m_DrivenPairs[0].m_drive, nullptr);
    }
    // A missing entity or one without physics links nothing.
    game->LinkHybrids(nullptr, game->m_BlocksData[0].GetHybrid());
    game->LinkHybrids(game->m_BlocksData[0].GetHybrid(), nullptr);
    EXPECT_EQ(game->m_NumDrivenPairs, 0);
}

// A show's round stands the tower on the show's table: the ordinary one goes 100 below, out of play,
// and off, so its body leaves the physics world (a show's round needs every other body the world
// holds); a game outside the show stands it on the ordinary table with the show's table off.
TEST_F(TorrelTowerTest, AShowsRoundTakesTheOrdinaryTableOutOfTheWorld) {
    cMatrix at;
    at.BuildIdentity();
    at.wa = cVector(0.0f, -0.5f, 0.0f, 1.0f);
    TorrelTest::TowerPiece* showTable = MakePiece("GameshowBoardCollision", cVector(40.0f, 1.0f, 40.0f, 0.0f), true, at);
    ASSERT_NE(showTable, nullptr);
    showTable->SetOff(1);
    const KVPWorld& world = *manager->GetWorld();
    const auto inWorld = [&](Hybrid* entity) {
        auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS));
        return physics != nullptr && physics->m_pEntity != nullptr && physics->m_pEntity->GetAssembly() != nullptr &&
               world.ContainsAssembly(*physics->m_pEntity->GetAssembly());
    };
    Hybrid* table = gHybridManager.GetpHybridFromEntityName("BoardCollision", 0);
    ASSERT_NE(table, nullptr);
    const u32 before = world.GetAssemblyCount();

    game->m_Options.isGameShowMiniGame = true;
    Build();
    EXPECT_TRUE(table->IsOff());
    EXPECT_FALSE(inWorld(table));
    EXPECT_FLOAT_EQ(table->mPosition.wa.y, -100.0f);
    EXPECT_FALSE(showTable->IsOff());
    EXPECT_TRUE(inWorld(showTable));
    EXPECT_EQ(world.GetAssemblyCount(), before) << "one table for the other";

    game->DeInit();
    game->m_Options.isGameShowMiniGame = false;
    Build();
    EXPECT_FALSE(table->IsOff());
    EXPECT_TRUE(inWorld(table));
    EXPECT_TRUE(showTable->IsOff());
    EXPECT_FALSE(inWorld(showTable));
}

TEST(TorrelSway, VolumeGrowsWithTheTopsSpeedUpToAHundred) {
    struct Case {
        float speed;
        s32 volume;
    } cases[] = {{0.2f, 0}, {0.33f, 10}, {0.85f, 50}, {1.5f, 100}, {3.0f, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(Torrel::SwayVolume(c.speed), c.volume) << c.speed;
    }
}

// The sway and slide sounds are started at their own volume, then turned up and down on their emitters.
TEST_F(TorrelTowerTest, TheSwayAndSlideSoundsTakeTheirVolumesOnTheEmittersTheyStarted) {
    Build();
    QuorvaneAudioTest::ResetAudioPool();
    gAudioInterface.Reset(game->GetAudioSamples());
    const u32 sway = gAudioInterface.GetCategory("tower_sway"), slide = gAudioInterface.GetCategory("slide_loop");
    std::optional<SoundTest::Stage> stage;
    if (sway == slide) {
        stage.emplace(std::initializer_list<SoundTest::Category>{{"torrel", {{"tower_sway", 0}, {"slide_loop", 0}}, sway}});
    } else {
        stage.emplace(std::initializer_list<SoundTest::Category>{{"sway", {{"tower_sway", 0}}, sway}, {"slide", {{"slide_loop", 0}}, slide}});
    }
    struct Step {
        float vx, vz;
        bool playing;
        s32 volume;
    };
    auto check = [&](const char* sound, PluginPhysics* physics, std::initializer_list<Step> steps, auto update) {
        for (const Step& step : steps) {
            physics->SetLinearVelocity(cVector(step.vx, 0.0f, step.vz, 0.0f));
            update();
            audio::IEmitter* emitter = gAudioInterface.GetEmitterByName(sound);
            const bool playing = emitter != nullptr && emitter->IsPlaying();
            ASSERT_EQ(playing, step.playing) << sound << " " << step.vx << ", " << step.vz;
            if (playing) {
                EXPECT_EQ(SoundTest::Stage::Volume(emitter), step.volume) << sound << " " << step.vx << ", " << step.vz;
            }
        }
    };
    // The top full level's middle block: min(100, floor(100 (s - 0.2) / 1.3)) of its larger horizontal speed.
    PluginPhysics* top = At(17, 1).GetPhysics();
    check("tower_sway", top,
          {{0.1f, -0.2f, false, 0}, {0.0f, -0.85f, true, 100}, {0.85f, 0.3f, true, 50},
           {0.2f, 0.0f, true, 50}, {-0.33f, 0.0f, true, 10}, {1.6f, 0.0f, true, 100}},
          [&] { game->UpdateBlockPhysicsState(); });
    // A pulled block still in the tower: min(100, floor(100 (s - 2) / 38)); 2 or slower stops the sound.
    TorrelBlock& pulled = At(8, 1);
    game->m_pBlockUnderControl = &pulled;
    game->m_BlockUnderControlNumber = game->m_BlockTower[8][1];
    check("slide_loop", pulled.GetPhysics(),
          {{1.0f, 2.0f, false, 0}, {12.0f, 0.0f, true, 26}, {0.0f, -21.0f, true, 50},
           {41.0f, 0.0f, true, 100}, {2.0f, 0.0f, false, 0}},
          [&] { game->BlockSlideUpdate(pulled.GetPhysics()); });
    game->m_pBlockUnderControl = nullptr;
    gAudioInterface.Reset(nullptr);
    QuorvaneAudioTest::ResetAudioPool();
}

TEST_F(TorrelTowerTest, TheTunedTowerStandsUntouchedForAMinute) {
    Build();
    std::vector<float> placed(54, 0.0f);
    for (int level = 0; level < 18; ++level) {
        for (int slot = 0; slot < 3; ++slot) {
            placed[static_cast<size_t>(game->m_BlockTower[level][slot])] = 1.1f * static_cast<float>(level) + 0.55f;
        }
    }
    Step(1500);
    float worst = 0.0f;
    int worstId = -1;
    for (int id = 0; id < 54; ++id) {
        cVector centre;
        game->m_BlocksData[id].GetPhysics()->GetObjectPosition(centre);
        const float drop = std::fabs(centre.y - placed[static_cast<size_t>(id)]);
        if (drop > worst) {
            worst = drop;
            worstId = id;
        }
    }
    EXPECT_LT(worst, 0.5f) << "block " << worstId << " left its level";
    EXPECT_EQ(game->m_TowerState, eTowerState_Stable);
    EXPECT_EQ(game->CountFallingBlocks(nullptr), 0);
}

}  // namespace
