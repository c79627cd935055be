#include <gtest/gtest.h>

#include <cmath>

#include "anim_tree_fixture.h"
#include "kettra_rt_cct/ChrCntlInstance.h"

namespace {

using namespace CctTest;
using Testing::CctNodeDesc;
using Testing::CctTransitionDesc;

constexpr f32 kStep = 0.04f;  // the 25 Hz logic step
constexpr f32 kFramesPerStep = kStep * 59.94f;

f32 gCondition = 0.0f;
f32 ConditionVariable(ChrCntl_AnimViewInfo_s*, s32) { return gCondition; }
ChrCntl_VariableFnTableEntry gConditionTable[1] = {{"condition", ConditionVariable}};

std::vector<std::string> gFired;
void RecordEvent(ChrCntl_AnimViewInfo_s*, ChrCntl_EventInfo_s* event) { gFired.emplace_back(event->eventName.Get()); }

// A wrapper node (a Scale by 1) gives a root with a child, as host requests need.
CctNodeDesc Playing(int motion) { return Node(CHRCNTL_NODE_SCALE, {MotionNode(motion)}, {F(1)}); }

class Instance : public TreeRuntime {
protected:
    void SetUp() override {
        TreeRuntime::SetUp();
        gCondition = 0.0f;
        gFired.clear();
        ChrCntl_RegisterVariableFnTable(gConditionTable, 1);
        ChrCntl_EventsOut_RegisterEventHandler(RecordEvent);
    }
    void TearDown() override {
        ChrCntl_EventsOut_RegisterEventHandler(nullptr);
        ChrCntl_RegisterVariableFnTable(nullptr, 0);
        if (instance.character != nullptr) Character_DeInitAnimViewInfo(&instance);
        TreeRuntime::TearDown();
    }
    void Start(int state) {
        ASSERT_EQ(Character_InitAnimViewInfo(&instance, nullptr, character), 1);
        instance.boneMatrices = matrices;
        ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, StateId(state)));
    }
    bool Step(f32 dt = kStep) { return ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(&instance, dt, nullptr, -1, nullptr); }
    // Bone 0's model-space position: (data frame, motion index, 0) scaled by the uniform scale.
    f32 Played() const { return matrices[0][3][0]; }
    f32 Motion() const { return matrices[0][3][1]; }

    ChrCntl_AnimViewInfo_s instance{};
    f32 matrices[8][4][4] = {};
};

TEST_F(Instance, StepsAtTheLogicRate) {
    Load({30, 1, 30}, {Playing(0), Playing(1), Playing(2)}, 3, {0, 1, 1});
    Start(0);
    EXPECT_TRUE(Step());
    EXPECT_EQ(instance.frameNum, 0.0f) << "the first advance holds";
    EXPECT_EQ(instance.flags & CHRCNTL_VIEWFLAG_FRESH, 0);
    EXPECT_EQ(Played(), 0.0f);
    EXPECT_TRUE(Step());
    EXPECT_FLOAT_EQ(instance.frameNum, kFramesPerStep);
    EXPECT_NEAR(Played(), kFramesPerStep, 1e-4f);
    EXPECT_FLOAT_EQ(matrices[1][3][0], Played() + 1.0f) << "bone 1 sits one unit along its parent";

    instance.m_AnimSpeed = 0.0f;
    Step();
    EXPECT_FLOAT_EQ(instance.frameNum, 2 * kFramesPerStep) << "speed 0 plays at normal speed";
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(instance.frameNum, 29.0f) << "a state that does not loop holds its last frame";
    EXPECT_TRUE(ChrCntl_Extensions_AnimEnd(&instance));

    // Backwards play ends at frame 1 without a loop.
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, StateId(0)));
    for (int i = 0; i < 3; ++i) Step(-kStep);
    EXPECT_EQ(instance.frameNum, 1.0f);
    EXPECT_NE(instance.flags & CHRCNTL_VIEWFLAG_BACKWARDS, 0);

    // A one-frame looping state arms the clamp at its end.
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, StateId(1)));
    Step();  // the loop flag comes from the first evaluation of the state
    Step();
    EXPECT_NE(instance.flags & CHRCNTL_VIEWFLAG_CLAMP_AT_END, 0);
    EXPECT_TRUE(ChrCntl_Extensions_AnimEnd(&instance)) << "one frame counts as ended";

    // A looping state wraps.
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, StateId(2)));
    bool wrapped = false;
    for (int i = 0; i < 13; ++i) {
        Step();
        wrapped = wrapped || (instance.flags & CHRCNTL_VIEWFLAG_WRAPPED) != 0;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(Played(), 13 * kFramesPerStep - 29.0f, 1e-3f);

    // Refresh at dt 0 rebuilds without moving.
    const f32 frame = instance.frameNum;
    EXPECT_TRUE(Step(0.0f));
    EXPECT_EQ(instance.frameNum, frame);
}

