/*
 * Lays out the nodes of the four tracks, draws their types and keeps one marker entity per node in
 * step with the node's state. FillInNodePositionAndRotationYList comes first, since it sets the
 * node count that the other steps loop over. GenerateNodeTypes resets each node's type, so
 * PrepareSectors has to follow it for the sector ends to stay. The markers hold no state of the
 * game: changes go into mNodeList, and the next UpdatePositionAndVisibiltiyOfBonusNodeHybrids
 * shows them.
 */
#include "Games/GameShow/GameShowBoard.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/GameShow/GameShowUtils.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

constexpr f32 kPi = 3.14159265358979f;

// Callers pass one more than the highest value they want as hi. Without a random number manager
// the result is lo.
s32 Draw(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

std::array<PluginBrisa*, 5> NodeEffects(cHybridQuorvaneGameShowBonusNode& marker) {
    return {&marker.mRevealEffect, &marker.mDoubleScoreEffect, &marker.mHalfScoreEffect, &marker.mNudgesEffect,
            &marker.mQuicksandEffect};
}

}  // namespace

f32 GameShowBoard::NodeStep() { return 2.0f * kPi / static_cast<f32>(kNodesPerTrack); }

GameShowBoard::GameShowBoardNode* GameShowBoard::GetNode(s32 track, s32 node) {
    // The bound is the laid-out count, not kMaxNodes, so before the layout and after DeInit every
    // index gives null.
    if (track < 0 || track >= kNumTracks || node < 0 || node >= mNumNodes) {
        return nullptr;
    }
    return &mNodeList[track][node];
}

cHybridQuorvaneGameShowBonusNode* GameShowBoard::GetMarker(s32 track, s32 node) {
    // A laid-out node may still lack a marker: its track's template may not have been found, or
    // its own clone may have failed. Callers must take null as nothing to show.
    if (GetNode(track, node) == nullptr || node >= kNodesPerTrack || !mbBonusNodeHybridCreatedList[track] || !mBonusNodeHybridList ||
        !mBonusNodeHybridList[track][node].m_Initialized) {
        return nullptr;
    }
    return &mBonusNodeHybridList[track][node].m_Clone;
}

void GameShowBoard::FillInNodePositionAndRotationYList() {
    const Hybrid* theme = mHybridRef.GetpHybrid();
    cVector centre = theme != nullptr ? theme->mPosition.GetAxisW() : cVector(0.0f, 0.0f, 0.0f);
    centre = cVector(centre.x, centre.y - kCentreDrop, centre.z);
    const f32 step = NodeStep();
    mNumNodes = kNodesPerTrack;
    for (s32 n = 0; n < mNumNodes; ++n) {
        // Node 0 lies one and a half steps round, about 19.3 degrees. On track 0, radius 44.4,
        // that puts it about 41.9 towards negative x and 14.7 towards negative z from the centre.
        const f32 a = 1.5f * step + static_cast<f32>(n) * step;
        for (s32 t = 0; t < kNumTracks; ++t) {
            mNodeList[t][n].mPosition = centre + cVector(-std::cos(a), 0.0f, -std::sin(a)) * kTrackRadius[t];
        }
    }
    // A second pass, because a heading needs the next node's position already filled in. The
    // remainder makes node 27 face node 0 and so closes the ring.
    for (s32 t = 0; t < kNumTracks; ++t) {
        for (s32 n = 0; n < mNumNodes; ++n) {
            cVector d = mNodeList[t][(n + 1) % mNumNodes].mPosition - mNodeList[t][n].mPosition;
            // A zero vector is not normalised, which would divide by its length.
            if (d.SquaredLength() > 0.0f) {
                d.Normalise();
            }
            // Heading 0 faces negative z, and a quarter turn faces positive x.
            mNodeList[t][n].mRotationY = std::atan2(d.x, -d.z);
        }
    }
}

bool GameShowBoard::OwnControllers() const {
    return mpGame != nullptr && mpGame->mOptions.mbEachPlayerHasOwnController;
}

