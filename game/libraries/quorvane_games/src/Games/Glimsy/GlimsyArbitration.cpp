/*
 * Decides whether a pick counts, by vote where it is doubtful. DecideResult either reports to the
 * state controller at once or starts a dispute, which runs through ArbitrateState and
 * ShowResultState to Conclude. Conclude calls DecideResult again with final set, then clears the
 * decision and leaves the dispute. mDecision carries the pick, its counts, the points already
 * given and the votes through all these steps, so it must stay intact until Conclude has reported.
 */
#include "Games/Glimsy/GlimsyArbitration.h"

#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/GlimsyFeInterface.h"
#include "Games/Glimsy/GlimsyGame.h"
#include "QuorvaneGameOptions.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

constexpr u32 kSelectMapping = 10;

bool Stopped(const GameTimer& timer) { return timer.m_State == GameTimer::STATE_STOPPED; }

cFeGlimsyHud_Base* Hud() { return GlimsyFeInterface::ms_pHudScreen; }

// Without a generator the toss counts as lost, so a doubtful pick is turned down.
bool CoinToss() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr && random->Rand(0, 2) == 1;
}

}  // namespace

// Gives 0 without a game, which keeps the loops over players from touching a null mpGame.
u32 GlimsyArbitration::NumPlayers() const { return mpGame != nullptr ? mpGame->NumSeats() : 0; }

void GlimsyArbitration::Reset() {
    // The pick under dispute must survive a reset, because the vote and Conclude still read it.
    if (!IsDisputing()) {
        mDecision = Decision();
    }
}

void GlimsyArbitration::ChangeState(State* state) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(*this);
    }
    // The new state is current before its Enter runs. The states are members of this object, so
    // changing them frees nothing, and null ends the dispute.
    mCurrentState = state;
    if (state != nullptr) {
        state->Enter(*this);
    }
}

void GlimsyArbitration::Update() {
    if (!IsDisputing()) {
        return;
    }
    // Votes are read before the state updates, so a press in the very update that ends the
    // countdown still counts.
    for (u32 p = 0; p < NumPlayers(); ++p) {
        if (mpGame->mPlayers[p].m_Input.aButtons[aInputMappings[kSelectMapping]].Pressed()) {
            Dispute(p);
        }
    }
    if (mCurrentState != nullptr) {
        mCurrentState->Update(*this);
    }
}

bool GlimsyArbitration::IsEligible() const {
    if (mpGame == nullptr || mpGame->mpOptions == nullptr || !mpGame->mpOptions->arbitration) {
        return false;
    }
    return mpGame->mCurrentCardType == GlimsyCard::ePersonal || mpGame->mCurrentCardType == GlimsyCard::eOutbid;
}

u32 GlimsyArbitration::GetNumDisputes() const {
    u32 n = 0;
    for (u32 p = 0; p < NumPlayers() && p < 4; ++p) {
        n += mDecision.mDisputed[p] ? 1 : 0;
    }
    return n;
}

// Acceptable pictures win at once. A pick fails if disputes are not allowed here, if nothing about
// it is debatable, or if final is set, which stops a lost vote from starting another.
void GlimsyArbitration::DecideResult(bool final) {
    if (mDecision.mAcceptableCount != 0) {
        OnResultDecided(true);
        return;
    }
    if (!IsEligible() || final || mDecision.mDebatableCount == 0) {
        OnResultDecided(false);
        return;
    }
    // With one player or a shared pad there is nobody to vote, so chance decides.
    if (NumPlayers() == 1 || mpGame->IsPassThePad()) {
        AutoArbitrate();
        return;
    }
    // Counts what the player would have if the doubtful pictures were accepted: 3 found and 1
    // debatable make 4, which calls a vote when 4 are needed but not when 5 are. An invalid player
    // index gives 0 and no vote.
    const u32 reach = mDecision.mPlayerIndex < GlimsyGame::kSeats
                          ? mpGame->mPlayers[mDecision.mPlayerIndex].mPicturesFound + mDecision.mDebatableCount
                          : 0;
    if (reach != 0 && reach >= mpGame->mNumItemsToFind) {
        ChangeState(&mArbitrateState);
        return;
    }
    // A doubtful pick that cannot complete the card counts as one picture without a vote.
    mDecision.mAcceptableCount = 1;
    OnResultDecided(true);
    mDecision.mAcceptableCount = 0;
}

void GlimsyArbitration::OnResultDecided(bool accepted) {
    GlimsyGameStateControllerBase* controller = mpGame != nullptr ? mpGame->mpCurrentStateController : nullptr;
    if (controller == nullptr) {
        return;
    }
    if (accepted) {
        // A pick already credited is not credited again.
        if (mDecision.mPointsAwarded == 0) {
            controller->OnSelectSuccess(mDecision.mPlayerIndex, mDecision.mPicture, mDecision.mAcceptableCount);
            mDecision.mPointsAwarded = mDecision.mAcceptableCount;
        }
        return;
    }
    controller->OnSelectFail(mDecision.mPlayerIndex, mDecision.mPicture);
    // Takes back pictures credited before the dispute, stopping at 0: 3 found with 1 awarded goes
    // back to 2. This relies on the dispute still being current, so Conclude must not leave it
    // earlier.
    if (IsDisputing() && mDecision.mPointsAwarded != 0 && mDecision.mPlayerIndex < GlimsyGame::kSeats) {
        u32& found = mpGame->mPlayers[mDecision.mPlayerIndex].mPicturesFound;
        found = found > mDecision.mPointsAwarded ? found - mDecision.mPointsAwarded : 0;
    }
    if (mpGame->NumActivePlayers() == 1) {
        controller->ActivateTimePenalty();
        mpGame->ScreenShake();
    }
}

