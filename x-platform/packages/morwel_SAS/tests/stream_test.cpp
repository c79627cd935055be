#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "sas_streaming_fixture.h"
#include "sas_test_recorder.h"
#include "testing/lz_packer.h"

namespace {

using SasTest::RecordingCallbacks;
using Strings = std::vector<std::string>;

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

class StreamTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SAS::SlotGroupId("SSGTest"), 950, 0x10000, 2, 0, 0}});
        gRillAssetManager.AssetHandlerAdd(&test, "TST");
        gRillAssetManager.AssetHandlerAdd(&textures, "tga");
        slot = SlotOf("SSGTest", 0);
    }
    void TearDown() override {
        gRillAssetManager.AssetHandlerRemove(&test);
        gRillAssetManager.AssetHandlerRemove(&textures);
        StreamingFixture::TearDown();
    }

    // A stream of two "TST" assets and one texture.
    Testing::AssetFileWriter LevelStream() {
        Testing::AssetFileWriter writer;
        writer.Group("TST").Asset("dir\\first.tst", "TST", Bytes(40, 1)).Asset("second.tst", "TST", Bytes(24, 100));
        writer.Group("tga").Asset("wall.tga", "tga", Bytes(64, 7));
        return writer;
    }

    bool LoadAndWait(const char* name) {
        if (!SAS::SlotLoad(slot->GetSlotId(), name, &userData, &callbacks)) {
            return false;
        }
        return StepUntil([this] { return !slot->IsBusy(); });
    }

    u8* BufferStart() const { return SAS::Stream::msSingleton.GetpBuffer(slot->GetStreamBufferId()); }
    SAS::StreamBuffer* Buffer() const { return SAS::Stream::msSingleton.GetStreamBuffer(slot->GetStreamBufferId()); }

    SasTest::Log log;
    SasTest::RecordingHandler test{log, "TST"};
    SasTest::RecordingHandler textures{log, "tga"};
    RecordingCallbacks callbacks;
    int userData = 0;
    SAS::Slot* slot = nullptr;
};

// A slot load of a ".str" name reads the ".rpk" file on the disc, reports clear, cleared, start and
// loaded in that order with the caller's user data, and initialises every asset in file order with its
// data inside the slot's buffer.
TEST_F(StreamTest, SlotLoadStreamsTheRpkFileIntoItsHandlers) {
    Testing::AssetFileWriter writer = LevelStream();
    WriteStream("Data/Hub/Level.rpk", writer);
    ASSERT_TRUE(LoadAndWait("\\Data\\Hub\\Level.str"));

    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad data/hub/level.str", "Loaded data/hub/level.str"}));
    for (void* data : callbacks.userData) {
        EXPECT_EQ(data, &userData);
    }
    EXPECT_EQ(slot->GetState(), SAS::ssReady);
    EXPECT_EQ(slot->GetFileName().mHashCode, SAS::FileName("data/hub/level.str").mHashCode);
    EXPECT_EQ(SAS::Stream::msSingleton.mPath, std::string("data/hub/level.rpk"));

    const Strings expected = {"TST:IsType dir\\first.tst", "TST:Relocate dir\\first.tst", "TST:Init dir\\first.tst",
                              "TST:IsType second.tst",     "TST:Relocate second.tst",     "TST:Init second.tst",
                              "tga:IsType wall.tga",       "tga:Relocate wall.tga",       "tga:Init wall.tga"};
    EXPECT_EQ(SasTest::Texts(log), expected);
    const auto& assets = writer.Assets();
    EXPECT_EQ(log[2].data, BufferStart() + assets[0].dataOffset);
    EXPECT_EQ(log[2].size, 40u);
    EXPECT_EQ(std::memcmp(log[2].data, Bytes(40, 1).data(), 40), 0);
    EXPECT_EQ(log[8].data, BufferStart() + assets[2].dataOffset);
    EXPECT_EQ(Buffer()->mState, SAS::BUFFERSTATE_INUSE_LOCKED);
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_READ);

    // Asking for the file already there answers at once, without the queue.
    EXPECT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "data/hub/level.str", &userData, nullptr));
    EXPECT_EQ(callbacks.Take(), (Strings{"Loaded data/hub/level.str"}));
    EXPECT_FALSE(SAS::AsyncStreamManager::msSingleton.StreamsPending());
}

