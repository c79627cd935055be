/*
 * Keeps a history of acceleration samples for each controller's remote and nunchuk and answers
 * questions about recent movement. Each update moves the pad manager's new batch in at the front,
 * so index 0 is the newest sample and higher indexes are older. The queries walk from the far end
 * of a window down to 0, that is, forward in time. They change nothing in the history, so their
 * answers hold until the next update.
 */
#include "Wii/Motion.h"

#include <cmath>

#include "Revolution/PlatformPadManager.h"

namespace Wii {

Motion gMotion;

namespace {

// Clamps to 1 up to kHistory, so a window of 0 or -3 becomes 1. The means divide by the result and
// loops index with it, so neither can go wrong on a caller's number.
s32 Window(s32 window) {
    return window < 1 ? 1 : (window > static_cast<s32>(Motion::kHistory) ? static_cast<s32>(Motion::kHistory) : window);
}

// An exact zero is a sign of its own.
s32 Sign(f32 v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

// An axis outside X, Y and Z reads as 0.
f32 Component(const cVector& v, s32 axis) { return axis == eAxisX ? v.x : (axis == eAxisY ? v.y : (axis == eAxisZ ? v.z : 0.0f)); }

f32 LengthSq(const cVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A zero vector stays zero instead of being divided by its length.
cVector Normalised(const cVector& v) {
    const f32 length = std::sqrt(LengthSq(v));
    return length > 0.0f ? cVector(v.x / length, v.y / length, v.z / length, 0.0f) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

bool HasPadData(u32 controller) { return PlatformPadManager::GetPadData(static_cast<s32>(controller)) != nullptr; }

}  // namespace

int Motion::Init() {
    for (u32 c = 0; c < kControllers; ++c) {
        mData[c].lastDataBufferIndex = 0;
        ClearAllHistory(c);
    }
    return MODULE_DONE;
}

int Motion::SimUpdate(const cTime&) {
    UpdateControllers();
    return MODULE_DONE;
}

void Motion::ClearAllHistory(u32 controller) {
    if (controller >= kControllers) {
        return;
    }
    for (u32 i = 0; i < kHistory; ++i) {
        mData[controller].remoteHistory[i] = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        mData[controller].nunChuckHistory[i] = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void Motion::UpdateControllers() {
    for (u32 c = 0; c < kControllers; ++c) {
        Data& data = mData[c];
        s32 count = 0;
        s32 index = 0;
        const KPADStatus* samples = PlatformPadManager::GetKPADStatus(static_cast<s32>(c), count, index);
        // Without samples the history is zeroed, so old movement is not mistaken for new when the
        // pad returns.
        if (samples == nullptr) {
            ClearAllHistory(c);
            continue;
        }
        // The module is updated once per timeline in a step: a batch already taken is not taken again.
        const u32 batch = PlatformPadManager::mReadCount[c];
        if (batch == data.lastBatch) {
            continue;
        }
        data.lastBatch = batch;
        // A batch longer than the history is cut to its first kHistory samples, the newest, as
        // KPAD delivers newest first.
        const u32 n = count < 0 ? 0u : (static_cast<u32>(count) > kHistory ? kHistory : static_cast<u32>(count));
        data.newDataCount = n;
        // Shifts from the oldest end so each entry is read before it is overwritten: with n = 3,
        // entry 5 takes entry 2 before entry 2 changes. With n = kHistory nothing is shifted, and
        // the batch replaces everything.
        for (u32 i = kHistory; i-- > n;) {
            data.remoteHistory[i] = data.remoteHistory[i - n];
            data.nunChuckHistory[i] = data.nunChuckHistory[i - n];
        }
        for (u32 k = n; k-- > 0;) {
            const KPADStatus& sample = samples[k];
            data.remoteHistory[k] = cVector(sample.acc.x, sample.acc.y, sample.acc.z, 0.0f);
            const Vec& nunchuk = sample.ex_status.fs.acc;
            data.nunChuckHistory[k] = cVector(nunchuk.x, nunchuk.y, nunchuk.z, 0.0f);
        }
        data.lastDataBufferIndex = static_cast<u32>(index);
    }
}

const cVector* Motion::History(EControllerType type, u32 controller) const {
    if (controller >= kControllers) {
        return nullptr;
    }
    if (type == eRemote) {
        return mData[controller].remoteHistory;
    }
    return type == eNunchuck ? mData[controller].nunChuckHistory : nullptr;
}

// Fails without writing the result when the controller or type is out of range or the pad has no
// data. StableHistory and IsZero rely on this for their own checks.
bool Motion::GetMeanOverWindow(EControllerType type, u32 controller, s32 window, cVector& out) const {
    const cVector* history = History(type, controller);
    if (history == nullptr || !HasPadData(controller)) {
        return false;
    }
    const s32 n = Window(window);
    cVector sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (s32 j = n - 1; j >= 0; --j) {
        sum.x += history[j].x;
        sum.y += history[j].y;
        sum.z += history[j].z;
    }
    out = cVector(sum.x / static_cast<f32>(n), sum.y / static_cast<f32>(n), sum.z / static_cast<f32>(n), 0.0f);
    return true;
}

// Each sample must lie within the tolerance of its axis mean, on all three axes. With tolerance
// 0.4, readings of 1, 1, 1, 1 and 0.4 have mean 0.88; the last is 0.48 away, so the history is not
// stable.
bool Motion::StableHistory(EControllerType type, u32 controller, s32 window, f32 tolerance) const {
    cVector mean;
    if (!GetMeanOverWindow(type, controller, window, mean)) {
        return false;
    }
    const cVector* history = History(type, controller);
    const s32 n = Window(window);
    for (s32 axis = eAxisX; axis < eNumAxis; ++axis) {
        const f32 axisMean = Component(mean, axis);
        const s32 first = Sign(Component(history[n - 1], axis));
        for (s32 j = n - 1; j >= 0; --j) {
            const f32 v = Component(history[j], axis);
            if (std::fabs(v - axisMean) > tolerance) {
                return false;
            }
            if (axisMean > 0.4f && Sign(v) != first) {
                return false;
            }
        }
    }
    return true;
}

bool Motion::IsZero(EControllerType type, u32 controller, s32 window) const {
    cVector mean;
    if (!GetMeanOverWindow(type, controller, window, mean)) {
        return false;
    }
    // Tests the mean and not the single samples: +1 and -1 in a window of 2 cancel out and read as
    // zero.
    return std::fabs(mean.x) < 0.05f && std::fabs(mean.y) < 0.05f && std::fabs(mean.z) < 0.05f;
}

// Gives the angle in radians between the reference and the reversed mean of the three newest
// samples. With a mean of (0, 1, 0), the reference (0, -1, 0) gives 0 and (0, 1, 0) gives pi. The
// angle is written even when the result is false, unless there is no history, so the caller must
// check the result before using it.
bool Motion::GuessOrientation(EControllerType type, u32 controller, const cVector& reference, f32& angle) const {
    const cVector* history = History(type, controller);
    if (history == nullptr) {
        return false;
    }
    const bool stable = StableHistory(type, controller, 5, 0.4f);
    const cVector m((history[0].x + history[1].x + history[2].x) / 3.0f, (history[0].y + history[1].y + history[2].y) / 3.0f,
                    (history[0].z + history[1].z + history[2].z) / 3.0f, 0.0f);
    const cVector r = Normalised(reference);
    const cVector d = Normalised(cVector(-m.x, -m.y, -m.z, 0.0f));
    f32 dot = r.x * d.x + r.y * d.y + r.z * d.z;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    angle = std::acos(dot);
    // A mean shorter than 0.01 has no usable direction, however steady the samples are.
    return LengthSq(m) < 0.0001f ? false : stable;
}

// Lists sign changes from oldest to newest, each with its history index and 1 for rising or -1 for
// falling. Samples within 0.2 of zero are passed over, so jitter around zero makes no crossings:
// -0.5, 0.1, 0.6 at indexes 2, 1, 0 give one crossing, index 0, rising. True with an empty list
// means there was movement but no crossing.
bool Motion::GetZeroCrossings(EControllerType type, u32 controller, EAxis axis, s32 window, std::vector<ZeroCrossing>& out,
                              bool offsetY) const {
    out.clear();
    const cVector* history = History(type, controller);
    if (history == nullptr || !HasPadData(controller)) {
        return false;
    }
    const s32 n = Window(window);
    // With offsetY, a Y reading of -1 counts as 0, which takes out a steady pull of that size.
    const auto value = [&](s32 j) { return Component(history[j], axis) + (offsetY && axis == eAxisY ? 1.0f : 0.0f); };
    f32 previous = 0.0f;
    bool found = false;
    // The oldest sample of at least 0.2 sets the starting sign; if the window has none, there is
    // nothing to compare and the call fails.
    for (s32 j = n - 1; j >= 0 && !found; --j) {
        if (std::fabs(value(j)) >= 0.2f) {
            previous = value(j);
            found = true;
        }
    }
    if (!found) {
        return false;
    }
    for (s32 j = n - 1; j >= 0; --j) {
        const f32 v = value(j);
        if (std::fabs(v) <= 0.2f) {
            continue;
        }
        if (Sign(v) != Sign(previous)) {
            out.push_back({j, previous < 0.0f && v > 0.0f ? 1 : -1});
        }
        previous = v;
    }
    return true;
}

void Motion::GetProcessedAccData(u32 controller, const cVector* samples, s32 count, cVector* mean, f32* maxSquaredMagnitude) const {
    if (controller >= kControllers || samples == nullptr) {
        return;
    }
    const s32 batch = static_cast<s32>(mData[controller].newDataCount > kHistory ? kHistory : mData[controller].newDataCount);
    // The window covers at least the whole last batch: a count of 2 after a batch of 5 uses 5
    // samples. The caller's array must therefore be as long as the history, not merely as long as
    // count.
    const s32 n = Window(count > batch ? count : batch);
    cVector sum(0.0f, 0.0f, 0.0f, 0.0f);
    f32 largest = 0.0f;
    for (s32 j = n - 1; j >= 0; --j) {
        sum.x += samples[j].x;
        sum.y += samples[j].y;
        sum.z += samples[j].z;
        const f32 squared = LengthSq(samples[j]);
        largest = squared > largest ? squared : largest;
    }
    if (maxSquaredMagnitude != nullptr) {
        *maxSquaredMagnitude = largest;
    }
    if (mean != nullptr) {
        *mean = cVector(sum.x / static_cast<f32>(n), sum.y / static_cast<f32>(n), sum.z / static_cast<f32>(n), 0.0f);
    }
}

// The result is the plain mean, not a unit vector, and stays untouched for a controller out of
// range.
void Motion::GetRemoteDirection(u32 controller, cVector& out, s32 count) const {
    if (controller < kControllers) {
        GetProcessedAccData(controller, mData[controller].remoteHistory, count, &out, nullptr);
    }
}

// Returns the largest squared length in the window, with no root taken: a sample of (0, -2, 0)
// gives 4. Thresholds must be squared too.
f32 Motion::GetRemoteMagnitude(u32 controller, s32 count) const {
    f32 magnitude = 0.0f;
    if (controller < kControllers) {
        GetProcessedAccData(controller, mData[controller].remoteHistory, count, nullptr, &magnitude);
    }
    return magnitude;
}

// Finds, for each axis, the latest trough and peak of a wave and its greatest force, going from
// old to new through gMotion's history. Nothing in the output is cleared at the start, and maxMag
// is only ever raised above what it holds, so the caller must set the start values. On false the
// output is untouched.
bool AnalyseGraph(EControllerType type, u32 controller, const AnalysisInParams& in, AnalysisOutParams& out, bool offsetY) {
    const cVector* history = gMotion.History(type, controller);
    if (history == nullptr || !HasPadData(controller)) {
        return false;
    }
    enum Expect { kNone, kMinimum, kMaximum };
    // The scan starts at trunc(waveEndMax - 1), held inside the history.
    const f32 start = in.waveEndMax - 1.0f;
    // A waveEndMax of 10.7 starts at index 9. Below 1, or for NaN, the start is -1 and no sample
    // is scanned. The range is tested before the cast because converting an out-of-range float is
    // undefined.
    const s32 first = !(start >= 0.0f) ? -1 : (start >= static_cast<f32>(Motion::kHistory) ? static_cast<s32>(Motion::kHistory) - 1 : static_cast<s32>(start));
    for (s32 axis = eAxisX; axis < eNumAxis; ++axis) {
        s32 flat = 0;
        Expect expect = kNone;
        f32 currentMin = 0.0f;
        f32 currentMax = 0.0f;
        for (s32 j = first; j >= 0; --j) {
            const f32 v = Component(history[j], axis) + (offsetY && axis == eAxisY ? 1.0f : 0.0f);
            const f32 m = std::fabs(v);
            flat = m < in.minSuccessForce ? flat + 1 : 0;
            // A long enough quiet stretch ends the wave, and what was found before it is dropped.
            // With a length of 3, the fourth weak sample in a row does this.
            if (flat > in.largeFlatLineTerminationLength) {
                out.lastMinIndex[axis] = 0;
                out.lastMaxIndex[axis] = 0;
                out.maxMag[axis] = 0.0f;
                currentMin = 0.0f;
                currentMax = 0.0f;
                expect = kNone;
            }
            if (m > in.minSuccessForce) {
                // The first strong sample of the opposite sign opens a new half-wave and counts
                // even if an earlier one was stronger; after that only a stronger one moves the
                // index. For 0.9, -0.8, 0.5, 0.4 the peak moves to 0.5, since a maximum was due,
                // and 0.4 leaves it there.
                if (v < currentMin || (expect == kMinimum && v < 0.0f)) {
                    currentMin = v;
                    out.lastMinIndex[axis] = static_cast<u32>(j);
                    expect = kMaximum;
                }
                if (v > currentMax || (expect == kMaximum && v > 0.0f)) {
                    currentMax = v;
                    out.lastMaxIndex[axis] = static_cast<u32>(j);
                    expect = kMinimum;
                }
                if (m > out.maxMag[axis]) {
                    out.maxMag[axis] = m;
                }
            }
        }
    }
    return true;
}

}  // namespace Wii
