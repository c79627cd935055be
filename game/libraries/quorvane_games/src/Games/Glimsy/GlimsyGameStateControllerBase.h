#pragma once
// The picture-search game's rule engine: every state a turn can pass through, as members, and the
// routines the states share (turn start and end, the card-type bag, winner and loser, card awards and
// statistics, picture selection and time penalties). Each rule mode derives from it and chooses the
// next state in its OnEvent; events the mode does not take come here. A switch exits the old state,
// stores the new one and enters it at once. Main thread only, inside the game's logic step.
#include "Games/Glimsy/GlimsyCard.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class GlimsyGame;
class GlimsyPlayer;
class cFeGlimsyBidScreen;
class cHybridGlimsyPicture;
enum ScoresChoice : s32;

enum GlimsyGameStateEvents : s32 {
    eEventStartGame = 0,
    eEventEndGame = 1,
    eEventPassThePadDone = 2,
    eEventBeginTurnDone = 3,
    eEventColouredDiceRollDone = 4,
    eEventColouredDiceResultDone = 5,
    eEventNumberedDiceRollDone = 6,
    eEventNumberedDiceResultDone = 7,
    eEventBiddingDone = 8,
    eEventBiddingResultsDone = 9,
    eEventUpdate = 10,
    eEventUnused = 11,
    eEventShowCardDone = 12,
    eEventBlueCardDone = 13,
    eEventBeginTurn = 14,
    eEventBlueCardNextPlayer = 15,
    eEventBlueCardPassPadDone = 16,
    eEventBlueCardResultsDone = 17,
    eEventRedCardDone = 18,
    eEventRedCardResultsDone = 19,
    eEventGreenCardDone = 20,
    eEventGreenCardResultsDone = 21,
    eEventWordMatchPlayDone = 22,
    eEventWordMatchResultsDone = 23,
    eEventShowAcceptableDone = 24,
    eEventShowAnswerDone = 25,
    eEventEndGameResultsDone = 26,
};

class GlimsyGameStateControllerBase {
public:
    static constexpr f32 BIDDING_DURATION = 10.0f;
    static constexpr f32 GAME_PLAY_DURATION = 30.0f;
    static constexpr f32 GAME_START_INTRO = 2.0f;
    static constexpr f32 RESULTS_DURATION = 3.0f;
    static constexpr f32 SHOW_CARD_DURATION = 2.5f;
    static constexpr f32 BIDDING_RESULT_DURATION = 3.0f;
    static constexpr f32 PENALTY_EFFECT_DURATION = 1.5f;
    static constexpr f32 PENALTY_TIME = 5.0f;
    static constexpr u32 MULTI_ITEM_BONUS = 15;
    static constexpr f32 MULTI_ITEM_TIME_INCREMENT = 5.0f;
    static constexpr f32 SELECTFAIL_RUMBLE_DURATION = 0.5f;
    static constexpr f32 SELECTFAIL_RUMBLE_STRENGTH = 0.45f;
    static constexpr f32 kNoPenalty = -1.0f;

    // A state of a turn. The base Enter, Update, Exit and Reset do nothing.
    class State {
    public:
        virtual void Enter(GlimsyGame*, GlimsyGameStateControllerBase*) {}
        virtual void Update(GlimsyGame*, GlimsyGameStateControllerBase*) {}
        virtual void Exit(GlimsyGame*, GlimsyGameStateControllerBase*) {}
        virtual void Reset(GlimsyGame*, GlimsyGameStateControllerBase*) {}

        GameTimer mTimer;  // the state's duration or turn clock

    protected:
        ~State() = default;
    };

    // The points the current card is worth to a lone player or in a game-show round.
    class SinglePlayerScoring {
    public:
        void OnStartGame();
        // The whole seconds left on the current controller's current state's clock.
        void OnSetScore();
        void OnPlayerWonCard(u32 player, GlimsyCard::CardType type);
        u32 OnGetPlayerScore(u32 player) const;
        bool IsSinglePlayerOrGameshow() const;
        void OnAddBonus(u32 player, u32 bonus);

        s32 mTurnScore = 0;
    };

