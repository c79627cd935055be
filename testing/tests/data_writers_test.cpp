#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/csv_writer.h"
#include "testing/font_writer.h"
#include "testing/line_list_writer.h"
#include "testing/lip_sync_writer.h"
#include "testing/speech_user_data_writer.h"
#include "testing/tx_writer.h"

namespace {

// Speech user data with one "LIP1" entry of one version-3 entry: the length counts the block from the
// count word on (4 + 8 + 12 bytes), so the whole block is that length and 12 bytes.
TEST(DataWriters, SpeechUserDataBytes) {
    const auto lip1 = Testing::LipSyncWriter(3).Entry(100, 8, 22).Bytes();
    const auto bytes = Testing::SpeechUserDataWriter().Entry("LIP1", lip1).Bytes();
    const std::vector<std::uint8_t> expected = {
        'A', 'D', 'A', 'T', 0, 0, 0, 2, 0, 0, 0, 24, 0, 0, 0, 1,  // head: tag, version, length, count
        'L', 'I', 'P', '1', 0, 0, 0, 12,                          // entry kind and length
        0, 3, 0, 1, 0, 0, 0, 0, 100, 8, 0, 22,                    // version 3, one entry, unused word, entry
    };
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 24u + 12u);
}

// A one-text table: magic "  XT", version 1, then the root node with its text and two empty children.
TEST(DataWriters, TxTableBytes) {
    const auto bytes = Testing::TxWriter().Add("a", u"Hi").Build();
    const std::vector<std::uint8_t> expected = {
        0x20, 0x20, 0x58, 0x54, 0, 0, 0, 1,              // header
        0x05, 0x0C, 0x5D, 0x7E, 0, 0, 0, 6,              // id FNV-1("a"), length
        0, 'H', 0, 'i', 0, 0,                            // big-endian text and its 0
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // no children
    };
    EXPECT_EQ(bytes, expected);
}

// Three texts give a balanced tree: the middle id at the root, smaller ids to its left.
TEST(DataWriters, TxTreeIsOrdered) {
    Testing::TxWriter writer;
    writer.AddHash(30, u"c").AddHash(10, u"a").AddHash(20, u"b");
    const auto bytes = writer.Build();
    auto word = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    EXPECT_EQ(word(8), 20u);
    const std::uint32_t left = word(8 + 8 + 4);
    const std::uint32_t right = word(8 + 8 + 4 + 4);
    EXPECT_EQ(word(left), 10u);
    EXPECT_EQ(word(right), 30u);
    EXPECT_EQ(Testing::TxWriter::Hash("A"), Testing::TxWriter::Hash("a"));
}

// Line lists end with "EOF" unless asked not to; table text ends lines with CR LF.
TEST(DataWriters, TextAssets) {
    EXPECT_EQ(Testing::LineListWriter().Line("A:b").Build(), (std::vector<std::uint8_t>{'A', ':', 'b', 0, 'E', 'O', 'F', 0}));
    EXPECT_EQ(Testing::LineListWriter().Line("x").Build(false), (std::vector<std::uint8_t>{'x', 0}));
    EXPECT_EQ(Testing::CsvWriter().Line("1,2").Line("3").Build(), (std::vector<std::uint8_t>{'1', ',', '2', '\r', '\n', '3', '\r', '\n'}));
    EXPECT_EQ(Testing::CsvWriter().Line("1").Line("2").Build(false), (std::vector<std::uint8_t>{'1', '\r', '\n', '2'}));
}

// The font header points at the sorted records, the kerning table and the 32-byte aligned texture,
// whose link reaches the palette element.
TEST(DataWriters, FontLayout) {
    Testing::FontWriter writer;
    writer.LargeRecords().Character('B').Character('A').Texture(0x02, 4, 2).Palette(16);
    const auto bytes = writer.Build();
    const Testing::FontLayout& layout = writer.Layout();
    auto be = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + i];
        return v;
    };
    EXPECT_EQ(be(4, 4), bytes.size());
    EXPECT_EQ(be(10, 2), 2u);
    EXPECT_EQ(be(12, 4), Testing::FontWriter::kLargeRecords);
    EXPECT_EQ(be(20, 4), 32u);
    EXPECT_EQ(layout.charTable, 32u);
    EXPECT_EQ(be(32, 2), std::uint32_t{'A'});
    EXPECT_EQ(be(48, 2), std::uint32_t{'B'});
    EXPECT_EQ(layout.kernTable, 64u);
    EXPECT_EQ(be(28, 4), layout.shape);
    EXPECT_EQ(layout.pixels % 32, 0u);
    EXPECT_EQ(layout.paletteEntries % 32, 0u);
    EXPECT_EQ(bytes[layout.shape], 0x02);
    EXPECT_EQ(layout.shape + be(layout.shape + 1, 3) + 16, layout.paletteEntries);
    EXPECT_EQ(be(layout.shape + 4, 2), 4u);
    EXPECT_EQ(be(layout.shape + 6, 2), 2u);
    EXPECT_EQ(layout.pixels, layout.shape + 16);
}

}  // namespace
