/*
 * Drives the HUD by sending messages to front-end objects and by changing their hidden bits and
 * texts. Setters for one panel go through Panel(), which turns an index out of range into no
 * action, while a player number picks the name, colour and icons a panel shows. Points carried by
 * pop-ups arrive in AddToScore, go to the game's player, and return to the panels when the game
 * refreshes its HUDs. Round and turn numbers go to the clock or to the rounds line, depending on
 * m_ShowRoundsOnly. Texts read their arguments from members by address, so those members must stay
 * in place while the texts live.
 */
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"

#include <cstdio>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GuiComponents.h"
#include "Games/Quadrel/Quadrel.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

// Changes only the lowest flag bit and keeps the others; a null object is skipped.
void SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// Keeps a count within the three icons of one colour, so 5 becomes 3.
u32 Clamp3(u32 count) { return count < 3 ? count : 3u; }

// Callers pass i + 1 because the object names count from 1: index 0 of the chips is "CHIP1". The
// temporary string lives until the end of the caller's full expression, which is long enough for
// the c_str() to be hashed.
std::string Numbered(const char* stem, u32 n) { return std::string(stem) + std::to_string(n); }

template <typename T>
GUIPackageGeneric<T> Bind(FEPackage* package, const char* name) {
    // Returned as a temporary, so the widget is constructed directly in the HUD's member and never
    // moved. cFeQuadrelRounds depends on that: its constructor hands out the address of its own
    // m_Numbers, which a move would leave pointing at the old object.
    return GUIPackageGeneric<T>(package, FEHashUpper(name), PackageIdentifier<T>(nullptr));
}

// Gives a text up to two number arguments; count must not exceed 2, the size of the local array.
// The numbers must outlive their use by the text, so callers pass members and not locals.
void SetNumbers(const GUIString& text, const char* label, S32String* numbers, u32 count) {
    if (!text.IsChangeable()) {
        return;
    }
    GUIArgumentEvaluator arguments[2];
    for (u32 i = 0; i < count; ++i) {
        // Binds the address of the number and not its value.
        arguments[i] = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&numbers[i]));
    }
    // A null label leaves the text's own label alone and replaces only the arguments.
    if (label != nullptr) {
        SetFEStringLabel(text.GetFEString(), label, arguments, count);
    } else {
        SetFEStringArguments(text.GetFEString(), arguments, count);
    }
}

}  // namespace

// [SECTION] Small parts

cFeQuadrelRounds::cFeQuadrelRounds(FEPackage* package) : cFeBase(package), m_Round(package, FEHashUpper("ROUNDTEXT")) {
    // Binds one number from the start; it is zero until SetRounds writes it.
    SetNumbers(m_Round, nullptr, m_Numbers, 1);
}

void cFeQuadrelRounds::PlayIntro() const { SendMessageTo(FEHashUpper("INTRO"), FETargetCode(FETARGET_Package)); }
void cFeQuadrelRounds::PlayOutro() const { SendMessageTo(FEHashUpper("OUTRO"), FETargetCode(FETARGET_Package)); }

void cFeScoreXToWin::SetScore(s32 score) {
    // Stored in the member because the text's argument points at it. The text is set before the
    // intro message, so the banner comes in with the new score.
    m_Number = S32String{score, 0, 1};
    SetNumbers(m_Text, "", &m_Number, 1);
    SendMessageTo(FEHashUpper("PLAY INTRO"), FETargetCode(FETARGET_Package));
}

// [SECTION] Player panel

cFeQuadrelPlayerPanel::cFeQuadrelPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package),
      m_CountdownMain(package, FEHashUpper("COUNTDOWNMAIN"), PackageIdentifier<cFeBase>(nullptr)),
      m_CountdownStart(package, FEHashUpper("COUNTDOWNSTART"), PackageIdentifier<cFeBase>(nullptr)),
      m_PlayerScoreGroup(package, FEHashUpper("PLAYER_SCORE_GROUP")),
      m_ComboScoreGroup(package, FEHashUpper("COMBO_SCORE_GROUP")),
      m_ComboScore(package, FEHashUpper("COMBO_SCORE")),
      m_ComboEffect(package, FEHashUpper("COMBO_EFFECT")) {
    // Blockers and checkers lie colour by colour, three to each, so the index is colour * 3 +
    // icon. Colour 2, icon 1 is index 7 and therefore the object "BLOCKER8".
    for (u32 i = 0; i < kColours * kIcons; ++i) {
        m_PlayerBlocker[i] = GUIImage(package, FEHashUpper(Numbered("BLOCKER", i + 1).c_str()));
        m_PlayerCheckers[i] = GUIImage(package, FEHashUpper(Numbered("CHECKER", i + 1).c_str()));
    }
    for (u32 i = 0; i < kColours; ++i) {
        m_PlayerChips[i] = GUIImage(package, FEHashUpper(Numbered("CHIP", i + 1).c_str()));
        m_PlayerTitle[i] = GUIImage(package, FEHashUpper(Numbered("TITLE", i + 1).c_str()));
    }
    // Shots have a single set of three icons, shared by all colours.
    for (u32 i = 0; i < kIcons; ++i) {
        m_PlayerShot[i] = GUIImage(package, FEHashUpper(Numbered("SHOT", i + 1).c_str()));
    }
}

