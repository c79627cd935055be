// The character-AI interface answers constants and changes nothing; the group records start empty; the
// small state machine enters, processes and leaves its states and names them without their prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai_meta/AIFSM.h"
#include "ai_meta/AIGroup.h"
#include "plugins/character_ai/PluginCharacterAI.h"

namespace {

// The overrides answer false while WantToMoveForward answers true, whatever was passed in. The
// calls that set conversation and player control come first on purpose, since the answers checked
// after them must not depend on them.
TEST(CharacterAI, EveryOperationIsInert) {
    PluginCharacterAI ai;
    ai.Init(nullptr);
    ai.SimUpdate(cTime(3000));
    ai.SetInConversation(true, PluginCharacterAI::ACTION_GO_TO, cVector(1, 2, 3));
    ai.SetAIControlledPlayer(true);
    EXPECT_TRUE(ai.HasSimUpdate());
    EXPECT_FALSE(ai.HasMyGroupBeenScaredOff());
    EXPECT_FALSE(ai.OverrideScriptBehaviour(NPCScriptBehaviour::GO_TO_POINT, nullptr, true));
    EXPECT_FALSE(ai.OverrideGoto(cVector(1, 0, 0), true, 2.0f, nullptr, AIControlledBy::SCRIPT, true, true));
    cMatrix where;
    where.BuildIdentity();
    EXPECT_FALSE(ai.OverrideGoto(where, true, 2.0f, nullptr, AIControlledBy::SCRIPT, true, true, true));
    EXPECT_TRUE(ai.WantToMoveForward());
    EXPECT_EQ(ai.GetCurrentCommand(), -1);
    EXPECT_EQ(ai.GetFinishedCommand(), -1);
    EXPECT_EQ(ai.mPathFindingFSM.GetState(), nullptr);

    // Its seed is 80 bytes and behaves as a lone loiterer by default.
    PluginSeedCharacterAI seed{};
    // The braces zero the seed, so the 2 read back must have been written here. The 0 for the
    // crowd would look the same had nothing been written.
    PluginCharacterAI::SeedDefaults(&seed);
    EXPECT_EQ(static_cast<u32>(seed.mNPCScriptBehaviour), 2u);
    EXPECT_EQ(static_cast<u32>(seed.mCombatCrowd), 0u);
}

TEST(CharacterAI, TenEmptyGroups) {
    AIGroup* groups = GetAIGroups();
    // Both calls must return one shared array. The records are read as they stand, so a test run
    // earlier that filled a group would make this one fail.
    ASSERT_EQ(groups, GetAIGroups());
    for (s32 n = 0; n < AIGroup::kNumGroups; ++n) {
        const AIGroup& group = groups[n];
        EXPECT_EQ(group.mGroupIndex, -1);
        EXPECT_EQ(group.mGroupHash, 0u);
        EXPECT_EQ(group.mMemberCount, 0);
        EXPECT_EQ(group.mTargetCount, 0);
        EXPECT_EQ(group.mNotScaredWandInTime, cTime(0));
        for (const HybridRef& member : group.mMembers) {
            EXPECT_FALSE(member.IsBound());
        }
        EXPECT_FALSE(group.mLeaderArrived || group.mExtremeLeaderTurningSpeed || group.mInCombat || group.mBullyingSingle);
    }
}

// Only the first scope is cut, then a leading "state" in any letter case. "Robot::StateIdle"
// becomes "StateIdle" and then "Idle", "A::B::Stop" keeps "B::Stop", and "Stat" is too short to
// lose anything.
TEST(AIStateMachine, StateNamesLoseTheirScopeAndPrefix) {
    struct Case {
        const char* name;
        const char* kept;
    };
    const Case cases[] = {
        {"Robot::StateIdle", "Idle"}, {"Walking", "Walking"}, {"A::B::Stop", "B::Stop"}, {"STATEx", "x"},
        {"sTaTe", ""},                {"Stat", "Stat"},       {"::", ""},                {"Robot::Stat", "Stat"},
    };
    AIFSM machine;
    for (const Case& c : cases) {
        machine.SetStateName(c.name);
        ASSERT_NE(machine.GetStateName(), nullptr);
        EXPECT_STREQ(machine.GetStateName(), c.kept) << c.name;
        // The kept name points into the caller's string, which must therefore outlive its use. The
        // upper bound is inclusive because "sTaTe" leaves a pointer to the terminating zero.
        EXPECT_TRUE(machine.GetStateName() >= c.name && machine.GetStateName() <= c.name + std::strlen(c.name))
            << "no copy is made";
    }
}

// Each handler logs the event number it receives: 0 on entering, 1 on processing and 2 on leaving.
class Robot {
public:
    void Idle(s32 event) { log.push_back("idle" + std::to_string(event)); }
    void Walk(s32 event) { log.push_back("walk" + std::to_string(event)); }
    std::vector<std::string> log;
};

TEST(AIStateMachine, EntersProcessesAndLeavesStates) {
    Robot robot;
    AIFSM::State<Robot> idle(&robot, &Robot::Idle);
    AIFSM::State<Robot> walk(&robot, &Robot::Walk);
    AIFSM machine;
    machine.ProcessState();
    machine.ExitState();
    EXPECT_TRUE(robot.log.empty()) << "nothing without a state";
    machine.SetState(&idle);
    machine.ProcessState();
    machine.SetState(&walk);
    // Setting the current state again leaves and re-enters it, giving walk2 and walk0. The first
    // ExitState below adds the last walk2; the second one and SetState(nullptr) find nothing to
    // leave and log nothing.
    machine.SetState(&walk);
    machine.ExitState();
    machine.ExitState();
    machine.SetState(nullptr);
    const std::vector<std::string> want = {"idle0", "idle1", "idle2", "walk0", "walk2", "walk0", "walk2"};
    EXPECT_EQ(robot.log, want);
    EXPECT_EQ(machine.GetState(), nullptr);
}

}  // namespace
