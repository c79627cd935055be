/*
 * Turns the raw accelerometer samples of four pads into smoothed motion values for both hands.
 * WiiMotion::SimUpdate calls UpdateController for each pad, which copies the new ring buffer
 * samples to the front of the histories and then calls UpdateMagnitude and CalculateVelocity. That
 * order matters: the magnitude is measured while the new entries still contain gravity, which
 * CalculateVelocity then subtracts from them in place. Gravity estimates and velocities carry over
 * from step to step, and Init sets them to zero.
 */
#include "Wii_Motion/WiiMotion.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Revolution/PlatformPadManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/agent_manager/AgentManager.h"
#include "qd_maths/maths_extension.h"

WiiMotion gWiiMotion;

namespace {

constexpr f32 kRawToUnit = 1.0f / 512.0f;

f32 Clamp(f32 v, f32 lo, f32 hi) { return std::min(std::max(v, lo), hi); }

// The result is a squared length, so a sample of length 0.7 counts as 0.49. The window must not
// exceed the array behind history, and a window of zero gives 0.
f32 LargestSquaredLength(const cVector* history, u32 window) {
    f32 largest = 0.0f;
    for (u32 i = 0; i < window; ++i) {
        largest = std::max(largest, history[i].SquaredLength());
    }
    return largest;
}

// A velocity scaled by the hand's magnitude (limited to -0.5 .. 0.5), then limited to -1 .. 1.
void ScaleVelocity(cVector& velocity, f32 magnitude) {
    // The magnitude is never negative, so the factor lies between 0 and 0.5 and at least halves
    // the velocity on each call. A velocity of 1.2 with a magnitude of 0.8 becomes 0.6. This keeps
    // the running sum in CalculateVelocity bounded.
    const f32 scale = Clamp(magnitude, -0.5f, 0.5f);
    velocity.x = Clamp(velocity.x * scale, -1.0f, 1.0f);
    velocity.y = Clamp(velocity.y * scale, -1.0f, 1.0f);
    velocity.z = Clamp(velocity.z * scale, -1.0f, 1.0f);
}

cVector PadFrom(const cVector& velocity) {
    return cVector(Clamp(-velocity.x, -1.0f, 1.0f), Clamp(-velocity.y, -1.0f, 1.0f), Clamp(-velocity.z, -1.0f, 1.0f),
                   0.0f);
}

}  // namespace

void cWiiMotionController::Init() {
    const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
    mWiimotePad = mWiimoteVelocity = mNunchuckPad = mNunchuckVelocity = zero;
    mDampedValue = mDampedValueOld = mDampedNunchukValue = zero;
    mRemoteNonDampedGravity = mRemoteResponsiveGravity = zero;
    mCurrentMagnitude = 0.0f;
    mCurrentNunchuckMagnitude = 0.0f;
    mNewDataCount = 0;
    mLastDataBufferIndex = 0;
    ClearHistory();
}

void cWiiMotionController::ClearHistory() {
    const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
    std::fill(std::begin(mWandHistory), std::end(mWandHistory), zero);
    std::fill(std::begin(mWandHistoryUndamped), std::end(mWandHistoryUndamped), zero);
    std::fill(std::begin(mNunChuckHistory), std::end(mNunChuckHistory), zero);
}

void cWiiMotionController::UpdateController(s32 pad) {
    s32 count = 0;
    s32 start = 0;
    const void* buffer = PlatformPadManager::GetAutoBufferData(pad, count, start);
    if (buffer == nullptr || PlatformPadManager::GetPadType(pad) != 1 || count < 0 || start < 0) {
        ClearHistory();
        return;
    }
    const auto* samples = static_cast<const WPADFSStatus*>(buffer);
    const u32 available = static_cast<u32>(count);
    const u32 first = static_cast<u32>(start);

    if (mLastDataBufferIndex < first) {
        mNewDataCount = first - mLastDataBufferIndex;
    } else {
        // With 16 samples, a last index of 14 and a new start of 3, the count is 3 + (16 - 14) =
        // 5: entries 14, 15, 0, 1 and 2. The inner test stops the unsigned subtraction from
        // wrapping when the buffer is shorter than the last index.
        mNewDataCount = first + (available > mLastDataBufferIndex ? available - mLastDataBufferIndex : 0);
    }
    // A step never brings more samples than the buffer holds or the history keeps.
    mNewDataCount = std::min({mNewDataCount, available, kHistorySize});

    const u32 n = mNewDataCount;
    // Runs from the oldest entry down so that no entry is overwritten before it has been moved.
    // With n = 5, entry 49 takes entry 44 and entry 5 takes entry 0, which leaves 0 to 4 free for
    // the new samples.
    for (u32 i = kHistorySize; i-- > n;) {
        mWandHistory[i] = mWandHistory[i - n];
        mWandHistoryUndamped[i] = mWandHistoryUndamped[i - n];
        mNunChuckHistory[i] = mNunChuckHistory[i - n];
    }
    for (u32 k = 0; k < n; ++k) {
        // An empty buffer has already limited n to zero, so this modulo never sees a zero divisor.
        const WPADFSStatus& s = samples[(mLastDataBufferIndex + k) % available];
        // Raw Z goes into y and raw Y into z, and the nunchuk sample below uses the same swap.
        const cVector wand(static_cast<f32>(s.accX) * kRawToUnit, static_cast<f32>(s.accZ) * kRawToUnit,
                           static_cast<f32>(s.accY) * kRawToUnit, 0.0f);
        mWandHistory[k] = wand;
        mWandHistoryUndamped[k] = wand;
        mNunChuckHistory[k] = cVector(static_cast<f32>(s.fsAccX) * kRawToUnit, static_cast<f32>(s.fsAccZ) * kRawToUnit,
                                      static_cast<f32>(s.fsAccY) * kRawToUnit, 0.0f);
    }
    mLastDataBufferIndex = first;
    UpdateMagnitude();
    CalculateVelocity();
}

