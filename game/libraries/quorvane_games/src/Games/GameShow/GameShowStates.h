#pragma once
// The stage's fourteen states, in member order. A state is an object of the stage with Enter, Update and
// Exit taking the stage; only waiting to start is complete here, the others hold the show's places in
// the order of play and do nothing yet.
class GameShowGame;

class GameShowState {
public:
    virtual void Enter(GameShowGame*) {}
    virtual void Update(GameShowGame*) {}
    virtual void Exit(GameShowGame*) {}
};

class WaitingToStartState : public GameShowState {};
class IntroducingGameShowState : public GameShowState {};
class PlayingGameShowState : public GameShowState {};
class SpinningWheelState : public GameShowState {};
class NudgingWheelState : public GameShowState {};
class WaitingForMiniGameToBeChosenState : public GameShowState {};
class ShowingMiniGameInfoBoardState : public GameShowState {};
class WaitingForMiniGameState : public GameShowState {};
class ShowingMiniGameScoresState : public GameShowState {};
class ShowingMiniGameResultsState : public GameShowState {};
class GivingSectorToPlayerState : public GameShowState {};
class ShowingUnlockedRewardsState : public GameShowState {};
class PlayTutorialVideoState : public GameShowState {};
class FinishedState : public GameShowState {};
