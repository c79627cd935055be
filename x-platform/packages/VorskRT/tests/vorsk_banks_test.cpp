/*
 * Tests how registered banks answer for their patches: hash lookup, lengths, formats,
 * unregistration and the refusal of damaged input. Bank bytes are built by the writers, put into
 * console memory with Place and registered with the map streamer, which gives the slot that the
 * bank is then fetched by. Memory banks resolve hashes through a table in the user data of their
 * first patch, streaming headers through their own sample list. Failures are checked by log text,
 * so Log is cleared before a call whose text matters.
 */
#include <string>
#include <vector>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;
using VorskTest::Contains;
using VorskTest::Log;
using VorskTest::Place;

// A bank whose first patch carries `userData` and whose other patches hold one short sample each.
std::vector<u8> TableBank(const std::vector<u8>& userData, int samples) {
    // Patches count from 1: the table's carrier is patch 1 and the samples follow from patch 2, so
    // the hash at position i of the table, counted from 0, belongs to patch i + 2.
    Testing::SoundBankWriter writer;
    Testing::SoundTimbre first;
    first.UserData(userData).Pcm16({{0, 0, 0, 0}}, 32000);
    writer.Patch({first});
    for (int i = 0; i < samples; ++i) {
        Testing::SoundTimbre t;
        t.Pcm16({{static_cast<s16>(i), 1, 2, 3}}, 32000);
        writer.Patch({t});
    }
    return writer.Build();
}

class Banks : public VorskTest::Runtime {
protected:
    Bank::CBank* AddMemoryBank(const std::vector<u8>& bytes, const char* name = "banks/mem") {
        s32 slot = -1;
        // A non-fatal check, because gtest's ASSERT macros need a function returning void; a
        // failed registration leaves no slot and the caller gets null to test for.
        EXPECT_TRUE(Streamer().RegisterMemoryBankData(name, Place(bytes), static_cast<s32>(bytes.size()), slot));
        return slot >= 0 ? Streamer().GetBank(slot) : nullptr;
    }
};

TEST_F(Banks, NameTableResolvesHashesToPatchesFromTwo) {
    Bank::CBank* bank = AddMemoryBank(TableBank(Testing::BankNameTable({0x11, 0x22, 0x33}), 3));
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->IsLoaded());
    EXPECT_EQ(bank->mType, 1);
    // 0x33 stands third in the table, at position 2, and so names patch 2 + 2 = 4.
    EXPECT_EQ(bank->ResolveSample(0x33), 4u);
    EXPECT_EQ(bank->ResolveSample(0x11), 2u);
    Log().clear();
    EXPECT_EQ(bank->ResolveSample(0x44), 0xFFFFu);
    EXPECT_TRUE(Contains(Log(), "CBank::ResolveSample - couldn't find sample in bank"));
}

// Each damaged table gives the texts of its kind and no patch; a count larger than the user data
// holds is never read past.
TEST_F(Banks, DamagedNameTablesAreRefusedWithTheirTexts) {
    std::vector<u8> tooMany = Testing::BankNameTable({0x11, 0x22, 0x33});
    // The count is big-endian in bytes 4 to 7, so its low byte is byte 7.
    tooMany[7] = 4;  // four hashes claimed, three present
    struct Case {
        const char* what;
        std::vector<u8> userData;
        const char* text;
    };
    // The first is too short to hold a table, the second is long enough but carries a foreign
    // magic, and the third counts past its end; the short and the overcounted one share a text.
    const Case cases[] = {
        {"short", {'B', 'A', 'T'}, "couldn't find hash table in bank in first wav's userdata"},
        {"wrong magic", {'H', 'T', 'A', 'B', 0, 0, 0, 0}, "first wav's userdata didn't contain hash table magic number"},
        {"count past the data", tooMany, "couldn't find hash table in bank in first wav's userdata"},
    };
    for (const Case& c : cases) {
        // A name of its own gives each case a new slot, since a second bank under a taken name is
        // refused.
        Bank::CBank* bank = AddMemoryBank(TableBank(c.userData, 4), c.what);
        ASSERT_NE(bank, nullptr) << c.what;
        Log().clear();
        // 0x33 is really present in the overcounted table, yet the whole table is refused, not
        // just the missing fourth hash.
        EXPECT_EQ(bank->ResolveSample(0x33), 0xFFFFu) << c.what;
        EXPECT_TRUE(Contains(Log(), c.text)) << c.what << ": " << Log();
        EXPECT_TRUE(Contains(Log(), "CBank::ResolveSample - invalid bank format")) << c.what;
    }
}

