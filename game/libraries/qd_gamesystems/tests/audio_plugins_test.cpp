// The sound plugins: emitter slots, finished callbacks and streams of the sound plugin, the ambience
// plugin's borrowed emitter, mixer and reverb changes through the audio root's handlers, and the
// collision-sound plugin's guard and timing.
#include <gtest/gtest.h>

#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "AudioMain.h"
#include "plugins/audio/PluginAmbience.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/audio/PluginMixer.h"
#include "plugins/audio/PluginMusic.h"
#include "plugins/audio/PluginReverb.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "services/AudioServicesHandler.h"
#include "testing/audio_pools.h"
#include "testing/mixer_data_writer.h"
#include "testing/audio_root.h"
#include "sound_stage.h"
#include "stream_fixture.h"

namespace {

using audio::helper::MakeHash;

// Each test runs real plugins against handlers owned by this fixture: a plugin call goes through
// gAudioMain to mMixer or mReverb, and the test then reads the result straight from the handler.
// SetUp builds the mixer data, puts the clock at 0 and places the entity at (1, 2, 3) with name
// hash 0x1234, values the tests check later. mAudioRoot is declared first, so it is built before
// the handlers and destroyed after them; keep it there, since TearDown still detaches the handlers
// from the root.
class AudioPluginTest : public ::testing::Test {
protected:
    // The handlers these tests attach hang from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

protected:
    // The ASSERTs matter here: if the mixer does not initialise or load, googletest skips the test
    // body but still runs TearDown, so TearDown has to cope with a half-finished set-up.
    void SetUp() override {
        At(0);
        mEntity.mPosition.GetAxisW() = cVector(1.0f, 2.0f, 3.0f, 1.0f);
        mEntity.mEntityNameHash = 0x1234u;
        // A mixer of two faders, "music" and "sfx", and a snapshot "music" that sets music to 0.25.
        Testing::MixerDataWriter layout;
        layout.tree.children = {{MakeHash("music"), {}}, {MakeHash("sfx"), {}}};
        layout.faders = {{MakeHash("music"), 1.0f, false}, {MakeHash("sfx"), 1.0f, false}};
        // The snapshot and the fader share the name "music" and so the same hash; which one is
        // meant depends on the call. That lets one plugin name drive both fader and snapshot types
        // in the mixer test.
        layout.presets = {{MakeHash("music"), {{MakeHash("music"), 0.25f, false}}}};
        // The bytes are kept in a member rather than a local, so the block given to Load stays
        // alive for the whole test.
        mMixerBytes = layout.Write();
        mServices.SetMixerObject(&mMixerData);
        ASSERT_TRUE(mMixer.Init(&mServices));
        ASSERT_TRUE(mMixer.Load(mMixerBytes.data(), static_cast<u32>(mMixerBytes.size())));
        gAudioMain->SetMixerHandler(&mMixer);
        mReverb.Init(&mServices);
        gAudioMain->SetReverbHandler(&mReverb);
    }
    // The clock, the audio helper's records and the collision manager are global, so they are put
    // back here; a leftover report would upset a later test that expects a count of 0. The
    // handlers are members about to be destroyed, hence the null pointers handed to the root.
    void TearDown() override {
        mMixer.Deinit();
        gAudioMain->SetMixerHandler(nullptr);
        gAudioMain->SetReverbHandler(nullptr);
        gAudioManager.mAudioCollisionManager.ResetForTests();
        audio::helper::ResetForTests();
        At(0);
    }
    // Game time stands still unless a test moves it. Now() reads back the same clock, so
    // SimUpdate(Now()) steps a plugin at whatever time At() set last.
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    static cTime Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

    // Init gets no seed, so a plugin attached this way has no names or values until the test sets
    // them with Tweak. The entity has to be set by hand as well, as nothing else here links the
    // two.
    template <typename Plugin>
    void Attach(Plugin& plugin) {
        plugin.mpHybrid = &mEntity;
        plugin.Init(nullptr);
    }
    // Tweak 0 is the category and tweak 1 the sound: the streamed test finds the result under the
    // hashes of "hub" and "ding", in that order.
    void Ding(PluginAudio& sound) {
        Attach(sound);
        sound.Tweak(0, "hub");
        sound.Tweak(1, "ding");
    }

