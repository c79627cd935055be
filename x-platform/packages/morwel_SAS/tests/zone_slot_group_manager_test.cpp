#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Policy/Policy.h"
#include "Policy/ZoneSlotGroupManager.h"
#include "sas_streaming_fixture.h"
#include "sas_test_recorder.h"
#include "testing/level_writer.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;
using Visibility::Zone;

// Streams each zone from "zones/<zone name>.str".
class NamedZones : public SAS::ZoneSlotGroupManager {
public:
    using ZoneSlotGroupManager::ZoneSlotGroupManager;
    void GenerateStreamNameForZone(char* out, int length, const Zone* zone) const override {
        if (zone == nullptr) {
            out[0] = '\0';
            return;
        }
        std::snprintf(out, static_cast<std::size_t>(length), "zones/%s.str", zone->mName.Get());
    }
};

// The game's rule for zones: keep a zone's slot when it was not yet claimed in this pass, else take the
// next one; kGroupBasePriority becomes a running priority that falls by 4 per zone.
class TestZoneManager : public SAS::iZonePolicyManager {
public:
    explicit TestZoneManager(SAS::ZoneSlotGroupManager* zones) : iZonePolicyManager(zones) { mPolicies[0].mPolicy = &neighbours; }
    using iZonePolicyManager::AllocateSlot;
    int GetPolicyNum() const override { return 1; }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(mPolicies); }
    void BeginAllocateSlots() override {
        iZonePolicyManager::BeginAllocateSlots();
        mCurrentPriority = GetSlotGroupBasePriority();
    }
    int AllocateSlot(const Zone* zone, int priority) override {
        if (zone == nullptr) {
            return -1;
        }
        SAS::ZoneSlotGroupManager* zones = GetZoneSlotGroupManager();
        int index = zones->FindSlotIndx(zone);
        if (index < 0 || index >= mAllocatedSlotNum) {
            index = mAllocatedSlotNum++;
        }
        if (index < 32) {
            mPolicies[mCurrentPolicy].mSlotMask |= 1u << index;
        }
        if (index >= zones->GetSlotNum()) {
            return -1;
        }
        if (priority == SAS::kGroupBasePriority) {
            priority = mCurrentPriority;
        }
        zones->SetSlot(index, zone, priority);
        mCurrentPriority -= 4;
        return index;
    }

    SAS::NeighborZonePolicy neighbours;
    SAS::PolicyTracker mPolicies[1];
    int mCurrentPriority = 0;
};

class ZoneStreamingTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SlotGroupId("SSGLevel"), 950, 0x4000, 1, 0, 0}, {SlotGroupId("SSGZones"), 950, 0x2000, 4, 0, 0}});
        // lobby (cells 0, 1) | hall (cell 2) | roof (cell 3) | cellar (cell 4), along x.
        Testing::LevelWriter level;
        for (int c = 0; c < 5; ++c) {
            level.AddCell("cell" + std::to_string(c), 10.0f * c, 0, 0, 10.0f * c + 10.0f, 10, 10);
        }
        level.AddZone("lobby", {0, 1}, {{0xFF, {0, 1, 2}}, {3, {0, 3}}}, 4);
        level.AddZone("hall", {2}, {{0xFF, {1, 0}}}, 4);
        level.AddZone("roof", {3}, {{0xFF, {2}}}, 4);
        level.AddZone("cellar", {4}, {{0xFF, {3}}, {0, {3, 0}}}, 4);
        Testing::AssetFileWriter stream;
        stream.Group("ZDFR").Asset("castle.zdf", "ZDFR", level.Build("castle"));
        WriteStream("castle.rpk", stream);
        for (const char* zone : {"lobby", "hall", "roof", "cellar"}) {
            Testing::AssetFileWriter writer;
            writer.Asset(std::string(zone) + ".tst", "TST", std::vector<std::uint8_t>(64, 3));
            WriteStream(std::string("zones/") + zone + ".rpk", writer);
        }
        manager.Init();
        manager.Enable(true);
    }
    void TearDown() override {
        manager.UnInit();
        StreamingFixture::TearDown();
    }

    // One streaming update as the game runs it: the policies, then the slots and the queue.
    void Update() {
        manager.Process();
        Step();
        RenderFrame();
    }
    bool UpdateUntilSettled() {
        for (int i = 0; i < 5000; ++i) {
            Update();
            if (!zones.IsBusy() && !SAS::AsyncStreamManager::msSingleton.StreamsPending() && SAS::Stream::msSingleton.IsIdle()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool LoadLevel() {
        SAS::Slot* slot = SlotOf("SSGLevel", 0);
        return SAS::SlotLoad(slot->GetSlotId(), "castle.str", nullptr, nullptr) &&
               StepUntil([slot] { return slot->GetState() == SAS::ssReady; });
    }
    static Visibility::Level* Level() { return Visibility::VisibilityModule::msSingleton.mLevel; }
    static Zone* ZoneNamed(const char* name) { return Visibility::VisibilityModule::msSingleton.FindZone(name); }
    // The zone each slot of the group holds (its user data), by name; "-" for none.
    std::vector<std::string> Resident() const {
        std::vector<std::string> names;
        for (int i = 0; i < zones.GetSlotNum(); ++i) {
            const Zone* zone = Visibility::VisibilityModule::msSingleton.DynamicCastToZone(zones.GetSlot(i)->GetUserData());
            names.push_back(zone != nullptr ? zone->mName.Get() : "-");
        }
        return names;
    }

    NamedZones zones{SlotGroupId("SSGZones")};
    TestZoneManager manager{&zones};
};

// A level file streamed through the registry becomes the current level; the neighbour policy then
// streams the tracked zone and its neighbours in load order at falling priorities, and the cells of the
// loaded zones are published as resident.
TEST_F(ZoneStreamingTest, NeighbourZonesStreamAroundTheTrackedZone) {
    Update();
    EXPECT_EQ(zones.FindSlotIndx(ZoneNamed("lobby")), -1);  // no level: nothing asked
    ASSERT_TRUE(LoadLevel());
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(Level()->GetNumZones(), 4u);
    EXPECT_STREQ(Level()->mName.Get(), "castle");

    manager.SetTrackedPosition(cVector(15.0f, 5.0f, 5.0f));
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("lobby"));
    EXPECT_STREQ(manager.GetTrackedZoneName(), "lobby");
    manager.Process();
    ASSERT_NE(zones.GetDesiredZone(2), nullptr);
    EXPECT_EQ(zones.GetDesiredZone(0)->mDesiredZone, ZoneNamed("lobby"));
    EXPECT_EQ(zones.GetDesiredZone(1)->mDesiredZone, ZoneNamed("hall"));
    EXPECT_EQ(zones.GetDesiredZone(2)->mDesiredZone, ZoneNamed("roof"));
    EXPECT_EQ(zones.GetDesiredZone(0)->mPriority, 950);
    EXPECT_EQ(zones.GetDesiredZone(2)->mPriority, 942);
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x7u);

    Step();  // places the zones; their slots are loading, so none of their cells is resident yet
    EXPECT_TRUE(zones.IsBusy());
    EXPECT_TRUE(zones.GetResidentCells().IsEmpty());
    EXPECT_FALSE(zones.IsZoneResident(ZoneNamed("lobby"), false));
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_EQ(Resident(), (std::vector<std::string>{"lobby", "hall", "roof", "-"}));
    EXPECT_TRUE(zones.IsZoneResident(ZoneNamed("hall"), true));
    EXPECT_FALSE(zones.IsZoneResident(ZoneNamed("cellar"), false));
    manager.Process();
    Visibility::CellMask expected;
    for (u32 c : {0u, 1u, 2u, 3u}) {
        expected.Set(c);
    }
    EXPECT_EQ(Visibility::VisibilityModule::msSingleton.mResidentCells, expected);
    EXPECT_EQ(SlotOf("SSGZones", 1)->GetFileName().mHashCode, FileName("zones/hall.str").mHashCode);
}

