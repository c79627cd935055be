// The jukebox: the catalogue and playlists it registers, the hub room's music (the room theme's playlist
// or the player's own ticks), the delayed title playlist, and its three screens on their packages: the
// menu, the track list of a playlist and the preview of one track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DPR/ThemeManager.h"
#include "Jukebox/Jukebox.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/ISaveData.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "front_end_fixture.h"
#include "modules/FrontEnd/TxData.h"
#include "qd_core/MemoryStream.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "testing/hud_package_writer.h"
#include "testing/jukebox_package_writer.h"

namespace {

using namespace QuorvaneMusic;
using Testing::JukeboxPackageWriter;

class JukeboxTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const auto& file : JukeboxPackageWriter::Packages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        AddPackage(Keep("SmallPrompt.fng"), Testing::HudPackageWriter::PromptSmall("SmallPrompt"));
        player = cQuorvaneMusicPlayer::Instance();
        player->m_Playlists.clear();
        gJukebox.Init();
        player->SetDefaults();
        player->Stop();
        Jukebox::ms_JukeboxSavedata.SetDefaults();
        Record().SetDefaults();
    }
    void TearDown() override {
        Holder().Clear();
        Jukebox::ms_JukeboxSavedata.SetDefaults();
        player->SetDefaults();
        player->m_Playlists.clear();
        player->Deinit();
        Record().SetDefaults();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] = cTime(0);
        FrontEndTest::TearDown();
    }
    static ThemeManager_SaveData& Record() { return gThemeManager_SaveData[ISaveData::mMainPlayer_ProfileIndex]; }
    // The title of the entry armed last while the player is not stopped; "" otherwise.
    std::string Playing() const {
        return player->m_PlayState != ePlayState_Stopped && player->m_Info.pCurrent != nullptr ? player->m_Info.pCurrent->pInfo->pTrackTitle : "";
    }
    std::string Active() const { return player->m_pActivePlaylist != nullptr ? player->m_pActivePlaylist->m_PlaylistName : ""; }
    // The event the custom-music cue names.
    static u32 CustomCue() { return gAudioInterface.GetMusicDefinition(QuorvaneAudio::CUSTOM_MUSIC).event; }
    // The string shows the localised key (not a literal text).
    static bool Shows(const GUIString& text, const std::string& key) {
        return text.IsValid() && (text.GetFEString()->Format & kGUITextLiteral) == 0 &&
               text.GetFEString()->LabelHash == Morwel::TxData::GetLocalizedStringHash(key.c_str());
    }
    static bool Visible(const GUIObject& object) { return object.object != nullptr && (object.object->Flags & 1u) == 0; }
    // The last tick message the row's package was sent.
    static u32 Tick(const cFeTrackBox& row) { return LastLayout(row.GetPackage(), JukeboxPackageWriter::kTickMarker); }

    // Opens the menu on the shell's holder; counts the closings.
    void Open() {
        closed = 0;
        ASSERT_TRUE(gJukebox.OpenJukebox(Holder(), MakeCallback(&JukeboxTest::Closed, this)));
    }
    static void Closed(JukeboxTest* self) { ++self->closed; }

    cQuorvaneMusicPlayer* player = nullptr;
    u32 closed = 0;
};