    Hybrid mEntity;
    audio::AudioServicesHandler mServices;
    Morwel::audio::Mixer mMixerData;
    std::vector<u8> mMixerBytes;
    audio::MixerHandler mMixer;
    Testing::ReverbPool mReverbPool;
    audio::ReverbHandler mReverb;
};

TEST_F(AudioPluginTest, MultiInstanceTakesTheFirstFreeSlotAndRestartsSlotZeroWhenAllPlay) {
    SoundTest::Stage stage{{"hub", {{"ding", 1000}}}};
    // A restart reuses the emitter object, so its address cannot show that anything happened. The
    // handle changes with a new play and is what the test compares; the cast is unchecked and
    // relies on the emitters here being CatEmitters.
    const auto handle = [](const audio::IEmitter* e) { return static_cast<const audio::CatEmitter*>(e)->Handle(); };
    PluginAudio sound;
    Ding(sound);
    ASSERT_TRUE(sound.mMultiInstance);
    for (u32 n = 0; n < PluginAudio::kMaxEmitters; ++n) {
        stage.Advance(n == 0 ? 0 : 100);  // one every 100 ms
        sound.Play();
        ASSERT_NE(sound.mpEmitter[n], nullptr) << n;
        EXPECT_NE(SoundTest::Stage::Playing(sound.mpEmitter[n]), nullptr) << n;
        EXPECT_FLOAT_EQ(sound.mpEmitter[n]->GetPos().my, 2.0f) << "at the entity";
    }
    // The five plays began at 0, 100, 200, 300 and 400 ms, so slot 0 holds the oldest sound when
    // the sixth play arrives.
    audio::IEmitter* first = sound.mpEmitter[0];
    const u32 firstPlay = handle(first);
    stage.Advance(500);  // at 900 ms: all five of 1000 ms still play
    sound.Play();
    EXPECT_EQ(sound.mpEmitter[0], first);
    EXPECT_NE(handle(first), firstPlay) << "a sixth play restarts slot 0";
    EXPECT_EQ(audio::helper::LiveEmitterCount(), PluginAudio::kMaxEmitters);

    // Slot 1 started at 100 ms and has ended once its 1000 ms have played; slot 2 (200 ms) still plays.
    stage.Advance(150);
    while (sound.mpEmitter[1]->IsPlaying() && stage.NowMs() < 1200) stage.Advance(10);
    // The loop above stops as soon as slot 1 falls silent, and its limit of 1200 ms is where slot
    // 2 (200 + 1000) would end too. Without that limit a sound that never ended would hang the
    // test.
    EXPECT_GE(stage.NowMs(), 1100u);
    EXPECT_TRUE(sound.mpEmitter[2]->IsPlaying());
    const u32 second = handle(sound.mpEmitter[1]);
    cVector elsewhere(7.0f, 8.0f, 9.0f);
    // The plugin is given a pointer, not a copy, and with it set the new sound starts there
    // instead of at the entity. `elsewhere` therefore has to live as long as the plugin may play.
    sound.mpPosition = &elsewhere;
    sound.Play();
    EXPECT_NE(handle(sound.mpEmitter[1]), second) << "the first slot whose sound has ended";
    EXPECT_TRUE(sound.mpEmitter[1]->IsPlaying());
    EXPECT_FLOAT_EQ(sound.mpEmitter[1]->GetPos().mx, 7.0f) << "at the owner's position";

    sound.HybridTurnedOff();
    EXPECT_FALSE(sound.IsPlaying()) << "switching the entity off stops the sound";
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 0u) << "and releases every emitter";
}

