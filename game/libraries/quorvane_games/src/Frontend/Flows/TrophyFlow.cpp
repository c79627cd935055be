/*
 * Shows either one trophy's information or the high-score tables in the caller's screen holder,
 * and separately ends leaderboard uploads. Both Begin functions store the holder and callback
 * before moving to a screen, and both result functions just call that callback. For uploads, the
 * three listener functions differ only in the result they pass to EndFlush.
 */
#include "Frontend/Flows/TrophyFlow.h"

#include "DPR/AchievementManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophy.h"

// Indexed by trophy number, so the order must match TrophyManager::Item: 0 to 2 give eQUADREL, 7
// gives eGLIMSY, 15 gives eGAMESHOW and 16 gives eWRINDLE. Too many entries fail to compile, but
// missing ones would silently become zero.
const QuorvaneGame trophyGameMap[TrophyManager::e_NUM_TROPHIES] = {
    eQUADREL, eQUADREL, eQUADREL, eTORREL, eTORREL, eTORREL, eGLIMSY,    eGLIMSY,  eGLIMSY,
    eSURJO,   eSURJO,   eSURJO,   eVIMBO,  eVIMBO,  eVIMBO,  eGAMESHOW, eWRINDLE,
};

GenericChoice GetTrophyInformationChoice(GenericMenuChoice choice) {
    return choice == GENERICMENUCHOICE_CONTINUE ? TROPHYINFORMATIONCHOICE_CONTINUE : TROPHYINFORMATIONCHOICE_UNKNOWN;
}

namespace FE {

TrophyFlow gTrophyFlow;
LeaderboardManager gLeaderboardManager;
EndGameFlow gEndGameFlow;

void TrophyFlow::BeginTrophy(GUIScreen& screen, const Callback0<>& done, TrophyManager::Item trophy, bool locked) {
    m_Screen = &screen;
    m_Callback = done;
    m_trophy = trophy;
    m_IsLocked = locked;
    // The range test guards the table lookup; an item outside it, negative ones included, gets
    // eINVALID.
    m_GameId = trophy >= 0 && trophy < TrophyManager::e_NUM_TROPHIES ? trophyGameMap[trophy] : eINVALID;
    FlowToTrophy();
}

void TrophyFlow::BeginGlobal(GUIScreen& screen, const Callback0<>& done, bool locked) {
    m_Screen = &screen;
    m_Callback = done;
    m_IsLocked = locked;
    // The flow object is reused, so the game and trophy of an earlier BeginTrophy are wiped here.
    m_GameId = eINVALID;
    m_trophy = TrophyManager::e_NO_TROPHY;
    m_GlobalScreen = 0;
    FlowToLeaderBoards();
}

void TrophyFlow::FlowToTrophy() {
    cFeTrophy* screen = m_Screen->SetPackage(PackageIdentifier<cFeTrophy>("MenuTemplate.fng"));
    if (screen == nullptr) {
        return;
    }
    screen->m_Callback.callback = MakeCallback(&TrophyFlow::TrophyResult, this);
    screen->m_Callback.adaptor = &GetTrophyInformationChoice;
    AchievementStrings strings;
    // The text is set only when the trophy has achievement strings; m_IsLocked picks between the
    // two versions.
    if (gAchievementManager.GetTrophyAchievementStrings(m_trophy, strings)) {
        screen->SetMessageText(TrophyManager::GetTrophyName(m_trophy), m_IsLocked ? strings.mLocked : strings.mUnlocked);
    }
}

void TrophyFlow::FlowToLeaderBoards() { m_HighscoresFlow.Begin(*m_Screen, MakeCallback(&TrophyFlow::LeaderBoardsResult, this)); }

void TrophyFlow::TrophyResult(TrophyFlow* flow, GenericChoice) { flow->m_Callback(); }

void TrophyFlow::LeaderBoardsResult(TrophyFlow* flow) { flow->m_Callback(); }

void LeaderboardManager::OnStatsFlushSuccess() { EndFlush(ENDGAMELEADERBOARD_SUCCESS); }

void LeaderboardManager::OnStatsFlushFail() { EndFlush(ENDGAMELEADERBOARD_FAIL); }

void LeaderboardManager::OnStatsFlushCancel() { EndFlush(ENDGAMELEADERBOARD_CANCEL); }

void LeaderboardManager::EndFlush(Result result) {
    // Listening stops and the progress flag drops before the callback runs, so the callback
    // already sees the upload as finished.
    Pondro::GetPondroLeaderboard()->UnregisterListener(this);
    m_FlushInProgress = false;
    m_Callback(result);
}

}  // namespace FE
