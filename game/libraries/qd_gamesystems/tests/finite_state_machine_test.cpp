// The table-driven state machine: refusals, next states, group changes and the per-step call cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finite_state_machine/FiniteStateMachine.h"

namespace {

using Log = std::vector<std::string>;

// Drives a FiniteStateMachine with states and groups that write each Enter and Exit into one
// shared log, so a test can compare the exact order of calls a switch makes. The fixture fills the
// machine's tables before each test; a test then calls SetState or Process and reads the log, the
// machine's ids or a state's call count. States and groups are created with new and handed to the
// machine, which deletes them when it is initialised again, so the fixture itself frees nothing.
class LogState : public FSMState {
public:
    LogState(s32 id, s32 group, Log& log, s32 next = NEXTSTATE_NONE) : mId(id), mGroup(group), mNext(next), mLog(&log) {}
    s32 Process() override {
        ++processed;
        // A result of 1 asks for another call within the same step and 0 ends the step.
        return keepRunning ? 1 : 0;
    }
    void Enter() override { mLog->push_back("enter " + std::to_string(mId)); }
    void Exit() override { mLog->push_back("exit " + std::to_string(mId)); }
    s32 NextStateRequired() override { return mNext; }
    s32 GetFSMStateId() override { return mId; }
    s32 GetFSMGroupId() override { return mGroup; }

    s32 processed = 0;
    bool keepRunning = false;

private:
    s32 mId, mGroup, mNext;
    Log* mLog;
};

class LogGroup : public FSMGroup {
public:
    LogGroup(s32 id, Log& log) : mId(id), mLog(&log) {}
    void Enter() override { mLog->push_back("group enter " + std::to_string(mId)); }
    void Exit() override { mLog->push_back("group exit " + std::to_string(mId)); }
    s32 GetFSMGroupId() override { return mId; }

private:
    s32 mId;
    Log* mLog;
};

class StateMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // Six state slots give ids 0 to 5 and three group slots give 0 to 2; id 0 is the null
        // state, and 5 stays free for the tests.
        machine.Initialise(6, 3, nullptr);
        for (auto* s : {a = new LogState(1, 1, log), b = new LogState(2, 1, log), c = new LogState(3, 0, log),
                        needsNext = new LogState(4, 2, log, FSMState::NEXTSTATE_REQUIRED)}) {
            machine.RegisterState(s);
        }
        machine.RegisterGroup(new LogGroup(1, log));
        machine.RegisterGroup(new LogGroup(2, log));
    }
    // Hands over the entries so far and leaves the log empty, so each check sees just the calls
    // since the last one.
    Log Take() { return std::exchange(log, {}); }

    // Declared before the machine and so destroyed after it, which keeps the states' log pointers
    // valid for the machine's whole life.
    Log log;
    FiniteStateMachine machine;
    LogState *a, *b, *c, *needsNext;
};

TEST_F(StateMachine, RefusedChangesLeaveEverythingAsItWas) {
    ASSERT_EQ(machine.SetState(1, 0), 1);
    // Drops the entries of the accepted switch, so the empty log below speaks for the refused ones
    // alone.
    Take();
    EXPECT_EQ(machine.SetState(5, 0), 0) << "no state registered under 5";
    EXPECT_EQ(machine.SetState(6, 0), 0) << "beyond the table";
    EXPECT_EQ(machine.SetState(-1, 0), 0);
    EXPECT_EQ(machine.SetState(2, 6), 0) << "next state beyond the table";
    EXPECT_EQ(machine.SetState(4, 0), 0) << "a required next state is missing";
    EXPECT_EQ(machine.SetState(4, 5), 0) << "a required next state is not registered";
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(machine.m_CurrentStateId, 1);
    EXPECT_EQ(machine.m_CurrentGroupId, 1);

    EXPECT_EQ(machine.SetState(4, 3), 1);
    EXPECT_EQ(machine.m_NextStateId, 3);
    EXPECT_EQ(machine.SetState(2, 3), 1);
    EXPECT_EQ(machine.m_NextStateId, 0) << "a state taking no next state drops it";
    EXPECT_EQ(machine.m_LastStateId, 4);
}

TEST_F(StateMachine, GroupsChangeOnlyBetweenGroups) {
    machine.SetState(1, 0);
    EXPECT_EQ(Take(), (Log{"group enter 1", "enter 1"}));
    machine.SetState(2, 0);
    EXPECT_EQ(Take(), (Log{"exit 1", "enter 2"})) << "same group: no group calls";
    machine.SetState(2, 0);
    EXPECT_EQ(Take(), (Log{"exit 2", "enter 2"})) << "re-entering runs exit and enter again";
    machine.SetState(3, 0);
    EXPECT_EQ(Take(), (Log{"exit 2", "group exit 1", "enter 3"})) << "group 0 is entered silently";
    // State 4 requires a registered next state, so passing 0 here would be refused and log
    // nothing.
    machine.SetState(4, 1);
    EXPECT_EQ(Take(), (Log{"exit 3", "group enter 2", "enter 4"}));
    machine.SetState(0, 0);
    EXPECT_EQ(Take(), (Log{"exit 4", "group exit 2"})) << "the null state has no enter";
}

TEST_F(StateMachine, ProcessRunsAtMostOneHundredCallsAndFollowsSwitches) {
    machine.Process();
    EXPECT_EQ(a->processed, 0) << "nothing runs in the null state";
    machine.SetState(1, 0);
    a->keepRunning = true;
    machine.Process();
    EXPECT_EQ(a->processed, 100);
    machine.Process();
    EXPECT_EQ(a->processed, 200);

    // A state that switches and asks for more lets the new state run in the same step.
    class Switcher : public LogState {
    public:
        Switcher(FiniteStateMachine& m, Log& log) : LogState(5, 0, log), mMachine(&m) {}
        s32 Process() override {
            LogState::Process();
            // Switches from inside the running call: the 1 returned next makes the machine call
            // state 3, whose 0 ends the step, hence one call each.
            mMachine->SetState(3, 0);
            return 1;
        }
        FiniteStateMachine* mMachine;
    };
    auto* switcher = new Switcher(machine, log);
    machine.RegisterState(switcher);
    machine.SetState(5, 0);
    machine.Process();
    EXPECT_EQ(switcher->processed, 1);
    EXPECT_EQ(c->processed, 1);
}

TEST_F(StateMachine, FirstRegistrationWinsAndOutOfRangeIdsAreIgnored) {
    // Both objects live on the stack, so the machine must not keep them: the Initialise below
    // would delete them.
    LogState duplicate(1, 2, log);
    LogState outside(6, 0, log);
    machine.RegisterState(&duplicate);
    machine.RegisterState(&outside);
    EXPECT_EQ(machine.GetState(1), a);
    EXPECT_EQ(machine.GetState(0), &gNullState);
    EXPECT_STREQ(gNullState.GetDescriptor(), "FSMStateIdNull");
    EXPECT_STREQ(a->GetDescriptor(), "This should not be used.");

    // Initialising again drops (and deletes) everything registered before.
    machine.Initialise(2, 1, nullptr);
    // Id 1 still fits the new table of two, so the null pointer shows an emptied slot, not a range
    // refusal; the fixture's state pointers now dangle.
    EXPECT_EQ(machine.GetState(1), nullptr);
    EXPECT_EQ(machine.m_CurrentStateId, 0);
    EXPECT_EQ(machine.SetState(1, 0), 0);
}

}  // namespace
