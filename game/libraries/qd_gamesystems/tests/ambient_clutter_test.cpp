// Ambient clutter over a faked ground cast and an object beneath that the test moves: the one ground
// test, riding, settling after the owed quiet updates, one landing sound per landing, the trail, and
// floating away on a tilted object.
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/AudioManager.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridAmbientClutter.h"
#include "plugins/noncombat/PluginNonCombat.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

constexpr f32 kStep = 1.0f / 25.0f;
constexpr s32 kTicksPerStep = 120;

// What the ground test asked and what it is answered.
struct FakeGround {
    Hybrid* beneath = nullptr;
    std::vector<u32> castOnUpdate;  // the updates (counted from 1) on which a cast was made
    cVector start, end;
    u32 filter = 0;
    u32 update = 0;
};
FakeGround gGround;

bool FakeCast(const cVector& start, const cVector& end, const bool&, u32 filter, f32& fraction, cVector& normal, u32*,
              Hybrid** entity) {
    gGround.castOnUpdate.push_back(gGround.update);
    gGround.start = start;
    gGround.end = end;
    gGround.filter = filter;
    normal = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    fraction = gGround.beneath != nullptr ? 0.25f : 1.0f;
    if (entity != nullptr) {
        *entity = gGround.beneath;
    }
    return gGround.beneath != nullptr;
}

cMatrix Placed(f32 x, f32 y, f32 z) {
    cMatrix m;
    m.BuildIdentity();
    m.SetAxisW(cVector(x, y, z, 1.0f));
    return m;
}

class AmbientClutterTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        mSimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(kStep);
        gAudioManager.mAudioCollisionManager.ResetForTests();
        gGround = FakeGround();
        cHybridAmbientClutter::msCastRay = &FakeCast;
        cHybridAmbientClutter::msLandings = 0;
    }
    void TearDown() override {
        // A landing's message holds references to the cup, whose heap the fixture hands back.
        gAudioManager.mAudioCollisionManager.ResetForTests();
        cHybridAmbientClutter::msCastRay = &PhysicsHelper::CastRay;
        Morwel::Clocks::Dispatcher::SetSimRate(mSimRate);
        HybridFixture::TearDown();
    }

    cHybridAmbientClutter* Clutter(f32 x, f32 y, f32 z, const f32* heightOffset = nullptr) {
        EntityFileWriter writer("HybridAmbientClutter");
        writer.Name("Cup").Translation(x, y, z);
        if (heightOffset != nullptr) {
            writer.Float("HeightOffset", *heightOffset);
        }
        writer.Plugin("PluginCollisionAudio", 0).Text("ObjectMaterial", "china");
        const std::vector<u8> bytes = writer.Build();
        mClutter = static_cast<cHybridAmbientClutter*>(HybridTest::LoadLiveEntity(bytes, "Cup"));
        return mClutter;
    }
    // One logic step as the manager runs it: the plugins, then the entity.
    void Step() {
        ++gGround.update;
        const cTime now(static_cast<s32>(gGround.update) * kTicksPerStep);
        mClutter->mCollisionAudio.SimUpdate(now);
        mClutter->SimUpdate(now);
    }
    void Steps(u32 count) {
        for (u32 i = 0; i < count; ++i) Step();
    }
    u32 Sounds() const { return gAudioManager.mAudioCollisionManager.NotifyCount(); }

    cHybridAmbientClutter* mClutter = nullptr;
    f32 mSimRate = 0.0f;
};

// The file's placement stays for ever when nothing lies below; the ground test casts once, 2 units
// straight down with the group-2 filter, on the update a second of 1/25 s steps after the first: after
// 25 float steps the countdown is about -2e-7, not 0, so the test fires on update 26 and only then.
TEST_F(AmbientClutterTest, NothingBelowKeepsTheStartPlacementAndTheGroundTestFiresOnce) {
    ASSERT_NE(Clutter(1.0f, 2.0f, 3.0f), nullptr);
    for (u32 i = 0; i < 200; ++i) {
        Step();
        const cVector& at = mClutter->mPosition.GetAxisW();
        ASSERT_EQ(at.x, 1.0f);
        ASSERT_EQ(at.y, 2.0f);
        ASSERT_EQ(at.z, 3.0f);
        ASSERT_EQ(mClutter->mPosition.GetAxisX().x, 1.0f);
    }
    EXPECT_EQ(gGround.castOnUpdate, std::vector<u32>{26});
    EXPECT_EQ(gGround.start.y, 2.0f);
    EXPECT_EQ(gGround.end.y, 0.0f);
    EXPECT_EQ(gGround.end.x, 1.0f);
    EXPECT_EQ(gGround.end.z, 3.0f);
    EXPECT_EQ(gGround.filter, 0x20000u);
    EXPECT_EQ(mClutter->GetAssociatedHybrid(), nullptr);
    EXPECT_FALSE(mClutter->mbLanded);
}

