/*
 * Drives the chunk walk over big-endian asset files built in memory, and checks what it leaves in
 * the file, in the asset list and in the asset manager. A typical test builds bytes with the
 * writer, copies them into console memory, lets ParseData fix them up in place, then reads results
 * through the fixed-up headers or through ProcessAssets. Unloading and filtering need a file that
 * has been through that fix-up, so those tests parse it with another reader first. Console memory,
 * the asset manager, SAS::reader and the de-packer are shared state, which is why the fixture
 * resets the first two around the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/ELFHASH.h"
#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "Rill/RillAssetManager.h"
#include "StreamReaderPro/ResourceDePacker.h"
#include "StreamReaderPro/StreamReaderPro.h"
#include "framework/toolkits/time/Clocks.h"
#include "sas_test_memory.h"
#include "sas_test_recorder.h"
#include "testing/asset_file_writer.h"
#include "testing/manual_clock.h"

namespace {

using SasTest::ConsoleCopy;
using Testing::AssetFileWriter;
using Testing::AssetDesc;

std::vector<u8> Filled(std::size_t size, u8 value) { return std::vector<u8>(size, value); }

// Two groups: textures with extra data on one, and entities.
AssetFileWriter Sample() {
    AssetFileWriter writer;
    // Two assets in each group let a test map asset i to group i / 2. The sizes 100, 64, 40 and 8
    // all differ, so a header mixed up with another one shows, and the fill byte 9 identifies the
    // extra data of Stone.tga.
    writer.Group("tga", 32)
        .Asset("textures\\Wood.tga", "tga", Filled(100, 1))
        .Asset(AssetDesc{"Stone.tga", "tga", Filled(64, 2), Filled(12, 9), {}, {}});
    writer.Group("Entity", 16).Asset("level/door.ent", "Entity", Filled(40, 3)).Asset("window", "Entity", Filled(8, 4));
    return writer;
}

// Assembles the word from raw bytes at a file offset, bypassing the header types, so it shows what
// is stored in the file itself.
u32 Word(const u8* file, std::size_t offset) { return Zeph::Endian::big_get(file + offset, 4); }

// Remembers what the walk handed over, in order.
class ListingReader : public SAS::OOPChunkedStreamReaderBase {
public:
    // ParseData calls this during the walk in direct mode; in list mode the calls come from
    // ProcessAssets instead. The entry is recorded before the clock moves, so an asset that uses
    // up the budget still counts as seen.
    void OnResource(SAS::GroupHeader* group, SAS::ResourceHeader* header) override {
        seen.push_back({group, header});
        if (clock != nullptr) {
            clock->AdvanceMilliseconds(2);
        }
    }
    std::vector<SAS::AssetEntry> seen;
    // Not owned. Null leaves time alone; when set, each handed-over asset costs 2 ms, and the
    // clock must outlive the calls that hand assets over.
    Testing::ManualClock* clock = nullptr;
};

class StreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs once per test. Tests that loop over several files call it again themselves, so that
        // each round starts from the same console memory.
        SasTest::FreshConsoleMemory();
        SAS::RillAssetManagerResetForTests();
    }
    void TearDown() override { SAS::RillAssetManagerResetForTests(); }
};

// List mode fixes every offset up to a console address in place, keeps extra data 0 when absent and
// every other field big-endian, and lists the assets in file order with their group headers.
TEST_F(StreamReaderTest, FixUpInPlaceAndListInFileOrder) {
    AssetFileWriter writer = Sample();
    const std::vector<u8> bytes = writer.Build();
    u8* file = ConsoleCopy(bytes);
    // A fixed-up field holds this base plus the file offset the writer recorded, which is how the
    // expected addresses below are worked out.
    const u32 base = Platform::ToConsoleAddress(file);
    ListingReader reader;
    reader.ParseData(file, static_cast<int>(bytes.size()), true);

    ASSERT_EQ(reader.mAssetList.assetCount, 4);
    // Listing alone hands nothing over; OnResource waits for ProcessAssets.
    EXPECT_TRUE(reader.seen.empty());
    const auto& assets = writer.Assets();
    const auto& groups = writer.Groups();
    for (int i = 0; i < 4; ++i) {
        const SAS::AssetEntry& entry = reader.mAssetList.entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(reinterpret_cast<u8*>(entry.pHdr), file + assets[i].headerOffset);
        // Integer division picks the group: assets 0 and 1 give group 0, assets 2 and 3 give group
        // 1.
        EXPECT_EQ(reinterpret_cast<u8*>(entry.pGroupHdr), file + groups[i / 2].headerOffset);
        EXPECT_EQ(entry.pHdr->mpData.Address(), base + assets[i].dataOffset);
        EXPECT_EQ(entry.pHdr->mFilename.Address(), base + assets[i].nameOffset);
        // Offset 0 means no extra data and has to stay 0. Adding the base to it would make a
        // valid-looking pointer to the start of the file.
        EXPECT_EQ(entry.pHdr->mExtraDataPtr.Address(), assets[i].extraOffset == 0 ? 0 : base + assets[i].extraOffset);
        EXPECT_EQ(entry.pHdr->mGuid[0], assets[i].nameHash);
        // The type hash at byte 4 and the data size at byte 20 of the header are read raw, to
        // prove the fix-up did not swap them. Only the offsets at bytes 16, 24 and 28 are
        // rewritten.
        EXPECT_EQ(Word(file, assets[i].headerOffset + 4), assets[i].typeHash);
        EXPECT_EQ(Word(file, assets[i].headerOffset + 20), (std::vector<u32>{100, 64, 40, 8})[i]);
    }
    // The hash covers the bare lower-case name: "textures\Wood.tga" loses its directory and
    // extension and becomes "wood".
    EXPECT_EQ(assets[0].nameHash, ELFHASH::BuildHash("wood"));
    EXPECT_EQ(assets[2].typeHash, ELFHASH::BuildHash("entity"));
    EXPECT_STREQ(reader.mAssetList.entries[2].pHdr->mFilename.Get(), "level/door.ent");
    EXPECT_STREQ(reader.mAssetList.entries[0].pGroupHdr->mTypename.Get(), "tga");
    EXPECT_EQ(reader.mAssetList.entries[0].pGroupHdr->mAlignment, 32u);
    EXPECT_EQ(static_cast<u8*>(reader.mAssetList.entries[1].pHdr->mExtraDataPtr.Get())[0], 9);
    EXPECT_EQ(Word(file, 0), SAS::kChunkSTRM);
}

// Without list mode each asset is handed over during the walk with the group header last seen.
TEST_F(StreamReaderTest, DirectModeHandsAssetsOverDuringTheWalk) {
    AssetFileWriter writer = Sample();
    const std::vector<u8> bytes = writer.Build();
    u8* file = ConsoleCopy(bytes);
    ListingReader reader;
    reader.ParseData(file, static_cast<int>(bytes.size()), false);
    ASSERT_EQ(reader.seen.size(), 4u);
    // Direct mode leaves the list empty with a count of 0, which differs from the -1 of a reader
    // that has been reset.
    EXPECT_EQ(reader.mAssetList.assetCount, 0);
    EXPECT_STREQ(reader.seen[3].pHdr->mFilename.Get(), "window");
    EXPECT_STREQ(reader.seen[3].pGroupHdr->mTypename.Get(), "Entity");
}

// ProcessAssets keeps handing over for as long as no more than the budget has passed (at least one
// asset), reports how many it did, and resets the reader once the list is done.
TEST_F(StreamReaderTest, ProcessAssetsWithinItsMillisecondBudget) {
    for (bool forward : {true, false}) {
        SasTest::FreshConsoleMemory();
        AssetFileWriter writer = Sample();
        const std::vector<u8> bytes = writer.Build();
        u8* file = ConsoleCopy(bytes);
        Testing::ManualClock clock;
        ListingReader reader;
        reader.clock = &clock;
        reader.ParseData(file, static_cast<int>(bytes.size()), true);
        // Starts at a value no call here can produce, so the check below proves that the count was
        // written.
        u32 processed = 99;
        // With 2 ms per asset and a budget of 3, the first asset leaves 2 ms passed and the loop
        // goes on; the second makes it 4 and the loop stops. Two assets remain, hence false.
        EXPECT_FALSE(reader.ProcessAssets(3, forward, &processed));
        EXPECT_EQ(processed, 2u);
        EXPECT_TRUE(reader.ProcessAssets(3, forward, &processed));
        EXPECT_EQ(processed, 2u);
        ASSERT_EQ(reader.seen.size(), 4u);
        // Going backwards starts at the end of the list, so the last asset in the file comes
        // first.
        const char* first = forward ? "textures\\Wood.tga" : "window";
        EXPECT_STREQ(reader.seen[0].pHdr->mFilename.Get(), first);
        EXPECT_EQ(reader.mAssetIndex, -1);
        EXPECT_EQ(reader.mAssetList.assetCount, -1);
        EXPECT_EQ(reader.mData, nullptr);
        EXPECT_EQ(reader.mSize, 0);
        // A reset reader has nothing left to do.
        EXPECT_TRUE(reader.ProcessAssets(3, forward, &processed));
        EXPECT_EQ(processed, 0u);
    }
}

// Damaged files: the walk ends or the asset is refused with a diagnostic line, never a loop or an
// access outside the file; what came before stays fixed up and listed.
TEST_F(StreamReaderTest, DamagedFilesAreRefusedWithADiagnostic) {
    AssetFileWriter writer = Sample();
    const std::vector<u8> good = writer.Build();
    const auto& assets = writer.Assets();
    // The group header lies behind two chunk headers of 8 bytes each (id, then size): its own and
    // that of the enclosing chunk. Adding 4 to this offset therefore reaches the enclosing chunk's
    // size.
    const std::size_t secondGroup = writer.Groups()[1].headerOffset - 8 - 8;  // its "AGRP" chunk
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> damage;
        // Assets expected in the list. Damage to the second group's chunk ends the walk before its
        // two assets, leaving 2; one bad offset or size costs just that asset, leaving 3.
        int listed;
        const char* message;
    };
    auto patch = [](std::size_t at, u32 value) {
        // Captures by value, because the returned function runs long after the parameters of patch
        // are gone.
        return [at, value](std::vector<u8>& bytes) { Zeph::Endian::big_put(bytes.data() + at, value, 4); };
    };
    // A chunk size includes its 8-byte header, so 0 would never advance the walk and 7 cannot even
    // cover the header. The data offset 0xFFFFFFF0 plus the size 64 wraps to 0x30 in 32 bits, so a
    // check on the plain sum would take it for a place inside the file. The four trailing bytes
    // are too few for a chunk header, but by then all four assets are listed.
    const Case cases[] = {
        {"chunk of size 0", patch(secondGroup + 4, 0), 2, "does not fit"},
        {"chunk of size 7", patch(secondGroup + 4, 7), 2, "does not fit"},
        {"chunk past its parent", patch(secondGroup + 4, 0x100000), 2, "does not fit"},
        {"unknown chunk", patch(secondGroup, Testing::ChunkId("XXXX")), 2, "Unrecognised chunk found during Rill parse!\n"},
        {"data past the end", patch(assets[1].headerOffset + 20, static_cast<u32>(good.size())), 3, "outside the file"},
        {"data offset past the end", patch(assets[1].headerOffset + 16, 0xFFFFFFF0u), 3, "outside the file"},
        {"name without terminator",
         [&](std::vector<u8>& bytes) {
             // Points the name at the file's last byte and makes that byte non-zero, so no
             // terminator is left before the end.
             Zeph::Endian::big_put(bytes.data() + assets[2].headerOffset + 24, bytes.size() - 1, 4);
             bytes.back() = 'x';
         },
         3, "outside the file"},
        {"extra data past the end", patch(assets[3].headerOffset + 28, static_cast<u32>(good.size())), 3,
         "outside the file"},
        {"short asset header", patch(assets[0].headerOffset - 4, 8 + 16), 2, "short or unaligned"},
        {"trailing bytes", [](std::vector<u8>& bytes) { bytes.insert(bytes.end(), {1, 2, 3, 4}); }, 4, "does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SasTest::FreshConsoleMemory();
        // Each case damages its own copy, so damage does not add up from one case to the next.
        std::vector<u8> bytes = good;
        c.damage(bytes);
        u8* file = ConsoleCopy(bytes);
        Morwel::PlatformTraceCapture capture;
        ListingReader reader;
        reader.ParseData(file, static_cast<int>(bytes.size()), true);
        EXPECT_EQ(reader.mAssetList.assetCount, c.listed);
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Text();
        for (int i = 0; i < reader.mAssetList.assetCount; ++i) {
            EXPECT_TRUE(Platform::IsConsoleMemory(reader.mAssetList.entries[i].pHdr->mpData.Get()));
        }
    }
}

// A refused asset stays as it was, so the unloading walk later skips it too.
TEST_F(StreamReaderTest, RefusedAssetIsLeftUnchanged) {
    AssetFileWriter writer = Sample();
    std::vector<u8> bytes = writer.Build();
    const std::size_t header = writer.Assets()[1].headerOffset;
    // Adding the asset's size of 64 to this offset gives 0x80000030, which is negative as a signed
    // 32-bit number, so the bounds check has to hold for that as well.
    Zeph::Endian::big_put(bytes.data() + header + 16, 0x7FFFFFF0u, 4);
    u8* file = ConsoleCopy(bytes);
    ListingReader reader;
    reader.ParseData(file, static_cast<int>(bytes.size()), true);
    EXPECT_EQ(reader.mAssetList.assetCount, 3);
    EXPECT_EQ(0, std::memcmp(file + header, bytes.data() + header, 32));

    // Capturing starts after the first parse, so the line found below can only come from the
    // unloader, which meets a raw offset where it needs a console address.
    Morwel::PlatformTraceCapture capture;
    SAS::RillStreamUnloader unloader(0);
    unloader.ParseData(file, static_cast<int>(bytes.size()), true);
    EXPECT_EQ(unloader.mAssetList.assetCount, 3);
    EXPECT_TRUE(capture.Contains("asset not fixed up inside the file"));
}

// A name whose terminator is overwritten by a later fix-up (here: the last word of the file, another
// asset's extra-data offset) is refused when the asset is entered, instead of being read past the file.
TEST_F(StreamReaderTest, NameOverwrittenByALaterFixUpIsRefused) {
    SasTest::ConsoleBlock(0x010101, 4);  // moves the file to an address whose bytes are all non-zero
    // The layout adds up to 100: stream header 0 to 8, first asset chunk 8 to 48, strings chunk 48
    // to 60 with "n1" at 56, second asset chunk 60 to 100. Its last field, the extra-data offset,
    // fills bytes 96 to 99.
    constexpr u32 kSize = 100;
    u8* file = SasTest::ConsoleBlock(kSize);
    const u32 base = Platform::ToConsoleAddress(file);
    u32 extra = 0x10;
    // Looks for an offset whose console address has no zero in its lower three bytes, since a zero
    // byte there would end the name again and hide the case.
    while (((base + extra) & 0xFF) == 0 || ((base + extra) & 0xFF00) == 0 || ((base + extra) & 0xFF0000) == 0) {
        ++extra;
    }
    Testing::ByteWriter out;
    const std::size_t stream = AssetFileWriter::BeginChunk(out, Testing::ChunkId("STRM"));
    std::size_t chunk = AssetFileWriter::BeginChunk(out, Testing::ChunkId("ASET"));
    AssetFileWriter::ResourceHeader(out, 0x51, 0x52, 56, 4, 96, 0);  // name: the file's last word
    AssetFileWriter::EndChunk(out, chunk);
    chunk = AssetFileWriter::BeginChunk(out, Testing::ChunkId("STRS"));
    out.CString("n1").Align(4);
    AssetFileWriter::EndChunk(out, chunk);
    chunk = AssetFileWriter::BeginChunk(out, Testing::ChunkId("ASET"));
    // Until this header is fixed up, its last word is a small big-endian number starting with a
    // zero byte, so the first asset's name at 96 reads as an empty, properly ended string. The
    // fix-up replaces that word with an address and the terminator is gone.
    AssetFileWriter::ResourceHeader(out, 0x61, 0x62, 56, 2, 56, extra);
    AssetFileWriter::EndChunk(out, chunk);
    AssetFileWriter::EndChunk(out, stream);
    ASSERT_EQ(out.Size(), kSize);
    std::memcpy(file, out.Data().data(), kSize);

    Morwel::PlatformTraceCapture capture;
    SAS::reader.ParseData(file, kSize, true);
    // Both assets are listed, as the first was checked before the second was fixed up. The name
    // has to be checked again when the asset is entered, and there only one of the two gets
    // through.
    EXPECT_EQ(SAS::reader.mAssetList.assetCount, 2);
    // Runs against real time, so one call may stop at its 3 ms budget. Looping until true also
    // leaves the shared reader reset.
    while (!SAS::reader.ProcessAssets(3, true, nullptr)) {
    }
    EXPECT_TRUE(capture.Contains("no longer ends inside the file"));
    EXPECT_EQ(gRillAssetManager.mpAssets->mCount, 1u);
    SAS::RillStreamUnloader(0).ParseData(file, kSize, false);
    EXPECT_EQ(gRillAssetManager.mpAssets->mCount, 0u);
}

// The list holds 2048 assets; the next one is refused and stays untouched.
TEST_F(StreamReaderTest, AssetListHolds2048) {
    AssetFileWriter writer;
    // Makes 2049 assets, one more than fits; the fill byte simply wraps after 255.
    for (int i = 0; i < SAS::AssetList::kMaxAssets + 1; ++i) {
        writer.Asset("a" + std::to_string(i), "bin", Filled(4, static_cast<u8>(i)));
    }
    const std::vector<u8> bytes = writer.Build();
    u8* file = ConsoleCopy(bytes);
    Morwel::PlatformTraceCapture capture;
    ListingReader reader;
    reader.ParseData(file, static_cast<int>(bytes.size()), true);
    EXPECT_EQ(reader.mAssetList.assetCount, SAS::AssetList::kMaxAssets);
    // Exactly one line: the full list is reported once and the assets that did fit cause no
    // output.
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_TRUE(capture.Contains("more than 2048 assets"));
    const std::size_t last = writer.Assets().back().headerOffset;
    EXPECT_EQ(0, std::memcmp(file + last, bytes.data() + last, 32));
}

// Chunks nested without end, and files outside console memory, are refused.
TEST_F(StreamReaderTest, NestingAndPlacementLimits) {
    Testing::ByteWriter out;
    std::vector<std::size_t> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(AssetFileWriter::BeginChunk(out, Testing::ChunkId("STRM")));
    }
    // Closes the chunks from the inside out, so that each size covers the chunks within it and the
    // depth is the only thing wrong with the file.
    while (!open.empty()) {
        AssetFileWriter::EndChunk(out, open.back());
        open.pop_back();
    }
    u8* file = ConsoleCopy(out.Data());
    Morwel::PlatformTraceCapture capture;
    ListingReader reader;
    reader.ParseData(file, static_cast<int>(out.Size()), true);
    EXPECT_TRUE(capture.Contains("nested deeper"));

    capture.Clear();
    // A well-formed file in ordinary host memory: only its place can cause the refusal.
    std::vector<u8> host = Sample().Build();
    reader.ParseData(host.data(), static_cast<int>(host.size()), true);
    EXPECT_EQ(reader.mAssetList.assetCount, 0);
    EXPECT_TRUE(capture.Contains("outside console memory"));
}

// The filtered parser passes on the assets of one type only.
TEST_F(StreamReaderTest, FilteredParserPassesOneType) {
    AssetFileWriter writer = Sample();
    const std::vector<u8> bytes = writer.Build();
    u8* file = ConsoleCopy(bytes);
    ListingReader fixer;
    // Runs first because the callback below reads names through console addresses, which the file
    // does not hold until it is fixed up.
    fixer.ParseData(file, static_cast<int>(bytes.size()), false);
    std::vector<std::string> names;
    SAS::RillStreamFilteredParser parser(
        ELFHASH::BuildHash("Entity"),
        [](void* context, SAS::GroupHeader*, SAS::ResourceHeader* header) {
            static_cast<std::vector<std::string>*>(context)->push_back(header->mFilename.Get());
        },
        &names);
    parser.ParseData(file, static_cast<int>(bytes.size()), false);
    EXPECT_EQ(names, (std::vector<std::string>{"level/door.ent", "window"}));
}

// A packed file, de-packed into console memory and loaded through the stream reader, reaches its
// handlers in file order; the unloader then removes everything but textures, models and effect
// files, and a second pass removes those.
TEST_F(StreamReaderTest, LoadAndTwoPassUnloadThroughTheRegistry) {
    AssetFileWriter writer;
    writer.Group("tga").Asset("wood.tga", "tga", Filled(32, 1));
    writer.Group("CSV").Asset("scores.csv", "CSV", Filled(20, 2)).Asset("names.csv", "CSV", Filled(24, 3));
    writer.Group("Zeph3").Asset("chair.zeph3", "Zeph3", Filled(48, 4));
    writer.Group("BEF").Asset("spark.bef", "BEF", Filled(16, 5));
    const std::vector<u8> file = writer.Build();
    const std::vector<u8> packed = writer.BuildPacked();

    u8* destination = SasTest::ConsoleBlock(static_cast<u32>(file.size()));
    SAS::ResourceDePacker& depacker = SAS::ResourceDePacker::msSingleton;
    depacker.Start(packed.data(), static_cast<u32>(packed.size()), destination, static_cast<u32>(file.size()));
    // The file is small enough for a single step budget to finish it. True means the work has
    // ended, so failure is asked for separately.
    ASSERT_TRUE(depacker.Decompress(SAS::ResourceDePacker::kStepBudget));
    ASSERT_FALSE(depacker.Failed());
    ASSERT_EQ(0, std::memcmp(destination, file.data(), file.size()));

    SasTest::Log log;
    SasTest::RecordingHandler textures(log, "tga"), tables(log, "CSV"), models(log, "Zeph3"), effects(log, "BEF");
    gRillAssetManager.AssetHandlerAdd(&textures, "tga");
    gRillAssetManager.AssetHandlerAdd(&tables, "CSV");
    gRillAssetManager.AssetHandlerAdd(&models, "Zeph3");
    gRillAssetManager.AssetHandlerAdd(&effects, "BEF");

    SAS::reader.ParseData(destination, static_cast<int>(file.size()), true);
    while (!SAS::reader.ProcessAssets(3, true, nullptr)) {
    }
    std::vector<std::string> inits;
    for (const SasTest::Call& call : log) {
        if (call.op == "Init") {
            inits.push_back(call.Text());
            EXPECT_TRUE(Platform::IsConsoleMemory(call.data, call.size));
        }
    }
    EXPECT_EQ(inits, (std::vector<std::string>{"tga:Init wood.tga", "CSV:Init scores.csv", "CSV:Init names.csv",
                                               "Zeph3:Init chair.zeph3", "BEF:Init spark.bef"}));
    // Each asset logs IsType, Relocate and Init in that order, so index 2 is the Init of the first
    // asset.
    EXPECT_EQ(log[2].data, destination + writer.Assets()[0].dataOffset);
    EXPECT_EQ(log[2].size, 32u);
    EXPECT_EQ(gRillAssetManager.mpAssets->mCount, 5u);

    // Collects the DeInit calls and empties the log, so the second pass is checked without the
    // calls of the first.
    auto deInits = [&] {
        std::vector<std::string> texts;
        for (const SasTest::Call& call : log) {
            if (call.op == "DeInit") {
                texts.push_back(call.Text());
            }
        }
        log.clear();
        return texts;
    };
    log.clear();
    // Pass 0 takes the two tables and leaves the other three assets entered; pass 1 walks the same
    // file again for those. The file must stay in memory until both are done, because each pass
    // finds the assets through its headers.
    SAS::RillStreamUnloader(0).ParseData(destination, static_cast<int>(file.size()), false);
    EXPECT_EQ(deInits(), (std::vector<std::string>{"CSV:DeInit scores.csv", "CSV:DeInit names.csv"}));
    SAS::RillStreamUnloader(1).ParseData(destination, static_cast<int>(file.size()), false);
    EXPECT_EQ(deInits(), (std::vector<std::string>{"tga:DeInit wood.tga", "Zeph3:DeInit chair.zeph3",
                                                   "BEF:DeInit spark.bef"}));
    EXPECT_EQ(gRillAssetManager.mpAssets->mCount, 0u);
}

}  // namespace