void cWiiMotionController::UpdateMagnitude() {
    const u32 window = std::min(std::max(cDataLengthToAnalyse, mNewDataCount), kHistorySize);
    mCurrentMagnitude = LargestSquaredLength(mWandHistory, window);
    mCurrentNunchuckMagnitude = LargestSquaredLength(mNunChuckHistory, window);
}

void cWiiMotionController::CalculateVelocity() {
    const u32 n = std::min(mNewDataCount, kHistorySize);
    // Without new samples the velocities, pads and gravity estimates keep their values.
    if (n == 0) {
        return;
    }
    // The threshold applies to a squared length, so 0.5 means a length of about 0.71. Above it the
    // gravity estimate takes only 0.5% of each sample, so strong movement hardly shifts it; below
    // it the share is 5%, which covers half the distance to a steady value in about 14 samples.
    const f32 d = mCurrentMagnitude > WII_MOTION_GRAVITY_DAMP_THRESHOLD ? WII_MOTION_GRAVITY_DAMP_HIGH
                                                                         : WII_MOTION_GRAVITY_DAMP_LOW;
    const f32 dn = mCurrentNunchuckMagnitude > WII_MOTION_GRAVITY_DAMP_THRESHOLD ? WII_MOTION_GRAVITY_DAMP_HIGH
                                                                                 : WII_MOTION_GRAVITY_DAMP_LOW;
    mDampedValueOld = mDampedValue;
    // Has to be read before the loop, which removes gravity from this entry.
    mRemoteNonDampedGravity = mWandHistory[n - 1];
    for (u32 k = 0; k < n; ++k) {
        cVector& s = mWandHistory[k];
        cVector& nun = mNunChuckHistory[k];
        mDampedValue = mDampedValue * (1.0f - d) + s * d;
        mDampedNunchukValue = mDampedNunchukValue * (1.0f - dn) + nun * dn;
        const cVector shrunk = mRemoteResponsiveGravity * (1.0f - WII_MOTION_GRAVITY_RESPONSIVE_DAMP);
        Slerp(shrunk, s, WII_MOTION_GRAVITY_RESPONSIVE_SLERP, mRemoteResponsiveGravity);
        // Both gravity estimates above need the full sample, so the subtraction comes after them.
        // It changes the history entry itself through the reference.
        s = s - mDampedValue * WII_MOTION_GRAVITY_REMOVE;
        nun = nun - mDampedNunchukValue * WII_MOTION_GRAVITY_REMOVE;
        mWiimoteVelocity = mWiimoteVelocity + s;
        mNunchuckVelocity = mNunchuckVelocity + nun;
    }
    ScaleVelocity(mWiimoteVelocity, mCurrentMagnitude);
    ScaleVelocity(mNunchuckVelocity, mCurrentNunchuckMagnitude);
    mWiimotePad = PadFrom(mWiimoteVelocity);
    mNunchuckPad = PadFrom(mNunchuckVelocity);
}

void cWiiMotionController::DrawDebugInfo() const {
    char line[256];
    std::snprintf(line, sizeof(line), "Wand (%.3f %.3f %.3f) Nunchuk (%.3f %.3f %.3f) Mag %.3f %.3f", mWiimotePad.x,
                  mWiimotePad.y, mWiimotePad.z, mNunchuckPad.x, mNunchuckPad.y, mNunchuckPad.z, mCurrentMagnitude,
                  mCurrentNunchuckMagnitude);
    (void)line;
}

void cWiiMotionController::DebugSpellRecognised(u32 start, u32 count, s32 kind) {
    f32 marker;
    if (kind == 7 || kind == -1) {
        marker = 1.0f;
    } else if (kind >= 0 || kind == -2) {
        marker = -1.0f;
    } else {
        marker = -2.0f;
    }
    for (u32 i = start; i < start + count && i < kHistorySize; ++i) {
        // Kinds of zero and above mark the remote's history and overwrite older marks. Negative
        // kinds mark the nunchuk's history, and only where w is still about zero, so the first
        // mark stays.
        if (kind >= 0) {
            mWandHistory[i].w = marker;
        } else if (mNunChuckHistory[i].w > -0.01f && mNunChuckHistory[i].w < 0.01f) {
            mNunChuckHistory[i].w = marker;
        }
    }
}

int WiiMotion::Init() {
    for (cWiiMotionController& control : m_Control) {
        control.Init();
    }
    mInitialised = true;
    return MODULE_DONE;
}

int WiiMotion::SimUpdate(const cTime& time) {
    (void)time;
    for (s32 pad = 0; pad < kPads; ++pad) {
        m_Control[pad].UpdateController(pad);
    }
    return MODULE_DONE;
}

cWiiMotionController& WiiMotion::GetControl(s32 pad) { return m_Control[pad >= 0 && pad < kPads ? pad : 0]; }

cWiiMotionController& WiiMotion::GetControl(const Hybrid* entity) {
    const auto* agent = static_cast<const PluginAgent*>(gHybridManager.GetpPlugin(entity, PluginAgent::kKind));
    const s32 pad = agent != nullptr ? agent->m_AgentInterface.m_JoypadId : 0;
    return GetControl(pad);
}
