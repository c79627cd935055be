/*
 * Runs one award through two states that share the sparkle pool, the list of lit entries and the
 * start and target places. Begin stores the award and enters the burst; when its timer ends, the
 * burst hands over to tallying, which flies the sparkles home. Show copies a pool entry to its
 * clone, so a change to an entry needs a Show after it. Tallying has no successor: its Exit, which
 * clears everything, runs at the next SetState, such as the next Begin.
 */
#include "Games/Vimbo/VimboActiveScore.h"

#include <algorithm>
#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// With no random manager each offset is 0, so all sparkles start at one point on the spin axis and
// stay there during the burst.
float SparkleOffset() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(-1.0f, 1.0f) : 0.0f;
}

}  // namespace

void VimboActiveScore::CreateEffects() { mTallyClones.Create(kEffectName, kTallyEffects); }

void VimboActiveScore::Show(s32 index) {
    // As unsigned, a negative index becomes huge, so one comparison rejects both ends.
    if (static_cast<u32>(index) >= mTallyClones.Size()) {
        return;
    }
    cHybridBrisaEffect& clone = mTallyClones[static_cast<u32>(index)];
    const TallyEffect& effect = mTallyEffectsPool[index];
    clone.mPosition.SetTrans(effect.position);
    if (effect.on) {
        clone.mBrisa.TurnOn();
    } else {
        clone.mBrisa.TurnOff();
    }
}

void VimboActiveScore::Begin(s32 points, const cVector& start, const cVector& target) {
    mScore = points;
    mStartPosition = start;
    mTargetPosition = target;
    mReduceScore = false;
    // Last, because entering the burst reads the score and start place set above.
    SetState(&mStateUpdateInitialVFX);
}

void VimboActiveScore::SetState(State* next) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    mCurrentState = next;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

bool VimboActiveScore::AnyEffectOn() const {
    return std::any_of(std::begin(mTallyEffectsPool), std::end(mTallyEffectsPool),
                       [](const TallyEffect& effect) { return effect.on; });
}

void VimboActiveScore::AllEffectsOff() {
    for (s32 i = 0; i < kTallyEffects; ++i) {
        mTallyEffectsPool[i].on = false;
        Show(i);
    }
    mActiveTallyEffects.clear();
}

void VimboActiveScore::StateUpdateInitialVFX::Enter(VimboActiveScore* score) {
    mDelayTime.CountDownMs(kDelayMs);
    score->mActiveTallyEffects.clear();
    // One sparkle per full 100 points, at most five: 99 gives 0, 350 gives 3, 700 gives 5.
    const s32 count = std::min(score->mScore / 100, kTallyEffects);
    for (s32 i = 0; i < count; ++i) {
        TallyEffect& effect = score->mTallyEffectsPool[i];
        const float y = SparkleOffset();
        const float z = SparkleOffset();
        effect.position = score->mStartPosition + cVector(2.0f, y, z);
        effect.position.w = 1.0f;
        effect.on = true;
        score->mActiveTallyEffects.push_back(&effect);
        score->Show(i);
    }
    gAudioInterface.PlaySFX("correct_vfx");
}

void VimboActiveScore::StateUpdateInitialVFX::Update(VimboActiveScore* score) {
    mDelayTime.Update();
    if (mDelayTime.TimedOut()) {
        score->SetState(&score->mStateUpdateTallying);
        return;
    }
    const float c = std::cos(kSpinPerStep);
    const float s = std::sin(kSpinPerStep);
    for (TallyEffect* effect : score->mActiveTallyEffects) {
        // Taken before either write, so the new y does not leak into z. With d.y = 1 and d.z = 0,
        // one step gives about 0.995 and 0.0998; x keeps its offset of 2.
        const cVector d = effect->position - score->mStartPosition;
        effect->position.y = score->mStartPosition.y + d.y * c - d.z * s;
        effect->position.z = score->mStartPosition.z + d.y * s + d.z * c;
        score->Show(static_cast<s32>(effect - score->mTallyEffectsPool));
    }
}

void VimboActiveScore::StateUpdateTallying::Update(VimboActiveScore* score) {
    for (TallyEffect* effect : score->mActiveTallyEffects) {
        if (!effect->on) {
            continue;
        }
        cVector toTarget = score->mTargetPosition - effect->position;
        const float distance = toTarget.Length();
        if (distance > 0.0f) {
            // The step is cut to the distance left, so it cannot overshoot. From 10 units away the
            // ninth step leaves 1, below 1.5, and the sparkle goes out.
            const cVector step = toTarget * (std::min(kFlyPerStep, distance) / distance);
            effect->position = effect->position + step;
            effect->position.w = 1.0f;
        }
        if ((score->mTargetPosition - effect->position).Length() < kArriveDistance) {
            effect->on = false;
        }
        score->Show(static_cast<s32>(effect - score->mTallyEffectsPool));
    }
}

void VimboActiveScore::StateUpdateTallying::Exit(VimboActiveScore* score) {
    score->AllEffectsOff();
    score->mReduceScore = false;
}
