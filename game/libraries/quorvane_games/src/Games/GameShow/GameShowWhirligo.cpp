/*
 * Keeps one angle for a prize wheel and derives the wheel's pose, the category under the pointer,
 * the rim lights, the highlight and the loop sound from it. Init binds the entities and records
 * the rest pose and light positions that later steps build on, so it has to run before Update.
 * Spins and nudges set a target angle and start the same timer; Update, run once a step, then
 * moves the angle, adds free wheeling and poses everything. Angles are in radians and may leave
 * the 0 to 2pi range while the timer runs, so readers go through GetAbsoluteWheelAngle.
 */
#include "Games/GameShow/GameShowWhirligo.h"

#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/GameShow/GameShowUtils.h"
#include "audio/AudioHelper.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "plugins/render/PluginRender.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;
using GameShowUtils::EntityAs;

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kSectorAngle = kPi / 3.0f;          // 60 degrees
// Half the width of a lit group: lights less than 20 degrees to either side of its centre are on.
constexpr f32 kLightSpread = 0.3490658f;          // 20 degrees
constexpr f32 kLastSectorStart = 5.759587f;       // 330 degrees
constexpr f32 kFreeWheelingDecay = 0.95f;
// In radians per second. Decay by a factor alone would not bring the speed to exactly zero, which
// ApplyNudge demands; with this cut-off a speed of 3 is gone after 67 steps.
constexpr f32 kFreeWheelingStop = 0.1f;
const cVector kOffLightPosition(0.0f, -100.0f, 0.0f, 1.0f);

f32 StepSeconds() { return Morwel::Clocks::Dispatcher::GetSimRate(); }

cMatrix RotateY(f32 angle) {
    cMatrix m;
    m.BuildRotateY(angle);
    return m;
}

// Brings a difference of any number of turns to within half a turn, so 345 degrees becomes -15.
f32 Wrap(f32 d) {
    while (d > kPi) {
        d -= kTwoPi;
    }
    while (d < -kPi) {
        d += kTwoPi;
    }
    return d;
}

}  // namespace

cHybridQuorvaneGameShowWhirligo* GameShowWhirligo::Wheel() const {
    return EntityAs<cHybridQuorvaneGameShowWhirligo>(mHybridRef);
}

// fmod keeps the sign of its input, hence the added turn: -90 degrees becomes 270.
f32 GameShowWhirligo::NormaliseAngle(f32 angle) {
    f32 a = std::fmod(angle, kTwoPi);
    if (a < 0.0f) {
        a += kTwoPi;
    }
    // fmod of a small negative angle plus 2pi can round up to 2pi itself.
    return a >= kTwoPi ? 0.0f : a;
}

// Corrects by one turn at most, so both angles must already be normalised: 350 less 10 degrees
// gives 340, returned as -20.
f32 GameShowWhirligo::AngleDiff(f32 a, f32 b) {
    const f32 d = a - b;
    if (d < -kPi) {
        return d + kTwoPi;
    }
    if (d >= kPi) {
        return d - kTwoPi;
    }
    return d;
}

f32 GameShowWhirligo::GetAngleOfMiniGameCategoryCentre(eMiniGameCategory category) {
    return static_cast<f32>(category) * kSectorAngle;
}

void GameShowWhirligo::GetWorldMtx(cMatrix& out) const {
    const Hybrid* wheel = mHybridRef.GetpHybrid();
    if (wheel == nullptr) {
        out.BuildIdentity();
        return;
    }
    // Both exchanged axes are read from the entity and not from the copy, since the first
    // assignment has already overwritten the copy's Y.
    out = wheel->mPosition;
    out.SetAxisY(wheel->mPosition.GetAxisZ());
    out.SetAxisZ(wheel->mPosition.GetAxisY());
}