void cFeQuadrelPlayerPanel::PlayIntro() { SendMessageTo(FEHashUpper("INTRO"), FETargetCode(FETARGET_Package)); }
void cFeQuadrelPlayerPanel::PlayOutro() { SendMessageTo(FEHashUpper("OUTRO"), FETargetCode(FETARGET_Package)); }

void cFeQuadrelPlayerPanel::FormatComboScore(s32 combo, char (&out)[16]) {
    // Precision 2 pads with zeros: 7 gives "07" and 123 stays "123". Sixteen characters hold even
    // the longest s32, which takes 11 and a terminator.
    std::snprintf(out, sizeof out, "%*.*i", 0, 2, combo);
}

void cFeQuadrelPlayerPanel::SetComboScore(s32 combo) {
    FormatComboScore(combo, m_ComboText);
    if (m_ComboScore.IsChangeable()) {
        // The argument points into m_ComboText, which is why the text is formatted into a member
        // and not into a local buffer.
        const GUIArgumentEvaluator argument = MakeCallback(&EvaluateNonLocalisedArgument, static_cast<const char*>(m_ComboText));
        SetFEStringLabel(m_ComboScore.GetFEString(), "%1", &argument, 1);
    }
}

// Hides all twelve icons first, so a change of colour leaves none of the former colour showing.
// For player 2 and count 2 it then shows icons 6 and 7. The count must already be clamped to 3, or
// it would run into the next colour's icons.
void cFeQuadrelPlayerPanel::ShowIcons(GUIImage* icons, u32 count) const {
    for (u32 i = 0; i < kColours * kIcons; ++i) {
        SetHidden(icons[i].object, true);
    }
    // A player index beyond the four colours uses the first colour's icons, which keeps the index
    // within the array.
    const u32 colour = m_PlayerIndex < kColours ? m_PlayerIndex : 0u;
    for (u32 i = 0; i < count; ++i) {
        SetHidden(icons[colour * kIcons + i].object, false);
    }
}

void cFeQuadrelPlayerPanel::SetPlayerBlockers(u32 count) {
    // The clamped count is kept so that SetPlayer can apply it again in another colour.
    m_Blockers = Clamp3(count);
    ShowIcons(m_PlayerBlocker, m_Blockers);
}

void cFeQuadrelPlayerPanel::SetPlayerCheckers(u32 count) {
    m_Checkers = Clamp3(count);
    ShowIcons(m_PlayerCheckers, m_Checkers);
}

void cFeQuadrelPlayerPanel::SetPlayerShots(u32 count) {
    m_Shots = Clamp3(count);
    for (u32 i = 0; i < kIcons; ++i) {
        // With two shots, icons 0 and 1 show and icon 2 is hidden.
        SetHidden(m_PlayerShot[i].object, i >= m_Shots);
    }
}

void cFeQuadrelPlayerPanel::SetPlayer(u32 player) {
    // Must be set before the icon setters at the end, since ShowIcons takes the colour from it.
    m_PlayerIndex = player;
    SetPlayerName(GetPlayerName(player));
    SetPlayerColour(GetPlayerColour(player));
    SetGUIImageTexture(m_PlayerImage.m_PlayerImage, GetPlayerImageName(player));
    for (u32 i = 0; i < kColours; ++i) {
        // Only the chip and title at the player's own index show; an index of 4 or more hides them
        // all.
        SetHidden(m_PlayerChips[i].object, i != player);
        SetHidden(m_PlayerTitle[i].object, i != player);
    }
    // The counts survive a change of player, so they are drawn again from the stored values in the
    // new colour.
    SetPlayerBlockers(m_Blockers);
    SetPlayerCheckers(m_Checkers);
    SetPlayerShots(m_Shots);
}

