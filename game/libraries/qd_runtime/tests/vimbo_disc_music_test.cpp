// The test disc's music drives the reaction toy's beat sequencer: the music project's and the toy's music
// assets, loaded as their streams load them, take channels 0 and 1, register with the music engine (on a
// back end that plays each segment for its length) once music loading starts, and the sequencer's cues
// on channel 1 play their parts, whose "numbeats" and beats it turns into game events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Games/Vimbo/VimboSequencer.h"
#include "Maths/cTime.h"
#include "AudioMain.h"
#include "path_fixture.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "testing/audio_pools.h"
#include "MusicResourceHandler.h"
#include "snd/sndi.h"
#include "testing/test_disc.h"
#include "testing/audio_root.h"

namespace {

using Testing::TestDisc;

class VimboDiscMusic : public PathTest::Engine {
protected:
    // The handler these tests attach hangs from a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

    void SetUp() override {
        Engine::SetUp();
        SNDI_mutexalloc();
        audio::PathEmitter::SetServices(&mServices);
        ASSERT_TRUE(mMusic.Init(&mServices));
        mAssets.SetMusicHandler(&mMusic);
        for (const TestDisc::RuntimeFile& file : TestDisc::MusicFiles()) glue->files[file.path] = file.bytes;
        for (const char* stream : {"Global", "DPR/games/Vimbo"}) {
            for (Testing::TestDiscAsset& asset : TestDisc::MusicAssets(stream)) mLoaded.push_back(std::move(asset));
        }
        ASSERT_EQ(mLoaded.size(), 2u);
        for (Testing::TestDiscAsset& asset : mLoaded) {
            cRillFileIdentifier id;
            id.mpFileName = asset.fileName.c_str();
            mAssets.Init(asset.bytes.data(), static_cast<u32>(asset.bytes.size()), &id);
        }
        gAudioMain->SetMusicHandler(&mMusic);
    }
    void TearDown() override {
        gAudioMain->SetMusicHandler(nullptr);
        for (Testing::TestDiscAsset& asset : mLoaded) {
            cRillFileIdentifier id;
            id.mpFileName = asset.fileName.c_str();
            mAssets.DeInit(asset.bytes.data(), 0, &id);
        }
        audio::PathEmitter::SetServices(nullptr);
        Engine::TearDown();
    }
    static void OnEvent(VimboDiscMusic* test, s32 msToNext) { test->mEvents.push_back({test->glue->now, msToNext}); }

    Testing::MusicPools mPools;
    audio::AudioServicesHandler mServices;
    audio::MusicHandler mMusic;
    Morwel::audio::MusicResourceHandler mAssets;
    std::vector<Testing::TestDiscAsset> mLoaded;
    struct GameEvent {
        u32 at;
        s32 msToNext;
    };
    std::vector<GameEvent> mEvents;
};

TEST_F(VimboDiscMusic, TheToysCuesPlayTheirPartsAndMakeGameEvents) {
    EXPECT_EQ(mMusic.GetChannel(audio::GetNameHashFromFullPath(TestDisc::kMusicProjectAsset)), 0);
    EXPECT_EQ(mMusic.GetChannel(audio::GetNameHashFromFullPath(TestDisc::kVimboMusicAsset)), 1);
    // As the audio root admits music: both register, the toy's once its static bank has loaded.
    ASSERT_TRUE(mMusic.StartBankLoading());
    u32 now = 0;
    while (mMusic.Pending() && now < 2000) RunTo(now += 50);
    ASSERT_FALSE(mMusic.Pending());
    EXPECT_EQ(glue->loads, std::vector<std::string>{"music/vimbo_bank0.mus"});
    const int toy = audio::MusicHandler::PathTrackId(1);
    ASSERT_NE(PATH_gettrackimp(toy), nullptr);

    cVimboSequencer sequencer;
    sequencer.Init(0);
    sequencer.Begin(MakeCallback(&OnEvent, static_cast<VimboDiscMusic*>(this)));
    const u32 start = now;
    std::vector<int> nodes;
    // The intro (4 beats) and the first level section (16 beats) at 120 beats a minute: 10 s, and the
    // level section's first bar again.
    for (; now < start + 10500; now += 20) {
        RunTo(now);
        sequencer.Update(cTime());
        PATHSTATUS status{};
        if (PATH_status(toy, &status) >= 0 && status.playingnode >= 0 && (nodes.empty() || nodes.back() != status.playingnode)) {
            nodes.push_back(status.playingnode);
        }
    }
    // pop's fill_1 is cue 1 (a head and one bar: node 1), level_1 cue 6: five fills of one bar before
    // it, its head at 10 and its bars at 11 to 14.
    EXPECT_EQ(nodes, (std::vector<int>{1, 11, 12, 13, 14, 11}));
    int beats = 0;
    EXPECT_EQ(PATH_getnamedvalue(toy, "numbeats", &beats), 0);
    EXPECT_EQ(beats, TestDisc::kVimboLevelBeats);
    EXPECT_EQ(sequencer.m_NumBeatsForSection, TestDisc::kVimboLevelBeats);
    // The level section's calls, a bar apart. (The engine reports a part started when it queues the
    // part's head, a look-ahead before it is heard, so the sequencer starts counting the section's beats
    // that much early.)
    ASSERT_EQ(mEvents.size(), 3u);
    for (std::size_t i = 0; i < mEvents.size(); ++i) {
        EXPECT_EQ(mEvents[i].msToNext, 4 * TestDisc::kMusicBeatMs) << i;
        if (i > 0) {
            EXPECT_EQ(mEvents[i].at - mEvents[i - 1].at, 4u * TestDisc::kMusicBeatMs) << i;
        }
    }
    sequencer.Deinit();
}

}  // namespace