// Moving into the cellar asks for the cellar's own row first, then, arriving from the lobby, for the
// lobby too; zones already resident keep their slots, and the others are replaced.
TEST_F(ZoneStreamingTest, TrackedZoneChangesFollowTheLoadOrder) {
    ASSERT_TRUE(LoadLevel());
    manager.SetTrackedPosition(cVector(5.0f, 5.0f, 5.0f));
    ASSERT_TRUE(UpdateUntilSettled());
    manager.SetTrackedPosition(cVector(45.0f, 5.0f, 5.0f));
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("cellar"));
    manager.Process();
    EXPECT_EQ(zones.GetDesiredZone(0)->mDesiredZone, ZoneNamed("cellar"));
    manager.Process();
    EXPECT_EQ(zones.GetDesiredZone(0)->mDesiredZone, ZoneNamed("cellar"));
    EXPECT_EQ(zones.GetDesiredZone(1)->mDesiredZone, ZoneNamed("lobby"));
    ASSERT_TRUE(UpdateUntilSettled());
    const std::vector<std::string> resident = Resident();
    EXPECT_EQ(resident[0], "lobby");  // kept where it was
    EXPECT_NE(std::find(resident.begin(), resident.end(), "cellar"), resident.end());
    EXPECT_TRUE(zones.IsZoneResident(ZoneNamed("cellar"), true));

    // Unloading the level takes the current level away; the tracked zone then reads as none.
    SAS::SlotUnload(SlotOf("SSGLevel", 0)->GetSlotId());
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_EQ(Level(), nullptr);
    EXPECT_EQ(manager.GetTrackedZone(), nullptr);
    EXPECT_EQ(manager.GetTrackedZoneName(), nullptr);
    EXPECT_TRUE(zones.GetResidentCells().IsEmpty());
}

// Setting the same zone and priority again does not place it again; clearing a zone empties its slot.
TEST_F(ZoneStreamingTest, SetSlotAndClearSlot) {
    ASSERT_TRUE(LoadLevel());
    Zone* hall = ZoneNamed("hall");
    zones.SetSlot(0, hall, 900);
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_EQ(zones.GetDesiredZone(0)->mAssignedSlot, 0);
    const s32 stamp = zones.GetSlot(0)->GetTimeStamp();
    zones.SetSlot(0, hall, 900);
    Step();
    EXPECT_EQ(zones.GetSlot(0)->GetTimeStamp(), stamp);
    Morwel::PlatformTraceCapture trace;
    zones.SetSlot(4, hall, 900);
    EXPECT_TRUE(trace.Contains("slot 4 is outside the group of 4"));

    zones.ClearSlot(hall);
    EXPECT_EQ(zones.FindSlotIndx(hall), -1);
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_EQ(zones.GetSlot(0)->GetState(), SAS::ssEmpty);
    EXPECT_FALSE(zones.IsZoneResident(hall, false));
    char name[4];
    zones.ZoneSlotGroupManager::GenerateStreamNameForZone(name, sizeof(name), hall);
    EXPECT_STREQ(name, "hal");
}

// The movie borrows the first two zone slots: they are cleared and skipped by zone loading, the zone
// heaps of the last two slots are locked, and the movie's heaps live in the cleared slots' buffers.
TEST_F(ZoneStreamingTest, MovieBorrowsTheFirstTwoZoneSlots) {
    SAS::SasAllocator_Init(SlotGroupId("SSGZones"));
    ASSERT_EQ(SAS::gSasAllocator.mZoneNum, 4);
    ASSERT_TRUE(LoadLevel());
    manager.SetTrackedPosition(cVector(5.0f, 5.0f, 5.0f));
    ASSERT_TRUE(UpdateUntilSettled());
    int movie = 0;

    const bool ready = zones.AttemptLockingFMVSlots(true, &movie);
    EXPECT_FALSE(ready);  // slots 0 and 1 are being cleared
    EXPECT_TRUE(zones.IsFMVEnabled());
    EXPECT_TRUE(zones.IsSlotFMVLocked(0));
    EXPECT_TRUE(zones.IsSlotFMVLocked(1));
    EXPECT_FALSE(zones.IsSlotFMVLocked(2));
    EXPECT_FALSE(SAS::gSasAllocator.IsLocked(1));
    EXPECT_TRUE(SAS::gSasAllocator.IsLocked(2));
    EXPECT_TRUE(SAS::gSasAllocator.IsLocked(3));
    ASSERT_TRUE(UpdateUntilSettled());
    EXPECT_TRUE(zones.AttemptLockingFMVSlots(true, &movie));
    EXPECT_EQ(zones.GetSlot(0)->GetState(), SAS::ssEmpty);
    EXPECT_EQ(zones.GetSlot(1)->GetState(), SAS::ssEmpty);
    EXPECT_EQ(Resident()[3], "lobby");  // moved out of the movie's slots

    SAS::gSasAllocator.Activate(false);
    u8* block = static_cast<u8*>(SAS::gSasAllocator.Alloc(0x100));
    ASSERT_NE(block, nullptr);
    u8* first = SAS::Stream::msSingleton.GetpBuffer(zones.GetSlot(0)->GetStreamBufferId());
    EXPECT_GE(block, first);
    EXPECT_LT(block, first + 0x2000);
    EXPECT_EQ(SAS::gSasAllocator.mZoneAllocator[2].mpLocalAllocator, nullptr);
    EXPECT_EQ(SAS::gSasAllocator.Alloc(0x3000), nullptr);
    EXPECT_TRUE(SAS::gSasAllocator.DeAlloc(block));
    int outside = 0;
    EXPECT_FALSE(SAS::gSasAllocator.DeAlloc(&outside));
    SAS::gSasAllocator.DeActivate();
    EXPECT_EQ(SAS::gSasAllocator.mZoneAllocator[0].mpLocalAllocator, nullptr);

    int other = 0;
    EXPECT_FALSE(zones.AttemptLockingFMVSlots(false, &other));
    EXPECT_TRUE(zones.AttemptLockingFMVSlots(false, &movie));
    EXPECT_FALSE(zones.IsFMVEnabled());
    EXPECT_FALSE(SAS::gSasAllocator.IsLocked(2));
    // While locked, the zones went to the other slots as far as they fit; now all are back.
    ASSERT_TRUE(UpdateUntilSettled());
    std::vector<std::string> resident = Resident();
    std::sort(resident.begin(), resident.end());
    EXPECT_EQ(resident, (std::vector<std::string>{"-", "hall", "lobby", "roof"}));
}