void cFeQuadrelPlayerPanel::SetHighlight(bool on) {
    // Skips repeated requests, so the animation does not restart. A new panel starts
    // unhighlighted, so a first call with false sends nothing.
    if (on == m_Highlighted) {
        return;
    }
    m_Highlighted = on;
    SendMessageTo(FEHashUpper(on ? "HIGHLIGHT" : "UNHIGHLIGHT"), FETargetCode(FETARGET_Package));
}

void cFeQuadrelPlayerPanel::HideScore(bool hide) const { SetHidden(m_PlayerScoreGroup.object, hide); }

void cFeQuadrelPlayerPanel::HideComboScore(bool hide) {
    if (hide) {
        // Hiding twice plays one outro, and hiding before the first show plays none because the
        // score starts out as hidden. Showing has no such check and replays the intro on every
        // call.
        if (m_ComboScoreHidden) {
            return;
        }
        m_ComboScoreHidden = true;
        SendMessageTo(FEHashUpper("PLAY OUTRO"), m_ComboScoreGroup.object);
    } else {
        m_ComboScoreHidden = false;
        SendMessageTo(FEHashUpper("PLAY INTRO"), m_ComboScoreGroup.object);
    }
}

void cFeQuadrelPlayerPanel::PlayComboEffect() const { SendMessageTo(FEHashUpper("PLAYEFFECT"), m_ComboEffect.object); }

void cFeQuadrelPlayerPanel::GetComboScorePosition(cVector& out) const {
    // The result stays zero when the group or its data is missing.
    out = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_ComboScoreGroup.object != nullptr && m_ComboScoreGroup.object->pData != nullptr) {
        const FEVector3& at = m_ComboScoreGroup.object->GetObjData()->Pos;
        out = cVector(at.x, at.y, at.z, 0.0f);
    }
}

void cFeQuadrelPlayerPanel::HideCountdown() const { SendMessageTo(FEHashUpper("HIDE"), FETargetCode(FETARGET_Package)); }

// [SECTION] The HUD

cFeQuadrelHud_Base::cFeQuadrelHud_Base(FEPackage* package)
    : cFeBase(package),
      m_Clock(Bind<cFeQuadrelClock>(package, "CLOCK")),
      m_Player{Bind<cFeQuadrelPlayerPanel>(package, "PLAYER1PANEL"), Bind<cFeQuadrelPlayerPanel>(package, "PLAYER2PANEL"),
               Bind<cFeQuadrelPlayerPanel>(package, "PLAYER3PANEL"), Bind<cFeQuadrelPlayerPanel>(package, "PLAYER4PANEL")},
      m_Winner(Bind<cFeWinner>(package, "PLAYERWIN")),
      m_ScoreXtoWin(Bind<cFeScoreXToWin>(package, "QUADRELSCOREXTOWIN")),
      m_Hint(Bind<cFeHintDisplay>(package, "HINT")),
      m_PopupMsgManager(package),
      m_Rounds(Bind<cFeQuadrelRounds>(package, "QUADRELROUNDS")),
      m_HelpPrompt(Bind<cFeHelpPrompt>(package, "HELPPROMPT")) {
    // Hidden in two ways, by the clock's own Hide() and by the object's hidden bit; ShowTimer
    // undoes both.
    m_Clock.Hide();
    SetHidden(m_Clock.object, true);
    m_HelpPrompt.SetParams(BUTTONPROMPTPARAMS_DEFAULT);
    // Gives the manager a pointer to this HUD, which the destructor takes back.
    m_PopupMsgManager.SetScoreCallback(this);
}

// Runs while the manager member still exists, so the manager is left without a pointer to a HUD
// that is being destroyed.
cFeQuadrelHud_Base::~cFeQuadrelHud_Base() { m_PopupMsgManager.SetScoreCallback(nullptr); }

void cFeQuadrelHud_Base::PlayIntro() { SendMessageTo(FEHashUpper("INTRO"), FETargetCode(FETARGET_Package)); }

void cFeQuadrelHud_Base::PlayOutro() {
    m_Clock.Hide();
    // The rounds line plays its outro only if it is in use in place of the clock.
    if (m_ShowRoundsOnly) {
        m_Rounds.PlayOutro();
    }
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.SetHighlight(false);
    }
    SendMessageTo(FEHashUpper("OUTRO"), FETargetCode(FETARGET_Package));
}

void cFeQuadrelHud_Base::Update() {
    m_PopupMsgManager.Update(GetActiveGameClock());
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.Update(GetActiveGameClock());
    }
}

