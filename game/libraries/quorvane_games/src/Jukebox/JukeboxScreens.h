#pragma once
// The jukebox's three screens and the row they share: the menu (edit, use, back), the track list of one
// playlist (six rows over its entries, arrows to the neighbouring playlists, scrolling) and the preview
// of one track (add or remove its tick). Each is the code object of its UI package: it sets the texts
// and ticks it finds there and turns the package's messages into a choice for the jukebox. Main thread
// only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "platform/types.h"

namespace QuorvaneMusic {

enum JukeBoxMenuChoice : s32 {
    JUKEBOXMENUCHOICE_EDIT = 0,
    JUKEBOXMENUCHOICE_USE = 1,
    JUKEBOXMENUCHOICE_BACK = 2,
    JUKEBOXMENUCHOICE_COUNT = 3,
};

// A chosen row reports the index of the entry it shows, so any value from 0 up is an entry; back is
// kept apart from them.
enum JukeBoxPlaylistChoice : s32 {
    JUKEBOXPLAYLISTCHOICE_BACK = -1,
    JUKEBOXPLAYLISTCHOICE_TRACK1 = 0,
    JUKEBOXPLAYLISTCHOICE_TRACK2 = 1,
    JUKEBOXPLAYLISTCHOICE_TRACK3 = 2,
    JUKEBOXPLAYLISTCHOICE_TRACK4 = 3,
    JUKEBOXPLAYLISTCHOICE_TRACK5 = 4,
    JUKEBOXPLAYLISTCHOICE_TRACK6 = 5,
};

enum JukeBoxPreviewChoice : s32 { JUKEBOXPREVIEWCHOICE_ADDREMOVE = 0, JUKEBOXPREVIEWCHOICE_BACK = 1 };

// Package files, object names and messages of the jukebox's packages.
namespace JukeboxUI {
inline constexpr const char* kMenuPackage = "JukeBoxMenuScreen.fng";
inline constexpr const char* kTrackListPackage = "TrackControlsv2.fng";
inline constexpr const char* kPreviewPackage = "TrackPreviewScreen.fng";
inline constexpr u32 kRows = 6;
// "TRACKBOX1" to "TRACKBOX6".
inline constexpr u32 kTrackBoxes[kRows] = {0x0F267CCE, 0x0F267CCF, 0x0F267CD0, 0x0F267CD1, 0x0F267CD2, 0x0F267CD3};
// The UI's upper-case name hash, for names this package chooses itself.
constexpr u32 Name(const char* text) {
    u32 hash = 0xFFFFFFFFu;
    for (; *text != '\0'; ++text) {
        const char c = *text >= 'a' && *text <= 'z' ? static_cast<char>(*text - 32) : *text;
        hash = hash * 33u + static_cast<u8>(c);
    }
    return hash;
}
static_assert(Name("TRACKBOX1") == kTrackBoxes[0] && Name("TrackBox6") == kTrackBoxes[5]);
// The group around each row, shown and hidden with it.
inline constexpr u32 kTrackGroups[kRows] = {Name("TRACKGROUP1"), Name("TRACKGROUP2"), Name("TRACKGROUP3"),
                                            Name("TRACKGROUP4"), Name("TRACKGROUP5"), Name("TRACKGROUP6")};
inline constexpr u32 kTitleInstance = 0x9230E788;
inline constexpr u32 kTitleText = Name("PlaylistTitle");
inline constexpr u32 kTitleTextShadow = Name("PlaylistTitleShadow");
inline constexpr u32 kBackPrompt = Name("BackPrompt");
inline constexpr u32 kControlPrompt = Name("ControlPrompt");
inline constexpr u32 kAddRemovePrompt = Name("AddRemovePrompt");
inline constexpr u32 kArrowLeft = Name("ArrowLeft");
inline constexpr u32 kArrowRight = Name("ArrowRight");
inline constexpr u32 kTrackName = Name("TrackName");
// The row's text and its shadow, its button icon and shadow.
inline constexpr u32 kRowText = Name("TrackText");
inline constexpr u32 kRowTextShadow = Name("TrackTextShadow");
inline constexpr u32 kRowIcon = Name("ButtonIcon");
inline constexpr u32 kRowIconShadow = Name("ButtonIconShadow");
inline constexpr u32 kShowTick = 0x89D9D70B;  // "SHOWTICK"
inline constexpr u32 kHideTick = 0x95117624;  // "HIDETICK"
inline constexpr u32 kTickedMark = 0x3611BDE3;
inline constexpr u32 kUntickedMark = 0xC3E63BAA;
inline constexpr u32 kMenuUse = 0x9A9BCA68;
inline constexpr u32 kPreviousPlaylist = 0xB0BA5FC5;
inline constexpr u32 kNextPlaylist = 0xC1C8A9F8;
inline constexpr u32 kScrollUp = 0x18273525;
inline constexpr u32 kScrollDown = 0x16C66FB8;
}  // namespace JukeboxUI

// One row: a label with its shadow and a button icon; the tick is the row package's.
class cFeTrackBox : public cFeBase {
public:
    explicit cFeTrackBox(FEPackage* package);
    ~cFeTrackBox() override = default;