TEST_F(AudioPluginTest, AFinishedSoundCallsBackOnceAndStopDoesNot) {
    // A static can be used in the lambda without a capture. It keeps its value between runs in one
    // process, so it is set to 0 again below.
    static int calls = 0;
    calls = 0;
    const Callback0<void> count([](void*) { ++calls; }, nullptr);
    StreamTest::Services services{"hub"};
    AmbienceManager ambience;
    services.Wrap(ambience);
    PluginAudio sound;
    Ding(sound);
    sound.PlayStreamed(AudioPriority::HIGH, count);
    ASSERT_NE(sound.mpStream, nullptr);
    EXPECT_TRUE(ambience.IsPlaying(MakeHash("hub"), MakeHash("ding")));
    audio::StreamEmitter* stream = sound.mpStream;

    mEntity.mPosition.GetAxisW() = cVector(4.0f, 5.0f, 6.0f, 1.0f);
    sound.PlayStreamed(AudioPriority::HIGH, count);
    EXPECT_EQ(sound.mpStream, stream) << "a stream still playing is only moved";
    EXPECT_FLOAT_EQ(stream->GetPos().mx, 4.0f);
    EXPECT_EQ(audio::helper::SoundRequestCount(), 1u) << "and not started again";

    // Started, heard and faded in; then it ends.
    for (const s32 ms : {0, 10, 1010}) ambience.SimUpdate(cTime::FromMilliseconds(ms));
    // Two steps are needed for an end to be noticed: the ambience manager updates its streams
    // first, then the plugin looks at its own stream. Stepping the plugin before the manager would
    // miss the end until a later step.
    sound.SimUpdate(Now());
    EXPECT_EQ(calls, 0) << "still playing";
    services.Fake(0).mbPlaying = false;
    ambience.SimUpdate(cTime::FromMilliseconds(1100));
    // Three steps after one end still give one call, because the plugin has dropped its stream
    // pointer by then, as the null check below confirms.
    for (int step = 0; step < 3; ++step) {
        sound.SimUpdate(Now());
        EXPECT_EQ(calls, 1) << step;
    }
    EXPECT_EQ(sound.mpStream, nullptr);

    sound.PlayStreamed(AudioPriority::LOW, count);
    ASSERT_NE(sound.mpStream, nullptr);
    // Stopped by hand before the plugin's next step, so the count stays at 1 even though a
    // callback was passed in.
    sound.Stop();
    sound.SimUpdate(Now());
    EXPECT_EQ(calls, 1) << "a stopped sound does not call back";

    // Sounds 100 to 103 each get an emitter, which leaves none for another stream of the same LOW
    // priority. The callback then runs inside PlayStreamed, so a caller must be ready for it
    // before that call returns.
    for (u32 n = 0; n < 4; ++n) {
        ASSERT_NE(ambience.Play(MakeHash("hub"), 100 + n, AudioPriority::LOW, true, cVector(0.0f, 0.0f, 0.0f)), nullptr);
    }
    sound.PlayStreamed(AudioPriority::LOW, count);
    EXPECT_EQ(calls, 2) << "a stream that cannot start calls back at once";
    sound.SimUpdate(Now());
    EXPECT_EQ(calls, 2);
}

TEST_F(AudioPluginTest, AmbienceForgetsAStoppedEmitterWithoutReleasingIt) {
    PluginAmbience silent;
    Attach(silent);
    // Has to come before services.Wrap below, which is what makes an ambience manager available.
    silent.Play(true, AudioPriority::LOW);
    EXPECT_EQ(silent.mpEmitter, nullptr) << "no ambience manager, no ambience";

    StreamTest::Services services{"amb"};
    AmbienceManager ambience;
    services.Wrap(ambience);
    PluginAmbience wind;
    Attach(wind);
    wind.Tweak(0, "amb");
    wind.Tweak(1, "wind");
    wind.Play(true, AudioPriority::MEDIUM);
    ASSERT_NE(wind.mpEmitter, nullptr);
    EXPECT_TRUE(wind.IsPlaying());
    ambience.SimUpdate(cTime::FromMilliseconds(0));
    mEntity.mPosition.GetAxisW() = cVector(9.0f, 0.0f, 0.0f, 1.0f);
    wind.SimUpdate(Now());
    EXPECT_FLOAT_EQ(services.Fake(0).GetPos().mx, 9.0f) << "it follows the entity";
    audio::StreamEmitter* emitter = wind.mpEmitter;
    // Stop ends the sound but leaves the pointer in place; the next SimUpdate clears it. Code that
    // looks at mpEmitter between the two still sees the old emitter.
    wind.Stop();
    EXPECT_EQ(wind.mpEmitter, emitter) << "kept until the next step";
    wind.SimUpdate(Now());
    EXPECT_EQ(wind.mpEmitter, nullptr);
    // The emitter is an element of the manager's own array, so the plugin may forget the pointer
    // but must not release what it points to.
    EXPECT_EQ(emitter, &ambience.mEmitters[0]) << "the manager still owns it";
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 0u);
}

