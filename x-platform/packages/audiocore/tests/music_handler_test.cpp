// Music through the music handler: assets become resources on channels, register their tracks with the
// engine only when music loading starts, post their events by name, hold and release, follow their bus.
#include <cstring>
#include <string>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "path_fixture.h"
#include "services/AudioHash.h"
#include "services/AudioLog.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"
#include "snd/sndi.h"
#include "testing/music_asset_writer.h"
#include "testing/recording_audio_log.h"

namespace PathTest {
namespace {

using Testing::MusicEventCode;
using Testing::MusicTrackHandle;

constexpr int kHubId = 0x4855;
constexpr u32 kStream = MusicTrackHandle(0, 0);
constexpr u32 kBank = MusicTrackHandle(0, 1);

// A part head and a 2040 ms segment on the stream track (and one on the bank track when asked); event 1
// starts the walk.
Testing::MusicMapWriter HubMap(bool bankTrack) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .beatsPerBar = 4, .bars = 2, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 2040});
    w.tracks.push_back({});
    if (bankTrack) w.tracks.push_back({.subBanks = {{0, 4, 4}}});
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u)}});
    return w;
}

Testing::MusicAssetWriter HubAsset(bool bankTrack) {
    Testing::MusicAssetWriter asset;
    asset.tracks.push_back({"hub_str", kStream});
    if (bankTrack) asset.tracks.push_back({"hub_bank", kBank});
    asset.events.push_back({"Hub_Theme", MusicEventCode(0, 1)});
    asset.events.push_back({"hub_unknown", MusicEventCode(0, 7)});
    asset.map = HubMap(bankTrack).Write();
    return asset;
}

class FakeBus final : public audio::IMixerBus {
public:
    f32 GetValue() const override { return value; }
    void SetPosition(f32 p) override { position = p; }
    s32 GetTagId() const override { return 77; }
    f32 value = 1.0f;
    f32 position = -1.0f;
};

class FakeMixer final : public audio::IMixerControl {
public:
    s32 FindFader(const audio::MixerCriterion* criteria, u32 count) override {
        asked = count == 1 ? *criteria : audio::MixerCriterion{};
        return 77;
    }
    audio::MixerCriterion asked;
};

class MusicHandler : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        SNDI_mutexalloc();
        // The services' start-up binds the music pools; these tests run the handler without it.
        audio::PathResource::SetClassAllocator(Kettra::Common::DefaultIAllocator::GetSingletonPtr());
        audio::PathEmitter::SetClassAllocator(Kettra::Common::DefaultIAllocator::GetSingletonPtr());
        audio::PathEmitter::SetServices(&services);
        ASSERT_TRUE(music.Init(&services));
        glue->files["music/hub_str.mus"] = {1, 2, 3};
    }
    void TearDown() override {
        for (int id : ids) {
            music.CloseChannel(id);
            music.RemoveResource(id);
        }
        audio::PathEmitter::SetServices(nullptr);
        EXPECT_EQ(services.Resources().First(), nullptr);
        EXPECT_EQ(services.Emitters().First(), nullptr);
        EXPECT_EQ(audio::PathResource::GetAllocator().InUse(), 0u);
        EXPECT_EQ(audio::PathEmitter::GetAllocator().InUse(), 0u);
        audio::PathResource::SetClassAllocator(nullptr);
        audio::PathEmitter::SetClassAllocator(nullptr);
        Engine::TearDown();
    }
    // Loads an asset as the asset handler does; its bytes live as long as the test.
    bool Load(int id, const Testing::MusicAssetWriter& asset, const char* dir = "music/") {
        assets.push_back(asset.Write());
        ids.push_back(id);
        return music.CreateResource(id, assets.back().data(), static_cast<u32>(assets.back().size()), dir);
    }
    RecordingTrack* Imp(u32 handle) { return static_cast<RecordingTrack*>(PATH_gettrackimp(static_cast<int>(handle))); }

    audio::AudioServicesHandler services;
    audio::MusicHandler music;
    std::vector<std::vector<u8>> assets;
    std::vector<int> ids;
};

