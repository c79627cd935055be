#pragma once
// The winners' podium: per column a placement, a step of each height and a place marker for each
// finishing place at the column's foot, four standing heights, and twelve golden mascot pieces. All
// hidden until the finished show sets it up. Missing entities are skipped. Main thread only.
#include "Games/GameShow/GameShowCommon.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"

class GameShowPodium {
public:
    static constexpr s32 kNumGoldenPieces = 12;
    static constexpr s32 kNumColumns = 4;
    static constexpr s32 kNumSteps = 4;

    void Init();
    void DeInit();
    // Shows step [step][column] at the column's placement and the place marker at the column's foot;
    // out is where the player stands: the column's position (zero without it) at the step's standing
    // height (kept without the step's locator).
    void SetupPodium(s32 column, GameShowCommon::ePlayerPosition position, s32 step, cVector& out);
    void HidePodium();

    HybridRef mGoldenKrumplePieceHybridRef[kNumGoldenPieces];
    HybridRef mPodiumHybridRef[kNumSteps][kNumColumns];
    HybridRef mPodiumPositionHybridRef[kNumColumns];
    HybridRef mPodiumStepLocatorHybridRef[kNumSteps];
    HybridRef mPodiumStepBaseLocatorHybridRef[kNumColumns];
    HybridRef mPodiumFinishingPlacementHybridRef[GameShowCommon::ePP_NumPlayerPositions][kNumColumns];
};
