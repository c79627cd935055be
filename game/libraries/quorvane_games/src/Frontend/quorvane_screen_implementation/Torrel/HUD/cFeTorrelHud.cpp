/*
 * Runs the Torrel game's HUD: a root screen binds child packages by hashed name and passes the
 * game's calls on to the widgets behind them. Calls for one player go through Panel and do nothing
 * when it gives null. Widgets remember their highlighted, responsible or visible state, so a
 * package gets a message only when that state changes. The constructor must link the cards to the
 * HUD, because docked card animations are sent to the HUD's package, and it registers the HUD with
 * the pop-up manager until the destructor. The timer has to be started with ShowTimer, which sets
 * the total that the clock's colour sweep is measured against, before SetTimer updates it.
 */
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"

#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GuiComponents.h"
#include "Games/Torrel/Torrel.h"
#include "cRenderFrameWork.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

// Aspects strictly above this use the wide card animations: 16:9 (about 1.78) is wide, while 4:3
// (about 1.33) and exactly 1.5 are not.
constexpr f32 kWideAspect = 1.5f;

// Changes bit 0 of the flags only, so the object's other flags survive; a null object is ignored.
void SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// A label whose "%1" is the number.
void SetNumberLabel(const GUIString& string, const char* label, S32String& number, s32 value) {
    if (!string.IsChangeable()) {
        return;
    }
    // The argument is bound to the address of this number, so the caller passes in storage that
    // outlives the call, here the HUD's m_Number. It stays unchanged when the text can't be
    // written.
    number = S32String{value, 0, 1};
    const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&number));
    SetFEStringLabel(string.GetFEString(), label, &argument, 1);
}

}  // namespace

// [SECTION] Clock

s32 cFeTorrelClock::ColourFrame(f32 seconds, s32 totalSeconds) {
    // A limit under a second (or a clock never given one) has no total: the sweep stays at its start.
    if (totalSeconds <= 0) {
        return 0;
    }
    // The time left as a part of a 360-step sweep: 45 seconds of 180 give 90. Negative times and
    // NaN count as 0, and the result is not cut at 360 when the time is longer than the total.
    const f32 frame = 360.0f * (seconds > 0.0f ? seconds : 0.0f) / static_cast<f32>(totalSeconds);
    return frame >= 2147483520.0f ? 2147483520 : static_cast<s32>(frame);
}

void cFeTorrelClock::SetTimeRemaining(f32 seconds) {
    cFeClock::SetTimeRemaining(seconds);
    // The base clock is updated in every case; the colour sweep follows only while a countdown is
    // running and there is a package to walk through.
    if (!m_bCountingDown || m_State != eCOUNTING_DOWN || m_pPackage == nullptr) {
        return;
    }
    // Each sweep step is 20 units of script time, so a full clock sits at 7200 and a quarter at
    // 1800. The script is set to a time, not played, and so moves back towards 0 as the seconds
    // run out.
    FEngSetScriptTimeCallback colour(kColourScript, 20 * ColourFrame(seconds, m_TotalTime));
    m_pPackage->ForAllObjects(colour);
}

// [SECTION] Widgets

cFeTorrelPlayerPanel::cFeTorrelPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package),
      m_GamesWon(package, FEHashUpper("GAMESWON")),
      m_Tower(package, FEHashUpper("TORRELTOWER"), PackageIdentifier<cFeTorrelTower>(nullptr)) {
    // Wins don't need this object: SetGamesWon writes them into the score field, and
    // EnableGamesWon changes the title above it.
    SetHidden(m_GamesWon.object, true);
}

void cFeTorrelPlayerPanel::SetHighlight(bool on) {
    if (on == m_Highlighted) {
        return;
    }
    m_Highlighted = on;
    SendMessageTo(FEHashUpper(on ? "HIGHLIGHT" : "UNHIGHLIGHT"), FETargetCode(FETARGET_Package));
}

void cFeTorrelPlayerPanel::SetResponsible(bool on) {
    // The tower is tested before the flag is stored, so a call made without a tower package leaves
    // m_Responsible as it was, and the same request can still take effect later.
    if (m_Tower.GetFEPackage() == nullptr || on == m_Responsible) {
        return;
    }
    m_Responsible = on;
    m_Tower.SendMessageTo(FEHashUpper(on ? "ACTIVATE" : "DEACTIVATE"), FETargetCode(FETARGET_Package));
}

