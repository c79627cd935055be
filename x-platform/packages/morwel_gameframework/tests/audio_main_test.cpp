// The audio main object: its handlers, the audio hash, what it answers without audio, and the
// bank-loading gate.
#include <gtest/gtest.h>

#include <vector>

#include "modules/Audio/AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "testing/audio_pools.h"
#include "testing/music_asset_writer.h"

namespace {

TEST(AudioMainTest, HandlersHashesAndWhatWorksWithoutAudio) {
    using Morwel::Framework::AudioMain;
    AudioMain main;
    EXPECT_EQ(main.GetMixerHandler(), nullptr);
    EXPECT_EQ(main.GetReverbHandler(), nullptr);
    EXPECT_EQ(main.GetListenerHandler(), nullptr);
    audio::MixerHandler mixer;
    audio::ReverbHandler reverb;
    main.SetMixerHandler(&mixer);
    main.SetReverbHandler(&reverb);
    EXPECT_EQ(main.GetMixerHandler(), &mixer);
    EXPECT_EQ(main.GetReverbHandler(), &reverb);
    EXPECT_EQ(main.BankExists("banks/sfx"), -1) << "no services: audio is off";

    EXPECT_EQ(AudioMain::MakeHash(nullptr), 0u);
    EXPECT_EQ(AudioMain::MakeHash(""), 0x811C9DC5u);
    EXPECT_EQ(AudioMain::MakeHash("a"), 0x050C5D7Eu) << "FNV-1 of one byte";
    EXPECT_EQ(AudioMain::MakeHash("win"), 0x3A66076Du);
    EXPECT_EQ(AudioMain::MakeHash("WIN"), 0x3A66076Du) << "names fold case";
    EXPECT_EQ(AudioMain::MakeHash("master-fader"), 0xFFD9B1DCu);
    EXPECT_EQ(AudioMain::GetNameHashFromFullPath("a\\b/c.d.e"), AudioMain::MakeHash("c"));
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
