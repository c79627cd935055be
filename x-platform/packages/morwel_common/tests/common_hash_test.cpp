#include <gtest/gtest.h>

#include "Common/ELFHASH.h"
#include "Common/KeyTables.h"
#include "Common/PlatformTraceCapture.h"

namespace {

struct HashCase {
    const char* text;
    char stop;
    u32 hash;
};

// The name hash of known texts, stop characters, case folding and signed bytes.
TEST(ElfHash, KnownValues) {
    static const char kSignedBytes[] = {0x61, static_cast<char>(0xE9), 0x62, 0};
    static const char kHighOnly[] = {static_cast<char>(0x80), 0};
    const HashCase cases[] = {
        {"abc", 0, 0x00006783},
        {"ABC", 0, 0x00006783},
        {"aBc", 0, 0x00006783},
        {"abc.def", '.', 0x00006783},
        {"abc", '.', 0x00006783},   // a stop character that does not occur hashes the whole text
        {".abc", '.', 0},           // a text that begins with the stop character
        {"abcdefgh", 0, 0x089ABAA8},
        {kSignedBytes, 0, 0x00005FF2},
        {kHighOnly, 0, 0x0FFFFF70},  // -128 sign-extends to 0xFFFFFF80; the top nibble folds into bits 4..7
        {"", 0, 0},
        {nullptr, 0, 0},
    };
    for (const HashCase& c : cases) {
        EXPECT_EQ(ELFHASH::BuildHash(c.text, c.stop), c.hash) << (c.text ? c.text : "(null)");
    }
    static_assert(ELFHASH::BuildHash("abc") == 0x6783);
}

// Long texts never set the top four bits.
TEST(ElfHash, TopNibbleStaysClear) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += static_cast<char>(i % 2 ? 0xFF : 'z');
        EXPECT_EQ(ELFHASH::BuildHash(text.c_str()) & 0xF0000000u, 0u);
    }
}

// Value lookup: first record wins; an empty table gives 0.
TEST(KeyValueTable, FirstMatchOrZero) {
    const sKeyValue records[] = {{5, 50}, {7, 70}, {5, 55}};
    cKeyValueTable table{3, records};
    EXPECT_EQ(table.GetValue(5), 50u);
    EXPECT_EQ(table.GetValue(7), 70u);
    EXPECT_EQ(table.GetValue(9), 0u);
    EXPECT_EQ(cKeyValueTable{}.GetValue(5), 0u);
}

// Text lookup by hash then case-insensitive text; a null text keeps its hash and is reported.
TEST(KeyStringTable, LookupsAndHashes) {
    sKeyString records[] = {
        {1, "Alpha", 0},
        {2, nullptr, 0x1234},
        {3, "beta", 0},
        {4, "ALPHA", 0},
    };
    cKeyStringTable table{4, records};
    Morwel::PlatformTraceCapture trace;
    table.BuildHashes();
    EXPECT_EQ(trace.Text(), "uh oh\n");
    EXPECT_EQ(records[0].mHash, ELFHASH::BuildHash("alpha"));
    EXPECT_EQ(records[1].mHash, 0x1234u);

    EXPECT_EQ(table.GetKey("alpha"), 1u);
    EXPECT_EQ(table.GetKey("BETA"), 3u);
    EXPECT_EQ(table.GetKey("gamma"), 0u);
    EXPECT_EQ(table.GetKey(nullptr), 0u);
    EXPECT_STREQ(table.GetpString(3), "beta");
    EXPECT_EQ(table.GetpString(2), nullptr);
    EXPECT_EQ(table.GetpString(99), nullptr);
    EXPECT_EQ(cKeyStringTable{}.GetpString(1), nullptr);
}

// Two records of equal hash: the one whose text matches is found.
TEST(KeyStringTable, EqualHashDifferentText) {
    sKeyString records[] = {{10, "first", 0}, {20, "second", 0}};
    cKeyStringTable table{2, records};
    table.BuildHashes();
    records[0].mHash = ELFHASH::BuildHash("second");  // force a collision
    EXPECT_EQ(table.GetKey("second"), 20u);
    EXPECT_EQ(table.GetKey("first"), 0u);
}

}  // namespace