// Scores and wins share this one field, and the title tells them apart. The title is written even
// when the field is being hidden.
void cFeTorrelPlayerPanel::EnableScore(bool on, const char* title) {
    SetHidden(m_Score.object, !on);
    SetHidden(m_ScoreTitle.object, !on);
    if (m_ScoreTitle.IsChangeable()) {
        SetFEStringLabel(m_ScoreTitle.GetFEString(), title);
    }
}

cFeTorrelTargetScore::cFeTorrelTargetScore(FEPackage* package)
    : cFeBase(package),
      m_TargetScoreText(package, FEHashUpper("TARGET_SCORE_TITLE")),
      m_TargetScore(package, FEHashUpper("TARGET_SCORE_VALUE")) {}

void cFeTorrelTargetScore::Show() {
    if (!m_bVisible) {
        m_bVisible = true;
        SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    }
}

void cFeTorrelTargetScore::Hide() {
    if (m_bVisible) {
        m_bVisible = false;
        SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    }
}

cFeTorrelPositionTable::cFeTorrelPositionTable(FEPackage* package)
    : cFeBase(package),
      m_PlayerPosition{GUIString(package, FEHashUpper("PLACENAME_1ST")), GUIString(package, FEHashUpper("PLACENAME_2ND")),
                       GUIString(package, FEHashUpper("PLACENAME_3RD")), GUIString(package, FEHashUpper("PLACENAME_4TH"))} {}

cFeTorrelCards::cFeTorrelCards(FEPackage* package)
    : cFeBase(package),
      m_CardText(package, FEHashUpper("CARDSTRING")),
      m_BombCard(package, FEHashUpper("CARD_BOMB")),
      m_WildCard(package, FEHashUpper("CARD_WILDCARD")),
      m_RainbowCard(package, FEHashUpper("CARD_RAINBOW")),
      m_PassCard(package, FEHashUpper("CARD_PASS")),
      m_HammerTimeCard(package, FEHashUpper("CARD_HAMMERTIME")),
      m_FollowLeaderCard(package, FEHashUpper("CARD_FOLLOWLEADER")),
      m_DoubleDrawCard(package, FEHashUpper("CARD_DOUBLEDRAW")),
      m_RedCard(package, FEHashUpper("CARD_RED")),
      m_BlueCard(package, FEHashUpper("CARD_BLUE")),
      m_YellowCard(package, FEHashUpper("CARD_YELLOW")) {}

const char* cFeTorrelCards::DockedMessage(s32 slot, bool intro, f32 aspect) {
    static const char* const kMessages[2][2][4] = {
        {{"CARD OUTRO DOCKED 0", "CARD OUTRO DOCKED 1", "CARD OUTRO DOCKED 2", "CARD OUTRO DOCKED 3"},
         {"CARD OUTRO DOCKED WIDE 0", "CARD OUTRO DOCKED WIDE 1", "CARD OUTRO DOCKED WIDE 2", "CARD OUTRO DOCKED WIDE 3"}},
        {{"CARD INTRO DOCKED 0", "CARD INTRO DOCKED 1", "CARD INTRO DOCKED 2", "CARD INTRO DOCKED 3"},
         {"CARD INTRO DOCKED WIDE 0", "CARD INTRO DOCKED WIDE 1", "CARD INTRO DOCKED WIDE 2", "CARD INTRO DOCKED WIDE 3"}},
    };
    if (slot < 0 || slot > 3) {
        return nullptr;
    }
    return kMessages[intro ? 1 : 0][aspect > kWideAspect ? 1 : 0][slot];
}

void cFeTorrelCards::SendDocked(s32 slot, bool intro) const {
    const cRenderFrameWork* frame = cRenderFrameWork::GetMe();
    // Without a render framework the aspect falls back to 1.0, which selects the messages for
    // normal width.
    const char* message = DockedMessage(slot, intro, frame != nullptr ? frame->GetRenderAspect() : 1.0f);
    if (message != nullptr && m_pParent != nullptr) {
        // Sent to the parent HUD's package and not to the cards' own. Until the HUD's constructor
        // has set m_pParent, docking does nothing.
        m_pParent->SendMessageTo(FEHashUpper(message), FETargetCode(FETARGET_Package));
    }
}

