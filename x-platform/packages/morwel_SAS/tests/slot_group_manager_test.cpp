#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Slots/SlotGroupManager.h"
#include "sas_streaming_fixture.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;
using SasTest::RecordingCallbacks;
using Strings = std::vector<std::string>;

// A slot-group manager that also records the callbacks its slots forward to it.
class RecordingVirtualManager : public SAS::VirtualSlotGroupManager {
public:
    using VirtualSlotGroupManager::VirtualSlotGroupManager;
    void OnStreamLoaded(SAS::StreamBufferId buffer, void*, const char* fileName) override {
        calls.push_back("Loaded " + std::to_string(buffer.mStreamIndex) + " " + fileName);
    }
    void OnSlotStartLoad(SAS::StreamBufferId buffer, void*, const char* fileName) override {
        calls.push_back("StartLoad " + std::to_string(buffer.mStreamIndex) + " " + fileName);
    }
    std::vector<std::string> calls;
};

class SlotGroupManagerTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SlotGroupId("Group"), 950, 0x8000, 3, 0, 0}, {SlotGroupId("Other"), 200, 0x8000, 1, 0, 0}});
        for (const char* name : {"a", "b", "c", "d"}) {
            Testing::AssetFileWriter writer;
            writer.Asset(std::string(name) + ".txt", "TXT", std::vector<std::uint8_t>(16, 2));
            WriteStream(std::string(name) + ".rpk", writer);
        }
    }
    static SAS::Slot* Physical(int n) { return SlotOf("Group", n); }
    static bool Idle() {
        return !SAS::AsyncStreamManager::msSingleton.StreamsPending() && SAS::Stream::msSingleton.IsIdle();
    }
};

// A manager takes its group (its slots report to it); a second manager takes it only once the first
// has let go. Slot positions outside the group are refused.
TEST_F(SlotGroupManagerTest, TakesTheGroupAndChecksPositions) {
    SAS::iSlotGroupManager first(SlotGroupId("Group"));
    SAS::iSlotGroupManager second(SlotGroupId("Group"));
    EXPECT_TRUE(first.Init());
    EXPECT_TRUE(first.IsManagerInitialised());
    EXPECT_EQ(first.GetSlotNum(), 3);
    EXPECT_EQ(first.GetSlotGroupBasePriority(), 950);
    EXPECT_EQ(Physical(2)->GetFileLoadCallback(), &first);
    EXPECT_TRUE(second.Init());
    EXPECT_EQ(Physical(0)->GetFileLoadCallback(), &first);
    first.UnInit();
    EXPECT_FALSE(first.IsManagerInitialised());
    EXPECT_TRUE(second.Init());
    EXPECT_EQ(Physical(0)->GetFileLoadCallback(), &second);

    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(second.SetSlot(3, FileName("a.str"), SAS::kGroupBasePriority, nullptr), 0);
    EXPECT_TRUE(trace.Contains("slot 3 is outside the group of 3"));
    SAS::iSlotGroupManager missing(SlotGroupId("Missing"));
    EXPECT_FALSE(missing.Init());
    EXPECT_EQ(missing.SetSlot(0, FileName("a.str"), 1, nullptr), 0);
    EXPECT_EQ(missing.FindSlotIndx(FileName("a.str")), 0);
    EXPECT_FALSE(missing.IsFileNeeded(FileName("a.str")));
    EXPECT_FALSE(missing.IsFileReady(FileName("a.str")));
}

// A manager that goes away takes itself out of its slots' callbacks.
TEST_F(SlotGroupManagerTest, DestroyedManagerLeavesNoCallbackBehind) {
    {
        SAS::iSlotGroupManager manager(SlotGroupId("Group"));
        manager.Init();
        EXPECT_EQ(Physical(1)->GetFileLoadCallback(), &manager);
    }
    EXPECT_EQ(Physical(1)->GetFileLoadCallback(), nullptr);
}

