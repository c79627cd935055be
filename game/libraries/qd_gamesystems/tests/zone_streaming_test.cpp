// World streaming over a temporary disc folder: the streaming module's update rule, the zone manager's
// tracked zone, priorities and slot choice, zone stream names and file substitutes, and the event slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../../x-platform/packages/morwel_SAS/tests/sas_streaming_fixture.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDStreamManagerModule.h"
#include "streaming/QDZoneManager.h"
#include "testing/level_writer.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;
using Visibility::Zone;

// Counts the passes of the manager it is put into.
class CountingPolicy : public SAS::iPolicy {
public:
    void AllocateSlots(SAS::iPolicyManager*) override { ++passes; }
    int passes = 0;
};

class ZoneManagerTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SlotGroupId("SSGLevel"), 950, 0x8000, 1, 0, 0},
                     {SlotGroupId("SSGGame"), 950, 0x2000, 4, 0, 0},
                     {SlotGroupId("SSGEvent"), 900, 0x2000, 2, 0, 0},
                     {SlotGroupId("SSGAudio"), 200, 0x2000, 2, 0, 0}});
        module.PreInit(nullptr);
        module.Init();
    }
    void TearDown() override {
        module.DeInit();
        QDZoneManager::ResetForTests();
        QDEventSlotManager::ResetForTests();
        audio::CarrouselStreamingPolicyManager::ResetForTests();
        StreamingFixture::TearDown();
    }

    // Streams "castle" with zones lobby, hall, roof and cellar (one cell each), plus `extraZones` more.
    bool LoadLevel(int extraZones = 0) {
        Testing::LevelWriter level;
        for (const char* zone : {"Lobby", "Hall", "Roof", "cutscenes/zones/intro"}) {
            const int cell = level.AddCell(std::string(zone) + "-cell", 0, 0, 0, 10, 10, 10);
            level.AddZone(zone, {cell});
        }
        for (int i = 0; i < extraZones; ++i) {
            level.AddZone("extra" + std::to_string(i), {});
        }
        Testing::AssetFileWriter stream;
        stream.Group("ZDFR").Asset("castle.zdf", "ZDFR", level.Build("castle"));
        WriteStream("castle.rpk", stream);
        SAS::Slot* slot = SlotOf("SSGLevel", 0);
        return SAS::SlotLoad(slot->GetSlotId(), "castle.str", nullptr, nullptr) &&
               StepUntil([slot] { return slot->GetState() == SAS::ssReady; }) &&
               Visibility::VisibilityModule::msSingleton.mLevel != nullptr;
    }
    static Zone* ZoneNamed(const char* name) { return Visibility::VisibilityModule::msSingleton.FindZone(name); }
    static std::string StreamName(const Zone* zone, int size = 256) {
        std::vector<char> out(static_cast<std::size_t>(size), 'x');
        zones().GenerateStreamNameForZone(out.data(), size, zone);
        return out.data();
    }
    static QDZoneSlotGroupManager& zones() { return *QDZoneManager::It().GetSlotGroupManager(); }
    // One zone pass as the policies run it.
    static std::vector<int> Pass(const std::vector<const Zone*>& wanted) {
        QDZoneManager& manager = QDZoneManager::It();
        manager.BeginAllocateSlots();
        manager.BeginAllocatingPolicy(manager.GetPolicy(QDZoneManager::piDummy));
        std::vector<int> slots;
        for (const Zone* zone : wanted) {
            slots.push_back(manager.AllocateSlot(zone, SAS::kGroupBasePriority));
        }
        manager.FinishAllocatingSlots();
        return slots;
    }

    QDStreamManagerModule& module = QDStreamManagerModule::It();
};

