/*
 * Sets up the playlists, decides which one the shared music player uses and moves the player
 * through the jukebox's screens. Init has to run first: the playlists it registers are later found
 * by position, by name or by address. The screens report back through static callbacks that take
 * the Jukebox as self, and a result opens the next screen, changes the music or closes the
 * jukebox. The menu leads to the track list, the track list to the preview, and going back takes
 * the same path in reverse.
 */
#include "Jukebox/Jukebox.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "DPR/ThemeManager.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GUIScreen.h"
#include "framework/toolkits/time/Clocks.h"

namespace QuorvaneMusic {

JukeboxSavedata Jukebox::ms_JukeboxSavedata;
Jukebox gJukebox;

namespace {

// titles has room for six names and count says how many are used; the rest are null, so readers
// must stop at count.
struct ThemedPlaylist {
    const char* name;
    const char* titles[6];
    u32 count;
};

// The order is the registration order, so New York must stay first: OpenJukebox starts from
// GetPlaylist(0). PlayDPRPlaylist compares against the first three names, and the track list
// screen builds its title's string id from a playlist's name, so a renamed row needs changes there
// too.
constexpr ThemedPlaylist kThemed[Jukebox::kThemedPlaylists] = {
    {"Playlist_New_York",
     {"Room_Theme_NewYork1", "Room_Theme_NewYork2", "Room_Theme_NewYork3", "Room_Theme_NewYork4", "Room_Theme_NewYork5"},
     5},
    {"Playlist_Las_Vegas",
     {"Room_Theme_LasVegas1", "Room_Theme_LasVegas2", "Room_Theme_LasVegas3", "Room_Theme_LasVegas4", "Room_Theme_LasVegas5"},
     5},
    {"Playlist_Tokyo", {"Room_Theme_Tokyo1", "Room_Theme_Tokyo2", "Room_Theme_Tokyo3", "Room_Theme_Tokyo4", "Room_Theme_Tokyo5"}, 5},
    {"Playlist_Krumple_Theme_Horror",
     {"Krumple_Theme_Horror1", "Krumple_Theme_Horror2", "Krumple_Theme_Horror3", "Krumple_Theme_Horror4",
      "Krumple_Theme_Horror5", "Krumple_Theme_Horror6"},
     6},
    {"Playlist_Krumple_Theme_Pirates",
     {"Krumple_Theme_Pirates1", "Krumple_Theme_Pirates2", "Krumple_Theme_Pirates3", "Krumple_Theme_Pirates4"},
     4},
    {"Playlist_Krumple_Theme_Police",
     {"Krumple_Theme_Police1", "Krumple_Theme_Police2", "Krumple_Theme_Police3", "Krumple_Theme_Police4",
      "Krumple_Theme_Police5"},
     5},
    {"Playlist_Krumple_Theme_Glamvox",
     {"Krumple_Theme_Glamvox1", "Krumple_Theme_Glamvox2", "Krumple_Theme_Glamvox3", "Krumple_Theme_Glamvox4",
      "Krumple_Theme_Glamvox5"},
     5},
    {"Playlist_Krumple_Theme_Super",
     {"Krumple_Theme_Super1", "Krumple_Theme_Super2", "Krumple_Theme_Super3", "Krumple_Theme_Super4"},
     4},
    {"Playlist_Krumple_Theme_Tokyo",
     {"Krumple_Theme_Tokyo1", "Krumple_Theme_Tokyo2", "Krumple_Theme_Tokyo3", "Krumple_Theme_Tokyo4",
      "Krumple_Theme_Tokyo5"},
     5},
    {"Playlist_Krumple_Theme_WildWest",
     {"Krumple_Theme_WildWest1", "Krumple_Theme_WildWest2", "Krumple_Theme_WildWest3", "Krumple_Theme_WildWest4",
      "Krumple_Theme_WildWest5"},
     5},
};

constexpr const char* kTitleTracks[] = {"Gameshow_Track1", "Gameshow_Track2", "Gameshow_Track3",
                                        "Gameshow_Track4", "Gameshow_Track5", "Gameshow_Track6"};

}  // namespace

cQuorvanePlaylist* ThemedPlaylists() {
    // Built on the first call and kept until the program ends, so the addresses that Init hands to
    // the player stay valid.
    static cQuorvanePlaylist playlists[Jukebox::kThemedPlaylists];
    return playlists;
}

void JukeboxSavedata::Serialise(OutputStream& out) const {
    out.Write(reinterpret_cast<const unsigned char*>(m_DPRPlaylistName), static_cast<s32>(kNameLength));
    const unsigned char custom = m_bUsingCustomPlaylist ? 1 : 0;
    out.Write(&custom, 1);
}

bool JukeboxSavedata::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("JukeboxSavedata::Deserialise - WARNING the stream does not hold the whole %u-byte record\n", kSerialisedSize);
        return false;
    }
    std::memcpy(m_DPRPlaylistName, bytes, kNameLength);
    m_DPRPlaylistName[kNameLength - 1] = '\0';
    m_bUsingCustomPlaylist = bytes[kNameLength] != 0;
    return true;
}

