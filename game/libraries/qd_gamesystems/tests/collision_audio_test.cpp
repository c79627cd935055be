// Collision audio over writer-made collision databases, the helper's emitters and a stepped game clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "audio/AudioCollisionManager.h"
#include "audio/AudioHelper.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "drv/snddrv.h"
#include "AudioMain.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"
#include "sound_stage.h"
#include "testing/sound_runtime_writers.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/collision_database_writer.h"
#include "testing/audio_root.h"

namespace {

using Testing::CollisionDatabaseRecord;
using Testing::CollisionDatabaseWriter;

constexpr u32 CollisionHash(const char* name) { return AudioCollisionNameHash(name); }
// An unused material, size or type is the hash of the text "0", which is not the same thing as
// writing the number 0.
constexpr u32 kNone = CollisionHash("0");

// A test loads records, reports contacts through Notify and sets the time with At. Impacts and
// moves wait in the queue until Step plays them, while a scrape gets its emitter within Notify
// itself. The game clock is static, so it is shared with every other test in the program.
class CollisionAudioTest : public ::testing::Test {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    // The records' category "props" is loaded in the sound-effect handler of running audio services;
    // a record of a category not loaded is never chosen. Its sounds play until stopped, but the knock.
    void SetUp() override {
        const u32 props = CollisionHash("props");
        std::vector<SoundTest::Sound> sounds;
        // Sounds given 0 never end by themselves, so a test can inspect them after any number of
        // steps and has to stop them when it wants silence.
        for (const char* event : {"slide", "thud", "grind", "mm", "ms", "tt", "xx"}) sounds.push_back({event, 0, CollisionHash(event)});
        sounds.push_back({"knock", 5000, CollisionHash("knock")});
        // The category is registered under the same hash that Record writes, which is what makes
        // the records eligible.
        mStage.emplace(std::initializer_list<SoundTest::Category>{{"props", sounds, props}});
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        // Game time starts at 5000 ms, so a test's 5299 means 299 ms after its first contact.
        At(5000);
        mManager.ResetForTests();
    }
    void TearDown() override {
        // The manager is shut down while the audio services still run, because its slots point at
        // their emitters. The stage goes last.
        mManager.DeInit();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        mStage.reset();
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(ms); }
    // The bytes are kept in a member so that they last as long as the test. A failed ASSERT here
    // leaves only this helper, and the test body carries on.
    void Load(const CollisionDatabaseWriter& writer) {
        mData = writer.Write();
        ASSERT_TRUE(mManager.mDatabase.RegisterData(mData.data(), static_cast<u32>(mData.size())));
    }
    // Stepping does not advance time. Call At first when the step should see a later moment.
    void Step() { mManager.SimUpdate(Morwel::Clocks::m_GameClock[0]); }
    // The 1000 ms since the last contact keeps a hit well clear of the quick-repeat rule. Tests of
    // that rule lower it themselves.
    static AudioCollisionInfo Hit(u32 me, u32 other, f32 speed, u32 material = CollisionHash("crate")) {
        AudioCollisionInfo info;
        info.mObjectMaterial = material;
        info.mObjectSize = kNone;
        info.mObjectType = kNone;
        info.mMyId = me;
        info.mOtherId = other;
        info.mMySpeed = speed;
        info.mTimeFromLastCollision = 1000;
        return info;
    }
    // The emitters of the collision player now playing, in slot order.
    std::vector<audio::IEmitter*> Sounding() const {
        // Only the collision player is searched, so scrapes never show up here. A slot may keep
        // its emitter after the sound has stopped, hence the IsPlaying check.
        std::vector<audio::IEmitter*> out;
        for (const auto& slot : mManager.mCollisionPlayer.mEmitters) {
            if (slot.mpEmitter != nullptr && slot.mpEmitter->IsPlaying()) out.push_back(slot.mpEmitter);
        }
        return out;
    }
    std::optional<SoundTest::Stage> mStage;
    AudioCollisionManager mManager;
    std::vector<u8> mData;
};

// Leaving out the second object gives a record for one object alone, as the "move" and "scrape"
// tests use it.
CollisionDatabaseRecord Record(const char* event, const char* kind, Testing::CollisionDatabaseObject a,
                               Testing::CollisionDatabaseObject b = {kNone, kNone, kNone}) {
    return {CollisionHash("props"), CollisionHash(event), CollisionHash(kind), a, b};
}

TEST_F(CollisionAudioTest, DataIsTakenOnlyAtItsExactSize) {
    CollisionDatabaseWriter writer;
    for (const char* event : {"a", "b", "c"}) writer.records.push_back(Record(event, "impact", {1, 2, 3}));
    const std::vector<u8> good = writer.Write();
    // The data is a 4-byte count followed by 36 bytes a record, nine 32-bit values: category,
    // event, kind and three for each object. Three records make 4 + 3 x 36 = 112.
    ASSERT_EQ(good.size(), 4u + 108u);
    AudioCollisionDatabase database;
    EXPECT_TRUE(database.RegisterData(good.data(), 112));
    EXPECT_EQ(database.GetCount(), 3u);
    // A count of 4 needs 148 bytes and 2 needs 76, so both too little and too much data is
    // refused. The huge counts wrap when multiplied in 32 bits: 0x80000000 x 36 gives 0,
    // 0x71C71C72 x 36 gives 8, and 0x40000003 x 36 gives 108, which with the count's 4 bytes
    // matches 112 exactly. The size check therefore has to hold without wrapping.
    const struct {
        u32 count;
        u32 size;
    } bad[] = {{4, 112}, {2, 112}, {3, 111}, {0x80000000u, 112}, {0x71C71C72u, 112}, {0x40000003u, 112}};  // the last is 112 in 32 bits
    for (const auto& c : bad) {
        writer.count = c.count;
        const std::vector<u8> data = writer.Write();
        EXPECT_FALSE(database.RegisterData(data.data(), c.size)) << c.count << " in " << c.size;
        // A refused load also drops what was registered before: the three good records are gone
        // after the first bad one.
        EXPECT_EQ(database.GetCount(), 0u);
    }
    // Three bytes cannot even hold the count, so the size has to be checked before the count is
    // read.
    EXPECT_FALSE(database.RegisterData(good.data(), 3));
}

// Volume 0.1 + k (20 v)^2 plus 0.5, as an integer: k is 0.15 for a world "move", 0.1 for impacts.
TEST_F(CollisionAudioTest, VolumesGrowWithTheSquareOfTheSpeed) {
    CollisionDatabaseWriter writer;
    writer.records.push_back(Record("slide", "move", {CollisionHash("crate"), kNone, kNone}));
    writer.records.push_back(Record("thud", "impact", {CollisionHash("crate"), kNone, kNone}, {CollisionHash("carpet"), 0, 0}));
    Load(writer);
    // At speed 0.5 the square is 100, so the move gives 0.1 + 15 + 0.5 = 15.6, cut to 15, and the
    // impact 10.6, cut to 10. Speed 3 would give 360 and is held at 100. Surface 12 maps to
    // carpet, which is how the world hit finds the "thud" record.
    const struct {
        u32 other;
        f32 speed;
        u16 surface;
        f32 volume;
    } cases[] = {
        {AudioCollisionManager::OBJECT_MOVE, 0.5f, 0, 15.0f},
        {AudioCollisionManager::OBJECT_HAS_HIT_WORLD, 0.5f, 12, 10.0f},
        {AudioCollisionManager::OBJECT_HAS_HIT_WORLD, 0.0f, 12, 0.0f},
        {AudioCollisionManager::OBJECT_HAS_HIT_WORLD, 3.0f, 12, 100.0f},
    };
    u32 id = 1;
    for (const auto& c : cases) {
        // The clock stands still throughout, so each case takes a new id; a repeated pair could be
        // held back by the 300 ms rule.
        AudioCollisionInfo info = Hit(id++, c.other, c.speed);
        info.mFilterInfo.m_CollisionIdentifier = c.surface;
        mManager.Notify(info, true);
        Step();
        ASSERT_EQ(Sounding().size(), 1u) << c.speed;
        EXPECT_EQ(SoundTest::Stage::Volume(Sounding()[0]), static_cast<s32>(c.volume)) << c.speed;
        // Stopping the sound here lets the next case expect exactly one playing emitter.
        Sounding()[0]->Stop();
    }
    // A plain C++ cast of NaN or 3e9 to a 32-bit integer is undefined, so the helper has to settle
    // on one result for both. The small negative value goes to 0, not down to -1.
    EXPECT_EQ(AudioVolumeToInt(std::numeric_limits<f32>::quiet_NaN()), static_cast<s32>(0x80000000u));
    EXPECT_EQ(AudioVolumeToInt(3e9f), static_cast<s32>(0x80000000u));
    EXPECT_EQ(AudioVolumeToInt(-0.7f), 0);
}

TEST_F(CollisionAudioTest, SurfacesMapToMaterialGroups) {
    // Surfaces can share a group, as 7 and 20 do. Numbers without a group of their own, here 0, 21
    // and 255, all get the same fallback value.
    const struct {
        u32 surface;
        u32 group;
    } cases[] = {{1, CollisionHash("wood")}, {7, CollisionHash("grass")}, {20, CollisionHash("grass")},
                 {12, CollisionHash("carpet")}, {18, CollisionHash("stone")}, {19, CollisionHash("metal")},
                 {0, 0x36B5C2EFu}, {21, 0x36B5C2EFu}, {255, 0x36B5C2EFu}};
    for (const auto& c : cases) EXPECT_EQ(AudioCollisionManager::GetMaterialGroup(c.surface), c.group) << c.surface;
}

// One entity within 21 ms of its last contact is queued once; six fit between two steps.
TEST_F(CollisionAudioTest, TheQueueTakesSixAndOneQuickRepeatPerEntity) {
    CollisionDatabaseWriter writer;
    writer.records.push_back(Record("slide", "move", {CollisionHash("crate"), kNone, kNone}));
    Load(writer);
    AudioCollisionInfo first = Hit(1, AudioCollisionManager::OBJECT_MOVE, 0.5f);
    mManager.Notify(first, true);
    AudioCollisionInfo again = first;
    // The limit lies between the next two values: 20 ms is refused while the entity is still
    // queued, 21 ms is accepted.
    again.mTimeFromLastCollision = 20;
    mManager.Notify(again, true);
    EXPECT_EQ(mManager.mAudioCollisionQueue.Size(), 1u);
    again.mTimeFromLastCollision = 21;
    mManager.Notify(again, true);
    EXPECT_EQ(mManager.mAudioCollisionQueue.Size(), 2u);
    // Two entries are already waiting, so ids 2 to 5 fill the queue to six and id 6 is turned
    // away.
    for (u32 id = 2; id <= 6; ++id) {
        AudioCollisionInfo other = Hit(id, AudioCollisionManager::OBJECT_MOVE, 0.5f);
        mManager.Notify(other, true);
    }
    EXPECT_EQ(mManager.mAudioCollisionQueue.Size(), 6u);
    EXPECT_EQ(mManager.DroppedCount(), 2u) << "the quick repeat and the seventh";
    Step();
    EXPECT_EQ(mManager.mAudioCollisionQueue.Size(), 0u);
    EXPECT_EQ(Sounding().size(), 5u) << "entity 1 twice in one step: the same pair within 300 ms";
}

// The same two entities, either way round, sound once in 300 ms while the first still plays.
TEST_F(CollisionAudioTest, APairSoundsOnceIn300Ms) {
    CollisionDatabaseWriter writer;
    writer.records.push_back(Record("knock", "impact", {CollisionHash("crate"), kNone, kNone}, {CollisionHash("crate"), 0, 0}));
    Load(writer);
    AudioCollisionInfo ab = Hit(1, 2, 0.5f);
    AudioCollisionInfo ba = Hit(2, 1, 0.5f);
    // Playing straight on the player leaves the manager's queue and its quick-repeat rule out of
    // the result.
    EXPECT_TRUE(mManager.mCollisionPlayer.Play(ab.mMyId, ab.mOtherId, CollisionHash("props"), CollisionHash("knock"), 10.0f, cVector(0, 0, 0)));
    At(5299);
    EXPECT_FALSE(mManager.mCollisionPlayer.Play(ba.mMyId, ba.mOtherId, CollisionHash("props"), CollisionHash("knock"), 10.0f, cVector(0, 0, 0)));
    EXPECT_FALSE(mManager.mCollisionPlayer.Play(ab.mMyId, ab.mOtherId, CollisionHash("props"), CollisionHash("knock"), 10.0f, cVector(0, 0, 0)));
    // The window is open at its end: 299 ms after the first sound both orders are refused, and at
    // exactly 300 ms the pair sounds again. Refused calls are not counted, so the total is two.
    At(5300);
    EXPECT_TRUE(mManager.mCollisionPlayer.Play(ba.mMyId, ba.mOtherId, CollisionHash("props"), CollisionHash("knock"), 10.0f, cVector(0, 0, 0)));
    EXPECT_EQ(mManager.mCollisionPlayer.GetNumCollisions(), 2u);
}

// A scrape starts paused; an object never sliding faster than 0.3 is stopped 1000 ms after, unheard.
TEST_F(CollisionAudioTest, AScrapeThatNeverSlidesStopsUnheard) {
    CollisionDatabaseWriter writer;
    writer.records.push_back(Record("grind", "scrape", {CollisionHash("crate"), kNone, kNone}));
    Load(writer);
    AudioCollisionInfo scrape = Hit(1, AudioCollisionManager::SCRAPE, 0.2f);
    mManager.Notify(scrape, true);
    // The emitter is there before any Step, because a scrape does not wait in the queue. As the
    // first scrape it takes slot 0.
    audio::IEmitter* emitter = mManager.mScrapePlayer.mEmitters[0].mpEmitter;
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsPlaying());
    EXPECT_TRUE(SoundTest::Stage::Paused(emitter));
    EXPECT_EQ(SoundTest::Stage::Volume(emitter), 24) << "20 x (1 + 0.2), plus 0.5";
    // No further contact is reported, so the speed stays at 0.2, below the 0.3 needed to be heard.
    // At 6000 exactly 1000 ms have passed and the emitter still runs; only 6001 is past the limit.
    for (const s32 ms : {5300, 5600, 6000}) {
        At(ms);
        Step();
        EXPECT_TRUE(emitter->IsPlaying()) << ms;
        EXPECT_TRUE(SoundTest::Stage::Paused(emitter)) << "never heard, " << ms;
    }
    At(6001);
    Step();
    EXPECT_FALSE(emitter->IsPlaying());
}

