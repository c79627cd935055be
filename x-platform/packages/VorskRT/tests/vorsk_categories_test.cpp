/*
 * Tests the life of category data: checking a block, turning its offsets into console addresses in
 * place, taking a category slot and a shared bank slot, and finding events and samples in it.
 * Register takes a block made by the writers and returns its category slot; other tests call
 * FixUpCategoryData or the bank functions directly. Categories and banks are tied by name: a
 * category reserves a bank slot under its bank's name, and a bank registered later under that name
 * fills it. Category slot 0 means failure, while bank slot 0 is a valid slot.
 */
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;
using Testing::CategoryDataWriter;
using Testing::CategoryEvent;
using Testing::CategorySample;
using Testing::CategorySound;
using VorskTest::Contains;
using VorskTest::Log;
using VorskTest::Place;

CategoryEvent OneSampleEvent(u32 id, u32 sampleHash, u8 minReverb = 0, u8 maxReverb = 0) {
    CategoryEvent e;
    e.id = id;
    e.minReverb = minReverb;
    e.maxReverb = maxReverb;
    CategorySound s;
    s.samples.push_back(CategorySample{100, 0, sampleHash});
    e.sounds.push_back(s);
    return e;
}

std::vector<u8> Category(const std::string& bank, std::vector<CategoryEvent> events = {}) {
    CategoryDataWriter w;
    w.BankName(bank);
    if (events.empty()) events.push_back(OneSampleEvent(0x1111, 0xAAAA));
    for (const CategoryEvent& e : events) w.Event(e);
    return w.Build();
}

class CategoryData : public VorskTest::Runtime {};

// Version is tested before the type word; neither refusal is traced.
TEST_F(CategoryData, FixUpRefusesOtherVersionsAndTypesSilently) {
    struct Case {
        u8 version;
        u16 type;
    };
    // The first case has just the version wrong, the second just the type, the third both.
    for (const Case c : {Case{13, 0x0666}, Case{14, 0x0667}, Case{15, 0x0000}}) {
        const std::vector<u8> bytes = CategoryDataWriter().Version(c.version).FileType(c.type).Event(OneSampleEvent(1, 2)).Build();
        char* data = Place(bytes);
        Log().clear();
        EXPECT_FALSE(Streamer().FixUpCategoryData("c", data, static_cast<s32>(bytes.size()))) << int(c.version);
        EXPECT_EQ(Log(), "");
        // Fix-up rewrites the block in place, so a refusal has to leave the bytes as they came.
        EXPECT_EQ(std::vector<u8>(data, data + bytes.size()), bytes);
    }
}

TEST_F(CategoryData, FixUpTurnsOffsetsIntoAddressesAndClampsReverbs) {
    // Reverbs are held to 127 at most: 200 and 255 come down to 127, and 127 stays.
    CategoryEvent first = OneSampleEvent(0x10, 0xA1, 200, 127);
    CategoryEvent second = OneSampleEvent(0x20, 0xA2, 127, 255);
    CategoryDataWriter w;
    w.BankName("banks/sfx").Event(first).Event(second);
    // The writer's placed offsets tell where the parts lie in the built block, so an address after
    // fix-up must equal data plus that offset.
    const std::vector<u8> bytes = w.Build();
    char* data = Place(bytes);
    ASSERT_TRUE(Streamer().FixUpCategoryData("c", data, static_cast<s32>(bytes.size())));

    auto* file = reinterpret_cast<CCategoryFile*>(data);
    EXPECT_EQ(FixedUp<char>(file->mHeader.mName), data + w.placed.name);
    EXPECT_STREQ(FixedUp<char>(file->mHeader.mName), "banks/sfx");
    CEventData* events = file->mCategory.Events();
    ASSERT_EQ(reinterpret_cast<char*>(events), data + w.placed.events);
    EXPECT_EQ(events[0].mMinReverb, 127);
    EXPECT_EQ(events[0].mMaxReverb, 127);
    EXPECT_EQ(events[1].mMinReverb, 127);
    EXPECT_EQ(events[1].mMaxReverb, 127);
    EXPECT_EQ(reinterpret_cast<char*>(events[1].Sounds()), data + w.placed.soundTables[1]);
    EXPECT_EQ(reinterpret_cast<char*>(events[1].Sounds()[0].Samples()), data + w.placed.sampleTables[1]);
    EXPECT_EQ(events[1].Sounds()[0].Samples()[0].mNameHash, 0xA2u);
    EXPECT_EQ(events[1].Sounds()[0].Data()->mWeight, 100u);
    // The address is stored big-endian in the record's own 32-bit field.
    const u32 stored = Zeph::Endian::big_get(data + 4, 4);
    EXPECT_EQ(stored, Platform::ToConsoleAddress(data + w.placed.name));
}