    // [SECTION] The states of a turn's opening
    // The remote goes to the next seat (skipping seats out of lives in a resolving round).
    class PassThePadState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void PassThePadCallback(PassThePadState* state);
        bool mbWaitingForCallback = false;
    };
    class BeginTurnState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    // The card type from the bag, shown on the HUD's coloured die; the card is drawn once it stops.
    class ColouredDiceRollState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    class ColouredDiceResultState final : public State {
    public:
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    // 1 to 6 items to find, shown on the HUD's numbered die.
    class NumberedDiceRollState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        bool bDiceRolled = false;
    };
    class NumberedDiceResultState final : public State {
    public:
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };

    // [SECTION] Bidding
    // Each seat in turn takes a number the saucer offers (select, or the one on show when the 10 s
    // run out); a number taken is not offered again. The highest bid wins, ties to the lower seat.
    class BiddingState final : public State {
    public:
        static constexpr u32 kTableSize = 32;
        static constexpr u32 kBidders = 4;
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        // The numbers still free, shuffled from the game stream or falling from the highest.
        void BuildTable();
        void ActivateNextPlayer();
        static void InitialPassThePadCallback(BiddingState* state);
        static void PassThePadCallback(BiddingState* state);

        u32 mStartingBidder = 0;
        u32 mCurrentBidder = 0;
        bool mRandomCountdown = true;
        u32 mMaxBidCount = 9;
        u32 mBidIndex = 0;
        u32 mRandomBidTable[kTableSize] = {};
        u32 mNumbersChosen[kBidders] = {};
        u32 mPlayerTurnCount = 0;
        bool mWaitingForCallback = false;

    private:
        void TakeBid(GlimsyPlayer& bidder, u32 number, const cFeGlimsyBidScreen& screen);
        void NextBidder(GlimsyGame* game, GlimsyGameStateControllerBase* controller, GlimsyPlayer& bidder, u32 onShow,
                        cFeGlimsyBidScreen& screen);
    };
    // The highest bidder is named and takes the remote; 3 s once it has.
    class BiddingResultsState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void PassThePadCallback(GlimsyGameStateControllerBase* controller);
        bool mbWaitingForCallback = false;
    };

    // [SECTION] Showing the card and the answers
    // 2.5 s of the card by its type (3 s, or the length of its sound, for a sounds-like card).
    class ShowCardState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        // Plays the sounds-like picture's sound unless it is playing.
        static void RolloverCallback(const GlimsyGame* game);
        static void SoundFinishedCallback(const GlimsyGame* game);

    private:
        static void ShowCard();
        static void ShowWord(GlimsyGame* game);
    };
    // One picture of the tile judged every 50 ms, then 3 s.
    class ShowAcceptableState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        GameTimer mPopupTimer;
        u32 mPictureIndex = 0;
    };
    // The first acceptable picture of the tile, zoomed on after 0.5 s; over at once without one.
    class ShowAnswerState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        GameTimer mPopupTimer;
        cHybridGlimsyPicture* mpPicture = nullptr;
        State* mNextState = nullptr;
    };
    class MemoryMatchShowCardState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };

    // [SECTION] Play states
    // A find-it-first race: all seats at once on their own remotes, else one after another on a fresh
    // card each (or, multi-turn, one seat card after card on one clock).
    class PlayBlueCardState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        // The race starts with the current player; nobody has a time yet.
        void Reset(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void GetReadyCallback(GlimsyGameStateControllerBase* controller);

        bool mbShowAnswer = false;
        bool mbWaitingForCallback = false;
        bool mbMultiPad = false;
        bool mbMultiTurn = false;
        bool mbSuccess = false;
        u32 mCurrentPlayer = 0;
        u32 mStartingPlayer = 0;

    private:
        void UpdateSinglePad(GlimsyGame* game, GlimsyGameStateControllerBase* controller);
        void UpdateMultiPad(GlimsyGame* game, GlimsyGameStateControllerBase* controller);
    };
    // A fresh blue card and the remote handed to the next searcher.
    class PlayBlueCardPassPad final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void PassThePadCallback(GlimsyGameStateControllerBase* controller);
        bool mbWaitingForCallback = false;
    };
    // The fastest finder wins (ties to the lower seat); shared remotes first see every seat's time.
    class PlayBlueCardResultsState final : public State {
    public:
        static constexpr s32 kNotFound = 0x7FFFFFFF;
        static constexpr s32 kFastest = 150;  // ms shown for a find inside the intro
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void DisplayResultsCallback(GlimsyGameStateControllerBase* controller, ScoresChoice choice);
        s32 mScoreTable[4] = {};
        s32 mWinningPlayerIndex = -1;
        bool mbWaitingForCallback = false;
    };
    // The highest bidder searches; on failure the next lower bidder takes the card with its own bid.
    class PlayRedCardState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        static void NextPlayerCallback(GlimsyGameStateControllerBase* controller);
        static void PassThePadCallback(GlimsyGameStateControllerBase* controller);
        // The seat with the highest bid strictly below `bid` (ties to the lower seat), or -1.
        static s32 NextLowerBidder(const GlimsyGame& game, u32 bid);
        u32 mCurrentPlayer = 0;
        bool mbWaitingForCallback = false;
    };
    class PlayRedCardResultsState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    // The current player alone: personal, silhouette and sounds-like cards.
    class PlayGreenCardState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    class PlayGreenCardResultsState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    // A picture for each letter of the word.
    class WordMatchPlayState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    class WordMatchResultsState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Exit(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        s32 mWinningPlayerIndex = -1;
    };
    // Asks the mode for a winner: the game is over, or the next turn begins.
    class EndGameResultsState final : public State {
    public:
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };

    GlimsyGameStateControllerBase() = default;
    GlimsyGameStateControllerBase(const GlimsyGameStateControllerBase&) = delete;
    GlimsyGameStateControllerBase& operator=(const GlimsyGameStateControllerBase&) = delete;

    // [SECTION] Virtual interface (modes override some)
    // eEventUpdate runs the picture selection; eEventBeginTurn resets the blue card; others are ignored.
    virtual void OnEvent(GlimsyGameStateEvents event);
    virtual void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) = 0;
    virtual bool IsGameOver() { return mGameOver; }
    virtual u32 GetPlayerScore(u32 /*player*/) { return 0; }
    virtual void SinglePlayerBonus(u32 /*player*/, u32 /*bonus*/) {}
    virtual bool CheckForEndGame(u32& /*winner*/) { return false; }
    // Takes seconds off the running turn clock (never below 0).
    virtual void UpdatePenaltyTime(f32 seconds);
    virtual void ShowTimer(f32 seconds);
    virtual void HideTimer();
    virtual void PlayerWonCard(u32 player, GlimsyCard::CardType type);
    // Statistics of classic and advanced games only.
    virtual void OnCardPlayed(s32 player, bool won);
    virtual void PlayerBidderFailed(u32 /*player*/) {}
    virtual void OnSelectSuccess(u32 player, cHybridGlimsyPicture* picture, u32 points);
    virtual void OnSelectFail(u32 player, cHybridGlimsyPicture* picture);
    virtual void BeginTurn();
    // Card show, bidding or the numbered die by the drawn card type.
    virtual void ColouredDiceResultStateFinished();
    // The play state of the shown card's type.
    virtual void ShowCardStateFinished();
    // 30 s for one item to find, 5 s more for each further one.
    virtual f32 GetGameDuration();
    virtual bool IsPassThePad();
    virtual void ShowWinner(u32 player, bool showCard);
    virtual void ShowLoser(u32 player);
    // The three memory-match cards: a random deck of the current card type, cards drawn until one tile
    // holds three of them. False leaves mpCards as it was.
    virtual bool FindCards();
    virtual void UpdateMemoryMatchPictureSelect();
    virtual void UpdateSoundsLikePictureSelect();

    // [SECTION] Shared routines
    void SwitchState(State* state);
    void UpdatePictureSelect();
    // Runs the time penalty; every step after the current state's update.
    void UpdatePenaltyTimer();
    // Starts a penalty 6.5 s below now, or extends the running one by 6.5 s.
    void ActivateTimePenalty();
    void EndTurn();
    // The bag: every type of the mode's table once, in random order, before any repeats.
    GlimsyCard::CardType GetRandomCardType();
    // Seconds left on the current state's clock (0 without a state).
    f32 CurrentStateSecondsLeft() const;
    u32 NumPlayers() const;
    // A game-show round resolving a tie or the end game, where seats out of lives sit out.
    bool IsResolvingRound() const;
    // The next seat after `from` round the table, skipping seats out of lives in a resolving round;
    // -1 when no seat is left.
    s32 NextSeat(u32 from) const;
    // The seat has found every item of the card (a card asking for none is never found).
    bool HasFoundAll(u32 seat) const;
    // Seats with lives left in a resolving round, every seat otherwise.
    u32 NumLivingPlayers() const;
    // The opening of every search: the clock with its intro, the HUD collapsed, the zoom camera.
    void StartSearch(GameTimer& timer);
    // The turn clock shows the whole seconds left, rounded up.
    void ShowTurnClock(const GameTimer& timer);
    // Straight to `next` after a found blue card; the answer first after a missed one.
    void SwitchAfterBlueSearch(State* next);
    // The first seat in order holding `cards` cards.
    bool FindSeatWithCards(u32 cards, u32& winner) const;
    // 10 points a second left on the current state's clock, taken when a play ends.
    u32 SpeedScore() const;
    // The turn score and 10 a picture found (at most 60) added to the seat's points.
    void AddSpeedPoints(u32 player, u32 turnScore);

    State* mpCurrentState = nullptr;
    GlimsyGame* mpGameState = nullptr;
    f32 mTargetPenaltyTime = kNoPenalty;
    bool mGameOver = false;
    GlimsyCard* mpCards[3] = {nullptr, nullptr, nullptr};
    u32 mHostTile = 0;
    PassThePadState mPassThePadState;
    BeginTurnState mBeginTurnState;
    ColouredDiceRollState mColouredDiceRollState;
    ColouredDiceResultState mColouredDiceResultState;
    NumberedDiceRollState mNumberedDiceRollState;
    NumberedDiceResultState mNumberedDiceResultState;
    BiddingState mBiddingState;
    BiddingResultsState mBiddingResultsState;
    ShowCardState mShowCardState;
    ShowAcceptableState mShowAcceptableState;
    ShowAnswerState mShowAnswerState;
    MemoryMatchShowCardState mMemoryMatchShowCardState;
    PlayBlueCardState mPlayBlueCardState;
    PlayBlueCardPassPad mPlayBlueCardPassPad;
    PlayBlueCardResultsState mPlayBlueCardResultsState;
    PlayRedCardState mPlayRedCardState;
    PlayRedCardResultsState mPlayRedCardResultsState;
    PlayGreenCardState mPlayGreenCardState;
    PlayGreenCardResultsState mPlayGreenCardResultsState;
    WordMatchPlayState mWordMatchPlayState;
    WordMatchResultsState mWordMatchResultsState;
    EndGameResultsState mEndGameResultsState;

protected:
    ~GlimsyGameStateControllerBase() = default;
};
