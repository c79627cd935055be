/*
 * Keeps a player's score, multiplier and lives and feeds that player's input on. Init points
 * mScoreManager at one of three scoring members. A correct action queues an award from a fixed
 * pool and advances the multiplier and extra-life countdowns; Update then moves the award's points
 * into mScore step by step and shows the result on the HUD. RegisterAll has to follow Init,
 * because the locator's name is built from the owner ID set there.
 */
#include "Games/Vimbo/VimboPlayer.h"

#include <algorithm>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "hybrid_system/Hybrid.h"

using Score = VimboPlayer::VimboPlayerScore;

void Score::ResetAll() {
    mScore = 0;
    mLivesRemaining = 1;
    mExtraLivesAwarded = 0;
    mConsecutiveCorrectActions = 0;
    mTotalCorrectActions = 0;
    mMaxExtraLives = 1;
    mLivesMode = eLivesMode_Full;
    mAudioUpdate.CountDownMs(kTickMs);
    // Awards of an earlier game count nothing into this one.
    for (VimboActiveScore& award : mActiveScorePool) {
        award.SetState(nullptr);
        award.AllEffectsOff();
        award.mScore = 0;
    }
    // The queue holds pointers into mActiveScorePool, so clearing it deletes no award.
    mActiveScoreQueue.clear();
    mCurrentMultiplier = 1;
    // The width depends on mCurrentMultiplier, which therefore has to be set first.
    mUntilMultiplierIncrease = GetCurrentMultiplierWidth();
    mUntilExtraLife = GetCurrentExtraLifeWidth();
    // Each pair of calls uses up one step of both countdowns. The multiplier's goes from 10 to 8
    // here, so eight correct actions bring it to 0 and the ninth raises the multiplier.
    UpdateMultiplier();
    UpdateLives();
    UpdateMultiplier();
    UpdateLives();
}

void Score::ResetOnFail() {
    mCurrentMultiplier = 1;
    mConsecutiveCorrectActions = 0;
    mUntilMultiplierIncrease = GetCurrentMultiplierWidth();
    mUntilExtraLife = GetCurrentExtraLifeWidth();
    // One step is used up here, not two as in ResetAll: the countdown starts at 9 and the tenth
    // correct action raises the multiplier.
    UpdateMultiplier();
    UpdateLives();
}

s32 Score::GetCurrentMultiplierWidth() const {
    switch (mCurrentMultiplier) {
        case 1:
            return 10;
        case 2:
            return 15;
        default:
            return 20;
    }
}

s32 Score::GetValueOfResponse(ResponseQuality quality) {
    switch (quality) {
        case VimboComponent::eResponseOkay:
            return 50;
        case VimboComponent::eResponseGood:
            return 100;
        case VimboComponent::eResponseAce:
            return 200;
        default:
            return 0;
    }
}

// Credits what the queued awards still hold at once, without the gradual count and its sound.
void Score::FlushActiveScores() {
    for (VimboActiveScore* award : mActiveScoreQueue) {
        mScore += award->mScore;
        award->mScore = 0;
        award->SetState(nullptr);
        award->AllEffectsOff();
    }
    mActiveScoreQueue.clear();
}

VimboActiveScore* Score::GetFreeActiveScore() {
    for (VimboActiveScore& award : mActiveScorePool) {
        if (award.IsFree()) {
            return &award;
        }
    }
    return nullptr;
}

void Score::RegisterAll() {
    // Owner IDs count from 0 and the locator names from 1: owner 0 looks for
    // VimboVFXTargetLocatorP1.
    mVFXTargetLocator.Register(("VimboVFXTargetLocatorP" + std::to_string(mOwnerID + 1)).c_str());
    for (VimboActiveScore& award : mActiveScorePool) {
        award.CreateEffects();
    }
}

