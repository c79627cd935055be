// The hub room's music from the jukebox: the room theme's playlist, or the player's own choice of ticked
// tracks, and what is left alone while it plays.
#include <gtest/gtest.h>

#include <string>

#include "DPR/ThemeManager.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/ISaveData.h"

namespace {

using QuorvaneMusic::cQuorvaneMusicPlayer;
using QuorvaneMusic::cQuorvanePlaylist;
using QuorvaneMusic::Jukebox;

class JukeboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuorvaneMusic::gJukebox.Init();
        player = cQuorvaneMusicPlayer::Instance();
        player->SetDefaults();
        player->Stop();
        Jukebox::ms_JukeboxSavedata.SetDefaults();
        Record().SetDefaults();
    }
    void TearDown() override {
        Jukebox::ms_JukeboxSavedata.SetDefaults();
        player->SetDefaults();
        Record().SetDefaults();
    }
    static ThemeManager_SaveData& Record() { return gThemeManager_SaveData[ISaveData::mMainPlayer_ProfileIndex]; }
    std::string Playing() const {
        return player->m_PlayState != QuorvaneMusic::ePlayState_Stopped && player->m_Info.pCurrent != nullptr ? player->m_Info.pCurrent->pInfo->pTrackTitle : "";
    }
    std::string Active() const { return player->m_pActivePlaylist != nullptr ? player->m_pActivePlaylist->m_PlaylistName : ""; }

    cQuorvaneMusicPlayer* player = nullptr;
};

// The room theme's playlist plays at random and its name is kept; while it plays a second request, even
// one asking to restart, leaves it alone; another theme's playlist replaces it.
TEST_F(JukeboxTest, TheRoomThemesPlaylistPlaysAndIsLeftAloneWhilePlaying) {
    Record().m_AssetID = 1;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_Las_Vegas");
    EXPECT_EQ(player->m_PlayMode, QuorvaneMusic::ePlayMode_Random);
    EXPECT_EQ(Playing().rfind("Room_Theme_LasVegas", 0), 0u) << Playing();
    EXPECT_STREQ(Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Las_Vegas");

    player->m_pActivePlaylist->m_CurrentEntry = 3;
    player->m_PlayState = QuorvaneMusic::ePlayState_Playing;
    Jukebox::PlayDPRPlaylist(true);
    EXPECT_EQ(player->m_pActivePlaylist->m_CurrentEntry, 3u) << "left playing";

    Record().m_AssetID = 2;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_Tokyo");
    EXPECT_EQ(Playing().rfind("Room_Theme_Tokyo", 0), 0u) << Playing();
    EXPECT_STREQ(Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Tokyo");

    // A stopped player is started again on the same playlist; the game-show room plays New York's.
    player->Stop();
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Playing().rfind("Room_Theme_Tokyo", 0), 0u) << Playing();
    Record().m_AssetID = 3;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_New_York");
    EXPECT_EQ(Playing().rfind("Room_Theme_NewYork", 0), 0u) << Playing();
}

// With the custom choice on, the master playlist gathers the ticked tracks of every playlist and starts
// on one of them; nothing ticked stops the music. While it plays only a restart starts it again.
TEST_F(JukeboxTest, TheCustomChoicePlaysTheTickedTracksOrNothing) {
    Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist = true;
    Record().m_AssetID = 1;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_Master");
    EXPECT_FALSE(player->IsPlaying()) << "nothing is ticked";
    EXPECT_STREQ(Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Master");

    player->GetPlaylistByName("Playlist_Tokyo")->GetEntry(2)->play = true;
    player->GetPlaylistByName("Playlist_Gameshow")->GetEntry(0)->play = true;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_Master");
    EXPECT_EQ(player->m_PlayMode, QuorvaneMusic::ePlayMode_Random);
    const std::string first = Playing();
    EXPECT_TRUE(first == "Room_Theme_Tokyo3" || first == "Gameshow_Track1") << first;
    cQuorvanePlaylist* master = player->m_pActivePlaylist;

    // With only the game-show track ticked: left alone while it plays, a restart starts on that track.
    player->GetPlaylistByName("Playlist_Tokyo")->GetEntry(2)->play = false;
    player->GetPlaylistByName("Playlist_Gameshow")->GetEntry(0)->play = true;
    for (u32 i = 0; i < master->GetNumEntries(); ++i) {
        if (std::string(master->GetEntry(i)->pInfo->pTrackTitle) == "Room_Theme_Tokyo3") {
            player->m_Info.pCurrent = master->GetEntry(i);
        }
    }
    player->m_PlayState = QuorvaneMusic::ePlayState_Playing;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_EQ(Playing(), "Room_Theme_Tokyo3") << "the track playing is kept";
    Jukebox::PlayDPRPlaylist(true);
    EXPECT_EQ(Playing(), "Gameshow_Track1");

    // Every tick taken away: the hub room falls silent.
    player->GetPlaylistByName("Playlist_Gameshow")->GetEntry(0)->play = false;
    Jukebox::PlayDPRPlaylist(false);
    EXPECT_FALSE(player->IsPlaying());
}

}  // namespace
