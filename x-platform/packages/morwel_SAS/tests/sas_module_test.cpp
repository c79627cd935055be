/*
 * Streams one packed asset file from a temporary disc folder through the running main loop, then
 * unloads it, checking the order of slot callbacks and handler calls. SetUp opens the loop
 * harness, swaps the game's slot table for a single one-slot group and registers two recording
 * handlers. PollUntil drives the loop until a slot state is reached, and FrameRecorder stamps
 * callbacks with the scene id so the test can measure how many frames a clear took. TearDown
 * depends on its order, because the shutdown still uses the harness clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../morwel_gameframework/tests/loop_harness.h"
#include "sas_streaming_fixture.h"
#include "sas_test_recorder.h"

namespace {

using Strings = std::vector<std::string>;

// Records each callback with the render-scene id at which it arrived.
class FrameRecorder : public SasTest::RecordingCallbacks {
public:
    // The id is taken before forwarding, so each of these four callbacks adds one entry to frames
    // and one to calls.
    void OnSlotStartClear(SAS::StreamBufferId buffer, void* userData) override {
        frames.push_back(Scene::GetID());
        RecordingCallbacks::OnSlotStartClear(buffer, userData);
    }
    void OnSlotCleared(SAS::StreamBufferId buffer, void* userData) override {
        frames.push_back(Scene::GetID());
        RecordingCallbacks::OnSlotCleared(buffer, userData);
    }
    void OnSlotStartLoad(SAS::StreamBufferId buffer, void* userData, const char* name) override {
        frames.push_back(Scene::GetID());
        RecordingCallbacks::OnSlotStartLoad(buffer, userData, name);
    }
    void OnStreamLoaded(SAS::StreamBufferId buffer, void* userData, const char* name) override {
        frames.push_back(Scene::GetID());
        RecordingCallbacks::OnStreamLoaded(buffer, userData, name);
    }
    // frames[i] belongs to calls[i] only while both start empty together: Take empties calls but
    // leaves frames alone, and the cancelled and failed callbacks add no frame.
    std::vector<u32> frames;
};

class SasModuleLoopTest : public ::testing::Test {
protected:
    SasModuleLoopTest() { SAS::RillAssetManagerResetForTests(); }
    void SetUp() override {
        // Saved before the loop opens and SAS_init runs, so TearDown can put back the options the
        // process had before this test.
        mSavedOptions = gFileSysOpts;
        // The harness resets the heaps and empties the module manager: the streaming module takes part again, as the static
        // module does at start-up.
        harness.emplace(50.0f);
        SAS::SASModule::msSingleton.ForgetCallsForTests();
        cModuleManager::GetMe()->Register(&SAS::SASModule::msSingleton);
        harness->Open();
        // Opening the loop set the game's slot groups up; this test brings its own table.
        SAS::GlobalSlotManager::It().ResetForTests();
        SAS::gSasAllocator.Release();
        SAS_init("", 0, Location_Disc, DiscType_DVD, nullptr);
        const SAS::StreamDefinition table[] = {{SAS::SlotGroupId("SSGLoop"), 950, 0x10000, 1, 0, 0}};
        ASSERT_TRUE(SAS::GlobalSlotManager::It().Init(table, 1));
        gRillAssetManager.AssetHandlerAdd(&handler, "TST");
        gRillAssetManager.AssetHandlerAdd(&textures, "tga");
    }
    void TearDown() override {
        // Both handlers are members of this fixture and were registered by address, so they must
        // be out of the manager before the fixture is destroyed.
        gRillAssetManager.AssetHandlerRemove(&handler);
        gRillAssetManager.AssetHandlerRemove(&textures);
        SAS::GlobalSlotManager::It().ResetForTests();
        SAS::AsyncStreamManager::msSingleton.ShutDown();
        SAS::Stream::msSingleton.ResetForTests();
        // This runs on the harness clock, so the harness may only be destroyed afterwards.
        harness->clock.RunWhileTicking(SAS::SAS_ShutDownForTests);
        harness.reset();
        gFileSysOpts = mSavedOptions;
        TarnThread::ResetTables();
        SAS::RillAssetManagerResetForTests();
    }

    // Polls the loop (one logic step and one rendered frame each) until the condition holds.
    bool PollUntil(const std::function<bool()>& done) {
        // The condition is tested after a poll, so at least one poll runs even if it already
        // holds. The 1 ms sleep gives file reads on the device thread real time to finish.
        for (int i = 0; i < 3000; ++i) {
            harness->PollAfter(20);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Testing::DiscFolder disc;
    std::optional<LoopTest::Harness> harness;
    // Declared before the two handlers, which keep a reference to it.
    SasTest::Log log;
    SasTest::RecordingHandler handler{log, "TST"};
    SasTest::RecordingHandler textures{log, "tga"};
    FrameRecorder callbacks;

private:
    FILESYSOPTS mSavedOptions{};
};

// A file on the host disc folder streams through the main loop into its registered handlers and back
// out: the clear reports cleared only after two more frames have been rendered.
TEST_F(SasModuleLoopTest, FileStreamsInAndOutThroughTheMainLoop) {
    Testing::AssetFileWriter writer;
    writer.Group("TST").Asset("menu.tst", "TST", std::vector<std::uint8_t>(300, 5));
    writer.Group("tga").Asset("menu.tga", "tga", std::vector<std::uint8_t>(128, 6));
    const std::vector<std::uint8_t> packed = writer.BuildPacked();
    // The request below asks for "frontend\\menu.str": the name is normalised to
    // "frontend/menu.str", and this .rpk file is what gets loaded for it.
    disc.Write("FrontEnd/Menu.rpk", std::string(packed.begin(), packed.end()));

    SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(
        SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGLoop"), SAS::eSST_NORMAL), 0);
    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "frontend\\menu.str", nullptr, &callbacks));
    ASSERT_TRUE(PollUntil([&] { return slot->GetState() == SAS::ssReady; }));
    // Even an empty slot reports StartClear and Cleared before its first load starts.
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad frontend/menu.str", "Loaded frontend/menu.str"}));
    EXPECT_EQ(SasTest::Texts(log), (Strings{"TST:IsType menu.tst", "TST:Relocate menu.tst", "TST:Init menu.tst",
                                            "tga:IsType menu.tga", "tga:Relocate menu.tga", "tga:Init menu.tga"}));
    log.clear();
    // Take has already emptied calls; frames needs its own clear so that index 0 is the unload's
    // StartClear.
    callbacks.frames.clear();

    SAS::SlotUnload(slot->GetSlotId());
    ASSERT_TRUE(PollUntil([&] { return slot->GetState() == SAS::ssEmpty; }));
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared"}));
    ASSERT_EQ(callbacks.frames.size(), 2u);
    // If StartClear arrives at scene id 40, Cleared may not arrive before 42.
    EXPECT_GE(callbacks.frames[1] - callbacks.frames[0], 2u);
    // Within an asset the steps undo loading in reverse, DeInit before Delocate, but the assets
    // keep their load order.
    EXPECT_EQ(SasTest::Texts(log), (Strings{"TST:IsType menu.tst", "TST:DeInit menu.tst", "TST:Delocate menu.tst",
                                            "tga:IsType menu.tga", "tga:DeInit menu.tga", "tga:Delocate menu.tga"}));
    // An empty slot alone does not prove that the queue is idle, so this waits for that too before
    // TearDown dismantles the system.
    ASSERT_TRUE(PollUntil([] { return !SAS::AsyncStreamManager::msSingleton.IsStreaming(); }));
}

}  // namespace