void cFeQuadrelHud_Base::AddToScore(u32 player, s32 points, u32 kind) {
    // The sound comes before the checks below, so it plays even without a game; kinds other than 0
    // and 1 are silent.
    if (kind == 0) {
        gAudioInterface.PlaySFX("point_word_arrive");
    } else if (kind == 1) {
        gAudioInterface.PlaySFX("combo_popup");
    }
    Quadrel* game = Quadrel::Get();
    // The player is unsigned, so a -1 converted to u32 becomes a very large number and is turned
    // away here as well.
    if (game == nullptr || player >= Quadrel::kPlayers) {
        return;
    }
    game->m_Players[player].AddToScore(points, true);
    game->SetPlayerHuds();
}

// Gives panel i to player i and resets its score. A count of 2 shows panels 0 and 1 and hides 2
// and 3; a count above 4 fills the four panels. m_PanelShown is kept in step because HidePanel
// relies on it.
void cFeQuadrelHud_Base::SetNumPlayers(s32 count) {
    for (s32 i = 0; i < kPanels; ++i) {
        cFeQuadrelPlayerPanel& panel = m_Player[i];
        if (i < count) {
            panel.SetPlayer(static_cast<u32>(i));
            SetHidden(m_Player[i].object, false);
            m_PanelShown[i] = true;
            panel.SetPlayerScore(0);
        } else {
            SetHidden(m_Player[i].object, true);
            m_PanelShown[i] = false;
        }
    }
}

void cFeQuadrelHud_Base::SetPlayerScore(s32 panel, s32 score) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetPlayerScore(score);
    }
}

void cFeQuadrelHud_Base::SetPlayerBlockers(s32 panel, u32 count) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetPlayerBlockers(count);
    }
}

void cFeQuadrelHud_Base::SetPlayerCheckers(s32 panel, u32 count) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetPlayerCheckers(count);
    }
}

void cFeQuadrelHud_Base::SetPlayerShots(s32 panel, u32 count) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetPlayerShots(count);
    }
}

void cFeQuadrelHud_Base::ShowTimer(f32 seconds) {
    // Cuts to whole seconds, so 12.7 becomes 12, and negative or NaN input becomes 0. The upper
    // limit is the largest f32 below 2^31; converting anything larger to s32 would be undefined.
    m_Clock.m_TotalTime = seconds >= 2147483520.0f ? 2147483520 : seconds > 0.0f ? static_cast<s32>(seconds) : 0;
    m_Clock.SetTimeRemaining(seconds);
    m_Clock.Show();
    SetHidden(m_Clock.object, false);
}

void cFeQuadrelHud_Base::SetTimer(f32 seconds) {
    if (m_Clock.m_State == cFeClock::eCOUNTING_DOWN) {
        m_Clock.SetTimeRemaining(seconds);
    }
}

// Lets a panel show a player other than the one of its own index: player 2 on panel 0 changes that
// panel's name, colour and icons but leaves its stored counts.
void cFeQuadrelHud_Base::SetPlayerOrder(u32 player, s32 panel) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetPlayer(player);
    }
}

void cFeQuadrelHud_Base::StartCountdown(s32 panel) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        // Sent to the panel's own package, so the other panels do not start a countdown.
        p->SendMessageTo(FEHashUpper("COUNTDOWN"), FETargetCode(FETARGET_Package));
    }
}

cVector cFeQuadrelHud_Base::PopupEnd(s32 panel, const cVector& start) const {
    if (panel <= -1) {
        return start;
    }
    // Stays zero when the index is 4 or more or the panel has no object data, so the offset then
    // leads to the display origin.
    cVector at(0.0f, 0.0f, 0.0f, 0.0f);
    if (panel < kPanels) {
        const FEObject* object = m_Player[panel].object;
        if (object != nullptr && m_Player[panel].GetFEPackage() != nullptr && object->pData != nullptr) {
            const FEVector3& pos = object->GetObjData()->Pos;
            at = cVector(pos.x, pos.y, pos.z, 0.0f);
        }
    }
    // An offset, not a position: a panel at (100, 50) and a start at (30, 20) give (70, 30).
    return at - start;
}

bool cFeQuadrelHud_Base::SetMessage(GUIStringId text, s32 panel, s32 player, bool stars, s32 score, u32 kind,
                                    const cVector& start) {
    return m_PopupMsgManager.PlayMessage(text, panel, player, stars, score, kind, start, PopupEnd(panel, start), true);
}