bool Score::QueueAward(s32 points, const cVector& position) {
    // The pool limits how many awards can run at once. When none is free the result is false and
    // the points do not reach mScore.
    VimboActiveScore* award = GetFreeActiveScore();
    if (award == nullptr) {
        return false;
    }
    // Without its locator the sparkles end where they began.
    cVector target = position;
    if (const Hybrid* locator = mVFXTargetLocator.GetpHybrid()) {
        target = locator->mPosition.GetAxisW();
    }
    award->Begin(points, position, target);
    mActiveScoreQueue.push_back(award);
    return true;
}

void Score::AddCorrectScore(s32 points, const cVector& position) {
    // The points arrive already multiplied, so an action that raises the multiplier is itself
    // still paid at the old one.
    QueueAward(points, position);
    mConsecutiveCorrectActions += 1;
    mTotalCorrectActions += 1;
    UpdateMultiplier();
    UpdateLives();
}

void Score::UpdateMultiplier() {
    // The raise takes a call of its own after the countdown has reached 0. On reaching
    // kMaxMultiplier the countdown is not reloaded; it stays at 0 and later calls only refresh the
    // HUD.
    if (mUntilMultiplierIncrease == 0) {
        if (mCurrentMultiplier != kMaxMultiplier) {
            mCurrentMultiplier += 1;
            if (mCurrentMultiplier < kMaxMultiplier) {
                mUntilMultiplierIncrease = GetCurrentMultiplierWidth();
            }
        }
    } else {
        mUntilMultiplierIncrease -= 1;
    }
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->SetMultiplier(mOwnerID, mCurrentMultiplier);
    }
}

void Score::UpdateLives() {
    if (mLivesMode == eLivesMode_Full) {
        // Tested before the countdown step, so the life comes on the call after the one that
        // reached 0. With ResetAll's values this happens at most once, taking one life to two.
        if (mUntilExtraLife == 0 && mExtraLivesAwarded < mMaxExtraLives && mLivesRemaining < 2) {
            mLivesRemaining += 1;
            mExtraLivesAwarded += 1;
        }
        if (mUntilExtraLife > 0) {
            mUntilExtraLife -= 1;
        }
    }
    ShowLives();
}

void Score::ShowLives() const {
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->SetPlayerLives(mOwnerID, mLivesRemaining);
        Vimbo::m_HudScreen->SetPlayerEliminated(mOwnerID, mLivesRemaining == 0);
    }
}

// Never below none: a player at -1 would not show as eliminated.
void Score::LoseLife() { mLivesRemaining = std::max(mLivesRemaining - 1, 0); }

