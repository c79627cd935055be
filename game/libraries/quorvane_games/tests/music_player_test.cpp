// The music player on a scripted music engine and recording music channels: the catalogue and the
// playlists over it, the choice of the entry to follow (random, custom ticks), stings, pausing, and the
// arming of a track, which plays it at once except behind a sting that still sounds.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Jukebox/Jukebox.h"
#include "Jukebox/Path/QuorvaneMusicPlayerPATH.h"
#include "audio/AudioHelper.h"
#include "qd_core/MemoryStream.h"
#include "services/MusicHandler.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using namespace QuorvaneMusic;
using QuorvaneAudio::CUSTOM_MUSIC;
using QuorvaneAudio::MUSIC_NULL;

// Music channels whose playing is set by the test.
struct RecordingMusic final : audio::helper::IMusicChannels {
    s32 GetChannel(u32) override { return 0; }
    void PlayEvent(s32, u32 event) override { events.push_back(event); }
    void StopChannel(s32) override {}
    void SetIntensity(s32, u32) override {}
    bool IsPlaying() override { return playing; }

    bool playing = false;
    std::vector<u32> events;
};

// The engine track of music channel 0, as the test sets it.
struct ScriptedEngine {
    static int Status(int handle) {
        lastHandle = handle;
        return status;
    }
    static void Callbacks(PATHPARTSTARTED started, PATHEVENTRELEASED, PATHCALLBACKACTION) { partStarted = started; }
    static inline int status = 0;
    static inline int lastHandle = 0;
    static inline PATHPARTSTARTED partStarted = nullptr;
};
constexpr MusicPlayerEngine kScripted{&ScriptedEngine::Callbacks, &ScriptedEngine::Status};

constexpr const char* kTitles[] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"};

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::helper::SetMusicChannels(&music);
        cQuorvaneMusicPlayerPATH::SetMusicEngine(&kScripted);
        ScriptedEngine::status = 0;
        ScriptedEngine::partStarted = nullptr;
        player = static_cast<cQuorvaneMusicPlayerPATH*>(cQuorvaneMusicPlayer::Instance());
        player->m_Playlists.clear();
        player->Init();
        player->AddMultipleTracks(kTitles, 8);
        Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist = false;
        TakePlayed();
        gAudioInterface.CueMusic(MUSIC_NULL, 0.0f);
    }
    void TearDown() override {
        player->m_Playlists.clear();
        player->Deinit();
        Jukebox::ms_JukeboxSavedata.SetDefaults();
        cQuorvaneMusicPlayerPATH::SetMusicEngine(nullptr);
        audio::helper::SetMusicChannels(nullptr);
        gAudioInterface.CueMusic(MUSIC_NULL, 0.0f);
    }

    // A playlist of the first `count` test titles, `ticked` entries ticked, registered and active.
    cQuorvanePlaylist& Playlist(u32 count, std::vector<u32> ticked = {}) {
        cQuorvanePlaylist& playlist = lists.emplace_back();
        playlist.SetPlaylistName("Test");
        player->GeneratePlaylistFromTrackNames(playlist, kTitles, count);
        for (u32 i : ticked) playlist.GetEntry(i)->play = true;
        player->AddPlaylist(&playlist);
        player->SetActivePlaylist(&playlist);
        return playlist;
    }
    // The title the facade was last asked to play through the custom cue; "" for none. Clears.
    static std::string TakePlayed() {
        std::string played;
        if (gAudioInterface.GetLastRequestedMusic() == CUSTOM_MUSIC) {
            for (const char* title : {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "Lift_music"}) {
                if (gAudioInterface.GetMusicDefinition(CUSTOM_MUSIC).event == audio::helper::MakeHash(title)) played = title;
            }
        }
        gAudioInterface.PlayMusic(MUSIC_NULL);
        return played;
    }
    // One update with the engine track in `status`, after a part start when `started`.
    void Step(int status, bool started = false) {
        ScriptedEngine::status = status;
        if (started) {
            ASSERT_NE(ScriptedEngine::partStarted, nullptr);
            ScriptedEngine::partStarted(0, 0);
        }
        player->Update();
    }
    s32 Current() const { return player->m_Info.pCurrent != nullptr ? static_cast<s32>(player->m_Info.pCurrent->index) : -1; }
    s32 Next() const { return player->m_Info.pNext != nullptr ? static_cast<s32>(player->m_Info.pNext->index) : -1; }

    RecordingMusic music;
    cQuorvaneMusicPlayerPATH* player = nullptr;
    std::deque<cQuorvanePlaylist> lists;
};

