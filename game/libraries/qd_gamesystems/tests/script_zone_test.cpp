// Zone substitutes asked by scripts reach the zone manager: a zone found by name takes the file; an
// unknown zone, or no level at all, is answered false.
#include <gtest/gtest.h>

#include <string>

#include "../../../../x-platform/packages/morwel_SAS/tests/sas_streaming_fixture.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDStreamManagerModule.h"
#include "streaming/QDZoneManager.h"
#include "testing/asset_file_writer.h"
#include "testing/level_writer.h"

namespace {

// Every test starts with the stream module initialised over four slot groups and no level loaded;
// a test that needs zones streams its own level into the SSGLevel slot.
class ScriptZoneTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SAS::SlotGroupId("SSGLevel"), 950, 0x8000, 1, 0, 0},
                     {SAS::SlotGroupId("SSGGame"), 950, 0x2000, 4, 0, 0},
                     {SAS::SlotGroupId("SSGEvent"), 900, 0x2000, 2, 0, 0},
                     {SAS::SlotGroupId("SSGAudio"), 200, 0x2000, 2, 0, 0}});
        module.PreInit(nullptr);
        module.Init();
    }
    void TearDown() override {
        // The module and managers are reached through static calls and outlive the test, so a
        // level name or substitute left here would carry into the next one.
        module.DeInit();
        QDZoneManager::ResetForTests();
        QDEventSlotManager::ResetForTests();
        audio::CarrouselStreamingPolicyManager::ResetForTests();
        StreamingFixture::TearDown();
    }

    QDStreamManagerModule& module = QDStreamManagerModule::It();
};

TEST_F(ScriptZoneTest, SubstitutesReachTheZoneManager) {
    // Hall exists in the level loaded below, so this answer comes from the absent level and not
    // from the name.
    EXPECT_FALSE(cHybridScriptBase::SetZoneSubstitute("Hall", "hall_duel")) << "no level";

    Testing::LevelWriter level;
    for (const char* zone : {"Lobby", "Hall"}) {
        level.AddZone(zone, {level.AddCell(std::string(zone) + "-cell", 0, 0, 0, 10, 10, 10)});
    }
    Testing::AssetFileWriter stream;
    stream.Group("ZDFR").Asset("castle.zdf", "ZDFR", level.Build("castle"));
    // Written as castle.rpk but requested below as castle.str, so the load depends on the
    // streaming code matching the two extensions.
    WriteStream("castle.rpk", stream);
    SAS::Slot* slot = SlotOf("SSGLevel", 0);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "castle.str", nullptr, nullptr));
    // SlotLoad only starts the load; zones can be looked up once stepping has brought the slot to
    // ssReady.
    ASSERT_TRUE(StepUntil([slot] { return slot->GetState() == SAS::ssReady; }));
    QDZoneManager& zones = QDZoneManager::It();
    zones.SetLevelName("castle");

    // Set as "hall" and read back as "Hall": zone names match regardless of case.
    EXPECT_TRUE(cHybridScriptBase::SetZoneSubstitute("hall", "hall_duel"));
    EXPECT_STREQ(zones.GetZoneFileSubstitute("Hall"), "hall_duel");
    EXPECT_FALSE(cHybridScriptBase::SetZoneSubstitute("Cellar", "cellar_dark"));
    EXPECT_FALSE(cHybridScriptBase::SetZoneSubstitute(nullptr, "none"));
}

}  // namespace