void GameShowWhirligo::Init() {
    mHybridRef.Register("Whirligo");
    mHighlightHybridRef.Register("WhirligoHighlight");
    mBrisaEffectHighlightRef.Register("WhirligoHighlightEffect");
    mPointerHybridRef.Register("WheelPointer");
    GameShowUtils::StartAnimation(mPointerHybridRef, "Up");
    mbPointerDown = false;
    mbWheelOpenAnimStarted = false;

    cHybridQuorvaneGameShowWhirligo* wheel = Wheel();
    if (wheel != nullptr) {
        // This pose counts as angle 0. Update rebuilds the wheel from it each step, so the entity
        // must be in its unturned pose when Init runs.
        mOriginalWheelWorldMtx = wheel->mPosition;
        for (PluginBrisa& effect : wheel->m_SpinEffect) {
            // Update works out where these effects sit on the rim and places them itself.
            effect.mUpdatePosition = false;
        }
    } else {
        mOriginalWheelWorldMtx.BuildIdentity();
        PlatformTrace("GameShowWhirligo: no \"Whirligo\" entity: the wheel keeps its angle unseen, without lights\n");
    }
    mCurAngle = 0.0f;
    mMomentAppliedThisFrame = 0.0f;
    mFreeWheelingSpeed = 0.0f;
    mSpinTimer.Reset();
    UpdateWheelSpinLoopSFX(0.0f, 0.0f);
    // Makes the SetLightState call at the end of Init a real change, even if the lights were
    // already bouncing before; otherwise it would return early and keep the old phase.
    mLightState = eLS_Invalid;

    cMatrix frame;
    GetWorldMtx(frame);
    f32 smallest = 0.0f;
    f32 largest = 0.0f;
    bool anyLight = false;
    for (u32 i = 0; i < kNumLights; ++i) {
        mWheelLightAngle[i] = 0.0f;
        mLightHybridRef[i].UnRegister();
        if (wheel == nullptr) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "Entrance_Rim_Light_%u", i + 1);
        mLightHybridRef[i].Register(name);
        const Hybrid* light = mLightHybridRef[i].GetpHybrid();
        if (light == nullptr) {
            continue;
        }
        const cVector d = light->mPosition.GetAxisW() - frame.GetAxisW();
        // Angle 0 lies along the frame's negative Y and grows towards its positive X, so a light
        // straight out along X gets 90 degrees.
        mWheelLightAngle[i] = NormaliseAngle(std::atan2(d % frame.GetAxisX(), -(d % frame.GetAxisY())));
        // Only switching off works at this point: switching on reads the initial position, which
        // the next line stores.
        SetLightOn(i, false);
        mWheelLightInitialPos[i] = light->mPosition.GetAxisW();
        // The signed difference places a light at 340 degrees at -20, so lights on both sides of
        // angle 0 form one continuous span.
        const f32 diff = AngleDiff(mWheelLightAngle[i], 0.0f);
        if (!anyLight || diff < smallest) {
            smallest = diff;
        }
        if (!anyLight || diff > largest) {
            largest = diff;
        }
        anyLight = true;
    }
    // Half the span of the lights that were found: lights from -80 to 80 degrees give 80. It stays
    // 0 without lights, which SetLightState checks before dividing.
    mBouncingLightAngularAmplitude = anyLight ? (largest - smallest) / 2.0f : 0.0f;
    SetLightState(eLS_BouncingBackAndForth);
}

void GameShowWhirligo::DeInit() {
    UpdateWheelSpinLoopSFX(0.0f, 0.0f);
    mHybridRef.UnRegister();
    mHighlightHybridRef.UnRegister();
    mBrisaEffectHighlightRef.UnRegister();
    mPointerHybridRef.UnRegister();
    for (HybridRef& light : mLightHybridRef) {
        light.UnRegister();
    }
}

void GameShowWhirligo::PlayOpenAnimation() {
    if (cHybridQuorvaneGameShowWhirligo* wheel = Wheel()) {
        wheel->m_Animate.StartAnimationByName("Open", true, false, Callback0<void>());
    }
    mbWheelOpenAnimStarted = true;
}