TEST_F(MusicPlayerTest, TheCatalogueHoldsSixtyTitlesAndReturnsPresentOnes) {
    // 6 game-show tracks and 8 test titles so far; fill to 60 with distinct names.
    std::vector<std::string> names;
    for (u32 i = 0; i < 47; ++i) names.push_back("Fill" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    cTrackInfo* first = player->AddMultipleTracks(pointers.data(), 46);
    EXPECT_EQ(first, &player->m_GameTracks[14]);
    EXPECT_EQ(player->m_Tracks.size(), 60u);
    EXPECT_EQ(player->AddTrack(pointers[46]), nullptr) << "the 61st";
    EXPECT_EQ(player->AddMultipleTracks(pointers.data(), 1), nullptr) << "full: nothing added";
    EXPECT_EQ(player->AddTrack("T3"), &player->m_GameTracks[9]) << "present, though full";
    EXPECT_EQ(player->m_GameTracks[0].pTrackTitle, std::string("Gameshow_Track1"));
    EXPECT_EQ(player->m_GameTracks[9].trackId, audio::helper::MakeHash("t3"));
    EXPECT_EQ(player->m_GameTracks[9].type, eMusicType_Game);

    cQuorvanePlaylist playlist;
    const char* wanted[] = {"Fill45", "Fill46", "Nowhere", "T3", "T3"};
    player->GeneratePlaylistFromTrackNames(playlist, wanted, 5);
    ASSERT_EQ(playlist.GetNumEntries(), 3u) << "the missing titles are skipped";
    EXPECT_EQ(playlist.GetEntry(1)->pInfo, &player->m_GameTracks[9]);
    EXPECT_EQ(playlist.GetEntry(2)->index, 2u);
}

TEST_F(MusicPlayerTest, SteppingBetweenTwelvePlaylistsNeverReachesTheLast) {
    std::deque<cQuorvanePlaylist> twelve(12);
    for (cQuorvanePlaylist& p : twelve) player->AddPlaylist(&p);
    const struct {
        u32 from;
        s32 next;
        s32 previous;
    } cases[] = {{0, 1, -1}, {9, 10, 8}, {10, -1, 9}, {11, -1, 10}};
    for (const auto& c : cases) {
        const cQuorvanePlaylist* next = player->GetNextPlaylist(&twelve[c.from]);
        const cQuorvanePlaylist* previous = player->GetPrevPlaylist(&twelve[c.from]);
        EXPECT_EQ(next, c.next < 0 ? nullptr : &twelve[static_cast<u32>(c.next)]) << c.from;
        EXPECT_EQ(previous, c.previous < 0 ? nullptr : &twelve[static_cast<u32>(c.previous)]) << c.from;
    }
    cQuorvanePlaylist stranger;
    EXPECT_EQ(player->GetNextPlaylist(&stranger), nullptr);
    EXPECT_EQ(player->GetPrevPlaylist(&stranger), nullptr);
    player->m_Playlists.resize(2);
    EXPECT_EQ(player->GetNextPlaylist(&twelve[0]), nullptr) << "fewer than three";
}

// Random mode over five entries never follows with the entry playing or the one before; two alternate.
// The draws leave the game's critical random numbers alone.
TEST_F(MusicPlayerTest, RandomModeNeverRepeatsTheCurrentOrPreviousEntry) {
    RandomNumberManager random;
    random.SetCriticalSeed(1234);
    player->m_PlayMode = ePlayMode_Random;
    Playlist(5);
    ASSERT_TRUE(player->Play());
    for (u32 i = 0; i < 200; ++i) {
        const s32 previous = player->m_Info.pLast != nullptr ? static_cast<s32>(player->m_Info.pLast->index) : -1;
        ASSERT_NE(Next(), Current()) << i;
        ASSERT_NE(Next(), previous) << i;
        ASSERT_TRUE(player->Next());
    }
    EXPECT_EQ(random.m_CriticalRand.GetSeed(), 1234);
    Playlist(2);
    ASSERT_TRUE(player->Play());
    const s32 start = Current();
    for (s32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Current(), (start + i) % 2);
        ASSERT_TRUE(player->Next());
    }
}

