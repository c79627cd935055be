/*
 * Turns a prop about its rest placement, either by a fixed step per update or as a clock hand.
 * Init and SetPositionAndReset store the rest matrix and go through Restart, which reads the clock
 * for a hand and places the prop at once. After that SimUpdate advances the hand's time and
 * rebuilds the placement from the total angle.
 */
#include "hybrids/Quorvane/HybridRotatingEntity.h"

#include "modules/System/System.h"
#include "hybrids/HybridKind.h"

namespace {

constexpr f32 kTwoPi = 6.28318530718f;

}  // namespace

// Without a seed the speed and type keep their present values. Type values other than 1 and 2
// behave like NORMAL, since IsHand tests for just those two.
void cHybridRotatingEntity::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedRotatingEntity*>(seed);
        mRotationSpeed = cVector(own->mRotationSpeed[0], own->mRotationSpeed[1], own->mRotationSpeed[2],
                                 own->mRotationSpeed[3]);
        mRotEntType = static_cast<ERotEntType>(static_cast<u32>(own->mType));
    }
    mRotation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    // Must come before Restart, which overwrites mPosition with a matrix built from this one.
    mInitialMatrix = mPosition;
    Restart();
}

void cHybridRotatingEntity::SimUpdate(const cTime& now) {
    UpdateInternalTime(now);
    SetNewRotation();
}

void cHybridRotatingEntity::SetPositionAndReset(const cMatrix& m) {
    mPosition = m;
    mRotation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mInitialMatrix = m;
    Restart();
}

// The time comes first because a hand's angle is worked out from mTime and mWrapTime. A NORMAL
// prop takes its first step here already.
void cHybridRotatingEntity::Restart() {
    SetInitialTime();
    SetNewRotation();
}

void cHybridRotatingEntity::SetInitialTime() {
    if (!IsHand()) {
        return;
    }
    const Morwel::System::ETime clock = Morwel::System::GetTime(true);
    s32 ms = 0;
    if (mRotEntType == MINUTE_HAND) {
        mWrapTime = kMinuteHandWrapMs;
    } else {
        mWrapTime = kHourHandWrapMs;
        ms = clock.Hour * 3600000;
    }
    ms += clock.Minute * 60000 + clock.Second * 1000 + clock.Milliseconds;
    // One subtraction is enough: at 15:20 the hour hand has 55200000 ms, less 43200000 leaves
    // 12000000, or 3 h 20 min into its turn.
    if (ms > mWrapTime) {
        ms -= mWrapTime;
    }
    mTime = cTime(ms * cTime::kTicksPerMillisecond);
    mLastFrameTime = cTime(0);
    // The hands keep time with the front-end clock.
    mTimeline = 1;
}

void cHybridRotatingEntity::UpdateInternalTime(const cTime& now) {
    if (!IsHand()) {
        return;
    }
    // Zero means no update has come since the restart; that first update only records its time, as
    // there is no earlier one to measure from.
    if (mLastFrameTime.Milliseconds() != 0) {
        mTime += now - mLastFrameTime;
        if (mTime.Milliseconds() > mWrapTime) {
            mTime = cTime((mTime.Milliseconds() - mWrapTime) * cTime::kTicksPerMillisecond);
        }
    }
    mLastFrameTime = now;
}

void cHybridRotatingEntity::SetNewRotation() {
    if (IsHand()) {
        // A minute hand at 900000 of 3600000 ms gives 0.25, a quarter turn.
        const f32 turn = mWrapTime != 0 ? static_cast<f32>(mTime.Milliseconds()) / static_cast<f32>(mWrapTime) : 0.0f;
        mRotation = cVector(kTwoPi * turn, 0.0f, 0.0f, 0.0f);
    } else {
        // Per update, whatever the time between updates; each angle wraps once past a full turn.
        f32* angles[] = {&mRotation.x, &mRotation.y, &mRotation.z};
        const f32 speeds[] = {mRotationSpeed.x, mRotationSpeed.y, mRotationSpeed.z};
        for (u32 i = 0; i < 3; ++i) {
            *angles[i] += speeds[i];
            if (*angles[i] > kTwoPi) {
                *angles[i] -= kTwoPi;
            }
        }
    }
    // Building from the rest matrix each time keeps rounding errors from piling up in mPosition.
    // The W axis is put back so that the prop turns in place.
    cMatrix rotation;
    rotation.BuildRotate(mRotation);
    mPosition.Mul(rotation, mInitialMatrix);
    mPosition.SetAxisW(mInitialMatrix.GetAxisW());
}

namespace {

constinit auto gHybridRotatingEntityOffsetEntries = HybridPluginTable<1>({
    {offsetof(cHybridRotatingEntity, mRender), ePLUGIN_RENDER},
});

// RotationSpeed takes 16 bytes, four floats, of which the fourth is not used for turning.
constexpr HybridAttributeEntry gHybridRotatingEntityMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {16, 0, offsetof(HybridSeedRotatingEntity, mRotationSpeed), 1, "RotationSpeed"},
    {4, 0, offsetof(HybridSeedRotatingEntity, mType), 2, "Type"},
    {},
};
constexpr HybridAttributeTable gHybridRotatingEntityAttributeTable(gHybridRotatingEntityMetaTags);

}  // namespace

constinit HybridInfo gHybridRotatingEntityInfo("HybridRotatingEntity", HybridConstruct<cHybridRotatingEntity>,
                                               gHybridRotatingEntityOffsetEntries.data(),
                                               &cHybridRotatingEntity::mBaseID, sizeof(cHybridRotatingEntity),
                                               sizeof(HybridSeedRotatingEntity), &gHybridRotatingEntityAttributeTable,
                                               nullptr);
