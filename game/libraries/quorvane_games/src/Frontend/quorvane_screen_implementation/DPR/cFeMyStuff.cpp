/*
 * Dresses one button bar for several room views and fills the theme visit's two prompts. The
 * my-stuff constructor sets labels, icons and seat 0's picture; the SetAs methods then rewrite
 * parts of that same bar in place. They change just what differs between views, so whatever a
 * method leaves alone carries over from the call before it. Input passes through HandleEvent to
 * the owner's callbacks.
 */
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"

// The order is the option pod index that SetOptionsPod receives: index 3 gives the customise
// label. A new pod needs kOptionPods raised and its label put at the matching place, since an
// entry without an initialiser would be null.
const char* const MyStuffDescriptions[cFeMyStuff::kOptionPods] = {
    "$GamePodMyStuffSetTrophies", "$GamePodMyStuffSetJukebox",   "$GamePodMyStuffSetSettings",
    "$GamePodMyStuffSetCustomise", "$GamePodMyStuffSetTheme", "$GamePodMyStuffSetPlayers"};

namespace {

constexpr u32 kHidden = 0x1;

// Sets the bit and has no counterpart that clears it: no method of the overlay shows a group
// again.
void Hide(const GUIGroup& group) {
    if (group.object != nullptr) {
        group.object->Flags |= kHidden;
    }
}

// Takes the common base class, so one test serves the prompts and the player icon alike.
bool Resolved(const cFeBase& widget) { return widget.GetPackage() != nullptr; }

}  // namespace

cFeMyStuff::cFeMyStuff(FEPackage* package)
    : cFeBase(package),
      m_Title(package, kTitle, PackageIdentifier<cFeGenericTitle>(nullptr)),
      m_MoveButton(package, kMoveButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_GamePodRoomButtonGroup(package, kGamePodRoomButtonGroup),
      m_GamePodRoomButton(package, kGamePodRoomButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_SelectGameButton(package, kSelectGameButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_HostIconGroup(package, kHostIconGroup),
      m_PlayerIcon(package, kPlayerIcon, PackageIdentifier<cFeScoresPlayer>(nullptr)) {
    m_Title.SetText(GUIStringId("$MyStuffDescriptionViewRoom"));
    if (Resolved(m_MoveButton)) {
        m_MoveButton.mText.SetText(GUIStringId("$MyStuffMoveText"));
    }
    if (Resolved(m_GamePodRoomButton)) {
        m_GamePodRoomButton.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
        m_GamePodRoomButton.mText.SetText(GUIStringId("$MyStuffOverlayGames"));
    }
    if (Resolved(m_SelectGameButton)) {
        m_SelectGameButton.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
        m_SelectGameButton.mText.SetText(GUIStringId("$MyStuffOverlaySelect"));
    }
    if (Resolved(m_PlayerIcon)) {
        m_PlayerIcon.SetPlayer(0);
    }
}

void cFeMyStuff::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Continue();
    } else if (message == FEMSG_Back) {
        // Copied first, because the games callback runs before it and may replace m_Cancel.
        const Callback0<> cancel = m_Cancel;
        m_GamesCallback();
        cancel();
    }
}

// The sign is tested before the cast to unsigned, which would turn -1 into a huge number. Indices
// 0 to 5 pass; 6 is the first refused at the top.
void cFeMyStuff::SetOptionsPod(s32 index) {
    // The wall passes -1 when nothing is selected: the title keeps what it shows.
    if (index < 0 || static_cast<u32>(index) >= kOptionPods) {
        return;
    }
    m_Title.SetText(GUIStringId(MyStuffDescriptions[index]));
}

// Writes the label without the icon, relying on the cancel icon the constructor gave this prompt.
void cFeMyStuff::SetAsMyStuff() {
    if (Resolved(m_GamePodRoomButton)) {
        m_GamePodRoomButton.mText.SetText(GUIStringId("$MyStuffOverlayGames"));
    }
    Hide(m_HostIconGroup);
}

void cFeMyStuff::SetAsThemes() {
    if (Resolved(m_GamePodRoomButton)) {
        m_GamePodRoomButton.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
        m_GamePodRoomButton.mText.SetText(GUIStringId("$ThemeSelectBackButton"));
    }
    Hide(m_HostIconGroup);
}

// Unlike the other two forms this leaves the host icon group alone, so the group stays hidden if
// one of them ran earlier.
void cFeMyStuff::SetAsParty() {
    if (Resolved(m_GamePodRoomButton)) {
        m_GamePodRoomButton.mText.SetText(GUIStringId("$PartyBack"));
    }
}

// Reuses the move prompt as a back prompt. The move label is written in the constructor and by
// none of the SetAs methods, so this change outlasts later switches between the forms.
void cFeMyStuff::ShowBackButtonPrompt() {
    if (Resolved(m_MoveButton)) {
        m_MoveButton.SetButtonIcon(GUI_BUTTONICONID_CANCEL);
        m_MoveButton.mText.SetText(GUIStringId("$GamePodPromptBack"));
    }
}

// Both items are held by reference and Get may give null, so each is tested on its own and one can
// be missing without the other losing its text. The arrows are repositioned after the label has
// been set.
cFeThemeSelect::cFeThemeSelect(FEPackage* package)
    : cFeBase(package),
      m_BackButton(GUIPackageRefGeneric<cFeMenuItem>::CreatePackageCode(GUIPackageRef(package, kBackButton).GetFEPackage())),
      m_Navigation(GUIPackageRefGeneric<cFeMenuItem>::CreatePackageCode(GUIPackageRef(package, kNavigation).GetFEPackage())) {
    if (cFeMenuItem* back = m_BackButton.Get()) {
        back->SetIcon(GUI_BUTTONICONID_CANCEL);
        back->m_Text.SetStringId(GUIStringId("$ThemeSelectBackButton"));
        back->RepositionArrows();
    }
    if (cFeMenuItem* navigation = m_Navigation.Get()) {
        navigation->m_Text.SetStringId(GUIStringId("$ThemeSelectNavigation"));
        navigation->RepositionArrows();
    }
}