TEST_F(Banks, StreamingHeadersNameTheirPatchesFromOne) {
    std::vector<u8> header = Testing::StreamingBankHeaderWriter()
                                 .Sample({0, 1500, 0xA1})
                                 .Sample({4096, 2500, 0xA2})
                                 .Build();
    s32 slot = -1;
    ASSERT_TRUE(Streamer().RegisterStreamingBankHeader("banks/stream", Place(header), slot));
    Bank::CBank* bank = Streamer().GetBank(slot);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->IsLoaded());
    EXPECT_EQ(bank->mType, 0);
    // No table patch comes first here, so the second sample is patch 2 and not 3.
    EXPECT_EQ(bank->ResolveSample(0xA2), 2u);
    EXPECT_EQ(bank->ResolveSample(0xA3), 0xFFFFu);
    EXPECT_EQ(bank->GetPatchLengthms(2), 2500);
    Log().clear();
    // Patch 3 is past the two samples: the call asserts and falls back to the first sample's
    // length.
    EXPECT_EQ(bank->GetPatchLengthms(3), 1500);
    EXPECT_TRUE(Contains(Log(), "AUDIO ASSERT"));
    EXPECT_EQ(bank->ProcessLoad("banks/stream", 0, 0), 0);

    // A count of 0 is refused, but the registration reports its slot.
    std::vector<u8> empty = Testing::StreamingBankHeaderWriter().Build();
    Log().clear();
    s32 emptySlot = -1;
    EXPECT_TRUE(Streamer().RegisterStreamingBankHeader("banks/empty", Place(empty), emptySlot));
    EXPECT_GE(emptySlot, 0);
    EXPECT_FALSE(Streamer().GetBank(emptySlot)->IsLoaded());
    EXPECT_TRUE(Contains(Log(), "CSRMBank::RegisterHeaderData - invalid samples data 'banks/emptyHD.sdt'\n"));

    // A count the header's bytes cannot hold is refused when the size is known.
    std::vector<u8> cut = Testing::StreamingBankHeaderWriter().Count(100).Sample({0, 1, 2}).Build();
    s32 cutSlot = -1;
    EXPECT_TRUE(Streamer().RegisterStreamingBankHeader("banks/cut", Place(cut), cutSlot, static_cast<s32>(cut.size())));
    EXPECT_FALSE(Streamer().GetBank(cutSlot)->IsLoaded());
}

TEST_F(Banks, ASecondBankInATakenSlotIsRefused) {
    const std::vector<u8> bytes = TableBank(Testing::BankNameTable({1}), 1);
    ASSERT_NE(AddMemoryBank(bytes, "banks/one"), nullptr);
    Log().clear();
    // Starts at 99 to show that the refusal itself writes -1.
    s32 slot = 99;
    EXPECT_FALSE(Streamer().RegisterMemoryBankData("banks/one", Place(bytes), 0, slot));
    EXPECT_EQ(slot, -1);
    EXPECT_TRUE(Contains(Log(), "TbMapStreamer::RegisterMemoryBankData(): Bank already registered! [banks/oneHD.sdt]"));
    EXPECT_EQ(VorskTest::Breaks(), 1);

    // A bank the library refuses stays attached but unloaded.
    std::vector<u8> junk(64, 0xEE);
    s32 junkSlot = -1;
    Log().clear();
    // True reports that the slot was taken, not that the bank is usable; IsBankLoaded tells that.
    EXPECT_TRUE(Streamer().RegisterMemoryBankData("banks/junk", Place(junk), 64, junkSlot));
    EXPECT_FALSE(Streamer().IsBankLoaded(junkSlot));
    EXPECT_TRUE(Contains(Log(), "CBankData::RegisterData - (banks/junkHD.sdt) failed to register \n"));
}

