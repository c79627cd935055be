/*
 * Drives a piece along one board track and poses its model entity to match. PlacePieceOnBoard
 * binds the board and selects the playing state; MoveToNode then only sets a destination, and
 * Update walks towards it through Hop, lights a node and adds the bounce last. Progress lives in
 * the node indices and mCurHopTime, not in the entity. Update does nothing without a board, and
 * Hop and UpdateAnimation rely on that check.
 */
#include "Games/GameShow/GameShowPlayingPiece.h"

#include <cmath>
#include <cstdio>

#include "Games/GameShow/GameShowBoard.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/Hybrid.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

}  // namespace

void GameShowPlayingPiece::ShowingGameShowResultsState::Enter(GameShowPlayingPiece*) {
    mState = 0;
    mAnimationTimer.Reset();
    mTrophyHybrid.Register("GameshowWinnerTrophy");
}

// Exit runs while mpCurState still names the old state, Enter once it names the new one. The state
// must not be null.
void GameShowPlayingPiece::SwitchState(State* state) {
    if (mpCurState != nullptr) {
        mpCurState->Exit(this);
    }
    mpLastState = mpCurState;
    mpCurState = state;
    mpCurState->Enter(this);
}

bool GameShowPlayingPiece::SetModelToPlayersPlatformAvatar(s32) {
    ReleaseModelAssets();
    return false;
}

// The index counts from 0, so 0 binds "PlayingPiece1". The kept visibility and node are applied
// again to the new entity; the teleport also drops a move under way.
void GameShowPlayingPiece::SetModelToAnimatedHybrid(s32 index) {
    ReleaseModelAssets();
    char name[32];
    std::snprintf(name, sizeof name, "PlayingPiece%i", static_cast<int>(index + 1));
    mHybridRef.Register(name);
    mModelType = eMT_AnimatedHybrid;
    SetVisible(mbVisible);
    if (mpBoard != nullptr) {
        TeleportToNode(mCurNodeIdx);
    }
}

void GameShowPlayingPiece::ReleaseModelAssets() {
    mModelType = eMT_Invalid;
    // The entity is reached through the reference, so it is switched off before UnRegister.
    // mbVisible is kept for the next model.
    if (Hybrid* model = mHybridRef.GetpHybrid()) {
        model->SetOff(1);
    }
    mHybridRef.UnRegister();
    mAnimatedHybridCurAnimation = eA_Idling;
    mAnimatedHybridAnimationTimer.Reset();
}

void GameShowPlayingPiece::SetVisible(bool visible) {
    mbVisible = visible;
    if (Hybrid* model = mHybridRef.GetpHybrid()) {
        model->SetOff(visible ? 0 : 1);
    }
}

void GameShowPlayingPiece::PlacePieceOnBoard(GameShowBoard* board, s32 track, s32 node) {
    SwitchState(&mPlayingGameShowState);
    mpBoard = board;
    mBoardTrackIdx = track;
    TeleportToNode(node);
    if (mpBoard != nullptr) {
        mpBoard->SetNodeHightLight(track, node, true, false);
    }
}

void GameShowPlayingPiece::TeleportToNode(s32 node) {
    mCurNodeIdx = node;
    mDestinationNodeIdx = node;
    PoseOnNode(node);
}

// The node must lie from 0 to GetNumNodes() - 1, since Hop ends a move only when the current index
// equals it. Called in mid-hop with another node, this starts the hop again from the current node.
void GameShowPlayingPiece::MoveToNode(s32 node) {
    if (node != mCurNodeIdx) {
        mDestinationNodeIdx = node;
        mCurHopTime = 0.0f;
    }
}

void GameShowPlayingPiece::PoseOnNode(s32 node) {
    if (mpBoard == nullptr) {
        return;
    }
    if (const GameShowBoard::GameShowBoardNode* entry = mpBoard->GetNode(mBoardTrackIdx, node)) {
        SetModelPositionAndRotationY(entry->mPosition, entry->mRotationY);
    }
}