// Rules: the ordered list by target hash, triggers, conditions, windows; delays and blends; cuts.
TEST_F(Instance, TransitionsByRule) {
    const s32 s0 = StateId(0);
    const s32 s1 = StateId(1);
    const s32 s2 = StateId(2);
    Testing::CctConditionDesc half{11, 0, 0.5f, {}};
    Testing::CctConditionDesc orHalf{1, 0, 0, {half}};
    Testing::CctConditionDesc andHalf{0, 0, 0, {half, half}};
    Testing::CctConditionDesc variable{10, 0, 0, {}};
    std::vector<CctTransitionDesc> rules(4);
    rules[0].fromStateId = s0, rules[0].toStateId = s1, rules[0].onEventIndex = -4, rules[0].condition = orHalf;
    rules[0].endFrame = 100;
    rules[1].fromStateId = s0, rules[1].toStateId = s2, rules[1].onEventIndex = -4, rules[1].condition = andHalf;
    rules[1].endFrame = 100, rules[1].delay = 4, rules[1].duration = 8;
    rules[2].fromStateId = s2, rules[2].toStateId = s0, rules[2].onEventIndex = -2, rules[2].endFrame = 100;
    rules[3].fromStateId = s1, rules[3].toStateId = s0, rules[3].onEventIndex = -4, rules[3].condition = variable;
    rules[3].startFrame = 5, rules[3].endFrame = 8;
    Load({30, 30, 30}, {Playing(0), Playing(1), Playing(2)}, 3, {}, rules);
    Start(0);
    instance.flags &= ~CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
    Step();
    // The Or over 0.5 is false, the And over 0.5 true: state 2 fires, with its delay of 4 then 8 of blend.
    EXPECT_EQ(instance.stateId, s2);
    EXPECT_TRUE(ChrCntl_Transition_CurrentlyTransitioning(&instance, instance.prevStateHeadIndex));
    Step();
    EXPECT_EQ(Motion(), 0.0f) << "only the old state plays during the delay";
    Step();
    Step();
    const f32 e = instance.frameNum;
    EXPECT_GT(e, 4.0f);
    EXPECT_NEAR(Motion(), 2.0f * (e - 4.0f) / 8.0f, 1e-3f) << "then a linear blend";
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(Motion(), 2.0f);
    // State 2 ends: the -2 rule takes it back to state 0, blended over its 10 frames.
    for (int i = 0; i < 12 && instance.stateId == s2; ++i) Step();
    EXPECT_EQ(instance.stateId, s0);

    // A cut leaves nothing to blend from; the default rule blends over 10 frames.
    instance.flags |= CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, s1));
    EXPECT_FALSE(ChrCntl_Transition_CurrentlyTransitioning(&instance, instance.prevStateHeadIndex));
    ASSERT_TRUE(ChrCntl_Extensions_TransitionToStateById(&instance, s2, true, false));
    const ChrCntl_PrevStateInfo& entry = instance.prevState[ChrCntl_Transition_PrevSlot(instance.prevStateHeadIndex)];
    EXPECT_EQ(f32{entry.transitionInfo.duration}, 10.0f);
    EXPECT_EQ(entry.flagValidTransition, 1);

    // A rule as long as its target is shortened for that change only.
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&instance, s0));
    ChrCntl_StateTransition_s& shared = *bank->transitions.Get()[1].Get();
    shared.parameters.duration = 50.0f;
    instance.flags &= ~CHRCNTL_VIEWFLAG_NO_AUTO_TRANSITIONS;
    EXPECT_GT(ChrCntl_Transition_ConsiderTransitions(&instance, -4), 0);
    EXPECT_EQ(instance.stateId, s2);
    const ChrCntl_PrevStateInfo& used = instance.prevState[ChrCntl_Transition_PrevSlot(instance.prevStateHeadIndex)];
    EXPECT_EQ(f32{used.transitionInfo.duration}, 29.0f);
    EXPECT_EQ(f32{shared.parameters.duration}, 50.0f) << "the bank's rule stays as loaded";
}