// A damaged block is refused with one line before anything is written.
TEST_F(CategoryData, FixUpRefusesDamagedBlocksBeforeWriting) {
    CategoryDataWriter w;
    CategoryEvent two = OneSampleEvent(0x10, 0xA1);
    two.sounds.push_back(two.sounds[0]);
    w.Event(two).Event(OneSampleEvent(0x20, 0xA2));
    const std::vector<u8> good = w.Build();
    const std::size_t events = w.placed.events;
    const std::size_t sounds0 = w.placed.soundTables[0];
    const std::size_t samples0 = w.placed.sampleTables[0];

    struct Damage {
        const char* what;
        std::size_t at;
        u32 value;
    };
    // The offsets name single fields: in the header the name at 4, the event count at 8 and the
    // event table at 12; in a 48-byte event record the sound count at 4 and the sound table at 12;
    // in a sound the sample table at 0, the sample count at 6 and the data at 8. Ends are tested
    // too: an event table at size - 40 starts inside the block but leaves less than one 48-byte
    // record.
    const Damage damages[] = {
        {"event count past the block", 8, 1000},
        {"event table past the block", 12, static_cast<u32>(good.size() - 40)},
        {"event table over the header", 12, 4},
        {"sound count past the block", events + 4, 0x10000000},
        {"sound table past the block", events + 12, static_cast<u32>(good.size())},
        {"sounds of two events shared", events + 48 + 12, static_cast<u32>(sounds0)},
        {"sample count past the block", sounds0 + 6, 0xFFFF0000},  // count in the low half of the word
        {"sample table at the sounds", sounds0, static_cast<u32>(sounds0)},
        {"sound data past the block", sounds0 + 8, static_cast<u32>(good.size() - 8)},
        {"name past the block", 4, static_cast<u32>(good.size() + 10)},
        {"name inside a table", 4, static_cast<u32>(samples0)},
        {"sounds counted without a table", events + 12, 0},
    };
    for (const Damage& d : damages) {
        std::vector<u8> bytes = good;
        // The sample count is 16 bits wide: a 4-byte write at 6 would run on into bytes 8 and 9
        // and damage the data offset as well, so just two bytes are set.
        if (d.at == sounds0 + 6) {
            bytes[d.at] = 0xFF;
            bytes[d.at + 1] = 0xFF;
        } else {
            Zeph::Endian::big_put(bytes.data() + d.at, d.value, 4);
        }
        char* data = Place(bytes);
        Log().clear();
        EXPECT_FALSE(Streamer().FixUpCategoryData("damaged", data, static_cast<s32>(bytes.size()))) << d.what;
        EXPECT_EQ(std::count(Log().begin(), Log().end(), '\n'), 1) << d.what << ": " << Log();
        // A refusal found halfway through the conversion would leave some fields as addresses and
        // others as offsets, which this comparison would show.
        EXPECT_EQ(std::vector<u8>(data, data + bytes.size()), bytes) << d.what;
    }
    // Name without its terminator inside the block.
    std::vector<u8> bytes = good;
    bytes.resize(w.placed.name + 3);
    char* data = Place(bytes);
    EXPECT_FALSE(Streamer().FixUpCategoryData("cut", data, static_cast<s32>(bytes.size())));
    // A block outside console memory cannot hold console addresses.
    std::vector<u8> host = good;
    EXPECT_FALSE(Streamer().FixUpCategoryData("host", reinterpret_cast<char*>(host.data()), static_cast<s32>(host.size())));
    EXPECT_EQ(host, good);
}