void GameShowPlayingPiece::SetModelPositionAndRotationY(const cVector& position, f32 heading) {
    Hybrid* model = mHybridRef.GetpHybrid();
    if (model == nullptr) {
        return;
    }
    if (mbFaceBackwards) {
        heading += kPi;
    }
    cMatrix rotate;
    rotate.BuildRotateY(heading);
    cMatrix scale;
    scale.BuildScale(kModelScale);
    cMatrix world;
    world.Mul(rotate, scale);
    world.SetAxisW(position);
    model->mPosition = world;
}

bool GameShowPlayingPiece::GetModelPosition(cVector& out) const {
    cMatrix world;
    if (!GetModelWorldMtx(world)) {
        return false;
    }
    out = world.GetAxisW();
    return true;
}

bool GameShowPlayingPiece::GetModelWorldMtx(cMatrix& out) const {
    const Hybrid* model = mHybridRef.GetpHybrid();
    if (mModelType != eMT_AnimatedHybrid || model == nullptr) {
        return false;
    }
    out = model->mPosition;
    return true;
}

// Spends the step's seconds along the track, over several nodes if they last. A chord of 8 units
// takes 0.5 s: with 0.45 s done and a budget of 0.1 s the piece lands, and the 0.05 s left carries
// it a tenth into an equal next hop, about 2.5 units high.
void GameShowPlayingPiece::Hop(f32 budget, bool& pastHalf) {
    const s32 numNodes = mpBoard->GetNumNodes();
    while (mCurNodeIdx != mDestinationNodeIdx && budget > 0.0f && numNodes > 0) {
        // Wraps past the last node: with 12 nodes, a move from 10 to 2 goes 11, 0, 1, 2.
        const s32 next = (mCurNodeIdx + 1) % numNodes;
        const GameShowBoard::GameShowBoardNode* from = mpBoard->GetNode(mBoardTrackIdx, mCurNodeIdx);
        const GameShowBoard::GameShowBoardNode* to = mpBoard->GetNode(mBoardTrackIdx, next);
        if (from == nullptr || to == nullptr) {
            return;
        }
        const cVector d = to->mPosition - from->mPosition;
        const f32 hopTime = d.Length() * kHopSecondsPerUnit;
        if (mCurHopTime > hopTime) {
            mCurHopTime = hopTime;
        }
        // Entered only when hopTime exceeds the budget, so the division below is never by zero;
        // two nodes at the same place count as landed at once.
        if (hopTime - mCurHopTime > budget) {
            mCurHopTime += budget;
            budget = 0.0f;
            const f32 p = mCurHopTime / hopTime;
            const cVector at = from->mPosition + d * p + cVector(0.0f, kHopHeight * std::sin(kPi * p), 0.0f);
            f32 h0 = from->mRotationY;
            const f32 h1 = to->mRotationY;
            // Makes the turn run upwards across the wrap: from 6.0 to 0.5, h0 becomes about -0.28
            // and the piece turns 0.78 radians instead of swinging back 5.5.
            while (h0 > h1) {
                h0 -= 2.0f * kPi;
            }
            SetModelPositionAndRotationY(at, h0 + p * (h1 - h0));
            pastHalf = p > 0.5f;
        } else {
            budget -= hopTime - mCurHopTime;
            mCurNodeIdx = next;
            mCurHopTime = 0.0f;
            PoseOnNode(next);
            pastHalf = false;
        }
    }
}

void GameShowPlayingPiece::Update() {
    if (mpBoard == nullptr) {
        return;
    }
    if (mpCurState != nullptr) {
        mpCurState->Update(this);
    }
    bool pastHalf = false;
    Hop(Morwel::Clocks::Dispatcher::GetSimRate(), pastHalf);
    // Puts a resting piece back at node height each step; otherwise the bounce, which
    // UpdateAnimation adds to the model's present position, would pile up.
    if (!IsMoving() && mpCurState == &mPlayingGameShowState) {
        PoseOnNode(mCurNodeIdx);
    }
    const s32 numNodes = mpBoard->GetNumNodes();
    const s32 lit = pastHalf && numNodes > 0 ? (mCurNodeIdx + 1) % numNodes : mCurNodeIdx;
    mpBoard->SetNodeHightLight(mBoardTrackIdx, lit, true, true);
    UpdateAnimation();
}

