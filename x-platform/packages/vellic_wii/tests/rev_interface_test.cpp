/*
 * Runs the card interface on a temporary flash folder, with a thread that the tests step by hand
 * so that message order and timing come out the same on each run. A test asks for a task, steps
 * the thread, collects messages with GetMessage and then checks the result fields and the files on
 * the host. The fixture fails a test whose interface leaves memory or references behind. The last
 * test needs no device and covers the mapping of answers to options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memcard_texts.h"
#include "rev/REVInterface.h"
#include "testing/memcard_threads.h"
#include "testing/save_file_writer.h"
#include "vellic_fixture.h"

namespace {

using namespace Vellic;

class Device : public VellicTest::FlashFolder {
protected:
    // The base class comes first because it points mSystem at mAllocator and starts the flash. The
    // rest must be in place before Create hands mSystem to the interface.
    void SetUp() override {
        FlashFolder::SetUp();
        gAllocator = &mAllocator;
        mSystem.mThread = &mThread;
        mSystem.mMutex = &mMutex;
        mSystem.mGetStrCallback = &VellicTest::MessageTemplate;
    }
    void TearDown() override {
        // Goes before the leak checks, since the interface holds memory, the thread and the mutex
        // until its last reference goes. A test that releases the interface itself must set mRev
        // to null.
        if (mRev != nullptr) mRev->Release();
        EXPECT_TRUE(mAllocator.mLive.empty());
        EXPECT_EQ(mThread.mRefs, 0);
        EXPECT_EQ(mMutex.mRefs, 0);
        gAllocator = nullptr;
        FlashFolder::TearDown();
    }
    void Create() {
        mRev = REVInterface::Create(mSystem);
        ASSERT_NE(mRev, nullptr);
    }
    // Steps until a message waits and collects it; null when none comes in `passes` passes.
    const REVMessage* Next(int passes = 20, u32 elapsed = 0) {
        // Each pass is one step and one GetMessage, and elapsed is passed on every time: Next(10,
        // 0) makes ten steps with no time going by, while Next(10, 5) would add up to 50 ms.
        for (int i = 0; i < passes; ++i) {
            mThread.Step();
            if (const REVMessage* message = mRev->GetMessage(elapsed)) return message;
        }
        return nullptr;
    }
    // An empty user header and 100 body bytes after 36 bytes of headers make 136, padded to one
    // block of 16,384.
    void PutSave(const char* name) { PutHost(name, Testing::SaveFileWriter().UserBody(std::vector<u8>(100, 1)).Bytes()); }

    Testing::ManualMemcardThread mThread;
    Testing::SharedMemcardMutex mMutex;
    REVInterface* mRev = nullptr;
};

TEST_F(Device, StartsItsThreadAndStopsItOnTheLastRelease) {
    Create();
    EXPECT_EQ(mThread.mStackSize, 4096u);
    EXPECT_EQ(mThread.mPriority, -2);
    EXPECT_EQ(mRev->AddRef(), 2);
    EXPECT_EQ(mRev->Release(), 1);
    mThread.Step(3);
    EXPECT_EQ(mThread.mLastSleep, 5u);
    EXPECT_FALSE(mRev->IsBusy());
    EXPECT_EQ(mRev->GetBlockSize(0), 16384u);
    EXPECT_EQ(mRev->Release(), 0);  // joins the thread: the fixture finds every reference returned
    mRev = nullptr;
}

TEST_F(Device, AThreadThatCannotStartIsAFailedCreation) {
    VellicTest::TraceCapture trace;
    mThread.mRefuseBegin = true;
    // mRev stays null, so TearDown's checks show that the failed creation gave back its memory,
    // thread and mutex references.
    EXPECT_EQ(REVInterface::Create(mSystem), nullptr);
    EXPECT_TRUE(trace.Contains("task thread cannot be started"));
}

TEST_F(Device, AMessageNotCollectedStallsItsTask) {
    PutSave("TYV20");
    PutSave("TYV21");
    PutSave("other");
    Create();
    mRev->FindFile(0, nullptr, "TYV2?");
    mThread.Step(10);  // the first match is posted at once; no step runs while it waits
    const REVMessage* first = mRev->GetMessage(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mMsg, LMSG_FILE_INFO);
    EXPECT_STREQ(first->info.fileInfo.fileName, "TYV20");
    EXPECT_EQ(first->info.fileInfo.fileSize, 16384u);
    EXPECT_EQ(mRev->GetMessage(0), nullptr);
    mThread.Step();
    const REVMessage* second = mRev->GetMessage(0);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->info.fileInfo.fileName, "TYV21");
    EXPECT_EQ(mRev->GetMessage(0), nullptr);
    const REVMessage* done = Next();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->mMsg, LMSG_FIND_FILE_DONE);
    EXPECT_EQ(done->mTaskResult, RESULT_SUCCESS);
    EXPECT_EQ(done->mCardStatus, STATUS_OK);
    EXPECT_FALSE(mRev->IsBusy());

    // No match: the done message alone.
    mRev->FindFile(0, nullptr, "TYV23");
    const REVMessage* none = Next();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->mMsg, LMSG_FIND_FILE_DONE);
    // Finding nothing arrives under the same message as a finished search; the card status tells
    // them apart.
    EXPECT_EQ(none->mCardStatus, STATUS_ENTRY_NOT_FOUND);
}

TEST_F(Device, TheDeleteWarningHoldsThreeSecondsAndTheLastSaveTakesTheBanner) {
    PutSave("TYV20");
    PutSave("TYV21");
    PutHost("banner.bin", std::vector<u8>(100, 0));
    Create();
    FileInfo info;
    info.fileName = "TYV20";
    mRev->TrcDeleteFile(0, info);
    const REVMessage* confirm = Next();
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(confirm->mMsg, LMSG_TRC);
    EXPECT_EQ(confirm->info.trc.mMsgId, LC_DELETE_CONFIRM);
    ASSERT_EQ(confirm->info.trc.mNumOptions, 2);
    EXPECT_EQ(VellicTest::Narrow(confirm->info.trc.mOptions[0].mMsg), "M53");
    EXPECT_EQ(VellicTest::Narrow(confirm->info.trc.mOptions[1].mMsg), "M47");
    mRev->SendMessage(UMSG_OPTION2, 0);  // delete
    const REVMessage* warning = Next();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->info.trc.mMsgId, LC_DELETE_WARNING);
    EXPECT_EQ(warning->info.trc.mNumOptions, 0);
    // Steps alone do not wear the warning down; its 3 seconds count the time that GetMessage is
    // told.
    EXPECT_EQ(Next(10, 0), nullptr);
    EXPECT_EQ(mRev->GetMessage(2999), nullptr);
    // At 2,999 ms the file must survive ten more steps; the 2 ms below bring the total past 3,000
    // and let the task go on.
    mThread.Step(10);
    EXPECT_FALSE(HostBytes("TYV20").empty()) << "deleted before the warning's 3 seconds";
    EXPECT_EQ(mRev->GetMessage(2), nullptr);  // 3,001 ms
    const REVMessage* done = Next();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->mMsg, LMSG_TRC_DELETEFILE_DONE);
    EXPECT_EQ(done->mTaskResult, RESULT_SUCCESS);
    EXPECT_TRUE(HostBytes("TYV20").empty());
    EXPECT_FALSE(HostBytes("banner.bin").empty()) << "another save is left";

    mRev->DeleteFile(0, nullptr, "TYV21");
    const REVMessage* last = Next();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mMsg, LMSG_DELETE_FILE_DONE);
    EXPECT_EQ(last->mCardStatus, STATUS_OK);
    EXPECT_TRUE(HostBytes("banner.bin").empty()) << "the last save's banner stays";
    mRev->DeleteFile(0, nullptr, "TYV21");
    EXPECT_EQ(Next()->mCardStatus, STATUS_ENTRY_NOT_FOUND);
}

TEST_F(Device, ReleaseWithATaskRunningEndsItWithoutAMessage) {
    PutSave("TYV20");
    Create();
    FileInfo info;
    info.fileName = "TYV20";
    mRev->TrcLoadFile(0, info);
    ASSERT_NE(Next(), nullptr);  // the ready message
    mRev->SendMessage(UMSG_OPTION1, 0);
    mThread.Step(3);  // the warning waits uncollected
    EXPECT_TRUE(mRev->IsBusy());
    // With two references the Release below is not the last one. It still ends the task, and the
    // interface can then be asked whether anything is left.
    mRev->AddRef();
    EXPECT_EQ(mRev->Release(), 1);
    EXPECT_FALSE(mRev->IsBusy());
    EXPECT_EQ(mRev->GetMessage(5000), nullptr);
    EXPECT_EQ(Next(), nullptr);
}

// Internal flash is always formatted: a format sub-task ends after two passes with success and a good
// card, posting nothing, as the mount does.
TEST_F(Device, AFormatOfInternalFlashSucceedsWithoutAMessage) {
    Create();
    TaskTrcFormat& format = mRev->mTaskTrcFormat;
    EXPECT_EQ(format.mID, TID_TRC_FORMAT);
    format.Init(false);
    mRev->StartSubtask(format);
    // One pass more than the two the task needs, so a late message would show up.
    EXPECT_EQ(Next(3), nullptr);
    EXPECT_EQ(format.mTaskResult, RESULT_SUCCESS);
    EXPECT_EQ(format.mCardStatus, STATUS_OK);
    EXPECT_FALSE(mRev->IsBusy());
}

TEST(TrcAnswers, OptionsAreTheMasksBitsFromTheLowest) {
    // Option 1 means the lowest set bit of the mask and option 2 the next. With IO_NO and IO_YES
    // set, option 1 gives IO_NO, option 2 gives IO_YES, and option 3 finds no bit and gives
    // IO_NONE. An answer that is not an option, such as UMSG_YES, also gives IO_NONE.
    struct Case {
        UserMessage message;
        u32 mask;
        TaskID task;
        u32 option;
    } cases[] = {
        {UMSG_OPTION1, IO_NO | IO_YES, TID_TRC_SAVEFILE, IO_NO},
        {UMSG_OPTION2, IO_NO | IO_YES, TID_TRC_SAVEFILE, IO_YES},
        {UMSG_OPTION3, IO_NO | IO_YES, TID_TRC_SAVEFILE, IO_NONE},
        {UMSG_OPTION2, IO_CONTINUE | IO_MENU_SCREEN, TID_TRC_SAVEFILE, IO_MENU_SCREEN},
        {UMSG_OPTION1, IO_MANAGE | IO_CONTINUE, TID_TRC_LOADFILE, IO_CONTINUE},
        {UMSG_OPTION1, IO_MANAGE | IO_CONTINUE, TID_TRC_STARTGAME, IO_CONTINUE},
        {UMSG_OPTION2, IO_MANAGE | IO_CONTINUE, TID_TRC_STARTGAME, IO_MANAGE},
        {UMSG_YES, IO_NO | IO_YES, TID_TRC_SAVEFILE, IO_NONE},
        {UMSG_NONE, IO_CONTINUE, TID_TRC_SAVEFILE, IO_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertUmsgToOption(c.message, c.mask, c.task), c.option) << c.message << " " << c.mask;
    }
    EXPECT_EQ(PlayerBlocks(8), 1u);
    EXPECT_EQ(PlayerBlocks(9), 2u);
}

}  // namespace
