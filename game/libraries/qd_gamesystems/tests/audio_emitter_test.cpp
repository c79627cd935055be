// The emitters the game reaches while no sound runtime is attached: an event plays for the length its
// table gives it on the in-game clock, pool emitters are freed by RemoveEmitter, and every event asked
// for (streams through the ambience manager) is recorded in order.
#include <gtest/gtest.h>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "stream_fixture.h"

// Named, so that its using-directive stays out of the test files built with it in one unit.
namespace audio_emitter_test {

using namespace audio::helper;

class AudioEmitterTest : public ::testing::Test {
protected:
    // An earlier test may have left requests recorded and emitters taken.
    void SetUp() override {
        ResetForTests();
        At(0);
    }
    void TearDown() override {
        ResetForTests();
        At(0);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
};

TEST_F(AudioEmitterTest, AnEventPlaysForItsLengthOnTheInGameClock) {
    const u32 cat = MakeHash("hub");
    const u32 chime = MakeHash("chime");
    const u32 hum = MakeHash("hum");
    SetEventLength(chime, 500);
    At(1000);
    audio::IEmitter* once = CreateSFXEmitter(cat, false);
    audio::IEmitter* loop = CreateSFXEmitter(cat, false);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(once->PlayEvent(chime));
    EXPECT_TRUE(loop->PlayEvent(hum));
    // The front-end clock running on does not count.
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS] = cTime::FromMilliseconds(90000);
    const struct {
        s32 ms;
        bool chime;
    } rows[] = {{1000, true}, {1499, true}, {1500, false}, {60000, false}};
    for (const auto& row : rows) {
        At(row.ms);
        EXPECT_EQ(once->IsPlaying(), row.chime) << row.ms;
        EXPECT_TRUE(loop->IsPlaying()) << "an event without a length plays until stopped, " << row.ms;
    }
    once->PlayEvent(chime);
    EXPECT_TRUE(once->IsPlaying()) << "played again, it starts a new length";
    loop->Stop();
    EXPECT_FALSE(loop->IsPlaying());
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS] = cTime::FromMilliseconds(0);
}

TEST_F(AudioEmitterTest, RemoveEmitterFreesPoolEmitters) {
    audio::IEmitter* a = CreateSFXEmitter(1, false);
    audio::IEmitter* b = CreateSFXEmitter(2, true);
    EXPECT_EQ(LiveEmitterCount(), 2u);
    b->PlayEvent(7);
    RemoveEmitter(b);
    RemoveEmitter(nullptr);
    EXPECT_EQ(LiveEmitterCount(), 1u);
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(CreateSFXEmitter(3, false), b) << "the freed emitter is handed out again";
    EXPECT_EQ(audio::helper::AsPoolEmitter(b)->mCategory, 3u);
    b->AttachResource(9);
    EXPECT_EQ(audio::helper::AsPoolEmitter(b)->mCategory, 9u) << "re-pointed at another category";
    RemoveEmitter(a);

    for (u32 i = 0; i < kMaxSFXEmitters - 1; ++i) {
        ASSERT_NE(CreateSFXEmitter(1, false), nullptr);
    }
    EXPECT_EQ(CreateSFXEmitter(1, false), nullptr) << "the pool is used up";

}

TEST_F(AudioEmitterTest, EveryEventAskedForIsRecordedInOrder) {
    StreamTest::Services services{"amb"};
    AmbienceManager ambience;
    services.Wrap(ambience);
    audio::IEmitter* emitter = CreateSFXEmitter(10, false);
    emitter->PlayEvent(11);
    CreateStreamingEmitter(MakeHash("amb"), 21, AudioPriority::MEDIUM);
    PlayMusicEvent(30, 31);
    const SoundRequest expected[] = {
        {eSoundRequest_Effect, 10, 11}, {eSoundRequest_Stream, MakeHash("amb"), 21}, {eSoundRequest_Music, 30, 31}};
    ASSERT_EQ(SoundRequestCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(GetSoundRequest(i).mKind, expected[i].mKind) << i;
        EXPECT_EQ(GetSoundRequest(i).mCategory, expected[i].mCategory) << i;
        EXPECT_EQ(GetSoundRequest(i).mEvent, expected[i].mEvent) << i;
    }
    for (u32 i = 0; i < kMaxRecordedRequests; ++i) {
        emitter->PlayEvent(100 + i);
    }
    EXPECT_EQ(SoundRequestCount(), 3u + kMaxRecordedRequests) << "the count goes on past the kept requests";
    EXPECT_EQ(GetSoundRequest(kMaxRecordedRequests - 1).mEvent, 100u + kMaxRecordedRequests - 4);
}

}  // namespace audio_emitter_test
