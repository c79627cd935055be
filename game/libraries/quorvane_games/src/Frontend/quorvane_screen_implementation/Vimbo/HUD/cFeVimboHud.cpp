/*
 * Feeds a game's state into the objects of one HUD package: player panels, clock, subtitle,
 * messages and gesture hint. The constructor binds them by name hash, plays the intro and hides
 * the clock; SetNumPlayers then prepares the seats in play and registers their talk callbacks,
 * which the destructor removes. Later calls address a player by index through Panel(), and a null
 * result makes them do nothing. Visibility is changed either at once, by a flag on the object, or
 * by a message that the package animates. Update has to be called regularly, as it passes the game
 * clock to the score visuals.
 */
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

// Bit 0x1 of Flags hides an object. One that the package lacks is passed over, so callers need no
// test of their own.
void SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// A string that cannot be changed is skipped before its FEString is fetched.
void SetLabel(const GUIString& string, const char* label) {
    if (string.IsChangeable()) {
        SetFEStringLabel(string.GetFEString(), label);
    }
}

template <typename T>
GUIPackageGeneric<T> Bind(FEPackage* package, u32 hash) {
    return GUIPackageGeneric<T>(package, hash, PackageIdentifier<T>(nullptr));
}

}  // namespace

// [SECTION] Widgets

cFeVimboPlayerPanel::cFeVimboPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package),
      m_Streak(package, FEHashUpper("PLAYER_STREAK")),
      m_StreakTitle(package, FEHashUpper("PLAYER_STREAK_TITLE")),
      m_MultiplierText(package, FEHashUpper("MULTIPLIERTEXT")) {
    SetLabel(m_ScoreTitle, "$VimboHUDScore");
    SetLabel(m_StreakTitle, "");
    SetHidden(m_MultiplierText.object, false);
}

void cFeVimboPlayerPanel::SetHighlight(bool on) {
    // Messages go out only on a change. SetActivePlayer calls this for every seat, and without the
    // test each call would send UNHIGHLIGHT again to panels that are already dark.
    if (on == m_Highlighted) {
        return;
    }
    m_Highlighted = on;
    SendMessageTo(FEHashUpper(on ? "HIGHLIGHT" : "UNHIGHLIGHT"), FETargetCode(FETARGET_Package));
}

// [SECTION] The HUD

cFeVimboHud_Base::cFeVimboHud_Base(FEPackage* package)
    : cFeBase(package),
      m_Clock(Bind<cFeVimboClock>(package, FEHashUpper("CLOCK"))),
      m_Player{Bind<cFeVimboPlayerPanel>(package, FEHashUpper("PLAYER1PANEL")),
               Bind<cFeVimboPlayerPanel>(package, FEHashUpper("PLAYER2PANEL")),
               Bind<cFeVimboPlayerPanel>(package, FEHashUpper("PLAYER3PANEL")),
               Bind<cFeVimboPlayerPanel>(package, FEHashUpper("PLAYER4PANEL"))},
      m_Winner(Bind<cFeWinner>(package, FEHashUpper("PLAYERWIN"))),
      m_WrongGesture(Bind<cFeBase>(package, FEHashUpper("VIMBOWRONGGESTURE"))),
      m_OutOfTime(Bind<cFeBase>(package, FEHashUpper("VIMBOOUTOFTIME"))),
      m_ComponentScores{Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE1")),
                        Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE2")),
                        Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE3")),
                        Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE4")),
                        Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE5")),
                        Bind<cFeVimboComponentScore>(package, FEHashUpper("COMPONENTSCORE6")),
                        {},
                        {},
                        {},
                        {}},
      m_ComponentScoreGroups{GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP1")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP2")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP3")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP4")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP5")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP6")),
                             GUIGroup(package, FEHashUpper("COMPONENTSCOREGROUP7")),
                             {},
                             {},
                             {}},
      m_ScoreVisuals(Bind<cFeScoreVisuals>(package, kScoreVisualsHash)),
      m_Subtitle(package, FEHashUpper("ACTIONTEXT")),
      m_RoundText(package, FEHashUpper("ROUND_MESSAGE")),
      m_Hint(Bind<cFeHintDisplay>(package, FEHashUpper("HINT"))),
      m_Gesture(Bind<cFeHintGesture>(package, FEHashUpper("GESTURE"))),
      m_SkipPrompt(Bind<cFeSkipPrompt>(package, FEHashUpper("HUDPROMPT"))),
      m_ChainText(Bind<cFeVimboChainText>(package, FEHashUpper("VIMBOCHAINTEXT"))) {
    ShowAllComponentScores();
    PlayIntro();
    FinishAllComponentScores();
    // The clock is put away twice, by its object's flag and by its own Hide; ShowTimer has to undo
    // both.
    SetHidden(m_Clock.object, true);
    m_Clock.Hide();
    // StartSubtitle does nothing until this flag is set.
    m_bUseSubtitles = false;
}

