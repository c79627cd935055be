// The studio floor: four tracks of 28 nodes round the set, their markers' looks, the special-node draw,
// and the pieces hopping forwards node by node, lighting nodes as they pass their middles.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Games/GameShow/GameShowPlayer.h"
#include "game_show_studio_fixture.h"

namespace {

using namespace GameShowCommon;
using GameShowTest::kNodeStep;
using GameShowTest::kPi;
using Node = GameShowBoard::GameShowBoardNode;

// Each test builds its own board through the fixture, puts pieces on it and then either sets node
// state directly or steps a piece and reads back nodes, markers, model and played sounds. Expected
// values are worked out from the track radii and the node step, so changing either in the game
// means changing them here too.
class BoardTest : public GameShowTest::StudioFixture {
protected:
    // The piece of `track` on the board at `node`, with its model.
    GameShowPlayingPiece& Place(int track, int node) {
        MakePiece(track);
        // The track number is also the index into mPieces, so placing twice on one track hands
        // back the same piece.
        GameShowPlayingPiece& piece = mPieces[track];
        piece.SetModelToAnimatedHybrid(track);
        piece.PlacePieceOnBoard(&mBoard, track, node);
        piece.SetVisible(true);
        return piece;
    }
    // A missing model fails the test but does not stop it; the caller then goes on with whatever
    // the fresh vector holds.
    static cVector ModelAt(const GameShowPlayingPiece& piece) {
        cVector at;
        EXPECT_TRUE(piece.GetModelPosition(at));
        return at;
    }
};

TEST_F(BoardTest, NodesLieOnTheFourTracksRoundTheSetAndEachHeadsForTheNextNode) {
    // With the set away from the origin, node positions that ignored the set's own position would
    // fail.
    BuildBoard(cVector(10.0f, 20.0f, -30.0f));
    ASSERT_EQ(mBoard.GetNumNodes(), 28);
    const double radii[4] = {44.40118, 53.96724, 63.67771, 72.59818};
    for (int t = 0; t < 4; ++t) {
        for (int n : {0, 1, 6, 27}) {
            // Node 0 lies one and a half steps round, at about 19.3 degrees. On track 0 that gives
            // x = 10 - 44.401 * 0.9439 = -31.91 and z = -30 - 44.401 * 0.3303 = -44.66.
            const double a = 1.5 * kNodeStep + n * kNodeStep;
            const Node* node = mBoard.GetNode(t, n);
            EXPECT_NEAR(node->mPosition.x, 10.0 - radii[t] * std::cos(a), 1e-3) << t << " " << n;
            EXPECT_NEAR(node->mPosition.y, 20.0 - 10.4, 1e-4);
            EXPECT_NEAR(node->mPosition.z, -30.0 - radii[t] * std::sin(a), 1e-3) << t << " " << n;
        }
    }
    // Node 27 heads for node 0: the heading h points along (sin h, -cos h).
    for (int n : {0, 13, 27}) {
        const Node* from = mBoard.GetNode(2, n);
        const Node* to = mBoard.GetNode(2, (n + 1) % 28);
        cVector d = to->mPosition - from->mPosition;
        // The chord to the next node has to be of unit length before its parts can be compared
        // with a sine and a cosine.
        d.Normalise();
        EXPECT_NEAR(std::sin(from->mRotationY), d.x, 1e-4) << n;
        EXPECT_NEAR(-std::cos(from->mRotationY), d.z, 1e-4) << n;
    }
}

TEST_F(BoardTest, MarkersAreTurnedIntoPlaceAboutTheVerticalAndTheirTemplatesSwitchedOff) {
    BuildBoard();
    for (int t = 1; t <= 4; ++t) {
        HybridRef ref;
        // The temporary string lives until the end of this statement, so the pointer is valid for
        // the whole Register call.
        ref.Register(("BonusSquare" + std::to_string(t)).c_str());
        EXPECT_TRUE(ref.GetpHybrid()->IsOff());
    }
    for (int n : {0, 6, 13, 27}) {
        cMatrix expected;
        // Node 6 is the unturned one. Node 13 is 7 steps on, a quarter turn, and node 27 is 21
        // steps on, three quarters, while node 0 is turned 6 steps the other way.
        expected.BuildRotateY(static_cast<float>((n - 6) * kNodeStep));
        const cMatrix& world = mBoard.GetMarker(1, n)->mPosition;
        EXPECT_NEAR(world.GetAxisX().x, expected.GetAxisX().x, 1e-5) << n;
        EXPECT_NEAR(world.GetAxisX().z, expected.GetAxisX().z, 1e-5) << n;
        EXPECT_NEAR(world.GetAxisZ().x, expected.GetAxisZ().x, 1e-5) << n;
        // The translation is the same for each node checked, so the rotation alone carries a
        // marker to its place on the ring.
        EXPECT_FLOAT_EQ(world.GetAxisW().x, 0.0f);
        EXPECT_FLOAT_EQ(world.GetAxisW().y, 0.125f);
        EXPECT_FLOAT_EQ(world.GetAxisW().z, 0.0f);
    }
}

TEST_F(BoardTest, AMarkersLookAndVisibilityFollowItsNode) {
    BuildBoard();
    // All bits set stands for no look chosen, which is different from look 0.
    constexpr u32 kNone = 0xFFFFFFFFu;
    struct {
        int node;
        bool lit;
        bool revealed;
        s32 owner;
        u32 look;
        bool hidden;
    } cases[] = {
        {3, true, false, -1, 6, false},    // lit, type unknown: the question mark
        {3, true, true, -1, 1, false},     // lit and known: its white light
        {6, false, true, -1, 2, false},    // sector end: checkered, always shown
        {27, false, true, -1, 2, false},   // the last sector end
        {4, false, true, -1, kNone, true}, // plain: no look, hidden
        {5, false, true, 2, 1, false},     // owned: its light, shown
        {8, false, false, -1, kNone, false},
    };
    // Every row writes all three fields, so the second row for node 3 does not depend on what the
    // first one left behind.
    for (const auto& c : cases) {
        Node* node = mBoard.GetNode(0, c.node);
        node->mbHighlighted = c.lit;
        node->mbRevealed = c.revealed;
        node->mOwningPlayerIdx = c.owner;
        // The fields were written straight into the node, so this call is what carries them over
        // to the marker.
        mBoard.UpdatePositionAndVisibiltiyOfBonusNodeHybrids();
        const cHybridQuorvaneGameShowBonusNode* marker = mBoard.GetMarker(0, c.node);
        EXPECT_EQ(marker->mHighlightGroper.GetValue(), c.look) << c.node;
        EXPECT_EQ(marker->mRender.IsHidden(), c.hidden) << c.node;
    }
    EXPECT_EQ(mBoard.GetNode(0, 27)->mHighlightType, GameShowBoard::eHLT_Checkered);
    EXPECT_EQ(mBoard.GetNode(0, 26)->mHighlightType, GameShowBoard::eHLT_White);
}

TEST_F(BoardTest, WithTheShippedConstantsOnlyTheSectorEndsAreSpecial) {
    BuildBoard();
    for (int t = 0; t < 4; ++t) {
        for (int n = 0; n < 28; ++n) {
            const Node* node = mBoard.GetNode(t, n);
            // The remainder is 6 for nodes 6, 13, 20 and 27, the last node of each run of seven.
            EXPECT_EQ(node->mType, n % 7 == 6 ? eBNT_SectorEnd : eBNT_Normal) << t << " " << n;
            EXPECT_TRUE(node->mbRevealed);
        }
    }
}

// Three special nodes a track: never the first or last node, never extra nudges with shared controllers,
// and the sector ends laid over whatever was drawn for 6, 13 and 20.
TEST_F(BoardTest, TheSpecialNodeDrawKeepsToItsRules) {
    // Equal minimum and maximum pin the draw to exactly three a track, which the count below
    // relies on.
    MIN_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 3;
    MAX_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 3;
    MakeTheme(cVector(0.0f, 0.0f, 0.0f));
    mBoard.mHybridRef.Register("Theme");
    // The board is put together by hand here, leaving out PrepareSectors, so that the bare draw
    // can be seen. With the sector ends laid, node 27 would be special and the count would no
    // longer be three.
    mBoard.FillInNodePositionAndRotationYList();
    for (s32 seed = 1; seed <= 30; ++seed) {
        // A fixed seed makes each draw repeatable, and the failure messages name the seed to run
        // again.
        mRandom.SetCriticalSeed(seed);
        mBoard.GenerateNodeTypes();
        for (int t = 0; t < 4; ++t) {
            int special = 0;
            for (int n = 0; n < 28; ++n) {
                const Node* node = mBoard.GetNode(t, n);
                if (node->mType == eBNT_Normal) {
                    EXPECT_TRUE(node->mbRevealed);
                    continue;
                }
                ++special;
                EXPECT_NE(n, 0);
                EXPECT_NE(n, 27);
                EXPECT_NE(node->mType, eBNT_ExtraNudges) << "seed " << seed;
                EXPECT_FALSE(node->mbRevealed);
            }
            EXPECT_EQ(special, 3) << "seed " << seed << " track " << t;
        }
    }
    // Types are forced onto two sector ends, so the overwrite is tested whatever the last seed
    // happened to draw there.
    mBoard.GetNode(1, 6)->mType = eBNT_DoubleScore;
    mBoard.GetNode(1, 20)->mType = eBNT_Quicksand;
    mBoard.PrepareSectors();
    EXPECT_EQ(mBoard.GetNode(1, 6)->mType, eBNT_SectorEnd);
    EXPECT_EQ(mBoard.GetNode(1, 20)->mType, eBNT_SectorEnd);
}

TEST_F(BoardTest, RevealingANodeSwitchesOnItsRevealAndTypeEffectsOnce) {
    BuildBoard();
    const struct {
        eBoardNodeType type;
        // A pointer to member lets each row name the one effect on the marker that its type must
        // switch on.
        PluginBrisa cHybridQuorvaneGameShowBonusNode::*effect;
    } cases[] = {{eBNT_DoubleScore, &cHybridQuorvaneGameShowBonusNode::mDoubleScoreEffect},
                 {eBNT_ExtraNudges, &cHybridQuorvaneGameShowBonusNode::mNudgesEffect},
                 {eBNT_HalfScore, &cHybridQuorvaneGameShowBonusNode::mHalfScoreEffect},
                 {eBNT_Quicksand, &cHybridQuorvaneGameShowBonusNode::mQuicksandEffect}};
    int node = 1;
    GameShowPlayingPiece& piece = Place(0, 0);
    GameShowPlayer player;
    player.SetPlayingPiece(&piece);
    for (const auto& c : cases) {
        mBoard.GetNode(0, node)->mType = c.type;
        mBoard.GetNode(0, node)->mbRevealed = false;
        piece.TeleportToNode(node);
        EXPECT_EQ(player.GetBoardNodeType(), c.type);
        player.RevealBoardNode();
        cHybridQuorvaneGameShowBonusNode* marker = mBoard.GetMarker(0, node);
        EXPECT_TRUE(mBoard.GetNode(0, node)->mbRevealed);
        EXPECT_TRUE(marker->mRevealEffect.mDesiredActive);
        EXPECT_TRUE((marker->*c.effect).mDesiredActive) << c.type;
        // The effect is switched off by hand, so a second reveal that started it again would show
        // up in the next check.
        marker->mRevealEffect.TurnOff();
        player.RevealBoardNode();
        EXPECT_FALSE(marker->mRevealEffect.mDesiredActive) << "a revealed node is never revealed again";
        mBoard.TurnOffNodeEffects(0, node);
        EXPECT_FALSE((marker->*c.effect).mDesiredActive);
        ++node;
    }
}

TEST_F(BoardTest, APieceHopsForwardsThroughTheStartLightingEachNodePastItsMiddle) {
    BuildBoard();
    GameShowPlayingPiece& piece = Place(0, 27);
    EXPECT_TRUE(mBoard.GetNode(0, 27)->mbHighlighted);
    EXPECT_EQ(PlayedCount("final_block"), 0) << "placing lights without a sound";
    // Track 0's chord: 2 r sin(s / 2) at 16 units a second.
    const double hop = 2.0 * 44.40118 * std::sin(kNodeStep / 2.0) * 0.0625;
    EXPECT_NEAR(hop, 0.621, 0.001);
    piece.MoveToNode(3);
    // -1 means not seen yet. A node that never lights or is never reached keeps it and fails the
    // comparison below.
    std::vector<int> litAt(4, -1);
    std::vector<int> arrivedAt(4, -1);
    // Steps count from 1, so step * 0.04 is the time elapsed after that step. The four hops need
    // 63 steps; the limit of 120 only ends the loop if the piece never stops.
    for (int step = 1; step <= 120 && piece.IsMoving(); ++step) {
        Step(piece);
        for (int n = 0; n < 4; ++n) {
            if (litAt[n] < 0 && mBoard.GetNode(0, n)->mbHighlighted) {
                litAt[n] = step;
            }
            if (arrivedAt[n] < 0 && piece.mCurNodeIdx == n) {
                arrivedAt[n] = step;
            }
        }
    }
    EXPECT_EQ(piece.mCurNodeIdx, 3);
    for (int n = 0; n < 4; ++n) {
        // Lit once the hop to it is past half, at the latest on arrival; arrivals every 0.621 s.
        const double start = n * hop;
        // An event shows on the first step at or after its time, hence the rounding up. For node 0
        // the middle is at 0.311 s, step 8, and the arrival at 0.621 s, step 16.
        EXPECT_EQ(litAt[n], static_cast<int>(std::ceil((start + hop / 2.0) / 0.04))) << n;
        EXPECT_EQ(arrivedAt[n], static_cast<int>(std::ceil((start + hop) / 0.04))) << n;
    }
    EXPECT_EQ(PlayedCount("block_light_up"), 4);
    EXPECT_EQ(PlayedCount("final_block"), 0);
    // The node after the target stays dark, so the lighting does not run ahead of the move.
    EXPECT_FALSE(mBoard.GetNode(0, 4)->mbHighlighted);
}

TEST_F(BoardTest, TheOuterTrackHopsTakeLongerAndOnlySectorEndsSoundFinal) {
    BuildBoard();
    GameShowPlayingPiece& piece = Place(3, 4);
    const double hop = 2.0 * 72.59818 * std::sin(kNodeStep / 2.0) * 0.0625;
    EXPECT_NEAR(hop, 1.016, 0.001);
    // Forgets the sounds played so far, so that the three counted below come from the hops alone.
    gAudioInterface.ClearPlayed();
    piece.MoveToNode(7);
    int firstArrival = 0;
    for (int step = 1; step <= 200 && piece.IsMoving(); ++step) {
        Step(piece);
        if (firstArrival == 0 && piece.mCurNodeIdx == 5) {
            firstArrival = step;
        }
    }
    // 1.016 / 0.04 is 25.4, so the first arrival shows on step 26.
    EXPECT_EQ(firstArrival, static_cast<int>(std::ceil(hop / 0.04)));
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 3u);
    // The sounds come in hop order: node 5, then the sector end 6, then node 7.
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "block_light_up");
    EXPECT_STREQ(gAudioInterface.GetPlayed(1), "final_block");
    EXPECT_STREQ(gAudioInterface.GetPlayed(2), "block_light_up");
    // Lit nodes stay silent when lit again.
    mBoard.SetNodeHightLight(3, 6, true, true);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 3u);
}

