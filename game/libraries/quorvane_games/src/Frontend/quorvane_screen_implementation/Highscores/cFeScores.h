#pragma once
// The end-of-game results screens: the ranked score list (one to four rows) and the winner and
// achieved-high-score screens, each pushed into the current GUI screen with the game's back card and
// answering Continue through its callback. What the rows show (pictures, names, scores, rosettes) is
// the packages' business and is not filled here yet. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

class QuorvaneGameBase;

enum ScoresChoice : s32 {
    SCORESCHOICE_RETURN = 0,
};

// One player's panel of the results; it drives nothing of its package yet.
class cFeScoresPlayer : public cFeBase {
public:
    explicit cFeScoresPlayer(FEPackage* package) : cFeBase(package) {}
};

// A results screen: Continue reports SCORESCHOICE_RETURN once per press; Back does nothing.
class cFeScoresBase : public cFeScreen {
public:
    explicit cFeScoresBase(FEPackage* package)
        : cFeScreen(package), mBackCard(package, FEHashUpper("BackCard"), PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {}

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void SetBackCard(const PackageIdentifier<cFeGenericMessageBackCard>& id) { mBackCard.SetPackage(id); }

    GUIPackageGeneric<cFeGenericMessageBackCard> mBackCard;
    Callback1<ScoresChoice> m_Callback;
};

// The ranked list.
class cFeScores : public cFeScoresBase {
public:
    using cFeScoresBase::cFeScoresBase;
};

// Pictures and names with a winner, draw or high-score presentation.
class cFeResults : public cFeScoresBase {
public:
    enum eScoreFormat : s32 {
        eScore_Points = 0,
        eScore_Time_mm_ss = 1,
    };

    using cFeScoresBase::cFeScoresBase;
};

// The package of a ranked list: one per row count from 1 to 3, four rows for any other count.
const char* GetScoresPackageName(s32 count);

// The game's players ranked by score (ascending when lower is better).
void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback, bool ascending,
                               cFeResults::eScoreFormat format);
void FlowToDisplayWinnerScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback);
// The seat entered a high-score table.
void FlowToDisplayAchievedHighscoreScreen(QuorvaneGameBase* game, u32 seat, const Callback1<ScoresChoice>& callback);