TEST_F(MusicHandler, AnAssetPlaysItsNamedEventsOnceMusicLoadingHasStarted) {
    ASSERT_TRUE(Load(kHubId, HubAsset(false)));
    EXPECT_EQ(music.CreateChannel(kHubId), 0);
    EXPECT_EQ(music.GetChannel(kHubId), 0);
    // Nothing reaches the engine before the audio root admits music loading.
    EXPECT_EQ(PATH_numtracks(-1), 0);
    EXPECT_TRUE(music.Pending());
    music.PlayEvent(0, audio::MakeAudioHash("hub_theme"));
    EXPECT_EQ(music.GetLastEventPlayed(), audio::MakeAudioHash("hub_theme"));

    EXPECT_TRUE(music.StartBankLoading());
    EXPECT_STREQ(music.CurrentResource()->MusName(), "music/hub_str.mus");
    ASSERT_NE(Imp(kStream), nullptr);
    EXPECT_EQ(music.CurrentResource()->AllTracksInProject(), 0x01FFFFFF);
    // No static bank: ready at once, and nothing else waits.
    EXPECT_FALSE(music.Pending());
    EXPECT_EQ(music.CurrentResource(), nullptr);

    music.PlayEvent(0, audio::MakeAudioHash("HUB_THEME"));
    RunTo(200);
    ASSERT_FALSE(Imp(kStream)->plays.empty());
    EXPECT_EQ(Imp(kStream)->plays[0].node, 1);
    EXPECT_TRUE(music.IsPlaying());
    // A name the asset lacks, or whose code the map lacks, posts nothing new.
    EXPECT_FALSE(music.GetEmitter(0)->PlayEvent(audio::MakeAudioHash("hub_missing")));
    EXPECT_FALSE(music.GetEmitter(0)->PlayEvent(audio::MakeAudioHash("hub_unknown")));

    music.StopChannel(0);
    EXPECT_GE(Imp(kStream)->stops, 1);
    EXPECT_FALSE(music.IsPlaying());
}

TEST_F(MusicHandler, AStaticBankMustLoadBeforeEventsPlay) {
    glue->files["music/hub_bank0.mus"] = Testing::MusicSubBankFile({});
    glue->holdLoads = true;
    ASSERT_TRUE(Load(kHubId, HubAsset(true)));
    ASSERT_EQ(music.CreateChannel(kHubId), 0);
    ASSERT_TRUE(music.StartBankLoading());
    ASSERT_NE(Imp(kBank), nullptr);
    EXPECT_EQ(glue->loads, std::vector<std::string>{"music/hub_bank0.mus"});

    // Still loading: the event is refused and nothing is posted.
    EXPECT_FALSE(music.GetEmitter(0)->PlayEvent(audio::MakeAudioHash("hub_theme")));
    RunTo(200);
    EXPECT_TRUE(Imp(kStream)->plays.empty());
    EXPECT_TRUE(music.Pending());

    glue->holdLoads = false;
    RunTo(400);
    EXPECT_FALSE(music.Pending());
    EXPECT_TRUE(music.GetEmitter(0)->PlayEvent(audio::MakeAudioHash("hub_theme")));
    RunTo(600);
    EXPECT_FALSE(Imp(kStream)->plays.empty());
}

TEST_F(MusicHandler, MissingOrUnsafeFilesLeaveTheAssetSilentWithoutHoldingLoadingOpen) {
    const struct {
        const char* stream;
        const char* bank;  // null: no bank track
    } cases[] = {
        {"hub_gone", nullptr},       // no stream file
        {"hub_str", "hub_gone"},     // no first sub-bank file
        {"../hub_str", nullptr},     // out of the disc folder
        {"/music/hub_str", nullptr}, // absolute
        {"c:hub_str", nullptr},      // a device
        {"hub_str", "..\\hub_bank"},
    };
    for (const auto& c : cases) {
        glue->files["../hub_str.mus"] = {1};
        glue->files["music/../hub_str.mus"] = {1};
        glue->files["music/..\\hub_bank0.mus"] = {1};
        Testing::MusicAssetWriter asset = HubAsset(c.bank != nullptr);
        asset.tracks[0].name = c.stream;
        if (c.bank != nullptr) asset.tracks[1].name = c.bank;
        ASSERT_TRUE(Load(kHubId, asset));
        ASSERT_EQ(music.CreateChannel(kHubId), 0);
        music.StartBankLoading();
        EXPECT_FALSE(music.Pending()) << c.stream;
        EXPECT_TRUE(glue->loads.empty()) << c.stream;
        EXPECT_FALSE(music.GetEmitter(0)->PlayEvent(audio::MakeAudioHash("hub_theme"))) << c.stream;
        music.CloseChannel(kHubId);
        EXPECT_TRUE(music.RemoveResource(kHubId));
        EXPECT_EQ(PATH_numtracks(-1), 0) << c.stream;
        ids.clear();
    }
}

