// Gesture detection of the nine components on the remote's motion history. Index 0 of the history is
// the newest sample, so "the peak after the trough" compares indexes the other way round.
#include <cmath>
#include <vector>

#include "Games/Vimbo/VimboComponentTypes.h"
#include "hybrid_system/Hybrid.h"

namespace {

// File-level tuning of the gestures (g, or samples for the windows).
constexpr s32 WINDOW_LENGTH = 20;
constexpr s32 WINDOW_LENGTH_SHAKE = 5;
// The longest of the windows fed to Analyse: a flick is looked for over 50 samples, a pull or wind
// over 20, a pose over 10 and a shake over 5.
constexpr s32 WINDOW_LENGTH_FLICK = 50;
constexpr s32 WINDOW_LENGTH_POSE = 10;
constexpr s32 WINDOW_LENGTH_NO_VARIATION = 10;
constexpr s32 SPIN_WINDOW = 100;
constexpr f32 MIN_SUCCESS_FORCE = 0.2f;
constexpr f32 POSE_SUCCESS_FORCE = 0.5f;
constexpr f32 SHAKE_SUCCESS_FORCE = 0.6f;
// Limits for Shout It and Flick It; the equal-valued WAGGLE_PENALTY2 serves Pull It and Wind It,
// so each pair can be tuned apart from the other.
constexpr f32 WAGGLE_PENALTY = 0.6f;
constexpr f32 WAGGLE_PENALTY2 = 0.6f;
// Works in both directions: Twist It needs its Z peak at or below this, while Pull It needs it at
// or above. Raising the value loosens one gesture and tightens the other.
constexpr f32 FORCE_PENALTY = 0.6f;
constexpr f32 SHOUT_WAGGLE_LIMIT = 2.0f;
// Freeze It uses this one limit both to decide that the remote has come to rest and to decide that
// it has stayed there.
constexpr f32 MIN_DAMNATION_FORCE = 0.3f;
constexpr f32 TWIST_MIN_ANGLE = 1.25664f;  // 72 degrees
constexpr f32 SHOUT_MAX_ANGLE = 0.942478f;  // 54 degrees
constexpr f32 BAND_LOW = 1.5708f;           // 90 degrees
constexpr f32 BAND_HIGH = 2.19911f;         // 126 degrees

using Quality = VimboComponent::ResponseQuality;

// Stacked penalties stop at eResponseOkay, so callers can apply this repeatedly without leaving
// the enum. The subtraction relies on the qualities being consecutive values with eResponseOkay
// the lowest.
Quality OneLower(Quality q) { return q > VimboComponent::eResponseOkay ? static_cast<Quality>(q - 1) : VimboComponent::eResponseOkay; }

bool OutsideBand(f32 angle) { return angle < BAND_LOW || angle > BAND_HIGH; }

// The remote's controller for the input, or false when it has none.
bool Controller(const VimboInputAbstraction& input, u32& controller) {
    // The range is tested while the index is still signed, since a negative index cast to u32
    // would become a huge one. On false the caller's controller is left unchanged.
    const s32 index = input.GetControllerIndex();
    if (index < 0 || index >= static_cast<s32>(Wii::Motion::kControllers)) {
        return false;
    }
    controller = static_cast<u32>(index);
    return true;
}

bool Analyse(const VimboInputAbstraction& input, s32 window, f32 force, bool gravityRemoved, Wii::AnalysisOutParams& out) {
    // Cleared first so that an input without a controller returns false with default results, not
    // those of an earlier call.
    out = Wii::AnalysisOutParams{};
    u32 controller = 0;
    if (!Controller(input, controller)) {
        return false;
    }
    const Wii::AnalysisInParams in{static_cast<f32>(window), force, 50, 100};
    return Wii::AnalyseGraph(Wii::eRemote, controller, in, out, gravityRemoved);
}

bool Orientation(const VimboInputAbstraction& input, const cVector& reference, f32& angle) {
    u32 controller = 0;
    // Without a controller the angle stays 0, which on its own would pass Shout It's upper limit.
    // Callers must therefore test the returned bool together with the angle.
    angle = 0.0f;
    return Controller(input, controller) && Wii::gMotion.GuessOrientation(Wii::eRemote, controller, reference, angle);
}

}  // namespace

void VimboTwistIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    f32 angle = 0.0f;
    const bool steady = Orientation(input, cVector(0.0f, 1.0f, 0.0f, 0.0f), angle);
    Wii::AnalysisOutParams out;
    // A pose rather than a stroke: the angle from the Y reference decides, and the Z peak must
    // stay small. An angle of 80 degrees clears the 72-degree minimum but lies under the 90 to 126
    // band, so it costs one quality step; 100 degrees costs nothing.
    if (Analyse(input, WINDOW_LENGTH_POSE, POSE_SUCCESS_FORCE, true, out) && steady && angle > TWIST_MIN_ANGLE &&
        std::fabs(out.maxMag[Wii::eAxisZ]) <= FORCE_PENALTY) {
        Quality quality = std::fabs(out.maxMag[Wii::eAxisZ]) > FORCE_PENALTY ? eResponseGood : eResponseAce;
        if (OutsideBand(angle)) {
            quality = OneLower(quality);
        }
        NotifyOfActivation(input, 0, quality, player, false);
    }
    ReportFake(input, player);
}

