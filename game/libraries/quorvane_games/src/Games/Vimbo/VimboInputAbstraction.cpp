/*
 * Turns raw controller records into abstract directions and per-frame button flags. Update files
 * changes of the right stick in the history and stores the D-pad or forced direction in
 * mLeftStickUnmolested. UpdateActivator later copies that value to mLeftStick, so it has to run
 * after Update to see the current step.
 */
#include "Games/Vimbo/VimboInputAbstraction.h"

#include <cmath>

#include "Maths/cVector.h"

namespace {

// Which game input each button flag reads, as slots of the shell's mapping table. Flags 3 and 4 both
// read the left trigger.
constexpr u32 kButtonActionSlots[VimboInputAbstraction::kButtonActions] = {10, 11, 1, 0, 0, 2, 10};

}  // namespace

void VimboInputAbstraction::Init(s32 controllerIndex) {
    ClearHistory();
    mLeftStick = eDirNone;
    mAssociatedControllerIndex = controllerIndex;
    mLeftStickSelected = false;
    mAllowGuestures = true;
}

void VimboInputAbstraction::Update(const sQuorvaneGameInput& input) {
    mInputRefreshTimer.Update();
    const Direction stick = RawToAbstract(cVector(input.RightStickX, input.RightStickY, 0.0f, 0.0f));
    // A held direction adds nothing, so the timer runs on from the last change. Letting the stick
    // return to the centre is a change too, because eDirNone is stored like a direction.
    if (AddToHistory(mRightStickHistory, stick)) {
        mInputRefreshTimer.CountDownMs(kRefreshMs);
    }
    // The order sets the priority: a forced direction beats the D-pad, and with left and up held
    // together left wins.
    if (mForcedLeftStick != eDirNone) {
        mLeftStickUnmolested = mForcedLeftStick;
    } else if (input.aButtons[eDPadLeft].State()) {
        mLeftStickUnmolested = eDirLeft;
    } else if (input.aButtons[eDPadRight].State()) {
        mLeftStickUnmolested = eDirRight;
    } else if (input.aButtons[eDPadUp].State()) {
        mLeftStickUnmolested = eDirUp;
    } else if (input.aButtons[eDPadDown].State()) {
        mLeftStickUnmolested = eDirDown;
    } else {
        mLeftStickUnmolested = eDirNone;
    }
    UpdateButtonActions(input);
}

void VimboInputAbstraction::UpdateButtonActions(sQuorvaneGameInput input) {
    for (u32 i = 0; i < kButtonActions; ++i) {
        // Two lookups: flag 5 gives slot 2, and aInputMappings[2] gives the button to read. Flags
        // 0 and 6 share slot 10, so one press sets both.
        mButtonActions[i] = input.aButtons[aInputMappings[kButtonActionSlots[i]]].Pressed();
    }
}

void VimboInputAbstraction::ClearButtonActions() {
    for (u32 i = 1; i < kButtonActions; ++i) {
        mButtonActions[i] = false;
    }
    if (!mForcingVimbo) {
        mButtonActions[0] = false;
    }
}

void VimboInputAbstraction::ClearHistory() {
    mRightStickHistory.clear();
    mInputRefreshTimer.CountDownMs(kRefreshMs);
    ResetFakeGesture();
    mForcingVimbo = false;
}

bool VimboInputAbstraction::AddToHistory(std::deque<HistoryElement>& history, Direction direction) {
    bool added = false;
    // Only the newest entry is compared, so left, centre, left makes three entries.
    if (history.empty() || history.front().stickPos != direction) {
        history.push_front({direction, false});
        added = true;
    }
    if (history.size() > kHistoryLength) {
        history.pop_back();
    }
    return added;
}

VimboInputAbstraction::Direction VimboInputAbstraction::RawToAbstract(const cVector& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The length decides, not the single axes: (0.5, 0.6) has length 0.78 and is no direction,
    // while (0.6, 0.6) has 0.85 and counts.
    if (length <= 0.8f) {
        return eDirNone;
    }
    // Measured from +y towards +x. Every bound is a whole number of eighth turns, so an input exactly on
    // a bound lands on the same side however the sum below rounds.
    constexpr double kEighth = 3.14159265358979323846 / 4.0;
    // Passing x before y puts zero at +y. In eighth turns, (0, 1) gives 0 and down, (1, 0) gives 2
    // and right, (0, -1) gives 4 and up, and (-1, 0) gives -2, which the loop turns into 6 and
    // left.
    double a = std::atan2(static_cast<double>(v.x), static_cast<double>(v.y));
    while (a < 0.0) {
        a += 8.0 * kEighth;
    }
    if (a < kEighth) {
        return eDirDown;
    }
    if (a < 3.0 * kEighth) {
        return eDirRight;
    }
    if (a < 5.0 * kEighth) {
        return eDirUp;
    }
    if (a < 7.0 * kEighth) {
        return eDirLeft;
    }
    // The down sector straddles zero; this is its other half, from seven eighths up to the full
    // turn.
    return eDirDown;
}

void VimboInputAbstraction::AcknowledgeGesture(s32 count) {
    for (s32 i = 0; i < count && static_cast<size_t>(i) < mRightStickHistory.size(); ++i) {
        mRightStickHistory[static_cast<size_t>(i)].matched = true;
    }
}

void VimboInputAbstraction::UpdateActivator(float) {
    mLeftStick = mLeftStickUnmolested;
    mLeftStickSelected = true;
}

bool VimboInputAbstraction::GetFakeGesture(s32& type) const {
    if (!mFakeGesture) {
        return false;
    }
    type = mFakeGestureType;
    return true;
}

// Up is +y here, the reverse of RawToAbstract: the vector made for eDirUp would be read back there
// as eDirDown.
void VimboInputAbstraction::GetVectorFromDirection(Direction direction, cVector& out) {
    switch (direction) {
        case eDirLeft: out = cVector(-1.0f, 0.0f, 0.0f, 0.0f); break;
        case eDirRight: out = cVector(1.0f, 0.0f, 0.0f, 0.0f); break;
        case eDirUp: out = cVector(0.0f, 1.0f, 0.0f, 0.0f); break;
        case eDirDown: out = cVector(0.0f, -1.0f, 0.0f, 0.0f); break;
        default: out = cVector(0.0f, 0.0f, 0.0f, 0.0f); break;
    }
}
