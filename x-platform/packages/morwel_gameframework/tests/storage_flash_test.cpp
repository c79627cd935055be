// The storage module over the real memory-card library on a flash folder of its own, the task thread
// stepped by the test: initialisation, a save from the header and body buffers, a load back, loads of
// corrupt and oversized saves, queueing behind a running job; and the probe for other titles'
// directories on the flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/input/NGCResetButton.h"
#include "modules/Storage/GameInterfaceREV.h"
#include "modules/Storage/NandDirectory.h"
#include "platform/nand.h"
#include "platform/nand_test.h"
#include "platform/settings.h"
#include "rev/MemcardInterfaceImpl.h"
#include "testing/budget_allocator.h"
#include "testing/manual_clock.h"
#include "testing/memcard_threads.h"
#include "testing/save_file_writer.h"
#include "testing/temp_dir.h"

namespace {

using namespace Morwel::MEMCARD;

void NoYield(s32) {}

// The module with the test's stepped thread in place of its own.
class SteppedGame : public GameInterfaceCommon {
public:
    void SetSystemInterface(Vellic::SystemInterface& system, SInitParams& params) override {
        GameInterfaceCommon::SetSystemInterface(system, params);
        system.mThread = &thread;
    }
    Testing::ManualMemcardThread thread;
};

class FlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mFlash.Path().string();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        char home[NAND_MAX_PATH] = {};
        NANDGetHomeDir(home);
        mHome = mFlash.Path() / (home + 1);
    }
    void TearDown() override {
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mSavedRoot;
    }
    std::string mSavedRoot = Platform::Settings().nandRoot;
    Testing::TempDir mFlash;
    std::filesystem::path mHome;
};

class StorageFlash : public FlashTest {
protected:
    static constexpr s32 kHeaderSize = 56;
    static constexpr s32 kBodySize = 1000;