// Events across a loop's wrap fire after 28 and up to 2; exclusion keeps a slot quiet; a refresh fires none.
TEST_F(Instance, Events) {
    Testing::CctEventDesc early{1.0f, "early", {}, -1, -1};
    Testing::CctEventDesc middle{15.0f, "middle", {}, -1, -1};
    Testing::CctEventDesc late{29.0f, "late", {}, -1, -1};
    Testing::CctEventDesc excluded{10.0f, "excluded", {{1, Testing::FloatBits(60.0f), ""}}, 0, 0};
    CctNodeDesc primary = MotionNode(0, CHRCNTL_NODE_PRIMARY);
    primary.info = {F(0), F(29), F(1)};
    Load({30}, {primary}, 3, {1}, {}, {{early, middle, late, excluded}});
    Start(0);
    ChrCntl_MotionRef_s* motion = bank->motions.Get()[0].Get();
    instance.numFrames = 30.0f;
    ChrCntl_Motion_ProcessEvents(motion, &instance, 2.0f, 28.0f, 30.0f, 0);
    EXPECT_EQ(gFired, (std::vector<std::string>{"early", "late"}));
    gFired.clear();
    // Exclusion of 60 (1/59.94 s units): at most about once a second.
    int fires = 0;
    for (int i = 0; i < 50; ++i) {
        instance.curTime += kStep;
        ChrCntl_Motion_ProcessEvents(motion, &instance, 11.0f, 9.0f, 30.0f, 0);
        fires += int(gFired.size());
        gFired.clear();
    }
    EXPECT_EQ(fires, 2) << "two seconds of steps";
    Step();
    Step();
    gFired.clear();
    instance.frameNum = 14.5f;
    instance.prevFrameNum = 14.0f;
    Step(0.0f);
    EXPECT_TRUE(gFired.empty()) << "a refresh step fires nothing";
}

// The window an advance fires: forwards (prev, frame], with an event at 0 also fired from prev 0;
// backwards [frame, prev).
TEST_F(Instance, EventWindows) {
    std::vector<Testing::CctEventDesc> events;
    for (f32 f : {0.0f, 5.0f, 7.0f, 10.0f, 11.0f}) events.push_back({f, std::to_string(int(f)), {}, -1, -1});
    Load({30}, {Playing(0)}, 3, {}, {}, {events});
    Start(0);
    ChrCntl_MotionRef_s* motion = bank->motions.Get()[0].Get();
    using Names = std::vector<std::string>;
    const struct {
        f32 prev;
        f32 frame;
        bool backwards;
        Names fired;
    } cases[] = {
        {5, 10, false, {"7", "10"}},  {4.999f, 7, false, {"5", "7"}}, {0, 3, false, {"0"}},
        {0.5f, 5, false, {"5"}},      {10, 5, true, {"5", "7"}},      {11, 0, true, {"0", "5", "7", "10"}},
    };
    for (const auto& c : cases) {
        gFired.clear();
        instance.flags = c.backwards ? CHRCNTL_VIEWFLAG_BACKWARDS : 0;
        ChrCntl_Motion_ProcessEvents(motion, &instance, c.frame, c.prev, 30.0f, 0);
        EXPECT_EQ(gFired, c.fired) << c.prev << " to " << c.frame;
    }
}

