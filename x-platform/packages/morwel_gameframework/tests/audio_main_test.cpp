// The audio main object: its handlers, the reverb handler's record of what it was asked, the audio hash
// and the bank-loading gate.
#include <gtest/gtest.h>

#include <vector>

#include "modules/Audio/AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "testing/audio_pools.h"
#include "testing/music_asset_writer.h"

namespace {

TEST(AudioMainTest, HandlersRecordTheirCallsInOrder) {
    Morwel::Framework::AudioMain main;
    EXPECT_EQ(main.GetMixerHandler(), nullptr);
    EXPECT_EQ(main.GetReverbHandler(), nullptr);
    audio::MixerHandler mixer;
    audio::ReverbHandler reverb;
    main.SetMixerHandler(&mixer);
    main.SetReverbHandler(&reverb);
    ASSERT_EQ(main.GetMixerHandler(), &mixer);

    for (u32 i = 0; i < audio::HandlerCallRecord::kSize + 2; ++i) reverb.UseHWReverb(100 + i, 0.5f);
    EXPECT_EQ(reverb.Calls().Count(), audio::HandlerCallRecord::kSize + 2);
    EXPECT_EQ(reverb.Calls().Recent(audio::HandlerCallRecord::kSize - 1).mName, 102u) << "the oldest kept call";
    reverb.ClearCalls();

    reverb.UseSWReverb(Morwel::Framework::AudioMain::MakeHash("Hall"), 0.25f);
    reverb.UseHWReverb(3, 0.25f);
    ASSERT_EQ(reverb.Calls().Count(), 2u);
    EXPECT_EQ(reverb.Calls().Recent(1).mCall, audio::ReverbHandler::eUseSWReverb);
    EXPECT_EQ(reverb.Calls().Recent(1).mName, Morwel::Framework::AudioMain::MakeHash("hall")) << "names fold case";
    EXPECT_EQ(reverb.Calls().Recent(0).mCall, audio::ReverbHandler::eUseHWReverb);
    EXPECT_EQ(reverb.Calls().Recent(0).mName, 3u);
    reverb.ClearCalls();
    EXPECT_EQ(reverb.Calls().Count(), 0u);

    EXPECT_EQ(Morwel::Framework::AudioMain::MakeHash(nullptr), 0u);
    EXPECT_EQ(Morwel::Framework::AudioMain::MakeHash("a"), 0x050C5D7Eu) << "FNV-1 of one byte";
    main.Set3DReverbInfo(5.0f, 40.0f);
    EXPECT_FLOAT_EQ(main.Get3DReverbMinDistance(), 5.0f);
    EXPECT_FLOAT_EQ(main.Get3DReverbMaxDistance(), 40.0f);
}

// Music bank loading is admitted while the music handler has a resource waiting, and ends when it has
// none: one whose stream file is missing never becomes ready, and must not keep the level load waiting.
TEST(AudioMainTest, MusicBankLoadingRunsWhileMusicIsPending) {
    Morwel::Framework::AudioMain main;
    Testing::MusicPools pools;
    audio::AudioServicesHandler services;
    audio::MusicHandler music;
    ASSERT_TRUE(music.Init(&services));
    main.SetMusicHandler(&music);
    EXPECT_FALSE(main.ProcessBankLoading()) << "no services: audio is off";
    main.SetServices(&services);
    EXPECT_FALSE(main.ProcessBankLoading());
    EXPECT_EQ(main.GetBankLoading(), 0);

    Testing::MusicAssetWriter writer;
    writer.tracks.push_back({"nowhere_str", Testing::MusicTrackHandle(0, 0)});
    writer.map = {1, 2, 3, 4};
    std::vector<u8> asset = writer.Write();
    ASSERT_TRUE(music.CreateResource(0x600D, asset.data(), static_cast<u32>(asset.size()), "music/"));
    EXPECT_TRUE(main.ProcessBankLoading());
    EXPECT_EQ(main.GetBankLoading(), 2);
    EXPECT_FALSE(main.ProcessBankLoading());
    EXPECT_EQ(main.GetBankLoading(), 0);
    EXPECT_TRUE(music.RemoveResource(0x600D));
}

}  // namespace