void GameShowWhirligo::Update() {
    const f32 dt = StepSeconds();
    cHybridQuorvaneGameShowWhirligo* wheel = Wheel();
    // The pointer drops once, when the opening animation that PlayOpenAnimation started has
    // finished. Until then UpdateWheelHighlight keeps the highlight off.
    if (mbWheelOpenAnimStarted && !mbPointerDown && wheel != nullptr && wheel->m_Animate.IsAnimationComplete()) {
        GameShowUtils::StartAnimation(mPointerHybridRef, "Down");
        mbPointerDown = true;
    }
    UpdateLights();

    f32 spinSpeed = 0.0f;
    if (IsSpinTimerRunning()) {
        mSpinTimer.UpdateMilliseconds(static_cast<u32>(dt * 1000.0f));
        if (mSpinTimer.TimedOut()) {
            StopWheelAtAngle(mTargetAngle);
        } else {
            const f32 left = static_cast<f32>(mSpinTimer.m_Time) / 1000.0f;
            // Twice the average speed still needed. The remaining angle thus shrinks with the
            // square of the time left and the speed falls evenly towards zero: 10pi over 3.5 s
            // starts near 18 radians per second, and at half time about a quarter of the way is
            // left.
            spinSpeed = 2.0f * (mTargetAngle - mCurAngle) / left;
            mCurAngle += spinSpeed * dt;
        }
    } else {
        // The angle is wrapped only while no timer runs. During a spin the target can be several
        // turns away, and wrapping the current angle would change the distance to it.
        mCurAngle = GetAbsoluteWheelAngle();
    }

    // The moment decays along with the speed, so a steady moment m levels off at 19 m. From rest,
    // a moment below about 0.105 falls under the stop threshold each step and never gets the wheel
    // moving.
    mFreeWheelingSpeed = (mFreeWheelingSpeed + mMomentAppliedThisFrame) * kFreeWheelingDecay;
    if (std::fabs(mFreeWheelingSpeed) < kFreeWheelingStop) {
        mFreeWheelingSpeed = 0.0f;
    }
    mCurAngle += mFreeWheelingSpeed * dt;

    const f32 turning = std::fabs(mFreeWheelingSpeed + spinSpeed);
    if (turning > 0.0f) {
        f32 volume = turning / kPi;
        // The floor of 0.25 keeps a slow wheel audible. A speed of pi gives full volume but a
        // pitch of only 1/7.
        volume = volume < 0.25f ? 0.25f : (volume > 1.0f ? 1.0f : volume);
        f32 pitch = turning / (7.0f * kPi);
        pitch = pitch > 1.0f ? 1.0f : pitch;
        UpdateWheelSpinLoopSFX(volume, pitch);
        SetLightState(eLS_SpinningWithWheel);
    } else {
        UpdateWheelSpinLoopSFX(0.0f, 0.0f);
        SetLightState(eLS_BouncingBackAndForth);
    }
    // A moment counts for one step, so ApplyMoment has to be called again before each Update that
    // should feel it.
    mMomentAppliedThisFrame = 0.0f;

    if (wheel == nullptr) {
        return;
    }
    const f32 a = GetAbsoluteWheelAngle();
    wheel->mPosition = RotateY(a) * mOriginalWheelWorldMtx;
    wheel->m_RenderSkinned.TeleportWithCut();
    UpdateWheelHighlight();
    for (u32 i = 0; i < kNumSpinEffects; ++i) {
        // The effects sit 60 degrees apart, starting half a turn from the wheel's angle. Each is
        // lifted 3.5 along the wheel's Y and pushed 2 outwards along its own Z.
        cMatrix e = RotateY(kPi + a + static_cast<f32>(i) * kSectorAngle) * mOriginalWheelWorldMtx;
        const cVector at = wheel->mPosition.GetAxisW() + wheel->mPosition.GetAxisY() * 3.5f + e.GetAxisZ() * 2.0f;
        e.SetAxisW(at);
        GameShowUtils::PlaceEffect(wheel->m_SpinEffect[i], e);
    }
}

void GameShowWhirligo::SetSpinEffectsOn(bool on) {
    if (cHybridQuorvaneGameShowWhirligo* wheel = Wheel()) {
        for (PluginBrisa& effect : wheel->m_SpinEffect) {
            if (on) {
                effect.TurnOn();
            } else {
                effect.TurnOff();
            }
        }
    }
}

void GameShowWhirligo::StartSpinning(eSpinDirection direction) {
    if (IsSpinTimerRunning()) {
        return;
    }
    mCurAngle = GetAbsoluteWheelAngle();
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // Without the random number manager the spin is exactly five turns and ends on the sector it
    // started from.
    const f32 r = random != nullptr ? random->FRand() : 0.0f;
    mTargetAngle = mCurAngle + static_cast<f32>(direction) * (10.0f * kPi + kTwoPi * r);
    mSpinTimer.CountDownSeconds(kSpinSeconds);
    SetSpinEffectsOn(true);
    gAudioInterface.PlaySFX("wheel_spin");
    // The timer takes over the motion; leftover free wheeling would be added on top of it in
    // Update.
    mFreeWheelingSpeed = 0.0f;
}

