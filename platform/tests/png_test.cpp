// PNG packing: every kind of picture reads back through libpng to exactly its pixels, the same picture
// always gives the same bytes, and a write that cannot happen says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "testing/temp_dir.h"

namespace {

using Platform::PngPacking;

struct Kind {
    const char* name;
    u32 width, height, channels;
    // The value of byte `i` of row `y` (of width x channels bytes).
    std::function<u8(u32 y, u32 i)> byte;
};

u32 Noise(u32 y, u32 i) {
    u32 h = y * 0x9E3779B1u ^ i * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

std::vector<u8> Pixels(const Kind& kind) {
    const size_t stride = size_t{kind.width} * kind.channels;
    std::vector<u8> pixels(stride * kind.height);
    for (u32 y = 0; y < kind.height; ++y) {
        for (u32 i = 0; i < stride; ++i) pixels[y * stride + i] = kind.byte(y, i);
    }
    return pixels;
}

std::vector<u8> FileBytes(const std::string& path) {
    std::vector<u8> out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) out.push_back(static_cast<u8>(ch));
        std::fclose(f);
    }
    return out;
}

// Screens (flat, bars, text-like repeats, gradients each way), noise that no code shortens (stored) and
// noise of few values (Huffman-coded literals), across several blocks; sizes of one pixel, odd widths,
// and rows longer than deflate's 32 KB window, in RGB and RGBA.
std::vector<Kind> Kinds() {
    return {
        {"flat screen", 640, 448, 3, [](u32, u32 i) { return static_cast<u8>(i % 3 == 0 ? 200 : 40); }},
        {"colour bars", 640, 448, 3, [](u32 y, u32 i) { return static_cast<u8>(y < 300 ? (i / 240) * 37 + i % 3 : 40); }},
        {"glyph rows", 333, 61, 3, [](u32 y, u32 i) { return static_cast<u8>((y % 9 < 7 && (i / 3 % 11) < 7 && ((y * 5 + i / 3) & 4)) ? 255 : 0); }},
        {"horizontal gradient", 301, 77, 3, [](u32, u32 i) { return static_cast<u8>(i / 3 + i % 3 * 50); }},
        {"vertical gradient", 97, 300, 4, [](u32 y, u32 i) { return static_cast<u8>(i % 4 == 3 ? 255 : y * (i % 4 + 1)); }},
        {"diagonal gradient", 255, 255, 3, [](u32 y, u32 i) { return static_cast<u8>(y + i / 3 + (i % 3) * 7); }},
        {"noise", 300, 300, 3, [](u32 y, u32 i) { return static_cast<u8>(Noise(y, i)); }},
        {"noise of four values", 509, 257, 4, [](u32 y, u32 i) { return static_cast<u8>((Noise(y, i) & 3) * 60); }},
        {"one pixel", 1, 1, 3, [](u32, u32 i) { return static_cast<u8>(10 + i); }},
        {"one pixel wide", 1, 999, 4, [](u32 y, u32 i) { return static_cast<u8>(y / 7 + i); }},
        {"one pixel high", 1001, 1, 3, [](u32, u32 i) { return static_cast<u8>(i / 30 * 3); }},
        // Each row less the one above is the same noise: only a row back repeats it, and that is too far.
        {"rows past the window", 11000, 5, 3, [](u32 y, u32 i) { return static_cast<u8>(y * Noise(0, i)); }},
        {"rows just past the window", 8192, 4, 4, [](u32 y, u32 i) { return static_cast<u8>(y * Noise(0, i)); }},
        // 65540 bytes of rows with one short run in them: one last block, stored in two pieces.
        {"noise of one block", 10923, 2, 3, [](u32 y, u32 i) { return static_cast<u8>(y == 0 && i >= 30 && i < 45 ? 0 : Noise(y, i)); }},
    };
}