bool VimboTwistIt::AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
    return other != eCompTypeSpinIt && other != eCompTypeShakeIt && quality == eResponseAce;
}

// A larger index is older, so the Z peak must have come before the Z trough; Wind It wants the
// reverse order on the same axis. The analysis runs at a force of 0.2, but the Z peak itself must
// reach 0.6.
void VimboPullIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    Wii::AnalysisOutParams out;
    if (Analyse(input, WINDOW_LENGTH, MIN_SUCCESS_FORCE, true, out) && out.lastMaxIndex[Wii::eAxisZ] > out.lastMinIndex[Wii::eAxisZ] &&
        out.maxMag[Wii::eAxisZ] >= FORCE_PENALTY) {
        const bool waggled = out.maxMag[Wii::eAxisX] > WAGGLE_PENALTY2 || out.maxMag[Wii::eAxisY] > WAGGLE_PENALTY2;
        NotifyOfActivation(input, 0, waggled ? eResponseGood : eResponseAce, player, false);
    }
    ReportFake(input, player);
}

bool VimboPullIt::AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
    return other != eCompTypeSpinIt && other != eCompTypeShakeIt && other != eCompTypeWindIt && quality == eResponseAce;
}

// The only component here decided by a button alone, so it has no quality grading.
void VimboVimbo::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    if (input.GetButtonVimbo()) {
        NotifyOfActivation(input, 0, eResponseAce, player, false);
    }
    ReportFake(input, player);
}

void VimboShoutIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    f32 angle = 0.0f;
    const bool steady = Orientation(input, cVector(0.0f, -0.5f, 1.0f, 0.0f), angle);
    Wii::AnalysisOutParams out;
    if (Analyse(input, WINDOW_LENGTH_POSE, POSE_SUCCESS_FORCE, true, out) && steady && angle < SHOUT_MAX_ANGLE) {
        Quality quality = std::fabs(out.maxMag[Wii::eAxisX]) > WAGGLE_PENALTY ? eResponseGood : eResponseAce;
        if (std::fabs(out.maxMag[Wii::eAxisY]) > SHOUT_WAGGLE_LIMIT) {
            quality = OneLower(quality);
        }
        if (OutsideBand(angle)) {
            quality = OneLower(quality);
        }
        NotifyOfActivation(input, 0, quality, player, false);
    }
    ReportFake(input, player);
}

bool VimboShoutIt::AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
    switch (other) {
        case eCompTypeTwistIt:
        case eCompTypeFlickIt:
        case eCompTypeSpinIt:
        case eCompTypeShakeIt:
        case eCompTypeFreezeIt: return false;
        default: return quality == eResponseAce;
    }
}

void VimboFlickIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    Wii::AnalysisOutParams out;
    // The Y peak must be newer than the Y trough. Sideways movement and a weak peak are penalised
    // separately: X at 0.7 gives eResponseGood, and a Y peak of 0.55 then takes one more step off.
    if (Analyse(input, WINDOW_LENGTH_FLICK, POSE_SUCCESS_FORCE, true, out) &&
        out.lastMaxIndex[Wii::eAxisY] < out.lastMinIndex[Wii::eAxisY]) {
        Quality quality = out.maxMag[Wii::eAxisX] > WAGGLE_PENALTY ? eResponseGood : eResponseAce;
        if (std::fabs(out.maxMag[Wii::eAxisY]) < FORCE_PENALTY) {
            quality = OneLower(quality);
        }
        NotifyOfActivation(input, 0, quality, player, false);
    }
    ReportFake(input, player);
}

bool VimboFlickIt::AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
    return other != eCompTypeShoutIt && quality == eResponseAce;
}

void VimboSpinIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    u32 controller = 0;
    std::vector<Wii::ZeroCrossing> xs;
    std::vector<Wii::ZeroCrossing> ys;
    if (Controller(input, controller)) {
        Wii::gMotion.GetZeroCrossings(Wii::eRemote, controller, Wii::eAxisX, SPIN_WINDOW, xs, false);
        Wii::gMotion.GetZeroCrossings(Wii::eRemote, controller, Wii::eAxisY, SPIN_WINDOW, ys, true);
    }
    // Guards the front() calls below, which are undefined on an empty vector. Both lists are also
    // empty when the input has no controller.
    if (!xs.empty() && !ys.empty()) {
        // The crossing that came first decides which one must follow it.
        s32 nextSign = 0;
        Wii::EAxis nextAxis = Wii::eAxisX;
        bool inOrder = false;
        // With the first X crossing at index 5 and the first Y crossing at 12, X sets the expected
        // sign and Y must match it. Equal indexes take the Y branch.
        if (xs.front().index < ys.front().index) {
            GetNextExpectedZeroCrossing(Wii::eAxisX, xs.front().sign, nextSign, nextAxis);
            inOrder = ys.front().sign == nextSign;
        } else {
            GetNextExpectedZeroCrossing(Wii::eAxisY, ys.front().sign, nextSign, nextAxis);
            inOrder = xs.front().sign == nextSign;
        }
        if (inOrder) {
            NotifyOfActivation(input, 0, eResponseAce, player, false);
        }
    }
    ReportFake(input, player);
}