// A clear unloads everything but the engine assets at once, and textures, models and effects only once
// two frames have been rendered; then the slot reports cleared (and never loaded) and is empty.
TEST_F(StreamTest, ClearUnloadsInTwoPassesTwoRenderedFramesApart) {
    Testing::AssetFileWriter writer = LevelStream();
    WriteStream("level.rpk", writer);
    ASSERT_TRUE(LoadAndWait("level.str"));
    callbacks.Take();
    log.clear();

    SAS::SlotUnload(slot->GetSlotId());
    for (int i = 0; i < 20; ++i) {
        Step();
    }
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear"}));
    EXPECT_EQ(SasTest::Texts(log),
              (Strings{"TST:IsType dir\\first.tst", "TST:DeInit dir\\first.tst", "TST:Delocate dir\\first.tst",
                       "TST:IsType second.tst", "TST:DeInit second.tst", "TST:Delocate second.tst"}));
    log.clear();
    RenderFrame();
    for (int i = 0; i < 20; ++i) {
        Step();
    }
    EXPECT_TRUE(callbacks.calls.empty());
    EXPECT_TRUE(log.empty());
    RenderFrame();
    ASSERT_TRUE(StepUntil([this] { return !callbacks.calls.empty(); }));
    EXPECT_EQ(SasTest::Texts(log), (Strings{"tga:IsType wall.tga", "tga:DeInit wall.tga", "tga:Delocate wall.tga"}));
    EXPECT_EQ(callbacks.Take(), (Strings{"Cleared"}));
    ASSERT_TRUE(StepUntil([this] { return !slot->IsBusy(); }));
    EXPECT_EQ(slot->GetState(), SAS::ssEmpty);
    EXPECT_EQ(slot->GetFileName().mHashCode, 0u);
    EXPECT_EQ(Buffer()->mState, SAS::BUFFERSTATE_UNLOCKED);
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_FREE);
    EXPECT_TRUE(callbacks.calls.empty());
}

// Loading another file into a loaded slot unloads the old one first (both passes) and then reads the
// new one into the same buffer.
TEST_F(StreamTest, ReplacingAFileUnloadsItFirst) {
    Testing::AssetFileWriter first = LevelStream();
    WriteStream("one.rpk", first);
    Testing::AssetFileWriter second;
    second.Asset("third.tst", "TST", Bytes(8, 9));
    WriteStream("two.rpk", second);
    ASSERT_TRUE(LoadAndWait("one.str"));
    callbacks.Take();
    log.clear();

    ASSERT_TRUE(SAS::SlotLoad(slot->GetSlotId(), "two.str", &userData, nullptr));
    ASSERT_TRUE(StepUntil([this] {
        RenderFrame();
        return slot->GetState() == SAS::ssReady;
    }));
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad two.str", "Loaded two.str"}));
    const Strings texts = SasTest::Texts(log);
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[7], "tga:DeInit wall.tga");
    EXPECT_EQ(texts[11], "TST:Init third.tst");
}

// A missing file fails its load: the slot's callback hears "file not found" (not a load), the slot is
// empty again, and one trace line names the file.
TEST_F(StreamTest, MissingFileFailsWithATrace) {
    Morwel::PlatformTraceCapture trace;
    ASSERT_TRUE(LoadAndWait("absent.str"));
    EXPECT_EQ(callbacks.Take(), (Strings{"StartClear", "Cleared", "StartLoad absent.str", "Failed absent.str"}));
    EXPECT_EQ(trace.Lines(), (Strings{"SAS::Stream::Process - WARNING absent.rpk could not be opened\n"}));
    EXPECT_EQ(slot->GetState(), SAS::ssEmpty);
    EXPECT_EQ(Buffer()->mState, SAS::BUFFERSTATE_UNLOCKED);
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_FREE);
    EXPECT_TRUE(log.empty());
}

// Files that cannot be streamed end the load with the budget line (or a line of their own), unlock the
// buffer and fail as unreadable: too large packed, too large unpacked, not packed, truncated.
TEST_F(StreamTest, UnusableFilesAreCancelledWithATrace) {
    Testing::AssetFileWriter big;
    big.Asset("big.tst", "TST", std::vector<std::uint8_t>(0x11000, 0));
    const std::vector<std::uint8_t> bigPacked = big.BuildPacked();
    std::vector<std::uint8_t> random(0x10100);
    std::mt19937 generator(7);
    for (std::uint8_t& b : random) {
        b = static_cast<std::uint8_t>(generator());
    }
    std::vector<std::uint8_t> small = LevelStream().BuildPacked();
    std::vector<std::uint8_t> truncated(small.begin(), small.begin() + static_cast<long>(small.size() / 2));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* trace;
    } cases[] = {
        {"random.rpk", random, "SLOT BUDGET buffer memory exceeded for random.rpk! Stream cancelled!!\nActual:65792 Budget:65536\n"},
        {"unpacked.rpk", bigPacked, "SLOT BUDGET buffer memory exceeded for unpacked.rpk! Stream cancelled!!\nActual:"},
        {"plain.rpk", std::vector<std::uint8_t>(100, 0x41), "plain.rpk is not a packed stream"},
        {"cut.rpk", truncated, "cut.rpk could not be de-packed"},
    };
    for (const auto& c : cases) {
        disc.Write(c.name, std::string(c.bytes.begin(), c.bytes.end()));
        Morwel::PlatformTraceCapture trace;
        std::string name = c.name;
        name.replace(name.size() - 3, 3, "str");
        ASSERT_TRUE(LoadAndWait(name.c_str())) << c.name;
        EXPECT_TRUE(trace.Contains(c.trace)) << trace.Text();
        EXPECT_EQ(callbacks.Take().back(), "Failed " + name + " (unreadable)");
        EXPECT_EQ(slot->GetState(), SAS::ssEmpty) << c.name;
        EXPECT_EQ(Buffer()->mState, SAS::BUFFERSTATE_UNLOCKED) << c.name;
        EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_FREE) << c.name;
        EXPECT_TRUE(log.empty()) << c.name;
    }
    // The stream still works afterwards.
    Testing::AssetFileWriter good = LevelStream();
    WriteStream("good.rpk", good);
    ASSERT_TRUE(LoadAndWait("good.str"));
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_READ);
}