TEST_F(CategoryData, RegistrationTakesSlotsFromOneAndRefusesTheHundredTwentyEighth) {
    const std::vector<u8> bytes = Category("banks/sfx");
    // Slots run from 1 to 127 because entry 0 of the list is reserved, and 0 is the answer for a
    // failed registration.
    EXPECT_EQ(Register(bytes, nullptr, 7), 1);
    CCategoryContainer* first = Streamer().GetCategoryContainer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mOwnIndex, 1u);
    EXPECT_EQ(first->mGameIndex, 7u);
    for (s32 i = 2; i <= 127; ++i) ASSERT_EQ(Register(bytes), i);

    // Taken before the failing call to show that it leaves neither a list entry nor a reference on
    // the bank; a reference left behind would keep the bank slot from being freed.
    std::vector<CCategoryContainer*> before(std::begin(Streamer().mpCategoryList), std::end(Streamer().mpCategoryList));
    const s32 bankRefs = Streamer().mpBankList[0]->GetRefCount();
    Log().clear();
    EXPECT_EQ(Register(bytes), 0);
    EXPECT_TRUE(Contains(Log(), "ERROR: GetFreeCategoryContainer() - no more available category indices\n"));
    EXPECT_TRUE(Contains(Log(), "ERROR: Unable to register category data\n"));
    EXPECT_EQ(std::vector<CCategoryContainer*>(std::begin(Streamer().mpCategoryList), std::end(Streamer().mpCategoryList)), before);
    EXPECT_EQ(Streamer().mpBankList[0]->GetRefCount(), bankRefs);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Streamer().mpCategoryList[0]), 0xFF00FF00u);
}

TEST_F(CategoryData, CategoriesNamingOneBankShareItsSlotUntilBothAreRemoved) {
    ASSERT_EQ(Register(Category("banks/first")), 1);  // takes bank slot 0, which is never freed
    char* a = nullptr;
    // The fourth argument receives the address of the placed block, which lets the test read its
    // samples after registration.
    const s32 one = Register(Category("banks/shared"), nullptr, 0, &a);
    const s32 two = Register(Category("banks/shared"));
    ASSERT_EQ(one, 2);
    ASSERT_EQ(two, 3);
    EXPECT_EQ(Streamer().GetCategoryContainer(one)->mBankIndex, 1);
    EXPECT_EQ(Streamer().GetCategoryContainer(two)->mBankIndex, 1);
    EXPECT_STREQ(Streamer().mpBankList[1]->mBankName, "banks/sharedHD.sdt");
    // Every sample carries its bank slot.
    CSampleData& sample = reinterpret_cast<CCategoryFile*>(a)->mCategory.Events()[0].Sounds()[0].Samples()[0];
    EXPECT_EQ(sample.mBankIndex, 1);

    EXPECT_TRUE(Streamer().RemoveCategory(static_cast<u32>(one)));
    // Removal takes the bank slot out of the samples again, though the bank slot itself stays for
    // the second category.
    EXPECT_EQ(sample.mBankIndex, 0);
    EXPECT_NE(Streamer().mpBankList[1], nullptr);
    EXPECT_EQ(Streamer().GetCategoryContainer(one), nullptr);
    EXPECT_TRUE(Streamer().RemoveCategory(static_cast<u32>(two)));
    EXPECT_EQ(Streamer().mpBankList[1], nullptr);
    EXPECT_NE(Streamer().mpBankList[0], nullptr);

    Log().clear();
    EXPECT_FALSE(Streamer().RemoveCategory(static_cast<u32>(two)));
    EXPECT_FALSE(Streamer().RemoveCategory(128));
    EXPECT_TRUE(Contains(Log(), "TbMapStreamer::RemoveCategory - trying to remove invalid category!"));
}

