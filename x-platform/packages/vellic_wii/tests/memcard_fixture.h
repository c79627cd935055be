/*
 * Drives the library step by step for tests, so that each run gives the same order of events.
 * MemcardLibrary hooks thread, mutex and text callback into the system description. Each Tick
 * steps the task thread, lets Update reach the game and then hands back an answer that
 * RecordingGame has moved from mAnswers to mPending. A test calls Create, queues answers, starts a
 * job through the task manager and runs it until no operation and no main task are left. Results
 * are compared as strings, so the format of the recorded lines is part of what the tests expect.
 */
#pragma once
// The whole library on a flash folder of its own, its task thread stepped by the test: a game double
// that records every callback and answers shown messages from a queue, the texts of a small table, and
// a banner description with eight writer-made pictures.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "cmn/Locale.h"
#include "cmn/MemcardInterface.h"
#include "rev/MemcardInterfaceImpl.h"
#include "memcard_texts.h"
#include "testing/memcard_threads.h"
#include "vellic_fixture.h"

namespace VellicTest {

// Callbacks become lines of text with enum values as decimal numbers, so Failed(2,8) is result 2
// with status 8. Two leave no line: ClearMessage is only counted and CheckLoadedData only answers
// 0.
class RecordingGame : public VellicIface::IGameInterface {
public:
    using TaskResult = VellicIface::TaskResult;
    using CardStatus = VellicIface::CardStatus;

    // Text and options are joined with bars, so the order of the options is tested as well:
    // Show(M26|M43) has one option, Show(M27) none.
    void ShowMessage(const char16_t* text, s32 count, const char16_t* const* options) override {
        std::string line = "Show(" + Narrow(text);
        for (s32 i = 0; i < count; ++i) line += "|" + Narrow(options[i]);
        Add(line + ")");
        mShown.push_back(Narrow(text));
        // The answer is only parked here, because calling MessageDone from inside this callback
        // would re-enter the library while it is showing the message. With an empty queue the
        // question stays open until the test answers it itself.
        if (count > 0 && !mAnswers.empty()) {  // messages without options wait for no answer
            mPending = mAnswers.front();
            mAnswers.pop_front();
        }
    }
    void ClearMessage() override { ++mClears; }
    void BootupCheckDone(CardStatus status, const VellicIface::BootupCheckResults& results) override {
        Add("BootupCheckDone(" + std::to_string(status) + "," + (results.mEntryFound ? "found" : "none") + "," +
            std::to_string(results.mNumBlocksNeeded) + ")");
    }
    void SaveCheckDone(TaskResult result, CardStatus status) override { Add(Pair("SaveCheckDone", result, status)); }
    void ReturnToMenuScreen(TaskResult result, CardStatus status) override { Add(Pair("ReturnToMenuScreen", result, status)); }
    void SaveDone(const char* entryName) override { Add(std::string("SaveDone(") + entryName + ")"); }
    // Hands out the buffers set by the test, also when mReadyAnswer is a cancel. They must hold
    // the two sizes and outlive the load.
    VellicIface::TaskStatus LoadReady(const char* entryName, u32 headerSize, u32 bodySize, void*& header,
                                      void*& body) override {
        Add(std::string("LoadReady(") + entryName + "," + std::to_string(headerSize) + "," + std::to_string(bodySize) + ")");
        header = mReadyHeader;
        body = mReadyBody;
        return mReadyAnswer;
    }
    s32 CheckLoadedData(const void*) override { return 0; }
    void LoadDone(const char* entryName) override { Add(std::string("LoadDone(") + entryName + ")"); }
    void DeleteDone(const char* entryName) override { Add(std::string("DeleteDone(") + entryName + ")"); }
    void ClearEntries() override { Add("ClearEntries"); }
    void FoundEntry(const VellicIface::EntryInfo& entry) override {
        Add(std::string("FoundEntry(") + entry.mName + "," + std::to_string(entry.mStatus) + "," +
            std::to_string(entry.mEntryBlocks) + "," + std::to_string(entry.mUserDataSize) + ")");
    }
    void FindEntriesDone(CardStatus status) override { Add("FindEntriesDone(" + std::to_string(status) + ")"); }
    void Retry(CardStatus status) override { Add("Retry(" + std::to_string(status) + ")"); }
    void Failed(TaskResult result, CardStatus status) override { Add(Pair("Failed", result, status)); }
    void CardChecked(const VellicIface::CardInfo& info) override {
        Add("CardChecked(" + std::to_string(info.mCardId) + "," + std::to_string(info.mStatus) + ")");
    }
    void SetAutosaveDone(TaskResult result, CardStatus status, VellicIface::AutosaveState state) override {
        Add("SetAutosaveDone(" + std::to_string(result) + "," + std::to_string(status) + "," + std::to_string(state) + ")");
    }
    void CardRemoved() override { Add("CardRemoved"); }
    void CardChanged(CardStatus status) override { Add("CardChanged(" + std::to_string(status) + ")"); }

