#pragma once
// The streaming system over a fresh disc folder and a fresh main heap: the runtime services started as
// SAS_init starts them, the module's PreInit run, and everything taken down again after the test.
// Steps are the module's LoadUpdate; a rendered frame is one more render-scene id.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NGC/Scene.h"
#include "Rill/RillAssetManager.h"
#include "SAS/SAS.h"
#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "StreamReaderPro/SASModule.h"
#include "Visibility/Visibility.h"
#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"
#include "testing/asset_file_writer.h"
#include "testing/disc_folder.h"
#include "thread/thread.h"

namespace SasTest {

// Records every stream callback as text: "StartClear", "Cleared", "StartLoad name", "Loaded name",
// "Canceled name", "Failed name" (with " (unreadable)" when the file is there but cannot be used).
class RecordingCallbacks : public SAS::cStreamCBs {
public:
    void OnStreamLoaded(SAS::StreamBufferId, void* userData, const char* fileName) override {
        Note(std::string("Loaded ") + fileName, userData);
    }
    void OnSlotStartLoad(SAS::StreamBufferId, void* userData, const char* fileName) override {
        Note(std::string("StartLoad ") + fileName, userData);
    }
    void OnSlotCleared(SAS::StreamBufferId, void* userData) override { Note("Cleared", userData); }
    void OnSlotStartClear(SAS::StreamBufferId, void* userData) override { Note("StartClear", userData); }
    void OnSlotOperationCanceled(SAS::StreamBufferId, void* userData, const char* fileName) override {
        Note(std::string("Canceled ") + fileName, userData);
    }
    void OnSlotOperationFailed(SAS::StreamBufferId, void* userData, const char* fileName, SAS::StreamSlotError error) override {
        Note(std::string("Failed ") + fileName + (error == SAS::sseFileUnreadable ? " (unreadable)" : ""), userData);
    }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    std::vector<void*> userData;

private:
    void Note(std::string text, void* data) {
        calls.push_back(std::move(text));
        userData.push_back(data);
    }
};

class StreamingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
        SAS::RillAssetManagerResetForTests();
        Scene::scenes_submitted = 0;
        mSavedOptions = gFileSysOpts;
        SAS_init("", 0, Location_Disc, DiscType_DVD, nullptr);
        SAS::SASModule::msSingleton.PreInit(nullptr);
    }

    void TearDown() override {
        SAS::gSasAllocator.Release();
        SAS::GlobalSlotManager::It().ResetForTests();
        SAS::AsyncStreamManager::msSingleton.ShutDown();
        SAS::Stream::msSingleton.ResetForTests();
        SAS::SAS_ShutDownForTests();
        gFileSysOpts = mSavedOptions;
        TarnThread::ResetTables();
        SAS::RillAssetManagerResetForTests();
        Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
        Visibility::VisibilityModule::msSingleton.mResidentCells = Visibility::CellMask();
        Scene::scenes_submitted = 0;
    }

    void DefineSlots(const std::vector<SAS::StreamDefinition>& table) {
        ASSERT_TRUE(SAS::GlobalSlotManager::It().Init(table.data(), static_cast<int>(table.size())));
    }

    // One streaming step.
    static void Step() { SAS::SASModule::msSingleton.LoadUpdate(cTime{}); }
    static void RenderFrame() { ++Scene::scenes_submitted; }

    // Steps until the condition holds (file reads run on the device thread); false after ~5 s.
    static bool StepUntil(const std::function<bool()>& done, int limit = 5000) {
        for (int i = 0; i < limit; ++i) {
            Step();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Steps, rendering a frame after each, until no request is queued.
    static bool StepAndRenderUntilIdle(int limit = 5000) {
        return StepUntil(
            [] {
                RenderFrame();
                return !SAS::AsyncStreamManager::msSingleton.StreamsPending() && SAS::Stream::msSingleton.IsIdle();
            },
            limit);
    }

    static SAS::Slot* SlotOf(const char* group, int n, SAS::StreamSubType subType = SAS::eSST_NORMAL) {
        SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
        return SAS::GlobalSlotManager::GetSlotFromGroup(slots.GetSlotGroup(SAS::SlotGroupId(group), subType), n);
    }

    // Writes a packed stream file on the disc under its disc name.
    void WriteStream(const std::string& discPath, Testing::AssetFileWriter& writer) {
        const std::vector<std::uint8_t> packed = writer.BuildPacked();
        disc.Write(discPath, std::string(packed.begin(), packed.end()));
    }

    Testing::DiscFolder disc;

private:
    FILESYSOPTS mSavedOptions{};
};

}  // namespace SasTest