// A logic step decides once: SimUpdate processes every manager and the LoadUpdate after it does not;
// LoadUpdates with no SimUpdate between them each process.
TEST_F(ZoneManagerTest, ModuleProcessesOncePerStepAndOnEveryBarePoll) {
    CountingPolicy counter;
    SAS::PolicyTracker& tracker = QDEventSlotManager::It().GetPolicies()[QDEventSlotManager::piDummy];
    SAS::iPolicy* dummy = tracker.mPolicy;
    tracker.mPolicy = &counter;
    const cTime now{};
    module.SimUpdate(now);
    module.LoadUpdate(now);
    EXPECT_EQ(counter.passes, 1);
    EXPECT_EQ(module.mFrameCounter, 1u);
    module.LoadUpdate(now);
    module.LoadUpdate(now);
    EXPECT_EQ(counter.passes, 3);
    EXPECT_EQ(module.mFrameCounter, 1u);
    tracker.mPolicy = dummy;

    EXPECT_STREQ(module.GetpModuleName(), "QDStreamManager");
    EXPECT_EQ(module.GetPriority(), -100);
    EXPECT_FALSE(QDZoneManager::It().IsEnabled()) << "zones stream only once a chapter enables them";
    EXPECT_TRUE(QDEventSlotManager::It().IsEnabled());
    EXPECT_EQ(QDEventSlotManager::It().GetEventSlotNum(), 2);
}

// A tracked-zone request is applied by the next Process, and records the streaming step it came in.
TEST_F(ZoneManagerTest, TrackedZoneChangesAtTheNextProcess) {
    ASSERT_TRUE(LoadLevel());
    QDZoneManager& manager = QDZoneManager::It();
    module.SimUpdate(cTime{});
    manager.SetTrackedZone(ZoneNamed("hall"));
    EXPECT_EQ(manager.GetTrackedZone(), nullptr);
    EXPECT_EQ(manager.mNextTrackedZoneFrame, 1u);
    manager.Process();
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("hall"));
    manager.SetTrackedZone(nullptr);
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("hall"));
    manager.Process();
    EXPECT_EQ(manager.GetTrackedZone(), nullptr);
}

// Zones of one pass get the base priority and then 4 less each; a zone already in slot 1 that is asked
// for first takes slot 0, since slot 1 was not claimed yet in that pass.
TEST_F(ZoneManagerTest, PassesGiveFallingPrioritiesAndClaimSlotsInOrder) {
    ASSERT_TRUE(LoadLevel(1));
    QDZoneManager& manager = QDZoneManager::It();
    const Zone* lobby = ZoneNamed("lobby");
    const Zone* hall = ZoneNamed("hall");
    const Zone* roof = ZoneNamed("roof");
    EXPECT_EQ(Pass({lobby, hall, roof}), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zones().GetDesiredZone(i)->mPriority, 950 - 4 * i) << i;
    }
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x7u);

    EXPECT_EQ(Pass({hall, lobby}), (std::vector<int>{0, 1}));
    EXPECT_EQ(zones().GetDesiredZone(0)->mDesiredZone, hall);
    EXPECT_EQ(zones().GetDesiredZone(1)->mDesiredZone, lobby);

    // A null zone gets nothing; a fifth zone in a group of four gets no slot but its mask bit.
    manager.GetPolicies()[0].mSlotMask = 0;
    EXPECT_EQ(Pass({nullptr, lobby, hall, roof, ZoneNamed("cutscenes/zones/intro"), ZoneNamed("extra0")}),
              (std::vector<int>{-1, 0, 1, 2, 3, -1}));
    EXPECT_EQ(Pass({lobby, hall, roof, lobby, hall}), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x1Fu);
    manager.BeginAllocateSlots();
    EXPECT_EQ(manager.AllocateSlot(roof, 7), 0);
    EXPECT_EQ(zones().GetDesiredZone(0)->mPriority, 7) << "a given priority is kept";
}

TEST_F(ZoneManagerTest, StreamNamesOfZones) {
    ASSERT_TRUE(LoadLevel());
    const Zone* lobby = ZoneNamed("lobby");
    EXPECT_EQ(StreamName(lobby), "") << "no level named";
    QDZoneManager::It().SetLevelName("Global");
    const struct {
        const Zone* zone;
        int size;
        const char* name;
    } cases[] = {
        {lobby, 256, "Chapters/Global/Zones/Lobby.str"},
        {ZoneNamed("cutscenes/zones/intro"), 256, "Chapters/Global/cutscenes/zones/intro.str"},
        {nullptr, 256, ""},
        {lobby, 16, "Chapters/Global"},
        {lobby, 30, "Chapters/Global/Zones/Lobby.s"},
        {lobby, 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamName(c.zone, c.size), c.name) << c.size;
    }
    // Shadow zones have no streams: the caller's text stays unless there is no zone or level.
    char shadow[8] = "kept";
    zones().GenerateStreamNameForShadowZone(shadow, 8, lobby);
    EXPECT_STREQ(shadow, "kept");
    zones().GenerateStreamNameForShadowZone(shadow, 8, nullptr);
    EXPECT_STREQ(shadow, "");

    QDZoneManager::It().SetLevelName(std::string(200, 'L').c_str());
    EXPECT_EQ(std::string(zones().GetLevelName()), std::string(127, 'L'));
    QDZoneManager::It().SetLevelName(nullptr);
    EXPECT_STREQ(zones().GetLevelName(), "");
}