// The catalogue: the six game-show tracks, then the 49 themed titles in table order (55 of its 60 slots);
// twelve playlists with the master of 55 last; the player's record of 158 bytes and the jukebox's of 256.
TEST_F(JukeboxTest, StartUpRegistersTheCatalogueAndTwelvePlaylists) {
    ASSERT_EQ(player->m_Tracks.size(), 55u);
    EXPECT_STREQ(player->m_Tracks[0]->pTrackTitle, "Gameshow_Track1");
    EXPECT_STREQ(player->m_Tracks[5]->pTrackTitle, "Gameshow_Track6");
    EXPECT_STREQ(player->m_Tracks[6]->pTrackTitle, "Room_Theme_NewYork1");
    EXPECT_STREQ(player->m_Tracks[26]->pTrackTitle, "Krumple_Theme_Horror6");
    EXPECT_STREQ(player->m_Tracks[54]->pTrackTitle, "Krumple_Theme_WildWest5");
    const struct {
        const char* name;
        u32 entries;
    } table[] = {{"Playlist_New_York", 5}, {"Playlist_Las_Vegas", 5}, {"Playlist_Tokyo", 5},
                 {"Playlist_Krumple_Theme_Horror", 6}, {"Playlist_Krumple_Theme_Pirates", 4},
                 {"Playlist_Krumple_Theme_Police", 5}, {"Playlist_Krumple_Theme_Glamvox", 5},
                 {"Playlist_Krumple_Theme_Super", 4}, {"Playlist_Krumple_Theme_Tokyo", 5},
                 {"Playlist_Krumple_Theme_WildWest", 5}, {"Playlist_Gameshow", 6}, {"Playlist_Master", 55}};
    ASSERT_EQ(player->GetNumPlaylists(), 12);
    for (s32 i = 0; i < 12; ++i) {
        EXPECT_STREQ(player->GetPlaylist(i)->m_PlaylistName, table[i].name);
        EXPECT_EQ(player->GetPlaylist(i)->GetNumEntries(), table[i].entries) << table[i].name;
    }
    EXPECT_EQ(player->GetPlaylist(11)->GetEntry(54)->pInfo, player->GetPlaylist(10)->GetEntry(5)->pInfo);
    EXPECT_EQ(Active(), "Playlist_Gameshow");

    std::vector<unsigned char> bytes(512);
    MemoryOutputStream counting(bytes.data(), 512);
    player->Serialise(counting);
    EXPECT_EQ(counting.BytesWritten(), 158);
    MemoryOutputStream record(bytes.data(), 512);
    Jukebox::ms_JukeboxSavedata.Serialise(record);
    EXPECT_EQ(record.BytesWritten(), 256);

    // A second start-up in the process (a rebuilt shell) has the same twelve, and the same record size.
    gJukebox.Init();
    ASSERT_EQ(player->GetNumPlaylists(), 12);
    EXPECT_EQ(player->GetPlaylist(11)->GetNumEntries(), 55u);
    MemoryOutputStream again(bytes.data(), 512);
    player->Serialise(again);
    EXPECT_EQ(again.BytesWritten(), 158);
}

TEST_F(JukeboxTest, TheRoomThemePicksThePlaylist) {
    const struct {
        s32 theme;
        const char* playlist;
    } cases[] = {{1, "Playlist_Las_Vegas"}, {2, "Playlist_Tokyo"}, {0, "Playlist_New_York"}, {3, "Playlist_New_York"},
                 {4, "Playlist_New_York"}, {8, "Playlist_New_York"}};
    for (const auto& c : cases) {
        Record().m_AssetID = c.theme;
        player->Stop();
        EXPECT_TRUE(gJukebox.PlayDPRPlaylist(false));
        EXPECT_EQ(Active(), c.playlist) << c.theme;
        EXPECT_EQ(player->m_PlayMode, ePlayMode_Random);
        EXPECT_EQ(CustomCue(), audio::helper::MakeHash(Playing().c_str())) << "armed and asked to play";
        EXPECT_STREQ(Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, c.playlist);
        EXPECT_FALSE(gJukebox.IsCustomPlaylistActive());
    }
    // While it plays a request, even to restart, leaves it alone.
    player->m_pActivePlaylist->m_CurrentEntry = 3;
    player->m_PlayState = ePlayState_Playing;
    gJukebox.PlayDPRPlaylist(true);
    EXPECT_EQ(player->m_pActivePlaylist->m_CurrentEntry, 3u);
}

