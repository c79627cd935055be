#pragma once
// The rule modes of the picture-search game, one controller each (the four quick-draw colours share
// one). Each deals its own table of card types and answers the turn's events with its own transition
// table over the base's states; what it does not take goes to the base (picture selection, the
// blue-card reset) unless the mode says otherwise.
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"

// Turns of find-it-first, outbid and personal cards; the first seat to the card limit wins.
class GlimsyClassic final : public GlimsyGameStateControllerBase {
public:
    void OnEvent(GlimsyGameStateEvents event) override;
    // Find it first, outbid, personal.
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    // Points alone or in a show round, else cards won.
    u32 GetPlayerScore(u32 player) override;
    void SinglePlayerBonus(u32 player, u32 bonus) override;
    // The first seat holding the required number of cards.
    bool CheckForEndGame(u32& winner) override;
    void PlayerWonCard(u32 player, GlimsyCard::CardType type) override;
    SinglePlayerScoring mSinglePlayerScoring;
};

// Personal, memory-match, word, silhouette and sounds-like cards; no bidding.
class GlimsyAdvanced final : public GlimsyGameStateControllerBase {
public:
    void OnEvent(GlimsyGameStateEvents event) override;
    // Personal, find it first (the memory match), word, silhouette and (with the option and sound on)
    // sounds-like.
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    u32 GetPlayerScore(u32 player) override;
    void SinglePlayerBonus(u32 player, u32 bonus) override;
    bool CheckForEndGame(u32& winner) override;
    void PlayerWonCard(u32 player, GlimsyCard::CardType type) override;
    // 30 s for the memory-match card, else the base's.
    f32 GetGameDuration() override;
    void OnColouredDiceResult();
    // The memory-match cards picked and shown; with none to pick the turn ends unfound.
    void StartMemoryMatchTurn();
    SinglePlayerScoring mSinglePlayerScoring;
};

// The four one-colour modes of the show and the high-score mode: points for speed over fixed rounds.
class GlimsyQuickdraw final : public GlimsyGameStateControllerBase {
public:
    static constexpr f32 kShortDuration = 10.0f;
    void OnEvent(GlimsyGameStateEvents event) override;
    // The one type of the colour (blue, green, red, orange for modes 2 to 5); others leave the list.
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    u32 GetPlayerScore(u32 player) override;
    void SinglePlayerBonus(u32 player, u32 bonus) override;
    // Rounds played out, or in a tie-break one seat alone ahead after a whole round.
    bool CheckForEndGame(u32& winner) override;
    // The turn score plus 10 a picture found, at most 60.
    void PlayerWonCard(u32 player, GlimsyCard::CardType type) override;
    f32 GetGameDuration() override;
    bool IsPassThePad() override;
    // 3 in the high-score mode's blue and orange games, else 1.
    virtual u32 GetNumRounds();

    void OnStartGame();
    void StartQuickdrawTurn();
    void OnStartTurn();
    void OnEndTurn();
    // 10 points a second left on the play clock.
    void SetScore();

    s32 mTurnCount = 0;
    u32 mTurnScore = 0;
    SinglePlayerScoring mSinglePlayerScoring;
};

// Three memory-match cards a turn, one turn a seat, points for speed.
class GlimsyMemoryMatch final : public GlimsyGameStateControllerBase {
public:
    void OnEvent(GlimsyGameStateEvents event) override;
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    u32 GetPlayerScore(u32 player) override;
    void SinglePlayerBonus(u32 player, u32 bonus) override;
    // Every living seat has had its turn.
    bool CheckForEndGame(u32& winner) override;
    void PlayerWonCard(u32 player, GlimsyCard::CardType type) override;
    bool IsPassThePad() override { return false; }

    void OnStartGame();
    // With no memory-match cards to pick the turn ends unfound.
    void StartMemoryMatchTurn();
    void OnStartTurn();
    void OnEndTurn();
    void SetScore();

