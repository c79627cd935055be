#pragma once
// The connect game's heads-up display on "QuadrelHUDMain.fng": four player panels (panel i belongs to
// turn i), the clock with its round or turn line, a rounds line that can replace the clock, the
// score-to-win banner, the winner banner, the hint display, the help prompt and ten score pop-ups. The
// HUD is the pop-ups' score callback: a pop-up carrying points adds them (animated) to the player when
// it starts. It keeps no game state; objects are found once at construction by upper-case name, and a
// missing one makes its setters do nothing. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeHelpPrompt.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePopupMsgManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Maths/cVector.h"
#include "platform/types.h"

class cFeQuadrelClock : public cFeClock {
public:
    explicit cFeQuadrelClock(FEPackage* package) : cFeClock(package) {}
    GUIString m_Blocks;
};

class cFeQuadrelRounds : public cFeBase {
public:
    explicit cFeQuadrelRounds(FEPackage* package);
    void PlayIntro() const;
    void PlayOutro() const;

    GUIString m_Round;
    S32String m_Numbers[2] = {};
};

class cFeScoreXToWin : public cFeBase {
public:
    explicit cFeScoreXToWin(FEPackage* package) : cFeBase(package), m_Text(package, FEHashUpper("SCOREXTOWINTEXT")) {}
    // The text's label empty with the score as its one argument; the banner's intro plays.
    void SetScore(s32 score);

    GUIString m_Text;
    S32String m_Number = {};
};

class cFeQuadrelPlayerPanel : public cFePlayerPanel {
public:
    static constexpr u32 kIcons = 3;
    static constexpr u32 kColours = 4;

    explicit cFeQuadrelPlayerPanel(FEPackage* package);
    void PlayIntro() override;
    void PlayOutro() override;
    void SetPlayerScore(s32 score) const { SetScore(score, 3); }
    // At least two digits ("%*.*i", width 0, precision 2).
    void SetComboScore(s32 combo);
    static void FormatComboScore(s32 combo, char (&out)[16]);
    // Counts clamped to 3; only the player's colour's icons show.
    void SetPlayerBlockers(u32 count);
    void SetPlayerCheckers(u32 count);
    void SetPlayerShots(u32 count);
    void SetPlayer(u32 player);
    // A message only on a change.
    void SetHighlight(bool on);
    void HideScore(bool hide) const;
    void HideComboScore(bool hide);
    void PlayComboEffect() const;
    void GetComboScorePosition(cVector& out) const;
    void HideCountdown() const;
    void Update(const cTime&) {}

    u32 m_Blockers = 0;
    u32 m_Checkers = 0;
    u32 m_Shots = 0;
    u32 m_PlayerIndex = 0;
    GUIPackageGeneric<cFeBase> m_CountdownMain;
    GUIPackageGeneric<cFeBase> m_CountdownStart;
    GUIImage m_PlayerBlocker[kColours * kIcons];
    GUIImage m_PlayerCheckers[kColours * kIcons];
    GUIImage m_PlayerChips[kColours];
    GUIImage m_PlayerShot[kIcons];
    GUIImage m_PlayerTitle[kColours];
    GUIGroup m_PlayerScoreGroup;
    GUIGroup m_ComboScoreGroup;
    GUIString m_ComboScore;
    GUIImage m_ComboEffect;
    bool m_Highlighted = false;
    bool m_ComboScoreHidden = true;
    // The combo text the label's argument reads whenever it is built again.
    char m_ComboText[16] = {};

private:
    void ShowIcons(GUIImage* icons, u32 count) const;
};

class cFeQuadrelHud_Base : public cFeBase, public IScoreCallback {
public:
    static constexpr const char* kPackageName = "QuadrelHUDMain.fng";
    static constexpr s32 kPanels = 4;

    explicit cFeQuadrelHud_Base(FEPackage* package);
    ~cFeQuadrelHud_Base() override;

    virtual void PlayIntro();
    virtual void PlayOutro();
    // The pop-ups, then each panel.
    virtual void Update();
    // "point_word_arrive" for kind 0, "combo_popup" for 1; the points go to the player animated and every
    // panel's counts are refreshed.
    void AddToScore(u32 player, s32 points, u32 kind) override;

    void SetNumPlayers(s32 count);
    void PlayWinner(s32 player) { m_Winner.PlayWinner(player); }
    void PlayDraw() {}
    void SetPlayerScore(s32 panel, s32 score);
    void SetPlayerBlockers(s32 panel, u32 count);
    void SetPlayerCheckers(s32 panel, u32 count);
    void SetPlayerShots(s32 panel, u32 count);
    void SetScoreXtoWin(s32 score) { m_ScoreXtoWin.SetScore(score); }
    void ShowTimer(f32 seconds);
    void HideTimer() { m_Clock.Hide(); }
    // Only while the clock counts down.
    void SetTimer(f32 seconds);
    void SetPlayerOrder(u32 player, s32 panel);
    void StartCountdown(s32 panel);
    // A pop-up at `start` (display coordinates) flying to the panel; panel -1 stays where it starts.
    bool SetMessage(GUIStringId text, s32 panel, s32 player, bool stars, s32 score, u32 kind, const cVector& start);
    bool SetMessage(GUIStringId text, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 panel, s32 player, bool stars,
                    s32 score, u32 kind, const cVector& start);
    bool IsPlayingMsg() const { return m_PopupMsgManager.IsPlayingMsg(); }
    void HideScores(bool hide);
    void SetActivePlayer(s32 panel);
    void SetAllPlayersActive();
    void SetAllPlayersInactive();
    // Hiding plays the outro only while the panel shows; showing always plays the intro.
    void HidePanel(s32 panel, bool hide);
    void SetLives(s32 panel, s32 lives);
    void ShowLives();
    void HideLives();
    void SetEliminated(s32 panel, bool on);
    void SetTieBreakerStar(s32 panel, bool on);
    // The world point in display coordinates; false (zero) without a camera.
    static bool Convert3DPosTo2DPos(const cVector& world, cVector& out);
    void HideRounds(bool hide);
    void SetRounds(s32 current, s32 total);
    void SetTurn(s32 turn, s32 turns);
    void ShowRoundsOnly(bool on);

    cFeQuadrelPlayerPanel* Panel(s32 panel) { return panel >= 0 && panel < kPanels ? &m_Player[panel] : nullptr; }
    // Where a pop-up for the panel ends, relative to its start; `start` itself for panel -1.
    cVector PopupEnd(s32 panel, const cVector& start) const;

    GUIPackageGeneric<cFeQuadrelClock> m_Clock;
    GUIPackageGeneric<cFeQuadrelPlayerPanel> m_Player[kPanels];
    GUIPackageGeneric<cFeWinner> m_Winner;
    GUIPackageGeneric<cFeScoreXToWin> m_ScoreXtoWin;
    GUIPackageGeneric<cFeHintDisplay> m_Hint;
    cFePopupMsgManager m_PopupMsgManager;
    GUIPackageGeneric<cFeQuadrelRounds> m_Rounds;
    GUIPackageGeneric<cFeHelpPrompt> m_HelpPrompt;
    bool m_ShowRoundsOnly = false;
    // Whether each panel shows (its intro played last).
    bool m_PanelShown[kPanels] = {};
    S32String m_TurnNumbers[2] = {};
};