bool VimboSpinIt::AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
    // A list of what is allowed, where the other overrides list what is refused. A newly added
    // component type is refused here by default but accepted by the others at eResponseAce.
    return (other == eCompTypePullIt || other == eCompTypeVimbo) && quality == eResponseAce;
}

void VimboShakeIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    UpdateCompAnim();
    Wii::AnalysisOutParams out;
    // Gravity is left in the samples here, unlike in the other gestures that call Analyse.
    if (Analyse(input, WINDOW_LENGTH_SHAKE, SHAKE_SUCCESS_FORCE, false, out)) {
        for (s32 axis = Wii::eAxisX; axis < Wii::eNumAxis; ++axis) {
            if (out.lastMaxIndex[axis] > out.lastMinIndex[axis] && out.maxMag[axis] > SHAKE_SUCCESS_FORCE) {
                NotifyOfActivation(input, 0, eResponseAce, player, false);
                // One axis is enough; stopping here keeps a shake that shows on several axes from
                // notifying more than once in an update.
                break;
            }
        }
    }
    ReportFake(input, player);
}

void VimboWindIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    UpdateCompAnim();
    Wii::AnalysisOutParams out;
    // Z peak newer than the trough, the mirror of Pull It. With X at 0.7 and a Z peak of 0.55 both
    // penalties apply: eResponseGood first, then one step lower.
    if (Analyse(input, WINDOW_LENGTH, POSE_SUCCESS_FORCE, true, out) && out.lastMaxIndex[Wii::eAxisZ] < out.lastMinIndex[Wii::eAxisZ]) {
        const bool waggled = out.maxMag[Wii::eAxisX] > WAGGLE_PENALTY2 || out.maxMag[Wii::eAxisY] > WAGGLE_PENALTY2;
        Quality quality = waggled ? eResponseGood : eResponseAce;
        if (out.maxMag[Wii::eAxisZ] < FORCE_PENALTY) {
            quality = OneLower(quality);
        }
        NotifyOfActivation(input, 0, quality, player, false);
    }
    ReportFake(input, player);
}

// Restarts the two-phase check: Update first waits for the remote to settle, then compares against
// the orientation it settled in. Clearing mStartedCheck drops the phase of an earlier call.
void VimboFreezeIt::Prime() {
    mWaitingToStart = true;
    mStartedCheck = false;
    mTimeWaitedForStationary.CountDownMs(kTimeToComeToRestMs);
}

// Activation has the opposite sense to the other components: it is raised when the remote moves or
// fails to settle, and holding still raises nothing.
void VimboFreezeIt::Update(const VimboInputAbstraction& input, VimboPlayer* player) {
    u32 controller = 0;
    const bool remote = Controller(input, controller);
    const Wii::Motion& motion = Wii::gMotion;
    if (mWaitingToStart) {
        mTimeWaitedForStationary.Update();
        if (mTimeWaitedForStationary.m_Time == 0) {
            NotifyOfActivation(input, 0, eResponseAce, player, false);  // never came to rest
        }
        // Stability alone is not enough to count as rest; a window that IsZero reports as zero is
        // turned down, so it can't become the reference orientation.
        if (remote && !motion.IsZero(Wii::eRemote, controller, WINDOW_LENGTH_NO_VARIATION) &&
            motion.StableHistory(Wii::eRemote, controller, WINDOW_LENGTH_NO_VARIATION, MIN_DAMNATION_FORCE)) {
            mWaitingToStart = false;
            mStartedCheck = true;
            // The mean over the 10 settled samples becomes the reference. The drift test starts on
            // the next update, because it sits in the else branch.
            motion.GetMeanOverWindow(Wii::eRemote, controller, WINDOW_LENGTH_NO_VARIATION, mOrientation);
            mOrientation.w = 0.0f;
        }
    } else if (mStartedCheck) {
        cVector mean(0.0f, 0.0f, 0.0f, 0.0f);
        // Losing the controller during the check makes this false, which counts as movement below
        // whatever the mean is.
        const bool stable = remote && motion.StableHistory(Wii::eRemote, controller, WINDOW_LENGTH_NO_VARIATION, MIN_DAMNATION_FORCE);
        if (remote) {
            motion.GetMeanOverWindow(Wii::eRemote, controller, WINDOW_LENGTH_NO_VARIATION, mean);
        }
        const f32 dx = mean.x - mOrientation.x;
        const f32 dy = mean.y - mOrientation.y;
        const f32 dz = mean.z - mOrientation.z;
        // Catches a slow turn that keeps each window stable, since the distance is taken from the
        // original reference and not from the previous update. Differences of 0.3, 0.4 and 0 give
        // a drift of 0.5 to compare with kMaxDrift.
        if (!stable || std::sqrt(dx * dx + dy * dy + dz * dz) > kMaxDrift) {
            NotifyOfActivation(input, 0, eResponseAce, player, false);
        }
    }
    ReportFake(input, player);
}
