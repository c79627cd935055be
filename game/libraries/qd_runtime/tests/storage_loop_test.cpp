// The storage module in the booted program: the global chapter's save banner pictures arrive through
// the "ICO" handler start-up registered; the module, initialised as the game's create task does, is
// pumped once on every running logic step by the storage system, holds power and reset back while a
// save writes the flash, and the save writes "banner.bin" with those pictures into the flash folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "framework/core/EventHandler/EventHandler.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "Wii_pointer/WiiPointer.h"
#include "framework/core/input/NGCResetButton.h"
#include "modules/Storage/Icon.h"
#include "platform/nand.h"
#include "platform/nand_test.h"
#include "platform/settings.h"
#include "platform/wpad.h"
#include "shell_loop_fixture.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "storage_system/StorageSystem.h"
#include "testing/scripted_remote.h"
#include "testing/temp_dir.h"
#include "testing/test_disc.h"

namespace {

using namespace Morwel::MEMCARD;

void NoYield(s32) {}

// Counts the running ticks the loop sends.
class TickCounter final : public KVS::CEventHandler {
public:
    TickCounter() { LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, 0x8000); }
    ~TickCounter() override { UnLinkMsg(KVS::iMsgGSCRunningTick); }
    void HandleEvents(KVS::CMsg& msg) override { ticks += KVS::iMsgGSCRunningTick == msg.Id; }
    int ticks = 0;
};

// The game object, counting its pumps.
class CountedGame final : public NStorage::VellicGame {
public:
    void Update() override {
        ++pumps;
        VellicGame::Update();
    }
    int pumps = 0;
};

class StorageLoopTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        if (NStorage::System* storage = NStorage::System::GetInstance()) storage->m_pVellicGame = nullptr;
        // The library's thread ends on its timed sleeps, which only a moving clock ends.
        if (mGame != nullptr) clock.RunWhileTicking([&] { mGame->Shutdown(); });
        mGame.reset();
        SetPumpYield(nullptr);
        NGCResetButton::ResetForTests();
        StopStreaming();
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mSavedRoot;
        ShellLoopTest::TearDown();
    }
    std::string mSavedRoot = Platform::Settings().nandRoot;
    Testing::DiscFolder disc;
    Testing::ScriptedRemote remote;
    Testing::TempDir mFlash;
    // Made after boot, from the heaps the boot built.
    std::unique_ptr<CountedGame> mGame;
};