// With the custom choice on, the master playlist gathers the ticked tracks of every playlist and starts
// on one of them; nothing ticked leaves the room silent, though the custom playlist counts as active.
// While it plays only a restart starts it again.
TEST_F(JukeboxTest, TheCustomChoicePlaysTheTickedTracksOrNothing) {
    Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist = true;
    Record().m_AssetID = 1;
    gJukebox.PlayDPRPlaylist(false);
    EXPECT_EQ(Active(), "Playlist_Master");
    EXPECT_EQ(player->m_PlayState, ePlayState_Stopped) << "nothing is ticked";
    EXPECT_TRUE(gJukebox.IsCustomPlaylistActive());
    EXPECT_STREQ(Jukebox::ms_JukeboxSavedata.m_DPRPlaylistName, "Playlist_Master");

    player->GetPlaylistByName("Playlist_Tokyo")->GetEntry(2)->play = true;
    player->GetPlaylistByName("Playlist_Gameshow")->GetEntry(0)->play = true;
    gJukebox.PlayDPRPlaylist(false);
    const std::string first = Playing();
    EXPECT_TRUE(first == "Room_Theme_Tokyo3" || first == "Gameshow_Track1") << first;
    cQuorvanePlaylist* master = player->m_pActivePlaylist;

    // Only the game-show track ticked: left alone while it plays, a restart starts on that track.
    player->GetPlaylistByName("Playlist_Tokyo")->GetEntry(2)->play = false;
    player->m_Info.pCurrent = master->GetEntry(12);
    player->m_PlayState = ePlayState_Playing;
    gJukebox.PlayDPRPlaylist(false);
    EXPECT_EQ(Playing(), "Room_Theme_Tokyo3") << "the track playing is kept";
    gJukebox.PlayDPRPlaylist(true);
    EXPECT_EQ(Playing(), "Gameshow_Track1");
    EXPECT_EQ(CustomCue(), audio::helper::MakeHash("Gameshow_Track1"));
}

// A delay starts the title playlist on the first step at or after it; a second request moves the time.
TEST_F(JukeboxTest, TheTitlePlaylistStartsOnceItsDelayHasPassed) {
    cTime& clock = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline];
    player->SetActivePlaylist(player->GetPlaylist(0));
    clock = cTime(6000);
    gJukebox.PlayTitlePlaylist(cTime(3000));
    clock = cTime(7000);
    gJukebox.PlayTitlePlaylist(cTime(3000));
    const struct {
        s32 now;
        const char* active;
    } steps[] = {{9999, "Playlist_New_York"}, {10000, "Playlist_Gameshow"}};
    for (const auto& s : steps) {
        clock = cTime(s.now);
        gJukebox.SimUpdate(clock);
        EXPECT_EQ(Active(), s.active) << s.now;
    }
    EXPECT_EQ(Playing(), "Gameshow_Track1");
    EXPECT_EQ(gJukebox.m_PlayTitlePlaylistDelay, cTime(0));
    player->SetActivePlaylist(player->GetPlaylist(0));
    gJukebox.SimUpdate(cTime(20000));
    EXPECT_EQ(Active(), "Playlist_New_York") << "fired once";
}

