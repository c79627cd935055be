// Music assets ("MVK") reach the music handler through their asset handler: named by the file's base
// name, their folder below the platform folder, their names recorded for the audio log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "MusicResourceHandler.h"
#include "Rill/RillAssetManager.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "services/AudioHash.h"
#include "services/AudioLog.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "testing/music_asset_writer.h"
#include "testing/recording_audio_log.h"

namespace {

// Each test runs on a stepped clock and freshly reset audio and driver state. The fixture owns the
// clock, so TearDown has to put the previous time source back before the clock is destroyed, or
// the platform would keep a dangling pointer.
class MusicResourceHandler : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
    }
    void TearDown() override {
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
};

TEST(MusicResourceHandlerPaths, TheMusicFolderBelowThePlatformFolder) {
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {
        {"D:\\Game\\Revolution\\Music\\Hub.MVK", "music/"},
        {"revolution/music/sub/hub.mvk", "music/sub/"},
        {"Music\\Hub.mvk", "music/"},
        {"hub.mvk", ""},
    };
    for (const auto& c : cases) {
        char dir[256];
        Morwel::audio::MusicResourceHandler::StripMusicPath(dir, sizeof(dir), c.path);
        Morwel::audio::MusicResourceHandler::RemoveFilenameFromPath(dir);
        EXPECT_STREQ(dir, c.dir) << c.path;
    }
    // Six bytes hold five characters and the terminator, so "music/hub.mvk" is cut to "music"
    // rather than written past the buffer.
    char small[6];
    Morwel::audio::MusicResourceHandler::StripMusicPath(small, sizeof(small), "revolution/music/hub.mvk");
    EXPECT_STREQ(small, "music");
}


TEST_F(MusicResourceHandler, AMusicAssetsTrackAndEventNamesAreRecordedForItsLog) {
    audio::AudioServicesHandler services;
    ASSERT_TRUE(services.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
    // Name recording is switched on and its table created before LoadMvk runs, because the
    // GetHashName checks below read back text recorded during the load.
    services.SetHashDebug(true);
    services.CreateHashTable();
    Testing::RecordingAudioLog log;
    services.SetLoggy(&log);
    audio::loggy::SetChannelState("pathevents", true);
    audio::MusicHandler music;
    ASSERT_TRUE(music.Init(&services));
    Morwel::audio::MusicResourceHandler handler;
    handler.SetMusicHandler(&music);

    Testing::MusicAssetWriter asset;
    asset.tracks.push_back({"hub_str", Testing::MusicTrackHandle(0, 0)});
    asset.events.push_back({"Hub_Theme", Testing::MusicEventCode(0, 1)});
    asset.map = std::vector<u8>(64, 0);
    std::vector<u8> bytes = asset.Write();
    cRillFileIdentifier id;
    // The folder and extension drop out of the asset's name, leaving "Hub_Loop". The lookups below
    // use lower-case spellings, so they also show that the hash ignores case while the recorded
    // text keeps the spelling it came with.
    id.SetFileName("Revolution\\Music\\Hub_Loop.mvk", "MVK");
    handler.LoadMvk(bytes.data(), static_cast<u32>(bytes.size()), &id);
    ASSERT_EQ(music.GetChannel(audio::MakeAudioHash("hub_loop")), 0);
    EXPECT_STREQ(services.GetHashName(audio::MakeAudioHash("hub_loop")), "Hub_Loop");
    EXPECT_STREQ(services.GetHashName(audio::MakeAudioHash("hub_theme")), "Hub_Theme");
    EXPECT_STREQ(services.GetHashName(audio::MakeAudioHash("hub_str")), "hub_str");
    // Neither the asset nor its path contains "track", so this name has to come from the audio
    // code itself.
    EXPECT_STREQ(services.GetHashName(audio::MakeAudioHash("track")), "track");
    // Its tracks are not registered yet, so the request goes no further than the log.
    music.PlayEvent(0, audio::MakeAudioHash("HUB_THEME"));
    // Comparing the whole vector also proves that nothing else was logged. The event was requested
    // as "HUB_THEME" but is logged with the asset's spelling.
    EXPECT_EQ(log.lines, std::vector<std::string>{"Trying to play track:Hub_Loop event:Hub_Theme"});

    handler.UnloadMvk(&id);
    // Channel state is set through a free function rather than through the services object, so it
    // is reset separately from DeInit.
    audio::loggy::ResetChannels();
    services.DeInit();
}

}  // namespace