TEST_F(Banks, LengthsAndFormatsComeFromThePatchInformation) {
    Testing::SoundBankWriter writer;
    Testing::SoundTimbre table;
    table.UserData(Testing::BankNameTable({1, 2, 3})).Pcm16({{0, 0}}, 32000);
    Testing::SoundTimbre stereo;
    stereo.Pcm16({std::vector<s16>(88200, 0), std::vector<s16>(88200, 0)}, 32000).Value(132, 44100, 4);
    Testing::SoundTimbre slow;
    slow.Pcm16({{0, 0, 0, 0}}, 400);
    Testing::SoundTimbre fast;
    fast.Pcm16({{0, 0, 0, 0}}, 32000).Value(132, 50000, 4);  // rates past 32767 need 4 bytes
    writer.Patch({table}).Patch({stereo}).Patch({slow}).Patch({fast});
    Bank::CBank* bank = AddMemoryBank(writer.Build());
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(bank->IsLoaded()) << Log();

    // 88,200 frames at 44,100 Hz: 2 s, each of the two channels holding all the frames.
    EXPECT_EQ(bank->GetPatchLengthms(2), 2000);
    // This bank has patches 1 to 4, so 0 and 40 name none and have length 0.
    EXPECT_EQ(bank->GetPatchLengthms(0), 0);
    EXPECT_EQ(bank->GetPatchLengthms(40), 0);
    // 4 samples at 400 Hz: 10 ms.
    EXPECT_EQ(bank->GetPatchLengthms(3), 10);

    Bank::CSampleFormat format;
    ASSERT_TRUE(bank->GetFormat(2, format));
    EXPECT_EQ(format.mChannels, Bank::eStereo);
    EXPECT_EQ(format.mRate, 44100);
    // GetFormat reports an adjusted rate: 400 becomes 500 and 50000 becomes 48000, while 44100
    // stays. The length uses the unadjusted one, as 4 samples at 500 Hz would give 8 ms and not
    // 10.
    ASSERT_TRUE(bank->GetFormat(3, format));
    EXPECT_EQ(format.mChannels, Bank::eMono);
    EXPECT_EQ(format.mRate, 500);
    ASSERT_TRUE(bank->GetFormat(4, format));
    EXPECT_EQ(format.mRate, 48000);
    EXPECT_EQ(format.mFormat, Bank::eFormatInvalid);  // 16-bit PCM is representation 7, outside the table
    EXPECT_FALSE(bank->GetFormat(40, format));
    EXPECT_TRUE(bank->IsPatchValid(4));
    EXPECT_FALSE(bank->IsPatchValid(5));
}

// The mapping is not total: code 7 has no format and eAtrac3 has no code, which gives 0; the pairs
// in the table hold in both directions.
TEST_F(Banks, FormatsMapToRepresentationCodesBothWays) {
    const std::pair<s32, Bank::SFFormat> table[] = {{8, Bank::ePcm},  {1, Bank::eAiff},     {15, Bank::eMpeg},
                                                    {10, Bank::eXa},  {5, Bank::eVag},      {20, Bank::eXbadpcm},
                                                    {18, Bank::eGcadpcm}, {23, Bank::eZephlayer3}};
    for (const auto& [rep, format] : table) {
        EXPECT_EQ(Bank::FormatFromSNDSampleRep(rep), format) << rep;
        Bank::CSampleFormat f;
        f.mFormat = format;
        EXPECT_EQ(f.GetSNDSampleRep(), rep) << rep;
    }
    EXPECT_EQ(Bank::FormatFromSNDSampleRep(7), Bank::eFormatInvalid);
    Bank::CSampleFormat atrac;
    atrac.mFormat = Bank::eAtrac3;
    EXPECT_EQ(atrac.GetSNDSampleRep(), 0);
}