TEST_F(CategoryData, BankNamesTakeSlashesTheEndingAndTheLocalisedName) {
    ASSERT_TRUE(Streamer().SetBankType(""));
    // An array and not a literal, since the call turns backslashes into slashes in the caller's
    // own buffer; the ending goes to the container's copy alone.
    char name[kBankNameSize] = "dir\\x";
    const s32 slot = Streamer().RegisterToBankContainer(name, 3);
    ASSERT_GE(slot, 0);
    EXPECT_STREQ(name, "dir/x");
    EXPECT_STREQ(Streamer().mpBankList[slot]->mBankName, "dir/x.sdt");
    EXPECT_EQ(Streamer().mpBankList[slot]->mBankFlags, 3u);

    struct Case {
        const char* loc;
        const char* before;
        const char* after;
    };
    // Where the file part of a name holds _S, the part after the last slash or backslash is
    // replaced by the localised name; _s does not count. With no separator to cut at, the
    // localised name is appended. A null localised name changes nothing.
    const Case cases[] = {
        {"fr", "banks/voice_Speech", "banks/fr"},
        {"fr", "banks/voice_sfx", "banks/voice_sfx"},
        {"fr", "banks/voice", "banks/voice"},
        {"fr", "voice_Speech", "voice_Speechfr"},
        {"fr", "a\\b_S", "a\\fr"},
        {nullptr, "banks/voice_Speech", "banks/voice_Speech"},
    };
    for (const Case& c : cases) {
        char buffer[kBankNameSize];
        std::strcpy(buffer, c.before);
        EXPECT_TRUE(Streamer().ModifyLocBankName(c.loc, buffer));
        EXPECT_STREQ(buffer, c.after) << c.before;
    }
}

TEST_F(CategoryData, NamesAndEndingsThatDoNotFitAreRefused) {
    // 249 characters and "HD.sdt" make 255: the longest name that fits.
    EXPECT_NE(Register(Category(std::string(249, 'n'))), 0);
    Log().clear();
    // 250 and 6 make 256 characters, which leaves no room for the terminator.
    EXPECT_EQ(Register(Category(std::string(250, 'n'))), 0);
    EXPECT_TRUE(Contains(Log(), "TbMapStreamer::RegisterExistingBank - invalid bank path"));
    EXPECT_TRUE(Contains(Log(), "ERROR: Unable to register category data\n"));
    EXPECT_EQ(Streamer().mpBankList[1], nullptr);
    EXPECT_EQ(Register(Category(std::string(300, 'n'))), 0);

    // Twelve characters are refused and the ending stays as it was; eleven fit, making 15 with
    // .sdt.
    EXPECT_FALSE(Streamer().SetBankType("abcdefghijkl"));
    EXPECT_STREQ(Streamer().GetBankNameEnd(), "HD.sdt");
    EXPECT_TRUE(Streamer().SetBankType("abcdefghijk"));
    EXPECT_STREQ(Streamer().GetBankNameEnd(), "abcdefghijk.sdt");
}

TEST_F(CategoryData, BankAccessOutsideTheTakenSlotsAsserts) {
    Log().clear();
    EXPECT_EQ(Streamer().GetBank(32), nullptr);
    EXPECT_TRUE(Contains(Log(), "AUDIO ASSERT"));
    EXPECT_TRUE(Contains(Log(), "TbMapStreamer::GetBank() : invalid bank index!"));
    EXPECT_EQ(Streamer().GetBank(-1), nullptr);
    // Slot 5 is in range but empty, while 32 and -1 lie outside 0 to 31; the four calls raise
    // three breaks in all.
    EXPECT_FALSE(Streamer().IsBankLoaded(5));
    EXPECT_EQ(Streamer().GetBankContainer(32), nullptr);
    EXPECT_EQ(VorskTest::Breaks(), 3);
}

TEST_F(CategoryData, MapEventFindsTheFirstRecordWithThatHashAndSounds) {
    CategoryEvent soundless;
    soundless.id = 0x30;
    CategoryEvent hidden = OneSampleEvent(0x30, 1);
    // The record without sounds comes before the one with sounds under the same hash. The search
    // ends at the first match, so 0x30 gives null and the later record is not reached.
    const s32 slot = Register(Category("banks/sfx", {OneSampleEvent(0x10, 1), soundless, hidden, OneSampleEvent(0x40, 2)}));
    ASSERT_NE(slot, 0);
    CCategoryContainer& c = *Streamer().GetCategoryContainer(static_cast<u32>(slot));
    EXPECT_EQ(c.MapEvent(TbAudioEvent(slot, 0)), nullptr);
    EXPECT_EQ(c.MapEvent(TbAudioEvent(slot, 0x30)), nullptr);
    EXPECT_EQ(c.MapEvent(TbAudioEvent(slot, 0x99)), nullptr);
    CEventData* found = c.MapEvent(TbAudioEvent(slot, 0x40));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &c.GetCategory()->Events()[3]);
}