TEST_F(AudioPluginTest, MixerTypesReachTheirHandlerCallAndReverbGoesSoftwareThenHardware) {
    PluginMixer mixer;
    Attach(mixer);
    // Given as "Music" yet it reaches the fader stored under "music", so the case of the name does
    // not matter on this path. Tweak 1 selects the type, 2 is the time, 3 the volume and 4 the on
    // flag.
    mixer.Tweak(0, "Music");
    const u32 time = 250;
    const f32 volume = 0.5f;
    const u32 on = 1;
    mixer.Tweak(2, &time);
    mixer.Tweak(3, &volume);
    mixer.Tweak(4, &on);
    audio::MixerImpl* musicFader = mMixer.GetFader(static_cast<s32>(MakeHash("music")));
    const audio::MixerImpl* sfx = mMixer.GetFader(static_cast<s32>(MakeHash("sfx")));
    ASSERT_TRUE(musicFader != nullptr && sfx != nullptr);
    // Name, time, volume and flag stay the same throughout; just the type changes. Each step
    // builds on the fader state left by the one before, so the order of the calls below matters.
    const auto apply = [&](u32 type) {
        mixer.Tweak(1, &type);
        mixer.Apply();
    };
    apply(0);  // set fader: to 0.5 over 250 ms
    EXPECT_FLOAT_EQ(musicFader->mEnd, 0.5f);
    EXPECT_EQ(musicFader->mEndTime, 250u);
    apply(1);  // mute
    EXPECT_TRUE(musicFader->mMute);
    apply(2);  // solo
    EXPECT_TRUE(mMixer.GetFaderSoloState(musicFader));
    EXPECT_FALSE(mMixer.GetFaderSoloState(sfx));
    apply(3);  // snapshot "music": 0.25, unmuted
    EXPECT_EQ(mMixer.GetCurrentSnapshotHash(), MakeHash("music"));
    EXPECT_FLOAT_EQ(musicFader->mEnd, 0.25f);
    EXPECT_FALSE(musicFader->mMute);
    apply(4);  // hold it
    EXPECT_NE(musicFader->mHoldPoint, audio::MixerImpl::kNotHeld);
    apply(5);  // release it
    EXPECT_EQ(musicFader->mHoldPoint, audio::MixerImpl::kNotHeld);
    // A copy by value, since musicFader points at the live fader. It serves the type 6 check and,
    // further down, the check without a handler.
    const audio::MixerImpl before = *musicFader;
    apply(6);
    EXPECT_EQ(musicFader->mEnd, before.mEnd) << "type 6 does nothing";
    EXPECT_EQ(musicFader->mEndTime, before.mEndTime);

    PluginReverb reverb;
    Attach(reverb);
    reverb.Tweak(0, "Cave");
    const u32 hardware = 2;
    reverb.Tweak(1, &hardware);
    // The software reverb named "Cave" at the level (the hardware one is not used).
    const u8 cave[4] = {};
    ASSERT_TRUE(mReverb.AddSWReverbResource(cave, sizeof cave, static_cast<s32>(MakeHash("cave"))));
    reverb.SetLevel(0.75f);
    EXPECT_EQ(mReverb.GetCurrentTag(), static_cast<s32>(MakeHash("cave")));
    ASSERT_NE(mReverb.GetInUse(), nullptr);
    EXPECT_FLOAT_EQ(mReverb.GetInUse()->mLevel, 0.75f);
    // Taken out while the local array `cave` still exists, so the handler is not left with a
    // resource whose bytes have gone out of scope.
    EXPECT_TRUE(mReverb.RemoveResource(static_cast<s32>(MakeHash("cave"))));

    gAudioMain->SetMixerHandler(nullptr);
    // Type 0 would send the fader to 0.5 as it did at the start; with the handler detached the
    // call has to return without touching it.
    apply(0);
    EXPECT_EQ(musicFader->mEnd, before.mEnd) << "no handler, no change";

    PluginMusic music;
    Attach(music);
    music.Tweak(0, "hub_map");
    music.Tweak(1, "intro");
    EXPECT_EQ(audio::helper::MusicEventCount(), 0u) << "a tweak never sends the event";
    music.Play();
    EXPECT_EQ(audio::helper::LastMusicEvent().mCategory, MakeHash("hub_map"));
    EXPECT_EQ(audio::helper::LastMusicEvent().mEvent, MakeHash("intro"));
    // Play sends an event and keeps no sound of its own, so there is nothing for the plugin to
    // report as playing.
    EXPECT_FALSE(music.IsPlaying());
}