eBoardNodeType GameShowBoard::DrawSpecialType() const {
    for (;;) {
        // A nonzero first draw picks among the types from eBNT_DoubleScore to eBNT_ExtraNudges,
        // zero among those from eBNT_HalfScore to eBNT_Quicksand. A rejected type repeats both
        // draws.
        const eBoardNodeType type = Draw(0, 2) != 0 ? static_cast<eBoardNodeType>(Draw(eBNT_DoubleScore, eBNT_ExtraNudges + 1))
                                                    : static_cast<eBoardNodeType>(Draw(eBNT_HalfScore, eBNT_Quicksand + 1));
        // Extra nudges are only of use where the nudging runs: every player on a controller of their own.
        if (type != eBNT_ExtraNudges || OwnControllers()) {
            return type;
        }
    }
}

void GameShowBoard::GenerateNodeTypes() {
    for (s32 t = 0; t < kNumTracks; ++t) {
        for (s32 n = 0; n < mNumNodes; ++n) {
            // Keeps only the position and heading; type, reveal, highlight and owner go back to
            // their defaults, so a new show starts from a clean floor.
            mNodeList[t][n] = GameShowBoardNode{mNodeList[t][n].mPosition, mNodeList[t][n].mRotationY};
        }
        if (mNumNodes < 2) {
            continue;
        }
        mNodeList[t][mNumNodes - 1].mHighlightType = eHLT_Checkered;
        s32 k = Draw(MIN_NUM_SPECIAL_BOARD_NODES_PER_TRACK, MAX_NUM_SPECIAL_BOARD_NODES_PER_TRACK + 1);
        // The first and last nodes are never drawn, which leaves 26 candidates out of 28. Asking
        // for more would keep the loop below searching for a free node that does not exist.
        if (k > mNumNodes - 2) {
            k = mNumNodes - 2;
        }
        while (k >= 1) {
            GameShowBoardNode& node = mNodeList[t][Draw(1, mNumNodes - 1)];
            // A node already taken is drawn again without lowering k, so the k special nodes are
            // all different.
            if (node.mType != eBNT_Normal) {
                continue;
            }
            node.mType = DrawSpecialType();
            node.mbRevealed = false;
            --k;
        }
    }
}

void GameShowBoard::PrepareSectors() {
    for (s32 t = 0; t < kNumTracks; ++t) {
        for (s32 n = 0; n < mNumNodes; ++n) {
            if (n >= kNodesPerTrack) {
                mNodeList[t][n].mType = eBNT_DeadNode;
            } else if (IsSectorEnd(n)) {
                mNodeList[t][n].mType = eBNT_SectorEnd;
            }
        }
    }
}

void GameShowBoard::CreateAndPositionBonusNodeHybrids() {
    const f32 step = NodeStep();
    if (!mBonusNodeHybridList) {
        mBonusNodeHybridList.reset(new TrackMarkers[kNumTracks]);
    }
    for (s32 t = 0; t < kNumTracks; ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "BonusSquare%i", static_cast<int>(t + 1));
        mTemplateBonusNodeHybridRefList[t].Register(name);
        mbBonusNodeHybridCreatedList[t] = false;
        Hybrid* source = mTemplateBonusNodeHybridRefList[t].GetpHybrid();
        if (source == nullptr) {
            continue;
        }
        source->SetOff(1);
        for (s32 n = 0; n < mNumNodes && n < kNodesPerTrack; ++n) {
            ClonedHybrid<cHybridQuorvaneGameShowBonusNode>& marker = mBonusNodeHybridList[t][n];
            if (!marker.Create(source)) {
                continue;
            }
            // Each template is modelled on node 6 of its track and turned into place about the vertical.
            cMatrix world;
            // Node 6 gets no turn, node 0 is turned back six steps (about 77 degrees) and node 27
            // forward 21 steps (270 degrees). The distance from the centre comes from the model,
            // so the translation only sets the height.
            world.BuildRotateY(static_cast<f32>(n - 6) * step);
            world.SetAxisW(cVector(0.0f, kMarkerHeight, 0.0f));
            marker.m_Clone.mPosition = world;
            for (PluginBrisa* effect : NodeEffects(marker.m_Clone)) {
                // The board places these effects itself, in the update that ends this method.
                effect->mUpdatePosition = false;
            }
        }
        // Set even if some clones failed, since GetMarker also checks each clone. It must be set
        // before the update below, which reaches the markers through GetMarker.
        mbBonusNodeHybridCreatedList[t] = true;
    }
    UpdatePositionAndVisibiltiyOfBonusNodeHybrids();
}

