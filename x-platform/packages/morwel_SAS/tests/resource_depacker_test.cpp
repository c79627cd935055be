#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Models/LockedCache.h"
#include "StreamReaderPro/ResourceDePacker.h"
#include "platform/cache.h"
#include "testing/lz_packer.h"

namespace {

using SAS::ResourceDePacker;
using Testing::LzCommandWriter;

constexpr u32 kGuardBytes = 64;
constexpr u8 kGuard = 0xA5;

struct Depacked {
    std::vector<u8> output;
    bool failed = false;
    bool guardIntact = true;
    int calls = 0;
};

// De-packs into a destination of `capacity` bytes followed by guard bytes, `budget` bytes per call.
// `between` runs between calls, as other users of the locked cache would.
template <typename Between>
Depacked Depack(const std::vector<u8>& packed, u32 capacity, s32 budget, Between between) {
    std::vector<u8> destination(capacity + kGuardBytes, kGuard);
    ResourceDePacker& depacker = ResourceDePacker::msSingleton;
    depacker.Start(packed.data(), static_cast<u32>(packed.size()), destination.data(), capacity);
    Depacked result;
    while (result.calls < 10'000'000) {
        ++result.calls;
        if (depacker.Decompress(budget)) {
            break;
        }
        between();
    }
    result.failed = depacker.Failed();
    result.output.assign(destination.begin(), destination.begin() + depacker.OutputSize());
    for (u32 i = capacity; i < capacity + kGuardBytes; ++i) {
        result.guardIntact = result.guardIntact && destination[i] == kGuard;
    }
    return result;
}

Depacked Depack(const std::vector<u8>& packed, u32 capacity, s32 budget = ResourceDePacker::kStepBudget) {
    return Depack(packed, capacity, budget, [] {});
}

std::vector<u8> Bytes(std::initializer_list<int> values) {
    std::vector<u8> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<u8>(v));
    }
    return bytes;
}

// Data of the kinds asset files hold: text, repeated records, runs and noise.
std::vector<u8> MixedData(std::mt19937& random, std::size_t size) {
    std::vector<u8> data;
    static const char* const kWords[] = {"texture", "model", "Zeph3", "entity", "hub", "level", "sound", "_", "\\"};
    while (data.size() < size) {
        switch (random() % 4) {
            case 0:
                for (int i = 0; i < 40; ++i) {
                    const std::string word = kWords[random() % 9];
                    data.insert(data.end(), word.begin(), word.end());
                }
                break;
            case 1: {
                const u32 record = random();
                for (int i = 0; i < 30; ++i) {
                    for (int b = 0; b < 4; ++b) {
                        data.push_back(static_cast<u8>((record + i) >> (8 * b)));
                    }
                }
                break;
            }
            case 2:
                data.insert(data.end(), random() % 2000, static_cast<u8>(random()));
                break;
            default:
                for (int i = 0; i < 300; ++i) {
                    data.push_back(static_cast<u8>(random()));
                }
                break;
        }
    }
    data.resize(size);
    return data;
}

// The byte vectors of the packing: a literal run with the end command, and the 4-byte size header.
TEST(ResourceDePacker, DecodesTheDocumentedByteVectors) {
    const std::vector<u8> abcd = Bytes({0x41, 0x42, 0x43, 0x44});
    const Depacked small = Depack(Bytes({0x10, 0xFB, 0x00, 0x00, 0x04, 0xE0, 0x41, 0x42, 0x43, 0x44, 0xFC}), 4);
    EXPECT_FALSE(small.failed);
    EXPECT_EQ(small.output, abcd);
    EXPECT_TRUE(small.guardIntact);

    const Depacked wide = Depack(Bytes({0x15, 0xFB, 0x00, 0x00, 0x00, 0x04, 0xE0, 0x41, 0x42, 0x43, 0x44, 0xFC}), 4);
    EXPECT_FALSE(wide.failed);
    EXPECT_EQ(wide.output, abcd);

    // 0x11FB carries a packed size, which the decoder skips.
    const Depacked skipped =
        Depack(Bytes({0x11, 0xFB, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x04, 0xE0, 0x41, 0x42, 0x43, 0x44, 0xFC}), 4);
    EXPECT_FALSE(skipped.failed);
    EXPECT_EQ(skipped.output, abcd);
}