void cFeTorrelCards::PlayIntroDocked(s32 slot) const { SendDocked(slot, true); }
void cFeTorrelCards::PlayOutroDocked(s32 slot) const { SendDocked(slot, false); }

cFeTorrelMessage::cFeTorrelMessage(FEPackage* package)
    : cFeBase(package),
      m_PlayerName(package, FEHashUpper("PLAYERTXT")),
      m_PlayerNameShadow(package, FEHashUpper("PLAYERTXTSHADOW")),
      m_MessageString(package, FEHashUpper("MESSAGETXT")),
      m_MessageStringShadow(package, FEHashUpper("MESSAGETXTSHADOW")) {
    for (const GUIString* text : {&m_MessageString, &m_MessageStringShadow}) {
        if (text->IsChangeable()) {
            SetFEStringLabel(text->GetFEString(), "");
        }
    }
}

// [SECTION] The HUD

namespace {
template <typename T>
GUIPackageGeneric<T> Bind(FEPackage* package, const char* name) {
    return GUIPackageGeneric<T>(package, FEHashUpper(name), PackageIdentifier<T>(nullptr));
}
}  // namespace

cFeTorrelHud_Base::cFeTorrelHud_Base(FEPackage* package)
    : cFeBase(package),
      m_Clock(package, FEHashUpper("CLOCK"), PackageIdentifier<cFeTorrelClock>(nullptr)),
      m_Player{{package, FEHashUpper("PLAYER1PANEL"), PackageIdentifier<cFeTorrelPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER2PANEL"), PackageIdentifier<cFeTorrelPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER3PANEL"), PackageIdentifier<cFeTorrelPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER4PANEL"), PackageIdentifier<cFeTorrelPlayerPanel>(nullptr)}},
      m_Winner(package, FEHashUpper("PLAYERWIN"), PackageIdentifier<cFeWinner>(nullptr)),
      m_OutOfTime(package, FEHashUpper("TORRELOUTOFTIME"), PackageIdentifier<cFeBase>(nullptr)),
      m_TargetScore(package, FEHashUpper("TORRELTARGETSCORE"), PackageIdentifier<cFeTorrelTargetScore>(nullptr)),
      m_PositionTable{{package, FEHashUpper("TORRELPOSITIONTABLE1"), PackageIdentifier<cFeTorrelPositionTable>(nullptr)},
                      {package, FEHashUpper("TORRELPOSITIONTABLE2"), PackageIdentifier<cFeTorrelPositionTable>(nullptr)},
                      {package, FEHashUpper("TORRELPOSITIONTABLE3"), PackageIdentifier<cFeTorrelPositionTable>(nullptr)},
                      {package, FEHashUpper("TORRELPOSITIONTABLE4"), PackageIdentifier<cFeTorrelPositionTable>(nullptr)}},
      m_Hint(package, FEHashUpper("HINT"), PackageIdentifier<cFeHintDisplay>(nullptr)),
      m_Gesture(package, FEHashUpper("GESTURE"), PackageIdentifier<cFeHintDisplayGesture>(nullptr)),
      m_Cards(package, FEHashUpper("TORRELCARDS"), PackageIdentifier<cFeTorrelCards>(nullptr)),
      m_Message(package, FEHashUpper("TORRELMESSAGE"), PackageIdentifier<cFeTorrelMessage>(nullptr)),
      m_HelpPrompt(package, FEHashUpper("HELPPROMPT"), PackageIdentifier<cFeHelpPrompt>(nullptr)),
      m_PopupMsgManager(package) {
    m_Cards.m_pParent = this;
    m_Clock.Hide();
    // The clock is put away twice, by its own Hide and by the flag on the object that holds it.
    // ShowTimer has to undo both, or the clock stays unseen.
    SetHidden(m_Clock.object, true);
    m_Clock.HideRoundObject();
    for (GUIPackageGeneric<cFeTorrelPositionTable>& table : m_PositionTable) {
        SetHidden(table.object, true);
    }
    // Must start false, since PlayIntro returns early when the HUD already counts as visible.
    m_bHudVisible = false;
    m_PopupMsgManager.SetScoreCallback(this);
}

// The manager is a member and so is destroyed after this body has run; clearing the callback first
// leaves it no pointer to a HUD that is being torn down.
cFeTorrelHud_Base::~cFeTorrelHud_Base() { m_PopupMsgManager.SetScoreCallback(nullptr); }

void cFeTorrelHud_Base::PlayIntro() {
    if (m_bHudVisible) {
        return;
    }
    m_bHudVisible = true;
    SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
}

// Also stops the clock and clears the highlights, so the next intro doesn't begin with the last
// active player still lit. A second call in a row does nothing.
void cFeTorrelHud_Base::PlayOutro() {
    if (!m_bHudVisible) {
        return;
    }
    m_bHudVisible = false;
    m_Clock.Hide();
    for (cFeTorrelPlayerPanel& panel : m_Player) {
        panel.SetHighlight(false);
    }
    SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
}

void cFeTorrelHud_Base::AddToScore(u32 player, s32 points, u32 flag) {
    // The sound depends on the flag alone and plays even when no game or seat is found.
    if (flag == 0) {
        gAudioInterface.PlaySFX("points_count");
    }
    Torrel* game = Torrel::mInstance;
    auto* seat = game != nullptr ? static_cast<TorrelPlayer*>(game->GetPlayer(static_cast<s32>(player))) : nullptr;
    if (seat == nullptr) {
        return;
    }
    // The seat holds the real total and the panel only shows it. A seat at 12 given 5 points is
    // stored as 15 + 2, that is 17, and the panel is then set to 17.
    seat->m_Score += points;
    SetPlayerScore(static_cast<s32>(player), seat->m_Score);
}

bool cFeTorrelHud_Base::SetMessage(GUIStringId text, s32 points, s32 player, const cVector& start) {
    // The pop-up flies by the panel's offset from its start; a panel without its object counts as the origin.
    cVector panel(0.0f, 0.0f, 0.0f, 0.0f);
    // Panel is asked first because player is used as an array index on the next line; a player
    // without a panel never reaches it.
    if (cFeTorrelPlayerPanel* own = Panel(player); own != nullptr) {
        const FEObject* object = m_Player[player].object;
        // The object's data is tested before its position is read, since an object can be bound
        // without any.
        if (object != nullptr && own->GetPackage() != nullptr && object->pData != nullptr) {
            const FEVector3& at = object->GetObjData()->Pos;
            panel = cVector(at.x, at.y, at.z, 0.0f);
        }
    }
    const S32String number{points, 0, 1};
    const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, &number);
    // The last vector but one argument is a distance, not a destination: a start at (100, 50) and
    // a panel at (300, 20) give (200, -30).
    return m_PopupMsgManager.PlayMessage(text, ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1), player, player,
                                         false, points, 0, start, panel - start, true);
}

