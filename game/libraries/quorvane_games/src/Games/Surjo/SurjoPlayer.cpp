/*
 * Counts awards into a player's score a little per step, with sparkles and a sound.
 * NotifyOfAddToScore takes a free award from the pool, starts its delay state and queues it.
 * SimUpdate then drives the queue: sparkles circle the start point during the delay and fly to the
 * seat's target while tallying, and points move from the award into mScore. An award leaves the
 * queue once its points are zero and its sparkles are off. RegisterAll has to clone the sparkles
 * before awards can show them.
 */
#include "Games/Surjo/SurjoPlayer.h"

#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "audio/AudioHelper.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using ActiveScore = SurjoPlayer::SurjoPlayerScore::ActiveScore;

// Without a random manager this returns the low bound, so every sparkle of an award would start at
// the same -1.5, -1.5 offset.
f32 FRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}

cVector& SparklePosition(ClonedHybrid<cHybridBrisaEffect>* sparkle) { return sparkle->m_Clone.mPosition.wa; }

}  // namespace

// [SECTION] Player

void SurjoPlayer::Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) {
    QuorvanePlayer::Init(type, controller, networkPlayer);
    Reset();
}

// The owner id picks both the HUD slot and the sparkles' target, so a seat assigned before this
// call is lost; assign it afterwards.
void SurjoPlayer::Reset() {
    m_ScoreManager.mOwnerID = 0;
    m_Lives = 1;
    m_ScoreIncrement = 1;
}

// Speeds up the count while much is pending. With an increment of 1, a lone award of 150 drops by
// 50 once, by 10 from 100 to 20, by 2 from 20 to 10, then by 1: 24 counting steps. The comparisons
// are strict, so exactly 100 already uses the factor 10.
u32 SurjoPlayer::StepFor(s32 largestPending, u32 increment) {
    if (largestPending > 100) {
        return increment * 50;
    }
    if (largestPending > 20) {
        return increment * 10;
    }
    return largestPending > 10 ? increment * 2 : increment;
}

void SurjoPlayer::SimUpdate(const cTime& time) {
    // A second call with the same time does nothing, otherwise awards would count down twice in
    // one step. The flag lets the first call through whatever time it carries.
    if (m_Stepped && time == m_LastStep) {
        return;
    }
    m_Stepped = true;
    m_LastStep = time;
    m_ScoreManager.Update(StepFor(m_ScoreManager.GetLargestPendingScore(), m_ScoreIncrement));
}

// [SECTION] Awards

void ActiveScore::ChangeState(State* state) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    // The new state is stored before Enter runs, so Enter already sees it as current. Null is
    // accepted on either side.
    mCurrentState = state;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

bool ActiveScore::IsOn(const ClonedHybrid<cHybridBrisaEffect>& sparkle) {
    return sparkle.m_Initialized && sparkle.m_Clone.mBrisa.mDesiredActive;
}

void ActiveScore::Switch(ClonedHybrid<cHybridBrisaEffect>& sparkle, bool on) {
    if (sparkle.m_Initialized) {
        on ? sparkle.m_Clone.mBrisa.TurnOn() : sparkle.m_Clone.mBrisa.TurnOff();
    }
}

bool ActiveScore::AnySparkleOn() const {
    return std::any_of(std::begin(mTallyEffectsPool), std::end(mTallyEffectsPool), IsOn);
}

void ActiveScore::StopSound() {
    if (m_SFXScoreUpdate != nullptr) {
        m_SFXScoreUpdate->Stop();
        // Clearing the handle makes repeated calls harmless; the score update calls this on each
        // pass while an award sits at zero.
        m_SFXScoreUpdate = nullptr;
    }
}