// A substitute names the zone's file and finds the zone under that name in any case; a zone in a slot
// reloads it with the new file at once.
TEST_F(ZoneManagerTest, SubstitutesRenameAndReloadZones) {
    QDZoneManager& manager = QDZoneManager::It();
    manager.SetZoneFileSubstitute(nullptr, "nothing");
    EXPECT_EQ(manager.FindZone("NOTHING"), nullptr);
    ASSERT_TRUE(LoadLevel(130));
    manager.SetLevelName("castle");
    Zone* hall = ZoneNamed("hall");
    Zone* roof = ZoneNamed("roof");
    Pass({hall});
    Step();  // places the hall in a slot
    const SAS::Slot* hallSlot = SlotOf("SSGGame", zones().GetDesiredZone(0)->mAssignedSlot);
    ASSERT_NE(hallSlot, nullptr);
    EXPECT_EQ(hallSlot->GetDesiredFileName(), FileName("Chapters/castle/Zones/Hall.str").GetHash());

    manager.SetZoneFileSubstitute(hall, "hall_duel");
    EXPECT_EQ(hallSlot->GetDesiredFileName(), FileName("Chapters/castle/Zones/hall_duel.str").GetHash())
        << "the slot reloads with the substitute";
    manager.SetZoneFileSubstitute(roof, "roof_night");
    EXPECT_STREQ(manager.GetZoneFileSubstitute(roof), "roof_night");
    EXPECT_STREQ(manager.GetZoneFileSubstitute("ROOF"), "roof_night");
    EXPECT_EQ(zones().FindSlotIndx(roof), -1) << "recorded only";

    EXPECT_EQ(manager.FindZone("HALL_DUEL"), hall);
    EXPECT_EQ(manager.FindZone("Roof_Night"), roof);
    EXPECT_EQ(manager.FindZone("roof"), roof);
    EXPECT_EQ(manager.FindZone("roof_nigh"), nullptr);
    EXPECT_EQ(manager.FindZone(""), nullptr);
    EXPECT_EQ(manager.FindZone(nullptr), nullptr);

    // Zones from index 128 on carry no substitute.
    Zone* far = ZoneNamed("extra125");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetIndex(), 129u);
    manager.SetZoneFileSubstitute(far, "far_away");
    EXPECT_EQ(manager.GetZoneFileSubstitute(far), nullptr);
    EXPECT_EQ(manager.FindZone("far_away"), nullptr);

    manager.ResetZoneFileSubstitutes();
    EXPECT_EQ(manager.FindZone("HALL_DUEL"), nullptr);
}

// Event streams are asked for by name, reported loaded by hash, and emptied all at once.
TEST_F(ZoneManagerTest, EventStreamsLoadAndUnload) {
    Testing::AssetFileWriter writer;
    writer.Asset("badges.tst", "TST", std::vector<std::uint8_t>(64, 1));
    WriteStream("Events/Badges.rpk", writer);
    QDEventSlotManager& events = QDEventSlotManager::It();
    const FileName badges("Events/Badges.str");
    EXPECT_FALSE(events.IsEventStreamLoaded(badges.GetHash()));
    events.BeginAllocateSlots();
    EXPECT_EQ(events.AllocateSlot(badges, SAS::kGroupBasePriority, nullptr), 0);
    events.FinishAllocatingSlots();
    Step();
    EXPECT_TRUE(events.IsBusy());
    ASSERT_TRUE(StepUntil([&] { return events.IsEventStreamLoaded(badges.GetHash()); }));
    EXPECT_FALSE(events.IsBusy());
    events.UnloadAllEventSlots();
    EXPECT_FALSE(events.IsEventStreamLoaded(badges.GetHash()));
}

}  // namespace