    void SetUp() override {
        FlashTest::SetUp();
        gStorageSystemAllocator = &mStorageHeap;
        gVCAllocator = &mLibraryHeap;
        SetPumpYield(&NoYield);
        NGCResetButton::ResetForTests();
        mGame.SetEntryName("TYV2");
        mGame.m_TaskParams.m_ActiveProfileIndex = 0;
        mGame.m_TaskParams.m_HeaderSize = kHeaderSize;
        mGame.m_TaskParams.m_BodySize = kBodySize;
        mGame.m_TaskParams.m_pFileHeader = mHeader.data();
        mGame.m_TaskParams.m_pFileBody = mBody.data();
    }
    void TearDown() override {
        mGame.Shutdown();
        SetPumpYield(nullptr);
        NGCResetButton::ResetForTests();
        EXPECT_EQ(mLibraryHeap.live, 0) << "the library's blocks all go with it";
        gVCAllocator = nullptr;
        Vellic::gAllocator = nullptr;
        FlashTest::TearDown();
    }
    void Init(const char16_t* title = u"Quorvane") {
        SInitParams params;
        params.pGameTitle = title;
        params.pIPLComment1 = u"Quorvane";
        params.pIPLComment2 = u"Party";
        params.pTypeName = u"Profile";
        params.pContentName = u"Progress";
        params.SaveGameHeaderSize = kHeaderSize;
        params.SaveGameSize = kBodySize;
        mGame.Init(params);
        ASSERT_NE(mGame.m_Memcard, nullptr);
    }
    // Pumps as the game does, answering each question with its first option, until `done`.
    template <typename Done>
    bool RunUntil(Done done) {
        for (int i = 0; i < 4000; ++i) {
            mClock.AdvanceMilliseconds(40);  // one logic step
            mGame.thread.Step();
            mGame.Update();
            mHeldWhileRunning |= NGCResetButton::ms_bInhibitReset.load();
            if (mGame.m_TRCMessages.m_bWaitingForResponse) mGame.SelectOption(0);
            if (done() && mGame.m_ActiveTask == TASK_NONE) return true;
        }
        return false;
    }
    void PutSave(const std::vector<u8>& bytes) {
        std::ofstream out(mHome / "TYV20", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<u8> Bytes(std::size_t size, u8 seed) {
        std::vector<u8> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(seed + i * 13);
        return bytes;
    }

    Testing::ManualClock mClock;
    Testing::BudgetAllocator mStorageHeap;
    Testing::BudgetAllocator mLibraryHeap;
    SteppedGame mGame;
    std::vector<u8> mHeader = std::vector<u8>(kHeaderSize);
    std::vector<u8> mBody = std::vector<u8>(kBodySize);
    bool mHeldWhileRunning = false;
};

// A save of the task's buffers as "TYV20", written while power and reset are held back, then loaded
// back into cleared buffers; the title given to the library is cut to 32 characters.
TEST_F(StorageFlash, SavesAndLoadsBackThroughTheLibrary) {
    Init(u"A title of exactly forty characters long");
    EXPECT_EQ(std::u16string(mGame.m_Memcard->mImpl->mGameInfo.mGameTitle), u"A title of exactly forty charact");
    const std::vector<u8> header = Bytes(kHeaderSize, 1), body = Bytes(kBodySize, 2);
    mHeader = header;
    mBody = body;
    mGame.TASK_Save();
    ASSERT_TRUE(RunUntil([&] { return mGame.m_TaskSave.IsCompleted(); }));
    EXPECT_EQ(mGame.m_TaskSave.GetResult(), RESULT_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(mHome / "TYV20"));
    EXPECT_TRUE(mHeldWhileRunning) << "the flash write held the buttons";
    EXPECT_FALSE(NGCResetButton::ms_bInhibitReset.load()) << "and let them go after";

    std::fill(mHeader.begin(), mHeader.end(), 0);
    std::fill(mBody.begin(), mBody.end(), 0);
    mGame.TASK_Load(true, true);
    ASSERT_TRUE(RunUntil([&] { return mGame.m_TaskLoad.IsCompleted(); }));
    EXPECT_EQ(mGame.m_TaskLoad.m_Result, RESULT_SUCCESS);
    EXPECT_EQ(mHeader, header);
    EXPECT_EQ(mBody, body);
}

// A save whose body fails its signature completes the load record failed and marked corrupted; one
// that records a user header a byte longer than the task's, with every signature right, is refused
// before anything is read into the buffers.
TEST_F(StorageFlash, CorruptAndOversizedSavesFailTheLoad) {
    Init();
    struct Case {
        const char* name;
        std::vector<u8> file;
    };
    const std::vector<u8> header = Bytes(kHeaderSize, 5), body = Bytes(kBodySize, 6);
    const Case cases[] = {
        {"body signature", Testing::SaveFileWriter().UserHeader(header).UserBody(body).BodySignature(0x1234).Bytes()},
        {"header one byte longer", Testing::SaveFileWriter().UserHeader(Bytes(kHeaderSize + 1, 7)).UserBody(body).Bytes()},
        {"body one byte longer", Testing::SaveFileWriter().UserHeader(header).UserBody(Bytes(kBodySize + 1, 8)).Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutSave(c.file);
        std::fill(mHeader.begin(), mHeader.end(), 0xEE);
        std::fill(mBody.begin(), mBody.end(), 0xEE);
        mGame.TASK_Load(true, true);
        ASSERT_TRUE(RunUntil([&] { return mGame.m_TaskLoad.IsCompleted(); }));
        EXPECT_NE(mGame.m_TaskLoad.m_Result, RESULT_SUCCESS);
        EXPECT_TRUE(mGame.m_TaskLoad.m_bLoadDataCorrupted);
        EXPECT_EQ(mGame.m_Card.GetCardStatus(), STATUS_ENTRY_CORRUPTED);
        if (std::string(c.name) != "body signature") {
            EXPECT_EQ(mHeader, std::vector<u8>(kHeaderSize, 0xEE));
            EXPECT_EQ(mBody, std::vector<u8>(kBodySize, 0xEE));
        }
    }
}

// A save asked for while the boot-up job runs waits in slot 1, unstarted; the boot-up job with profile
// 0 fills its three slots, the load named "TYV20".
TEST_F(StorageFlash, ASaveDuringAJobWaitsInSlotOne) {
    Init();
    mGame.TASK_BootupCheck();
    VellicIface::TaskManager& tasks = *mGame.m_Memcard->mImpl->mTaskManager;
    EXPECT_EQ(tasks.mMainTask, VellicIface::TASK_BOOTUPCHECK);
    EXPECT_EQ(tasks.mTaskList[1].mTask, VellicIface::TASK_FINDENTRIES);
    ASSERT_EQ(tasks.mTaskList[2].mTask, VellicIface::TASK_LOAD);
    EXPECT_STREQ(tasks.mTaskList[2].mDetails.mLoad.mLoadInfos[0].mEntryName, "TYV20");
    mGame.TASK_Save();
    EXPECT_EQ(tasks.mTaskList[1].mTask, VellicIface::TASK_SAVE);
    EXPECT_EQ(tasks.mCurTask, 0);
    EXPECT_EQ(mGame.m_Memcard->mImpl->mActiveTask, VellicIface::TASK_BOOTUPCHECK);
    EXPECT_FALSE(mGame.m_TaskSave.IsCompleted());
}

// Names of "../.." of the home directory match in either case; nothing matches a missing name; an
// empty directory allocates nothing; a path that would climb out of the flash is refused.
class StorageDirectoryProbe : public FlashTest {};

class SizeRecordingAllocator : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        sizes.push_back(size);
        const Zeph::TagValuePair* alignment = Zeph::FindTag(options, Zeph::kTagAlignment);
        alignments.push_back(alignment != nullptr ? alignment->GetUInt() : 0);
        ++live;
        return heap.Alloc(size, options);
    }
    void Free(void* block, u32 size) override {
        --live;
        heap.Free(block, size);
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    Testing::BudgetAllocator heap;
    std::vector<u32> sizes;
    std::vector<u32> alignments;
    int live = 0;
};

TEST_F(StorageDirectoryProbe, FindsOtherTitlesCaseInsensitively) {
    const std::filesystem::path titles = mHome.parent_path().parent_path();
    std::filesystem::create_directory(titles / "544C5645");
    std::filesystem::create_directory(titles / "544C5658");
    SizeRecordingAllocator heap;
    const char* earlier[] = {"544c5649", "544c5658"};
    EXPECT_TRUE(NAND::DirectoryExists(earlier, 2, &heap));
    // Three entries: the two made here and the game's own.
    EXPECT_EQ(heap.sizes, std::vector<u32>{3 * 13 + 32});
    EXPECT_EQ(heap.alignments, std::vector<u32>{32});
    EXPECT_EQ(heap.live, 0);
    const char* missing[] = {"544C5650"};
    EXPECT_FALSE(NAND::DirectoryExists(missing, 1, &heap));
    EXPECT_EQ(heap.live, 0);
    EXPECT_FALSE(NAND::DirectoryExists(missing, 0, &heap));
    EXPECT_EQ(heap.sizes.size(), 2u) << "an empty list reads nothing";

    std::filesystem::create_directory(mFlash.Path() / "empty");
    EXPECT_FALSE(NAND::EntryExists("/empty", earlier, 2, &heap));
    EXPECT_EQ(heap.sizes.size(), 2u) << "an empty directory allocates nothing";
}

TEST(StorageDirectoryPath, ParentsStayInsideTheFlash) {
    struct Case {
        const char* current;
        u32 levels;
        const char* parent;  // null: refused
    };
    for (const Case& c : {Case{"/title/00010000/51564e45/data", 2, "/title/00010000"}, Case{"/a/b", 2, "/"},
                          Case{"/a/b/", 1, "/a"}, Case{"/a", 2, nullptr}, Case{"/", 1, nullptr},
                          Case{"relative/a/b", 1, nullptr}}) {
        char out[NAND_MAX_PATH] = {};
        const bool ok = NAND::ParentPath(c.current, c.levels, out, sizeof out);
        EXPECT_EQ(ok, c.parent != nullptr) << c.current;
        if (ok && c.parent != nullptr) {
            EXPECT_STREQ(out, c.parent) << c.current;
        }
    }
}

}  // namespace