// Category records made in memory (not from a file) register as already fixed up.
TEST_F(CategoryData, RecordsBuiltInMemoryRegisterAsFixedUp) {
    struct Records {
        CCategoryFile file;
        CEventData event;
        CSoundData sound;
        CSampleData sample;
        char name[16];
    };
    // The records go into console memory because their fields store 32-bit console addresses; the
    // empty braces zero the fields not set below.
    auto* r = new (OSAllocFromMEM2ArenaLo(sizeof(Records), 32)) Records{};
    std::strcpy(r->name, "speech/dummy");
    r->file.mHeader.mFileType = kCategoryFileType;
    r->file.mHeader.mVersion = kCategoryVersion;
    SetFixedUp(r->file.mHeader.mName, r->name);
    r->file.mCategory.mNumberOfEvents = 1;
    SetFixedUp(r->file.mCategory.mpEvents, &r->event);
    r->event.mEventID = 0x77;
    r->event.mNumberOfSounds = 1;
    SetFixedUp(r->event.mpSounds, &r->sound);
    r->sound.mNumberOfSamples = 1;
    SetFixedUp(r->sound.mpSamples, &r->sample);
    r->sample.mNameHash = 0x1234;

    // The pointers are addresses already, so this entry is used instead of the one that converts
    // offsets; converting them again would spoil them.
    const s32 slot = Streamer().RegisterFixedUpCategoryData(nullptr, reinterpret_cast<char*>(r), sizeof(Records), 0);
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(Streamer().GetCategoryContainer(1)->MapEvent(TbAudioEvent(1, 0x77)), &r->event);
    EXPECT_STREQ(Streamer().mpBankList[0]->mBankName, "speech/dummyHD.sdt");
}

// A sample's index is resolved once: a name its bank lacks answers 0 ever after without a new search.
TEST_F(CategoryData, SampleIndicesAreResolvedOnceAndFailuresCached) {
    const u32 known = 0xC0FFEE01, unknown = 0xC0FFEE02;
    Testing::SoundTimbre table;
    table.UserData(Testing::BankNameTable({known})).Pcm16({{1, 2, 3, 4}}, 32000);
    Testing::SoundTimbre sample;
    sample.Pcm16({{5, 6, 7, 8}}, 32000);
    char* bank = Place(Testing::SoundBankWriter().Patch({table}).Patch({sample}).Build());

    char* data = nullptr;
    // The known hash is the first in the bank's table and so patch 2; the unknown one is not in
    // it.
    const s32 slot = Register(Category("banks/sfx", {OneSampleEvent(1, known), OneSampleEvent(2, unknown)}), nullptr, 0, &data);
    ASSERT_NE(slot, 0);
    CEventData* events = reinterpret_cast<CCategoryFile*>(data)->mCategory.Events();
    CSampleData& good = events[0].Sounds()[0].Samples()[0];
    CSampleData& bad = events[1].Sounds()[0].Samples()[0];

    // Before the bank is there, nothing is cached.
    Log().clear();
    EXPECT_EQ(good.GetSampleIndex(), 0);
    EXPECT_TRUE(Contains(Log(), "CSampleData::GetSampleIndex - Bank not loaded (banks/sfxHD.sdt)"));
    // 0 in the record means not yet resolved, so the next call searches again instead of keeping
    // the failure.
    EXPECT_EQ(good.mSampleIndex, 0);

    s32 bankSlot = -1;
    ASSERT_TRUE(Streamer().RegisterMemoryBankData("banks/sfx", bank, 0, bankSlot));
    // The bank takes the slot the category reserved under the same name, so the samples reach it
    // without being registered again.
    EXPECT_EQ(bankSlot, 0);
    EXPECT_EQ(good.GetSampleIndex(), 2);
    EXPECT_EQ(good.mSampleIndex, 2);

    Log().clear();
    EXPECT_EQ(bad.GetSampleIndex(), 0);
    // 0xFFFF records the failed search while the caller still gets 0; patches count from 1, so 0
    // cannot be mistaken for one.
    EXPECT_EQ(bad.mSampleIndex, 0xFFFF);
    EXPECT_TRUE(Contains(Log(), "CBank::ResolveSample - couldn't find sample in bank"));
    Log().clear();
    EXPECT_EQ(bad.GetSampleIndex(), 0);
    EXPECT_EQ(Log(), "");
}

}  // namespace