// With the custom choice, only ticked entries follow; more than two ticked in sequential order walk to
// the next ticked one (asking the sequential choice again would give the same unticked entry for ever).
TEST_F(MusicPlayerTest, TheCustomChoiceFollowsOnlyTickedEntries) {
    Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist = true;
    Playlist(6);
    EXPECT_FALSE(player->Play()) << "nothing ticked";
    EXPECT_EQ(player->m_Info.pCurrent, nullptr);
    EXPECT_EQ(TakePlayed(), "");

    const struct {
        std::vector<u32> ticked;
        u32 from;
        std::vector<s32> following;  // pCurrent after each Next
    } cases[] = {
        {{3}, 3, {3, 3}},
        {{1, 4}, 1, {4, 1, 4}},
        {{0, 2, 5}, 0, {2, 5, 0, 2}},
        {{1, 2, 3}, 1, {2, 3, 1}},
    };
    for (const auto& c : cases) {
        cQuorvanePlaylist& playlist = Playlist(6, c.ticked);
        playlist.m_CurrentEntry = c.from;
        ASSERT_TRUE(player->Play());
        EXPECT_EQ(TakePlayed(), kTitles[c.from]);
        for (s32 expected : c.following) {
            ASSERT_TRUE(player->Next());
            EXPECT_EQ(Current(), expected) << c.ticked.size() << " ticked from " << c.from;
        }
    }
    // Random order with three ticked: always a ticked entry other than the one playing.
    player->m_PlayMode = ePlayMode_Random;
    Playlist(8, {1, 4, 6});
    player->m_pActivePlaylist->m_CurrentEntry = 4;
    ASSERT_TRUE(player->Play());
    for (u32 i = 0; i < 50; ++i) {
        ASSERT_TRUE(player->m_Info.pNext->play);
        ASSERT_NE(Next(), Current());
        ASSERT_TRUE(player->Next());
    }
}

// A track moves on when the engine reports it stopped, only once its start was reported; paused, it
// waits for UnPause.
TEST_F(MusicPlayerTest, TracksFollowTheEngineAndPauseHoldsThem) {
    Playlist(3);
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(TakePlayed(), "T0") << "armed and played at once";
    EXPECT_EQ(player->m_PlayState, ePlayState_ChangingTracks);
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(player->m_PlayState, ePlayState_ChangingTracks) << "no part has started";
    EXPECT_EQ(ScriptedEngine::lastHandle, audio::MusicHandler::PathTrackId(0));
    Step(5, true);
    EXPECT_EQ(player->m_PlayState, ePlayState_Playing);
    EXPECT_TRUE(player->IsPlaying());
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(TakePlayed(), "T1");

    Step(5, true);
    player->Pause();
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped, true);
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(Current(), 1) << "paused";
    EXPECT_EQ(TakePlayed(), "");
    player->UnPause();
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(TakePlayed(), "T2");

    // Stop: the music stops, the engine's callback is withdrawn, nothing moves on.
    music.playing = true;
    EXPECT_TRUE(player->Stop());
    EXPECT_EQ(ScriptedEngine::partStarted, nullptr);
    EXPECT_EQ(gAudioInterface.GetLastRequestedMusic(), QuorvaneAudio::MUSIC_STOP);
    music.playing = false;
    player->SetActivePlaylist(nullptr);
    EXPECT_FALSE(player->Play());
    EXPECT_FALSE(player->Next());
    EXPECT_FALSE(player->Previous());
}

