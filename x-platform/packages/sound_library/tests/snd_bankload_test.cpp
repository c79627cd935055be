// Loading a bank from a file: the first chunk on the main thread, the rest on the driver thread with
// reads in flight, done only when the last chunk is in place; failures give the slot back.
#include <cstdlib>
#include <string>
#include <vector>

#include "Allocator/IAllocator.h"
#include "file/filesys.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"
#include "testing/disc_folder.h"
#include "testing/sound_bank_writer.h"
#include "thread/thread.h"

namespace {

class MallocAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return std::aligned_alloc(64, (size + 63) / 64 * 64); }
    void Free(void* block, u32) override { std::free(block); }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};

bool gRefuse = false;
s32 gAskedSize = 0;
void* Allocate(s32 size, const void* first, void*) {
    gAskedSize = size;
    if (gRefuse || first == nullptr) return nullptr;
    return OSAllocFromMEM1ArenaLo(static_cast<u32>(size), 32);
}

class BankLoad : public SndTest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        THREAD_init();
        mSaved = gFileSysOpts;
        FILESYSOPTS options = gFileSysOpts;
        options.allocator = &mHeap;
        FILE_setopts(&options);
        ASSERT_EQ(FILE_init(nullptr, 0), 1);
        Start();
        gRefuse = false;
    }
    void TearDown() override {
        SNDBANK_asyncabort();
        Library::TearDown();
        FILE_restore();
        gFileSysOpts = mSaved;
        TarnThread::ResetTables();
    }
    // Runs the main thread's service and three frames of the driver until the load ends.
    static s32 Drive(std::vector<s32>* states = nullptr) {
        for (int step = 0; step < 2000; ++step) {
            SNDSYS_service();
            Platform::AudioPump(3);
            const s32 done = SNDBANK_asyncdone();
            if (states != nullptr) states->push_back(done);
            if (done != 0) return done;
        }
        return 0;
    }

    Testing::DiscFolder mDisc;
    MallocAllocator mHeap;
    FILESYSOPTS mSaved{};
    std::vector<u8> mWork = std::vector<u8>(98808);
};

TEST(SndBankLoad, ChunksAreAQuarterOfTheWorkBufferPastItsStateAtMost0x6000InSixtyFours) {
    const struct {
        s32 work, chunk;
    } table[] = {{98808, 24576}, {436 + 4 * 1000, 960}, {436 + 4 * 64, 64}, {436 + 255, 0}, {200000, 0x6000}};
    for (const auto& row : table) EXPECT_EQ(SNDBANKI_chunksize(row.work), row.chunk) << row.work;
}

TEST_F(BankLoad, ABankArrivesInChunksAndIsValidOnlyWhenTheLastIsInPlace) {
    // More than the 24 chunks two steps of three driver frames can load (four a frame), so the load is
    // still under way after the second step however fast the disc's reads come back.
    std::vector<s16> samples(350000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<s16>(i * 7);
    const std::vector<u8> bank = Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({samples}, 32000)}).Build();
    ASSERT_GT(bank.size(), 24u * 24576);
    std::string file(100, 'x');  // the bank starts 100 bytes in
    file.append(bank.begin(), bank.end());
    mDisc.Write("audio/load.bnk", file);

    SNDSYS_entercritical();
    const s32 slot = SNDBANK_asyncload("audio/load.bnk", 100, mWork.data(), static_cast<s32>(mWork.size()), Allocate);
    SNDSYS_leavecritical();
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(SNDBANKI_valid(slot), -18);
    std::vector<s32> states;
    ASSERT_EQ(Drive(&states), 1);
    EXPECT_GT(states.size(), 2u);
    for (std::size_t i = 0; i + 1 < states.size(); ++i) EXPECT_EQ(states[i], 0) << i;
    EXPECT_EQ(gAskedSize, static_cast<s32>(bank.size()));
    SNDSYS_entercritical();
    ASSERT_EQ(SNDBANKI_valid(slot), 0);
    EXPECT_EQ(std::memcmp(sndgs.banks[slot].data, bank.data(), bank.size()), 0);
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    EXPECT_GE(SNDBANK_play(slot, 0, &opts), 0);
    SNDSYS_leavecritical();
}

TEST_F(BankLoad, FailuresEndTheLoadAndGiveTheSlotBack) {
    const std::vector<u8> bank = Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({std::vector<s16>(100, 1)}, 32000)}).Build();
    mDisc.Write("audio/small.bnk", std::string(bank.begin(), bank.end()));
    std::vector<u8> cut(bank.begin(), bank.end() - 40);
    mDisc.Write("audio/cut.bnk", std::string(cut.begin(), cut.end()));
    const struct {
        const char* file;
        bool refuse;
        s32 result;
    } table[] = {{"audio/none.bnk", false, -19}, {"audio/small.bnk", true, -6}, {"audio/cut.bnk", false, -8}};
    for (const auto& row : table) {
        gRefuse = row.refuse;
        const s32 slot = SNDBANK_asyncload(row.file, 0, mWork.data(), static_cast<s32>(mWork.size()), Allocate);
        const s32 result = slot < 0 ? slot : Drive();
        EXPECT_EQ(result, row.result) << row.file;
        EXPECT_EQ(SNDBANK_asyncdone(), row.result) << row.file;
        EXPECT_EQ(sndgs.banks[0].loading, 0) << row.file;
        EXPECT_EQ(sndgs.banks[0].data, nullptr) << row.file;
        EXPECT_EQ(sndgs.nserviceclients, 0) << row.file;
        EXPECT_EQ(sndgs.n100hzclients, 0) << row.file;
    }
    // A full table: no slot is reserved.
    gRefuse = false;
    for (s32 i = 0; i < 16; ++i) {
        s32 index = -1;
        SNDbankadd(&index, SndTest::Place(bank));
        ASSERT_EQ(index, i);
    }
    EXPECT_EQ(SNDBANK_asyncload("audio/small.bnk", 0, mWork.data(), static_cast<s32>(mWork.size()), Allocate), -9);
    EXPECT_EQ(SNDBANK_asyncdone(), -9);
}

TEST_F(BankLoad, AnAbortWaitsForItsReadsAndFreesTheSlot) {
    // At most four chunks of 0x6000 bytes a driver frame: the nine frames before the abort cannot load
    // 1.2 MB however fast the disc's reads come back, so the abort always meets a load in progress.
    std::vector<s16> samples(600000, 3);
    const std::vector<u8> bank = Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({samples}, 32000)}).Build();
    mDisc.Write("audio/big.bnk", std::string(bank.begin(), bank.end()));
    const s32 slot = SNDBANK_asyncload("audio/big.bnk", 0, mWork.data(), static_cast<s32>(mWork.size()), Allocate);
    ASSERT_EQ(slot, 0);
    for (int i = 0; i < 3; ++i) {
        SNDSYS_service();
        Platform::AudioPump(3);
    }
    SNDBANK_asyncabort();
    EXPECT_LT(SNDBANK_asyncdone(), 0);
    EXPECT_EQ(SNDBANKI_valid(slot), -8);
    EXPECT_EQ(sndgs.banks[slot].loading, 0);
    EXPECT_EQ(sndgs.n100hzclients, 0);
    // Another load can start.
    EXPECT_EQ(SNDBANK_asyncload("audio/big.bnk", 0, mWork.data(), static_cast<s32>(mWork.size()), Allocate), 0);
    EXPECT_EQ(Drive(), 1);
}

}  // namespace
