// The entity-file writer: header words, records, texts, slots and the fix-up table where the format puts them.
#include <gtest/gtest.h>

#include "testing/entity_file_writer.h"

namespace {

// Reads a big-endian word. The bytes are widened to unsigned first, so shifting a high byte by 24
// cannot overflow a signed int.
std::uint32_t At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 | std::uint32_t{bytes[offset + 2]} << 8 |
           bytes[offset + 3];
}

// Header and first records are checked at fixed offsets, later parts through the writer's layout,
// which is read after Build.
TEST(EntityFileWriter, LayoutOfAFile) {
    Testing::EntityFileWriter writer("HybridWorld");
    writer.Name("Box").Translation(0.0f, 2.0f, 0.0f).Reference("Lid").U32("Value", 7).Text("Msg", "go").Plugin("PluginRender", 1).U32("Colour", 5);
    const std::vector<std::uint8_t> bytes = writer.Build();
    const auto& layout = writer.GetLayout();
    EXPECT_EQ(At(bytes, 0), 0x66600001u);
    EXPECT_EQ(At(bytes, 4), 2u) << "the name and the text";
    EXPECT_EQ(At(bytes, 8), layout.fixupOffset);
    EXPECT_EQ(At(bytes, 12), 1u);
    EXPECT_EQ(At(bytes, 16), layout.referenceOffset);
    EXPECT_EQ(At(bytes, 20), 0u);
    EXPECT_EQ(At(bytes, 24), layout.nameOffset);
    EXPECT_EQ(At(bytes, 28), Testing::EntityFileWriter::Hash("HybridWorld"));
    // 0x3F800000 is 1.0f. The y translation at 84 lies 13 words further on, where 0x40000000 is
    // 2.0f.
    EXPECT_EQ(At(bytes, 32), 0x3F800000u);
    EXPECT_EQ(At(bytes, 84), 0x40000000u) << "translation y";
    // Two values, Value and Msg; the first follows as name hash, size in bytes and data.
    EXPECT_EQ(At(bytes, 96), 2u);
    EXPECT_EQ(At(bytes, 100), Testing::EntityFileWriter::Hash("Value"));
    EXPECT_EQ(At(bytes, 104), 4u);
    EXPECT_EQ(At(bytes, 108), 7u);
    EXPECT_EQ(At(bytes, layout.pluginCountOffset), 1u);
    EXPECT_EQ(At(bytes, layout.pluginCountOffset + 4), 1u);
    EXPECT_EQ(At(bytes, layout.pluginCountOffset + 8), Testing::EntityFileWriter::Hash("PluginRender"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[layout.nameOffset])), "Box");
    EXPECT_EQ(At(bytes, layout.referenceOffset), Testing::EntityFileWriter::Hash("Lid"));
    // The single reference takes 20 bytes, and the fix-up table starts right after it.
    EXPECT_EQ(layout.fixupOffset, layout.referenceOffset + 20);
    // A fix-up entry holds the position of an offset word: 24 is the header word checked above
    // against nameOffset.
    EXPECT_EQ(At(bytes, layout.fixupOffset), 24u);
    // Two steps lead to the text: the second entry locates a word, and that word holds the offset
    // of "go".
    const std::uint32_t textWord = At(bytes, layout.fixupOffset + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[At(bytes, textWord)])), "go");
    // Two 4-byte fix-up entries end the file.
    EXPECT_EQ(bytes.size(), layout.fixupOffset + 8);
}

}  // namespace
