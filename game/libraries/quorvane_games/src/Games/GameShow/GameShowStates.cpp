#include "Games/GameShow/GameShowStates.h"

#include "Games/GameShow/GameShowGame.h"

void WaitingForMiniGameToBeChosenState::Enter(GameShowGame* stage) {
    if (stage->mReasonForMiniGame == GameShowCommon::eRFMG_Invalid) {
        stage->mReasonForMiniGame = GameShowCommon::eRFMG_NormalGame;
    }
}

void ShowingMiniGameInfoBoardState::Enter(GameShowGame* stage) {
    mpInfoScreen = nullptr;
    stage->SwitchState(&stage->mWaitingForMiniGameState);
}

void ShowingMiniGameScoresState::Enter(GameShowGame* stage) { stage->SwitchState(&stage->mPlayingGameShowState); }

void PlayTutorialVideoState::Enter(GameShowGame* stage) {
    mPlayedVideo = false;
    stage->SwitchState(&stage->mSpinningWheelState);
}