bool GameShowWhirligo::TryToTriggerSpinWithCurrentFreeWheelingSpeed() {
    if (std::fabs(mFreeWheelingSpeed) < SPIN_TRIGGER_SPEED) {
        return false;
    }
    // The sign of the speed picks the direction, so the wheel carries on the way it was being
    // turned. StartSpinning clears that speed.
    StartSpinning(mFreeWheelingSpeed < 0.0f ? eSD_Left : eSD_Right);
    return true;
}

void GameShowWhirligo::ApplyNudge(eNudgeDirection direction) {
    if (IsSpinTimerRunning() || mFreeWheelingSpeed != 0.0f) {
        return;
    }
    if (direction != eND_Left && direction != eND_Right) {
        return;
    }
    mCurAngle = GetAbsoluteWheelAngle();
    // A left nudge raises the angle, whereas eSD_Left lowers it. Adding the number of categories
    // before the remainder keeps a step down from category 0 from going negative.
    const s32 step = direction == eND_Left ? 1 : -1;
    const s32 target = (static_cast<s32>(GetMiniGameCategory()) + step + eMGC_NumMiniGameCategories) %
                       eMGC_NumMiniGameCategories;
    mTargetAngle = GetAngleOfMiniGameCategoryCentre(static_cast<eMiniGameCategory>(target));
    // The centre lies within one turn, so it may be on the wrong side of the current angle. At 10
    // degrees a right nudge aims for 300, which becomes -60: the wheel goes back 70 degrees in
    // about 0.58 s instead of forward 290.
    if (direction == eND_Left && mTargetAngle < mCurAngle) {
        mTargetAngle += kTwoPi;
    } else if (direction == eND_Right && mTargetAngle > mCurAngle) {
        mTargetAngle -= kTwoPi;
    }
    mSpinTimer.CountDownSeconds(0.5f * std::fabs(mTargetAngle - mCurAngle) / kSectorAngle);
    gAudioInterface.PlaySFX("wheel_nudge");
}

// Ends either kind of motion at once. Update calls it when the timer runs out, so the wheel lands
// exactly on its target whatever the steps added up to.
void GameShowWhirligo::StopWheelAtAngle(f32 angle) {
    mCurAngle = angle;
    mFreeWheelingSpeed = 0.0f;
    mSpinTimer.Reset();
    SetSpinEffectsOn(false);
    UpdateWheelSpinLoopSFX(0.0f, 0.0f);
    SetLightState(eLS_BouncingBackAndForth);
}

eMiniGameCategory GameShowWhirligo::GetMiniGameCategory() const {
    const f32 a = GetAbsoluteWheelAngle();
    if (a >= kLastSectorStart) {
        return eMGC_Glimsy;
    }
    for (s32 c = 0; c < 5; ++c) {
        // Each sector reaches 30 degrees to either side of its centre: 100 degrees is past the
        // limits 30 and 90 but below 150, giving category 2. The range from 330 degrees up is
        // handled first because that sector straddles the wrap.
        if (a < kSectorAngle / 2.0f + static_cast<f32>(c) * kSectorAngle) {
            return static_cast<eMiniGameCategory>(c);
        }
    }
    return eMGC_Torrel;
}

void GameShowWhirligo::UpdateWheelSpinLoopSFX(f32 volume, f32 pitch) {
    if (volume <= 0.0f) {
        gAudioInterface.StopSFX("wheel_spin_loop");
        return;
    }
    audio::IEmitter* emitter = gAudioInterface.GetEmitterByName("wheel_spin_loop");
    // Update calls this every step, so the loop is started only when it is not already playing;
    // otherwise just its volume and pitch change.
    if (emitter == nullptr || !emitter->IsPlaying()) {
        emitter = gAudioInterface.PlaySFX("wheel_spin_loop");
    }
    if (emitter != nullptr) {
        emitter->SetVolume(static_cast<u32>(static_cast<s32>(volume * 100.0f)));
        emitter->SetPitch(static_cast<u32>(static_cast<s32>(pitch * 100.0f)));
    }
}

