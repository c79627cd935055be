#include "platform/os_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/glyphs.h"

namespace {

// A texel of a 4-bit image `blocksPerRow` 8 x 8 blocks wide.
u32 Texel(const u8* image, u32 blocksPerRow, u32 x, u32 y) {
    const u8 byte = image[((y / 8) * blocksPerRow + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    return (x & 1) == 0 ? byte >> 4 : byte & 0x0F;
}

class OsFontTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::OsFontReset(); }
    void TearDown() override { Platform::OsFontReset(); }
    alignas(32) u8 font[OS_FONT_SIZE_ANSI] = {};
    u8 work[OS_FONT_WORK_ANSI] = {};
};

// The ANSI font unpacks within its block; every character is 16 texels wide in a 24-texel cell, and a
// cell shows the console's glyph at twice its size; codes the font lacks show '?'.
TEST_F(OsFontTest, LoadsTheAnsiFontFromTheConsolesGlyphs) {
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
    s32 width = -1;
    const char letter[] = "A";
    EXPECT_EQ(OSGetFontWidth(letter, &width), letter + 1);
    EXPECT_EQ(width, 0) << "no font loaded";
    EXPECT_EQ(OSLoadFont(nullptr, work), 0u);
    EXPECT_EQ(OSLoadFont(reinterpret_cast<OSFontHeader*>(font + 4), work), 0u) << "unaligned";

    const u32 used = OSLoadFont(reinterpret_cast<OSFontHeader*>(font), work);
    ASSERT_GT(used, 0u);
    EXPECT_LE(used, OS_FONT_SIZE_ANSI);
    const auto& header = *reinterpret_cast<const OSFontHeader*>(font);
    EXPECT_EQ(header.cellHeight, 24);
    EXPECT_EQ(header.cellWidth, 24);

    const char text[] = "A\x90";
    const char* next = OSGetFontWidth(text, &width);
    EXPECT_EQ(next, text + 1);
    EXPECT_EQ(width, 16);
    std::vector<u8> image(2048, 0);
    next = OSGetFontTexel(text, image.data(), 0, 16, &width);
    EXPECT_EQ(next, text + 1);
    EXPECT_EQ(width, 16);
    for (u32 y = 0; y < Platform::Glyphs::kRows; ++y) {
        for (u32 x = 0; x < Platform::Glyphs::kWidth; ++x) {
            const u32 expected = Platform::Glyphs::Pixel('A', x, y) ? 15 : 0;
            EXPECT_EQ(Texel(image.data(), 8, 3 + 2 * x, 1 + 2 * y), expected) << x << "," << y;
            EXPECT_EQ(Texel(image.data(), 8, 4 + 2 * x, 2 + 2 * y), expected) << x << "," << y;
        }
    }
    std::vector<u8> absent(2048, 0);
    std::vector<u8> question(2048, 0);
    OSGetFontTexel(text + 1, absent.data(), 0, 16, &width);
    OSGetFontTexel("?", question.data(), 0, 16, &width);
    EXPECT_EQ(absent, question);

    // A cell that would not fit the image's width is not written.
    std::vector<u8> narrow(2048, 0);
    EXPECT_EQ(OSGetFontTexel(text, narrow.data(), 48, 16, &width), text + 1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(narrow, std::vector<u8>(2048, 0));
}

}  // namespace