// The overlay's weight: blending in sin(pi t / 2) with t = elapsed / duration, steady from t = 1 (the
// weight is then t); blending out sin(pi t / 2) with t = 1 - elapsed / duration, the overlay removed
// once that is 0 or less, or at once for a zero duration.
TEST(SecondaryOverlay, BlendWeights) {
    const f32 kPi = 3.14159265f;
    const struct {
        s32 direction;
        f32 elapsed;
        f32 duration;
        f32 weight;
        s32 directionAfter;
        bool removed;
    } cases[] = {
        {0, 0.5f, 1, 0, 0, false},
        {1, 0.25f, 1, std::sin(kPi / 8), 1, false},
        {1, 0.5f, 2, std::sin(kPi / 8), 1, false},
        {1, 0.75f, 1, std::sin(3 * kPi / 8), 1, false},
        {1, 1, 1, 1, 0, false},
        {1, 1.5f, 1, 1.5f, 0, false},
        {1, 0.5f, 0, 1, 0, false},
        {-1, 0.25f, 1, std::sin(3 * kPi / 8), -1, false},
        {-1, 1.5f, 2, std::sin(kPi / 8), -1, false},
        {-1, 1, 1, 0, 0, true},
        {-1, 1.5f, 1, 0, 0, true},
        {-1, 0, 0, 0, 0, true},
    };
    ChrCntl_AnimNode_s tree{};
    for (const auto& c : cases) {
        ChrCntl_AnimViewInfo_s overlay{};
        overlay.stateId = 5;
        overlay.animTree = &tree;
        overlay.secBlendDirection = s16(c.direction);
        overlay.secBlendTimeElapsed = c.elapsed;
        overlay.secBlendDuration = c.duration;
        EXPECT_FLOAT_EQ(ChrCntl_Secondary_CalcBlendInfo(&overlay, 123.0f), c.weight) << c.direction << " " << c.elapsed;
        EXPECT_EQ(overlay.secBlendDirection, c.directionAfter) << c.direction << " " << c.elapsed;
        EXPECT_EQ(overlay.stateId, c.removed ? -1 : 5) << c.direction << " " << c.elapsed;
        EXPECT_EQ(overlay.animTree, c.removed ? nullptr : &tree) << c.direction << " " << c.elapsed;
    }
    ChrCntl_AnimViewInfo_s overlay{};
    overlay.secBlendTimeElapsed = 3;
    overlay.secBlendDirection = 1;
    ChrCntl_Secondary_Reset(&overlay);
    EXPECT_EQ(overlay.secBlendTimeElapsed, 0.0f);
    EXPECT_EQ(overlay.secBlendDirection, -1);
}

// Through the step: an overlay playing motion 1 (bone 0 at height 1) over motion 0 (height 0) shows
// its weight as bone 0's height, in over a second and out over a second, and is then gone.
TEST_F(Instance, SecondaryOverlayBlendsInAndOut) {
    Load({30, 30}, {Playing(0), Playing(1)});
    Start(0);
    ChrCntl_AnimViewInfo_s overlay{};
    ASSERT_EQ(Character_InitAnimViewInfo(&overlay, nullptr, character), 1);
    ASSERT_TRUE(ChrCntl_Extensions_SetToStateById(&overlay, StateId(1)));
    instance.next = &overlay;
    overlay.secBlendDirection = 1;
    overlay.secBlendTimeElapsed = 0.0f;
    overlay.secBlendDuration = 1.0f;
    const f32 kPi = 3.14159265f;
    const f32 in[] = {std::sin(kPi / 8), std::sin(kPi / 4), std::sin(3 * kPi / 8), 1.0f, 1.0f};
    for (f32 weight : in) {
        ASSERT_TRUE(Step(0.25f));
        EXPECT_FLOAT_EQ(Motion(), weight);
    }
    EXPECT_EQ(overlay.secBlendDirection, 0) << "steady once the weight reached 1";
    ChrCntl_Secondary_Reset(&overlay);
    const f32 out[] = {std::sin(3 * kPi / 8), std::sin(kPi / 4), std::sin(kPi / 8)};
    for (f32 weight : out) {
        ASSERT_TRUE(Step(0.25f));
        EXPECT_FLOAT_EQ(Motion(), weight);
    }
    ASSERT_TRUE(Step(0.25f));
    EXPECT_EQ(Motion(), 0.0f) << "the weight fell to 0: the overlay is gone";
    EXPECT_EQ(overlay.animTree, nullptr);
    EXPECT_EQ(overlay.stateId, -1);
    EXPECT_EQ(overlay.secBlendDirection, 0);
    ASSERT_TRUE(Step(0.25f));
    EXPECT_EQ(Motion(), 0.0f);
    instance.next = nullptr;
    Character_DeInitAnimViewInfo(&overlay);
}

