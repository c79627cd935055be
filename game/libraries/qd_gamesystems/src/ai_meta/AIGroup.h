#pragma once
// The record of one group of characters that move together. Ten are built at start-up; nothing in the
// program fills them yet.
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"

class AIGroup {
public:
    static constexpr s32 kMaxMembers = 10;
    static constexpr s32 kNumGroups = 10;

    cTime mNotScaredWandInTime = cTime(0);
    cTime mNotScaredWandOutTime = cTime(0);
    s32 mGroupIndex = -1;
    u32 mGroupHash = 0;
    HybridRef mMembers[kMaxMembers];  // unbound; the destructor unbinds them
    s32 mMemberCount = 0;
    s32 mTargetCount = 0;
    cVector mTargetPoint{0.0f, 0.0f, 0.0f, 0.0f};
    cVector mTargetDir{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mDist = 0.0f;
    f32 mMinDist = 0.0f;
    f32 mMaxDist = 0.0f;
    bool mLeaderArrived = false;
    bool mExtremeLeaderTurningSpeed = false;
    bool mInCombat = false;
    bool mBullyingSingle = false;
};

// The program's groups, built on first use.
AIGroup* GetAIGroups();
