/*
 * Weighs three cell masks against each other, visible, tracked zone and resident, and leaves the
 * answer in one flag for others to read. The checks run from cheap to costly, and an early return
 * keeps whatever answer the flag holds at that point. A request made from outside skips the masks
 * and is used up by the decision it forces.
 */
#include "loading_screen/LoadingScreenModule.h"

#include "Visibility/Visibility.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "streaming/QDZoneManager.h"

namespace {

constexpr float kPatienceSeconds = 1.0f;

}  // namespace

LoadingScreenModule& LoadingScreenModule::It() {
    static LoadingScreenModule module;
    return module;
}

int LoadingScreenModule::Init() {
    mLoadingScreenNeeded = false;
    return MODULE_DONE;
}

int LoadingScreenModule::RenderUpdate(sRenderScene&, const cTime& now) {
    const GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr || flow->GetState() != GAMESTATE_GAME_RUNNING) {
        return MODULE_DONE;
    }
    QDZoneManager& zones = QDZoneManager::It();
    const Visibility::Zone* tracked = zones.GetTrackedZone();
    if (tracked == nullptr) {
        return MODULE_DONE;
    }
    // The returns above leave the previous answer standing and an outside request pending; from
    // here on the answer is rebuilt.
    mLoadingScreenNeeded = false;
    if (mLoadingScreenNeededExternally) {
        mLoadingScreenNeededExternally = false;
        mLoadingScreenNeeded = true;
    }
    if (mLoadingScreenNeeded) {
        ActivateLoadingScreen();
        return MODULE_DONE;
    }
    if (!Visibility::CVisibilityCull::bcullenable) {
        return MODULE_DONE;
    }
    const Visibility::CellMask& visible = Visibility::CVisibilityCull::mvisiblecells;
    const Visibility::CellMask zoneCells = Visibility::VisibilityModule::msSingleton.ToCellMask(tracked);
    bool seesZone = false;
    for (int i = 0; i < 2; ++i) {
        seesZone |= (visible.v[i] & zoneCells.v[i]) != 0;
    }
    if (!seesZone) {
        return MODULE_DONE;
    }
    // Walking every slot's cells costs a pass per frame: only done once the zone is in view.
    const Visibility::CellMask resident = zones.GetResidentCells();
    bool missing = false;
    for (int i = 0; i < 2; ++i) {
        // A visible cell without a resident bit is missing: visible 0110 with resident 0010 leaves
        // 0100.
        missing |= (visible.v[i] & ~resident.v[i]) != 0;
    }
    if (!missing) {
        // Each frame with nothing missing restarts the clock, so the wait below counts from the
        // last such frame.
        mProblemStarTime = now;
        mLoadingScreenNeeded = false;
        return MODULE_DONE;
    }
    const float waited =
        static_cast<float>(now.mTicks - mProblemStarTime.mTicks) / static_cast<float>(cTime::kTicksPerSecond);
    if (waited > kPatienceSeconds) {
        ActivateLoadingScreen();
    }
    return MODULE_DONE;
}
