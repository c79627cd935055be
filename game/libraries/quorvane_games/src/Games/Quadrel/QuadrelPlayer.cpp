/*
 * Runs a player's score and the animations that feed it. Small changes go straight into the total;
 * larger ones take a free record, which waits in its first state and then tallies. The score
 * manager's Update advances each queued record's state, moves a step of its points into the total
 * and drops the record once its points are used up and its effects are off. The total is then
 * clamped and sent to the HUD. RegisterAll has to create the effect clones before any effects can
 * show.
 */
#include "Games/Quadrel/QuadrelPlayer.h"

#include <cmath>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/Quadrel/Quadrel.h"
#include "audio/AudioHelper.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using ActiveScore = QuadrelPlayer::QuadrelPlayerScore::ActiveScore;

constexpr cVector kStartPosition{0.0f, 25.5f, 0.0f, 0.0f};

cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

// Falls back to the lower bound when there is no random manager, so effects still get a valid
// position, though all the same one.
f32 FRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}

// Clearing the pointer makes a repeated call harmless, which matters because Update calls this on
// each frame a queued record has no points left. It also lets the next animation start its own
// sound.
void StopSound(ActiveScore* score) {
    if (score->m_SFXScoreUpdate != nullptr) {
        score->m_SFXScoreUpdate->Stop();
        score->m_SFXScoreUpdate = nullptr;
    }
}

}  // namespace

// [SECTION] Player

void QuadrelPlayer::Init(EPlayerType type, s32 controller) {
    QuorvanePlayer::Init(type, controller, nullptr);
    std::memset(&m_Input, 0, sizeof m_Input);
    m_Colour = eChipColour_Blue;
    m_RTInputState = eWAITING_FOR_CASCADE;
    m_ScoreIncrement = 1;
    m_ScoreMultiplier = 0;
    m_MultiplierScore = 0;
    m_ScoreManager.mOwnerID = 0;
}

void QuadrelPlayer::SimUpdate(const cTime&) {
    UpdateInput();
    m_ScoreManager.Update(m_ScoreIncrement);
}

void QuadrelPlayer::AddToScore(s32 points, bool effects) {
    if (points >= -2 && points <= 2) {
        m_ScoreManager.AddToScoreNow(points);
    } else {
        m_ScoreManager.NotifyOfAddToScore(points, effects);
    }
}

// [SECTION] Animation records

void ActiveScore::SetState(State* state) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    mCurrentState = state;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

// Looks at whether the effect is asked to be on, not at what is still visible. A clone that was
// never created counts as off, so it cannot keep its record busy.
bool ActiveScore::IsEffectOn(const ClonedHybrid<cHybridBrisaEffect>& effect) {
    return effect.m_Initialized && effect.m_Clone.mBrisa.mDesiredActive;
}

bool ActiveScore::AnyEffectOn() const {
    for (const auto& effect : mTallyEffectsPool) {
        if (IsEffectOn(effect)) {
            return true;
        }
    }
    return false;
}

void ActiveScore::EffectOn(ClonedHybrid<cHybridBrisaEffect>* effect, bool on) const {
    if (effect == nullptr || !effect->m_Initialized) {
        return;
    }
    on ? effect->m_Clone.mBrisa.TurnOn() : effect->m_Clone.mBrisa.TurnOff();
}

void ActiveScore::AllEffectsOff() {
    for (auto& effect : mTallyEffectsPool) {
        EffectOn(&effect, false);
    }
}

void ActiveScore::StateUpdateInitialVFX::Enter(ActiveScore* score) {
    // Started before the check on effects, so a record without them holds its points back for the
    // same delay.
    mDelayTime.CountDownMs(kDelayMs);
    if (!score->mVFXOn) {
        return;
    }
    // Integer division: a gain below 1000 points, or a loss, shows no effect.
    const s32 thousands = score->mScore / 1000;
    // A gain of 3500 gives 3 effects; 7200 would give 7 and is capped at the pool's five.
    const u32 count = thousands <= 0 ? 0u : thousands >= static_cast<s32>(kEffects) ? kEffects : static_cast<u32>(thousands);
    score->mNumActiveTallyEffects = count;
    for (u32 i = 0; i < count; ++i) {
        ClonedHybrid<cHybridBrisaEffect>* effect = &score->mTallyEffectsPool[i];
        score->mActiveTallyEffects[i] = effect;
        const f32 dz = FRand(-1.5f, 1.5f);
        const f32 dy = FRand(-1.5f, 1.5f);
        // Placed 2 units along X from the start point and up to 1.5 units off it in Y and Z. With
        // the start at height 25.5, Y lies between 24 and 27.
        effect->m_Clone.mPosition.wa = cVector(score->mStartPosition.x + 2.0f, score->mStartPosition.y + dy,
                                               score->mStartPosition.z + dz, 1.0f);
        score->EffectOn(effect, true);
    }
}