// Each kind in each packing reads back exactly (channels missing read as opaque alpha).
TEST(Png, EveryKindOfPictureReadsBackExactly) {
    Testing::TempDir dir;
    for (const Kind& kind : Kinds()) {
        const std::vector<u8> pixels = Pixels(kind);
        for (const PngPacking packing : {PngPacking::Fast, PngPacking::Small}) {
            SCOPED_TRACE(testing::Message() << kind.name << (packing == PngPacking::Fast ? ", fast" : ", small"));
            const std::string path = (dir.Path() / "p.png").string();
            std::string error;
            ASSERT_TRUE(Platform::WritePng(path, kind.width, kind.height, kind.channels, pixels.data(), &error, packing)) << error;
            u32 width = 0, height = 0;
            std::vector<u8> rgba;
            ASSERT_TRUE(Platform::ReadPng(path, width, height, rgba, &error)) << error;
            ASSERT_EQ(width, kind.width);
            ASSERT_EQ(height, kind.height);
            for (size_t p = 0; p < size_t{width} * height; ++p) {
                for (u32 c = 0; c < 4; ++c) {
                    const u8 want = c < kind.channels ? pixels[p * kind.channels + c] : 0xFF;
                    ASSERT_EQ(rgba[p * 4 + c], want) << "pixel " << p << " channel " << c;
                }
            }
        }
    }
}

// A flat screen is a few hundred repeats of deflate's longest match: far under a hundredth of its bytes
// (coded byte by byte, with even a one-bit code, it would take an eighth).
TEST(Png, AFlatScreenPacksSmall) {
    const Kind flat = Kinds()[0];
    const std::vector<u8> pixels = Pixels(flat);
    std::vector<u8> file;
    ASSERT_TRUE(Platform::PackPng(flat.width, flat.height, 3, pixels.data(), file, nullptr, PngPacking::Fast));
    EXPECT_LT(file.size(), pixels.size() / 100);
}

// The same picture gives the same bytes whatever was packed before it and on whichever thread, so runs
// that draw in any number of threads write the same files.
TEST(Png, TheSamePictureAlwaysGivesTheSameBytes) {
    const std::vector<Kind> kinds = Kinds();
    const Kind& glyphs = kinds[2];
    const std::vector<u8> a = Pixels(glyphs), other = Pixels(kinds[7]);
    for (const PngPacking packing : {PngPacking::Fast, PngPacking::Small}) {
        std::vector<u8> first, between, again, elsewhere;
        ASSERT_TRUE(Platform::PackPng(glyphs.width, glyphs.height, 3, a.data(), first, nullptr, packing));
        ASSERT_TRUE(Platform::PackPng(kinds[7].width, kinds[7].height, 4, other.data(), between, nullptr, packing));
        ASSERT_TRUE(Platform::PackPng(glyphs.width, glyphs.height, 3, a.data(), again, nullptr, packing));
        std::thread([&] { Platform::PackPng(glyphs.width, glyphs.height, 3, a.data(), elsewhere, nullptr, packing); }).join();
        EXPECT_EQ(first, again);
        EXPECT_EQ(first, elsewhere);
    }
    // What WritePng leaves is what PackPng gives, and no temporary file stays behind.
    Testing::TempDir dir;
    const std::string path = (dir.Path() / "g.png").string();
    std::vector<u8> packed;
    ASSERT_TRUE(Platform::PackPng(glyphs.width, glyphs.height, 3, a.data(), packed, nullptr, PngPacking::Fast));
    ASSERT_TRUE(Platform::WritePng(path, glyphs.width, glyphs.height, 3, a.data(), nullptr, PngPacking::Fast));
    EXPECT_EQ(FileBytes(path), packed);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// A write into a folder that does not exist fails with one line naming the file and the reason, leaving
// nothing; a bad size is refused before anything is packed.
TEST(Png, AFailedWriteSaysWhy) {
    Testing::TempDir dir;
    const u8 pixels[12] = {};
    const std::string path = (dir.Path() / "missing" / "x.png").string();
    for (const PngPacking packing : {PngPacking::Fast, PngPacking::Small}) {
        std::string error;
        EXPECT_FALSE(Platform::WritePng(path, 2, 2, 3, pixels, &error, packing));
        EXPECT_NE(error.find(path + ".tmp"), std::string::npos) << error;
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
    std::vector<u8> file{1, 2, 3};
    std::string error;
    EXPECT_FALSE(Platform::PackPng(0, 2, 3, pixels, file, &error, PngPacking::Fast));
    EXPECT_TRUE(file.empty());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Platform::PackPng(2, 2, 2, pixels, file, &error, PngPacking::Fast));
}

}  // namespace