    // Calls other than the messages shown.
    std::vector<std::string> Outcomes() const {
        std::vector<std::string> out;
        for (const std::string& call : mCalls) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (call.rfind("Show(", 0) != 0) out.push_back(call);
        }
        return out;
    }

    std::vector<std::string> mCalls;
    std::vector<std::string> mShown;  // texts of the messages shown, in order
    // Taken from the front, one for each message with options. Unused answers stay for the next
    // job, so tests assign the queue afresh.
    std::deque<VellicIface::MessageChoices> mAnswers;
    // Holds one answer at most; a second question before the next hand-back would replace it.
    VellicIface::MessageChoices mPending = VellicIface::CHOICE_NONE;
    s32 mClears = 0;
    void* mReadyHeader = nullptr;
    void* mReadyBody = nullptr;
    VellicIface::TaskStatus mReadyAnswer = VellicIface::TASK_CONTINUE;

private:
    static std::string Pair(const char* name, s32 a, s32 b) {
        return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
    }
    void Add(const std::string& call) { mCalls.push_back(call); }
};

// Pictures of the banner: each byte tells the picture apart.
struct BannerPictures {
    // The size constant is in bytes and the elements are 16 bits wide, hence the division by 2.
    std::vector<u16> banner = std::vector<u16>(VellicIface::kBannerPictureBytes / 2, 0xB0B0);
    std::vector<std::vector<u16>> icons;
    VellicIface::REVIconDataInfo iconInfo;
    VellicIface::REVBannerDataInfo bannerInfo;

    BannerPictures() {
        for (u32 i = 0; i < 8; ++i) {
            // Both bytes of an element are i + 1, so icon 2 holds 0x0303 in either byte order. No
            // picture is zero, which keeps a blanked frame recognisable.
            icons.emplace_back(VellicIface::kIconPictureBytes / 2, static_cast<u16>(0x0101 * (i + 1)));
            // Points into the inner vector's storage, which stays put when the outer vector grows.
            // A copy of this struct would still point at the pictures of the original.
            iconInfo.imageData[i] = icons[i].data();
            iconInfo.imageDataSize[i] = VellicIface::kIconPictureBytes;
            iconInfo.animationPause[i] = VellicIface::REVIS_8FRAMES;
        }
        iconInfo.numIconFrames = 8;
        bannerInfo.imageData = banner.data();
        bannerInfo.imageDataSize = VellicIface::kBannerPictureBytes;
    }
};

// The library works on this fixture's thread, mutex and game through pointers, so it must be
// destroyed before they are. TearDown sees to that.
class MemcardLibrary : public FlashFolder {
protected:
    static constexpr u32 kHeaderSize = 56;

    void SetUp() override {
        FlashFolder::SetUp();
        Vellic::gAllocator = &mAllocator;
        mSystem.mThread = &mThread;
        mSystem.mMutex = &mMutex;
        mSystem.mGetStrCallback = &MessageTemplate;
        std::u16string title = u"Quorvane";
        for (std::size_t i = 0; i < title.size(); ++i) mInfo.mGameTitle[i] = title[i];
        mInfo.mSaveBanner.mComment1 = u"Quorvane";
        mInfo.mSaveBanner.mComment2 = u"Party";
        mInfo.mSaveBanner.mIconDataInfo = &mPictures.iconInfo;
        mInfo.mSaveBanner.mBannerDataInfo = &mPictures.bannerInfo;
        // The two sizes are defaults; StartSave replaces them with the lengths of the vectors it
        // is given.
        mSaveInfo.mHeaderSize = kHeaderSize;
        mSaveInfo.mBodySize = 1000;
        mSaveInfo.mTypeName = u"Profile";
        mSaveInfo.mContentName = u"Progress";
        mSaveInfo.mREVInfo.mDeleteScreen = u"Data Management";
    }
    void TearDown() override {
        // Destroying comes first, since the list of live blocks can be empty only after the
        // library has returned its own. If a test has already destroyed the library or never
        // created it, this passes null.
        Destroy();
        EXPECT_TRUE(mAllocator.mLive.empty()) << mAllocator.mLive.size() << " blocks left, first "
                                              << (mAllocator.mLive.empty() ? "" : mAllocator.mLive[0].name);
        EXPECT_EQ(Vellic::gInterface, nullptr);
        Vellic::gAllocator = nullptr;
        FlashFolder::TearDown();
    }
    // A failed ASSERT leaves only this function, so the calling test carries on after it.
    void Create() {
        mMemcard = VellicIface::MemcardInterface::Create(mSystem, &mGame, mInfo);
        ASSERT_NE(mMemcard, nullptr);
    }
    void Destroy() {
        VellicIface::MemcardInterface::Destroy(mMemcard);
        mMemcard = nullptr;
    }
    // Dereferences the library, so it may be used only between Create and Destroy.
    VellicIface::TaskManager& Tasks() { return *mMemcard->mImpl->mTaskManager; }

