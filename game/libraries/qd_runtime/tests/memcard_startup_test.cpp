// The memory-card library on the booted start-up: the main heap as its allocator, a real host thread
// for its task thread and the flash folder of the run, driven from the main loop's steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cmn/MemcardInterface.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/nand.h"
#include "platform/settings.h"
#include "rev/MemcardInterfaceImpl.h"
#include "shell_loop_fixture.h"
#include "testing/memcard_threads.h"
#include "testing/save_file_writer.h"
#include "testing/temp_dir.h"

namespace {

using namespace VellicIface;

// Ignores the string number: whatever text the library asks for, it gets the same static literal,
// whose pointer stays valid for the whole run.
const char16_t* Texts(u32) { return u"text"; }

// Answers every question with its first option and remembers the outcomes.
class Game final : public IGameInterface {
public:
    // Only notes that a question is open, when it has at least one option. The answer comes from
    // RunJob once Update has returned, not from inside this callback. A message with no options
    // leaves nothing to answer.
    void ShowMessage(const char16_t*, s32 count, const char16_t* const*) override { pending = count > 0; }
    void ClearMessage() override {}
    void BootupCheckDone(CardStatus, const BootupCheckResults&) override {}
    void SaveCheckDone(TaskResult, CardStatus) override {}
    void ReturnToMenuScreen(TaskResult, CardStatus) override { outcomes.push_back("menu"); }
    void SaveDone(const char* name) override { outcomes.push_back(std::string("saved ") + name); }
    // Offers no buffers and cancels; the test hands its own buffers to Load instead.
    TaskStatus LoadReady(const char*, u32, u32, void*&, void*&) override { return TASK_CANCEL; }
    s32 CheckLoadedData(const void*) override { return 0; }
    void LoadDone(const char* name) override { outcomes.push_back(std::string("loaded ") + name); }
    void DeleteDone(const char*) override {}
    void ClearEntries() override {}
    void FoundEntry(const EntryInfo&) override {}
    void FindEntriesDone(CardStatus) override {}
    void Retry(CardStatus) override { outcomes.push_back("retry"); }
    void Failed(TaskResult result, CardStatus status) override {
        // The numbers go into the text so that a failed comparison of the outcomes shows which
        // result and status came back.
        outcomes.push_back("failed " + std::to_string(result) + " " + std::to_string(status));
    }
    void CardChecked(const CardInfo&) override {}
    void SetAutosaveDone(TaskResult, CardStatus, AutosaveState) override {}
    void CardRemoved() override {}
    void CardChanged(CardStatus) override {}
    bool pending = false;
    std::vector<std::string> outcomes;
};

class MemcardStartUpTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        // The library goes first, while the game, thread and mutex it holds pointers to are still
        // alive as members. The flash root is a shared setting, so it is put back for the tests
        // that follow.
        MemcardInterface::Destroy(mMemcard);
        Platform::Settings().nandRoot = mSavedRoot;
        ShellLoopTest::TearDown();
    }
    // Steps the main loop, the library updated after each step as the storage module's pump does.
    bool RunJob() {
        TaskManager& tasks = *mMemcard->mImpl->mTaskManager;
        // The condition does the work itself: each check updates the library, answers an open
        // question and then looks for the end. The job must be started before the call, since with
        // both tasks at TASK_NONE the wait could end at its first check.
        return PollShellUntil([&] {
            mMemcard->Update(20);
            if (mGame.pending) {
                // Cleared before the answer, so that a question raised from within MessageDone
                // sets it again and is answered on the next step.
                mGame.pending = false;
                mMemcard->MessageDone(CHOICE_OPTION1);
            }
            return mMemcard->mImpl->mActiveTask == TASK_NONE && tasks.mMainTask == TASK_NONE;
        });
    }

    // Read when the fixture is constructed, before the test changes the root, so TearDown can
    // restore it even if the test stops early.
    std::string mSavedRoot = Platform::Settings().nandRoot;
    Testing::TempDir mFlash;
    Testing::HostMemcardThread mThread;
    Testing::SharedMemcardMutex mMutex;
    Game mGame;
    MemcardInterface* mMemcard = nullptr;
};