TEST_F(MusicHandler, DamagedAssetsAreRefusedWhole) {
    const std::vector<u8> good = HubAsset(false).Write();
    u32 mapOffset = 0;
    std::memcpy(&mapOffset, good.data() + 4, 4);
    const auto word = [](std::vector<u8> bytes, std::size_t at, u32 value) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<u8>(value >> (8 * i));
        return bytes;
    };
    const auto size = static_cast<u32>(good.size());
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"header cut short", std::vector<u8>(good.begin(), good.begin() + 20)},
        {"map past the end", word(good, 8, size - mapOffset + 1)},
        {"map offset past the end", word(good, 4, size + 4)},
        {"map over the header", word(good, 4, 8)},
        {"tracks past the end", word(good, 12, 0x10000000)},
        {"events past the end", word(good, 24, size - 4)},
        {"entries over the map", word(good, 16, mapOffset)},
        {"a name past the end", word(good, 28, size + 100)},
        {"a name without its end", word(good, 28, size - 1)},
    };
    for (const auto& c : cases) {
        std::vector<u8> bytes = c.bytes;
        if (std::string(c.what) == "a name without its end") bytes.back() = 'x';
        EXPECT_FALSE(music.CreateResource(kHubId, bytes.data(), static_cast<u32>(bytes.size()), "music/")) << c.what;
        EXPECT_EQ(services.Resources().First(), nullptr) << c.what;
        EXPECT_FALSE(music.Pending()) << c.what;
    }
    // Nothing was kept from the pool.
    EXPECT_EQ(audio::PathResource::GetAllocator().InUse(), 0u);
}

TEST_F(MusicHandler, ThreeAssetsWaitAndAFourthIsNotQueued) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Load(kHubId + i, HubAsset(false)));
    EXPECT_EQ(music.PendingResources(), 3u);
    // Channels run out after three; an id of 0 gets none.
    EXPECT_EQ(music.CreateChannel(0), -1);
    EXPECT_EQ(music.CreateChannel(kHubId), 0);
    EXPECT_EQ(music.CreateChannel(kHubId + 1), 1);
    // A page holds two path emitters: the third takes a second page, which a trim gives back once free.
    EXPECT_EQ(music.CreateChannel(kHubId + 2), 2);
    EXPECT_NE(music.GetEmitter(2), nullptr);
    EXPECT_EQ(music.GetChannel(kHubId + 2), 2);
    EXPECT_EQ(audio::PathEmitter::GetAllocator().PageCount(), 2u);
    EXPECT_EQ(music.CreateChannel(kHubId + 3), -1) << "three channels";
    music.CloseChannel(kHubId + 2);
    audio::PathEmitter::TrimAllocatorPages();
    EXPECT_EQ(audio::PathEmitter::GetAllocator().PageCount(), 1u);
}

TEST_F(MusicHandler, AnAssetUnloadedWhileItWaitsLeavesNothingBehind) {
    ASSERT_TRUE(Load(kHubId, HubAsset(false)));
    ASSERT_TRUE(Load(kHubId + 1, HubAsset(false)));
    ASSERT_EQ(music.CreateChannel(kHubId), 0);
    // The current one and a waiting one go: loading has nothing left to do.
    ASSERT_TRUE(music.StartBankLoading());
    EXPECT_TRUE(music.RemoveResource(kHubId + 1));
    EXPECT_EQ(music.PendingResources(), 1u);
    // The channel's emitter still holds the current resource: it is cleared, and the emitter lets it go
    // on its next update.
    EXPECT_TRUE(music.RemoveResource(kHubId));
    EXPECT_FALSE(music.Pending());
    EXPECT_EQ(PATH_numtracks(-1), 0);
    ASSERT_NE(music.GetEmitter(0)->Resource(), nullptr);
    services.OnUpdate(0);
    EXPECT_EQ(music.GetEmitter(0)->Resource(), nullptr);
    EXPECT_FALSE(music.RemoveResource(kHubId));
}