// Menu → edit → track list → a row (its track heard) → preview → add → track list (ticked, preview
// stopped) → back → menu (the hub's music back) → use → back: closed once.
TEST_F(JukeboxTest, TheScreensFlowFromTheMenuToAPreviewAndBack) {
    Open();
    auto* menu = Shown<cFeJukeBoxMenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "JukeBoxMenuScreen.fng");
    EXPECT_TRUE(Shows(menu->m_MenuItemBoxes[0].m_String.mText, "JukeboxChoiceEdit"));
    EXPECT_EQ(Tick(menu->m_MenuItemBoxes[1]), FEHash("HIDETICK"));

    PressButton(Holder(), JukeboxUI::kTrackBoxes[0]);
    auto* list = Shown<cFeTrackControls>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_pPlaylist, player->GetPlaylist(0)) << "the first playlist";
    EXPECT_TRUE(Shows(list->mTitleText.mText, "JukeBoxPlaylist_New_York"));
    EXPECT_TRUE(Shows(list->m_TrackBoxes[1].m_String.mText, "JukeBoxMusicTrackRoom_Theme_NewYork2"));

    PressButton(Holder(), JukeboxUI::kTrackBoxes[1]);
    auto* preview = Shown<cFeTrackPreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(player->m_PlayState, ePlayState_PlayingEvent);
    EXPECT_EQ(CustomCue(), audio::helper::MakeHash("Room_Theme_NewYork2")) << "the track is heard";
    EXPECT_TRUE(Shows(preview->m_AddRemovePrompt.mText.mText, "JukeboxPromptAddTrack"));
    EXPECT_TRUE(Shows(preview->m_TrackNameText, "JukeBoxMusicTrackRoom_Theme_NewYork2"));

    Press(Holder(), kPressContinue);
    list = Shown<cFeTrackControls>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(player->GetPlaylist(0)->GetEntry(1)->play);
    EXPECT_EQ(player->m_PlayState, ePlayState_Stopped) << "the preview stopped";
    EXPECT_EQ(Tick(list->m_TrackBoxes[1]), FEHash("SHOWTICK"));
    EXPECT_EQ(Tick(list->m_TrackBoxes[0]), FEHash("HIDETICK"));

    // Preview again: the prompt now offers removal; back leaves the tick.
    PressButton(Holder(), JukeboxUI::kTrackBoxes[1]);
    ASSERT_NE(preview = Shown<cFeTrackPreview>(), nullptr);
    EXPECT_TRUE(Shows(preview->m_AddRemovePrompt.mText.mText, "JukeboxPromptRemoveTrack"));
    Press(Holder(), kPressBack);
    ASSERT_NE(Shown<cFeTrackControls>(), nullptr);
    EXPECT_TRUE(player->GetPlaylist(0)->GetEntry(1)->play);

    Press(Holder(), kPressBack);
    ASSERT_NE(menu = Shown<cFeJukeBoxMenuScreen>(), nullptr);
    EXPECT_EQ(Active(), "Playlist_New_York") << "the hub room's music again";
    EXPECT_NE(Playing(), "");

    Press(Holder(), JukeboxPackageWriter::kMenuUse);
    EXPECT_TRUE(Jukebox::ms_JukeboxSavedata.m_bUsingCustomPlaylist);
    EXPECT_EQ(Tick(menu->m_MenuItemBoxes[1]), FEHash("SHOWTICK")) << "the tick follows the choice";
    EXPECT_EQ(Playing(), "Room_Theme_NewYork2") << "the only ticked track plays at once";
    EXPECT_TRUE(gJukebox.IsCustomPlaylistActive());
    EXPECT_EQ(closed, 0u);
    Press(Holder(), kPressBack);
    EXPECT_EQ(closed, 1u);
    gJukebox.CloseJukebox();
    EXPECT_EQ(closed, 1u) << "the callback is taken once";

    // Reopened, the menu shows the tick, and the track list starts on the first playlist again.
    Open();
    ASSERT_NE(menu = Shown<cFeJukeBoxMenuScreen>(), nullptr);
    EXPECT_EQ(Tick(menu->m_MenuItemBoxes[1]), FEHash("SHOWTICK"));
}

