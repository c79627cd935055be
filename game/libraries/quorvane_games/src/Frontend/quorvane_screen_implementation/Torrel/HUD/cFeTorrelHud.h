#pragma once
// The block-tower game's heads-up display on "TorrelHUDMain.fng": the clock whose colour sweeps as time
// runs out, four player panels, the winner and out-of-time banners, the target box, the position
// tables, the hint panels, the docked cards, the turn message and the points pop-ups. It keeps no game
// state: the game pushes every value. Objects are found once at construction; a missing one makes its
// setters do nothing. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeHelpPrompt.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePopupMsgManager.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "platform/types.h"

class cFeTorrelHud_Base;

class cFeTorrelClock : public cFeClock {
public:
    static constexpr u32 kColourScript = 0x988AD5E8;  // "PLAY_COLOUR"

    explicit cFeTorrelClock(FEPackage* package) : cFeClock(package) {}
    // The base countdown, then (while counting down) the colour script scrubbed to the share of time left.
    void SetTimeRemaining(f32 seconds);
    // The colour script's frame: floor(360 max(t, 0) / total), 0 when there is no total.
    static s32 ColourFrame(f32 seconds, s32 totalSeconds);

    bool m_bCountingDown = false;
};

class cFeTorrelTower : public cFeBase {
public:
    explicit cFeTorrelTower(FEPackage* package) : cFeBase(package) {}
};

class cFeTorrelPlayerPanel : public cFePlayerPanel {
public:
    explicit cFeTorrelPlayerPanel(FEPackage* package);
    // "HIGHLIGHT" or "UNHIGHLIGHT" on a change.
    void SetHighlight(bool on);
    // The tower icon's "ACTIVATE" or "DEACTIVATE" on a change.
    void SetResponsible(bool on);
    void EnableScore(bool on, const char* title);

    GUIString m_pointsCountdown;
    GUIString m_GamesWon;
    GUIPackageGeneric<cFeTorrelTower> m_Tower;
    bool m_Responsible = false;
    bool m_Highlighted = false;
};

class cFeTorrelTargetScore : public cFeBase {
public:
    explicit cFeTorrelTargetScore(FEPackage* package);
    void Show();
    void Hide();

    GUIString m_TargetScoreText;
    GUIString m_TargetScore;
    bool m_bVisible = false;
};

class cFeTorrelPositionTable : public cFeBase {
public:
    explicit cFeTorrelPositionTable(FEPackage* package);
    GUIString m_PlayerPosition[4];
};

class cFeTorrelCards : public cFeBase {
public:
    explicit cFeTorrelCards(FEPackage* package);
    void HandleEvent(u32, FEObject*, u32) override {}
    // Slot 0 to 3 (else nothing): "CARD INTRO DOCKED [WIDE ]n" to the HUD package, WIDE above an aspect of 1.5.
    void PlayIntroDocked(s32 slot) const;
    void PlayOutroDocked(s32 slot) const;
    // The message's text, or null for a slot outside 0 to 3.
    static const char* DockedMessage(s32 slot, bool intro, f32 aspect);

    GUIString m_CardText;
    GUIImage m_BombCard, m_WildCard, m_RainbowCard, m_PassCard, m_HammerTimeCard, m_FollowLeaderCard, m_DoubleDrawCard,
        m_RedCard, m_BlueCard, m_YellowCard;
    cFeTorrelHud_Base* m_pParent = nullptr;

private:
    void SendDocked(s32 slot, bool intro) const;
};

class cFeTorrelMessage : public cFeBase {
public:
    explicit cFeTorrelMessage(FEPackage* package);
    void HandleEvent(u32, FEObject*, u32) override {}

    GUIString m_PlayerName, m_PlayerNameShadow;
    GUIString m_MessageString, m_MessageStringShadow;
    bool m_bShowingText = false;
};

class cFeTorrelHud_Base : public cFeBase, public IScoreCallback {
public:
    static constexpr const char* kPackageName = "TorrelHUDMain.fng";
    static constexpr s32 kPanels = 4;

    explicit cFeTorrelHud_Base(FEPackage* package);
    ~cFeTorrelHud_Base() override;

    // "INTRO" once while hidden; "OUTRO" once while shown (clock hidden, highlights off).
    virtual void PlayIntro();
    virtual void PlayOutro();
    virtual void Update() {}
    // Plays "points_count" unless the flag is set, then adds the points to the player's score.
    void AddToScore(u32 player, s32 points, u32 flag) override;

    // A points pop-up labelled `text` (its "%1" the points) starting at `start`, in the display's
    // coordinates, and flying to the player's panel; its points count for the player as it starts. False,
    // showing nothing, while every pop-up is busy.
    bool SetMessage(GUIStringId text, s32 points, s32 player, const cVector& start);
    // Once per logic step: the pop-ups advance with the game clock.
    void UpdatePopups(const cTime& now) { m_PopupMsgManager.Update(now); }
    // Where a studio point shows in the display's coordinates; the origin when it is not in front of the
    // camera.
    static cVector Convert3DPosTo2DPos(const cVector& world);

    void SetNumPlayers(s32 count);
    void SetActivePlayer(s32 player);
    void SetPlayerScore(s32 player, s32 score);
    void SetGamesWon(s32 player, s32 wins);
    void EnablePlayerScore(s32 player, bool on);
    void EnableGamesWon(s32 player, bool on);
    void SetPlayerLives(s32 player, s32 lives);
    void ShowLives();
    void HideLives();
    void SetEliminated(s32 player, bool on);
    void SetTieBreakerStar(s32 player, bool on);
    void SetResponsible(s32 player, bool on);
    void PlayWinner(s32 player);

    void ShowTimer(f32 seconds);
    void HideTimer() { m_Clock.Hide(); }
    void SetTimer(f32 seconds);

    void SetTargetScoreVisible(bool on);
    void SetTargetScore(s32 target);
    void SetCardsRemaining(s32 cards);

    cFeTorrelPlayerPanel* Panel(s32 player) { return player >= 0 && player < kPanels ? &m_Player[player] : nullptr; }

    GUIPackageGeneric<cFeTorrelClock> m_Clock;
    GUIPackageGeneric<cFeTorrelPlayerPanel> m_Player[kPanels];
    GUIPackageGeneric<cFeWinner> m_Winner;
    GUIPackageGeneric<cFeBase> m_OutOfTime;
    GUIPackageGeneric<cFeTorrelTargetScore> m_TargetScore;
    GUIPackageGeneric<cFeTorrelPositionTable> m_PositionTable[kPanels];
    GUIPackageGeneric<cFeHintDisplay> m_Hint;
    GUIPackageGeneric<cFeHintDisplayGesture> m_Gesture;
    GUIPackageGeneric<cFeTorrelCards> m_Cards;
    GUIPackageGeneric<cFeTorrelMessage> m_Message;
    GUIPackageGeneric<cFeHelpPrompt> m_HelpPrompt;
    cFePopupMsgManager m_PopupMsgManager;
    bool m_bHudVisible = false;
    S32String m_Number = {};  // the number the labels with "%1" read
};