TEST_F(MemcardStartUpTest, SavesAndLoadsOnTheFlashFolderWhileTheLoopRuns) {
    Boot();
    Platform::Settings().nandRoot = mFlash.Path().string();
    ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    // The first character is dropped because joining a path that starts with a slash would replace
    // the flash folder instead of extending it.
    const std::filesystem::path home = mFlash.Path() / Platform::NandLastStart().homeDir.substr(1);

    std::vector<u16> bannerPicture(kBannerPictureBytes / 2, 0x1234);
    std::vector<u16> icon(kIconPictureBytes / 2, 0x5678);
    REVIconDataInfo icons;
    icons.numIconFrames = 8;
    for (int i = 0; i < 8; ++i) {
        // All eight frames point to the same picture; sizes are in bytes, while the vector holds
        // half as many u16 values.
        icons.imageData[i] = icon.data();
        icons.imageDataSize[i] = kIconPictureBytes;
    }
    REVBannerDataInfo banner;
    banner.imageData = bannerPicture.data();
    banner.imageDataSize = kBannerPictureBytes;
    GameInfo info;
    info.mSaveBanner.mComment1 = u"Quorvane";
    info.mSaveBanner.mIconDataInfo = &icons;
    info.mSaveBanner.mBannerDataInfo = &banner;
    Vellic::SystemInterface system;
    system.mAllocator = Morwel::GlobalAllocator::GetSingleton();
    system.mThread = &mThread;
    system.mMutex = &mMutex;
    system.mGetStrCallback = &Texts;
    mMemcard = MemcardInterface::Create(system, &mGame, info);
    ASSERT_NE(mMemcard, nullptr);

    std::vector<u8> header(56, 0x11), body(40000);
    // Byte i holds i modulo 256 (byte 300 holds 44), so data shifted by anything but a multiple of
    // 256 fails the final comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(i);
    TaskManager& tasks = *mMemcard->mImpl->mTaskManager;
    // The save is set up by filling the first task entry directly. The main task is set as well,
    // since RunJob waits for it to clear. The entry holds raw pointers, so both vectors must
    // outlive the job, and the sizes must match them.
    tasks.mMainTask = TASK_SAVE;
    tasks.mTaskList[0].mTask = TASK_SAVE;
    std::snprintf(tasks.mTaskList[0].mDetails.mSave.mEntryName, 64, "TYV20");
    tasks.mTaskList[0].mDetails.mSave.mHeader = header.data();
    tasks.mTaskList[0].mDetails.mSave.mBody = body.data();
    tasks.mTaskList[0].mDetails.mSave.mSaveInfo.mHeaderSize = 56;
    tasks.mTaskList[0].mDetails.mSave.mSaveInfo.mBodySize = 40000;
    tasks._StartTask();
    ASSERT_TRUE(RunJob());
    EXPECT_EQ(mGame.outcomes, (std::vector<std::string>{"saved TYV20"}));
    // Header and body make 40,056 bytes, more than two blocks of 16,384 hold (32,768), so the file
    // takes three: 49,152.
    EXPECT_EQ(std::filesystem::file_size(home / "TYV20"), 3u * 16384);
    // The eight frames count separately although they share one picture in memory: 24,736 + 8 x
    // 4,608 = 61,600 bytes.
    EXPECT_EQ(std::filesystem::file_size(home / "banner.bin"), 0x60A0u + 8 * 0x1200);

    // These start zeroed, so matching the saved bytes shows that the load filled them.
    std::vector<u8> loadedHeader(56), loadedBody(40000);
    tasks.Load("TYV20", loadedHeader.data(), 56, loadedBody.data(), 40000, nullptr, nullptr, nullptr);
    ASSERT_TRUE(RunJob());
    // The outcomes accumulate over both jobs, so the exact list also rules out a retry, a failure
    // or a return to the menu along the way.
    EXPECT_EQ(mGame.outcomes, (std::vector<std::string>{"saved TYV20", "loaded TYV20"}));
    EXPECT_EQ(loadedHeader, header);
    EXPECT_EQ(loadedBody, body);
}

}  // namespace
