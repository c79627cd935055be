// The emitters the helper hands out are the sound-effect handler's: an event sounds for as long as the
// runtime plays its sample, emitters go back to the handler by RemoveEmitter, none is made without the
// handler, and every event asked for (streams through the ambience manager) is recorded in order.
#include <gtest/gtest.h>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "services/CatEmitter.h"
#include "sound_stage.h"
#include "stream_fixture.h"
#include "testing/audio_root.h"

// Named, so that its using-directive stays out of the test files built with it in one unit.
namespace audio_emitter_test {

using namespace audio::helper;

TEST(AudioEmitterTest, AnEventSoundsAsLongAsItsSamplePlays) {
    SoundTest::Stage stage{{"hub", {{"chime", 500}, {"knock", 120}, {"hum", 0}}}};
    const u32 cat = MakeHash("hub");
    audio::IEmitter* once = CreateSFXEmitter(cat, false);
    audio::IEmitter* loop = CreateSFXEmitter(cat, false);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(once->GetTypeId(), audio::CatEmitter::kTypeId) << "the handler's own emitter";
    EXPECT_EQ(SoundTest::Stage::CategoryOf(once), cat);
    ASSERT_TRUE(once->PlayEvent(MakeHash("chime")));
    ASSERT_TRUE(loop->PlayEvent(MakeHash("hum")));
    // A sample of 500 ms is heard to its end: the runtime ends it once its voice has finished, and the
    // emitter learns it at the next update.
    const u32 chime = stage.PlaysFor(once);
    EXPECT_GE(chime, 500u);
    EXPECT_LE(chime, 500u + SoundTest::Stage::kEndSlackMs);
    stage.Advance(5000);
    EXPECT_TRUE(loop->IsPlaying()) << "a loop plays until stopped";

    // Played again, it starts over; a shorter event ends sooner.
    ASSERT_TRUE(once->PlayEvent(MakeHash("knock")));
    const u32 knock = stage.PlaysFor(once);
    EXPECT_GE(knock, 120u);
    EXPECT_LE(knock, 120u + SoundTest::Stage::kEndSlackMs);
    loop->Stop();
    EXPECT_FALSE(loop->IsPlaying());

    // An event the category does not have starts nothing.
    EXPECT_FALSE(once->PlayEvent(MakeHash("missing")));
    EXPECT_FALSE(once->IsPlaying());
}

TEST(AudioEmitterTest, RemoveEmitterGivesEmittersBackToTheHandler) {
    SoundTest::Stage stage{{"hub", {{"chime", 500}}}};
    audio::IEmitter* a = CreateSFXEmitter(MakeHash("hub"), false);
    audio::IEmitter* b = CreateEmitter(MakeHash("hub"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(static_cast<audio::CatEmitter*>(b)->IsStreamed());
    EXPECT_EQ(LiveEmitterCount(), 2u);
    EXPECT_EQ(audio::CatEmitter::InUse(), 2u);
    RemoveEmitter(b);
    RemoveEmitter(nullptr);
    EXPECT_EQ(LiveEmitterCount(), 1u);
    EXPECT_EQ(audio::CatEmitter::InUse(), 1u) << "the block went back to the handler's pool";
    EXPECT_FALSE(IsLiveEmitter(b));
    RemoveEmitter(b);  // twice: the second finds nothing to give back
    EXPECT_EQ(audio::CatEmitter::InUse(), 1u);

    // An emitter the helper did not hand out is not its to give back.
    audio::IEmitter* other = stage.mSfx.CreateEmitter(0, false);
    EXPECT_FALSE(IsLiveEmitter(other));
    RemoveEmitter(other);
    EXPECT_EQ(audio::CatEmitter::InUse(), 2u);
    stage.mSfx.RemoveEmitter(other);

    // Re-pointed at another category by its id.
    a->AttachResource(static_cast<s32>(MakeHash("garden")));
    EXPECT_EQ(SoundTest::Stage::CategoryOf(a), MakeHash("garden"));
    EXPECT_FALSE(a->PlayEvent(MakeHash("chime"))) << "no such category loaded";
    EXPECT_EQ(RefusedEffectCount(), 1u);

    // The services' shut-down destroys what they list: the helper no longer counts it live.
    stage.mServices.DeInit();
    EXPECT_FALSE(IsLiveEmitter(a));
    EXPECT_EQ(LiveEmitterCount(), 0u);
    RemoveEmitter(a);  // a gone emitter is not touched
}

TEST(AudioEmitterTest, WithoutTheSoundEffectHandlerNoEmitterIsMade) {
    Testing::ScopedAudioRoot root;
    ResetForTests();
    EXPECT_EQ(CreateSFXEmitter(MakeHash("hub"), false), nullptr);
    EXPECT_EQ(CreateEmitter(MakeHash("hub"), true), nullptr);
    EXPECT_EQ(LiveEmitterCount(), 0u);
    EXPECT_FALSE(CheckResourceLoaded(MakeHash("hub")));
}

TEST(AudioEmitterTest, EveryEventAskedForIsRecordedInOrder) {
    SoundTest::Stage stage{{"hub", {{"chime", 500}}}, {"amb", {{"wind", 0}}}};
    // The ambience's stream emitters, stand-ins listed with the services as theirs would be.
    AmbienceManager ambience;
    for (u32 i = 0; i < AmbienceManager::kEmitters; ++i) {
        auto* fake = new StreamTest::FakeStream;
        stage.mServices.Emitters().PushFront(fake);
        ambience.mEmitters[i].mpEmitter = fake;
    }
    audio::IEmitter* emitter = CreateSFXEmitter(MakeHash("hub"), false);
    emitter->PlayEvent(MakeHash("chime"));
    CreateStreamingEmitter(MakeHash("amb"), 21, AudioPriority::MEDIUM);
    PlayMusicEvent(30, 31);
    audio::IEmitter* streamed = CreateEmitter(MakeHash("hub"), true);
    streamed->PlayEvent(41);
    const SoundRequest expected[] = {{eSoundRequest_Effect, MakeHash("hub"), MakeHash("chime")},
                                     {eSoundRequest_Stream, MakeHash("amb"), 21},
                                     {eSoundRequest_Music, 30, 31},
                                     {eSoundRequest_Stream, MakeHash("hub"), 41}};
    ASSERT_EQ(SoundRequestCount(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(GetSoundRequest(i).mKind, expected[i].mKind) << i;
        EXPECT_EQ(GetSoundRequest(i).mCategory, expected[i].mCategory) << i;
        EXPECT_EQ(GetSoundRequest(i).mEvent, expected[i].mEvent) << i;
    }
    EXPECT_EQ(RefusedEffectCount(), 0u) << "a stream that does not start is no refused effect";
    // Emitters the helper did not hand out are not its requests.
    audio::IEmitter* other = stage.mSfx.CreateSFXEmitter(static_cast<s32>(MakeHash("hub")), false);
    other->PlayEvent(MakeHash("chime"));
    EXPECT_EQ(SoundRequestCount(), 4u);
    stage.mSfx.RemoveEmitter(other);

    for (u32 i = 0; i < kMaxRecordedRequests; ++i) {
        emitter->PlayEvent(100 + i);
    }
    EXPECT_EQ(SoundRequestCount(), 4u + kMaxRecordedRequests) << "the count goes on past the kept requests";
    EXPECT_EQ(GetSoundRequest(kMaxRecordedRequests - 1).mEvent, 100u + kMaxRecordedRequests - 5);
    EXPECT_EQ(RefusedEffectCount(), kMaxRecordedRequests) << "events the category does not have";
}

}  // namespace audio_emitter_test