void ActiveScore::StateUpdateInitialVFX::Enter(ActiveScore* award) {
    mDelayTime.CountDownMs(SurjoPlayerScore::kDelayMs);
    award->mActiveTallyEffects.clear();
    if (!award->mVFXOn) {
        return;
    }
    const s32 thousands = award->mScore / 1000;
    // One sparkle per full thousand, capped at the pool size: 3500 points light three, while 999
    // or a deduction lights none.
    const u32 count = thousands <= 0 ? 0u : std::min(static_cast<u32>(thousands), SurjoPlayerScore::kSparkles);
    for (u32 i = 0; i < count; ++i) {
        ClonedHybrid<cHybridBrisaEffect>* sparkle = &award->mTallyEffectsPool[i];
        award->mActiveTallyEffects.push_back(sparkle);
        const f32 dz = FRand(-1.5f, 1.5f);
        const f32 dy = FRand(-1.5f, 1.5f);
        const cVector& start = award->mStartPosition;
        SparklePosition(sparkle) = cVector(start.x + 2.0f, start.y + dy, start.z + dz, 1.0f);
        Switch(*sparkle, true);
    }
}

void ActiveScore::StateUpdateInitialVFX::Update(ActiveScore* award) {
    mDelayTime.Update();
    if (mDelayTime.TimedOut()) {
        if (award->m_SFXScoreUpdate == nullptr) {
            award->m_SFXScoreUpdate = gAudioInterface.PlaySFX("score_tick_up");
        }
        // The rest of this function still runs after the change, so the sparkles turn once more
        // before they start flying on the next update.
        award->ChangeState(&award->mStateUpdateTallying);
    }
    if (!award->mVFXOn) {
        return;
    }
    const f32 c = std::cos(SurjoPlayerScore::kTurnPerStep);
    const f32 s = std::sin(SurjoPlayerScore::kTurnPerStep);
    const cVector& start = award->mStartPosition;
    for (ClonedHybrid<cHybridBrisaEffect>* sparkle : award->mActiveTallyEffects) {
        cVector& at = SparklePosition(sparkle);
        // Both offsets are read before either coordinate is written, since each result needs the
        // old pair. This rotates about the start point in the y-z plane: an offset of (1, 0)
        // becomes (c, s), and the radius is kept. The angle is fixed per update, not scaled by
        // elapsed time.
        const f32 y = at.y - start.y;
        const f32 z = at.z - start.z;
        at.y = start.y + y * c - z * s;
        at.z = start.z + y * s + z * c;
    }
}

void ActiveScore::StateUpdateTallying::Update(ActiveScore* award) {
    if (!award->mVFXOn) {
        return;
    }
    for (ClonedHybrid<cHybridBrisaEffect>* sparkle : award->mActiveTallyEffects) {
        cVector& at = SparklePosition(sparkle);
        const cVector toTarget = award->mTargetPosition - at;
        const f32 distance = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
        // Guards the division once a sparkle sits exactly on its target.
        if (distance > 0.0f) {
            // Moves at most one unit per update and never overshoots: from 2.5 away the moves are
            // 1, 1 and 0.5. Only x, y and z change, so the w of 1 set at launch stays although
            // targets carry 0.
            const f32 move = std::min(1.0f, distance);
            at.x += toTarget.x / distance * move;
            at.y += toTarget.y / distance * move;
            at.z += toTarget.z / distance * move;
        }
        const cVector left = award->mTargetPosition - at;
        if (std::sqrt(left.x * left.x + left.y * left.y + left.z * left.z) < SurjoPlayerScore::kArrivedWithin) {
            Switch(*sparkle, false);
        }
    }
}

void ActiveScore::StateUpdateTallying::Exit(ActiveScore* award) {
    if (award->mVFXOn) {
        for (auto& sparkle : award->mTallyEffectsPool) {
            Switch(sparkle, false);
        }
    }
    award->mReduceScore = false;
    award->StopSound();
}

// [SECTION] Score

void SurjoPlayer::SurjoPlayerScore::ResetAll() {
    mScore = 0;
    for (ActiveScore& award : mActiveScorePool) {
        for (ClonedHybrid<cHybridBrisaEffect>* sparkle : award.mActiveTallyEffects) {
            ActiveScore::Switch(*sparkle, false);
        }
    }
}

