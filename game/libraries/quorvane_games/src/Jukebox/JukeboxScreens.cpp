/*
 * Fills the jukebox's three screens and turns their button messages into choices. A screen does
 * not open the next one itself: it reports through m_Callback, which the owner sets after building
 * the screen. The constructors bind the child widgets and set the fixed texts, while whatever
 * depends on a playlist or an entry comes later through SetPlaylist and SetPreviewEntry. In the
 * track list, paging and scrolling both end in ShowTrackNames, which fills the rows from the
 * current playlist.
 */
#include "Jukebox/JukeboxScreens.h"

#include <cstdio>

#include "FEngModule/FEng/FEObject.h"
#include "FEngModule/FEng/FEPackage.h"

namespace QuorvaneMusic {

namespace {

using namespace JukeboxUI;

constexpr u32 kHidden = 0x1;

// Carries only the type T and no package name; the constructors below name the child by its
// instance id instead.
template <typename T>
PackageIdentifier<T> Bound() {
    return PackageIdentifier<T>(nullptr);
}

// "<format>" printed with the text, at most 255 characters of it.
struct Label {
    Label(const char* format, const char* text) { std::snprintf(buffer, sizeof buffer, format, text != nullptr ? text : ""); }
    // The longest prefix used, "$JukeBoxMusicTrack", has 18 characters, so 18 + 255 + the final 0
    // = 274 bytes fit.
    char buffer[300];
};

void SetShown(FEObject* object, bool shown) {
    if (object == nullptr) {
        return;
    }
    // A hidden object is also taken out of navigation, or the cursor could land on something
    // invisible. The other flag bits are kept.
    object->Flags = shown ? object->Flags & ~(kHidden | FEOBJ_SkipNavigation) : object->Flags | kHidden | FEOBJ_SkipNavigation;
}

// A prompt without a package is left alone. A null icon keeps the one already set, which
// SetPreviewEntry relies on.
void SetPrompt(GUIPackageGeneric<cFePromptSmall>& prompt, GUIStringId label, const char16_t* icon) {
    if (prompt.GetPackage() == nullptr) {
        return;
    }
    prompt.mText.SetText(label);
    if (icon != nullptr) {
        prompt.SetButtonIcon(icon);
    }
}

}  // namespace

cFeTrackBox::cFeTrackBox(FEPackage* package)
    : cFeBase(package), m_String(package, kRowText, kRowTextShadow), mButtonIcon(package, kRowIcon, kRowIconShadow) {}

void cFeTrackBox::ShowTick(bool ticked) const {
    if (GetPackage() != nullptr) {
        SendMessageTo(ticked ? kShowTick : kHideTick, FETargetCode(FETARGET_Package));
    }
}

cFeJukeBoxMenuScreen::cFeJukeBoxMenuScreen(FEPackage* package)
    : cFeScreen(package),
      m_Title(package, kTitleInstance, Bound<cFeGenericTitle>()),
      m_MenuItemBoxes{{package, kTrackBoxes[0], Bound<cFeTrackBox>()},
                      {package, kTrackBoxes[1], Bound<cFeTrackBox>()},
                      {package, kTrackBoxes[2], Bound<cFeTrackBox>()}} {
    m_Title.SetText(GUIStringId("$JukeboxTitle"));
    // The boxes follow the choices edit, use and back, and take the first three row ids that the
    // track list uses too.
    m_MenuItemBoxes[0].SetText(GUIStringId("$JukeboxChoiceEdit"));
    m_MenuItemBoxes[1].SetText(GUIStringId("$JukeboxOptionUse"));
    m_MenuItemBoxes[2].SetText(GUIStringId("$JukeboxChoiceReturn"));
}

// The callback may put another package on the screen layer, so nothing here touches the screen
// after calling it.
void cFeJukeBoxMenuScreen::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback(JUKEBOXMENUCHOICE_EDIT);
    } else if (message == kMenuUse) {
        m_Callback(JUKEBOXMENUCHOICE_USE);
    } else if (message == FEMSG_Back) {
        m_Callback(JUKEBOXMENUCHOICE_BACK);
    }
}