TEST_F(AmbientClutterTest, HeightOffsetFromTheFileAndTweaks) {
    ASSERT_NE(Clutter(0, 1, 0), nullptr);
    EXPECT_EQ(mClutter->m_HeightOffset, 1.0f) << "the seed's default";
    const f32 zero = 0.0f, half = 0.5f, negative = -2.0f;
    mClutter->Tweak(0, &half);
    EXPECT_EQ(mClutter->m_HeightOffset, 0.5f);
    mClutter->Tweak(0, &zero);
    EXPECT_EQ(mClutter->m_HeightOffset, 0.001f);
    mClutter->Tweak(1, &half);
    EXPECT_EQ(mClutter->m_HeightOffset, 0.001f) << "other fields are ignored";
    mClutter->Tweak(0, &negative);
    EXPECT_EQ(mClutter->m_HeightOffset, 0.001f);
    EXPECT_EQ(mClutter->m_TestTimeCountDown, 1.0f);
    EXPECT_EQ(mClutter->m_MaxDistance, 40.0f);
    EXPECT_EQ(mClutter->m_TimeStep, Morwel::Clocks::Dispatcher::GetSimRate());
    for (const cVector& old : mClutter->m_OldPos) {
        EXPECT_EQ(old.y, 1.0f);
    }
    gHybridManager.HybridDestroy(mClutter);
    // A file's 0 would divide the trail index and the bobbing by zero: raised as a tweak is.
    ASSERT_NE(Clutter(0, 1, 0, &zero), nullptr);
    EXPECT_EQ(mClutter->m_HeightOffset, 0.001f);
}

// The clutter finds the table, lands at once (inside the collision sound's first 6 s: no sound), then
// rides it. Lifted by k disturbed updates it owes k quiet ones (at most 8) before it can settle, and each
// landing after the first 6 s sounds once against the table.
TEST_F(AmbientClutterTest, SettlesAfterTheOwedQuietUpdatesAndSoundsOncePerLanding) {
    TestEntity* table = MakeLive("Table");
    ASSERT_NE(table, nullptr);
    table->mPosition = Placed(0.0f, 0.0f, 0.0f);
    gGround.beneath = table;
    ASSERT_NE(Clutter(1.0f, 0.5f, 2.0f), nullptr);
    Steps(26);
    EXPECT_EQ(mClutter->GetAssociatedHybrid(), table);
    EXPECT_TRUE(mClutter->mbLanded) << "landed on the update it found the table";
    EXPECT_EQ(cHybridAmbientClutter::msLandings, 1u);
    EXPECT_EQ(Sounds(), 0u) << "within the first 6 s";
    Steps(175 - 26);  // 7 s

    // The table carries the clutter: moved and left still, it settles on it without a disturbance owed.
    struct Knock {
        u32 disturbed;
        f32 trackingAfter;  // 1 - 0.8^k for an offset of 1
        s32 owed;
    };
    const Knock knocks[] = {{1, 0.2f, 1}, {3, 0.488f, 3}, {12, 0.93128f, 8}};
    u32 landings = 0;
    for (const Knock& knock : knocks) {
        for (u32 i = 0; i < knock.disturbed; ++i) {
            table->mPosition.GetAxisW().y += 0.05f;
            Step();
            EXPECT_FALSE(mClutter->mbLanded);
        }
        EXPECT_NEAR(mClutter->m_TrackingHeight, knock.trackingAfter, 1e-4f);
        EXPECT_EQ(mClutter->m_LagArray, knock.owed);
        // No settling (the lift kept) while quiet updates are still owed.
        for (s32 quiet = 1; quiet < knock.owed; ++quiet) {
            Step();
            EXPECT_NEAR(mClutter->m_TrackingHeight, knock.trackingAfter, 1e-4f) << "quiet update " << quiet;
            EXPECT_FALSE(mClutter->mbLanded);
        }
        Steps(60);
        ++landings;
        EXPECT_TRUE(mClutter->mbLanded);
        EXPECT_LT(mClutter->m_TrackingHeight, 0.05f);
        EXPECT_EQ(Sounds(), landings) << "one sound for landing " << landings;
        EXPECT_EQ(cHybridAmbientClutter::msLandings, 1u + landings);
        const cVector& at = mClutter->mPosition.GetAxisW();
        EXPECT_NEAR(at.y, table->mPosition.GetAxisW().y + 0.5f, 0.05f) << "resting on the table";
        EXPECT_NEAR(at.x, 1.0f, 0.05f);
    }
    const AudioCollisionManager::Report& sound = gAudioManager.mAudioCollisionManager.LastReport();
    EXPECT_EQ(sound.mOtherId, ELFHASH::BuildHash("Table"));
    EXPECT_EQ(sound.mMyId, ELFHASH::BuildHash("Cup"));
    EXPECT_EQ(sound.mMySpeed, 0.5f);
    EXPECT_TRUE(sound.mFlag);
}