// A hosted game that stops or pauses the hub's music plays its own on music channel 0: its parts starting
// and its end (the channel's track stopped) are not the hub track's, so the player arms nothing and keeps
// its state until the game hands the music back.
TEST_F(MusicPlayerTest, AGamesMusicEndingOnChannelZeroIsNotTheHubTracksEnd) {
    const struct {
        const char* what;
        bool (cQuorvaneMusicPlayerPATH::*hold)();
        ePlayState held;
    } cases[] = {{"stopped", &cQuorvaneMusicPlayerPATH::Stop, ePlayState_Stopped},
                 {"paused", &cQuorvaneMusicPlayerPATH::Pause, ePlayState_Paused}};
    for (const auto& c : cases) {
        Playlist(3);
        ASSERT_TRUE(player->Play());
        Step(5, true);
        ASSERT_EQ(player->m_PlayState, ePlayState_Playing) << c.what;
        TakePlayed();
        (player->*c.hold)();
        // The game's music: a part starts (through whatever callback the engine holds), plays, ends.
        gAudioInterface.SetCustomMusicTrackAndPlay("htyv2", "VeriVuzadAvuzi_Start");
        TakePlayed();
        Step(5, ScriptedEngine::partStarted != nullptr);
        Step(5);
        Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
        Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
        EXPECT_EQ(player->m_PlayState, c.held) << c.what;
        EXPECT_EQ(Current(), 0) << c.what;
        EXPECT_EQ(TakePlayed(), "") << c.what << ": nothing armed";
        EXPECT_EQ(gAudioInterface.GetMusicDefinition(CUSTOM_MUSIC).event, audio::helper::MakeHash("VeriVuzadAvuzi_Start")) << c.what;
    }
}

// A sting plays at once; when music falls silent the entry that was current plays again from its
// start. A track armed while the sting sounds waits for it instead of cutting it off.
TEST_F(MusicPlayerTest, StingsPlayAndTheArmedTrackWaitsForThem) {
    cQuorvanePlaylist& playlist = Playlist(4);
    playlist.m_CurrentEntry = 2;
    ASSERT_TRUE(player->Play());
    Step(5, true);
    TakePlayed();

    music.playing = true;
    EXPECT_TRUE(player->PlayEventThenContinue("Lift_music"));
    EXPECT_EQ(TakePlayed(), "Lift_music");
    EXPECT_EQ(player->m_PlayState, ePlayState_PlayingEvent);
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped, true);
    EXPECT_EQ(player->m_PlayState, ePlayState_PlayingEvent) << "the sting still sounds";
    music.playing = false;
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(Current(), 2) << "the same entry again";
    EXPECT_EQ(TakePlayed(), "T2");
    EXPECT_EQ(player->m_PlayState, ePlayState_ChangingTracks);

    // Armed behind a sting that still sounds: cued, not played; the sting's parts do not start it.
    Step(5, true);
    music.playing = true;
    player->PlayEventThenContinue("Lift_music");
    TakePlayed();
    playlist.m_CurrentEntry = 3;
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(TakePlayed(), "");
    EXPECT_EQ(gAudioInterface.GetCuedMusic(), CUSTOM_MUSIC);
    EXPECT_EQ(gAudioInterface.GetMusicDefinition(CUSTOM_MUSIC).event, audio::helper::MakeHash("T3"));
    Step(5, true);
    EXPECT_EQ(player->m_PlayState, ePlayState_ChangingTracks);
    music.playing = false;
    Step(cQuorvaneMusicPlayerPATH::kTrackStopped);
    EXPECT_EQ(Current(), 3) << "the sting's end does not skip the waiting track";
    gAudioInterface.Process();
    EXPECT_EQ(TakePlayed(), "T3") << "the facade plays the cue once music is silent";
}

// Previous goes back to the entry before; the stored form is each playlist's entry to play next
// (big-endian) and a byte per tick.
TEST_F(MusicPlayerTest, PreviousAndTheStoredForm) {
    cQuorvanePlaylist& playlist = Playlist(4, {1});
    playlist.m_CurrentEntry = 2;
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(player->Next());
    EXPECT_EQ(Current(), 3);
    ASSERT_TRUE(player->Previous());
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(player->m_Info.pLast->index, 1u);

    Playlist(2);
    std::vector<unsigned char> bytes(64);
    MemoryOutputStream out(bytes.data(), 64);
    player->Serialise(out);
    EXPECT_EQ(out.BytesWritten(), 4 + 4 + 4 + 2);
    const std::vector<unsigned char> expected = {0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 14), expected);
}

}  // namespace