cFeTrackControls::cFeTrackControls(FEPackage* package)
    : cFeScreen(package),
      mTitleText(package, kTitleText, kTitleTextShadow),
      m_Title(package, kTitleInstance, Bound<cFeGenericTitle>()),
      m_BackPrompt(package, kBackPrompt, Bound<cFePromptSmall>()),
      m_ControlPrompt(package, kControlPrompt, Bound<cFePromptSmall>()),
      m_TrackBoxes{{package, kTrackBoxes[0], Bound<cFeTrackBox>()}, {package, kTrackBoxes[1], Bound<cFeTrackBox>()},
                   {package, kTrackBoxes[2], Bound<cFeTrackBox>()}, {package, kTrackBoxes[3], Bound<cFeTrackBox>()},
                   {package, kTrackBoxes[4], Bound<cFeTrackBox>()}, {package, kTrackBoxes[5], Bound<cFeTrackBox>()}},
      m_MenuItemGroup{{package, kTrackGroups[0]}, {package, kTrackGroups[1]}, {package, kTrackGroups[2]},
                      {package, kTrackGroups[3]}, {package, kTrackGroups[4]}, {package, kTrackGroups[5]}},
      m_ArrowLeft(package, kArrowLeft),
      m_ArrowRight(package, kArrowRight) {
    m_Title.SetText(GUIStringId("$JukeboxTitle"));
    SetPrompt(m_BackPrompt, GUIStringId("$JukeboxPromptBack"), GUI_BUTTONICONID_CANCEL);
    SetPrompt(m_ControlPrompt, GUIStringId("$JukeboxPromptContinue"), GUI_BUTTONICONID_ACCEPT);
    // Silences the hub's music or a preview while the list is shown; Jukebox::TracklistResult
    // starts the music again on the way back.
    cQuorvaneMusicPlayer::Instance()->Stop();
}

void cFeTrackControls::HandleEvent(u32 message, FEObject*, u32) {
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    if (message == kPreviousPlaylist) {
        // A null result means there is no playlist on that side, and the list stays as it is.
        if (cQuorvanePlaylist* previous = player->GetPrevPlaylist(m_pPlaylist)) {
            SetPlaylist(previous);
        }
    } else if (message == kNextPlaylist) {
        if (cQuorvanePlaylist* next = player->GetNextPlaylist(m_pPlaylist)) {
            SetPlaylist(next);
        }
    } else if (message == kScrollUp) {
        Up();
    } else if (message == kScrollDown) {
        Down();
    } else if (message == FEMSG_Continue) {
        ProcessButtonPressed(m_LastButtonPressed);
    } else if (message == FEMSG_Back) {
        m_Callback(JUKEBOXPLAYLISTCHOICE_BACK);
    }
}

// m_pPlaylist has to be set first, since both calls below read it. The title's string id is built
// from the name: "Playlist_Tokyo" gives "$JukeBoxPlaylist_Tokyo". Without a playlist the rows keep
// their old text but are hidden.
void cFeTrackControls::SetPlaylist(cQuorvanePlaylist* playlist) {
    m_pPlaylist = playlist;
    m_PlaylistIndex = 0;
    ShowTrackNames(0);
    const Label title("$JukeBox%.255s", playlist != nullptr ? playlist->m_PlaylistName : "");
    mTitleText.SetText(GUIStringId(title.buffer));
    OnChangedPlayList();
}

// Only texts and ticks change here; which rows are visible is decided in OnChangedPlayList, so
// scrolling does not alter it.
void cFeTrackControls::ShowTrackNames(s32 first) {
    m_PlaylistIndex = first;
    if (m_pPlaylist == nullptr) {
        return;
    }
    for (u32 row = 0; row < kRows; ++row) {
        const s32 index = WrapIndexUpper(first + static_cast<s32>(row));
        // The sign is tested before the cast, because a negative index would turn into a huge
        // unsigned one.
        const sPlaylistEntry* entry = index >= 0 ? m_pPlaylist->GetEntry(static_cast<u32>(index)) : nullptr;
        cFeTrackBox& box = m_TrackBoxes[row];
        if (entry != nullptr) {
            const Label label("$JukeBoxMusicTrack%.255s", entry->pInfo != nullptr ? entry->pInfo->pTrackTitle : "");
            box.SetText(GUIStringId(label.buffer));
            box.ShowTick(entry->play);
            if (box.GetPackage() != nullptr) {
                box.SendMessageTo(entry->play ? kTickedMark : kUntickedMark, FETargetCode(FETARGET_Package));
            }
        } else {
            box.SetText(GUISTRINGID_EMPTY);
            box.ShowTick(false);
            if (box.GetPackage() != nullptr) {
                box.SendMessageTo(kTickedMark, FETargetCode(FETARGET_Package));
            }
        }
    }
}