    // One pass of the task thread and one update of `elapsed` ms; a queued answer goes back at once.
    void Tick(u32 elapsed = 40) {
        // The thread goes first so that the Update of the same tick can collect what it has
        // posted.
        mThread.Step();
        mMemcard->Update(elapsed);
        if (mGame.mPending != VellicIface::CHOICE_NONE) {
            const VellicIface::MessageChoices choice = mGame.mPending;
            // Cleared before the call, because MessageDone may lead to another question whose
            // answer would otherwise be wiped.
            mGame.mPending = VellicIface::CHOICE_NONE;
            mMemcard->MessageDone(choice);
        }
    }
    // Ticks until the job has ended (no operation and no job) or `limit` ticks have passed.
    void Run(int limit = 3000, u32 elapsed = 40) {
        // The default 3000 ticks of 40 ms are 120 s on the library's clock, far more than the 3 s
        // a warning holds its task.
        for (int i = 0; i < limit; ++i) {
            Tick(elapsed);
            if (mMemcard->mImpl->mActiveTask == VellicIface::TASK_NONE && Tasks().mMainTask == VellicIface::TASK_NONE) return;
        }
        ADD_FAILURE() << "the job did not end";
    }

    // Jobs as the storage module fills them.
    void StartSave(const char* name, const std::vector<u8>& header, const std::vector<u8>& body) {
        VellicIface::TaskManager& tasks = Tasks();
        tasks._ClearTaskList();
        tasks.mMainTask = VellicIface::TASK_SAVE;
        VellicIface::McTask& slot = tasks.mTaskList[0];
        slot.mTask = VellicIface::TASK_SAVE;
        std::snprintf(slot.mDetails.mSave.mEntryName, 64, "%s", name);
        // The slot gets pointers, not copies, so the caller's vectors must live until the job
        // ends. Save may be given temporaries because it runs the job to its end before returning.
        slot.mDetails.mSave.mHeader = header.data();
        slot.mDetails.mSave.mBody = body.data();
        slot.mDetails.mSave.mSaveInfo = mSaveInfo;
        // Must follow the copy of mSaveInfo, which would overwrite the real lengths.
        slot.mDetails.mSave.mSaveInfo.mHeaderSize = static_cast<u32>(header.size());
        slot.mDetails.mSave.mSaveInfo.mBodySize = static_cast<u32>(body.size());
        tasks._StartTask();
    }
    void Save(const char* name, const std::vector<u8>& header, const std::vector<u8>& body) {
        StartSave(name, header, body);
        Run();
    }
    void Load(const char* name, std::vector<u8>& header, std::vector<u8>& body, u32 headerSize, u32 bodySize) {
        // An empty vector is passed as null while its size is still given. Null for both makes the
        // library ask the game through LoadReady; a null header alone loads just the body.
        Tasks().Load(name, header.empty() ? nullptr : header.data(), headerSize, body.empty() ? nullptr : body.data(),
                     bodySize, u"Profile", u"Progress", nullptr);
        Run();
    }

    static std::vector<u8> Bytes(std::size_t size, u8 seed) {
        std::vector<u8> bytes(size);
        // Steps of 7 modulo 256: seed 3 gives 3, 10, 17. As 7 is odd, the pattern repeats only
        // after 256 bytes.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(seed + i * 7);
        return bytes;
    }

    Testing::ManualMemcardThread mThread;
    Testing::SharedMemcardMutex mMutex;
    RecordingGame mGame;
    BannerPictures mPictures;
    VellicIface::GameInfo mInfo;
    VellicIface::SaveInfo mSaveInfo;
    VellicIface::MemcardInterface* mMemcard = nullptr;
};

}  // namespace VellicTest