void ActiveScore::StateUpdateInitialVFX::Update(ActiveScore* score) {
    mDelayTime.Update();
    // Entering the tally sets mReduceScore at once, so the score manager moves the first points in
    // this same frame. The effects still make one last turn below and start flying on the next.
    if (mDelayTime.TimedOut()) {
        if (score->m_SFXScoreUpdate == nullptr) {
            score->m_SFXScoreUpdate = gAudioInterface.PlaySFX("score_tick_up");
        }
        score->SetState(&score->mStateUpdateTallying);
    }
    if (!score->mVFXOn) {
        return;
    }
    // Turns each effect's Y and Z offset around the start point, leaving X alone. An offset of (1,
    // 0) becomes about (0.9988, 0.05) after one frame.
    const f32 c = std::cos(kTurnPerFrame);
    const f32 s = std::sin(kTurnPerFrame);
    for (u32 i = 0; i < score->mNumActiveTallyEffects; ++i) {
        cVector& at = score->mActiveTallyEffects[i]->m_Clone.mPosition.wa;
        const f32 y = at.y - score->mStartPosition.y;
        const f32 z = at.z - score->mStartPosition.z;
        at.y = score->mStartPosition.y + y * c - z * s;
        at.z = score->mStartPosition.z + y * s + z * c;
    }
}

void ActiveScore::StateUpdateTallying::Enter(ActiveScore* score) { score->mReduceScore = true; }

// Moves each effect one unit straight towards the panel. An effect at (2, 25.5, 0) bound for panel
// 0 starts about 26.8 units away and goes off after 22 moves, once it is nearer than 5 units.
void ActiveScore::StateUpdateTallying::Update(ActiveScore* score) {
    if (!score->mVFXOn) {
        return;
    }
    for (u32 i = 0; i < score->mNumActiveTallyEffects; ++i) {
        ClonedHybrid<cHybridBrisaEffect>* effect = score->mActiveTallyEffects[i];
        cVector& at = effect->m_Clone.mPosition.wa;
        cVector toTarget = score->mTargetPosition - at;
        const f32 distance = toTarget.Length();
        // An effect exactly on the target has no direction, and dividing by its distance would
        // spoil the position.
        if (distance > 0.0f) {
            at.x += toTarget.x / distance;
            at.y += toTarget.y / distance;
            at.z += toTarget.z / distance;
        }
        if ((score->mTargetPosition - at).Length() < kArrivedWithin) {
            score->EffectOn(effect, false);
        }
    }
}

void ActiveScore::StateUpdateTallying::Exit(ActiveScore* score) {
    if (score->mVFXOn) {
        score->AllEffectsOff();
    }
    score->mReduceScore = false;
    StopSound(score);
}

// [SECTION] Score manager

void QuadrelPlayer::QuadrelPlayerScore::ResetAll() {
    mScore = 0;
    for (ActiveScore& record : mActiveScorePool) {
        for (u32 i = 0; i < record.mNumActiveTallyEffects; ++i) {
            record.EffectOn(record.mActiveTallyEffects[i], false);
        }
    }
    mLivesRemaining = 1;
    mEnableLives = false;
}

// The source is held only while the ten records get their five clones each, 50 in all, and is
// released afterwards.
void QuadrelPlayer::QuadrelPlayerScore::RegisterAll() {
    HybridRef source;
    source.Register("QuadrelEffectScore");
    for (ActiveScore& record : mActiveScorePool) {
        for (auto& effect : record.mTallyEffectsPool) {
            if (source.GetpHybrid() != nullptr) {
                effect.Create(source.GetpHybrid());
            }
        }
    }
    source.UnRegister();
}

cVector QuadrelPlayer::QuadrelPlayerScore::TargetPosition(s32 ownerId) {
    switch (ownerId) {
        case 1:
            return cVector(0.0f, 35.0f, -25.0f, 0.0f);
        case 2:
            return cVector(0.0f, 0.0f, 25.0f, 0.0f);
        case 3:
            return cVector(0.0f, 0.0f, -25.0f, 0.0f);
        // Serves panel 0 and any id outside 1 to 3.
        default:
            return cVector(0.0f, 35.0f, 25.0f, 0.0f);
    }
}

// Searches in pool order, not queue order, and leaves the record unreserved: it stays free until
// the caller gives it points.
ActiveScore* QuadrelPlayer::QuadrelPlayerScore::GetFreeActiveScore() {
    for (ActiveScore& record : mActiveScorePool) {
        if (record.IsFree()) {
            return &record;
        }
    }
    return nullptr;
}