bool cFeQuadrelHud_Base::SetMessage(GUIStringId text, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 panel,
                                    s32 player, bool stars, s32 score, u32 kind, const cVector& start) {
    return m_PopupMsgManager.PlayMessage(text, arguments, panel, player, stars, score, kind, start, PopupEnd(panel, start),
                                         true);
}

void cFeQuadrelHud_Base::HideScores(bool hide) {
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.HideScore(hide);
    }
}

void cFeQuadrelHud_Base::SetActivePlayer(s32 panel) {
    for (s32 i = 0; i < kPanels; ++i) {
        // An index that matches no panel, such as -1, removes every highlight. SetHighlight drops
        // repeats, so only panels whose state changes get a message.
        m_Player[i].SetHighlight(i == panel);
    }
}

void cFeQuadrelHud_Base::SetAllPlayersActive() {
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.SetHighlight(true);
    }
}

void cFeQuadrelHud_Base::SetAllPlayersInactive() {
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.SetHighlight(false);
    }
}

void cFeQuadrelHud_Base::HidePanel(s32 panel, bool hide) {
    cFeQuadrelPlayerPanel* p = Panel(panel);
    if (p == nullptr) {
        return;
    }
    if (hide) {
        // Both states count: the hidden bit covers panels switched off by SetNumPlayers, and
        // m_PanelShown covers those whose outro was already asked for, so a second hide does not
        // replay it.
        const bool visible = m_Player[panel].object != nullptr && (m_Player[panel].object->Flags & 0x1u) == 0 && m_PanelShown[panel];
        if (visible) {
            m_PanelShown[panel] = false;
            p->PlayOutro();
        }
    } else {
        m_PanelShown[panel] = true;
        p->PlayIntro();
    }
}

void cFeQuadrelHud_Base::SetLives(s32 panel, s32 lives) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        // Negative lives become 0 before the cast, since -1 would otherwise turn into 4294967295.
        p->SetLives(lives > 0 ? static_cast<u32>(lives) : 0u);
    }
}

void cFeQuadrelHud_Base::ShowLives() {
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.ShowLives();
    }
}

void cFeQuadrelHud_Base::HideLives() {
    for (cFeQuadrelPlayerPanel& panel : m_Player) {
        panel.HideLives();
    }
}

void cFeQuadrelHud_Base::SetEliminated(s32 panel, bool on) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        p->SetEliminated(on);
    }
}

void cFeQuadrelHud_Base::SetTieBreakerStar(s32 panel, bool on) {
    if (cFeQuadrelPlayerPanel* p = Panel(panel)) {
        on ? p->TieBreakerStarOn() : p->TieBreakerStarOff();
    }
}

bool cFeQuadrelHud_Base::Convert3DPosTo2DPos(const cVector& world, cVector& out) {
    return HudPositionOfWorldPoint(world, out);
}

void cFeQuadrelHud_Base::HideRounds(bool hide) {
    if (hide) {
        m_Clock.HideRoundObject();
    }
}

void cFeQuadrelHud_Base::SetRounds(s32 current, s32 total) {
    // In this mode the clock is put away and only the current round is shown; the total is not
    // used.
    if (m_ShowRoundsOnly) {
        HideTimer();
        m_Rounds.m_Numbers[0] = S32String{current, 0, 1};
        SetNumbers(m_Rounds.m_Round, nullptr, m_Rounds.m_Numbers, 1);
    } else {
        m_Clock.SetRound(current, total);
    }
}

void cFeQuadrelHud_Base::SetTurn(s32 turn, s32 turns) {
    // Held in members because whichever text is chosen below reads them by address. Both branches
    // use the same label and the same pair, such as turn 3 of 10.
    m_TurnNumbers[0] = S32String{turn, 0, 1};
    m_TurnNumbers[1] = S32String{turns, 0, 1};
    if (m_ShowRoundsOnly) {
        HideTimer();
        SetNumbers(m_Rounds.m_Round, "$QuadrelHUDTurn", m_TurnNumbers, 2);
    } else {
        SetNumbers(m_Clock.m_Round, "$QuadrelHUDTurn", m_TurnNumbers, 2);
    }
}

void cFeQuadrelHud_Base::ShowRoundsOnly(bool on) {
    // Decides where later SetRounds and SetTurn calls write and whether PlayOutro includes the
    // rounds line. The clock is not hidden here but by the next of those two calls.
    m_ShowRoundsOnly = on;
    on ? m_Rounds.PlayIntro() : m_Rounds.PlayOutro();
}