void JukeboxSavedata::SetDefaults() {
    SetPlaylistName("Playlist_New_York");
    m_bUsingCustomPlaylist = false;
}

void JukeboxSavedata::SetPlaylistName(const char* name) {
    // Clearing the whole field first leaves no old characters behind a shorter name, which matters
    // because Serialise writes all 255 bytes. It also means that name must not point into
    // m_DPRPlaylistName. A null name leaves the field empty.
    std::memset(m_DPRPlaylistName, 0, sizeof m_DPRPlaylistName);
    if (name != nullptr) {
        std::memcpy(m_DPRPlaylistName, name, strnlen(name, kNameLength - 1));
    }
}

int Jukebox::Init() {
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    player->Init();
    cQuorvanePlaylist* themed = ThemedPlaylists();
    for (u32 i = 0; i < kThemedPlaylists; ++i) {
        // RemoveAll lets Init run again without doubling the entries. The tracks go into the
        // player's catalogue before the playlist is generated from the same names.
        themed[i].RemoveAll();
        themed[i].SetPlaylistName(kThemed[i].name);
        player->AddMultipleTracks(kThemed[i].titles, kThemed[i].count);
        player->GeneratePlaylistFromTrackNames(themed[i], kThemed[i].titles, kThemed[i].count);
        player->AddPlaylist(&themed[i]);
    }
    m_Playlists[0].RemoveAll();
    m_Playlists[0].SetPlaylistName("Playlist_Gameshow");
    player->GeneratePlaylistFromTrackNames(m_Playlists[0], kTitleTracks, sizeof kTitleTracks / sizeof kTitleTracks[0]);
    player->AddPlaylist(&m_Playlists[0]);
    // Generated only now, when the ten themed playlists and the title playlist are registered but
    // the master itself is not, so it gathers those eleven.
    player->GenerateMasterPlaylist(m_Playlists[1]);
    m_Playlists[1].SetPlaylistName("Playlist_Master");
    player->AddPlaylist(&m_Playlists[1]);
    m_Playlists[2].SetPlaylistName("Playlist_Custom");
    player->SetActivePlaylist(&m_Playlists[0]);
    m_pJukeboxControlScreen = nullptr;
    m_pPlaylistControlScreen = nullptr;
    m_pTrackControlScreen = nullptr;
    m_pJukeBoxMenuScreen = nullptr;
    m_pScreen = nullptr;
    m_PlayTitlePlaylistDelay = cTime(0);
    return MODULE_DONE;
}

int Jukebox::DeInit() {
    cQuorvaneMusicPlayer::Instance()->Deinit();
    return MODULE_DONE;
}

int Jukebox::SimUpdate(const cTime& now) {
    cQuorvaneMusicPlayer::Instance()->Update();
    if (m_PlayTitlePlaylistDelay != cTime(0) && now >= m_PlayTitlePlaylistDelay) {
        // Cleared before playing, because 0 means that nothing is pending; otherwise the title
        // playlist would be started again in each later step.
        m_PlayTitlePlaylistDelay = cTime(0);
        PlayTitlePlaylist(cTime(0));
    }
    return MODULE_DONE;
}

bool Jukebox::OpenJukebox(GUIScreen& screen, const Callback0<void>& closed) {
    m_pScreen = &screen;
    m_JukeboxClosedCallback = closed;
    return OpenJukebox();
}