// One literal, then four bytes copied from distance 1 while they are being written.
TEST(ResourceDePacker, CopyOverlapsTheBytesItWrites) {
    const Depacked result =
        Depack(Bytes({0x10, 0xFB, 0x00, 0x00, 0x09, 0xE0, 0x30, 0x31, 0x41, 0x42, 0x05, 0x00, 0x43, 0xFC}), 9);
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.output, Bytes({0x30, 0x31, 0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x43}));
}

// Every copy form and every end command, checked against a byte-by-byte reference.
TEST(ResourceDePacker, EveryCommandFormMatchesTheByteRule) {
    std::mt19937 random(7);
    std::vector<u8> run(112);
    for (u8& b : run) {
        b = static_cast<u8>(random());
    }
    const u8 tail[3] = {0x61, 0x62, 0x63};
    for (u32 endLiterals = 0; endLiterals <= 3; ++endLiterals) {
        std::vector<u8> expected(run);
        auto copy = [&](const u8* literals, u32 count, u32 length, u32 distance) {
            expected.insert(expected.end(), literals, literals + count);
            for (u32 i = 0; i < length; ++i) {
                expected.push_back(expected[expected.size() - distance]);
            }
        };
        // The expectation comes first: the header needs the unpacked size.
        copy(tail, 1, 1028, 5);
        copy(tail, 2, 10, 1024);
        copy(tail, 3, 67, 100);
        copy(tail, 0, 5, 200);
        expected.insert(expected.end(), tail, tail + endLiterals);

        LzCommandWriter packed(0x16FB, static_cast<u32>(expected.size()));
        packed.LiteralRun(run.data(), 112)
            .Copy4(tail, 1, 1028, 5)
            .Copy2(tail, 2, 10, 1024)
            .Copy3(tail, 3, 67, 100)
            .Copy4(tail, 0, 5, 200)
            .End(tail, endLiterals);
        const Depacked result = Depack(packed.Finish(), static_cast<u32>(expected.size()));
        EXPECT_FALSE(result.failed) << endLiterals;
        EXPECT_EQ(result.output, expected) << endLiterals;
    }
}

// A budget of 1 byte per call gives the same output as one large call, with the window saved and
// restored between calls even when another user of the locked cache scribbles over it.
TEST(ResourceDePacker, SmallBudgetsResumeExactly) {
    std::mt19937 random(11);
    const std::vector<u8> data = MixedData(random, 20000);
    const std::vector<u8> packed = Testing::LzPack(data);
    const Depacked whole = Depack(packed, static_cast<u32>(data.size()));
    ASSERT_FALSE(whole.failed);
    ASSERT_EQ(whole.output, data);
    EXPECT_EQ(whole.calls, 1);

    const Depacked byByte = Depack(packed, static_cast<u32>(data.size()), 1,
                                   [] { std::memset(LCGetBase(), 0xEE, ResourceDePacker::kWindowSize); });
    EXPECT_FALSE(byByte.failed);
    EXPECT_EQ(byByte.output, data);
    EXPECT_GE(byByte.calls, 20000);
    EXPECT_FALSE(LockedCache::msLCEnabled);
    EXPECT_FALSE(Platform::LCIsEnabled());
}

// Update lowers the budget by exactly the bytes it produced and stops in the middle of a copy.
TEST(ResourceDePacker, UpdateChargesEachOutputByte) {
    const std::vector<u8> packed = LzCommandWriter(0x10FB, 104)
                                       .LiteralRun(reinterpret_cast<const u8*>("abcd"), 4)
                                       .Copy4(nullptr, 0, 100, 4)
                                       .End(nullptr, 0)
                                       .Finish();
    std::vector<u8> destination(104);
    ResourceDePacker& depacker = ResourceDePacker::msSingleton;
    depacker.Start(packed.data(), static_cast<u32>(packed.size()), destination.data(), 104);
    s32 budget = 50;
    EXPECT_FALSE(depacker.Update(budget));
    EXPECT_EQ(budget, 0);
    EXPECT_EQ(depacker.RunLength2, 54u);
    budget = 1000;
    EXPECT_TRUE(depacker.Update(budget));
    EXPECT_EQ(budget, 1000 - 54);
    EXPECT_TRUE(depacker.FinishedFlag);
    EXPECT_FALSE(depacker.Failed());
}