TEST_F(Banks, UnregisteringDetachesTheBankAndFreesItsSlot) {
    const std::vector<u8> bytes = TableBank(Testing::BankNameTable({1}), 1);
    s32 zero = -1, one = -1;
    ASSERT_TRUE(Streamer().RegisterMemoryBankData("banks/zero", Place(bytes), 0, zero));
    ASSERT_TRUE(Streamer().RegisterMemoryBankData("banks/one", Place(bytes), 0, one));
    ASSERT_EQ(zero, 0);
    ASSERT_EQ(one, 1);
    const s32 removedBefore = SNDBANKI_stats().removed;

    // Unregistering slot 0 succeeds without detaching its bank, so the effects of a removal are
    // checked on slot 1.
    EXPECT_TRUE(Run(TbSysCommand::UnregisterMemoryBank(0)));
    EXPECT_TRUE(Streamer().IsBankLoaded(0));

    // The bank was registered from memory, but the streaming command removes it as well: both
    // commands reach UnregisterStreamingBankHeader, as the text below shows.
    EXPECT_TRUE(Run(TbSysCommand::UnregisterStreamingBankHeader(1)));
    EXPECT_EQ(Streamer().GetBankContainer(1), nullptr);
    EXPECT_EQ(static_cast<s32>(SNDBANKI_stats().removed), removedBefore + 1);
    EXPECT_EQ(Streamer().mBankDataList[1].mBank, -1);

    Log().clear();
    EXPECT_FALSE(Run(TbSysCommand::UnregisterMemoryBank(1)));
    EXPECT_TRUE(Contains(Log(), "TbMapStreamer::UnregisterStreamingBankHeader() : unregistering a non existing bank!"));
    EXPECT_FALSE(Run(TbSysCommand::UnregisterMemoryBank(32)));

    // A name still referenced by a category keeps its slot without a bank: a second unregistration says so.
    char name[kBankNameSize] = "banks/kept";
    // The name registers a reference as a category would, and the bank registered under the same
    // name then lands in that slot.
    const s32 kept = Streamer().RegisterToBankContainer(name, 0);
    s32 slot = -1;
    ASSERT_TRUE(Streamer().RegisterMemoryBankData("banks/kept", Place(bytes), 0, slot));
    ASSERT_EQ(slot, kept);
    EXPECT_TRUE(Run(TbSysCommand::UnregisterMemoryBank(static_cast<u32>(slot))));
    Log().clear();
    EXPECT_FALSE(Run(TbSysCommand::UnregisterMemoryBank(static_cast<u32>(slot))));
    EXPECT_TRUE(Contains(Log(), "ERROR: TbMapStreamer::UnregisterStreamingBankHeader was already called on this bank\n"));
}

// The asynchronous load runs in the buffer it borrows: one smaller than the load needs is refused.
TEST_F(Banks, AsynchronousLoadsRefuseBuffersTooSmall) {
    class Buffer : public audio::ISharedBuffer {
    public:
        explicit Buffer(u32 size) : mBytes(size) {}
        bool Lock() const override { return mLocked = true; }
        void UnLock() const override { mLocked = false; }
        bool IsLocked() const override { return mLocked; }
        void* GetBuffer() const override { return const_cast<u8*>(mBytes.data()); }
        u32 GetSize() const override { return static_cast<u32>(mBytes.size()); }
        // Mutable because the interface locks through const methods; public so that the test can
        // see a lock left behind.
        mutable bool mLocked = false;

    private:
        std::vector<u8> mBytes;
    };
    Bank::CASyncBank bank;
    Log().clear();
    // With no buffer set, the load is refused with the same text as with one too small.
    EXPECT_EQ(bank.ProcessLoad("banks/a.sdt", 0, 0), 0);
    EXPECT_TRUE(Contains(Log(), "CASyncBank::ProcessLoad - (banks/a.sdt) failed - invalid async load buffer\n"));

    // One byte under the minimum, the largest size that must still be refused.
    Buffer small(Bank::CASyncBank::kMinBufferSize - 1);
    Run(TbSysCommand::AsyncBankLoadingBuffer(&small));
    Log().clear();
    EXPECT_EQ(bank.ProcessLoad("banks/a.sdt", 0, 0), 0);
    EXPECT_FALSE(small.mLocked);
    EXPECT_FALSE(bank.StartedLoad());
    EXPECT_TRUE(Contains(Log(), "invalid async load buffer"));
    // The runtime holds a pointer to this local buffer, so it is taken back before the buffer goes
    // out of scope.
    Run(TbSysCommand::AsyncBankLoadingBuffer(nullptr));
}

}  // namespace
