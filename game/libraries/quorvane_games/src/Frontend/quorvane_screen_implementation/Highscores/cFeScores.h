#pragma once
// The end-of-game screens: the ranked list of up to four players (picture, name, score or time, a
// rosette for the place; equal scores share a place) and the winner, draw and achieved-high-score
// screen of pictures and names, each pushed on the main layer with the game's back card and answering
// Continue, once per press, through its callback. A row above 3 is ignored by every setter; a negative
// score and the time 0x7FFFFFFF show the package's "FAILED" presentation. Also the player slot these
// screens, the ready screen and the bonus-square card share. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

class QuorvaneGameBase;

enum ScoresChoice : s32 {
    SCORESCHOICE_RETURN = 0,
};

constexpr u32 FEMSG_ScoreFailed = 0x5B106C24;  // "FAILED"

// A player's picture, name and hearts.
class cFeScoresPlayer : public cFeBase {
public:
    explicit cFeScoresPlayer(FEPackage* package)
        : cFeBase(package),
          m_PlayerImage(package, kPlayerPictureImage),
          m_Name(package, FEHashUpper("TEXTSTRING")),
          m_Lives(package, FEHashUpper("HEARTS"), PackageIdentifier<cFeHearts>(nullptr)) {}

    // The seat's picture and display name (seats 0 to 3).
    void SetPlayer(u32 seat);
    void SetName(const char16_t* name) const;

    GUIImageReplace m_PlayerImage;
    GUIString m_Name;
    GUIPackageGeneric<cFeHearts> m_Lives;
    bool m_LivesVisible = false;
};

// A ranked row: the player's name and the value, each with its shadow.
class cFeMenuItemScore : public cFeBase {
public:
    explicit cFeMenuItemScore(FEPackage* package)
        : cFeBase(package),
          m_Text(package, FEHashUpper("NAMETEXT"), FEHashUpper("NAMETEXTSHADOW")),
          m_Score(package, FEHashUpper("SCORETEXT"), FEHashUpper("SCORETEXTSHADOW")) {}

    cFeStringShadow m_Text;
    cFeStringShadow m_Score;
};

class cFeScores : public cFeScreen {
public:
    static constexpr u32 kRows = 4;
    static const char* const ROSETTE_IMAGES[kRows];

    explicit cFeScores(FEPackage* package);

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void SetBackCard(const PackageIdentifier<cFeGenericMessageBackCard>& id) { mBackCard.SetPackage(id); }
    void SetPlayerImage(u32 row, const char* textureName);
    void SetPlayerName(u32 row, const char16_t* name);
    void SetScore(u32 row, s32 value);
    // Seconds as minutes and seconds, or milliseconds as seconds and hundredths.
    void SetValueAsTime(u32 row, s32 value, bool secondsAndHundredths);
    // The rosette of place 0 to 3.
    void SetRosetteImage(u32 row, u32 place);
    void HideRosettes() const;
    void HideFinalResultEffects() const;

    GUIPackageGeneric<cFeGenericTitle> mTitle;
    GUIPackageGeneric<cFeMenuItemScore> mScoreItems[kRows];
    GUIPackageGeneric<cFeScoresPlayer> mPlayerIcons[kRows];
    GUIImageReplace mRosettes[kRows];
    GUIPackageGeneric<cFeGenericMessageBackCard> mBackCard;
    GUIPackageGeneric<cFePromptSmall> mContinuePrompt;
    Callback1<ScoresChoice> m_Callback;
    // The two numbers of each row's time, which its label reads whenever it is resolved.
    S32String mTimeArguments[kRows][2] = {};
};

class cFeResults : public cFeScreen {
public:
    static constexpr u32 kRows = 4;
    enum eScoreFormat : s32 {
        eScore_Points = 0,
        eScore_Time_mm_ss = 1,  // seconds
        eScore_Time_ss_ms = 2,  // milliseconds
    };

    explicit cFeResults(FEPackage* package);

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void SetBackCard(const PackageIdentifier<cFeGenericMessageBackCard>& id) { mBackCard.SetPackage(id); }
    void SetPlayerImage(u32 row, const char* textureName);
    void SetPlayerName(u32 row, const char16_t* name);
    // The presentation for 1 to 4 players; other counts send nothing.
    void SetAsWinner(u32 playerCount) const;
    void SetAsDraw(u32 playerCount) const;

    TitleResizeComponent mTitle;
    GUIPackageGeneric<cFeScoresPlayer> mPlayerIcons[kRows];
    GUIPackageGeneric<cFeGenericMessageBackCard> mBackCard;
    GUIPackageGeneric<cFePromptSmall> mContinuePrompt;
    Callback1<ScoresChoice> m_Callback;
    GUIString mDrawTitle;
    GUIString mDrawText;
};

// The package of a ranked list: one per row count from 1 to 3, four rows for any other count.
const char* GetScoresPackageName(s32 count);
// The title bar of a game's screens; "Cloud_Header.fng" for a game without its own.
PackageIdentifier<cFeGenericTitle> GetMenuHeader(QuorvaneGame game);

// The game's players (local, computer and network) ranked by their scores, with the game's header.
void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback, bool ascending,
                               cFeResults::eScoreFormat format);
// Element i of scores is seat i's; count 1 to 4 (more show the first four places).
void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const s32* scores, s32 count, const Callback1<ScoresChoice>& callback,
                               bool ascending, cFeResults::eScoreFormat format, bool showGameHeader);
// A ranking in the middle of a game: its own title, no rosettes and no final effects.
void FlowToDisplayIntermediateScoresScreen(QuorvaneGameBase* game, const s32* scores, s32 count,
                                           const Callback1<ScoresChoice>& callback, GUIStringId title, bool ascending,
                                           cFeResults::eScoreFormat format);
// Winner, or a draw when the two best scores are equal.
void FlowToDisplayWinnerScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback);
// The seat entered a high-score table.
void FlowToDisplayAchievedHighscoreScreen(QuorvaneGameBase* game, u32 seat, const Callback1<ScoresChoice>& callback);