TEST_F(AudioPluginTest, CollisionSoundsWaitSixSecondsAfterTheFirstStep) {
    PluginCollisionAudio sound;
    // Value-initialised, so its names are empty. Init turns a missing name into NOVALUE, while the
    // id and position come from the entity, which is why mpHybrid is set before Init.
    PluginSeedCollisionAudio seed{};
    sound.mpHybrid = &mEntity;
    sound.Init(&seed);
    const AudioCollisionManager& manager = gAudioManager.mAudioCollisionManager;
    EXPECT_EQ(sound.mCollisionInfo.mObjectSize, AudioCollisionManager::NOVALUE) << "a name not given";
    EXPECT_EQ(sound.mCollisionInfo.mMyId, 0x1234u);
    EXPECT_FLOAT_EQ(sound.mCollisionInfo.mZObjectPos, 3.0f);

    const HybridRef world;
    const cVector up(0.0f, 1.0f, 0.0f, 0.0f);
    // The first step is at 1000 rather than 0 to show where the wait is counted from. At 7000 the
    // clock is 7 s past zero but 6 s past the first step, and the report is still held back; at
    // 7100 the difference is 6100 ms and it goes out.
    At(1000);
    sound.SimUpdate(Now());  // the first step
    At(6000);
    sound.SimUpdate(Now());
    sound.Send(world, up, 2.0f, CollisionFilterInfo(), true);
    EXPECT_EQ(manager.NotifyCount(), 0u) << "5 s after the first step";
    At(7000);
    sound.SimUpdate(Now());
    sound.Send(world, up, 2.0f, CollisionFilterInfo(), true);
    EXPECT_EQ(manager.NotifyCount(), 0u) << "exactly 6 s is not past the guard";
    At(7100);
    sound.SimUpdate(Now());
    sound.Send(world, up, 2.0f, CollisionFilterInfo(), true);
    ASSERT_EQ(manager.NotifyCount(), 1u);
    EXPECT_EQ(manager.LastReport().mOtherId, AudioCollisionManager::OBJECT_HAS_HIT_WORLD);
    EXPECT_EQ(manager.LastReport().mTimeFromLastCollision, 7100u) << "the clock's ms: no collision before";
    EXPECT_EQ(manager.LastReport().mObjectSize, AudioCollisionManager::NOVALUE);

    Hybrid other;
    other.mEntityNameHash = 0x99u;
    HybridRef toOther;
    toOther.Register(&other);
    At(7400);
    sound.SimUpdate(Now());
    sound.Send(toOther, up, 1.0f, CollisionFilterInfo(), false);
    EXPECT_EQ(manager.LastReport().mOtherId, 0x99u);
    // 7400 - 7100: the time is counted from the last collision that was reported, and it applies
    // across different partners.
    EXPECT_EQ(manager.LastReport().mTimeFromLastCollision, 300u);
    toOther.UnRegister();

    sound.Tweak(1, nullptr);
    // This overload takes the other side's id directly as a hash, with no entity and no normal or
    // speed.
    sound.Send(MakeHash("scrape"), true);
    EXPECT_EQ(manager.NotifyCount(), 3u);
    EXPECT_EQ(manager.LastReport().mObjectSize, 0u) << "a live tweak with no name sends 0";
    EXPECT_EQ(manager.LastReport().mOtherId, MakeHash("scrape"));
    // NOVALUE is the hash of the text "0", not the number 0, so a name missing at Init and one
    // cleared by a live tweak send different values.
    EXPECT_EQ(AudioCollisionManager::NOVALUE, MakeHash("0"));
    EXPECT_EQ(AudioCollisionManager::OBJECT_HAS_HIT_WORLD, MakeHash("hashitworld"));
}

}  // namespace
