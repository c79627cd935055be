/*
 * Finds the podium's entities by numbered names and sets up one column at a time. Init binds the
 * references and hides the golden pieces, steps and markers; SetupPodium, which needs those
 * references, then shows a column's step and place marker and gives back the spot to stand on.
 * DeInit hides the steps and lets the references go.
 */
#include "Games/GameShow/GameShowPodium.h"

#include <cstdio>

#include "hybrid_system/Hybrid.h"

using namespace GameShowCommon;

namespace {

// A format with a single number leaves b unused, which snprintf allows.
void Bind(HybridRef& ref, const char* format, int a, int b = 0) {
    char name[64];
    std::snprintf(name, sizeof name, format, a, b);
    ref.Register(name);
}

// The markers' names repeat "Placing" after their base: "PodiumFinishingPlacePlacing1Step1".
void BindMarker(HybridRef& ref, const char* base, int place, int column) {
    char name[64];
    std::snprintf(name, sizeof name, "%sPlacing%dStep%d", base, place, column);
    ref.Register(name);
}

void SwitchOff(const HybridRef& ref) {
    if (Hybrid* entity = ref.GetpHybrid()) {
        entity->SetOff(1);
    }
}

}  // namespace

void GameShowPodium::Init() {
    for (s32 k = 0; k < kNumGoldenPieces; ++k) {
        Bind(mGoldenKrumplePieceHybridRef[k], "GoldenKrumplePiece%d", k + 1);
        SwitchOff(mGoldenKrumplePieceHybridRef[k]);
    }
    for (s32 i = 0; i < kNumSteps; ++i) {
        Bind(mPodiumStepLocatorHybridRef[i], "PodiumLocatorPos%d", i + 1);
        for (s32 j = 0; j < kNumColumns; ++j) {
            // The first number is the step and the second the column: mPodiumHybridRef[0][2] is
            // bound to "Podium1Step3".
            Bind(mPodiumHybridRef[i][j], "Podium%dStep%d", i + 1, j + 1);
            SwitchOff(mPodiumHybridRef[i][j]);
        }
    }
    for (s32 j = 0; j < kNumColumns; ++j) {
        Bind(mPodiumPositionHybridRef[j], "PodiumPosition%d", j + 1);
        Bind(mPodiumStepBaseLocatorHybridRef[j], "PodiumStepBaseLocatorPos%d", j + 1);
    }
    // Runs after the loop that binds the base locators, because each marker is moved to the
    // locator of its column.
    for (s32 p = 0; p < ePP_NumPlayerPositions; ++p) {
        for (s32 j = 0; j < kNumColumns; ++j) {
            HybridRef& marker = mPodiumFinishingPlacementHybridRef[p][j];
            BindMarker(marker, "PodiumFinishingPlace", p + 1, j + 1);
            SwitchOff(marker);
            const Hybrid* foot = mPodiumStepBaseLocatorHybridRef[j].GetpHybrid();
            if (Hybrid* entity = marker.GetpHybrid(); entity != nullptr && foot != nullptr) {
                entity->mPosition.SetAxisW(foot->mPosition.GetAxisW());
            }
        }
    }
}

// Builds out from two entities: x and z from the column's placement, y from the step's locator. A
// placement at (10, 0, 5) and a locator at height 6 give (10, 6, 5). An index out of range gives
// the origin and shows nothing; a missing entity loses only its own part.
void GameShowPodium::SetupPodium(s32 column, ePlayerPosition position, s32 step, cVector& out) {
    out = cVector(0.0f, 0.0f, 0.0f);
    if (column < 0 || column >= kNumColumns || step < 0 || step >= kNumSteps || position < 0 ||
        position >= ePP_NumPlayerPositions) {
        return;
    }
    const Hybrid* placement = mPodiumPositionHybridRef[column].GetpHybrid();
    if (Hybrid* stepEntity = mPodiumHybridRef[step][column].GetpHybrid()) {
        stepEntity->SetOff(0);
        if (placement != nullptr) {
            stepEntity->mPosition = placement->mPosition;
        }
    }
    if (placement != nullptr) {
        out = placement->mPosition.GetAxisW();
    }
    if (const Hybrid* height = mPodiumStepLocatorHybridRef[step].GetpHybrid()) {
        out.y = height->mPosition.GetAxisW().y;
    }
    if (Hybrid* marker = mPodiumFinishingPlacementHybridRef[position][column].GetpHybrid()) {
        marker->SetOff(0);
        if (const Hybrid* foot = mPodiumStepBaseLocatorHybridRef[column].GetpHybrid()) {
            marker->mPosition = foot->mPosition;
        }
    }
}

void GameShowPodium::HidePodium() {
    for (auto& steps : mPodiumHybridRef) {
        for (HybridRef& step : steps) {
            SwitchOff(step);
        }
    }
}

void GameShowPodium::DeInit() {
    // Comes first because the steps are switched off through references that are released below.
    HidePodium();
    for (HybridRef& ref : mGoldenKrumplePieceHybridRef) {
        ref.UnRegister();
    }
    for (s32 i = 0; i < kNumSteps; ++i) {
        mPodiumStepLocatorHybridRef[i].UnRegister();
        for (HybridRef& ref : mPodiumHybridRef[i]) {
            ref.UnRegister();
        }
    }
    for (s32 j = 0; j < kNumColumns; ++j) {
        mPodiumPositionHybridRef[j].UnRegister();
        mPodiumStepBaseLocatorHybridRef[j].UnRegister();
    }
    for (auto& markers : mPodiumFinishingPlacementHybridRef) {
        for (HybridRef& ref : markers) {
            ref.UnRegister();
        }
    }
}