TEST_F(StorageLoopTest, ThePumpedModuleSavesWithTheDiscsBanner) {
    // The remotes are read by the pointer module.
    CallAgainAtBoot({&gWiiPointer});
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots()));
    remote.Install();
    ASSERT_NE(Icon::GetSingletonPtr(), nullptr) << "the storage system made the icon list at start-up";
    // The global chapter loads once the strap notice is answered: A until its pictures have arrived.
    const auto arrived = [] {
        const IconList& list = Icon::GetSingletonPtr()->m_List;
        return list.Find("banner.ico") != nullptr && list.Find("icon8.ico") != nullptr;
    };
    for (int press = 0; press < 40 && !arrived(); ++press) {
        remote.Hold(0, 0, 2).Hold(0, WPAD_BUTTON_A, 2).Hold(0, 0, 2);
        for (int step = 0; step < 20 && !arrived(); ++step) StepShell();
    }
    ASSERT_TRUE(arrived()) << "the global chapter's pictures arrived through the ICO handler";

    Platform::NandTest::Reset();
    Platform::Settings().nandRoot = mFlash.Path().string();
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    char homePath[NAND_MAX_PATH] = {};
    NANDGetHomeDir(homePath);
    const std::filesystem::path home = mFlash.Path() / (homePath + 1);

    // As the create task: the game's names and sizes, its buffers, and the module initialised.
    SetPumpYield(&NoYield);
    mGame = std::make_unique<CountedGame>();
    CountedGame& game = *mGame;
    std::vector<u8> header(56, 0x11), body(2000);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(i * 7);
    game.SetEntryName("TYV2");
    game.m_TaskParams.m_ActiveProfileIndex = 0;
    game.m_TaskParams.m_pFileHeader = header.data();
    game.m_TaskParams.m_pFileBody = body.data();
    game.m_TaskParams.m_HeaderSize = 56;
    game.m_TaskParams.m_BodySize = 2000;
    SInitParams params;
    params.pGameTitle = u"Quorvane";
    params.pIPLComment1 = u"Quorvane";
    params.pIPLComment2 = u"Party";
    params.pTypeName = u"Profile";
    params.pContentName = u"Progress";
    params.SaveGameHeaderSize = 56;
    params.SaveGameSize = 2000;
    params.m_pfnPlatformLocaleGetStrCallback = &NStorage::PlatformLocaleGetStrCallback;
    game.Init(params);
    ASSERT_NE(game.m_Memcard, nullptr);
    NStorage::System::GetInstance()->m_pVellicGame = &game;

    // One pump on every running logic step.
    TickCounter counter;
    for (int i = 0; i < 20; ++i) StepShell();
    EXPECT_GT(counter.ticks, 0);
    EXPECT_EQ(game.pumps, counter.ticks);

    // The heaps' high water: the least largest free block seen while the save runs.
    NStorage::System* storage = NStorage::System::GetInstance();
    u32 storageLeast = NStorage::System::kStorageHeapSize, libraryLeast = NStorage::System::kLibraryHeapSize;
    const auto sampleHeaps = [&] {
        u32 size = 0, largest = 0;
        storage->StorageHeap()->GrabMemInfo(size, largest);
        storageLeast = std::min(storageLeast, largest);
        storage->LibraryHeap()->GrabMemInfo(size, largest);
        libraryLeast = std::min(libraryLeast, largest);
    };
    game.TASK_Save();
    bool held = false;
    ASSERT_TRUE(PollShellUntil([&] {
        sampleHeaps();
        held |= NGCResetButton::ms_bInhibitReset.load();
        if (game.m_TRCMessages.m_bWaitingForResponse) game.SelectOption(0);
        return game.m_TaskSave.IsCompleted();
    }));
    EXPECT_EQ(game.m_TaskSave.GetResult(), RESULT_SUCCESS);
    // A quarter of each heap stays free in one piece at the busiest moment of a save.
    EXPECT_GE(storageLeast, NStorage::System::kStorageHeapSize / 4);
    EXPECT_GE(libraryLeast, NStorage::System::kLibraryHeapSize / 4);
    EXPECT_TRUE(held) << "power and reset were held back while the save wrote";
    StepShell();
    EXPECT_FALSE(NGCResetButton::ms_bInhibitReset.load());
    EXPECT_EQ(game.pumps, counter.ticks);

    std::ifstream in(home / "banner.bin", std::ios::binary);
    ASSERT_TRUE(in.good()) << "banner.bin in " << home;
    const std::vector<u8> banner((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(banner.size(), 0x60A0u + 8 * 0x1200);
    const u16 bannerPixel = Testing::TestDisc::kSaveBannerPixel;
    const std::size_t bannerAt = offsetof(NANDBanner, bannerTexture);
    EXPECT_EQ(banner[bannerAt], bannerPixel >> 8);
    EXPECT_EQ(banner[bannerAt + 1], bannerPixel & 0xFF);
    EXPECT_EQ(banner[bannerAt + NAND_BANNER_TEXTURE_SIZE - 1], bannerPixel & 0xFF);
    for (int frame = 1; frame <= 8; ++frame) {
        const std::size_t at = offsetof(NANDBanner, iconTexture) + static_cast<std::size_t>(frame - 1) * NAND_BANNER_ICON_SIZE;
        const u16 pixel = Testing::TestDisc::SaveIconPixel(frame);
        EXPECT_EQ(banner[at], pixel >> 8) << frame;
        EXPECT_EQ(banner[at + NAND_BANNER_ICON_SIZE - 1], pixel & 0xFF) << frame;
    }
    EXPECT_TRUE(std::filesystem::exists(home / "TYV20"));
}

}  // namespace