// The clutter shows its own axes while unsettled and the object's on the update it settles: a table
// turned about its up axis while lifted (still level) turns the clutter once the owed quiet update has
// passed, not before.
TEST_F(AmbientClutterTest, SettlingTakesTheRestAxes) {
    TestEntity* table = MakeLive("Table");
    table->mPosition = Placed(0.0f, 0.0f, 0.0f);
    gGround.beneath = table;
    ASSERT_NE(Clutter(0.0f, 0.5f, 0.0f), nullptr);
    Steps(30);
    cMatrix turned;
    turned.BuildRotateY(0.5f);
    turned.SetAxisW(cVector(0.0f, 0.05f, 0.0f, 1.0f));
    table->mPosition = turned;
    Step();  // disturbed: the starting axes
    EXPECT_EQ(mClutter->mPosition.GetAxisX().x, 1.0f);
    Step();  // the one quiet update owed, at the same place: settles
    EXPECT_NEAR(mClutter->mPosition.GetAxisX().x, std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(mClutter->mPosition.GetAxisX().z, turned.GetAxisX().z, 1e-5f);
}

// Lifted by its offset the clutter trails behind the moving object: after ten disturbed updates the lift
// is 1 - 0.8^10 = 0.8926 of the offset, so the whole part of 9 x 0.8926 = 8 and it shows the position
// of 8 updates ago (index 1), with the bob of amplitude 0.1 x lift.
TEST_F(AmbientClutterTest, TrailsBehindAndBobsWhileDisturbed) {
    TestEntity* table = MakeLive("Table");
    table->mPosition = Placed(0.0f, 0.0f, 0.0f);
    gGround.beneath = table;
    const f32 offset = 2.0f;
    ASSERT_NE(Clutter(0.0f, 0.5f, 0.0f, &offset), nullptr);
    Steps(30);
    std::vector<f32> tableX;
    for (u32 i = 0; i < 10; ++i) {
        table->mPosition.GetAxisW().x += 0.1f;
        tableX.push_back(table->mPosition.GetAxisW().x);
        Step();
    }
    const f32 lift = 2.0f * (1.0f - std::pow(0.8f, 10.0f));
    EXPECT_NEAR(mClutter->m_TrackingHeight, lift, 1e-4f);
    const f32 sinTime = 39.0f * kStep;  // the bob of the 40th update
    const f32 amplitude = 0.05f * lift;
    const cVector& at = mClutter->mPosition.GetAxisW();
    EXPECT_NEAR(at.x, tableX[1] + amplitude * std::sin(sinTime / 0.275f), 1e-4f);
    EXPECT_NEAR(at.y, 0.5f + lift + amplitude * std::sin(sinTime / 0.175f), 1e-4f);
    EXPECT_NEAR(at.z, amplitude * std::sin(sinTime / 0.375f), 1e-4f);

    // The least offset: the index clamps to the oldest entry and everything stays finite.
    const f32 least = 0.0f;
    mClutter->Tweak(0, &least);
    for (u32 i = 0; i < 20; ++i) {
        table->mPosition.GetAxisW().x += 0.1f;
        Step();
        ASSERT_TRUE(std::isfinite(mClutter->mPosition.GetAxisW().x));
    }
}

// Left tilted past the level limit the clutter rises 0.04 an update, shrinks from 1 + offset and is
// hidden from 3 + offset.
TEST_F(AmbientClutterTest, TiltedItRisesShrinksAndHides) {
    TestEntity* table = MakeLive("Table");
    table->mPosition = Placed(0.0f, 0.0f, 0.0f);
    gGround.beneath = table;
    ASSERT_NE(Clutter(0.0f, 0.5f, 0.0f), nullptr);
    Steps(30);
    cMatrix tilted;
    tilted.BuildRotateX(0.4f);  // cos 0.4 = 0.921, below 0.93
    table->mPosition = tilted;
    Step();
    EXPECT_NEAR(mClutter->m_TrackingHeight, 0.2f, 1e-6f);
    // Quiet: 0.2 + 0.04 n.
    const struct {
        u32 quiet;
        f32 scale;
        bool hidden;
    } rows[] = {{20, 1.0f, false}, {44, 1.0f, false}, {55, 0.8f, false}, {90, 0.1f, false}, {96, 0.0f, true}};
    u32 done = 0;
    for (const auto& row : rows) {
        Steps(row.quiet - done);
        done = row.quiet;
        EXPECT_NEAR(mClutter->m_TrackingHeight, 0.2f + 0.04f * static_cast<f32>(row.quiet), 1e-3f) << row.quiet;
        EXPECT_EQ(mClutter->mRender.IsHidden(), row.hidden) << row.quiet;
        if (!row.hidden) {
            EXPECT_NEAR(mClutter->mPosition.GetAxisX().Length(), row.scale, 1e-3f) << row.quiet;
        }
    }
    EXPECT_FALSE(mClutter->mbLanded);
}

// An object whose non-combat reaction is not NONE counts as disturbed though it never moves.
TEST_F(AmbientClutterTest, AReactingObjectDisturbs) {
    EntityFileWriter writer("HybridBrisaEffectTargetable");
    const std::vector<u8> bytes = writer.Name("Lamp").Build();
    auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
    std::memcpy(data, bytes.data(), bytes.size());
    ASSERT_TRUE(gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr));
    gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
    Hybrid* lamp = gHybridManager.GetpHybridFromEntityName("Lamp", 0);
    auto* nonCombat = static_cast<PluginNonCombat*>(gHybridManager.GetpPlugin(lamp, ePLUGIN_NON_COMBAT));
    ASSERT_NE(nonCombat, nullptr);
    gGround.beneath = lamp;
    ASSERT_NE(Clutter(lamp->mPosition.GetAxisW().x, lamp->mPosition.GetAxisW().y + 0.5f, lamp->mPosition.GetAxisW().z),
              nullptr);
    Steps(30);
    EXPECT_TRUE(mClutter->mbLanded);
    nonCombat->m_CurrentReaction = NonCombatReactions::REACT_SPELL_2;
    Steps(2);
    EXPECT_FALSE(mClutter->mbLanded);
    EXPECT_EQ(mClutter->m_LagArray, 2);
    nonCombat->m_CurrentReaction = NonCombatReactions::NONE;
    Step();
    EXPECT_EQ(mClutter->m_LagArray, 1);
}

// The object beneath going away leaves the clutter at its own placement instead of reading freed memory.
TEST_F(AmbientClutterTest, TheObjectBeneathGoingAwayLeavesTheStartPlacement) {
    TestEntity* table = MakeLive("Table");
    table->mPosition = Placed(0.0f, 0.0f, 0.0f);
    gGround.beneath = table;
    ASSERT_NE(Clutter(0.0f, 0.5f, 0.0f), nullptr);
    Steps(30);
    table->mPosition.GetAxisW().x += 1.0f;
    Step();
    gHybridManager.HybridDestroy(table);
    Step();
    EXPECT_EQ(mClutter->GetAssociatedHybrid(), nullptr);
    EXPECT_EQ(mClutter->mPosition.GetAxisW().x, 0.0f);
    EXPECT_EQ(mClutter->mPosition.GetAxisW().y, 0.5f);
}

}  // namespace