cFeVimboHud_Base::~cFeVimboHud_Base() {
    // An empty callback replaces the one bound to each panel, so a talk state change after this
    // HUD is gone does not call into a destroyed panel. The loop covers all seats, whatever count
    // SetNumPlayers was given.
    for (u32 seat = 0; seat < kPlayers; ++seat) {
        SetGUIOnlineTalkStateCallback(0, Callback1<OnlineTalkState>(), seat);
    }
}

void cFeVimboHud_Base::PlayIntro() { SendMessageTo(FEHashUpper("INTRO"), FETargetCode(FETARGET_Package)); }

void cFeVimboHud_Base::PlayOutro() {
    // The clock and the highlights are cleared before OUTRO is sent; only panels that were lit get
    // an UNHIGHLIGHT.
    m_Clock.Hide();
    SetAllPlayersInactive();
    SendMessageTo(FEHashUpper("OUTRO"), FETargetCode(FETARGET_Package));
}

// The active timeline is looked up on each call, so a switch of timeline takes effect at the next
// update.
void cFeVimboHud_Base::Update() { m_ScoreVisuals.Update(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]); }

void cFeVimboHud_Base::SendNamedMessage(const char* message) const {
    SendMessageTo(FEHashUpper(message), FETargetCode(FETARGET_Package));
}

// [SECTION] Players

void cFeVimboHud_Base::SetNumPlayers(s32 count) {
    // With a count of 2, seats 0 and 1 are filled in and shown while the remaining seats are
    // hidden. The loop bound caps a count above kPlayers, and a count of 0 or less hides every
    // panel.
    for (s32 i = 0; i < kPlayers; ++i) {
        cFeVimboPlayerPanel& panel = m_Player[i];
        if (i >= count) {
            SetHidden(m_Player[i].object, true);
            continue;
        }
        const u32 seat = static_cast<u32>(i);
        SetGUIImageTexture(panel.m_PlayerImage.m_PlayerImage, GetPlayerImageName(seat));
        panel.SetPlayerColour(GetPlayerColour(seat));
        panel.SetPlayerName(GetPlayerName(seat));
        SetHidden(m_Player[i].object, false);
        panel.SetScore(0, 3);
        panel.SetLives(1);
        // The callback belongs to this HUD's panel, which is why the destructor has to remove it.
        SetGUIOnlineTalkStateCallback(0, panel.MakePlayerTalkStateChangedCallback(), seat);
    }
    // The two notices and the subtitle are cleared as well, so nothing from before the call stays
    // on screen.
    SetHidden(m_WrongGesture.object, true);
    SetHidden(m_OutOfTime.object, true);
    EndSubtitle();
}

// At most one panel is lit afterwards: the matching seat is turned on and the others off in the
// same pass.
void cFeVimboHud_Base::SetActivePlayer(s32 player) {
    for (s32 i = 0; i < kPlayers; ++i) {
        m_Player[i].SetHighlight(i == player);
    }
}

// Seats count from 0, so -1 matches none of them and every highlight goes out.
void cFeVimboHud_Base::SetAllPlayersInactive() { SetActivePlayer(-1); }

void cFeVimboHud_Base::SetPlayerScore(s32 player, s32 score) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        panel->SetScore(score, 3);
    }
}