// Object searches fall from the most specific pairing to material against material, where the other
// party's material may be "0".
TEST_F(CollisionAudioTest, ObjectSearchesFallBackToMaterials) {
    const u32 crate = CollisionHash("crate");
    const u32 big = CollisionHash("big");
    const u32 box = CollisionHash("box");
    const u32 ball = CollisionHash("ball");
    CollisionDatabaseWriter writer;
    // This record has the same pairing as "mm" and comes first, so the search would return "xx" if
    // it did not skip categories that are not loaded.
    CollisionDatabaseRecord unloaded = Record("xx", "impact", {crate, kNone, kNone}, {ball, kNone, kNone});
    unloaded.category = CollisionHash("not_loaded");
    writer.records.push_back(unloaded);
    writer.records.push_back(Record("mm", "impact", {crate, kNone, kNone}, {ball, kNone, kNone}));
    writer.records.push_back(Record("tt", "impact", {crate, big, box}, {ball, big, box}));
    writer.records.push_back(Record("ms", "move", {crate, kNone, kNone}));
    writer.records.push_back(Record("m0", "impact", {crate, kNone, kNone}, {kNone, kNone, kNone}));
    Load(writer);
    const AudioCollisionDatabase& db = mManager.mDatabase;
    // In the first case "tt" beats the earlier "mm", so a closer match counts for more than
    // position. In the second, the other side knows only its material and "tt" is still found.
    // With "0" as the other material the answer is "mm", not "m0". Glass appears in no record, so
    // the search returns null.
    const struct {
        CollisionObject a, b;
        const char* event;
    } cases[] = {
        {{crate, big, box}, {ball, big, box}, "tt"},
        {{crate, big, box}, {ball, kNone, kNone}, "tt"},
        {{crate, kNone, kNone}, {ball, big, box}, "mm"},
        {{crate, kNone, kNone}, {kNone, kNone, kNone}, "mm"},
        {{CollisionHash("glass"), kNone, kNone}, {ball, kNone, kNone}, nullptr},
    };
    for (const auto& c : cases) {
        const CollisionSound* found = db.Find(c.a, c.b, AudioCollisionManager::FIND_IMPACT);
        if (c.event == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr) << c.event;
            EXPECT_EQ(static_cast<u32>(found->mEvent), CollisionHash(c.event));
        }
    }
    // The search for a single object falls back the same way: no "move" record names the size and
    // type, so the one for the material alone answers. The impact records for crate are passed
    // over because their kind differs.
    const CollisionSound* world = db.Find(CollisionObject{crate, big, box}, AudioCollisionManager::FIND_MOVE);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(static_cast<u32>(world->mEvent), CollisionHash("ms"));
}

}  // namespace