// Matrices: uniform scale, world bone, modifiers in bone order (17th ignored, disabled skipped).
TEST_F(Instance, Matrices) {
    Load({10}, {Playing(0)}, 4);
    Start(0);
    Step();
    Step();
    const f32 x = Played();
    instance.uniformScale = 2.0f;
    Step(0.0f);
    EXPECT_FLOAT_EQ(Played(), 2.0f * x);
    EXPECT_FLOAT_EQ(matrices[2][3][0], 2.0f * (x + 3.0f)) << "bone 2: 1 + 2 along the chain";
    instance.uniformScale = 1.0f;

    instance.m_WorldBone = 1;
    Step(0.0f);
    EXPECT_EQ(matrices[1][3][0], 0.0f);
    EXPECT_EQ(matrices[0][3][0], 0.0f) << "the world bone's ancestors become the identity";
    EXPECT_FLOAT_EQ(instance.m_WorldTransform[3][0], x + 1.0f);
    EXPECT_FLOAT_EQ(matrices[2][3][0], 2.0f) << "children relative to the world bone";
    instance.m_WorldBone = -1;

    ChrCntl_Transform lift = kChrCntlIdentityTransform;
    lift.translation[1] = 5.0f;
    ChrCntl_Transform more = kChrCntlIdentityTransform;
    more.translation[1] = 7.0f;
    ChrCntl_Transform others[16];
    ChrCntl_BoneMod_Register(&instance, &more, nullptr, 2, 0x1 | 0x8);
    ChrCntl_BoneMod_Register(&instance, &lift, nullptr, 1, 0x1 | 0x8);
    for (ChrCntl_Transform& t : others) ChrCntl_BoneMod_Register(&instance, &t, nullptr, 3, 0x1);
    EXPECT_EQ(instance.numBoneMods, 16) << "the 17th is ignored";
    EXPECT_EQ(instance.boneMods[0].transform, &lift) << "sorted by bone";
    Step(0.0f);
    EXPECT_FLOAT_EQ(matrices[1][3][1], 5.0f);
    EXPECT_FLOAT_EQ(matrices[2][3][1], 12.0f) << "bone 2 carries its parent's lift and its own";
    ChrCntl_BoneMod_SetEnable(&instance, 1, false);
    Step(0.0f);
    EXPECT_FLOAT_EQ(matrices[1][3][1], 0.0f) << "a disabled modifier leaves its bone animated";
    ChrCntl_BoneMod_Unregister(&instance, &lift);
    EXPECT_EQ(instance.numBoneMods, 15);
    EXPECT_EQ(instance.boneMods[0].transform, &more);
}

// GrabFrame in its three styles: a Primary node's range and rate, a plain Motion node's whole motion,
// and bones that stop at the instance's skeleton although the motion's filter holds 40.
TEST_F(Instance, GrabFrame) {
    CctNodeDesc primary = MotionNode(0, CHRCNTL_NODE_PRIMARY);
    primary.info = {F(2), F(6), F(1)};
    motionBones = 40;
    Load({10}, {primary, Playing(0)}, 3);
    Start(0);
    instance.flags |= CHRCNTL_VIEWFLAG_NO_MATRICES;
    for (f32& v : matrices[3][0]) v = 99.0f;
    const struct {
        int state;
        f32 frame;
        f32 played;
    } cases[] = {{0, 13, 3}, {0, 9, 6}, {0, 1, 2}, {1, 12, 2}, {1, 9.5f, 9}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ChrCntl_Extensions_GrabFrame(&instance, c.frame, u32(StateId(c.state)), CHRCNTL_EXTENSIONS_GRAB_LOCAL));
        EXPECT_EQ(matrices[0][3][0], c.played) << c.state << " " << c.frame;
        EXPECT_EQ(matrices[1][3][0], 1.0f) << "local: bone 1's own offset";
    }
    EXPECT_EQ(instance.flags, 0) << "every flag reset";
    EXPECT_EQ(matrices[3][0][0], 99.0f) << "nothing written past the skeleton's three bones";
    ASSERT_TRUE(ChrCntl_Extensions_GrabFrame(&instance, 13, u32(StateId(0)), CHRCNTL_EXTENSIONS_GRAB_MODEL));
    EXPECT_EQ(matrices[1][3][0], 4.0f);
    EXPECT_EQ(matrices[2][3][0], 6.0f);
    ASSERT_TRUE(ChrCntl_Extensions_GrabFrame(&instance, 13, u32(StateId(0)), CHRCNTL_EXTENSIONS_GRAB_QUAT));
    EXPECT_EQ(matrices[0][0][3], 1.0f);
    EXPECT_EQ(matrices[0][3][0], 3.0f);
    EXPECT_EQ(matrices[0][3][3], 0.0f);
    EXPECT_FALSE(ChrCntl_Extensions_GrabFrame(&instance, 1, 0x1234u, CHRCNTL_EXTENSIONS_GRAB_LOCAL));
    EXPECT_EQ(ChrCntl_LengthOfFirstMotionInState(&instance, StateId(1)), 10.0f);
}

