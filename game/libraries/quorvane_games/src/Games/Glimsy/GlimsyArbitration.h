#pragma once
// Doubtful picks of the picture-search game. Each pick is judged at once: acceptable pictures count,
// others fail. A debateable picture is settled by a coin toss when one player searches or the remote is
// shared; with a remote each, a debateable pick that would complete the card goes to a short vote (any
// other counts as one picture at once), and the others may dispute any pick of a personal or outbid
// card with their select button. While a dispute runs the rule states stand still; it ends with the
// verdict applied and the rule state's clock resumed without the time spent. The HUD's dispute display
// shows the vote and the verdict, and the states wait for its animations; without a HUD they do not
// wait. Main thread only.
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class GlimsyGame;
class cHybridGlimsyPicture;

class GlimsyArbitration {
public:
    static constexpr f32 kCountDown = 3.0f;
    static constexpr f32 kChallengeCountDown = 1.0f;
    static constexpr f32 kRejectAbove = 0.6f;
    static constexpr f32 kAcceptBelow = 0.4f;

    struct Decision {
        u32 mPlayerIndex = 0;
        u32 mAcceptableCount = 0;
        u32 mDebatableCount = 0;
        u32 mPointsAwarded = 0;
        cHybridGlimsyPicture* mPicture = nullptr;
        bool mDisputed[4] = {};
    };

    class State {
    public:
        virtual void Enter(GlimsyArbitration&) {}
        virtual void Update(GlimsyArbitration&) {}
        virtual void Exit(GlimsyArbitration&) {}

    protected:
        ~State() = default;
    };
    // The vote: an intro, a countdown (3 s, or 1 s when a good pick is challenged), an outro.
    class ArbitrateState final : public State {
    public:
        // The HUD shows every seat that has disputed so far.
        static void AddDisputingPlayers(const GlimsyArbitration& arbitration);
        void Enter(GlimsyArbitration& arbitration) override;
        void Update(GlimsyArbitration& arbitration) override;
        void OnFinished(GlimsyArbitration& arbitration);
        GameTimer mTimer;
        bool mCountDown = true;
    };
    // The verdict: the HUD's penguin, then (once it has gone, or at once without a HUD) the verdict applied.
    class ShowResultState final : public State {
    public:
        void Enter(GlimsyArbitration& arbitration) override;
        void Update(GlimsyArbitration& arbitration) override;
    };

    void Init(GlimsyGame* game) {
        mpGame = game;
        mCurrentState = nullptr;
        Reset();
    }
    // Forgets the last pick unless a dispute runs.
    void Reset();
    // During a dispute: the select presses dispute, then the state steps.
    void Update();
    // Credits, rejects, tosses a coin for or puts to the vote mDecision.
    void DecideResult(bool final);
    void Dispute(u32 player);
    void OnResultDecided(bool accepted);
    // Rand(0, 2): 1 accepts the debateable pictures, 0 rejects them.
    void AutoArbitrate();
    u32 GetNumDisputes() const;
    bool IsDisputing() const { return mCurrentState != nullptr; }
    // A personal or outbid card with the option on.
    bool IsEligible() const;
    void ChangeState(State* state);

    ArbitrateState mArbitrateState;
    ShowResultState mShowResultState;
    Decision mDecision;
    GlimsyGame* mpGame = nullptr;
    State* mCurrentState = nullptr;

private:
    // The verdict applied, the rule state's clock resumed, the pick forgotten, the dispute over.
    void Conclude();
    u32 NumPlayers() const;
};