void cFeTrackControls::OnChangedPlayList() {
    const u32 count = m_pPlaylist != nullptr ? m_pPlaylist->GetNumEntries() : 0;
    for (u32 row = 0; row < kRows; ++row) {
        // A playlist of 4 entries shows rows 0 to 3 and hides rows 4 and 5; one of 6 or more shows
        // them all.
        SetShown(m_TrackBoxes[row].object, row < count);
        SetShown(m_MenuItemGroup[row].object, row < count);
    }
    cQuorvaneMusicPlayer* player = cQuorvaneMusicPlayer::Instance();
    const struct {
        GUIInstance& arrow;
        bool shown;
    } arrows[] = {{m_ArrowLeft, player->GetPrevPlaylist(m_pPlaylist) != nullptr},
                  {m_ArrowRight, player->GetNextPlaylist(m_pPlaylist) != nullptr}};
    for (const auto& a : arrows) {
        SetShown(a.arrow.object, a.shown);
        if (!a.shown && m_pPackage != nullptr) {
            // The current button may be the arrow that has just been hidden, so the selection is
            // cleared.
            m_pPackage->SetCurrentButton(nullptr, false, true);
        }
    }
}

void cFeTrackControls::Up() { ShowTrackNames(m_PlaylistIndex + 1); }

void cFeTrackControls::Down() {
    s32 first = m_PlaylistIndex - 1;
    if (first < 0) {
        // Going below the first entry leads to the last: with 5 entries, 0 goes to 4.
        first = m_pPlaylist != nullptr ? static_cast<s32>(m_pPlaylist->GetNumEntries()) - 1 : 0;
    }
    ShowTrackNames(first);
}

// A row is recognised by the instance id of its box; a button that matches none of them reports
// nothing.
void cFeTrackControls::ProcessButtonPressed(u32 buttonHash) {
    for (u32 row = 0; row < kRows; ++row) {
        if (buttonHash == kTrackBoxes[row]) {
            m_Callback(static_cast<JukeBoxPlaylistChoice>(m_PlaylistIndex + static_cast<s32>(row)));
            return;
        }
    }
}

cFeTrackPreview::cFeTrackPreview(FEPackage* package)
    : cFeScreen(package),
      m_Title(package, kTitleInstance, Bound<cFeGenericTitle>()),
      m_BackPrompt(package, kBackPrompt, Bound<cFePromptSmall>()),
      m_AddRemovePrompt(package, kAddRemovePrompt, Bound<cFePromptSmall>()),
      m_TrackNameText(package, kTrackName) {
    m_Title.SetText(GUIStringId("$JukeboxPreviewTitle"));
    SetPrompt(m_BackPrompt, GUIStringId("$JukeboxPromptBack"), GUI_BUTTONICONID_CANCEL);
    // Only the icon is set here: the label depends on the entry's tick and waits for
    // SetPreviewEntry.
    if (m_AddRemovePrompt.GetPackage() != nullptr) {
        m_AddRemovePrompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    }
}

void cFeTrackPreview::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback(JUKEBOXPREVIEWCHOICE_ADDREMOVE);
    } else if (message == FEMSG_Back) {
        m_Callback(JUKEBOXPREVIEWCHOICE_BACK);
    }
}

// The prompt names what pressing it will do: a ticked entry offers removal, an unticked one offers
// adding. A null entry leaves the screen unchanged.
void cFeTrackPreview::SetPreviewEntry(const sPlaylistEntry* entry) {
    if (entry == nullptr) {
        return;
    }
    SetPrompt(m_AddRemovePrompt, GUIStringId(entry->play ? "$JukeboxPromptRemoveTrack" : "$JukeboxPromptAddTrack"), nullptr);
    // Built like the id in the track list, so a track has the same text on both screens:
    // "Room_Theme_Tokyo1" gives "$JukeBoxMusicTrackRoom_Theme_Tokyo1".
    const Label name("$JukeBoxMusicTrack%.255s", entry->pInfo != nullptr ? entry->pInfo->pTrackTitle : "");
    m_TrackNameText.SetStringId(GUIStringId(name.buffer));
}

}  // namespace QuorvaneMusic