void QuadrelPlayer::QuadrelPlayerScore::NotifyOfAddToScore(s32 points, bool effects) {
    const cVector target = TargetPosition(mOwnerID);
    ActiveScore* record = GetFreeActiveScore();
    if (record == nullptr) {
        AddToScoreNow(points);
        return;
    }
    // A free record may still sit in the queue (all counted, last effect arrived this frame): take it
    // out first so it is never listed twice.
    for (u32 i = 0; i < mNumActive; ++i) {
        if (mActiveScoreQueue[i] == record) {
            for (u32 j = i + 1; j < mNumActive; ++j) {
                mActiveScoreQueue[j - 1] = mActiveScoreQueue[j];
            }
            --mNumActive;
            break;
        }
    }
    record->mScore = points;
    record->mStartPosition = kStartPosition;
    record->mTargetPosition = target;
    // With no current state, SetState skips the Exit of the last animation and only enters the new
    // one.
    record->mCurrentState = nullptr;
    record->mReduceScore = false;
    record->mVFXOn = effects;
    record->m_SFXScoreUpdate = nullptr;
    record->mNumActiveTallyEffects = 0;
    record->SetState(&record->mStateUpdateInitialVFX);
    // Cannot overrun: the queue has as many places as the pool has records, and each record is
    // listed at most once.
    mActiveScoreQueue[mNumActive++] = record;
}

void QuadrelPlayer::QuadrelPlayerScore::Update(u32 step) {
    for (u32 i = 0; i < mNumActive; ++i) {
        ActiveScore* record = mActiveScoreQueue[i];
        if (record->mCurrentState != nullptr) {
            record->mCurrentState->Update(record);
        }
        if (record->mReduceScore && record->mScore != 0) {
            // Negating in unsigned arithmetic avoids signed overflow for the lowest s32 value.
            const u32 magnitude = record->mScore > 0 ? static_cast<u32>(record->mScore) : 0u - static_cast<u32>(record->mScore);
            // The last step takes only what is left, so the total comes out exact: 100 points at a
            // step of 30 move as 30, 30, 30 and 10.
            const s32 amount = static_cast<s32>(step < magnitude ? step : magnitude);
            if (record->mScore > 0) {
                record->mScore -= amount;
                mScore += amount;
            } else {
                record->mScore += amount;
                mScore -= amount;
            }
        }
        // The ticking ends with the points, even while effects are still flying and keep the
        // record in the queue.
        if (record->mScore == 0) {
            StopSound(record);
        }
        if (record->IsFree()) {
            // The record that moves into this place is handled next frame.
            for (u32 j = i + 1; j < mNumActive; ++j) {
                mActiveScoreQueue[j - 1] = mActiveScoreQueue[j];
            }
            --mNumActive;
        }
    }
    // Clamped after all records have moved, so a gain and a loss in one frame offset each other
    // first. From a total of 0, a loss of 5 followed by a gain of 5 leaves 0, not 5.
    if (mScore < 0) {
        mScore = 0;
    }
    ShowScore();
    UpdateLivesDisplay();
}

void QuadrelPlayer::QuadrelPlayerScore::AddToScoreNow(s32 points) {
    mScore += points;
    if (mScore < 0) {
        mScore = 0;
    }
    ShowScore();
}

// Unlike SetScoreNow, this shows the new total at once instead of leaving it to the next Update.
void QuadrelPlayer::QuadrelPlayerScore::SetScore(u32 score) {
    mScore = static_cast<s32>(score);
    ShowScore();
}

// Without a HUD the total is still kept. Update calls this each frame, so a HUD that appears later
// soon shows the right number.
void QuadrelPlayer::QuadrelPlayerScore::ShowScore() const {
    if (cFeQuadrelHud_Base* hud = Hud()) {
        hud->SetPlayerScore(mOwnerID, mScore);
    }
}

void QuadrelPlayer::QuadrelPlayerScore::SetLivesEnabled(bool on) {
    mEnableLives = on;
    if (cFeQuadrelHud_Base* hud = Hud()) {
        on ? hud->ShowLives() : hud->HideLives();
    }
}

// Called from Update each frame, so a change to mLivesRemaining reaches the panel without a call
// of its own, as long as lives are enabled.
void QuadrelPlayer::QuadrelPlayerScore::UpdateLivesDisplay() const {
    if (mEnableLives) {
        if (cFeQuadrelHud_Base* hud = Hud()) {
            hud->SetLives(mOwnerID, mLivesRemaining);
        }
    }
}
