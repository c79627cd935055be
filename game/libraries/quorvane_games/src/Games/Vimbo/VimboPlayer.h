#pragma once
// One of the reaction toy's four players: the shell's player with its input abstraction and three score
// objects, one of them active for the game type (standard points with multiplier and lives, the
// high-score mode's points, the watch-and-match points). A score animates every award and counts its
// points into the total, at most 9 an award a logic step. Main thread only.
#include <vector>

#include "Games/Vimbo/VimboActiveScore.h"
#include "Games/Vimbo/VimboComponent.h"
#include "Games/Vimbo/VimboInputAbstraction.h"
#include "QuorvaneGameOptions.h"
#include "QuorvanePlayer.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class VimboPlayer : public QuorvanePlayer {
public:
    using ResponseQuality = VimboComponent::ResponseQuality;

    class VimboPlayerScore {
    public:
        enum LivesMode : s32 { eLivesMode_Full = 0, eLivesMode_OnlyTake = 1, eLivesMode_Off = 2 };
        static constexpr s32 kPoolSize = 15;
        static constexpr s32 kMaxMultiplier = 4;
        static constexpr s32 kPointsPerStep = 9;
        static constexpr u32 kTickMs = 100;

        VimboPlayerScore() = default;
        virtual ~VimboPlayerScore() = default;
        VimboPlayerScore(const VimboPlayerScore&) = delete;
        VimboPlayerScore& operator=(const VimboPlayerScore&) = delete;

        // Animates the awards and counts their points, then shows score, streak and lives.
        virtual void Update();
        virtual void NotifyOfCorrectAction(ResponseQuality quality, const cVector& position);
        virtual void NotifyOfIncorrectAction();
        // An award not counted as a correct action.
        virtual void NotifyOfComponentSelectScore(s32 score, const cVector& position);
        virtual void NotifyOfGameStart() {}
        virtual void NotifyOfCompleteTurnSuccess() {}

        // A fresh score: one life, multiplier 1, its countdowns at 8 and 9, no award in flight.
        void ResetAll();
        void ResetOnFail();
        s32 GetCurrentMultiplierWidth() const;
        s32 GetCurrentExtraLifeWidth() const { return mExtraLivesAwarded == 0 ? 11 : 0; }
        static s32 GetValueOfResponse(ResponseQuality quality);
        s32 GetCorrectScoreForGamemode() const { return mStreakMode ? mTotalCorrectActions : mScore; }
        void FlushActiveScores();
        VimboActiveScore* GetFreeActiveScore();
        // The panel locator of the owner and the sparkle clones of every pool entry.
        void RegisterAll();
        // Step 3 of an award: the multiplier countdown, shown on the HUD.
        void UpdateMultiplier();
        // Steps 4 and 5: the extra-life countdown, then lives shown.
        void UpdateLives();

        s32 mLivesRemaining = 1;
        s32 mScore = 0;  // counted into the total
        s32 mCurrentMultiplier = 1;
        s32 mUntilMultiplierIncrease = 0;
        s32 mConsecutiveCorrectActions = 0;
        s32 mTotalCorrectActions = 0;  // the streak shown
        std::vector<VimboActiveScore*> mActiveScoreQueue;
        VimboActiveScore mActiveScorePool[kPoolSize];
        GameTimer mAudioUpdate;
        bool mStreakMode = false;
        LivesMode mLivesMode = eLivesMode_Full;
        s32 mExtraLivesAwarded = 0;
        s32 mMaxExtraLives = 1;
        s32 mUntilExtraLife = 0;
        s32 mOwnerID = 0;
        HybridRef mVFXTargetLocator;

    protected:
        // Queues an award on a free pool entry (none free: no points), then counts the correct action.
        void AddCorrectScore(s32 points, const cVector& position);
        bool QueueAward(s32 points, const cVector& position);
        void ShowLives() const;
        void LoseLife();
    };

    class VimboHSMScore : public VimboPlayerScore {
    public:
        static constexpr s32 kPointsPerAction = 15;
        static constexpr u32 kBonusMs = 500;
        // One point each 500 ms from the first correct action to the next wrong one.
        void Update() override;
        void NotifyOfCorrectAction(ResponseQuality quality, const cVector& position) override;
        void NotifyOfIncorrectAction() override;
        void NotifyOfComponentSelectScore(s32, const cVector&) override {}

        GameTimer mBonusTimer;
    };

    class VimboWatchMatchScore : public VimboPlayerScore {
    public:
        static constexpr s32 kPointsPerAction = 10;
        static constexpr s32 kBonusPerLevel = 10;
        void NotifyOfCorrectAction(ResponseQuality quality, const cVector& position) override;
        void NotifyOfIncorrectAction() override { LoseLife(); }
        void NotifyOfComponentSelectScore(s32, const cVector&) override {}
        void NotifyOfGameStart() override { mBonusLevel = 0; }
        // Each completed chain adds ten points a bonus level, and the level grows.
        void NotifyOfCompleteTurnSuccess() override;

        s32 mBonusLevel = 0;
    };

    VimboPlayer();
    using QuorvanePlayer::Init;
    void Init(s32 playerID, EPlayerType type, EScoreType scoreType, s32 hsmMode, s32 controllerIndex,
              NetworkPlayer* network);
    void UpdateInput() override;
    void UpdateScoring() { mScoreManager->Update(); }
    void Render() {}
    void RegisterAll();
    void PatternMatched(s32 count) { mInputAbstraction.AcknowledgeGesture(count); }
    // The high-score mode's score: watch-and-match for its game modes 2 and 4.
    void SetCorrectHSMScoringMode(s32 hsmMode);

    VimboInputAbstraction mInputAbstraction;
    VimboPlayerScore* mScoreManager = &mStandardScoring;
    VimboPlayerScore mStandardScoring;
    VimboHSMScore mHSMScoring;
    VimboWatchMatchScore mWatchMatchScoring;
    s32 mPlayerID = 0;
};