// SetSlot with 0x80000000 requests at the group's base priority; the files are then needed, found,
// ready, and cleared again by hash.
TEST_F(SlotGroupManagerTest, BaseManagerLoadsAndClearsFiles) {
    SAS::iSlotGroupManager manager(SlotGroupId("Group"));
    manager.Init();
    const s32 id = manager.SetSlot(1, FileName("a.str"), SAS::kGroupBasePriority, nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(SAS::AsyncStreamManager::msSingleton.mStreamQueueHandler->Find(id)->mPriority, 950);
    const FileName a("a.str");
    EXPECT_TRUE(manager.IsFileNeeded(a));
    EXPECT_EQ(manager.FindSlotIndx(a), 1);
    EXPECT_TRUE(manager.IsSlotAssociatedWithFile(1, a));
    EXPECT_FALSE(manager.IsFileReady(a));
    EXPECT_TRUE(manager.IsBusy());
    ASSERT_TRUE(StepUntil([&] { return manager.IsFileReady(a); }));
    EXPECT_FALSE(manager.IsBusy());
    EXPECT_EQ(manager.FindSlotIndx(FileName("b.str")), -1);

    manager.ClearSlot(a, nullptr);
    EXPECT_TRUE(manager.IsSlotBusy(1));
    ASSERT_TRUE(StepUntil([&] {
        RenderFrame();
        return !manager.IsBusy();
    }));
    EXPECT_FALSE(manager.IsFileNeeded(a));
    EXPECT_EQ(Physical(1)->GetState(), SAS::ssEmpty);
}

// Virtual slots keep files where they are: asking for files already held places each on the physical
// slot holding it, with no new read; a new file goes to the least recently requested slot.
TEST_F(SlotGroupManagerTest, VirtualSlotsFollowTheirFiles) {
    RecordingVirtualManager manager(SlotGroupId("Group"));
    ASSERT_TRUE(manager.Init());
    manager.LoadFile(0, FileName("a.str"), 950, nullptr);
    manager.LoadFile(1, FileName("b.str"), 950, nullptr);
    manager.LoadFile(2, FileName("c.str"), 950, nullptr);
    ASSERT_TRUE(StepUntil(Idle));
    manager.calls.clear();

    manager.SetSlot(0, FileName("c.str"), 950, nullptr);
    manager.SetSlot(1, FileName("a.str"), 950, nullptr);
    EXPECT_TRUE(manager.IsSlotBusy(0));
    EXPECT_EQ(manager.FindSlotIndx(FileName("a.str")), 1);
    EXPECT_TRUE(manager.IsFileNeeded(FileName("c.str")));
    EXPECT_FALSE(manager.IsFileNeeded(FileName("b.str")));
    Step();
    EXPECT_EQ(manager.GetVirtualSlot(0)->mRealSlotIndx, 2);
    EXPECT_EQ(manager.GetVirtualSlot(1)->mRealSlotIndx, 0);
    EXPECT_FALSE(manager.IsSlotBusy(0));
    // The held files were only re-reported, never read again.
    EXPECT_EQ(manager.calls, (Strings{"Loaded 2 c.str", "Loaded 0 a.str"}));
    manager.calls.clear();

    // "d" goes where "b" was: the slot requested longest ago.
    for (int i = 0; i < 3; ++i) {
        Step();
    }
    manager.SetSlot(0, FileName("c.str"), 950, nullptr);  // unchanged: only refreshes its slot
    manager.SetSlot(1, FileName("a.str"), 950, nullptr);
    manager.SetSlot(2, FileName("d.str"), 950, nullptr);
    ASSERT_TRUE(StepUntil([&] {
        RenderFrame();
        return Idle() && !manager.IsBusy() && !manager.IsSlotBusy(2);
    }));
    EXPECT_EQ(manager.GetVirtualSlot(2)->mRealSlotIndx, 1);
    EXPECT_EQ(Physical(1)->GetFileName().mHashCode, FileName("d.str").mHashCode);
    EXPECT_TRUE(manager.IsFileReady(FileName("d.str")));
}

// A virtual slot finds every physical slot already requested in this update and stays unplaced and
// unchanged until a later placing run.
TEST_F(SlotGroupManagerTest, VirtualSlotWaitsWhenEverySlotWasClaimed) {
    RecordingVirtualManager manager(SlotGroupId("Group"));
    ASSERT_TRUE(manager.Init());
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    // Direct loads in the same update claim all three physical slots.
    ++slots.mFrameCount;
    for (int i = 0; i < 3; ++i) {
        Physical(i)->LoadFile(FileName(i == 0 ? "a.str" : i == 1 ? "b.str" : "c.str"), 950, nullptr);
    }
    --slots.mFrameCount;
    manager.SetSlot(0, FileName("d.str"), 950, nullptr);
    slots.Update();
    EXPECT_EQ(manager.GetVirtualSlot(0)->mRealSlotIndx, -1);
    EXPECT_FALSE(manager.GetVirtualSlot(0)->mSlotChanged);
    slots.Update();
    EXPECT_EQ(manager.GetVirtualSlot(0)->mRealSlotIndx, -1);
    manager.SetSlot(1, FileName("b.str"), 950, nullptr);
    slots.Update();
    EXPECT_EQ(manager.GetVirtualSlot(1)->mRealSlotIndx, 1);
    EXPECT_EQ(manager.GetVirtualSlot(0)->mRealSlotIndx, 0);
    manager.Reset(nullptr);
    EXPECT_EQ(manager.GetVirtualSlot(0)->mRealSlotIndx, -1);
    EXPECT_TRUE(manager.GetVirtualSlot(0)->mDesiredFileName.IsEmpty());
}

}  // namespace