// A back-reference that starts before window position 0 reads from the end of the window.
TEST(ResourceDePacker, BackReferenceWrapsAroundTheWindow) {
    std::mt19937 random(3);
    std::vector<u8> literals(16384 + 8);
    for (u8& b : literals) {
        b = static_cast<u8>(random());
    }
    std::vector<u8> expected(literals);
    for (int i = 0; i < 40; ++i) {
        expected.push_back(expected[expected.size() - 100]);
    }
    LzCommandWriter packed(0x15FB, static_cast<u32>(expected.size()));
    for (std::size_t at = 0; at < literals.size(); at += 104) {
        packed.LiteralRun(literals.data() + at, std::min<std::size_t>(104, literals.size() - at));
    }
    packed.Copy3(nullptr, 0, 40, 100).End(nullptr, 0);
    const Depacked result = Depack(packed.Finish(), static_cast<u32>(expected.size()));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.output, expected);
}

// Exactly 16384 bytes leave as one full block; the final flush then has nothing to write.
TEST(ResourceDePacker, ExactlyOneWindowOfOutput) {
    std::vector<u8> data(16384);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<u8>(i * 7 + (i >> 9));
    }
    const std::vector<u8> packed = Testing::LzPack(data);
    std::vector<u8> destination(16384 + kGuardBytes, kGuard);
    ResourceDePacker& depacker = ResourceDePacker::msSingleton;
    depacker.Start(packed.data(), static_cast<u32>(packed.size()), destination.data(), 16384);
    EXPECT_TRUE(depacker.Decompress(ResourceDePacker::kStepBudget));
    EXPECT_FALSE(depacker.Failed());
    EXPECT_EQ(depacker.RefData_WriteOffset, 0u);
    EXPECT_EQ(depacker.pDst, destination.data() + 16384);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), destination.begin()));
    EXPECT_EQ(destination[16384], kGuard);
}

// Random data of every kind, every header type and random budgets survive the round trip, and the
// packer uses every command form along the way.
TEST(ResourceDePacker, RandomRoundTrips) {
    std::mt19937 random(2024);
    const u16 types[] = {0x10FB, 0x11FB, 0x15FB, 0x16FB};
    Testing::LzPackStats total;
    bool endLiteralsSeen[4] = {};
    for (int round = 0; round < 24; ++round) {
        const std::size_t size = 1 + random() % 90000;
        std::vector<u8> data = MixedData(random, size);
        if (round % 6 == 5) {
            for (u8& b : data) {
                b = static_cast<u8>(random());  // incompressible
            }
        }
        Testing::LzPackStats stats;
        const std::vector<u8> packed = Testing::LzPack(data, {types[round % 4], 1 + static_cast<int>(random() % 40)}, &stats);
        const s32 budget = 1 + static_cast<s32>(random() % 70000);
        const Depacked result = Depack(packed, static_cast<u32>(size), budget);
        ASSERT_FALSE(result.failed) << "round " << round;
        ASSERT_EQ(result.output, data) << "round " << round;
        ASSERT_TRUE(result.guardIntact);
        total.literalRuns += stats.literalRuns;
        total.copy2 += stats.copy2;
        total.copy3 += stats.copy3;
        total.copy4 += stats.copy4;
        endLiteralsSeen[stats.endLiterals] = true;
    }
    EXPECT_GT(total.literalRuns, 0u);
    EXPECT_GT(total.copy2, 0u);
    EXPECT_GT(total.copy3, 0u);
    EXPECT_GT(total.copy4, 0u);
    EXPECT_TRUE(endLiteralsSeen[0] && endLiteralsSeen[1] && endLiteralsSeen[2] && endLiteralsSeen[3]);
}