void GlimsyArbitration::Dispute(u32 player) {
    const Decision& d = mDecision;
    // A vote needs a pick with something to contest, and a player who is neither active nor the
    // one who picked. Each player's vote counts once.
    if (d.mPicture == nullptr || (d.mAcceptableCount == 0 && d.mDebatableCount == 0) || !IsEligible() || player >= 4 ||
        player >= NumPlayers() || mpGame->mPlayers[player].mbActive || mpGame->IsPassThePad() || player == d.mPlayerIndex ||
        d.mDisputed[player]) {
        return;
    }
    if (d.mAcceptableCount != 0) {
        // A good pick challenged: a short vote that cannot overturn it.
        if (!IsDisputing()) {
            // Set before the change of state, because Enter already passes the flag to the
            // display. OnFinished turns it back on for the next vote.
            mArbitrateState.mCountDown = false;
            ChangeState(&mArbitrateState);
        }
    } else if (GetNumDisputes() == 0 && !IsDisputing()) {
        ChangeState(&mArbitrateState);
    }
    mDecision.mDisputed[player] = true;
}

void GlimsyArbitration::AutoArbitrate() {
    mDecision.mAcceptableCount = CoinToss() ? mDecision.mDebatableCount : 0;
    ChangeState(&mShowResultState);
}

void GlimsyArbitration::Conclude() {
    GlimsyGameStateControllerBase* controller = mpGame->mpCurrentStateController;
    // The dispute's time is not charged to the search.
    if (controller != nullptr && controller->mpCurrentState != nullptr) {
        controller->mpCurrentState->mTimer.ResetTickTime();
    }
    // Reports while mDecision is filled and the dispute is current; clearing either first would
    // lose the pick or the refund of its points.
    DecideResult(true);
    mDecision = Decision();
    ChangeState(nullptr);
}

void GlimsyArbitration::ArbitrateState::AddDisputingPlayers(const GlimsyArbitration& arbitration) {
    cFeGlimsyHud_Base* hud = Hud();
    for (u32 p = 0; hud != nullptr && p < 4; ++p) {
        if (arbitration.mDecision.mDisputed[p]) {
            hud->AddDispute(p);
        }
    }
}

void GlimsyArbitration::ArbitrateState::Enter(GlimsyArbitration& arbitration) {
    const cHybridGlimsyPicture* picture = arbitration.mDecision.mPicture;
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->UpdateDisputeTime(static_cast<s32>(kCountDown));
        hud->ShowDispute(true, mCountDown, picture != nullptr ? picture->GetImageName() : nullptr);
    }
    mTimer.Reset();
    AddDisputingPlayers(arbitration);
}

// Passes twice through the stopped timer. At first it has not timed out, so the countdown starts
// once the opening animation ends; after the countdown it has, so the vote is settled once the
// closing animation ends.
void GlimsyArbitration::ArbitrateState::Update(GlimsyArbitration& arbitration) {
    if (!Stopped(mTimer)) {
        mTimer.Update();
        if (!Stopped(mTimer)) {
            AddDisputingPlayers(arbitration);
            if (cFeGlimsyHud_Base* hud = Hud()) {
                // Rounds up to whole seconds, so 2500 left shows as 3 and the last second shows as
                // 1 rather than 0.
                hud->UpdateDisputeTime(1 + static_cast<s32>(mTimer.m_Time / 1000));
            }
            return;
        }
        if (cFeGlimsyHud_Base* hud = Hud()) {
            hud->ShowDispute(false, mCountDown, nullptr);
        }
    }
    if (Hud() != nullptr && Hud()->IsDisputeAnimating()) {
        return;
    }
    if (mTimer.TimedOut()) {
        OnFinished(arbitration);
        return;
    }
    mTimer.CountDownSeconds(mCountDown ? kCountDown : kChallengeCountDown);
}

void GlimsyArbitration::ArbitrateState::OnFinished(GlimsyArbitration& arbitration) {
    mCountDown = true;
    Decision& d = arbitration.mDecision;
    const u32 disputes = arbitration.GetNumDisputes();
    if (disputes == 0) {
        // Nobody objected: the doubtful pictures count.
        d.mAcceptableCount = d.mDebatableCount;
        arbitration.Conclude();
        return;
    }
    if (d.mAcceptableCount == 0) {
        // The share is taken over all seats, including the picker who cannot vote: one objection
        // among four is 0.25, and three, the highest possible, 0.75. At least one vote was
        // counted, so the divisor is not 0. A share between the two limits, or equal to one, goes
        // to a coin toss.
        const f32 share = static_cast<f32>(disputes) / static_cast<f32>(arbitration.NumPlayers());
        if (share > kRejectAbove) {
            d.mAcceptableCount = 0;
        } else if (share < kAcceptBelow) {
            d.mAcceptableCount = d.mDebatableCount;
        } else {
            d.mAcceptableCount = CoinToss() ? d.mDebatableCount : 0;
        }
    }
    arbitration.ChangeState(&arbitration.mShowResultState);
}

void GlimsyArbitration::ShowResultState::Enter(GlimsyArbitration& arbitration) {
    if (cFeGlimsyHud_Base* hud = Hud()) {
        hud->PlayPenguin(arbitration.mDecision.mAcceptableCount != 0);
    }
}

void GlimsyArbitration::ShowResultState::Update(GlimsyArbitration& arbitration) {
    // With no display there is nothing to wait for, so the dispute concludes on the first update.
    if (Hud() == nullptr || !Hud()->IsPenguinActive()) {
        arbitration.Conclude();
    }
}
