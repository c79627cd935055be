// The emitters the game reaches while no sound runtime is attached: an event plays for the length its
// table gives it on the in-game clock, pool emitters are freed by RemoveEmitter, streams come from the
// ambience manager, and every event asked for is recorded in order.
#include <gtest/gtest.h>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"

// Named, so that its using-directive stays out of the test files built with it in one unit.
namespace audio_emitter_test {

using namespace audio::helper;

class AudioEmitterTest : public ::testing::Test {
protected:
    void SetUp() override { At(0); }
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

TEST_F(AudioEmitterTest, RemoveEmitterFreesPoolEmittersAndOnlyStopsStreams) {
    audio::IEmitter* a = CreateSFXEmitter(1, false);
    audio::IEmitter* b = CreateSFXEmitter(2, true);
    EXPECT_EQ(LiveEmitterCount(), 2u);
    b->PlayEvent(7);
    RemoveEmitter(b);
    RemoveEmitter(nullptr);
    EXPECT_EQ(LiveEmitterCount(), 1u);
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(CreateSFXEmitter(3, false), b) << "the freed emitter is handed out again";
    EXPECT_EQ(b->mCategory, 3u);
    b->AttachResource(9);
    EXPECT_EQ(b->mCategory, 9u) << "re-pointed at another category";
    RemoveEmitter(a);

    for (u32 i = 0; i < kMaxSFXEmitters - 1; ++i) {
        ASSERT_NE(CreateSFXEmitter(1, false), nullptr);
    }
    EXPECT_EQ(CreateSFXEmitter(1, false), nullptr) << "the pool is used up";

    EXPECT_EQ(CreateStreamingEmitter(1, 2, AudioPriority::HIGH), nullptr) << "no ambience manager, no stream";
    AmbienceManager ambience;
    audio::IEmitter* stream = CreateStreamingEmitter(1, 2, AudioPriority::HIGH);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(ambience.IsPlaying(1, 2));
    RemoveEmitter(stream);
    EXPECT_FALSE(ambience.IsPlaying(1, 2));
    EXPECT_EQ(LiveEmitterCount(), kMaxSFXEmitters) << "a stream is not the pool's";
}

TEST_F(AudioEmitterTest, AmbienceStreamsShareAnEventAndFreeTheirSlotWhenDone) {
    AmbienceManager ambience;
    const u32 cat = MakeHash("amb");
    const u32 gust = MakeHash("gust");
    SetEventLength(gust, 2000);
    const cVector at(1.0f, 2.0f, 3.0f);
    audio::IEmitter* first = ambience.Play(cat, gust, AudioPriority::LOW, false, at);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->mPosition[2], 3.0f);
    EXPECT_EQ(ambience.Play(cat, gust, AudioPriority::HIGH, true, at), first) << "the stream already playing";
    for (u32 event = 1; event < AmbienceManager::kMaxStreams; ++event) {
        ASSERT_NE(ambience.Play(cat, event, AudioPriority::LOW, true, at), nullptr) << event;
    }
    EXPECT_EQ(ambience.Play(cat, 99, AudioPriority::LOW, true, at), nullptr) << "every stream busy";
    At(2000);
    EXPECT_FALSE(ambience.IsPlaying(cat, gust));
    EXPECT_FALSE(ambience.SetEmitterPosition(cat, gust, at)) << "the gust has ended";
    EXPECT_EQ(ambience.Play(cat, 99, AudioPriority::LOW, true, at), first) << "its slot is free again";
}

TEST_F(AudioEmitterTest, EveryEventAskedForIsRecordedInOrder) {
    AmbienceManager ambience;
    audio::IEmitter* emitter = CreateSFXEmitter(10, false);
    emitter->PlayEvent(11);
    CreateStreamingEmitter(20, 21, AudioPriority::MEDIUM);
    PlayMusicEvent(30, 31);
    const SoundRequest expected[] = {
        {eSoundRequest_Effect, 10, 11}, {eSoundRequest_Stream, 20, 21}, {eSoundRequest_Music, 30, 31}};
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