bool Jukebox::OpenJukebox() {
    m_pPlaylist = cQuorvaneMusicPlayer::Instance()->GetPlaylist(0);
    if (m_pScreen == nullptr) {
        return false;
    }
    m_pTrackControlScreen = nullptr;
    m_pJukeBoxMenuScreen = m_pScreen->SetPackage(PackageIdentifier<cFeJukeBoxMenuScreen>(JukeboxUI::kMenuPackage));
    if (m_pJukeBoxMenuScreen == nullptr) {
        return false;
    }
    m_pJukeBoxMenuScreen->m_Callback = MakeCallback(&Jukebox::SelectionMadeCallback, this);
    m_pJukeBoxMenuScreen->SetUsingCustomPlaylist(ms_JukeboxSavedata.m_bUsingCustomPlaylist);
    return true;
}

void Jukebox::CloseJukebox() {
    // The copy lets the member be emptied before the call: if the callback opens the jukebox
    // again, the new callback stored then is not wiped here.
    const Callback0<void> closed = m_JukeboxClosedCallback;
    m_JukeboxClosedCallback = Callback0<void>();
    m_pJukeBoxMenuScreen = nullptr;
    closed();
}

void Jukebox::ToggleUsingCustomPlaylist() {
    if (m_pJukeBoxMenuScreen == nullptr) {
        return;
    }
    ms_JukeboxSavedata.m_bUsingCustomPlaylist = !ms_JukeboxSavedata.m_bUsingCustomPlaylist;
    m_pJukeBoxMenuScreen->SetUsingCustomPlaylist(ms_JukeboxSavedata.m_bUsingCustomPlaylist);
    // Only the custom branch reads the restart flag. When the choice goes back to the room theme,
    // the music changes because the active playlist's name no longer matches the theme's.
    PlayDPRPlaylist(true);
}

// Opens the list on m_pPlaylist, so a return from the preview shows the playlist that was being
// browsed. Building the screen stops the player, which is why TracklistResult starts the hub's
// music again on the way back to the menu. Button scaling is switched on here and off in
// TracklistResult.
bool Jukebox::OpenTracklistControl() {
    if (m_pScreen == nullptr) {
        return false;
    }
    m_pJukeBoxMenuScreen = nullptr;
    m_pTrackControlScreen = m_pScreen->SetPackage(PackageIdentifier<cFeTrackControls>(JukeboxUI::kTrackListPackage));
    if (m_pTrackControlScreen != nullptr) {
        m_pTrackControlScreen->SetPlaylist(m_pPlaylist);
        m_pTrackControlScreen->m_Callback = MakeCallback(&Jukebox::TracklistResult, this);
    }
    if (FEInterface* ui = gFEngManager.GetFEInterface()) {
        ui->SetButtonScaling(true);
    }
    return m_pTrackControlScreen != nullptr;
}

void Jukebox::FlowToTrackPreview(u32 index) {
    // The arrows may have moved the list to another playlist, so the screen's own one is taken
    // over before the index is looked up.
    if (m_pTrackControlScreen != nullptr) {
        m_pPlaylist = m_pTrackControlScreen->m_pPlaylist;
    }
    sPlaylistEntry* entry = m_pPlaylist != nullptr ? m_pPlaylist->GetEntry(index) : nullptr;
    if (entry == nullptr) {
        return;
    }
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    player->Stop();
    player->SetActivePlaylist(m_pPlaylist);
    m_pPlaylist->m_CurrentEntry = index;
    player->PlayEventThenContinue(entry->pInfo->pTrackTitle);
    // This points at the playlist's own entry, so when TrackPreviewResult flips play, the tick
    // changes in the playlist itself.
    m_pPlaylistEntry = entry;
    m_pTrackControlScreen = nullptr;
    cFeTrackPreview* preview = GUIScreenStack::m_Screen.SetPackage(PackageIdentifier<cFeTrackPreview>(JukeboxUI::kPreviewPackage));
    if (preview != nullptr) {
        preview->SetPreviewEntry(entry);
        preview->m_Callback = MakeCallback(&Jukebox::TrackPreviewResult, this);
    }
}

void Jukebox::SelectionMadeCallback(Jukebox* self, JukeBoxMenuChoice choice) {
    switch (choice) {
        case JUKEBOXMENUCHOICE_EDIT: self->OpenTracklistControl(); break;
        case JUKEBOXMENUCHOICE_USE: self->ToggleUsingCustomPlaylist(); break;
        case JUKEBOXMENUCHOICE_BACK: self->CloseJukebox(); break;
        default: break;
    }
}