cVector cFeTorrelHud_Base::Convert3DPosTo2DPos(const cVector& world) {
    cVector out;
    HudPositionOfWorldPoint(world, out);
    // SetMessage builds the panel's position with w at 0 as well, so a start made here gives an
    // offset whose w is also 0.
    out.w = 0.0f;
    return out;
}

// Sets up the first count panels and hides the rest: 2 fills panels 0 and 1. A count of 0 or less
// hides them all, and one above kPanels just fills them all.
void cFeTorrelHud_Base::SetNumPlayers(s32 count) {
    for (s32 i = 0; i < kPanels; ++i) {
        cFeTorrelPlayerPanel& panel = m_Player[i];
        if (i < count) {
            SetGUIImageTexture(panel.m_PlayerImage.m_PlayerImage, GetPlayerImageName(static_cast<u32>(i)));
            panel.SetPlayerColour(GetPlayerColour(static_cast<u32>(i)));
            panel.SetPlayerName(GetPlayerName(static_cast<u32>(i)));
            SetHidden(m_Player[i].object, false);
            // The score starts at 0 and out of sight; EnablePlayerScore or EnableGamesWon brings
            // the field into view with the title it needs.
            panel.SetScore(0, 3);
            panel.EnableScore(false, "$TorrelHUDScore");
            SetGUIOnlineTalkStateCallback(0, panel.MakePlayerTalkStateChangedCallback(), 0);
        } else {
            SetHidden(m_Player[i].object, true);
        }
    }
    SetHidden(m_OutOfTime.object, true);
}