void GameShowBoard::UpdatePositionAndVisibiltiyOfBonusNodeHybrids() {
    for (s32 t = 0; t < kNumTracks; ++t) {
        for (s32 n = 0; n < mNumNodes; ++n) {
            cHybridQuorvaneGameShowBonusNode* marker = GetMarker(t, n);
            if (marker == nullptr) {
                continue;
            }
            const GameShowBoardNode& node = mNodeList[t][n];
            const bool fixed = node.mType == eBNT_SectorEnd || node.mType == eBNT_DeadNode;
            const bool owned = node.mOwningPlayerIdx != -1;
            // Only a plain node is hidden: revealed, unlit, unowned and neither a sector end nor
            // dead. A special node not yet revealed stays visible.
            marker->mRender.SetHiddenFlag(!fixed && node.mbRevealed && !node.mbHighlighted && !owned);
            u32 look = kNoLook;
            // Highlight comes before fixed type, and fixed type before ownership. A lit,
            // unrevealed node shows the question mark whatever its type, an unlit sector end is
            // checkered even when owned, and an unlit, unowned special node gets kNoLook.
            if (node.mbHighlighted) {
                look = node.mbRevealed ? static_cast<u32>(node.mHighlightType) : static_cast<u32>(eHLT_QuestionMark);
            } else if (fixed) {
                look = eHLT_Checkered;
            } else if (owned) {
                look = static_cast<u32>(node.mHighlightType);
            }
            marker->mHighlightGroper.SetValue(look);
            cMatrix at;
            at.BuildIdentity();
            // Effects take the node's own position, unlike the marker, whose matrix only turns a
            // model that already contains its offset.
            at.SetAxisW(node.mPosition);
            for (PluginBrisa* effect : NodeEffects(*marker)) {
                if (effect->GetParticleLocator(0) != nullptr) {
                    GameShowUtils::PlaceEffect(*effect, at);
                }
            }
        }
    }
}

void GameShowBoard::SetNodeHightLight(s32 track, s32 node, bool on, bool playSound) {
    GameShowBoardNode* entry = GetNode(track, node);
    if (entry == nullptr) {
        return;
    }
    // The sound belongs to the change from unlit to lit, so lighting a lit node again is silent.
    if (on && !entry->mbHighlighted && playSound) {
        gAudioInterface.PlaySFX(IsSectorEnd(node) ? "final_block" : "block_light_up");
    }
    entry->mbHighlighted = on;
}

void GameShowBoard::TurnOffNodeEffects(s32 track, s32 node) {
    if (cHybridQuorvaneGameShowBonusNode* marker = GetMarker(track, node)) {
        for (PluginBrisa* effect : NodeEffects(*marker)) {
            effect->TurnOff();
        }
    }
}

void GameShowBoard::DeInit() {
    for (s32 t = 0; t < kNumTracks; ++t) {
        if (mbBonusNodeHybridCreatedList[t]) {
            // Effects are turned off before their marker is destroyed. TurnOffNodeEffects finds
            // the marker through the created flag and the node count, so both are cleared only
            // afterwards.
            for (s32 n = 0; n < kNodesPerTrack; ++n) {
                TurnOffNodeEffects(t, n);
                mBonusNodeHybridList[t][n].Destroy();
            }
        }
        mbBonusNodeHybridCreatedList[t] = false;
        mTemplateBonusNodeHybridRefList[t].UnRegister();
    }
    mBonusNodeHybridList.reset();
    mHybridRef.UnRegister();
    mpGame = nullptr;
    mNumNodes = 0;
}
