#pragma once
// One controller's input as the reaction toy reads it: a stick direction with a short history of
// distinct directions, the D-pad direction, and seven "pressed this frame" button flags. Updated once
// per logic step by the owning player. Main thread only.
#include <deque>

#include "game_timer/GameTimer.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class cVector;

class VimboInputAbstraction {
public:
    enum Direction : s32 { eDirNone = 0, eDirUp = 1, eDirDown = 2, eDirLeft = 3, eDirRight = 4, eDirCount = 5 };

    struct HistoryElement {
        Direction stickPos = eDirNone;
        bool matched = false;
    };

    static constexpr u32 kButtonActions = 7;
    static constexpr u32 kHistoryLength = 9;
    static constexpr u32 kRefreshMs = 300;

    void Init(s32 controllerIndex);
    void Update(const sQuorvaneGameInput& input);
    void UpdateButtonActions(sQuorvaneGameInput input);
    // Index 0 survives while the Vimbo button is forced.
    void ClearButtonActions();
    void ClearHistory();
    // True when the direction was new and went to the front; the oldest of ten is dropped.
    static bool AddToHistory(std::deque<HistoryElement>& history, Direction direction);
    // Deflections of 0.8 or less are no direction; +y reads as down.
    static Direction RawToAbstract(const cVector& v);
    // Marks the count newest history entries as matched.
    void AcknowledgeGesture(s32 count);
    // The rotation is not used.
    void UpdateActivator(float rotation);
    bool GetFakeGesture(s32& type) const;
    void ResetFakeGesture() {
        mFakeGesture = false;
        mFakeGestureType = -1;
    }
    bool GetButtonVimbo() const { return mButtonActions[0]; }
    bool GetButtonSelectComponent() const { return mButtonActions[6]; }
    s32 GetControllerIndex() const { return mAssociatedControllerIndex; }
    static void GetVectorFromDirection(Direction direction, cVector& out);

    std::deque<HistoryElement> mRightStickHistory;  // newest first
    Direction mLeftStick = eDirNone;
    Direction mLeftStickUnmolested = eDirNone;
    bool mButtonActions[kButtonActions] = {};
    s32 mAssociatedControllerIndex = -1;
    bool mLeftStickSelected = false;
    bool mFakeGesture = false;
    s32 mFakeGestureType = -1;
    bool mAllowGuestures = true;
    bool mForcingLeftStick = false;
    Direction mForcedLeftStick = eDirNone;
    bool mForcingVimbo = false;
    GameTimer mInputRefreshTimer;
};
