/*
 * Tests the arithmetic on animation frames and the choice of data frames that a playing position
 * falls between. The first group builds frames by hand, combines two of them or changes one, and
 * checks rotations, translations, blend-shape weights and which bones are present. The FrameSlerp
 * tests need no runtime and check only frame pairs and factors. The last group evaluates whole
 * motion nodes and follows the game movement through the cache kept in the view, so there the
 * order of the evaluations matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim_tree_fixture.h"
#include "kettra_rt_cct/ChrCntlMotion.h"

namespace {

using namespace CctTest;

// Stored as x, y, z, w with half the angle: the sine and cosine of 45 degrees are both 0.7071.
// Applied twice it gives z 1 and w 0, a half turn, which later checks rely on.
constexpr f32 kQuarterTurn[4] = {0.0f, 0.0f, 0.70710678f, 0.70710678f};  // 90 degrees about z

// Sets up a view with two blend shapes and a pose adjustment of id 7 that acts on bone 2, which
// AdjustPose later edits in the loaded character. The blend stack is reset once loading is done,
// before a test allocates its own frames.
class FrameFunctions : public TreeRuntime {
protected:
    void SetUp() override {
        TreeRuntime::SetUp();
        poseAdjustments = {{7, {2}}};
        Load({10}, {MotionNode(0)}, 6);
        view.modelIndex = 0;
        view.numBlendShapes = 2;
        ChrCntl_AnimFrame_ResetBlendStack();
    }
    // A frame holding the given bones (and the game movement with bit 130), each turned a quarter about
    // z and moved by `move`, with the two blend-shape weights.
    ChrCntl_AnimFrameRef* Frame(std::vector<s32> bones, f32 move, f32 w0, f32 w1 = 0.0f) {
        ChrCntl_AnimFrameRef* frame = ChrCntl_AnimFrame_AllocateFrame();
        frame->sfRef.Reset(Zeph::CCT::kMaxFilterBones);
        // Bones that are not listed also get the identity, so they never show leftover values.
        // What makes a bone present is the cursor's Set below, not the contents of its transform.
        for (ChrCntl_Transform& t : frame->frame.transform) t = kChrCntlIdentityTransform;
        for (s32 bone : bones) {
            ChrCntl_AnimFrameCursor cursor = ChrCntl_AnimFrame_Cursor(frame, bone);
            cursor.Set();
            for (int c = 0; c < 4; ++c) cursor.transform->rotation[c] = kQuarterTurn[c];
            // The three components differ, so a mixed-up axis is noticed: a move of 2 gives (2, 4,
            // 6).
            for (int c = 0; c < 3; ++c) cursor.transform->translation[c] = move * f32(c + 1);
        }
        frame->frame.blendShapeWeight[0] = w0;
        frame->frame.blendShapeWeight[1] = w1;
        frame->frame.flags = 0x30000;
        return frame;
    }
    static bool Has(ChrCntl_AnimFrameRef* frame, s32 bone) { return ChrCntl_AnimFrame_Cursor(frame, bone).IsSet(); }
};

const std::vector<s32> kAll = {0, 1, 2, 3, 4, 5, kChrCntlGameMovementBit};

TEST_F(FrameFunctions, Slerp) {
    ChrCntl_AnimFrameRef* a = Frame(kAll, 1.0f, 0.2f);
    ChrCntl_AnimFrameRef* b = Frame(kAll, 3.0f, 0.6f);
    // Bone 1 now differs between the frames in rotation as well, so at factor 0 the result must be
    // purely the first frame's: its quarter turn, and 2 for the y translation.
    b->frame.transform[1] = kChrCntlIdentityTransform;
    ChrCntl_AnimFrameRef* r = ChrCntl_AnimFrame_SlerpFrames(&view, a, b, 0.0f, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->frame.transform[1].rotation[2], kQuarterTurn[2], 1e-6f);
    EXPECT_FLOAT_EQ(r->frame.transform[1].translation[1], 2.0f);
    // The fourth translation component depends on the case: 1 for a bone when both frames hold the
    // same bones, but 0 for the game movement and, further down, for a bone that only one frame
    // has.
    EXPECT_EQ(r->frame.transform[1].translation[3], 1.0f) << "same bones: present entries keep w 1";
    EXPECT_EQ(r->frame.gameMovement.translation[3], 0.0f);

    ChrCntl_AnimFrameRef* half = ChrCntl_AnimFrame_SlerpFrames(&view, a, b, 0.5f, 0);
    // Halfway between moves of 1 and 3 lies 2, and halfway between weights of 0.2 and 0.6 lies
    // 0.4.
    EXPECT_FLOAT_EQ(half->frame.transform[3].translation[0], 2.0f);
    EXPECT_FLOAT_EQ(half->frame.blendShapeWeight[0], 0.4f);
    EXPECT_EQ(half->frame.flags, 0x30000u);

    // Bone 5 only in the first frame stays as it is there, whatever t.
    ChrCntl_AnimFrameRef* c = Frame({0, 5}, 1.0f, 0.0f);
    ChrCntl_AnimFrameRef* d = Frame({0}, 5.0f, 0.0f);
    ChrCntl_AnimFrameRef* mixed = ChrCntl_AnimFrame_SlerpFrames(&view, c, d, 0.7f, 0);
    EXPECT_TRUE(Has(mixed, 5));
    EXPECT_FLOAT_EQ(mixed->frame.transform[5].translation[2], 3.0f);
    EXPECT_EQ(mixed->frame.transform[5].translation[3], 0.0f);
    EXPECT_FALSE(Has(mixed, 4));

    // With flag 0x80 the second frame's game movement is taken unchanged.
    ChrCntl_AnimFrameRef* taken = ChrCntl_AnimFrame_SlerpFrames(&view, a, b, 0.1f, CHRCNTL_EVAL_TAKE_NEW_GM);
    // Blending at 0.1 would give 1.2; the 3 shows that the second frame's movement was used whole.
    EXPECT_FLOAT_EQ(taken->frame.gameMovement.translation[0], 3.0f);
    // A missing input frame gives a null result, so callers have to check for it.
    EXPECT_EQ(ChrCntl_AnimFrame_SlerpFrames(&view, a, nullptr, 0.5f, 0), nullptr);
}

TEST_F(FrameFunctions, AddSubtractScaleOverlay) {
    ChrCntl_AnimFrameRef* a = Frame({1, kChrCntlGameMovementBit}, 1.0f, 0.7f, 0.2f);
    ChrCntl_AnimFrameRef* b = Frame({1, 2}, 2.0f, 0.6f, 0.5f);

    ChrCntl_AnimFrameRef* sum = ChrCntl_AnimFrame_AddFrames(&view, a, a, 0);
    // Rotations are multiplied and translations added: bone 1 has z translation 3 in each operand,
    // which makes 6.
    EXPECT_NEAR(sum->frame.transform[1].rotation[2], 1.0f, 1e-6f) << "a quarter turn twice is a half turn";
    EXPECT_NEAR(sum->frame.transform[1].rotation[3], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sum->frame.transform[1].translation[2], 6.0f);
    EXPECT_EQ(sum->frame.blendShapeWeight[0], 1.0f) << "0.7 + 0.7 capped";

    ChrCntl_AnimFrameRef* difference = ChrCntl_AnimFrame_SubtractFrames(&view, a, b, 0);
    EXPECT_TRUE(Has(difference, 2));
    // A bone that only the second frame holds is copied with its sign unchanged: 2, not -2. Bone 1
    // is in both, so its equal rotations cancel to the identity and its x becomes 1 - 2 = -1.
    EXPECT_FLOAT_EQ(difference->frame.transform[2].translation[0], 2.0f) << "only the second has bone 2: copied";
    EXPECT_NEAR(difference->frame.transform[1].rotation[3], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(difference->frame.transform[1].translation[0], -1.0f);
    EXPECT_EQ(difference->frame.blendShapeWeight[1], 0.0f) << "0.2 - 0.5 floored";
    EXPECT_TRUE(Has(difference, kChrCntlGameMovementBit));

    ChrCntl_AnimFrameRef* none = ChrCntl_AnimFrame_ScaleFrame(&view, a, 0.0f, 0);
    // Scaling by 0 leaves the bone present and turns it into the identity; it does not remove it.
    EXPECT_TRUE(Has(none, 1));
    EXPECT_NEAR(none->frame.transform[1].rotation[3], 1.0f, 1e-6f);
    EXPECT_EQ(none->frame.transform[1].translation[0], 0.0f);
    ChrCntl_AnimFrameRef* twice = ChrCntl_AnimFrame_ScaleFrame(&view, b, 2.0f, 0);
    // Bone 2 has y translation 4 in this frame, and twice that is 8.
    EXPECT_FLOAT_EQ(twice->frame.transform[2].translation[1], 8.0f);
    EXPECT_EQ(twice->frame.blendShapeWeight[0], 1.0f) << "0.6 x 2 capped";

    ChrCntl_AnimFrameRef* over = ChrCntl_AnimFrame_OverlayFrames(&view, a, b, 0);
    // Where both frames hold a bone, the overlay's transform replaces the base's, so x is 2 and
    // not the sum of 3.
    EXPECT_FLOAT_EQ(over->frame.transform[1].translation[0], 2.0f);
    EXPECT_FLOAT_EQ(over->frame.blendShapeWeight[0], 0.7f);
    EXPECT_FLOAT_EQ(over->frame.blendShapeWeight[1], 0.5f) << "the larger weight, not the sum";

    // Game movement only: no bone of the result is written.
    ChrCntl_AnimFrameRef* gmOnly = ChrCntl_AnimFrame_AddFrames(&view, a, b, CHRCNTL_EVAL_GM_ONLY);
    EXPECT_FALSE(Has(gmOnly, 1));
    // Only the first frame has game movement, and that is enough for the result to have it.
    EXPECT_TRUE(Has(gmOnly, kChrCntlGameMovementBit));
}

// The blended overlay keeps the base frame's game movement.
TEST_F(FrameFunctions, BlendedOverlayKeepsBaseMovement) {
    ChrCntl_AnimFrameRef* base = Frame({0, kChrCntlGameMovementBit}, 1.0f, 0.0f);
    ChrCntl_AnimFrameRef* over = Frame({0, kChrCntlGameMovementBit}, 5.0f, 1.0f);
    ChrCntl_AnimFrameRef* r = ChrCntl_AnimFrame_BlendedOverlayFrames(&view, base, over, 0.25f);
    ASSERT_NE(r, nullptr);
    // Only bones and weights are blended: bone 0 goes to 1 + 0.25 * (5 - 1) = 2 and the weight to
    // 0.25, while the movement stays at 1 instead of following to 2.
    EXPECT_FLOAT_EQ(r->frame.gameMovement.translation[0], 1.0f);
    EXPECT_TRUE(Has(r, kChrCntlGameMovementBit));
    EXPECT_FLOAT_EQ(r->frame.transform[0].translation[0], 2.0f);
    EXPECT_FLOAT_EQ(r->frame.blendShapeWeight[0], 0.25f);
}

// A delta with rotation (0, 0, 0, 1) moves its bone only; another rotation turns it first.
TEST_F(FrameFunctions, AdjustPose) {
    ChrCntl_PoseDelta_s& delta = character->poseAdjustments.Get()[0].poseDeltas.Get()[0];
    delta.translation[0] = 0.5f;
    // Any node whose info is an adjustment id 7 will do: a local record in console memory.
    struct {
        ChrCntl_AnimNode_s node;
        ChrCntl_AdjustPoseInfo info;
    }* record = reinterpret_cast<decltype(record)>(Place(std::vector<u8>(32, 0)));
    // The node's info pointer is set to the info stored right behind the node in the same block,
    // so both lie in console memory.
    record->node.animFnIndex = CHRCNTL_NODE_ADJUST_POSE;
    record->node.info = reinterpret_cast<const void*>(&record->info);
    record->info.adjustmentId = 7;
    ChrCntl_AnimNode_s* node = &record->node;
    ChrCntl_AnimFrameRef* frame = Frame({2}, 1.0f, 0.0f);
    // The frame is changed in place and the same pointer comes back. With the delta's rotation
    // still the identity, x goes from 1 to 1.5 and the bone keeps its quarter turn.
    ASSERT_EQ(ChrCntl_AnimFrame_AdjustPose(&view, frame, node), frame);
    EXPECT_FLOAT_EQ(frame->frame.transform[2].translation[0], 1.5f);
    EXPECT_NEAR(frame->frame.transform[2].rotation[2], kQuarterTurn[2], 1e-7f);
    for (int c = 0; c < 4; ++c) delta.rotation[c] = kQuarterTurn[c];
    // This call works on the frame already adjusted: the second quarter turn makes a half turn and
    // x goes from 1.5 to 2, the value that must survive the call with id 8.
    ChrCntl_AnimFrame_AdjustPose(&view, frame, node);
    EXPECT_NEAR(frame->frame.transform[2].rotation[2], 1.0f, 1e-6f);
    record->info.adjustmentId = 8;
    ChrCntl_AnimFrame_AdjustPose(&view, frame, node);
    EXPECT_FLOAT_EQ(frame->frame.transform[2].translation[0], 2.0f) << "no adjustment 8: unchanged";
}

TEST(FrameSlerp, DataFramesAndFactors) {
    // At position 9.5 of ten frames, regular bones wrap from frame 9 to frame 0 with factor 0.5,
    // while game movement stays on frames 8 and 9 and extrapolates with 1.5. Before the start it
    // uses frames 0 and 1 with -0.5. With a single data frame both indices are 0. The position
    // 3.0e9 does not fit in an s32 and has to end on the last frame instead of overflowing.
    const struct {
        bool gm;
        f32 frame;
        s32 n;
        s32 left, right;
        f32 factor;
        bool wrapped;
    } cases[] = {
        {false, 9.5f, 10, 9, 0, 0.5f, true},  {false, 3.25f, 10, 3, 4, 0.25f, false},
        {false, 0.4f, 1, 0, 0, 0.4f, false},  {true, 9.5f, 10, 8, 9, 1.5f, false},
        {true, -0.5f, 10, 0, 1, -0.5f, false}, {true, 0.4f, 1, 0, 0, 0.0f, false},
        {false, 3.0e9f, 10, 9, 0, 0.0f, true},
    };
    for (const auto& c : cases) {
        ChrCntl_FrameSlerp slerp;
        if (c.gm) {
            slerp.CalcForGameMovement(c.frame, c.n, 1.0f);
        } else {
            // The length equals the frame count and the rate is 1, so the wrap from the last frame
            // to the first is exactly one frame long.
            slerp.CalcForRegularBones(c.frame, f32(c.n), c.n, 1.0f);
        }
        EXPECT_EQ(slerp.m_left, c.left) << c.frame;
        EXPECT_EQ(slerp.m_right, c.right) << c.frame;
        // For the huge position only the indices and the wrap are checked, not the factor.
        if (c.frame < 1e9f) {
            EXPECT_FLOAT_EQ(slerp.m_factor, c.factor) << c.frame;
        }
        EXPECT_EQ(slerp.m_wrapped, c.wrapped) << c.frame;
    }
}

// Between the last data frame and the first, a loop's factor is d / e with d = frame / rate - (n - 1)
// and e = length / rate - (n - 1): the wrap interval is as long as the rate makes it.
TEST(FrameSlerp, LoopWrapFactorFollowsTheRate) {
    // For position 14 of length 16 at rate 1.5, d is 9 1/3 - 9 = 1/3 and e is 10 2/3 - 9 = 5/3, so
    // the factor is 0.2. At the loop's full length d equals e and the factor reaches 1, which is
    // frame 0 again. Exactly on data frame 9 the pair is already 9 and 0, with factor 0.
    const struct {
        f32 frame, length;
        s32 n;
        f32 rate;
        s32 left, right;
        f32 factor;
    } cases[] = {
        {19, 20, 10, 2, 9, 0, 0.5f},             // c 9.5, e 10 - 9
        {14, 16, 10, 1.5f, 9, 0, 0.2f},          // c 9 1/3, e 10 2/3 - 9
        {4.75f, 5, 10, 0.5f, 9, 0, 0.5f},        // c 9.5, e 10 - 9
        {13.5f, 16, 10, 1.5f, 9, 0, 0.0f},       // c exactly 9
        {19, 24, 10, 2, 9, 0, 0.5f / 3},         // e 12 - 9
        {10, 16, 10, 1.5f, 6, 7, 2.0f / 3},      // inside the data: c 6 2/3
    };
    for (const auto& c : cases) {
        ChrCntl_FrameSlerp slerp;
        slerp.CalcForRegularBones(c.frame, c.length, c.n, c.rate);
        EXPECT_EQ(slerp.m_left, c.left) << c.frame << " at rate " << c.rate;
        EXPECT_EQ(slerp.m_right, c.right) << c.frame << " at rate " << c.rate;
        EXPECT_NEAR(slerp.m_factor, c.factor, 1e-6f) << c.frame << " at rate " << c.rate;
        // A right index below the left one occurs only across the loop's end, so the expected flag
        // needs no column of its own.
        EXPECT_EQ(slerp.m_wrapped, c.right < c.left);
    }
}

class FrameBuilder : public TreeRuntime {
protected:
    ChrCntl_MotionRef_s* Motion(int i) { return bank->motions.Get()[i].Get(); }
};

// Positions near a data frame decode that frame only; game movement is the root's displacement, from
// the per-instance cache, scaled by the instance's uniform scale.
TEST_F(FrameBuilder, DataFramesAndGameMovement) {
    Load({10, 10, 10}, {MotionNode(0), MotionNode(1), MotionNode(2)});
    // 3.02 and 3.97 are close enough to a data frame to be played as exactly 3 and 4; 3.5 is a
    // true blend of both.
    for (const auto& [frame, data] : {std::pair{3.02f, 3.0f}, {3.97f, 4.0f}, {3.5f, 3.5f}}) {
        ChrCntl_AnimFrameRef* r = Eval(0, frame, frame - 1);
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(PlayedFrame(r), data) << frame;
    }
    EXPECT_EQ(view.m_NumGMCacheRequests, 0) << "no game-movement bone: identity, no cache";

    // From here on bone 0 drives the movement along x only. The motions are changed after loading,
    // directly in the hooked-up bank.
    for (int m = 0; m < 3; ++m) {
        Motion(m)->gameMovementBone = 0;
        Motion(m)->gameMovementFlags = CHRCNTL_GM_TRANS_X;
    }
    ChrCntl_AnimFrameRef* step = Eval(0, 5, 4);
    ASSERT_NE(step, nullptr);
    // The root moves one unit for each frame, so the step from 4 to 5 gives 1. That part is taken
    // out of bone 0, which then reads 0.
    EXPECT_FLOAT_EQ(step->frame.gameMovement.translation[0], 1.0f);
    EXPECT_FLOAT_EQ(PlayedFrame(step), 0.0f) << "the movement leaves the bone";
    EXPECT_TRUE(ChrCntl_AnimFrame_Cursor(step, kChrCntlGameMovementBit).IsSet());
    EXPECT_FLOAT_EQ(step->frame.absoluteGM.translation[0], 4.0f);
    // Beyond the end the movement extrapolates rather than wrapping.
    ChrCntl_AnimFrameRef* beyond = Eval(0, 10.5f, 9.5f);
    ASSERT_NE(beyond, nullptr);
    // Both 9.5 and 10.5 lie past the last data frame, 9, and are still one unit apart.
    EXPECT_FLOAT_EQ(beyond->frame.gameMovement.translation[0], 1.0f);
    view.uniformScale = 2.0f;
    // The same step as before, now doubled by the scale of 2.
    EXPECT_FLOAT_EQ(Eval(0, 5, 4)->frame.gameMovement.translation[0], 2.0f);

    // Three motions in turn keep taking the half not used last; frame 0 stays while its half does.
    const s32 hits = view.m_NumGMCacheHits;
    // The checks that follow depend on this order of motions 0, 1 and 2, because which half of the
    // cache is taken over depends on which motion was used last.
    Eval(0, 2, 1);
    EXPECT_GT(view.m_NumGMCacheHits, hits) << "frame 0 of motion 0 is cached";
    EXPECT_EQ(view.m_MotionRef1, Motion(0)) << "the first motion met the empty second half";
    Eval(1, 2, 1);
    EXPECT_EQ(view.m_MotionRef0, Motion(1));
    Eval(2, 2, 1);
    EXPECT_EQ(view.m_MotionRef1, Motion(2)) << "motion 1 was used last: motion 0's half goes";
    EXPECT_EQ(view.m_MotionRef0, Motion(1));
    // Motion 1 plays on through six more positions, more than the cache can hold, to push older
    // frames out. The scan of all four entries then looks for a frame 0 that is still there.
    for (int f = 3; f < 9; ++f) Eval(1, f, f - 1);
    bool frameZero = false;
    for (int i = 0; i < 4; ++i) frameZero = frameZero || view.m_GMCache[i].m_FrameNum == 0;
    EXPECT_TRUE(frameZero) << "frame 0 is never evicted";
}

}  // namespace