void Jukebox::TracklistResult(Jukebox* self, JukeBoxPlaylistChoice choice) {
    if (FEInterface* ui = gFEngManager.GetFEInterface()) {
        ui->SetButtonScaling(false);
    }
    if (choice == JUKEBOXPLAYLISTCHOICE_BACK) {
        self->PlayDPRPlaylist(true);
        self->OpenJukebox();
    } else if (choice >= 0) {
        self->FlowToTrackPreview(static_cast<u32>(choice));
    }
}

void Jukebox::TrackPreviewResult(Jukebox* self, JukeBoxPreviewChoice choice) {
    if (choice != JUKEBOXPREVIEWCHOICE_ADDREMOVE && choice != JUKEBOXPREVIEWCHOICE_BACK) {
        return;
    }
    if (choice == JUKEBOXPREVIEWCHOICE_ADDREMOVE && self->m_pPlaylistEntry != nullptr) {
        // Adding or removing also ends the preview, just like going back; the list opened next
        // shows the new tick.
        self->m_pPlaylistEntry->play = !self->m_pPlaylistEntry->play;
    }
    cQuorvaneMusicPlayer::Instance()->Stop();
    self->OpenTracklistControl();
}

bool Jukebox::PlayTitlePlaylist(cTime delay) {
    if (delay == cTime(0)) {
        cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
        player->SetActivePlaylist(player->GetPlaylistByName("Playlist_Gameshow"));
        player->Play();
        return true;
    }
    // An absolute time on the active timeline: at clock 10 s a delay of 2 s stores 12 s, and
    // SimUpdate starts the playlist in the first step whose time reaches it.
    m_PlayTitlePlaylistDelay = Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] + delay;
    return true;
}

bool Jukebox::PlayDPRPlaylist(bool restart) {
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    if (!ms_JukeboxSavedata.m_bUsingCustomPlaylist) {
        const char* themed = nullptr;
        switch (gThemeManager.GetCurrentTheme()) {
            case ThemeManager::e_LAS_VEGAS: themed = "Playlist_Las_Vegas"; break;
            case ThemeManager::e_TOKYO: themed = "Playlist_Tokyo"; break;
            default: themed = "Playlist_New_York"; break;
        }
        const cQuorvanePlaylist* active = player->m_pActivePlaylist;
        // The name chosen above serves only this test; PlayMusic is not given it. Music that
        // already plays from the right playlist goes on without a break.
        if (!player->IsPlaying() || active == nullptr || std::strcmp(active->m_PlaylistName, themed) != 0) {
            gThemeManager.PlayMusic(nullptr);
        }
        // Read from the player after PlayMusic, so the record holds the playlist that is really
        // active.
        if (player->m_pActivePlaylist != nullptr) {
            ms_JukeboxSavedata.SetPlaylistName(player->m_pActivePlaylist->m_PlaylistName);
        }
        return true;
    }
    // The player's own choice: every ticked track of every playlist, from a ticked one at random.
    cQuorvanePlaylist& master = m_Playlists[1];
    // Rebuilt on each call, so that ticks changed since the last one take effect.
    player->GenerateMasterPlaylist(master);
    ms_JukeboxSavedata.SetPlaylistName(master.m_PlaylistName);
    cQuorvanePlaylist* custom = player->GetPlaylistByName(ms_JukeboxSavedata.m_DPRPlaylistName);
    if (custom == nullptr) {
        return true;
    }
    // With nothing ticked the player is stopped, but the master still ends up as the active
    // playlist, so IsCustomPlaylistActive answers true during the silence as well.
    if (custom->GetNumPlayableEntries() == 0) {
        player->Stop();
    }
    if (player->IsPlaying() && player->m_pActivePlaylist == custom && !restart) {
        return true;
    }
    // The position is put back after SetActivePlaylist, so the master's current entry survives
    // whatever that call does to it.
    const u32 kept = custom->m_CurrentEntry;
    player->SetActivePlaylist(custom);
    custom->m_CurrentEntry = kept;
    player->m_PlayMode = ePlayMode_Random;
    player->Play();
    return true;
}

// Compares the address and does not look at the saved choice, so it is false while the title
// playlist is active even with the custom choice on.
bool Jukebox::IsCustomPlaylistActive() const { return cQuorvaneMusicPlayer::Instance()->m_pActivePlaylist == &m_Playlists[1]; }

}  // namespace QuorvaneMusic