// Five entries: five rows; scrolling up shows entries 2-5 and an empty row, down from the first wraps to
// the last. The arrows show only where a neighbouring playlist is reached.
TEST_F(JukeboxTest, TheTrackListShowsRowsByCountScrollsAndShowsItsArrows) {
    Open();
    PressButton(Holder(), JukeboxUI::kTrackBoxes[0]);
    auto* list = Shown<cFeTrackControls>();
    ASSERT_NE(list, nullptr);
    const auto rows = [&] {
        std::string shown;
        for (const auto& box : list->m_TrackBoxes) {
            std::string cell = Visible(box) ? "" : "-";
            for (u32 i = 1; i <= 5 && cell.empty(); ++i) {
                cell = Shows(box.m_String.mText, "JukeBoxMusicTrackRoom_Theme_NewYork" + std::to_string(i)) ? std::to_string(i) : "";
            }
            shown += cell.empty() ? "." : cell;
        }
        return shown;
    };
    EXPECT_EQ(rows(), "12345-");
    EXPECT_FALSE(Visible(list->m_MenuItemGroup[5]));
    Press(Holder(), JukeboxPackageWriter::kScrollUp);
    EXPECT_EQ(rows(), "2345.-") << "by count: the fifth row stays shown, empty";
    Press(Holder(), JukeboxPackageWriter::kScrollDown);
    Press(Holder(), JukeboxPackageWriter::kScrollDown);
    EXPECT_EQ(rows(), "5....-");
    EXPECT_EQ(list->m_PlaylistIndex, 4);

    EXPECT_FALSE(Visible(list->m_ArrowLeft)) << "the first playlist";
    EXPECT_TRUE(Visible(list->m_ArrowRight));
    for (u32 i = 0; i < 10; ++i) {
        Press(Holder(), JukeboxPackageWriter::kNextPlaylist);
    }
    EXPECT_STREQ(list->m_pPlaylist->m_PlaylistName, "Playlist_Gameshow");
    EXPECT_TRUE(Shows(list->mTitleText.mText, "JukeBoxPlaylist_Gameshow"));
    EXPECT_EQ(list->m_PlaylistIndex, 0) << "a new playlist from its first entry";
    EXPECT_TRUE(Visible(list->m_ArrowLeft));
    EXPECT_FALSE(Visible(list->m_ArrowRight)) << "the master playlist is never stepped onto";
    Press(Holder(), JukeboxPackageWriter::kNextPlaylist);
    EXPECT_STREQ(list->m_pPlaylist->m_PlaylistName, "Playlist_Gameshow");
    Press(Holder(), JukeboxPackageWriter::kPreviousPlaylist);
    EXPECT_STREQ(list->m_pPlaylist->m_PlaylistName, "Playlist_Krumple_Theme_WildWest");
}

// Scrolled, the sixth row shows entry 6 and previews it: back is its own choice, not entry 6.
TEST_F(JukeboxTest, AScrolledRowPreviewsEntrySixAndBackIsApart) {
    Open();
    PressButton(Holder(), JukeboxUI::kTrackBoxes[0]);
    auto* list = Shown<cFeTrackControls>();
    ASSERT_NE(list, nullptr);
    list->SetPlaylist(player->GetPlaylistByName("Playlist_Master"));
    Press(Holder(), JukeboxPackageWriter::kScrollUp);
    PressButton(Holder(), JukeboxUI::kTrackBoxes[5]);
    auto* preview = Shown<cFeTrackPreview>();
    ASSERT_NE(preview, nullptr) << "entry 6 previews";
    EXPECT_EQ(gJukebox.m_pPlaylistEntry, player->GetPlaylistByName("Playlist_Master")->GetEntry(6));
    EXPECT_EQ(CustomCue(), audio::helper::MakeHash("Room_Theme_LasVegas2"));
    Press(Holder(), kPressBack);
    ASSERT_NE(list = Shown<cFeTrackControls>(), nullptr);
    EXPECT_STREQ(list->m_pPlaylist->m_PlaylistName, "Playlist_Master") << "the previewed playlist again";

    // A row past the last entry does nothing.
    list->SetPlaylist(player->GetPlaylistByName("Playlist_Gameshow"));
    for (u32 i = 0; i < 3; ++i) Press(Holder(), JukeboxPackageWriter::kScrollUp);
    Holder().m_Package->HandleSpecialEvent(FEMSG_ButtonPressed, FindGUIObject(list->GetPackage(), FE_Instance, JukeboxUI::kTrackBoxes[4]), 0);
    Press(Holder(), kPressContinue);
    EXPECT_EQ(Shown<cFeTrackControls>(), list);
}

}  // namespace
