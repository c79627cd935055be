#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Policy/Policy.h"
#include "Slots/SlotGroupManager.h"
#include "sas_streaming_fixture.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;
using Strings = std::vector<std::string>;

// A policy that asks for a fixed list of files and logs the manager's hooks around it.
class ListPolicy : public SAS::iPolicy {
public:
    ListPolicy(Strings files, Strings& log, std::string name) : mFiles(std::move(files)), mLog(&log), mName(std::move(name)) {}
    void AllocateSlots(SAS::iPolicyManager* manager) override {
        mLog->push_back(mName + ":ask");
        for (const std::string& file : mFiles) {
            positions.push_back(manager->AllocateSlot(FileName(file.c_str()), SAS::kGroupBasePriority, nullptr));
        }
    }
    std::vector<int> positions;

private:
    Strings mFiles;
    Strings* mLog;
    std::string mName;
};

class TestPolicyManager : public SAS::iPolicyManager {
public:
    TestPolicyManager(SAS::iSlotGroupManager* group, std::vector<SAS::iPolicy*> policies, Strings& log)
        : iPolicyManager(group), mLog(&log) {
        for (SAS::iPolicy* policy : policies) {
            mTrackers.push_back({0, policy});
        }
    }
    int GetPolicyNum() const override { return static_cast<int>(mTrackers.size()); }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(mTrackers.data()); }
    void BeginAllocatingPolicy(SAS::iPolicy*) override { mLog->push_back("begin " + std::to_string(mCurrentPolicy)); }
    void FinishAllocatingPolicy(SAS::iPolicy*) override { mLog->push_back("finish " + std::to_string(mCurrentPolicy)); }

private:
    std::vector<SAS::PolicyTracker> mTrackers;
    Strings* mLog;
};

class PolicyTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SlotGroupId("Policies"), 700, 0x1000, 4, 0, 0}});
    }
    void TearDown() override {
        group.UnInit();
        StreamingFixture::TearDown();
    }
    SAS::VirtualSlotGroupManager group{SlotGroupId("Policies")};
    Strings log;
};

// Earlier policies win: on a group of 4 the first policy takes 3 slots and the second 1, and the third
// is not asked in this update. Each policy's mask shows the slots it asked for.
TEST_F(PolicyTest, EarlierPoliciesFillTheGroupFirst) {
    ListPolicy first({"a.str", "b.str", "c.str"}, log, "first");
    ListPolicy second({"d.str"}, log, "second");
    ListPolicy third({"e.str"}, log, "third");
    TestPolicyManager manager(&group, {&first, &second, &third}, log);
    manager.Init();
    EXPECT_TRUE(group.IsManagerInitialised());
    manager.Process();
    EXPECT_TRUE(log.empty());  // disabled until enabled
    manager.Enable(true);
    manager.Process();
    EXPECT_EQ(log, (Strings{"begin 0", "first:ask", "finish 0", "begin 1", "second:ask", "finish 1"}));
    EXPECT_EQ(first.positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(second.positions, (std::vector<int>{3}));
    EXPECT_TRUE(manager.IsAllSlotAllocated());
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x7u);
    EXPECT_EQ(manager.GetPolicies()[1].mSlotMask, 0x8u);
    EXPECT_EQ(manager.GetPolicies()[2].mSlotMask, 0u);
    EXPECT_EQ(group.GetVirtualSlot(3)->mDesiredFileName.mHashCode, FileName("d.str").mHashCode);
    EXPECT_EQ(group.GetVirtualSlot(0)->mDesiredPriority, 700);
    manager.UnInit();
    EXPECT_FALSE(group.IsManagerInitialised());
}

// A file asked for twice in one update keeps its first position and uses one slot; a disabled policy is
// skipped but still gets its finish hook; asking beyond the group requests nothing.
TEST_F(PolicyTest, RepeatsDisabledPoliciesAndOverflow) {
    ListPolicy twice({"a.str", "b.str", "a.str"}, log, "twice");
    ListPolicy off({"z.str"}, log, "off");
    ListPolicy many({"c.str", "d.str", "e.str"}, log, "many");
    off.Enable(false);
    TestPolicyManager manager(&group, {&twice, &off, &many}, log);
    manager.Init();
    manager.Enable(true);
    manager.Process();
    EXPECT_EQ(twice.positions, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(log, (Strings{"begin 0", "twice:ask", "finish 0", "begin 1", "finish 1", "begin 2", "many:ask", "finish 2"}));
    EXPECT_EQ(many.positions, (std::vector<int>{2, 3, -1}));
    EXPECT_FALSE(group.IsFileNeeded(FileName("e.str")));
    EXPECT_FALSE(group.IsFileNeeded(FileName("z.str")));
    EXPECT_EQ(manager.GetPolicies()[2].mSlotMask, 0x1Cu);
}

}  // namespace