void GameShowPlayingPiece::UpdateAnimation() {
    if (mModelType != eMT_AnimatedHybrid) {
        return;
    }
    mAnimatedHybridAnimationTimer.Update();
    if (mAnimatedHybridAnimationTimer.m_State == GameTimer::STATE_STOPPED) {
        mAnimatedHybridCurAnimation = eA_Idling;
        return;
    }
    const eAnimation a = mAnimatedHybridCurAnimation;
    const bool bounces = (a >= eA_Walking && a <= eA_Lose) || a == eA_TrophyWinner;
    const GameShowBoard::GameShowBoardNode* node = mpBoard->GetNode(mBoardTrackIdx, mCurNodeIdx);
    cVector at;
    if (!bounces || node == nullptr || mAnimatedHybridAnimationTimer.m_TimeOut == 0 || !GetModelPosition(at)) {
        return;
    }
    const f32 p = static_cast<f32>(mAnimatedHybridAnimationTimer.m_Time) /
                  static_cast<f32>(mAnimatedHybridAnimationTimer.m_TimeOut);
    // The three half-waves peak at 1/6, 1/2 and 5/6 of the time: over 2 s the piece is 8 units up
    // at about 0.33, 1 and 1.67 s.
    at.y += kHopHeight * std::fabs(std::sin(3.0f * kPi * p));
    SetModelPositionAndRotationY(at, node->mRotationY);
}

void GameShowPlayingPiece::PlayAnimation(eAnimation animation) {
    if (mModelType != eMT_AnimatedHybrid) {
        return;
    }
    mAnimatedHybridCurAnimation = animation;
    // The range depends on the order of eAnimation: a new timed animation belongs between
    // eA_Walking and eA_Lose, which UpdateAnimation tests as well.
    if (animation >= eA_Walking && animation <= eA_Lose) {
        mAnimatedHybridAnimationTimer.CountUpSeconds(kAnimationSeconds);
    }
}

GameShowPlayingPiece::eAnimation GameShowPlayingPiece::GetCurAnimation() const {
    return mModelType == eMT_AnimatedHybrid ? mAnimatedHybridCurAnimation : eA_Idling;
}

eBoardNodeType GameShowPlayingPiece::GetBoardNodeType() const {
    const GameShowBoard::GameShowBoardNode* node =
        mpBoard != nullptr ? mpBoard->GetNode(mBoardTrackIdx, mCurNodeIdx) : nullptr;
    return node != nullptr ? node->mType : eBNT_Normal;
}

void GameShowPlayingPiece::RevealBoardNode() {
    GameShowBoard::GameShowBoardNode* node = mpBoard != nullptr ? mpBoard->GetNode(mBoardTrackIdx, mCurNodeIdx) : nullptr;
    if (node == nullptr || node->mbRevealed) {
        return;
    }
    // Set before the marker is looked up, so a node without one also counts as revealed, and the
    // effects are not started twice.
    node->mbRevealed = true;
    cHybridQuorvaneGameShowBonusNode* marker = mpBoard->GetMarker(mBoardTrackIdx, mCurNodeIdx);
    if (marker == nullptr) {
        return;
    }
    marker->mRevealEffect.TurnOn();
    switch (node->mType) {
        case eBNT_DoubleScore: marker->mDoubleScoreEffect.TurnOn(); break;
        case eBNT_ExtraNudges: marker->mNudgesEffect.TurnOn(); break;
        case eBNT_HalfScore: marker->mHalfScoreEffect.TurnOn(); break;
        case eBNT_Quicksand: marker->mQuicksandEffect.TurnOn(); break;
        default: break;
    }
}

// Leaving the playing state stops Update from posing the piece on its node, so it stays on the
// podium as long as no move is under way.
void GameShowPlayingPiece::MoveToPodium(const cVector& position, s32 resultIndex, bool trophyOwner) {
    SwitchState(&mShowingGameShowResultsState);
    mShowingGameShowResultsState.mResultIndex = resultIndex;
    mShowingGameShowResultsState.mTrophyOwner = trophyOwner;
    SetModelPositionAndRotationY(position, kPi);
}

void GameShowPlayingPiece::DeInit() {
    ReleaseModelAssets();
    mpBoard = nullptr;
    mBoardTrackIdx = 0;
    mCurNodeIdx = 0;
    mDestinationNodeIdx = 0;
    mbVisible = false;
}