// Corrupt or truncated packed data ends the de-pack with one diagnostic line and a failure, and never
// writes outside the destination.
TEST(ResourceDePacker, BadInputFailsWithADiagnostic) {
    const u8 abcd[4] = {0x41, 0x42, 0x43, 0x44};
    struct Case {
        const char* name;
        std::vector<u8> packed;
        u32 capacity;
        const char* message;
    };
    const std::vector<u8> good = LzCommandWriter(0x10FB, 8).LiteralRun(abcd, 4).Copy2(nullptr, 0, 4, 4).End(nullptr, 0).Finish();
    std::vector<u8> truncated(good.begin(), good.end() - 2);
    const Case cases[] = {
        {"unknown type", Bytes({0x12, 0xFB, 0x00, 0x00, 0x04, 0xE0, 0x41, 0x42, 0x43, 0x44, 0xFC}), 4, "unknown packed type"},
        {"truncated", truncated, 8, "ends before its end command"},
        {"empty", {}, 8, "ends before its end command"},
        {"header only", Bytes({0x15, 0xFB, 0x00}), 8, "ends before its end command"},
        {"larger than header",
         LzCommandWriter(0x10FB, 4).LiteralRun(abcd, 4).Copy2(nullptr, 0, 3, 1).End(nullptr, 0).Finish(), 64,
         "larger than the unpacked size"},
        {"shorter than header", LzCommandWriter(0x10FB, 9).LiteralRun(abcd, 4).End(nullptr, 0).Finish(), 64,
         "ends before the unpacked size"},
        {"reference before start",
         LzCommandWriter(0x10FB, 9).LiteralRun(abcd, 4).Copy2(nullptr, 0, 5, 5).End(nullptr, 0).Finish(), 64,
         "before the start of the output"},
        {"reference beyond window",
         LzCommandWriter(0x10FB, 9).LiteralRun(abcd, 4).Copy4(nullptr, 0, 5, 20000).End(nullptr, 0).Finish(), 64,
         "before the start of the output"},
        {"destination too small", good, 7, "larger than the destination"},
    };
    for (const Case& c : cases) {
        Morwel::PlatformTraceCapture capture;
        const Depacked result = Depack(c.packed, c.capacity);
        EXPECT_TRUE(result.failed) << c.name;
        EXPECT_TRUE(result.guardIntact) << c.name;
        ASSERT_EQ(capture.Lines().size(), 1u) << c.name;
        EXPECT_TRUE(capture.Contains(c.message)) << c.name << ": " << capture.Text();
    }
}

// De-packing in place: the packed bytes lie at the end of the destination. Ordinary data fits; data
// whose start packs far better than its end would overwrite unread input and is refused instead.
TEST(ResourceDePacker, InPlaceDepackNeverOverwritesUnreadInput) {
    std::mt19937 random(5);
    auto inPlace = [](const std::vector<u8>& data, std::vector<u8>& buffer) {
        const std::vector<u8> packed = Testing::LzPack(data);
        buffer.assign(std::max(data.size(), packed.size()) + 64, 0);
        u8* source = buffer.data() + buffer.size() - packed.size();
        std::memcpy(source, packed.data(), packed.size());
        ResourceDePacker& depacker = ResourceDePacker::msSingleton;
        depacker.Start(source, static_cast<u32>(packed.size()), buffer.data(), static_cast<u32>(buffer.size()));
        while (!depacker.Decompress(ResourceDePacker::kStepBudget)) {
        }
        return !depacker.Failed();
    };
    std::vector<u8> buffer;
    const std::vector<u8> ordinary = MixedData(random, 200000);
    EXPECT_TRUE(inPlace(ordinary, buffer));
    EXPECT_TRUE(std::equal(ordinary.begin(), ordinary.end(), buffer.begin()));

    std::vector<u8> lopsided(100000, 0);
    for (std::size_t i = 50000; i < lopsided.size(); ++i) {
        lopsided[i] = static_cast<u8>(random());
    }
    Morwel::PlatformTraceCapture capture;
    EXPECT_FALSE(inPlace(lopsided, buffer));
    EXPECT_TRUE(capture.Contains("overwrite unread packed data"));
}

// Disc files are padded to 32 bytes: the padding after the end command is never read, so the last
// block may land on it.
TEST(ResourceDePacker, InPlaceDepackMayOverwritePaddingAfterTheEnd) {
    std::vector<u8> data(6000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<u8>("padding"[i % 7]);
    }
    const std::vector<u8> packed = Testing::LzPack(data);
    ASSERT_LT(packed.size(), 100u);
    std::vector<u8> buffer(data.size(), 0);
    u8* source = buffer.data() + buffer.size() - packed.size() - 16;
    std::memcpy(source, packed.data(), packed.size());
    ResourceDePacker& depacker = ResourceDePacker::msSingleton;
    depacker.Start(source, static_cast<u32>(packed.size() + 16), buffer.data(), static_cast<u32>(buffer.size()));
    while (!depacker.Decompress(ResourceDePacker::kStepBudget)) {
    }
    EXPECT_FALSE(depacker.Failed());
    EXPECT_EQ(buffer, data);
}

}  // namespace