// Precision 3 pads with zeros to three digits: 7 reads 007, 42 reads 042, and 1234 stays whole.
void cFeVimboHud_Base::SetPlayerStreak(s32 player, s32 streak) {
    cFeVimboPlayerPanel* panel = Panel(player);
    if (panel == nullptr || !panel->m_Streak.IsChangeable()) {
        return;
    }
    // printf's "%*.*i" at width 0, precision 3.
    panel->m_StreakNumber = S32String{streak, 0, 3};
    // The evaluator keeps a pointer to the number, so the number is stored in the panel, where it
    // outlives this call; a local would leave the label with a dangling pointer.
    const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&panel->m_StreakNumber));
    SetFEStringLabel(panel->m_Streak.GetFEString(), "%1", &argument, 1);
}

void cFeVimboHud_Base::SetPlayerLives(s32 player, s32 lives) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        // A negative count becomes 0. Cast directly, -1 would turn into 4294967295 lives.
        panel->SetLives(lives > 0 ? static_cast<u32>(lives) : 0u);
    }
}

void cFeVimboHud_Base::SetPlayerEliminated(s32 player, bool on) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        panel->SetEliminated(on);
    }
}

void cFeVimboHud_Base::SetTiebreaker(s32 player, bool on) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        on ? panel->TieBreakerStarOn() : panel->TieBreakerStarOff();
    }
}

void cFeVimboHud_Base::SetMultiplier(s32 player, s32 value) {
    cFeVimboPlayerPanel* panel = Panel(player);
    if (panel == nullptr || !panel->m_MultiplierText.IsChangeable()) {
        return;
    }
    // Stored in the panel for the same reason as the streak number, but with a minimum of one
    // digit instead of three.
    panel->m_MultiplierNumber = S32String{value, 0, 1};
    const GUIArgumentEvaluator argument =
        MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&panel->m_MultiplierNumber));
    SetFEStringLabel(panel->m_MultiplierText.GetFEString(), "", &argument, 1);
}

// The multiplier is switched at once by its flag, whereas ShowScore and ShowStreak send messages
// from the panel itself and leave the change to its animation.
void cFeVimboHud_Base::ShowMultiplier(s32 player, bool on) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        SetHidden(panel->m_MultiplierText.object, !on);
    }
}

void cFeVimboHud_Base::ShowScore(s32 player, bool on) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        panel->SendMessageTo(FEHashUpper(on ? "PLAY SCORE INTRO" : "PLAY SCORE OUTRO"), FETargetCode(FETARGET_Package));
    }
}

void cFeVimboHud_Base::ShowStreak(s32 player, bool on) {
    if (cFeVimboPlayerPanel* panel = Panel(player)) {
        panel->SendMessageTo(FEHashUpper(on ? "PLAY STREAK INTRO" : "PLAY STREAK OUTRO"), FETargetCode(FETARGET_Package));
    }
}

void cFeVimboHud_Base::PlayWinner(s32 player) { m_Winner.PlayWinner(player); }

cVector cFeVimboHud_Base::PanelPosition(s32 player) const {
    // The index is tested before it reaches the array, and the object before its data. A message
    // without a valid panel therefore gets the zero vector as its position.
    if (player < 0 || player >= kPlayers || m_Player[player].object == nullptr || m_Player[player].object->pData == nullptr) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const FEVector3& at = m_Player[player].object->GetObjData()->Pos;
    return cVector(at.x, at.y, at.z, 0.0f);
}

// [SECTION] Clock

void cFeVimboHud_Base::ShowTimer(f32 seconds) {
    // The total loses its fraction but the remaining time keeps it: 12.5 seconds gives a total of
    // 12 with 12.5 remaining.
    m_Clock.m_TotalTime = static_cast<s32>(seconds);
    m_Clock.SetTimeRemaining(seconds);
    m_Clock.Show();
    SetHidden(m_Clock.object, false);
    m_Clock.HideRoundObject();
}

void cFeVimboHud_Base::SetTimer(f32 seconds) {
    // Ignored unless the clock is counting down. ShowTimer therefore sets its starting time on the
    // clock directly and does not go through here.
    if (m_Clock.m_State == cFeClock::eCOUNTING_DOWN) {
        m_Clock.SetTimeRemaining(seconds);
    }
}