// Condition trees: comparisons read child 1 before child 0 (a variable counting its reads tells which
// came first); Xor counts the children that are exactly 1, reading them all; unknown functions give 0.
f32 gReads = 0.0f;
f32 CountingVariable(ChrCntl_AnimViewInfo_s*, s32) { return gReads += 1.0f; }
ChrCntl_VariableFnTableEntry gCountingTable[1] = {{"reads", CountingVariable}};

TEST_F(Instance, ConditionTrees) {
    using Condition = Testing::CctConditionDesc;
    const auto constant = [](f32 value) { return Condition{11, 0, value, {}}; };
    const Condition read{10, 0, 0, {}};
    const struct {
        const char* what;
        Condition condition;
        f32 value;
        f32 reads;
    } cases[] = {
        // Child 1 reads 1, then child 0 reads 2.
        {"2 = 1", {4, 0, 0, {read, read}}, 0, 2},
        {"2 != 1", {5, 0, 0, {read, read}}, 1, 2},
        {"2 > 1", {6, 0, 0, {read, read}}, 1, 2},
        {"2 < 1", {7, 0, 0, {read, read}}, 0, 2},
        {"2 >= 1", {8, 0, 0, {read, read}}, 1, 2},
        {"2 <= 1", {9, 0, 0, {read, read}}, 0, 2},
        {"3 > 5", {6, 0, 0, {constant(3), constant(5)}}, 0, 0},
        {"3 < 5", {7, 0, 0, {constant(3), constant(5)}}, 1, 0},
        {"4 >= 4", {8, 0, 0, {constant(4), constant(4)}}, 1, 0},
        {"4 <= 4", {9, 0, 0, {constant(4), constant(4)}}, 1, 0},
        {"4 = 4", {4, 0, 0, {constant(4), constant(4)}}, 1, 0},
        {"4 != 4", {5, 0, 0, {constant(4), constant(4)}}, 0, 0},
        {"xor 1 1 1", {2, 0, 0, {constant(1), constant(1), constant(1)}}, 1, 0},
        {"xor 1 1", {2, 0, 0, {constant(1), constant(1)}}, 0, 0},
        {"xor 1 0.5", {2, 0, 0, {constant(1), constant(0.5f)}}, 1, 0},
        {"xor 0.5 2 1 1", {2, 0, 0, {constant(0.5f), constant(2), constant(1), constant(1)}}, 0, 0},
        {"xor 0 0", {2, 0, 0, {constant(0), constant(0)}}, 0, 0},
        {"xor reads 1 2 3", {2, 0, 0, {read, read, read}}, 1, 3},
        {"not 0.5", {3, 0, 0, {constant(0.5f)}}, 0, 0},
        {"not 0", {3, 0, 0, {constant(0)}}, 1, 0},
        {"function 12", {12, 0, 7, {}}, 0, 0},
    };
    std::vector<CctTransitionDesc> rules;
    for (const auto& c : cases) {
        CctTransitionDesc rule;
        rule.condition = c.condition;
        rules.push_back(rule);
    }
    Load({30}, {Playing(0)}, 3, {}, rules);
    Start(0);
    ChrCntl_RegisterVariableFnTable(gCountingTable, 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        gReads = 0.0f;
        const ChrCntl_ConditionNode_s* condition = bank->transitions.Get()[i].Get()->condition.Get();
        EXPECT_EQ(ChrCntl_ConditionTree_Evaluate(condition, &instance), cases[i].value) << cases[i].what;
        EXPECT_EQ(gReads, cases[i].reads) << cases[i].what;
    }
}