// De-packing in place stops before the output would overwrite packed bytes not yet read: a file whose
// start packs far better than its end, in a buffer it nearly fills.
TEST_F(StreamTest, InPlaceDepackNeverOverwritesUnreadInput) {
    auto skewed = [](std::size_t size) {
        std::vector<std::uint8_t> data(size, 0);
        std::mt19937 generator(3);
        for (std::size_t i = size - 30000; i < size; ++i) {
            data[i] = static_cast<std::uint8_t>(generator());
        }
        Testing::AssetFileWriter writer;
        writer.Asset("skewed.tst", "TST", data);
        return writer;
    };
    const std::size_t overhead = skewed(40000).Build().size() - 40000;
    Testing::AssetFileWriter writer = skewed(0x10000 - 16 - overhead);
    ASSERT_EQ(writer.Build().size(), 0x10000u - 16u);
    const std::vector<std::uint8_t> packed = writer.BuildPacked();
    disc.Write("skewed.rpk", std::string(packed.begin(), packed.end()));
    Morwel::PlatformTraceCapture trace;
    ASSERT_TRUE(LoadAndWait("skewed.str"));
    EXPECT_TRUE(trace.Contains("output would overwrite unread packed data")) << trace.Text();
    EXPECT_TRUE(trace.Contains("skewed.rpk could not be de-packed"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(callbacks.Take().back(), "Failed skewed.str (unreadable)");
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_FREE);
}

// A packed file is read to the highest 128-byte aligned place of its buffer where it fits.
TEST_F(StreamTest, FileIsReadToTheEndOfItsBuffer) {
    std::vector<std::uint8_t> packed = LevelStream().BuildPacked();
    ASSERT_LT(packed.size(), 1000u);
    packed.resize(1000, 0);
    disc.Write("padded.rpk", std::string(packed.begin(), packed.end()));
    ASSERT_TRUE(LoadAndWait("padded.str"));
    EXPECT_EQ(SAS::Stream::msSingleton.mReadOffset, (0x10000u - 1000u) / 128u * 128u);
    EXPECT_EQ(SAS::Stream::msSingleton.mSize, 1000);
    EXPECT_EQ(Buffer()->mParseState, SAS::PARSESTATE_READ);
}

// The disc name replaces "str" at the end of the name, or before "_" and three characters; other names
// are read as they are, short ones included.
TEST(StreamDiscNameTest, RewritesOnlyStreamNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"data/hub.str", "data/hub.rpk"}, {"data/hub.str_eng", "data/hub.rpk_eng"}, {"str", "rpk"},
        {"ab", "ab"},                     {"", ""},                                 {"movie.sfx", "movie.sfx"},
        {"x.bin_abc", "x.bin_abc"},
    };
    for (const auto& c : cases) {
        char out[256];
        std::memset(out, 'z', sizeof(out));
        SAS::Stream::MakeDiscName(c.in, out, sizeof(out));
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char small[4];
    SAS::Stream::MakeDiscName("level.str", small, sizeof(small));
    EXPECT_STREQ(small, "lev");
}

// The free tail behind a parsed file hands out 16-byte rounded blocks and refuses what does not fit.
TEST_F(StreamTest, TailAllocationStaysInsideTheBuffer) {
    Testing::AssetFileWriter writer = LevelStream();
    WriteStream("level.rpk", writer);
    ASSERT_TRUE(LoadAndWait("level.str"));
    SAS::StreamBuffer* buffer = Buffer();
    const u32 used = (buffer->mLength + 15u) & ~15u;
    EXPECT_EQ(buffer->mBufferBSS, BufferStart() + used);
    EXPECT_EQ(buffer->mLengthBSS, 0x10000u - used);
    u8* first = static_cast<u8*>(buffer->BSS_Alloc(20));
    EXPECT_EQ(first, buffer->mBufferBSS);
    EXPECT_EQ(buffer->BSS_Alloc(1), first + 32);
    EXPECT_EQ(buffer->mBufferBSS_AllocBytes, 48u);
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(buffer->BSS_Alloc(buffer->mLengthBSS), nullptr);
    EXPECT_TRUE(trace.Contains("SAS::StreamBuffer::BSS_Alloc - WARNING"));
    EXPECT_NE(buffer->BSS_Alloc(buffer->mLengthBSS - 48), nullptr);
    EXPECT_EQ(buffer->mBufferBSS_AllocBytesMAX, buffer->mLengthBSS);
    EXPECT_EQ(buffer->BSS_Alloc(1), nullptr);
}

}  // namespace