TEST_F(BoardTest, AHopCarriesItsTimeOverStepsAndALongStepCoversSeveralHops) {
    BuildBoard();
    GameShowPlayingPiece& piece = Place(0, 27);
    piece.MoveToNode(27);
    EXPECT_FALSE(piece.IsMoving()) << "the node it stands on";
    piece.MoveToNode(5);
    Step(piece, 3);
    EXPECT_EQ(piece.mCurNodeIdx, 27);
    EXPECT_NEAR(piece.mCurHopTime, 0.12f, 1e-5);
    // Mid-hop the piece is 8 sin(pi p) above the chord.
    const double hop = 2.0 * 44.40118 * std::sin(kNodeStep / 2.0) * 0.0625;
    const double p = 0.12 / hop;
    const cVector from = mBoard.GetNode(0, 27)->mPosition;
    const cVector to = mBoard.GetNode(0, 0)->mPosition;
    // p is about 0.193, so the arc lifts the piece by about 4.56.
    EXPECT_NEAR(ModelAt(piece).y, from.y + p * (to.y - from.y) + 8.0 * std::sin(kPi * p), 1e-3);
    // The rate is the length of one update in seconds, so the single Update below covers 2 s.
    Morwel::Clocks::Dispatcher::SetSimRate(2.0f);
    piece.Update();
    // 0.12 s in, 2 s more: three hops end (1.864 s) and the fourth is 0.256 s on.
    EXPECT_EQ(piece.mCurNodeIdx, 2);
    EXPECT_NEAR(piece.mCurHopTime, 0.12 + 2.0 - 3.0 * hop, 1e-3);
}