// A recount to N frames keeps the frame's phase: frame += (N - old) frac(frame / (old - 1)), nothing
// for an old count of 1; the blend the state came in by is rescaled by N / old, except on the first
// recount after the change. Without the recount flag the old count stands.
TEST_F(Instance, RecountKeepsThePhase) {
    Load({22}, {Playing(0)});
    Start(0);
    const struct {
        f32 old;
        f32 frame;
        bool justChanged;
        bool recount;
        f32 count;
        f32 newFrame;
        f32 scale;  // of the ring entry's start, delay and duration
    } cases[] = {
        {11, 5, false, true, 22, 10.5f, 2},       {11, 25, false, true, 22, 30.5f, 2},
        {11, 7.5f, true, true, 22, 15.75f, 1},    {1, 0.5f, false, true, 22, 0.5f, 22},
        {22, 5, false, true, 22, 5, 1},           {44, 10, false, true, 22, 10 - 22.0f * 10 / 43, 0.5f},
        {11, 5, false, false, 11, 5, 1},
    };
    for (const auto& c : cases) {
        const s32 slot = ChrCntl_Transition_PrevSlot(instance.prevStateHeadIndex);
        ChrCntl_PrevStateInfo& entry = instance.prevState[slot];
        entry.animTree = instance.animTree;
        entry.flagValidTransition = 1;
        entry.startFrame = 4;
        entry.transitionInfo.delay = 2;
        entry.transitionInfo.duration = 6;
        instance.numFrames = c.old;
        instance.frameNum = c.frame;
        instance.flags &= ~(CHRCNTL_VIEWFLAG_JUST_CHANGED | CHRCNTL_VIEWFLAG_RECOUNT);
        if (c.justChanged) instance.flags |= CHRCNTL_VIEWFLAG_JUST_CHANGED;
        if (c.recount) instance.flags |= CHRCNTL_VIEWFLAG_RECOUNT;
        EXPECT_EQ(ChrCntl_Transition_EvaluateCurrentNumFrames(&instance, instance.animTree, instance.instVars), c.count)
            << c.old << " " << c.frame;
        EXPECT_EQ(instance.numFrames, c.count);
        EXPECT_FLOAT_EQ(instance.frameNum, c.newFrame) << c.old << " " << c.frame;
        EXPECT_FLOAT_EQ(entry.startFrame, 4 * c.scale) << c.old << " " << c.frame;
        EXPECT_FLOAT_EQ(f32{entry.transitionInfo.delay}, 2 * c.scale) << c.old << " " << c.frame;
        EXPECT_FLOAT_EQ(f32{entry.transitionInfo.duration}, 6 * c.scale) << c.old << " " << c.frame;
        if (c.recount) {
            EXPECT_EQ(instance.flags & (CHRCNTL_VIEWFLAG_JUST_CHANGED | CHRCNTL_VIEWFLAG_RECOUNT), 0);
        }
    }
}

// Start frames in the target by the rule's flags (target of 20 frames, current frame 15 of 30).
TEST_F(Instance, TransitionStartFrames) {
    Load({30}, {Playing(0)});
    Start(0);
    instance.frameNum = 15.0f;
    instance.numFrames = 30.0f;
    const struct {
        s32 flags;
        f32 toFrame;
        f32 start;
    } cases[] = {{0x3, 0.5f, 5.0f}, {0x1, 0.25f, 5.0f}, {0x1, -0.25f, 15.0f}, {0x2, 0.5f, 7.5f}, {0x2, -2.0f, -10.0f},
                 {0x0, 3.0f, 3.0f}};
    for (const auto& c : cases) {
        ChrCntl_StateTransition_s rule{};
        rule.toFrame = c.toFrame;
        rule.parameters.flags = c.flags;
        EXPECT_FLOAT_EQ(ChrCntl_TransitionStartFrame(&instance, &rule, 20.0f), c.start) << c.flags << " " << c.toFrame;
    }
}

// Locators: found by name hash in the model's list; their matrix follows the bone once it has moved.
TEST_F(Instance, Locators) {
    locators = {{{"hand", 1}}};
    Load({30}, {Playing(0)});
    Start(0);
    const s32 index = ChrCntl_Locator_IndexFromHashedName(&instance, Testing::CctNameHash("hand"));
    ASSERT_EQ(index, 0);
    EXPECT_EQ(ChrCntl_Locator_IndexFromHashedName(&instance, Testing::CctNameHash("foot")), -1);
    f32 m[4][4];
    ASSERT_TRUE(ChrCntl_Locator_GetMatrix(&instance, index, m));
    EXPECT_EQ(m[3][0], 0.0f) << "identity bone matrices while fresh";
    Step();
    Step();
    ASSERT_TRUE(ChrCntl_Locator_GetMatrix(&instance, index, m));
    EXPECT_FLOAT_EQ(m[3][0], matrices[1][3][0]);
    EXPECT_FALSE(ChrCntl_Locator_GetMatrix(&instance, 1, m));
}

}  // namespace