TEST_F(MusicHandler, HoldsAreCounted) {
    ASSERT_TRUE(Load(kHubId, HubAsset(false)));
    ASSERT_EQ(music.CreateChannel(kHubId), 0);
    music.StartBankLoading();
    const auto paused = [] { return Record(static_cast<int>(kStream))->Flag(Path::TRACK_PAUSED); };
    // A release with no hold changes nothing, and the next hold still pauses.
    music.UnHoldAll();
    music.HoldAll();
    music.HoldAll();
    EXPECT_TRUE(paused());
    music.UnHoldAll();
    EXPECT_TRUE(paused());
    EXPECT_TRUE(music.IsHeld());
    music.UnHoldAll();
    EXPECT_FALSE(paused());
    EXPECT_FALSE(music.IsHeld());
}

TEST_F(MusicHandler, VolumeFollowsTheChannelsBus) {
    FakeBus bus;
    FakeMixer mixer;
    services.MixerBuses().PushFront(&bus);
    services.SetMixerControlOverride(&mixer);
    ASSERT_TRUE(Load(kHubId, HubAsset(false)));
    ASSERT_EQ(music.CreateChannel(kHubId), 0);
    EXPECT_EQ(mixer.asked.mName, audio::MakeAudioHash("track"));
    EXPECT_EQ(mixer.asked.mValue, kHubId);
    ASSERT_EQ(music.GetEmitter(0)->MixerBus(), &bus);
    music.StartBankLoading();

    const auto scale = [] { return Record(static_cast<int>(kStream))->VolScale(); };
    bus.value = 0.5f;
    services.OnUpdate(0);
    EXPECT_EQ(scale(), 63);  // 0.5 x 127
    // 0.9 x 127 is sent as 114, which the engine holds at its most, 100.
    bus.value = 0.9f;
    services.OnUpdate(0);
    EXPECT_EQ(scale(), 100);
    music.SetIntensity(0, 127);
    EXPECT_FLOAT_EQ(bus.position, 1.0f);
    music.SetIntensity(0, 128);
    EXPECT_FLOAT_EQ(bus.position, 1.0f);
    services.MixerBuses().Clear();
    services.SetMixerControlOverride(nullptr);
}


TEST_F(MusicHandler, PathEventsAreReportedOnlyWhileTheirChannelIsOn) {
    Testing::RecordingAudioLog log;
    services.SetLoggy(&log);
    ASSERT_TRUE(Load(kHubId, HubAsset(false)));
    ASSERT_EQ(music.CreateChannel(kHubId), 0);
    music.StartBankLoading();
    const u32 theme = audio::MakeAudioHash("hub_theme");
    music.PlayEvent(0, theme);
    RunTo(200);
    services.OnUpdate(200);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(log.renders, 1);

    audio::loggy::SetChannelState("pathevents", true);
    music.PlayEvent(0, theme);
    ASSERT_EQ(log.lines.size(), 1u);
    // No name table in this build: every name reads "Unknown".
    EXPECT_EQ(log.lines[0], "Trying to play track:Unknown event:Unknown");
    RunTo(400);
    services.OnUpdate(400);
    services.OnUpdate(400);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Trying to play track:Unknown event:Unknown", "Playing track:Unknown event:Unknown"}));
    EXPECT_EQ(log.renders, 3);
    audio::loggy::ResetChannels();
    services.SetLoggy(nullptr);
}

TEST(MusicAudioHash, NamesAndPaths) {
    EXPECT_EQ(audio::MakeAudioHash("win"), 0x3A66076Du);
    EXPECT_EQ(audio::MakeAudioHash("WIN"), 0x3A66076Du);
    EXPECT_EQ(audio::MakeAudioHash(nullptr), 0u);
    EXPECT_EQ(audio::MakeAudioHash(""), 0x811C9DC5u);
    EXPECT_EQ(audio::MakeAudioHash("master-fader"), 0xFFD9B1DCu);
    EXPECT_EQ(audio::GetNameHashFromFullPath("a\\b/c.d.e"), audio::MakeAudioHash("c"));
    EXPECT_EQ(audio::GetNameHashFromFullPath(std::string(300, 'x').c_str()),
              audio::MakeAudioHash(std::string(255, 'x').c_str()));

}

}  // namespace
}  // namespace PathTest