// [SECTION] Component scores

void cFeVimboHud_Base::ShowAllComponentScores() {
    // The loop runs over the whole array, including the slots that the constructor leaves unbound,
    // and relies on SetHidden to skip entries without an object.
    for (GUIPackageGeneric<cFeVimboComponentScore>& score : m_ComponentScores) {
        SetHidden(score.object, false);
    }
}

void cFeVimboHud_Base::UseComponentScore(s32 index) {
    if (index >= 0 && index < kComponentScores) {
        // Only marks the slot as used; its visibility is unchanged.
        m_ComponentScores[index].m_InUse = true;
    }
}

// [SECTION] Messages and texts

void cFeVimboHud_Base::StartSubtitle(GUIStringId id) {
    // With subtitles off the request is dropped entirely, and a subtitle that is already showing
    // stays until EndSubtitle.
    if (!m_bUseSubtitles) {
        return;
    }
    SetLabel(m_Subtitle, id.value);
    SetHidden(m_Subtitle.object, false);
    m_bSubtitleShown = true;
}

// Does not look at m_bUseSubtitles, so a text still showing can be removed after subtitles are
// turned off.
void cFeVimboHud_Base::EndSubtitle() {
    SetHidden(m_Subtitle.object, true);
    m_bSubtitleShown = false;
}

void cFeVimboHud_Base::SetNamedMessage(s32 nameOf, GUIStringId id, s32 panel, s32 colour, bool flag, const cVector& position) {
    const cVector target = PanelPosition(panel);
    SetGUIObjectPosition(m_ScoreVisuals.GUIInstance::object, FEVector3{position.x, position.y, position.z});
    // The visuals are placed at `position`, so the panel is given relative to it: from (100, 50)
    // to a panel at (300, 20) the offset is (200, -30). An invalid panel counts as the origin,
    // which makes the offset (-100, -50).
    const cVector offset(target.x - position.x, target.y - position.y, target.z - position.z, 0.0f);
    // An index outside the seats, such as -1, gives a message with an empty name.
    const char16_t* name = nameOf >= 0 && nameOf < kPlayers ? GetPlayerName(static_cast<u32>(nameOf)) : u"";
    m_ScoreVisuals.SetNamedMessageSafeForAllGames(name, id, panel, colour, flag, 0, offset);
}

void cFeVimboHud_Base::SetMessage(GUIStringId id, s32 panel, s32 colour, bool flag) {
    // The panel's position is passed as it is, not as an offset, and the visuals are not moved
    // first as they are in SetNamedMessage.
    m_ScoreVisuals.SetMessageSafeForAllGames(id, panel, colour, flag, -1, 0, PanelPosition(panel));
}

void cFeVimboHud_Base::ShowGestureHint(const char* buttonUp, const char* buttonDown, s32 gestureAnim, GUIStringId name) {
    m_GestureAnim = gestureAnim;
    m_bGestureShown = true;
    // The animation and the shown flag are recorded before this test, so they reflect the request
    // even when the hint has no package to display it.
    if (m_Gesture.GetFEPackage() == nullptr) {
        return;
    }
    SetLabel(m_Gesture.m_Text, name.value);
    SetGUIImageTexture(m_Gesture.m_Button.m_ButtonUp, buttonUp);
    SetGUIImageTexture(m_Gesture.m_Button.m_ButtonDown, buttonDown);
    // The limit is inclusive: animation 11 still shows the m_Wiimote object and 12 hides it.
    SetHidden(m_Gesture.m_Wiimote.GUIInstance::object, gestureAnim >= 12);
    // Sent last, so the text and both button pictures are in place when the intro starts.
    m_Gesture.SendMessageTo(FEHashUpper("INTRO"), FETargetCode(FETARGET_Package));
}

void cFeVimboHud_Base::HideGestureHint() {
    // OUTRO is sent once for a shown hint; a repeated call finds the flag cleared and returns.
    if (!m_bGestureShown) {
        return;
    }
    m_bGestureShown = false;
    m_Gesture.SendMessageTo(FEHashUpper("OUTRO"), FETargetCode(FETARGET_Package));
}