    void SetText(GUIStringId label) const { m_String.SetText(label); }
    // "SHOWTICK" or "HIDETICK" to the row's package.
    void ShowTick(bool ticked) const;

    cFeStringShadow m_String;
    cFeMenuButtonIcon mButtonIcon;
};

class cFeJukeBoxMenuScreen : public cFeScreen {
public:
    explicit cFeJukeBoxMenuScreen(FEPackage* package);
    ~cFeJukeBoxMenuScreen() override = default;

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The use item carries a tick while the custom playlist is chosen.
    void SetUsingCustomPlaylist(bool custom) const { m_MenuItemBoxes[1].ShowTick(custom); }

    Callback1<JukeBoxMenuChoice> m_Callback;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFeTrackBox> m_MenuItemBoxes[3];
};

class cFeTrackControls : public cFeScreen {
public:
    // Stops the music player: the list is chosen in silence, each preview playing alone.
    explicit cFeTrackControls(FEPackage* package);
    ~cFeTrackControls() override = default;

    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    // Shows the playlist from its first entry, its name as the title.
    void SetPlaylist(cQuorvanePlaylist* playlist);
    // Rows 0-5 show the entries from `first` on; rows past the last entry are empty.
    void ShowTrackNames(s32 first);
    // Rows up to the entry count shown and selectable; an arrow only where a neighbouring playlist is.
    void OnChangedPlayList();
    // Up: one entry further, unbounded. Down: one entry back, wrapping to the last entry below the first.
    void Up();
    void Down();
    // A row reports the entry it shows; other buttons nothing.
    void ProcessButtonPressed(u32 buttonHash);
    static s32 WrapIndexUpper(s32 index) { return index; }

    Callback1<JukeBoxPlaylistChoice> m_Callback;
    cFeStringShadow mTitleText;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFePromptSmall> m_BackPrompt;
    GUIPackageGeneric<cFePromptSmall> m_ControlPrompt;
    GUIPackageGeneric<cFeTrackBox> m_TrackBoxes[JukeboxUI::kRows];
    GUIGroup m_MenuItemGroup[JukeboxUI::kRows];
    GUIInstance m_ArrowLeft;
    GUIInstance m_ArrowRight;
    s32 m_PlaylistIndex = 0;
    cQuorvanePlaylist* m_pPlaylist = nullptr;
};

class cFeTrackPreview : public cFeScreen {
public:
    explicit cFeTrackPreview(FEPackage* package);
    ~cFeTrackPreview() override = default;

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The prompt offers to remove a ticked entry and to add an unticked one; the track's name is shown.
    void SetPreviewEntry(const sPlaylistEntry* entry);

    Callback1<JukeBoxPreviewChoice> m_Callback;
    GUIPackageGeneric<cFeGenericTitle> m_Title;
    GUIPackageGeneric<cFePromptSmall> m_BackPrompt;
    GUIPackageGeneric<cFePromptSmall> m_AddRemovePrompt;
    GUIString m_TrackNameText;
};

}  // namespace QuorvaneMusic
