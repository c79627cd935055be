#include "Games/Glimsy/GlimsyArbitration.h"

#include "Games/Glimsy/GlimsyGame.h"

void GlimsyArbitration::DecideResult(bool final) {
    if (mDecision.mAcceptableCount != 0) {
        OnResultDecided(true);
    } else if (!final && mDecision.mDebatableCount != 0) {
        // Without the vote a doubtful pick counts as one found picture.
        mDecision.mAcceptableCount = 1;
        OnResultDecided(true);
        mDecision.mAcceptableCount = 0;
    } else {
        OnResultDecided(false);
    }
}

void GlimsyArbitration::OnResultDecided(bool accepted) {
    GlimsyGameStateControllerBase* controller = mpGame != nullptr ? mpGame->mpCurrentStateController : nullptr;
    if (controller == nullptr) {
        return;
    }
    if (accepted) {
        if (mDecision.mPointsAwarded == 0) {
            controller->OnSelectSuccess(mDecision.mPlayerIndex, mDecision.mPicture, mDecision.mAcceptableCount);
            mDecision.mPointsAwarded = mDecision.mAcceptableCount;
        }
        return;
    }
    controller->OnSelectFail(mDecision.mPlayerIndex, mDecision.mPicture);
    if (mpGame->NumActivePlayers() == 1) {
        controller->ActivateTimePenalty();
        mpGame->ScreenShake();
    }
}