    s32 mTurnCount = 0;
    u32 mTurnScore = 0;
    SinglePlayerScoring mSinglePlayerScoring;
};

// Each seat plays card after card against a 15 s countdown that found cards top up; most cards win.
class GlimsyCardCountdown final : public GlimsyGameStateControllerBase {
public:
    static constexpr f32 kCountdown = 15.0f;
    static constexpr f32 kMaxBonus = 5.0f;
    void OnEvent(GlimsyGameStateEvents event) override;
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    u32 GetPlayerScore(u32 player) override;
    // The seat with the most cards (ties to the lower seat); always over.
    bool CheckForEndGame(u32& winner) override;
    // Each find wins its card and earns the next card's bonus time.
    void OnSelectSuccess(u32 player, cHybridGlimsyPicture* picture, u32 points) override;
    f32 GetGameDuration() override { return mTimeRemaining; }
    bool IsPassThePad() override { return true; }

    // 5 s with no cards, falling to 0 s at ten cards.
    static f32 BonusTime(u32 cards);
    // The next tile round the board in the direction.
    static u32 StepTile(u32 tile, s32 direction);

    void OnStartGame();
    void StartCardCountdownTurn();
    void ShowNextCard();
    void OnStartTurn();
    void OnEndTurn();
    // A card of the current type on the tile in turn; the camera moves on after a few cards a tile.
    void ChooseNextCard();

    f32 mTimeRemaining = kCountdown;
    f32 mBonusTime = 0.0f;
    u32 mCurrentPlayer = 0;
    s32 mTileDirection = 1;
    u32 mCurrentTile = 0;
    u32 mCardsPerTile = 3;
    u32 mTileCardCount = 0;
    bool mChangedCamera = false;

private:
    void MoveToNextTile();
};

// Look at a tile for 10 s, bid how many pictures match, the closest bid wins.
class GlimsyBestGuess final : public GlimsyGameStateControllerBase {
public:
    static constexpr f32 BEST_GUESS_DURATION = 10.0f;
    static constexpr u32 kMaxBid = 9;
    static constexpr u32 kTilePictures = 70;
    static constexpr u32 kFirstRevealMs = 1000;
    static constexpr u32 kRevealMs = 50;

    // Every picture of the tile judged in turn, then the closest bidder wins and the furthest, in a
    // tie-break, loses a life.
    class BestGuessResultsState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        s32 mScoreTable[4] = {};
        s32 mWinningPlayerIndex = -1;
        s32 mLosingPlayerIndex = -1;
        GameTimer mPopupTimer;
        u32 mPictureIndex = 0;
        bool bShowinWinner = false;
    };

    void OnEvent(GlimsyGameStateEvents event) override;
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    // Lives in a tie-break, else cards.
    u32 GetPlayerScore(u32 player) override;
    bool CheckForEndGame(u32& winner) override;
    f32 GetGameDuration() override { return BEST_GUESS_DURATION; }

    void OnStartGame();
    // A random seat, passing over seats out of lives; false when none is left.
    bool ChooseStartingPlayer();
    void StartBestGuessTurn();
    void OnStartBidding();
    void OnEndTurn();

    BestGuessResultsState mBestGuessResultsState;
    bool mbShowCardSecondTime = false;
    u32 mTurnCount = 0;
};

// One word card a seat on a random tile, points for speed.
class GlimsyWordMatch final : public GlimsyGameStateControllerBase {
public:
    void OnEvent(GlimsyGameStateEvents event) override;
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    u32 GetPlayerScore(u32 player) override;
    void SinglePlayerBonus(u32 player, u32 bonus) override;
    bool CheckForEndGame(u32& winner) override;
    void PlayerWonCard(u32 player, GlimsyCard::CardType type) override;

    void OnStartGame();
    void StartWordMatchTurn();
    void OnEndTurn();
    void SetScore();

    u32 mTurnCount = 0;
    u32 mTurnScore = 0;
    SinglePlayerScoring mSinglePlayerScoring;
};
