// The reverb, listener and user-interface handlers over started audio services: a reverb setting drives
// one effects processor at the game's level (also when it arrives after it was chosen), the listener
// reaches the runtime whole, and the interface handlers hold their eleven idle emitters.
#include <gtest/gtest.h>

#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "VorskMain.h"
#include "mix/mix.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/CatEmitter.h"
#include "services/GUIAudioHandlers.h"
#include "services/ListenerHandler.h"
#include "services/Mixer.h"
#include "services/ReverbHandler.h"
#include "services/SFXHandler.h"
#include "snd/sndfxproc.h"
#include "testing/effect_description_writer.h"

namespace {

using audio::VorskRT::gVorskMain;

// A small effect description with one source feeding one echo, enough for a processor to run and
// take a bus.
std::vector<u8> Echo() {
    Testing::EffectDescriptionWriter w;
    w.Variant(1);
    w.AddSource();
    w.AddEcho(64, 30, 1);
    w.Connect(0, 1);
    return w.Build();
}

class FrontHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        ASSERT_TRUE(mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
        ASSERT_TRUE(mSfx.Init(&mServices));
        ASSERT_TRUE(mReverb.Init(&mServices));
    }
    void TearDown() override {
        // The reverb handler goes first, while the services it was started with are still up.
        mReverb.DeInit();
        mServices.DeInit();
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    // The mixer's own bus count stands for the number of running effects processors: 0 when none
    // runs, 1 for the chosen reverb.
    static u32 Buses() { return MIXI_stats().buses; }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;
    audio::ReverbHandler mReverb;
    // The handler is given a raw pointer to these bytes, and the same bytes serve several
    // settings, so they are kept for the whole test.
    std::vector<u8> mEcho = Echo();
};

TEST_F(FrontHandlers, AReverbRunsOneProcessorAtTheLevelLastSet) {
    const s32 hall = static_cast<s32>(audio::MakeAudioHash("hall"));
    ASSERT_TRUE(mReverb.AddSWReverbResource(mEcho.data(), static_cast<u32>(mEcho.size()), hall));
    mReverb.UseSWReverb(hall, 0.5f);
    const audio::ReverbResource* inUse = mReverb.GetInUse();
    ASSERT_NE(inUse, nullptr);
    ASSERT_NE(inUse->mpSWReverb, nullptr);
    Snd::GlobalFxProcessor* processor = inUse->mpSWReverb;
    EXPECT_EQ(Buses(), 1u);
    const s32 bus = processor->mBus;
    processor->mBus = bus + 7;  // a mark a processor made again would not carry
    // The same tag again may only change the level. A processor built anew would show its own bus
    // number instead of the marked one.
    mReverb.UseSWReverb(hall, 0.25f);
    ASSERT_EQ(inUse->mpSWReverb, processor);
    EXPECT_EQ(processor->mBus, bus + 7) << "the same tag keeps its processor";
    // The real bus is put back before anything else uses the processor, above all its removal.
    processor->mBus = bus;
    EXPECT_EQ(Buses(), 1u);
    EXPECT_FLOAT_EQ(processor->OutputLevel(0), 0.25f);

    // Removing it stops it; the tag stays chosen, and the setting starts again when its asset returns.
    EXPECT_FALSE(mReverb.RemoveResource(hall + 1)) << "no reverb has that tag";
    EXPECT_TRUE(mReverb.RemoveResource(hall));
    EXPECT_EQ(mReverb.GetInUse(), nullptr);
    EXPECT_EQ(Buses(), 0u);
    EXPECT_EQ(mReverb.GetCurrentTag(), hall);
    EXPECT_EQ(audio::ReverbResource::GetAllocator().InUse(), 0u) << "nothing holds the removed setting";
    // With no asset present a level starts nothing, even though the tag is still chosen.
    mReverb.SetSWLevel(0.5f);
    EXPECT_EQ(Buses(), 0u);
    ASSERT_TRUE(mReverb.AddSWReverbResource(mEcho.data(), static_cast<u32>(mEcho.size()), hall));
    // Once the asset is back, the chosen tag runs again without another UseSWReverb, at the 0.75
    // set last.
    mReverb.SetSWLevel(0.75f);
    ASSERT_NE(mReverb.GetInUse(), nullptr);
    EXPECT_EQ(Buses(), 1u);
    EXPECT_FLOAT_EQ(mReverb.GetInUse()->mpSWReverb->OutputLevel(0), 0.75f);

    // Another setting replaces it; a category tag is no reverb.
    const s32 cave = static_cast<s32>(audio::MakeAudioHash("cave"));
    ASSERT_TRUE(mReverb.AddSWReverbResource(mEcho.data(), static_cast<u32>(mEcho.size()), cave));
    mReverb.UseSWReverb(cave, 1.0f);
    // Still one bus: the first setting's processor is gone and not left running beside the new
    // one.
    EXPECT_EQ(Buses(), 1u);
    EXPECT_EQ(mReverb.GetInUse()->GetResourceId(), cave);
    s32 category = cave;
    // The tag exists, but as a reverb; the sound-effect handler looks for a category and leaves it
    // alone.
    EXPECT_FALSE(mSfx.RemoveResource(category));
}

// Each setter changes one vector and must not disturb the others in the runtime. That is why every
// change is followed by a look at a vector that was set earlier or left at its default.
TEST_F(FrontHandlers, TheListenerReachesTheRuntimeWhole) {
    audio::ListenerHandler listener;
    ASSERT_TRUE(listener.Init());
    const audio::VorskRT::VorskPlayer& player = *gVorskMain.GetVorskPlayer();
    // The label tells the vectors apart, since every failure is reported from inside this lambda.
    auto expect = [&](const audio::VorskRT::TbSoundPosition& got, f32 x, f32 y, f32 z, const char* what) {
        EXPECT_FLOAT_EQ(got.x, x) << what;
        EXPECT_FLOAT_EQ(got.y, y) << what;
        EXPECT_FLOAT_EQ(got.z, z) << what;
    };
    // Init alone already fills the runtime: the origin, facing along +z, with +y up.
    expect(player.mListenerPosition[0], 0, 0, 0, "position");
    expect(player.mListenerFrontDirection[0], 0, 0, 1, "front");
    expect(player.mListenerTopDirection[0], 0, 1, 0, "up");
    listener.SetPosition(3, 4, 5);
    listener.SetFront(1, 0, 0);
    expect(player.mListenerPosition[0], 3, 4, 5, "position kept");
    expect(player.mListenerFrontDirection[0], 1, 0, 0, "new front");
    listener.SetUp(0, 0, 1);
    expect(player.mListenerTopDirection[0], 0, 0, 1, "new up");
    expect(player.mListenerFrontDirection[0], 1, 0, 0, "front kept");
}

TEST_F(FrontHandlers, TheInterfaceHandlersHoldElevenIdleEmittersAndTheCommandTable) {
    audio::MixerHandler mixer;
    ASSERT_TRUE(mixer.Init(&mServices));
    audio::GUISFXHandler sfx;
    audio::GUISpeechHandler speech;
    audio::GUIMixerHandler guiMixer;
    audio::GUIMusicHandler music;
    audio::GUIAudioEventHandler events;
    // The music handler refuses to start without its player side, and the event handler below
    // accepts a null in its place. A null for the services is refused.
    EXPECT_FALSE(music.Init(&mServices, nullptr)) << "music off";
    ASSERT_TRUE(sfx.Init(&mServices, &mSfx));
    ASSERT_TRUE(speech.Init(&mServices, &mSfx));
    ASSERT_TRUE(guiMixer.Init(&mServices, &mixer));
    EXPECT_FALSE(events.Init(nullptr, &sfx, nullptr, &speech, &guiMixer));
    ASSERT_TRUE(events.Init(&mServices, &sfx, nullptr, &speech, &guiMixer));
    EXPECT_EQ(events.GetMusicHandler(), nullptr);
    EXPECT_EQ(events.CommandHash(0), audio::MakeAudioHash("musicevent"));
    EXPECT_EQ(events.CommandHash(13), audio::MakeAudioHash("releasesnapshot"));

    // The pool's count and the services' list are checked separately, so an emitter that was made
    // but not listed would show.
    EXPECT_EQ(audio::CatEmitter::InUse(), 11u);
    u32 listed = 0;
    for (audio::Emitter* e = mServices.Emitters().First(); e != nullptr; e = e->mpNext) {
        ++listed;
        EXPECT_EQ(e->GetTypeId(), audio::CatEmitter::kTypeId);
        EXPECT_FALSE(e->IsPlaying());
    }
    EXPECT_EQ(listed, 11u);
    // An update has to pass over emitters that have no event and no category.
    mServices.OnUpdate(40);
    // The handlers return their own emitters here, before the services shut down in TearDown, so
    // the zero below is their doing.
    ASSERT_TRUE(speech.DeInit());
    ASSERT_TRUE(sfx.DeInit());
    EXPECT_EQ(audio::CatEmitter::InUse(), 0u);
    EXPECT_EQ(mServices.Emitters().First(), nullptr);
    // The mixer is a local and is closed before TearDown stops the services it was started with.
    mixer.Deinit();
}

}  // namespace
