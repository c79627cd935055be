// The library on a real host thread, the main thread polling as the game's pump does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "memcard_fixture.h"
#include "testing/save_file_writer.h"

namespace {

using namespace VellicIface;
using Strings = std::vector<std::string>;

// Wired like MemcardLibrary, but the task thread runs by itself, so a test cannot stop between two
// of its steps and has to poll for the end of a job.
class HostThreadLibrary : public VellicTest::FlashFolder {
protected:
    void SetUp() override {
        FlashFolder::SetUp();
        mSystem.mThread = &mThread;
        mSystem.mMutex = &mMutex;
        mSystem.mGetStrCallback = &VellicTest::MessageTemplate;
        mInfo.mSaveBanner.mIconDataInfo = &mPictures.iconInfo;
        mInfo.mSaveBanner.mBannerDataInfo = &mPictures.bannerInfo;
        mSaveInfo.mHeaderSize = 56;
        mSaveInfo.mBodySize = 70000;
    }
    void TearDown() override {
        // Must come before the fixture's members go, as the running task thread works with them,
        // and before the check for blocks left over.
        MemcardInterface::Destroy(mMemcard);
        EXPECT_TRUE(mAllocator.mLive.empty());
        Vellic::gAllocator = nullptr;
        FlashFolder::TearDown();
    }
    // Polls every millisecond, 100 ms a poll on the library's clock, until the job ends.
    void Pump() {
        TaskManager& tasks = *mMemcard->mImpl->mTaskManager;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The limit is 30 s of real time, so a hanging job fails instead of blocking the run. The
        // library's own clock advances 100 ms a poll, so a 3 s warning passes in 30 polls.
        while (std::chrono::steady_clock::now() < limit) {
            mMemcard->Update(100);
            if (mGame.mPending != CHOICE_NONE) {
                const MessageChoices choice = mGame.mPending;
                mGame.mPending = CHOICE_NONE;
                mMemcard->MessageDone(choice);
            }
            if (mMemcard->mImpl->mActiveTask == TASK_NONE && tasks.mMainTask == TASK_NONE) return;
            // Gives the task thread time to work between polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the job did not end";
    }

    Testing::HostMemcardThread mThread;
    Testing::SharedMemcardMutex mMutex;
    VellicTest::RecordingGame mGame;
    VellicTest::BannerPictures mPictures;
    GameInfo mInfo;
    SaveInfo mSaveInfo;
    MemcardInterface* mMemcard = nullptr;
};

TEST_F(HostThreadLibrary, SavesAndLoadsWhileTheMainThreadPolls) {
    mMemcard = MemcardInterface::Create(mSystem, &mGame, mInfo);
    ASSERT_NE(mMemcard, nullptr);
    TaskManager& tasks = *mMemcard->mImpl->mTaskManager;
    // With 36 bytes of system and file header and the 56 of the user header, this body makes 70092
    // bytes. That takes five blocks of 16384, so the save spans several blocks.
    std::vector<u8> header(56), body(70000);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<u8>(i * 13);
    for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<u8>(i + 1);

    tasks.mMainTask = TASK_SAVE;
    tasks.mTaskList[0].mTask = TASK_SAVE;
    std::snprintf(tasks.mTaskList[0].mDetails.mSave.mEntryName, 64, "TYV20");
    tasks.mTaskList[0].mDetails.mSave.mHeader = header.data();
    tasks.mTaskList[0].mDetails.mSave.mBody = body.data();
    tasks.mTaskList[0].mDetails.mSave.mSaveInfo = mSaveInfo;
    // One answer is enough: only the ready message has options, the warning that follows has none.
    mGame.mAnswers = {CHOICE_OPTION1};
    tasks._StartTask();
    Pump();
    EXPECT_EQ(mGame.Outcomes(), (Strings{"SaveDone(TYV20)"}));
    EXPECT_EQ(HostBytes("TYV20"), Testing::SaveFileWriter().UserHeader(header).UserBody(body).Bytes());
    // 0x60A0 (24736) bytes plus eight icons of 0x1200 (4608) each.
    EXPECT_EQ(HostBytes("banner.bin").size(), 61600u);

    mGame.mCalls.clear();
    // Fresh zeroed buffers, so a match below can come only from the flash.
    std::vector<u8> loadedHeader(56), loadedBody(70000);
    mGame.mAnswers = {CHOICE_OPTION1};
    tasks.Load("TYV20", loadedHeader.data(), 56, loadedBody.data(), 70000, nullptr, nullptr, nullptr);
    Pump();
    EXPECT_EQ(mGame.Outcomes(), (Strings{"LoadDone(TYV20)"}));
    EXPECT_EQ(loadedHeader, header);
    EXPECT_EQ(loadedBody, body);
}

}  // namespace