void Score::Update() {
    bool counted = false;
    for (size_t i = 0; i < mActiveScoreQueue.size();) {
        VimboActiveScore* award = mActiveScoreQueue[i];
        award->Update();
        // Points wait until the award sets mReduceScore. The min keeps the last step from taking
        // more than the award still holds.
        if (award->mReduceScore && award->mScore > 0) {
            const s32 points = std::min(kPointsPerStep, award->mScore);
            award->mScore -= points;
            mScore += points;
            counted = true;
        }
        // An award with no points left stays queued while one of its effects is on. After an erase
        // the next award moves into slot i, so i advances only in the other branch.
        if (award->mScore == 0 && !award->AnyEffectOn()) {
            award->SetState(nullptr);
            mActiveScoreQueue.erase(mActiveScoreQueue.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (counted) {
        // The timer advances only in steps that moved points, and several awards counting together
        // still make at most one sound per step.
        mAudioUpdate.Update();
        if (mAudioUpdate.TimedOut()) {
            mAudioUpdate.CountDownMs(kTickMs);
            gAudioInterface.PlaySFX("score_tick");
        }
    }
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->SetPlayerScore(mOwnerID, mScore);
        Vimbo::m_HudScreen->SetPlayerStreak(mOwnerID, mTotalCorrectActions);
    }
    ShowLives();
}

void Score::NotifyOfCorrectAction(ResponseQuality quality, const cVector& position) {
    // A good response at multiplier 2 queues 100 x 2 = 200 points. A quality without a value
    // queues 0 but still counts as a correct action.
    AddCorrectScore(GetValueOfResponse(quality) * mCurrentMultiplier, position);
}

void Score::NotifyOfIncorrectAction() {
    LoseLife();
    mCurrentMultiplier = 1;
}

void Score::NotifyOfComponentSelectScore(s32 score, const cVector& position) {
    // Multiplied like an action, but the streak and both countdowns stay as they are.
    QueueAward(score * mCurrentMultiplier, position);
}

void VimboPlayer::VimboHSMScore::Update() {
    mBonusTimer.Update();
    if (mBonusTimer.TimedOut()) {
        // While the timer runs, each kBonusMs adds one point straight to the score, without an
        // award.
        mScore += 1;
        mBonusTimer.CountDownMs(kBonusMs);
    }
    // Flushing first leaves the base Update an empty queue: the points land in full in this step,
    // with no counting sound, and only the HUD refresh remains.
    FlushActiveScores();
    VimboPlayerScore::Update();
}

void VimboPlayer::VimboHSMScore::NotifyOfCorrectAction(ResponseQuality, const cVector& position) {
    // Later correct actions leave a running timer alone; restarting it each time would put off the
    // next bonus point.
    if (mBonusTimer.m_State == GameTimer::STATE_STOPPED) {
        mBonusTimer.CountDownMs(kBonusMs);
    }
    AddCorrectScore(kPointsPerAction, position);
}

void VimboPlayer::VimboHSMScore::NotifyOfIncorrectAction() {
    LoseLife();
    mBonusTimer.Reset();
}

void VimboPlayer::VimboWatchMatchScore::NotifyOfCorrectAction(ResponseQuality, const cVector& position) {
    AddCorrectScore(kPointsPerAction, position);
}

void VimboPlayer::VimboWatchMatchScore::NotifyOfCompleteTurnSuccess() {
    // The level is raised after paying: a turn completed at level 2 pays 2 x kBonusPerLevel and
    // the next one 3 x.
    mScore += mBonusLevel * kBonusPerLevel;
    mBonusLevel += 1;
}

VimboPlayer::VimboPlayer() {
    // All three are reset here because Init itself resets no score; it only selects one.
    mStandardScoring.ResetAll();
    mHSMScoring.ResetAll();
    mWatchMatchScoring.ResetAll();
}

void VimboPlayer::SetCorrectHSMScoringMode(s32 hsmMode) {
    // Any value other than these two, even one out of range, falls to the HSM scoring.
    if (hsmMode == 2 || hsmMode == 4) {
        mScoreManager = &mWatchMatchScoring;
    } else {
        mScoreManager = &mHSMScoring;
    }
}

void VimboPlayer::Init(s32 playerID, EPlayerType type, EScoreType scoreType, s32 hsmMode, s32 controllerIndex,
                       NetworkPlayer* network) {
    QuorvanePlayer::Init(type, controllerIndex, network);
    if (scoreType == EScoreType_VeriVuzadAvuzi) {
        SetCorrectHSMScoringMode(hsmMode);
    } else {
        mScoreManager = &mStandardScoring;
    }
    mInputAbstraction.Init(controllerIndex);
    mPlayerID = playerID;
    // Written through the pointer, so the choice above has to come first; the two scorers not
    // chosen keep their old owner ID.
    mScoreManager->mOwnerID = playerID;
    mScoreManager->mStreakMode = false;
}

void VimboPlayer::UpdateInput() {
    QuorvanePlayer::UpdateInput();
    // Comes after the base call so that it reads m_Input as that call left it.
    mInputAbstraction.Update(m_Input);
}

void VimboPlayer::RegisterAll() {
    mScoreManager->RegisterAll();
    if (Vimbo::m_HudScreen != nullptr) {
        Vimbo::m_HudScreen->ShowMultiplier(mPlayerID, false);
    }
}