void GameShowWhirligo::SetLightState(eLightState state) {
    if (!mbLightsEnabled) {
        state = eLS_Off;
    }
    // Update requests a state every step. Without this return the bounce would restart its time
    // each step and never move.
    if (state == mLightState) {
        return;
    }
    switch (state) {
        case eLS_AllOn:
        case eLS_Off:
            for (u32 i = 0; i < kNumLights; ++i) {
                SetLightOn(i, state == eLS_AllOn);
            }
            break;
        case eLS_BouncingBackAndForth: {
            mBouncingLightFrequency = 0.5f;
            const f32 amplitude = mBouncingLightAngularAmplitude;
            if (amplitude == 0.0f) {
                mBouncingLightOffset = 0.0f;
            } else {
                // asin needs a ratio from -1 to 1, so pi/4 is first limited to the amplitude. An
                // amplitude of 90 degrees gives asin(0.5), a starting phase of 30 degrees; 45
                // degrees or less gives 90.
                f32 k = kPi / 4.0f;
                k = k < -amplitude ? -amplitude : (k > amplitude ? amplitude : k);
                mBouncingLightOffset = NormaliseAngle(std::asin(k / amplitude));
            }
            mBouncingLightTime = 0.0f;
            break;
        }
        case eLS_SpinningWithWheel:
            break;
        default:
            return;
    }
    mLightState = state;
}

void GameShowWhirligo::SetLightOn(u32 light, bool on) {
    if (light >= kNumLights) {
        return;
    }
    Hybrid* entity = mLightHybridRef[light].GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    auto* effect = GameShowUtils::PluginOf<PluginBrisa>(entity, ePLUGIN_BRISA);
    if (effect == nullptr) {
        return;
    }
    // A light is never switched off through its effect: an "off" light is moved out of sight.
    if (!effect->IsOn()) {
        effect->TurnOn();
    }
    // Works on a copy, so the entity keeps its pose and only the effect is moved.
    cMatrix place = entity->mPosition;
    place.SetAxisW(on ? mWheelLightInitialPos[light] : kOffLightPosition);
    GameShowUtils::PlaceEffect(*effect, place);
}

bool GameShowWhirligo::IsLightInside(u32 light, f32 centre) const {
    return std::fabs(Wrap(mWheelLightAngle[light] - centre)) < kLightSpread;
}

void GameShowWhirligo::UpdateLights() {
    switch (mLightState) {
        case eLS_BouncingBackAndForth: {
            mBouncingLightTime += StepSeconds();
            const f32 p = NormaliseAngle(kTwoPi * mBouncingLightFrequency * mBouncingLightTime + mBouncingLightOffset);
            // A triangle wave: w climbs from -1 to 1 over the first half of the cycle and falls
            // back over the second. With an amplitude of 80 degrees, a phase of 45 gives w = -0.5
            // and a centre of -40, normalised to 320. At 0.5 cycles per second a full sweep takes
            // 2 s.
            const f32 w = p < kPi ? -1.0f + 2.0f * p / kPi : 1.0f - 2.0f * (p - kPi) / kPi;
            const f32 centre = NormaliseAngle(mBouncingLightAngularAmplitude * w);
            for (u32 i = 0; i < kNumLights; ++i) {
                SetLightOn(i, IsLightInside(i, centre));
            }
            break;
        }
        case eLS_SpinningWithWheel: {
            // Two lit groups on opposite sides turn with the wheel. Update calls this before it
            // moves the angle, so they show the angle of the step before.
            const f32 a = NormaliseAngle(mCurAngle);
            const f32 b = NormaliseAngle(kPi + mCurAngle);
            for (u32 i = 0; i < kNumLights; ++i) {
                SetLightOn(i, IsLightInside(i, a) || IsLightInside(i, b));
            }
            break;
        }
        default:
            break;
    }
}

void GameShowWhirligo::UpdateWheelHighlight() {
    Hybrid* highlight = mHighlightHybridRef.GetpHybrid();
    auto* render = GameShowUtils::PluginOf<PluginRender>(highlight, ePLUGIN_RENDER);
    if (render == nullptr || !mBrisaEffectHighlightRef.IsBound()) {
        return;
    }
    if (!mbPointerDown) {
        highlight->SetOff(1);
        cHybridScriptBase::SetBrisaEffectOn(mBrisaEffectHighlightRef, false);
        return;
    }
    const eMiniGameCategory c = GetMiniGameCategory();
    // The highlight turns only by the wheel's offset from the current sector's centre: 70 degrees
    // gives 10. It therefore swings up to 30 degrees with the wheel, then jumps back as the next
    // sector comes under the pointer.
    highlight->mPosition =
        RotateY(GetAbsoluteWheelAngle() - GetAngleOfMiniGameCategoryCentre(c)) * mOriginalWheelWorldMtx;
    highlight->SetOff(0);
    render->TeleportWithCut();
    cHybridScriptBase::SetBrisaEffectOn(mBrisaEffectHighlightRef, true);
}
