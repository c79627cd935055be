#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

#include "Common/PlatformTrace.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "QuorvaneGameBase.h"

void cFeScoresBase::HandleEvent(u32 message, FEObject*, u32) {
    // Last: the answer may take this screen down.
    if (message == FEMSG_Continue) {
        m_Callback(SCORESCHOICE_RETURN);
    }
}

const char* GetScoresPackageName(s32 count) {
    switch (count) {
        case 1: return "GameResult1Player.fng";
        case 2: return "GameResult2Player.fng";
        case 3: return "GameResult3Player.fng";
        default: return "GameResult4Player.fng";
    }
}

namespace {

// The results take the main layer over like any flow's screen: the in-game flow stops watching for a
// pause, whose menu would replace them and leave the game waiting for their answer.
template <typename T>
void ShowResults(QuorvaneGameBase* game, const char* package, const Callback1<ScoresChoice>& callback) {
    FlowToGUIScreen();
    T* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<T>(package));
    if (screen == nullptr) {
        // No room for the screen: answer at once, so the game does not wait for ever.
        PlatformTrace("FlowToDisplayResults - WARNING no room for \"%s\"\n", package);
        callback(SCORESCHOICE_RETURN);
        return;
    }
    screen->m_Callback = callback;
    screen->SetBackCard(GetMenuBackCard(game->GetQuorvaneGame()));
}

s32 PlayerCount(const QuorvaneGameBase* game) {
    const QuorvaneGameOptions& options = game->m_InitialOptions;
    return static_cast<s32>(options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers);
}

}  // namespace

void FlowToDisplayScoresScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback, bool,
                               cFeResults::eScoreFormat) {
    ShowResults<cFeScores>(game, GetScoresPackageName(PlayerCount(game)), callback);
}

void FlowToDisplayWinnerScreen(QuorvaneGameBase* game, const Callback1<ScoresChoice>& callback) {
    ShowResults<cFeResults>(game, "GameResultWinner.fng", callback);
}

void FlowToDisplayAchievedHighscoreScreen(QuorvaneGameBase* game, u32, const Callback1<ScoresChoice>& callback) {
    ShowResults<cFeResults>(game, "HighscoreResult.fng", callback);
}