// Goes through all the panels so that the previous player's highlight is cleared as the new one is
// set. An index that matches no panel, such as -1, clears them all.
void cFeTorrelHud_Base::SetActivePlayer(s32 player) {
    for (s32 i = 0; i < kPanels; ++i) {
        m_Player[i].SetHighlight(i == player);
    }
}

void cFeTorrelHud_Base::SetPlayerScore(s32 player, s32 score) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->SetScore(score, 3);
    }
}

// Overwrites the field that SetPlayerScore uses, with one digit instead of three, so the call made
// last decides what is shown.
void cFeTorrelHud_Base::SetGamesWon(s32 player, s32 wins) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->SetScore(wins, 1);
    }
}

void cFeTorrelHud_Base::EnablePlayerScore(s32 player, bool on) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->EnableScore(on, "$TorrelHUDScore");
    }
}

void cFeTorrelHud_Base::EnableGamesWon(s32 player, bool on) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->EnableScore(on, "$TorrelHUDWins");
    }
}

void cFeTorrelHud_Base::SetPlayerLives(s32 player, s32 lives) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        // Negative lives become 0 before the cast; -1 would otherwise turn into 4294967295.
        panel->SetLives(lives > 0 ? static_cast<u32>(lives) : 0u);
    }
}

void cFeTorrelHud_Base::ShowLives() {
    for (cFeTorrelPlayerPanel& panel : m_Player) {
        panel.ShowLives();
    }
}

void cFeTorrelHud_Base::HideLives() {
    for (cFeTorrelPlayerPanel& panel : m_Player) {
        panel.HideLives();
    }
}

void cFeTorrelHud_Base::SetEliminated(s32 player, bool on) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->SetEliminated(on);
    }
}

void cFeTorrelHud_Base::SetTieBreakerStar(s32 player, bool on) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        on ? panel->TieBreakerStarOn() : panel->TieBreakerStarOff();
    }
}

void cFeTorrelHud_Base::SetResponsible(s32 player, bool on) {
    if (cFeTorrelPlayerPanel* panel = Panel(player)) {
        panel->SetResponsible(on);
    }
}

void cFeTorrelHud_Base::PlayWinner(s32 player) { m_Winner.PlayWinner(player); }

void cFeTorrelHud_Base::ShowTimer(f32 seconds) {
    // Set before SetTimeRemaining, which divides by it for the colour. Fractions are dropped, so
    // 90.7 gives 90, and 0.5 gives 0, which leaves the sweep at its start. NaN gives 0 as well.
    m_Clock.m_TotalTime = seconds >= 2147483520.0f ? 2147483520 : seconds > 0.0f ? static_cast<s32>(seconds) : 0;
    m_Clock.SetTimeRemaining(seconds);
    m_Clock.Show();
    SetHidden(m_Clock.object, false);
}

void cFeTorrelHud_Base::SetTimer(f32 seconds) {
    // Updates are dropped unless the clock is counting down, so late calls don't touch a clock in
    // another state.
    if (m_Clock.m_State == cFeClock::eCOUNTING_DOWN) {
        m_Clock.SetTimeRemaining(seconds);
    }
}

void cFeTorrelHud_Base::SetTargetScoreVisible(bool on) {
    on ? m_TargetScore.Show() : m_TargetScore.Hide();
}

void cFeTorrelHud_Base::SetTargetScore(s32 target) {
    // The number goes into the title's text through the label's "%1".
    SetNumberLabel(m_TargetScore.m_TargetScoreText, "$TorrelHUDTargetScoreTitle", m_Number, target);
}

void cFeTorrelHud_Base::SetCardsRemaining(s32 cards) {
    SetNumberLabel(m_Clock.m_Round, "$TorrelHUDCardRemainingTitle", m_Number, cards);
    // This is the same text that SetTargetScore writes, so the two replace each other and the
    // later call wins. Both labels here can share m_Number because they show the same value.
    SetNumberLabel(m_TargetScore.m_TargetScoreText, "$TorrelHUDCardRemainingTitle", m_Number, cards);
}