// With a single zone slot (the game's table) there are no heaps beyond the movie's to lock and no
// second slot to clear; nothing is touched outside the group.
TEST_F(ZoneStreamingTest, MovieLockOnASingleZoneSlot) {
    NamedZones single(SlotGroupId("SSGLevel"));
    single.Init();
    SAS::SasAllocator_Init(SlotGroupId("SSGLevel"));
    ASSERT_EQ(SAS::gSasAllocator.mZoneNum, 1);
    int movie = 0;
    EXPECT_TRUE(single.AttemptLockingFMVSlots(true, &movie));
    EXPECT_FALSE(SAS::gSasAllocator.IsLocked(0));
    EXPECT_TRUE(single.AttemptLockingFMVSlots(false, &movie));
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(SAS::gSasAllocator.SetLocked(-1, true));
    EXPECT_FALSE(SAS::gSasAllocator.SetLocked(1, true));
    EXPECT_TRUE(trace.Contains("zone heap 1 of 1"));
    single.UnInit();
    SAS::SasAllocator_Init(SlotGroupId("Absent"));
    EXPECT_EQ(SAS::gSasAllocator.mZoneNum, 0);
    SAS::gSasAllocator.Activate(false);
    EXPECT_EQ(SAS::gSasAllocator.Alloc(16), nullptr);
}

// A level whose counts or references do not fit its block is refused with a trace line; no level
// becomes current.
TEST_F(ZoneStreamingTest, BadLevelsAreRefused) {
    Testing::LevelWriter writer;
    writer.AddCell("only", 0, 0, 0, 1, 1, 1);
    writer.AddZone("z", {0}, {{0xFF, {0}}}, 2);
    const std::vector<std::uint8_t> good = writer.Build("lvl");
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
        return bytes;
    };
    const std::size_t zone = writer.ZoneOffset(0);
    const std::size_t cell = writer.CellOffset(0);
    const std::vector<std::vector<std::uint8_t>> bad = {
        patched(4, 300),                                   // too many zones
        patched(8, static_cast<std::uint32_t>(good.size())),  // zone array outside
        patched(zone, 0xFFFFF),                            // zone name outside
        patched(zone + 12, static_cast<std::uint32_t>(good.size() - 1)),  // load order outside
        patched(cell + 8, 0x7FFFFFF0),                     // cell volumes outside
        std::vector<std::uint8_t>(good.begin(), good.begin() + 12),       // cut short
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        u8* block = static_cast<u8*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(
            static_cast<u32>(bad[i].size()), "level", 0, 16, 0));
        std::copy(bad[i].begin(), bad[i].end(), block);
        Morwel::PlatformTraceCapture trace;
        SAS::LevelHandler handler;
        EXPECT_FALSE(handler.Init(block, static_cast<u32>(bad[i].size()), nullptr)) << i;
        EXPECT_EQ(trace.Lines().size(), 1u) << i;
        EXPECT_TRUE(trace.Contains("Visibility::Level::Load - WARNING")) << i;
        EXPECT_EQ(Level(), nullptr) << i;
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

}  // namespace
