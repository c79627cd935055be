#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_asset_harness.h"
#include "modules/FrontEnd/CSVReader.h"
#include "modules/FrontEnd/FMVDataManager.h"
#include "testing/csv_writer.h"

namespace {

using Morwel::CSVReader;
using Morwel::FMVDataManager;

std::vector<std::string> ReadAll(const CSVReader::CSV& csv, u32* endPosition = nullptr) {
    std::vector<std::string> lines;
    u32 position = 0;
    char line[CSVReader::kLineSize];
    while (CSVReader::ReadLine(csv, position, line)) lines.emplace_back(line);
    if (endPosition != nullptr) *endPosition = position;
    return lines;
}

class CsvTables : public ::testing::Test {
protected:
    CSVReader::CSV Get(const char* name) {
        CSVReader::CSV csv{};
        EXPECT_TRUE(reader.GetCSV(name, csv)) << name;
        return csv;
    }
    TestAssets::Registry registry;
    CSVReader reader;
};

// A table loaded through the registry reads line by line; the position ends at the table's size.
TEST_F(CsvTables, ReadsLinesWithFinalLineEnd) {
    const auto bytes = Testing::CsvWriter().Line("a,b,c").Line("").Line("1,2,3").Build();
    registry.Load(bytes, "hsm\\data\\singlePlayerScoreGrid.csv", "CSV");
    u32 end = 0;
    EXPECT_EQ(ReadAll(Get("singlePlayerScoreGrid.csv"), &end), (std::vector<std::string>{"a,b,c", "", "1,2,3"}));
    EXPECT_EQ(end, bytes.size());
}

struct LineCase {
    const char* label;
    std::string text;
    std::vector<std::string> lines;
};

// Lines without their line end are not returned; stray CR or LF behave as the console's reader did.
TEST_F(CsvTables, LineEndings) {
    const LineCase cases[] = {
        {"noFinalLineEnd", "one\r\ntwo", {"one"}},
        {"onlyLineEnd", "\r\n", {""}},
        {"empty", "", {}},
        {"loneLineFeedLosesLastCharacter", "abc\ndef\r\n", {"ab", "def"}},
        {"loneCarriageReturnSwallowsNextByte", "ab\rcd\r\n", {"ab", "d"}},
        {"loneCarriageReturnAtEnd", "ab\r", {"ab"}},
        {"embeddedZeroCutsLine", std::string("ab\0cd\r\nx\r\n", 10), {"ab", "x"}},
    };
    for (const LineCase& c : cases) {
        const CSVReader::CSV csv{reinterpret_cast<const u8*>(c.text.data()), static_cast<u32>(c.text.size()), "a\\t.csv"};
        u32 end = 0;
        EXPECT_EQ(ReadAll(csv, &end), c.lines) << c.label;
        EXPECT_LE(end, c.text.size()) << c.label;
    }
}

// A line longer than 511 characters is cut to 511 and the next line is still found.
TEST_F(CsvTables, LongLinesAreCut) {
    const std::string longLine(700, 'x');
    registry.Load(Testing::CsvWriter().Line(longLine).Line("next").Build(), "a\\long.csv", "CSV");
    const auto lines = ReadAll(Get("long.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(511, 'x'));
    EXPECT_EQ(lines[1], "next");
}

// Names match after the last backslash, exactly; same names from two folders give the first loaded.
TEST_F(CsvTables, LookupByFileName) {
    const u8* first = registry.Load(Testing::CsvWriter().Line("first").Build(), "one\\grid.csv", "CSV");
    registry.Load(Testing::CsvWriter().Line("second").Build(), "two\\grid.csv", "CSV");
    registry.Load(Testing::CsvWriter().Line("bare").Build(), "bare.csv", "CSV");
    EXPECT_EQ(ReadAll(Get("grid.csv")), std::vector<std::string>{"first"});
    CSVReader::CSV untouched{nullptr, 77, nullptr};
    EXPECT_FALSE(reader.GetCSV("GRID.CSV", untouched));
    EXPECT_FALSE(reader.GetCSV("bare.csv", untouched));
    EXPECT_FALSE(reader.GetCSV(nullptr, untouched));
    EXPECT_EQ(untouched.mSize, 77u);
    registry.Unload(first);
    EXPECT_EQ(ReadAll(Get("grid.csv")), std::vector<std::string>{"second"});
    int other = 0;
    reader.AssetUnLoad(&other);
    EXPECT_EQ(ReadAll(Get("grid.csv")), std::vector<std::string>{"second"});
}

class MovieBlocks : public ::testing::Test {
protected:
    std::vector<u8> Block(u8 fill) { return std::vector<u8>(64, fill); }
    TestAssets::Registry registry;
    FMVDataManager manager;
};

// Eight blocks are kept; a ninth is dropped until a slot frees, and then takes the freed slot.
TEST_F(MovieBlocks, EightSlots) {
    std::vector<const u8*> loaded;
    for (int i = 0; i < 9; ++i) {
        loaded.push_back(registry.Load(Block(u8(i)), "Movies\\clip" + std::to_string(i) + ".mem", "MEM"));
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(manager.m_Asset[i].m_pAsset, loaded[i]) << i;
        EXPECT_EQ(manager.m_Asset[i].m_AssetSize, 64u);
        EXPECT_EQ(std::string(manager.m_Asset[i].m_Name), "clip" + std::to_string(i) + ".mem");
    }
    registry.Unload(loaded[2]);
    EXPECT_EQ(manager.m_Asset[2].m_pAsset, nullptr);
    EXPECT_EQ(manager.m_Asset[2].m_AssetSize, 0u);
    EXPECT_STREQ(manager.m_Asset[2].m_Name, "");
    registry.Unload(loaded[8]);
    const u8* again = registry.Load(Block(9), "Movies\\clip9.mem", "MEM");
    EXPECT_EQ(manager.m_Asset[2].m_pAsset, again);
    EXPECT_STREQ(manager.m_Asset[2].m_Name, "clip9.mem");
}

// Names of up to 31 characters after a backslash are kept; longer names and names without a
// backslash are recorded without a name.
TEST_F(MovieBlocks, NameRules) {
    const std::string name31(27, 'n');  // + ".mem" = 31 characters
    registry.Load(Block(1), "Movies\\" + name31 + ".mem", "MEM");
    registry.Load(Block(2), "Movies\\" + name31 + "x.mem", "MEM");
    registry.Load(Block(3), "nobackslash.mem", "MEM");
    registry.Load(Block(4), "Movies\\" + std::string(300, 'z'), "MEM");
    EXPECT_EQ(std::string(manager.m_Asset[0].m_Name), name31 + ".mem");
    EXPECT_STREQ(manager.m_Asset[1].m_Name, "");
    EXPECT_STREQ(manager.m_Asset[2].m_Name, "");
    EXPECT_STREQ(manager.m_Asset[3].m_Name, "");
    EXPECT_NE(manager.m_Asset[3].m_pAsset, nullptr);
}

}  // namespace
