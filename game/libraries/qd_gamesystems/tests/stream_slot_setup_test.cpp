/*
 * Checks the stream slot table and the set-up that turns it into slot groups. One test compares
 * the table's rows with expected values. The other runs the set-up and then reads the slot
 * manager, the stream buffers, the audio module and the zone allocator. These are singletons that
 * outlive a test, so the fixture starts each test from a reset heap and console memory and clears
 * the singletons afterwards.
 */
#include <gtest/gtest.h>

#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "Stream/Stream.h"
#include "StreamReaderPro/SASModule.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"
#include "streaming/QDStreamSlotSetup.h"
#include "global_heap_reset.h"

namespace {

using SAS::GlobalSlotManager;
using SAS::SlotGroupId;

class StreamSlotSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameSystemsTest::ResetGlobalHeap();
        Platform::ConsoleMemoryReset();
    }
    void TearDown() override {
        SAS::gSasAllocator.Release();
        GlobalSlotManager::It().ResetForTests();
        SAS::Stream::msSingleton.ResetForTests();
        SAS::SASModule::msSingleton.mAudioSlotGroupId = SlotGroupId();
    }
};

// The twelve rows in their order, with their base priorities, stream sizes and localised sizes.
TEST_F(StreamSlotSetupTest, TableRows) {
    // Row i is compared with definition i, so the order matters as well as the values; a new group
    // needs its row at the same index.
    const struct {
        const char* name;
        s32 priority;
        u32 size;
        u32 streams;
        u32 localised;
    } rows[kStreamSlotGroupCount] = {
        {"SSGAudio", 200, 204800, 2, 0},
        {"SSGDprGlobal", 950, 15470592, 1, 1441792},
        {"SSGDpr", 950, 3080192, 1, 1800192},
        {"SSGDprTheme", 950, 622592, 1, 417792},
        {"SSGDprKRPPartsVLarge", 950, 409600, 1, 0},
        {"SSGDprKRPPartsLarge", 950, 214016, 2, 0},
        {"SSGDprKRPPartsMedium", 950, 159744, 4, 0},
        {"SSGDprKRPPartsSmall", 950, 118784, 5, 0},
        {"SSGDprKRPPartsTiny", 950, 32768, 1, 0},
        {"SSGGame", 950, 10555392, 1, 1134592},
        {"SSGWii", 950, 919552, 1, 0},
        {"SSGGameShow", 950, 59392, 1, 54272},
    };
    for (int i = 0; i < kStreamSlotGroupCount; ++i) {
        const SAS::StreamDefinition& def = gaStreamSlotGroupDefs[i];
        EXPECT_EQ(def.mSlotGroupID, SlotGroupId(rows[i].name)) << i;
        EXPECT_EQ(def.mGroupBasePriority, rows[i].priority) << i;
        EXPECT_EQ(def.mStreamSize, rows[i].size) << i;
        EXPECT_EQ(def.mNumStreams, rows[i].streams) << i;
        EXPECT_EQ(def.mLocalisedStreamSize, rows[i].localised) << i;
        EXPECT_EQ(def.mShaderStreamSize, 0u) << i;
    }
}

// The set-up defines every group once (26 slots in 17 groups, all buffers allocated), makes "SSGAudio"
// the audio group, and gives the one zone slot of "SSGGame" its movie heap.
TEST_F(StreamSlotSetupTest, DefinesTheGroupsOnce) {
    QDStreamSlotSetup();
    GlobalSlotManager& slots = GlobalSlotManager::It();
    // The stream counts add up to 21, and the five rows with a localised size have one stream
    // each: 21 + 5 = 26 slots. The twelve rows and those five localised groups make 17 groups.
    EXPECT_EQ(slots.GetSlotNum(), 26);
    EXPECT_EQ(slots.GetSlotGroupNum(), 17);
    EXPECT_EQ(SAS::SASModule::msSingleton.mAudioSlotGroupId, SlotGroupId("SSGAudio"));
    const SAS::SlotGroupHandle game = slots.GetSlotGroup(SlotGroupId("SSGGame"), SAS::eSST_NORMAL);
    const SAS::SlotGroupHandle gameText = slots.GetSlotGroup(SlotGroupId("SSGGame"), SAS::eSST_LOCALISED);
    ASSERT_TRUE(game.IsValid());
    ASSERT_TRUE(gameText.IsValid());
    // The localised half of a row is a group of its own under the same name, told apart by slot
    // type, and its buffer has the row's localised size.
    EXPECT_EQ(SAS::Stream::msSingleton.GetBufferSize(GlobalSlotManager::GetSlotFromGroup(gameText, 0)->GetStreamBufferId()),
              1134592u);
    EXPECT_EQ(GlobalSlotManager::GetSlotGroupBasePriority(slots.GetSlotGroup(SlotGroupId("SSGAudio"), SAS::eSST_NORMAL)), 200);
    EXPECT_EQ(SAS::gSasAllocator.mZoneNum, 1);
    EXPECT_EQ(SAS::gZoneSlotGroupId, SlotGroupId("SSGGame"));
    for (s32 i = 0; i < slots.GetSlotNum(); ++i) {
        // Slot ids run from 0 without gaps, so counting up to the slot number reaches every slot.
        const SAS::Slot* slot = slots.GetSlotByID(SAS::SlotId(i));
        EXPECT_NE(SAS::Stream::msSingleton.GetpBuffer(slot->GetStreamBufferId()), nullptr) << i;
    }
}

}  // namespace