TEST_F(BoardTest, APieceFacingBackwardsIsTurnedHalfATurnOnEveryPose) {
    BuildBoard();
    GameShowPlayingPiece& piece = Place(1, 10);
    cMatrix forwards;
    // The checks below read this matrix, so the test stops here if there is no model to fill it.
    ASSERT_TRUE(piece.GetModelWorldMtx(forwards));
    const float h = mBoard.GetNode(1, 10)->mRotationY;
    EXPECT_NEAR(forwards.GetAxisX().x, 4.0f * std::cos(h), 1e-4) << "scaled by 4";
    piece.mbFaceBackwards = true;
    // Teleporting to the node it already stands on poses the piece again with the flag set.
    piece.TeleportToNode(10);
    cMatrix backwards;
    ASSERT_TRUE(piece.GetModelWorldMtx(backwards));
    // Half a turn about the vertical negates both the X and the Z axis.
    EXPECT_NEAR(backwards.GetAxisX().x, -forwards.GetAxisX().x, 1e-4);
    EXPECT_NEAR(backwards.GetAxisZ().z, -forwards.GetAxisZ().z, 1e-4);
    // Mid-hop as well: the heading between the two nodes, turned by pi.
    piece.MoveToNode(11);
    Step(piece, 5);
    cMatrix hopping;
    ASSERT_TRUE(piece.GetModelWorldMtx(hopping));
    const double hop = 2.0 * 53.96724 * std::sin(kNodeStep / 2.0) * 0.0625;
    const float h1 = mBoard.GetNode(1, 11)->mRotationY;
    // Five steps are 0.2 s of a 0.755 s hop, so the heading has gone about 26% of the way from
    // node 10's to node 11's.
    const double heading = h + (0.2 / hop) * (h1 - h) + kPi;
    EXPECT_NEAR(hopping.GetAxisX().x, 4.0 * std::cos(heading), 1e-3);
    EXPECT_NEAR(hopping.GetAxisX().z, 4.0 * std::sin(heading), 1e-3);
}

