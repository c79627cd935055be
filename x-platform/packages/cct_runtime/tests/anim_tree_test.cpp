/*
 * Checks animation tree nodes by what they show: how many frames a node counts, and which motion
 * it plays at which frame. A test builds small trees, loads one state per tree and then calls
 * Count or Eval with the state's index. Parameters that change at run time live in
 * instance-variable slots, which tests set directly or fill from gVariables. Eval resets the blend
 * stack before it runs, so a returned pose has to be read before the next Eval. Translations blend
 * with the rest of the pose, so between motions 0 and 1 the motion index reads as the blend
 * factor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim_tree_fixture.h"

namespace {

using namespace CctTest;
using Testing::CctNodeDesc;

// Game variables for the tests: the value of variable i is gVariables[i].
f32 gVariables[4] = {};
f32 ReadVariable(ChrCntl_AnimViewInfo_s*, s32 index) { return gVariables[index]; }
// Entry 3 has a name but no function, which covers a registered variable that cannot be evaluated
// and reads 0.
ChrCntl_VariableFnTableEntry gVariableTable[4] = {
    {"v0", ReadVariable}, {"v1", ReadVariable}, {"v2", ReadVariable}, {"v3", nullptr}};

// Adds game variables to the tree fixture. The table is registered after the base set-up and
// withdrawn before the base tear-down, and the values are zeroed so that one test's settings do
// not reach the next.
class AnimTree : public TreeRuntime {
protected:
    void SetUp() override {
        TreeRuntime::SetUp();
        ChrCntl_RegisterVariableFnTable(gVariableTable, 4);
        for (f32& v : gVariables) v = 0.0f;
    }
    void TearDown() override {
        ChrCntl_RegisterVariableFnTable(nullptr, 0);
        TreeRuntime::TearDown();
    }
};

// The meaning of childInfo depends on the parent: under a rate node 0 counts whole frames and 1
// fractional ones, under a random select it is a weight, and under a variable select it is a range
// of values.
CctNodeDesc WithChildInfo(CctNodeDesc node, std::vector<u32> childInfo) {
    node.childInfo = std::move(childInfo);
    return node;
}

// Every count rule over motions of 10, 20, 40, 30, 8, 11, 12 and 6 frames.
TEST_F(AnimTree, FrameCounts) {
    // These are indices into the list of lengths given to Load below, so both must keep the same
    // order.
    enum { M10, M20, M40, M30, M8, M11, M12, M6 };
    struct Case {
        const char* what;
        CctNodeDesc tree;
        f32 count;
    };
    // Delay 5 and duration 10, then the mode values. The incoming child starts at the delay: 5 +
    // 40 = 45 frames.
    const CctNodeDesc transition = Node(CHRCNTL_NODE_TRANSITION, {MotionNode(M10), MotionNode(M40)}, {F(5), F(10), 0, 0, 0});
    // With the fourth value at 1 the incoming child waits for the fade to finish: 5 + 10 + 40 =
    // 55.
    const CctNodeDesc holdFirst = Node(CHRCNTL_NODE_TRANSITION, {MotionNode(M10), MotionNode(M40)}, {F(5), F(10), 0, 1, 0});
    // Six incoming frames would end at 11, inside the fade, so the fade's own end counts: 5 + 10 =
    // 15.
    const CctNodeDesc shortIn = Node(CHRCNTL_NODE_TRANSITION, {MotionNode(M10), MotionNode(M6)}, {F(5), F(10), 0, 0, 0});
    CctNodeDesc primary = MotionNode(M30, CHRCNTL_NODE_PRIMARY);
    primary.info = {F(5), F(14), F(1)};
    // A rate of 2 stretches the 9 intervals of 10 frames to 18, hence 19 whole frames, while the
    // fractional form is 10 x 2 = 20. A range includes both ends, 14 - 5 + 1 = 10, but does not
    // exceed a child of 8 frames. A blend interpolates the lengths: 20 + 0.25 x (40 - 20) = 25.
    const std::vector<Case> cases = {
        {"sequence 10 + 20", Node(CHRCNTL_NODE_SEQUENCE, {MotionNode(M10), MotionNode(M20)}), 30},
        {"reverse 10 + 20", Node(CHRCNTL_NODE_REVERSE, {MotionNode(M10), MotionNode(M20)}), 30},
        {"rate 2, whole frames", Node(CHRCNTL_NODE_FRAME_RATE, {WithChildInfo(MotionNode(M10), {0})}, {F(2)}), 19},
        {"rate 2, fractional", Node(CHRCNTL_NODE_FRAME_RATE, {WithChildInfo(MotionNode(M10), {1})}, {F(2)}), 20},
        {"rate 0.25 rounds 3.5 up", Node(CHRCNTL_NODE_FRAME_RATE, {WithChildInfo(MotionNode(M11), {0})}, {F(0.25f)}), 4},
        {"range 5-14 of 30", Node(CHRCNTL_NODE_FRAME_RANGE, {MotionNode(M30)}, {F(5), F(14)}), 10},
        {"range 5-14 of 8", Node(CHRCNTL_NODE_FRAME_RANGE, {MotionNode(M8)}, {F(5), F(14)}), 8},
        {"blend 0.25 of 20 and 40", Node(CHRCNTL_NODE_BLEND, {MotionNode(M20), MotionNode(M40)}, {F(0.25f)}), 25},
        {"overlay 30 and 10", Node(CHRCNTL_NODE_OVERLAY, {MotionNode(M30), MotionNode(M10)}), 10},
        {"transition play-loop", transition, 45},
        {"transition hold-first", holdFirst, 55},
        {"transition short incoming", shortIn, 15},
        {"primary 5-14", primary, 10},
        {"stitch", Node(CHRCNTL_NODE_STITCH, {}), 1},
        {"add takes the longest", Node(CHRCNTL_NODE_ADD, {MotionNode(M10), MotionNode(M40), MotionNode(M6)}), 40},
    };
    std::vector<CctNodeDesc> trees;
    // One state per case, so a case's index is also its state's index.
    for (const Case& c : cases) trees.push_back(c.tree);
    Load({10, 20, 40, 30, 8, 11, 12, 6}, trees);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Count(int(i)), cases[i].count) << cases[i].what;
}

// Counts that read slots: repeats, variable rates and blends, and the frame-position node.
TEST_F(AnimTree, CountsFromSlots) {
    Load({12, 11, 20, 40},
         {Node(CHRCNTL_NODE_REPEAT, {MotionNode(0)}, {0, 100, F(0), F(0)}),
          Node(CHRCNTL_NODE_VARIABLE_FRAME_RATE, {WithChildInfo(MotionNode(1), {0})}, {101, 0, 0}),
          Node(CHRCNTL_NODE_VARIABLE_BLEND_POSE, {MotionNode(2), MotionNode(3)}, {0, F(0), F(1), 102}),
          Node(CHRCNTL_NODE_VARIABLE_SELECT_FRAME, {MotionNode(3)}, {0, F(0), F(10), 103})});
    // The slot holds the repeats after the first play: 2 gives 12 x 3 = 36 frames and 0.5 gives 12
    // x 1.5 = 18.
    ChrCntl_InstVars_Set(vars, 100, 2.0f);
    EXPECT_EQ(Count(0), 36);
    ChrCntl_InstVars_Set(vars, 100, 0.5f);
    EXPECT_EQ(Count(0), 18);
    gVariables[0] = 4.0f;  // a rate of 4: factor 0.25, and (11 - 1) 0.25 + 1 = 3.5 truncated
    // Count works from slot 101 and not from the variable, so the conversion has to run first.
    ChrCntl_AnimTree_EvalVariables(&view, Root(1), vars);
    EXPECT_EQ(Slot(101), 0.25f);
    // The fixed-rate node in FrameCounts rounds the same 3.5 up to 4.
    EXPECT_EQ(Count(1), 3);
    gVariables[0] = 0.5f;
    ChrCntl_AnimTree_EvalVariables(&view, Root(2), vars);
    // Interpolating the lengths, as the plain blend does, would give 30 here.
    EXPECT_EQ(Count(2), 40) << "the longer child whatever the value";
    EXPECT_EQ(Count(3), 1);
    EXPECT_EQ(Slot(Root(3)->Child(0)->numFramesInstVarIndex), 40) << "the child's count is still stored";
}

// Conversions of game variables into slots, with an unregistered index reading 0.
TEST_F(AnimTree, VariableConversions) {
    // The two floats of a conversion are a start and a width, not a start and an end: the slot
    // receives (value - start) / width.
    Load({10}, {Node(CHRCNTL_NODE_VARIABLE_BLEND, {MotionNode(0), MotionNode(0)}, {0, F(2), F(4), 100}),
                Node(CHRCNTL_NODE_VARIABLE_FRAME_RATE, {WithChildInfo(MotionNode(0), {0})}, {101, 0, 0}),
                Node(CHRCNTL_NODE_VARIABLE_SELECT_FRAME, {MotionNode(0)}, {0, F(0), F(10), 102}),
                Node(CHRCNTL_NODE_VARIABLE_FRAME_RATE, {WithChildInfo(MotionNode(0), {0})}, {103, 3, 0})});
    // With start 2 and width 4, the value 4 gives 0.5, 1 gives -0.25 and 8 gives 1.5, so the blend
    // factor is not clamped; the select-frame fraction is held between 0 and 1. A rate is stored
    // as its reciprocal, so 0.5 becomes 2. A rate of 0 gives 1000, and 0.00001, whose reciprocal
    // is 100000, stops at 10000.
    const struct {
        int state;
        f32 variable;
        s32 slot;
        f32 expected;
    } cases[] = {
        {0, 4, 100, 0.5f}, {0, 1, 100, -0.25f}, {0, 8, 100, 1.5f},
        {1, 0.5f, 101, 2}, {1, 0, 101, 1000}, {1, 0.00001f, 101, 10000}, {1, 4, 101, 0.25f}, {1, -2, 101, -0.5f},
        {2, 3, 102, 0.3f}, {2, -3, 102, 0}, {2, 13, 102, 1},
        {3, 7, 103, 1000},  // variable 3 has no function: 0
    };
    for (const auto& c : cases) {
        // Only variable 0 is set. The last case reads variable 3, so its 7 must have no effect.
        gVariables[0] = c.variable;
        ChrCntl_AnimTree_EvalVariables(&view, Root(c.state), vars);
        EXPECT_FLOAT_EQ(Slot(c.slot), c.expected) << c.state << " " << c.variable;
    }
    // The two indices lie just outside the four registered entries, one on each side.
    EXPECT_EQ(ChrCntl_Variable_EvalValue(-1, &view), 0.0f);
    EXPECT_EQ(ChrCntl_Variable_EvalValue(4, &view), 0.0f);
}

// Ten frames repeat every 9, so 12.5 becomes 12.5 - 9 = 3.5. A length of 1 would make that cycle 0
// and is given a cycle of 1 instead. Negative frames and the last frame itself come back
// unchanged.
TEST(AnimTreeWrap, WrapRule) {
    EXPECT_FLOAT_EQ(ChrCntl_AnimTree_WrapFrame(12.5f, 10.0f), 3.5f);
    EXPECT_FLOAT_EQ(ChrCntl_AnimTree_WrapFrame(12.5f, 1.0f), 0.5f);
    EXPECT_EQ(ChrCntl_AnimTree_WrapFrame(-2.0f, 10.0f), -2.0f);
    EXPECT_EQ(ChrCntl_AnimTree_WrapFrame(9.0f, 10.0f), 9.0f);
}

// Where each time-mapping node plays its motions, read off the pose.
TEST_F(AnimTree, TimeMapping) {
    CctNodeDesc primaryFromZero = MotionNode(2, CHRCNTL_NODE_PRIMARY);
    primaryFromZero.info = {F(0), F(20), F(1)};
    CctNodeDesc primaryFromFive = primaryFromZero;
    primaryFromFive.info = {F(5), F(20), F(1)};
    Load({10, 20, 30},
         {Node(CHRCNTL_NODE_SEQUENCE, {MotionNode(0), MotionNode(1)}),
          Node(CHRCNTL_NODE_REVERSE, {MotionNode(0), MotionNode(1)}),
          Node(CHRCNTL_NODE_FRAME_RANGE, {MotionNode(2)}, {F(10), F(15)}),
          primaryFromZero, primaryFromFive,
          Node(CHRCNTL_NODE_FRAME_RATE, {WithChildInfo(MotionNode(2), {1})}, {F(2)}),
          Node(CHRCNTL_NODE_OVERLAY, {MotionNode(2), MotionNode(0)}),
          Node(CHRCNTL_NODE_REPEAT, {MotionNode(0)}, {0, 100, F(1), F(1)})});
    // Sequence frame 15 lies 15 - 10 = 5 frames into motion 1. The reverse node spans 30 frames,
    // so 0 maps to 29, which is frame 19 of its second child. The range adds its start, 10 + 8 =
    // 18, and stops at 15. The repeat cases stand in this order because the step from -1 to 0
    // draws the repeat count that the later case and the checks after the loop rely on.
    const struct {
        const char* what;
        int state;
        f32 frame, prev;
        f32 motion, played;
    } cases[] = {
        {"sequence, second child", 0, 15, 14.5f, 1, 5},
        {"sequence past the end: last child at 0", 0, 30, 29, 1, 0},
        {"reverse mirrors 0 to 29", 1, 0, 1, 1, 19},
        {"range shifts and lowers to the end", 2, 8, 7, 2, 15},
        {"primary from 0 clamps to the end", 3, 25, 24, 2, 20},
        {"primary from 5 clamps below the end", 4, 25, 24, 2, 19},
        {"rate 2 halves time", 5, 10, 9, 2, 5},
        {"overlay wraps its child: 25 - 9 x 2", 6, 25, 24, 0, 7},
        {"repeat begins: one repeat drawn, 20 frames", 7, 0, -1, 0, 0},
        {"repeat wraps into its cycle of 10", 7, 12.5f, 12, 0, 3.5f},
    };
    for (const auto& c : cases) {
        ChrCntl_AnimFrameRef* frame = Eval(c.state, c.frame, c.prev);
        ASSERT_NE(frame, nullptr) << c.what;
        EXPECT_FLOAT_EQ(PlayedMotion(frame), c.motion) << c.what;
        EXPECT_NEAR(PlayedFrame(frame), c.played, 1e-4f) << c.what;
    }
    EXPECT_EQ(Slot(100), 1.0f) << "minimum equals maximum";
    // Ten frames played once and repeated once: 10 x (1 + 1).
    EXPECT_EQ(Count(7), 20.0f);
}

// Nodes without a frame: a Stitch child makes a blend give nothing; EventCheck and Primary give
// nothing in a pre-pass.
TEST_F(AnimTree, NodesWithoutFrame) {
    CctNodeDesc primary = MotionNode(0, CHRCNTL_NODE_PRIMARY);
    primary.info = {F(0), F(9), F(1)};
    Load({10}, {Node(CHRCNTL_NODE_BLEND, {MotionNode(0), Node(CHRCNTL_NODE_STITCH, {})}, {F(0.5f)}),
                Node(CHRCNTL_NODE_EVENT_CHECK, {MotionNode(0)}), primary,
                Node(CHRCNTL_NODE_RAGDOLL, {})});
    EXPECT_EQ(Eval(0, 3, 2), nullptr);
    // Same tree and frames as the next check, so the pre-pass flag alone accounts for the missing
    // frame there.
    EXPECT_NE(Eval(1, 3, 2), nullptr);
    EXPECT_EQ(Eval(1, 3, 2, CHRCNTL_EVAL_PREPASS), nullptr);
    EXPECT_EQ(Eval(2, 3, 2, CHRCNTL_EVAL_PREPASS), nullptr);
    EXPECT_EQ(Eval(3, 3, 2), nullptr);
    EXPECT_EQ(Count(3), 0.0f) << "a ragdoll without its callback counts 0";
    EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 0) << "every frame released";
}

// Transition node with delay 5 and duration 10 between motions 0 and 1.
TEST_F(AnimTree, TransitionNode) {
    // The second tree differs in its modes: 2 holds the outgoing child at the delay, and 1 keeps
    // the incoming child back until the fade is over.
    Load({40, 40}, {Node(CHRCNTL_NODE_TRANSITION, {MotionNode(0), MotionNode(1)}, {F(5), F(10), 0, 0, 0}),
                    Node(CHRCNTL_NODE_TRANSITION, {MotionNode(0), MotionNode(1)}, {F(5), F(10), 2, 1, 0})});
    // Before the delay only the outgoing child plays, at the node's own frame.
    ChrCntl_AnimFrameRef* before = Eval(0, 3, 2);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(PlayedMotion(before), 0);
    EXPECT_EQ(PlayedFrame(before), 3);
    // At 5 the outgoing child plays at 5 + 5 = 10 and the incoming one at 0, with factor 1/11.
    ChrCntl_AnimFrameRef* first = Eval(0, 5, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(PlayedMotion(first), 1.0f / 11.0f, 1e-5f);
    // The incoming child contributes frame 0, which leaves 10 x (1 - 1/11) from the outgoing one.
    EXPECT_NEAR(PlayedFrame(first), 10.0f * 10.0f / 11.0f, 1e-4f);
    // The fade ends at 5 + 10 = 15; the incoming child started at 5 and has reached 10.
    ChrCntl_AnimFrameRef* after = Eval(0, 15, 14);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PlayedMotion(after), 1);
    EXPECT_EQ(PlayedFrame(after), 10);
    ChrCntl_AnimFrameRef* held = Eval(1, 15, 14);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(PlayedFrame(held), 0) << "hold-first starts the incoming child after the fade";
    // Hold: the outgoing child stays at the delay during the fade.
    ChrCntl_AnimFrameRef* hold = Eval(1, 9, 8);
    ASSERT_NE(hold, nullptr);
    // The factor is (frame - delay + 1) / (duration + 1), here (9 - 5 + 1) / 11. Over frames 5 to
    // 14 it runs from 1/11 to 10/11, so both children contribute on each whole frame of the fade.
    const f32 t = 5.0f / 11.0f;
    EXPECT_NEAR(PlayedFrame(hold), 5.0f * (1 - t), 1e-4f);
}

// Blend 0.25 of 20 and 40 frames runs both through 25 frames; the ends play one child rescaled.
TEST_F(AnimTree, BlendNodes) {
    Load({20, 40}, {Node(CHRCNTL_NODE_BLEND, {MotionNode(0), MotionNode(1)}, {F(0.25f)}),
                    Node(CHRCNTL_NODE_BLEND, {MotionNode(0), MotionNode(1)}, {F(0.0f)}),
                    Node(CHRCNTL_NODE_VARIABLE_BLEND_POSE, {MotionNode(0), MotionNode(1)}, {0, F(0), F(1), 100})});
    // Cleared first because it is global: the check further down must speak for this evaluation
    // only.
    gNumFramesFrameRateAdjust = 0.0f;
    // Frame 12.5 is halfway through the blended 25 frames, so each child stands at half of its own
    // length.
    ChrCntl_AnimFrameRef* half = Eval(0, 12.5f, 12.5f);
    ASSERT_NE(half, nullptr);
    // Child 0 runs at 20 / 25 of the node's rate (at 10), child 1 at 40 / 25 (at 20).
    EXPECT_NEAR(PlayedFrame(half), 10.0f + 0.25f * (20.0f - 10.0f), 1e-3f);
    EXPECT_EQ(Slot(Root(0)->numFramesInstVarIndex), 25);
    EXPECT_EQ(gNumFramesFrameRateAdjust, 0.0f) << "the count was already 25: no jump";

    // Factor 0 leaves child 0 alone and gives the node its 20 frames, so frame 10 maps to itself.
    ChrCntl_AnimFrameRef* end = Eval(1, 10, 9);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(PlayedMotion(end), 0);
    EXPECT_EQ(PlayedFrame(end), 10);

    // No EvalVariables call follows: the factor of 0.5 checked below shows that evaluating the
    // node converts the variable by itself.
    gVariables[0] = 0.5f;
    ChrCntl_AnimFrameRef* pose = Eval(2, 20, 19);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(Slot(Root(2)->numFramesInstVarIndex), 40) << "mode 0 runs both through the longer length";
    EXPECT_NEAR(PlayedMotion(pose), 0.5f, 1e-5f);
}

// Three-child Add is child 0 plus (child 1 minus child 2); Subtract is child 0 minus that.
TEST_F(AnimTree, AddAndSubtractNodes) {
    Load({10, 10, 10}, {Node(CHRCNTL_NODE_ADD, {MotionNode(0), MotionNode(1), MotionNode(2)}),
                        Node(CHRCNTL_NODE_SUBTRACT, {MotionNode(0), MotionNode(1), MotionNode(2)})});
    // The motion index takes part in the arithmetic like the rest of the translation, so the
    // expected -1 is a sum and not a motion number. The data frames of children 1 and 2 cancel,
    // leaving child 0's 4.
    ChrCntl_AnimFrameRef* add = Eval(0, 4, 3);
    ASSERT_NE(add, nullptr);
    EXPECT_FLOAT_EQ(PlayedMotion(add), 0 + (1 - 2));
    EXPECT_FLOAT_EQ(PlayedFrame(add), 4 + (4 - 4));
    ChrCntl_AnimFrameRef* sub = Eval(1, 4, 3);
    ASSERT_NE(sub, nullptr);
    EXPECT_FLOAT_EQ(PlayedMotion(sub), 0 - (1 - 2));
}

// Select nodes: weighted random choice, the variable's ranges, no choice while paused, and the
// cross-fade from the child left behind.
TEST_F(AnimTree, SelectNodes) {
    // Weights 1, 1 and 2 divide a total of 4: draws below 1 pick child 0, from 1 to 2 child 1, and
    // above that child 2. Slot 100 records the choice, and flag 1 leaves the recorded child out of
    // the next draw.
    const auto weighted = [](u32 flags) {
        return Node(CHRCNTL_NODE_RANDOM_SELECT,
                    {WithChildInfo(MotionNode(0), {F(1)}), WithChildInfo(MotionNode(1), {F(1)}),
                     WithChildInfo(MotionNode(2), {F(2)})},
                    {100, flags, F(0)});
    };
    CctNodeDesc ranges = Node(CHRCNTL_NODE_VARIABLE_SELECT,
                              {WithChildInfo(MotionNode(0), {F(0), F(1)}), WithChildInfo(MotionNode(1), {F(1), F(2)})},
                              {101, 0, 1, F(0)});
    CctNodeDesc zeros = Node(CHRCNTL_NODE_RANDOM_SELECT,
                             {WithChildInfo(MotionNode(0), {F(0)}), WithChildInfo(MotionNode(1), {F(0)})}, {102, 0, F(0)});
    // The last value is a fade of 10 frames; the other select nodes here have 0 and switch at
    // once.
    CctNodeDesc fading = Node(CHRCNTL_NODE_VARIABLE_SELECT,
                              {WithChildInfo(MotionNode(0), {F(0), F(1)}), WithChildInfo(MotionNode(1), {F(1.5f), F(2)})},
                              {103, 0, 1, F(10)});
    Load({10, 20, 30}, {weighted(0), weighted(1), ranges, zeros, fading});

    // A table position whose value is 0.3 or near it: r = 1.2 of 4 picks child 1; avoiding child 2,
    // r = 0.6 of 2 picks child 0.
    u32 position = 0;
    while (!(Rand01Table[position] > 0.26f && Rand01Table[position] < 0.49f)) ++position;
    // The accepted values stay clear of the edges: 0.26 to 0.49 times 4 is 1.04 to 1.96, inside
    // child 1, and times 2 is 0.52 to 0.98, inside child 0. The position is set before each of the
    // two draws so that both use the same value.
    RandTablePos = position;
    ASSERT_NE(Eval(0, 0, -1), nullptr);
    EXPECT_EQ(Slot(100), 1.0f);
    EXPECT_EQ(Count(0), 20.0f) << "the node takes the chosen child's count";
    // Makes child 2 the previous choice; without it the weights total 1 + 1 = 2.
    ChrCntl_InstVars_Set(vars, 100, 2.0f);
    RandTablePos = position;
    ASSERT_NE(Eval(1, 0, -1), nullptr);
    EXPECT_EQ(Slot(100), 0.0f);

    // At the bound shared by both ranges the first child wins, and 5, which lies in neither, reads
    // child 0. The step from 2 to 3 is no restart, so this node also chooses in the middle of
    // play.
    for (const auto& [value, child] : {std::pair{1.0f, 0.0f}, {5.0f, 0.0f}, {1.5f, 1.0f}}) {
        gVariables[0] = value;
        ASSERT_NE(Eval(2, 3, 2), nullptr);
        EXPECT_EQ(Slot(101), child) << value;
    }
    ASSERT_NE(Eval(3, 0, -1), nullptr);
    EXPECT_EQ(Slot(102), 0.0f) << "all weights 0";

    // Paused (frame equals previous frame, length above 1) keeps the choice even when restarting.
    view.curMotion = bank->motions.Get()[0].Get();
    view.numFrames = 20.0f;
    view.frameNum = view.prevFrameNum = 4.0f;
    // Plants child 1 as the choice to keep. Going from frame 5 back to 0 is the restart that would
    // otherwise draw again.
    ChrCntl_InstVars_Set(vars, 100, 1.0f);
    ASSERT_NE(Eval(0, 0, 5), nullptr);
    EXPECT_EQ(Slot(100), 1.0f);

    // Switching from child 0 (left at 4) to child 1 fades with factor frame / 10.
    view.frameNum = 5.0f;
    gVariables[0] = 0.5f;
    // Settles the node on child 0 at frame 4, so that the next evaluation has a child to leave.
    ASSERT_NE(Eval(4, 4, 3), nullptr);
    view.lastSelectChild = 0;
    gVariables[0] = 1.75f;
    ChrCntl_AnimFrameRef* fade = Eval(4, 5, 4);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(view.lastSelectChild, 0);
    EXPECT_EQ(view.lastSelectFrameNum, 4.0f);
    // The factor is the node's frame over the fade length, 5 / 10, and not the single frame
    // elapsed since the switch. Child 0 stays at 4 while child 1 plays at 5.
    EXPECT_NEAR(PlayedMotion(fade), 0.5f, 1e-5f);
    EXPECT_NEAR(PlayedFrame(fade), 4.0f + 0.5f * (5.0f - 4.0f), 1e-4f);
}

// Scale nodes, and the slerped evaluation's snap and skip.
TEST_F(AnimTree, ScaleNodesAndSlerpedEvaluation) {
    // These nodes scale the pose and not the time: at frame 6 a factor of 0.5 halves the
    // translation, so PlayedFrame reads 3 although the motion is still at 6.
    Load({10}, {Node(CHRCNTL_NODE_VARIABLE_SCALE, {MotionNode(0)}, {0, F(2), F(4)}),
                Node(CHRCNTL_NODE_SCALE, {MotionNode(0)}, {F(0.5f)}), MotionNode(0)});
    // The factor is (value - 2) / 4 held between 0 and 1: the value 1 falls below and gives 0, 10
    // would give 2 and stops at 1, and 4 gives 0.5.
    for (const auto& [value, scale] : {std::pair{1.0f, 0.0f}, {10.0f, 1.0f}, {4.0f, 0.5f}}) {
        gVariables[0] = value;
        ChrCntl_AnimFrameRef* frame = Eval(0, 6, 5);
        ASSERT_NE(frame, nullptr);
        EXPECT_FLOAT_EQ(PlayedFrame(frame), 6 * scale) << value;
    }
    ChrCntl_AnimFrameRef* half = Eval(1, 6, 5);
    ASSERT_NE(half, nullptr);
    EXPECT_FLOAT_EQ(PlayedFrame(half), 3);

    // The slerped evaluation is called directly, so the count and the blend-stack reset that Eval
    // performs have to be done here first.
    Count(2);
    ChrCntl_FrameSlerp slerp;
    slerp.m_left = 2;
    slerp.m_right = 3;
    // So close to 0 that the right frame is not evaluated at all; a full slerp would show 2.0005.
    slerp.m_factor = 0.0005f;
    ChrCntl_AnimFrame_ResetBlendStack();
    ChrCntl_AnimFrameRef* left = AnimTree_EvaluateSlerped(&view, Root(2), vars, &slerp, 1, 0, 1);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(PlayedFrame(left), 2);
    EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_CurAnimFrameCount, 1) << "one evaluation";
    slerp.m_factor = 0.6f;
    // With this flag a factor of 0.6 goes to the nearer frame, 3, where blending would show 2.6.
    view.flags |= CHRCNTL_VIEWFLAG_SNAP_SLERP;
    ChrCntl_AnimFrameRef* snapped = AnimTree_EvaluateSlerped(&view, Root(2), vars, &slerp, 1, 0, 1);
    ASSERT_NE(snapped, nullptr);
    EXPECT_FLOAT_EQ(PlayedFrame(snapped), 3);
}

// EventCheck fires the motion three nodes down a path of nodes with children; a path that ends early
// or at a node that plays no motion fires nothing; outgoing states fire nothing.
int gEvents = 0;
void CountEvent(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s*) { ++gEvents; }

TEST_F(AnimTree, EventCheckFiresOnlyAMotionsEvents) {
    // Three steps down from the EventCheck reach the motion here; in the shallow tree the motion
    // sits only two steps down.
    const CctNodeDesc deep = Node(CHRCNTL_NODE_EVENT_CHECK,
                                  {Node(CHRCNTL_NODE_SCALE, {Node(CHRCNTL_NODE_SCALE, {MotionNode(0)}, {F(1)})}, {F(1)})});
    const CctNodeDesc shallow = Node(CHRCNTL_NODE_EVENT_CHECK, {Node(CHRCNTL_NODE_SCALE, {MotionNode(0)}, {F(1)})});
    Testing::CharacterDesc desc = SimpleCharacter(0xC1, 3);
    // Still needed for the character with filter 9, the slots and the view, although its bank is
    // replaced below.
    Load({10}, {deep, shallow});
    // The bank's motion 0 has no events yet: rebuild with one at frame 3.
    Testing::MotionBankDesc bankDesc = SimpleBank(0xC1, {}, 0);
    Testing::CctMotionDesc motion;
    motion.id = 1;
    motion.numFrames = 10;
    motion.skeletonFilterId = 9;
    motion.data = FrameNumberMotion(0, 10);
    motion.events = {{3.0f, "step", {}, -1, -1}};
    bankDesc.motions.push_back(motion);
    std::vector<CctNodeDesc> trees = {deep, shallow};
    // Repeats what Load does for its states, including numbering the frame-count slots of each
    // tree from 0.
    for (std::size_t s = 0; s < trees.size(); ++s) {
        int next = 0;
        NumberSlots(trees[s], next);
        bankDesc.states.push_back({"state" + std::to_string(s), trees[s]});
    }
    // The first bank is withdrawn while the fixture's pointer still refers to it. Root goes
    // through that pointer, so later calls to Eval run the new trees.
    ASSERT_EQ(Character_UnregisterMotionBank(bank, character), 0);
    bank = LoadBank(bankDesc);
    ASSERT_TRUE(Character_RegisterMotionBank(bank, character));
    ChrCntl_EventsOut_RegisterEventHandler(CountEvent);
    gEvents = 0;
    // The step from 2 to 4 passes the event at frame 3.
    ASSERT_NE(Eval(0, 4, 2), nullptr);
    EXPECT_EQ(gEvents, 1);
    // Repeats the step that fired before, so an unchanged total shows that the flag alone silences
    // it.
    ASSERT_NE(Eval(0, 4, 2, CHRCNTL_EVAL_PREV_STATE), nullptr);
    EXPECT_EQ(gEvents, 1) << "outgoing state";
    ASSERT_NE(Eval(1, 4, 2), nullptr);
    EXPECT_EQ(gEvents, 1) << "the third step of the path would leave the tree";
    // Removes the handler so that later tests do not keep calling it.
    ChrCntl_EventsOut_RegisterEventHandler(nullptr);
}

}  // namespace
