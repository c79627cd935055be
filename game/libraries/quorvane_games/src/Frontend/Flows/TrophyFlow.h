#pragma once
// The trophy room's flow: a trophy shows its information screen, the room's global entry shows the
// high-score tables; leaving either calls the completion callback. The shown screen stays in the
// holder for the owner to replace. Also the listener through which an end-of-game leaderboard upload
// reports back. Main thread only.
#include "Common/Callback.h"
#include "DPR/TrophyManager.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresFlow.h"
#include "Frontend/GenericMenuChoice.h"
#include "QuorvaneGame.h"
#include "DLC/Pondro.h"
#include "platform/types.h"

class GUIScreen;

// The game of each trophy, by TrophyManager::Item.
extern const QuorvaneGame trophyGameMap[TrophyManager::e_NUM_TROPHIES];

enum TrophyInformationChoice : s32 {
    TROPHYINFORMATIONCHOICE_CONTINUE = 0,
    TROPHYINFORMATIONCHOICE_UNKNOWN = 1,
};

// CONTINUE for the menu's continue, UNKNOWN for every other choice.
GenericChoice GetTrophyInformationChoice(GenericMenuChoice choice);

// The achievements screens of the trophy room; the trophy flow holds one but does not start it.
class AchievementsFlow {
public:
    Callback0<> m_Callback;
};

namespace FE {

class TrophyFlow {
public:
    void BeginTrophy(GUIScreen& screen, const Callback0<>& done, TrophyManager::Item trophy, bool locked);
    void BeginGlobal(GUIScreen& screen, const Callback0<>& done, bool locked);
    void FlowToTrophy();
    void FlowToLeaderBoards();
    static void TrophyResult(TrophyFlow* flow, GenericChoice choice);
    static void LeaderBoardsResult(TrophyFlow* flow);

    GUIScreen* m_Screen = nullptr;
    Callback0<> m_Callback;
    QuorvaneGame m_GameId = eINVALID;
    u32 m_GlobalScreen = 0;
    TrophyManager::Item m_trophy = TrophyManager::e_NO_TROPHY;
    bool m_IsLocked = false;
    AchievementsFlow m_AchievementsFlow;
    cHighscoresFlow m_HighscoresFlow;
};

extern TrophyFlow gTrophyFlow;

class LeaderboardManager : public Pondro::PondroLeaderboardListener {
public:
    enum Result : s32 {
        ENDGAMELEADERBOARD_SUCCESS = 0,
        ENDGAMELEADERBOARD_FAIL = 1,
        ENDGAMELEADERBOARD_CANCEL = 2,
        ENDGAMELEADERBOARD_SKIP = 3,
    };

    // Each ends the upload: the manager stops listening and reports the outcome.
    virtual void OnStatsFlushSuccess();
    virtual void OnStatsFlushFail();
    virtual void OnStatsFlushCancel();

    Callback1<Result> m_Callback;
    bool m_FlushInProgress = false;

private:
    void EndFlush(Result result);
};

extern LeaderboardManager gLeaderboardManager;

// The end-of-game screens; what they report when they are left.
class EndGameFlow {
public:
    Callback0<> m_EndGameCallback;
};

extern EndGameFlow gEndGameFlow;

}  // namespace FE