TEST_F(BoardTest, AWaveLastsTwoSecondsInThreeBounces) {
    BuildBoard();
    GameShowPlayingPiece& piece = Place(2, 8);
    const float ground = mBoard.GetNode(2, 8)->mPosition.y;
    piece.PlayAnimation(GameShowPlayingPiece::eA_Wave);
    std::vector<float> lift;
    // The limit lies above the 50 steps expected, so a wave that runs too long shows as a wrong
    // size.
    for (int step = 0; step < 60; ++step) {
        Step(piece);
        lift.push_back(ModelAt(piece).y - ground);
        if (piece.GetCurAnimation() == GameShowPlayingPiece::eA_Idling) {
            break;
        }
    }
    EXPECT_EQ(lift.size(), 50u) << "2.0 s at 25 steps a second";
    int peaks = 0;
    for (std::size_t i = 1; i + 1 < lift.size(); ++i) {
        // Strictly above the sample before but only at least equal to the one after, so a top
        // shared by two equal samples counts once. The 7.0 floor keeps small ripples out.
        peaks += lift[i] > lift[i - 1] && lift[i] >= lift[i + 1] && lift[i] > 7.0f ? 1 : 0;
    }
    EXPECT_EQ(peaks, 3);
    EXPECT_LE(*std::max_element(lift.begin(), lift.end()), 8.0001f);
    Step(piece);
    EXPECT_NEAR(ModelAt(piece).y, ground, 1e-5) << "resting on its node again";
}

TEST_F(BoardTest, APieceWithoutItsModelStillMovesAndOffTheBoardDoesNothing) {
    BuildBoard();
    // Taken straight from the fixture without Place, so the piece has no model, and the first
    // Update runs before it has a board.
    GameShowPlayingPiece& piece = mPieces[0];
    piece.Update();
    piece.PlacePieceOnBoard(&mBoard, 0, 0);
    piece.MoveToNode(1);
    // 20 steps are 0.8 s, enough for the one hop of 0.621 s.
    Step(piece, 20);
    EXPECT_EQ(piece.mCurNodeIdx, 1);
    cVector at;
    EXPECT_FALSE(piece.GetModelPosition(at));
    piece.PlayAnimation(GameShowPlayingPiece::eA_Win);
    // Without a model the request is dropped and the piece stays idling.
    EXPECT_EQ(piece.GetCurAnimation(), GameShowPlayingPiece::eA_Idling);
}

}  // namespace
