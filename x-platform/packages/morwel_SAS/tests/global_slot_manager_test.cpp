/*
 * Checks how the slot manager turns a table of stream definitions into groups, slots and stream
 * buffers, and which tables it refuses. The first test defines three rows through the fixture and
 * follows the links between group, slot and buffer in both directions. The second calls Init
 * directly, because it needs the result and the diagnostic lines of each attempt.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Common/PlatformTraceCapture.h"
#include "sas_streaming_fixture.h"

namespace {

using SAS::GlobalSlotManager;
using SAS::SlotGroupId;

using GlobalSlotManagerTest = SasTest::StreamingFixture;

// Rows become groups and slots numbered consecutively (normal, localised, shader sub-groups), each slot
// with a buffer of its sub-group's size, 128-byte aligned in console memory, owned by the slot.
TEST_F(GlobalSlotManagerTest, BuildsGroupsAndSlotsFromTheTable) {
    // The scatter group is named before the table is taken; its buffer is then expected to have
    // the scatter type and the others the main type. The rows give 2 + 3 + 1 = 6 slots, and 1 + 3
    // + 1 = 5 groups, as a sub-group of size 0 is not made.
    GlobalSlotManager& manager = GlobalSlotManager::It();
    manager.SelectScatterBuffer(SlotGroupId("Scatter"));
    DefineSlots({{SlotGroupId("Audio"), 200, 0x1000, 2, 0, 0},
                 {SlotGroupId("Global"), 950, 0x2000, 1, 0x800, 0x400},
                 {SlotGroupId("Scatter"), 300, 0x180, 1, 0, 0}});
    EXPECT_EQ(manager.GetSlotNum(), 6);
    EXPECT_EQ(manager.GetSlotGroupNum(), 5);
    EXPECT_EQ(SAS::Stream::msSingleton.GetStreamBufferNum(), 6);

    // The expected groups in table order. `first` is the number of the group's first slot: Audio
    // takes 0 and 1, the three Global sub-groups 2, 3 and 4, and Scatter 5.
    const struct {
        const char* group;
        SAS::StreamSubType subType;
        int first;
        int size;
        u32 bufferSize;
        s32 priority;
    } groups[] = {
        {"Audio", SAS::eSST_NORMAL, 0, 2, 0x1000, 200},   {"Global", SAS::eSST_NORMAL, 2, 1, 0x2000, 950},
        {"Global", SAS::eSST_LOCALISED, 3, 1, 0x800, 950}, {"Global", SAS::eSST_SHADER, 4, 1, 0x400, 950},
        {"Scatter", SAS::eSST_NORMAL, 5, 1, 0x180, 300},
    };
    for (const auto& g : groups) {
        const SAS::SlotGroupHandle handle = manager.GetSlotGroup(SlotGroupId(g.group), g.subType);
        ASSERT_TRUE(handle.IsValid()) << g.group;
        EXPECT_EQ(GlobalSlotManager::GetSlotGroupSubType(handle), g.subType);
        EXPECT_EQ(GlobalSlotManager::GetSlotGroupId(handle), SlotGroupId(g.group));
        EXPECT_EQ(GlobalSlotManager::GetSlotGroupSize(handle), g.size);
        EXPECT_EQ(GlobalSlotManager::GetSlotGroupBasePriority(handle), g.priority);
        for (int n = 0; n < g.size; ++n) {
            SAS::Slot* slot = GlobalSlotManager::GetSlotFromGroup(handle, n);
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->GetSlotId().mSlotIDValue, g.first + n);
            EXPECT_EQ(manager.GetSlotIndexInGroup(slot->GetSlotId()), n);
            EXPECT_EQ(manager.GetSlotGroup(slot->GetSlotId()), handle);
            EXPECT_EQ(manager.GetSlotId(slot->GetStreamBufferId()), slot->GetSlotId());
            const SAS::StreamBuffer* buffer = SAS::Stream::msSingleton.GetStreamBuffer(slot->GetStreamBufferId());
            EXPECT_EQ(buffer->mAllocLength, g.bufferSize);
            EXPECT_EQ(buffer->mUserData, slot);
            EXPECT_EQ(buffer->mType, std::string(g.group) == "Scatter" ? SAS::BUFFERTYPE_SCATTER : SAS::BUFFERTYPE_MAIN);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->mBuffer) % 128, 0u);
            EXPECT_TRUE(Platform::IsConsoleMemory(buffer->mBuffer, buffer->mAllocLength));
        }
        // One past the last slot of the group gives null.
        EXPECT_EQ(GlobalSlotManager::GetSlotFromGroup(handle, g.size), nullptr);
    }
    // Audio has no localised size, so that group does not exist. The lines after it pin the
    // answers for invalid handles and ids; slot 6 is the first number past the six slots.
    EXPECT_FALSE(manager.GetSlotGroup(SlotGroupId("Audio"), SAS::eSST_LOCALISED).IsValid());
    EXPECT_EQ(GlobalSlotManager::GetSlotGroupSubType(SAS::SlotGroupHandle()), SAS::eSST_INVALID);
    EXPECT_EQ(GlobalSlotManager::GetSlotGroupId(SAS::SlotGroupHandle()).mGroupID, 0u);
    EXPECT_EQ(GlobalSlotManager::GetSlotFromGroup(SAS::SlotGroupHandle(), 0), nullptr);
    EXPECT_EQ(manager.GetSlotId(SAS::StreamBufferId(-1)).mSlotIDValue, -1);
    EXPECT_EQ(manager.GetSlotIndexInGroup(SAS::SlotId(-1)), -1);
    EXPECT_EQ(manager.GetSlotByID(SAS::SlotId(6)), nullptr);
}

// The table is taken once, and a table of more slots than the slot numbers can hold is refused.
TEST_F(GlobalSlotManagerTest, RefusesASecondTableAndTooManySlots) {
    Morwel::PlatformTraceCapture trace;
    // 100 slots would fit by themselves, but the localised size doubles them to 200, over the
    // limit of 127.
    const SAS::StreamDefinition tooMany[] = {{SlotGroupId("Big"), 950, 0x80, 100, 0x80, 0}};
    EXPECT_FALSE(GlobalSlotManager::It().Init(tooMany, 1));
    EXPECT_TRUE(trace.Contains("more than 127 slots"));
    // The refused table leaves no slots behind and does not count as the one table, so the next
    // Init succeeds.
    EXPECT_EQ(GlobalSlotManager::It().GetSlotNum(), 0);
    const SAS::StreamDefinition one[] = {{SlotGroupId("One"), 950, 0x80, 1, 0, 0}};
    EXPECT_TRUE(GlobalSlotManager::It().Init(one, 1));
    EXPECT_FALSE(GlobalSlotManager::It().Init(one, 1));
    EXPECT_TRUE(trace.Contains("already defined"));
    // Only slot 0 exists now, so a load into slot 5 is refused.
    EXPECT_FALSE(SAS::SlotLoad(SAS::SlotId(5), "x.str", nullptr, nullptr));
}

}  // namespace
