#pragma once
// The reaction toy's heads-up display on "VimboHUDMain.fng": the clock with its bonus-time pop-up, four
// player panels (score, streak, multiplier, lives, highlight), the winner and failure banners, the
// component score labels, the score pop-up, the subtitle and round lines, the hints, the skip prompt and
// the chain counter. It keeps no game state: the game pushes every value. Objects are found once at
// construction; a missing one makes its setters do nothing. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeHelpPrompt.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboExtraTime.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Maths/cVector.h"
#include "platform/types.h"

class cFeVimboClock : public cFeClock {
public:
    explicit cFeVimboClock(FEPackage* package)
        : cFeClock(package), mExtraTime(package, FEHashUpper("EXTRATIME"), PackageIdentifier<cFeVimboExtraTime>(nullptr)) {}

    GUIPackageGeneric<cFeVimboExtraTime> mExtraTime;
};

class cFeVimboPlayerPanel : public cFePlayerPanel {
public:
    explicit cFeVimboPlayerPanel(FEPackage* package);
    // "HIGHLIGHT" or "UNHIGHLIGHT", only on a change.
    void SetHighlight(bool on);

    GUIString m_Streak;
    GUIString m_StreakTitle;
    GUIString m_MultiplierText;
    bool m_Highlighted = false;
    // The numbers the streak's and the multiplier's "%1" read whenever their text is built.
    S32String m_StreakNumber = {};
    S32String m_MultiplierNumber = {};
};

class cFeVimboComponentScore : public cFeBase {
public:
    explicit cFeVimboComponentScore(FEPackage* package) : cFeBase(package), m_ComponentText(package, FEHashUpper("COMPONENTSCORE")) {}

    GUIString m_ComponentText;
    bool m_InUse = false;
};

class cFeVimboChainText : public cFeBase {
public:
    explicit cFeVimboChainText(FEPackage* package)
        : cFeBase(package), m_ComponentText(package, FEHashUpper("CHAINTEXT")), m_ComponentHeader(package, FEHashUpper("CHAINTITLE")) {}

    GUIString m_ComponentText;
    GUIString m_ComponentHeader;
};

class cFeSkipPrompt : public cFeButtonPrompt {
public:
    explicit cFeSkipPrompt(FEPackage* package) : cFeButtonPrompt(package) {}

    ButtonPromptParams m_State = BUTTONPROMPTPARAMS_DEFAULT;
};

class cFeVimboHud_Base : public cFeBase {
public:
    static constexpr const char* kPackageName = "VimboHUDMain.fng";
    static constexpr s32 kPlayers = 4;
    static constexpr s32 kComponentScores = 10;
    // The score pop-up instance is known by this hash only.
    static constexpr u32 kScoreVisualsHash = 0xD661CEA5;

    // Without a package every object is missing and every call does nothing.
    explicit cFeVimboHud_Base(FEPackage* package = nullptr);
    ~cFeVimboHud_Base() override;

    // "INTRO" to the HUD package.
    virtual void PlayIntro();
    // Clock hidden, no panel highlighted, "OUTRO" to the HUD package.
    virtual void PlayOutro();
    // Lets a shown score pop-up time out.
    virtual void Update();

    // [SECTION] Players (an index outside 0 to 3 is ignored)
    void SetNumPlayers(s32 count);
    void SetActivePlayer(s32 player);
    void SetAllPlayersInactive();
    void SetPlayerScore(s32 player, s32 score);
    // At least three digits: 7 shows as 007.
    void SetPlayerStreak(s32 player, s32 streak);
    void SetPlayerLives(s32 player, s32 lives);
    void SetPlayerEliminated(s32 player, bool on);
    void SetTiebreaker(s32 player, bool on);
    // The multiplier string's format is empty, so the value never shows in it.
    void SetMultiplier(s32 player, s32 value);
    void ShowMultiplier(s32 player, bool on);
    void ShowScore(s32 player, bool on);
    void ShowStreak(s32 player, bool on);
    void PlayWinner(s32 player);
    void PlayDraw() {}

    // [SECTION] Clock (seconds)
    void ShowTimer(f32 seconds);
    void HideTimer() { m_Clock.Hide(); }
    // Only while the clock counts down.
    void SetTimer(f32 seconds);
    void SetTimerLimit(f32 seconds) { m_Clock.m_TotalTime = static_cast<s32>(seconds); }
    void UpdateRefill(f32 seconds) { m_Clock.Update(seconds); }
    bool IsClockReady() const { return m_Clock.m_State == cFeClock::eCOUNTING_DOWN; }

    // [SECTION] Component scores
    void ShowAllComponentScores();
    void UseComponentScore(s32 index);
    void FinishAllComponentScores() {}

    // [SECTION] Messages and texts
    // Shown only while subtitles are in use.
    void StartSubtitle(GUIStringId id);
    void EndSubtitle();
    // The pop-up at `position` with the text `id` naming player `nameOf`, flying to panel `panel`.
    void SetNamedMessage(s32 nameOf, GUIStringId id, s32 panel, s32 colour, bool flag, const cVector& position);
    void SetMessage(GUIStringId id, s32 panel, s32 colour, bool flag);
    // The gesture hint of a called action: the button's two images, the gesture animation (12: none) and
    // the action's name.
    void ShowGestureHint(const char* buttonUp, const char* buttonDown, s32 gestureAnim, GUIStringId name);
    void HideGestureHint();
    // Sends a named message to the HUD package (e.g. "SHOWROUNDTEXT").
    void SendNamedMessage(const char* message) const;

    cFeVimboPlayerPanel* Panel(s32 player) { return player >= 0 && player < kPlayers ? &m_Player[player] : nullptr; }
    // The panel's position on screen; zero without the panel.
    cVector PanelPosition(s32 player) const;

    GUIPackageGeneric<cFeVimboClock> m_Clock;
    GUIPackageGeneric<cFeVimboPlayerPanel> m_Player[kPlayers];
    GUIPackageGeneric<cFeWinner> m_Winner;
    GUIPackageGeneric<cFeBase> m_WrongGesture;
    GUIPackageGeneric<cFeBase> m_OutOfTime;
    GUIPackageGeneric<cFeVimboComponentScore> m_ComponentScores[kComponentScores];
    GUIGroup m_ComponentScoreGroups[kComponentScores];
    GUIPackageGeneric<cFeScoreVisuals> m_ScoreVisuals;
    GUIString m_Subtitle;
    GUIString m_RoundText;
    GUIPackageGeneric<cFeHintDisplay> m_Hint;
    GUIPackageGeneric<cFeHintGesture> m_Gesture;
    GUIPackageGeneric<cFeSkipPrompt> m_SkipPrompt;
    GUIPackageGeneric<cFeVimboChainText> m_ChainText;
    bool m_bUseSubtitles = false;
    bool m_bSubtitleShown = false;
    s32 m_GestureAnim = 12;
    bool m_bGestureShown = false;
};
