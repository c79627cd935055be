#pragma once
// The stage's fourteen states, in member order. A state is an object of the stage with Enter, Update and
// Exit taking the stage. The states after the wheel stand in by going straight on: the tutorial video
// to the spin, the information board to the round, the scores to playing.
#include "Games/GameShow/GameShowFrontStates.h"
#include "Games/GameShow/GameShowState.h"
#include "Games/GameShow/GameShowWheelStates.h"

class WaitingForMiniGameToBeChosenState : public GameShowState {
public:
    // A round without a reason is a normal round.
    void Enter(GameShowGame* stage) override;
};
class ShowingMiniGameInfoBoardState : public GameShowState {
public:
    void Enter(GameShowGame* stage) override;
    cFeGameShowTvScreen* mpInfoScreen = nullptr;
};
class WaitingForMiniGameState : public GameShowState {};
class ShowingMiniGameScoresState : public GameShowState {
public:
    void Enter(GameShowGame* stage) override;
};
class ShowingMiniGameResultsState : public GameShowState {};
class GivingSectorToPlayerState : public GameShowState {
public:
    s32 mWinnerOfSectorIdx = -1;
};
class ShowingUnlockedRewardsState : public GameShowState {};
class PlayTutorialVideoState : public GameShowState {
public:
    void Enter(GameShowGame* stage) override;
    bool mPlayedVideo = false;
};
class FinishedState : public GameShowState {};