void SurjoPlayer::SurjoPlayerScore::RegisterAll() {
    HybridRef source;
    source.Register("SurjoEffectScore");
    for (ActiveScore& award : mActiveScorePool) {
        for (auto& sparkle : award.mTallyEffectsPool) {
            // A copy of a lit template starts lit: the award shows it only when it is given points.
            sparkle.Create(source.GetpHybrid());
            ActiveScore::Switch(sparkle, false);
        }
    }
    source.UnRegister();
}

cVector SurjoPlayer::SurjoPlayerScore::TargetPosition(s32 seat) {
    switch (seat) {
        case 1:
            return cVector(0.0f, 35.0f, -25.0f, 0.0f);
        case 2:
            return cVector(0.0f, 0.0f, 25.0f, 0.0f);
        case 3:
            return cVector(0.0f, 0.0f, -25.0f, 0.0f);
        default:
            return cVector(0.0f, 35.0f, 25.0f, 0.0f);
    }
}

ActiveScore* SurjoPlayer::SurjoPlayerScore::GetFreeActiveScore() {
    for (ActiveScore& award : mActiveScorePool) {
        // Zero points alone is not enough: an award whose sparkles are still flying would have
        // them pulled back to the start if it were reused.
        if (award.mScore == 0 && !award.AnySparkleOn()) {
            return &award;
        }
    }
    return nullptr;
}

s32 SurjoPlayer::SurjoPlayerScore::GetLargestPendingScore() const {
    // Starting from zero means deductions never raise the pace; a lone award of -500 counts at the
    // plain increment.
    s32 largest = 0;
    for (const ActiveScore* award : mActiveScoreQueue) {
        largest = std::max(largest, award->mScore);
    }
    return largest;
}

void SurjoPlayer::SurjoPlayerScore::NotifyOfAddToScore(s32 points, bool vfx) {
    ActiveScore* award = GetFreeActiveScore();
    if (award == nullptr) {
        // With the whole pool busy the points are added at once, without delay, sound or sparkles,
        // so none are lost.
        mScore += points;
        ShowScore();
        return;
    }
    // A counted award whose last sparkle went off this step may still be queued: never list it twice.
    std::erase(mActiveScoreQueue, award);
    award->mScore = points;
    award->mStartPosition = cVector(0.0f, 25.5f, 0.0f, 0.0f);
    award->mTargetPosition = TargetPosition(mOwnerID);
    // Cleared directly so that ChangeState does not run the Exit of a state left from the award's
    // previous use.
    award->mCurrentState = nullptr;
    award->mReduceScore = false;
    award->mVFXOn = vfx;
    award->m_SFXScoreUpdate = nullptr;
    award->ChangeState(&award->mStateUpdateInitialVFX);
    mActiveScoreQueue.push_back(award);
}

void SurjoPlayer::SurjoPlayerScore::Update(u32 step) {
    for (size_t i = 0; i < mActiveScoreQueue.size();) {
        ActiveScore* award = mActiveScoreQueue[i];
        if (award->mCurrentState != nullptr) {
            award->mCurrentState->Update(award);
        }
        if (award->mReduceScore) {
            // Negating as unsigned gives the right magnitude even for the lowest s32, where signed
            // negation would overflow.
            const u32 magnitude = award->mScore >= 0 ? static_cast<u32>(award->mScore) : 0u - static_cast<u32>(award->mScore);
            // Capping at what is left stops the award exactly at zero. The same amount leaves the
            // award and enters the score, so their sum holds: with step 10, an award of 4 adds 4.
            const s32 amount = static_cast<s32>(std::min(step, magnitude));
            if (award->mScore > 0) {
                award->mScore -= amount;
                mScore += amount;
            } else {
                award->mScore += amount;
                mScore -= amount;
            }
        }
        if (award->mScore == 0) {
            award->StopSound();
        }
        if (award->mScore == 0 && !award->AnySparkleOn()) {
            // The index stays put after an erase because the next award has moved into this slot.
            mActiveScoreQueue.erase(mActiveScoreQueue.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    ShowScore();
}

void SurjoPlayer::SurjoPlayerScore::ShowScore() const { SurjoHUD::ShowPlayerScore(mOwnerID, mScore); }
