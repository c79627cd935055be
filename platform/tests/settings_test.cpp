// Host settings read from the environment: values outside what the system can use are named, and the
// largest arenas still keep every console address apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console_memory.h"
#include "platform/os.h"
#include "platform/settings.h"
#include "testing/temp_dir.h"

using namespace Platform;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"QUORVANE_MEM1_MB", "QUORVANE_MEM2_MB", "QUORVANE_FRAMES", "QUORVANE_SCREENSHOTS",
                                 "QUORVANE_SCREENSHOT_PASSES"}) {
            unsetenv(name);
        }
        ReloadSettings();
    }
};

// Arena sizes the console addresses cannot hold fall back to the defaults (the program then stops on the
// problem), so the region mapped before the check never overlaps or wraps.
TEST_F(SettingsTest, ArenaSizesOutsideTheAddressMapGiveTheDefaults) {
    const struct {
        const char* mem1;
        const char* mem2;
        u32 expectMem1Mb;
        u32 expectMem2Mb;
        std::size_t problems;
    } cases[] = {
        {"256", "1792", 256, 1792, 0}, {"1", "52", 1, 52, 0},        {"257", "64", 24, 64, 1},
        {"24", "1793", 24, 64, 1},     {"0", "51", 24, 64, 2},       {"4096", "4294967295", 24, 64, 2},
        {"12MB", "64", 24, 64, 1},
    };
    for (const auto& c : cases) {
        setenv("QUORVANE_MEM1_MB", c.mem1, 1);
        setenv("QUORVANE_MEM2_MB", c.mem2, 1);
        u32 mem1 = 0;
        u32 mem2 = 0;
        ArenaSizes(mem1, mem2);
        EXPECT_EQ(mem1, c.expectMem1Mb << 20) << c.mem1;
        EXPECT_EQ(mem2, c.expectMem2Mb << 20) << c.mem2;
        EXPECT_EQ(SettingsProblems().size(), c.problems) << c.mem1 << " " << c.mem2;
    }
}

TEST_F(SettingsTest, FrameBudgetIsAWholeNumber) {
    setenv("QUORVANE_FRAMES", "4294967295", 1);
    ReloadSettings();
    EXPECT_EQ(Settings().frameBudget, 4294967295u);
    EXPECT_TRUE(SettingsProblems().empty());
    for (const char* bad : {"-5", "abc", "12 ", "+3", "4294967296"}) {
        setenv("QUORVANE_FRAMES", bad, 1);
        ReloadSettings();
        EXPECT_EQ(Settings().frameBudget, 0u) << bad;
        const std::vector<std::string> problems = SettingsProblems();
        ASSERT_EQ(problems.size(), 1u) << bad;
        EXPECT_EQ(problems[0], "QUORVANE_FRAMES=" + std::string(bad) + ": expected a whole number of passes, 0 or more");
    }
}

// A QUORVANE_ name that is no setting, in any letter case, and an empty value are named, one line
// each, with the closest known names when one is near.
TEST_F(SettingsTest, UnknownNamesAndEmptyValuesAreNamed) {
    const struct {
        const char* name;
        const char* value;
        const char* line;
    } cases[] = {
        {"QUORVANE_FRAME", "10", "QUORVANE_FRAME=10: unknown setting; did you mean QUORVANE_FRAMES?"},
        {"QUORVANE_MEM_MB", "32", "QUORVANE_MEM_MB=32: unknown setting; did you mean QUORVANE_MEM1_MB or QUORVANE_MEM2_MB?"},
        {"quorvane_frames", "5", "quorvane_frames=5: unknown setting; did you mean QUORVANE_FRAMES?"},
        {"QUORVANE_SPEED", "2", "QUORVANE_SPEED=2: unknown setting; quorvane --help lists the settings"},
        {"QUORVANE_FRAMES", "", "QUORVANE_FRAMES=: empty; give a whole number of passes, or unset it for the default (0, no limit)"},
        {"QUORVANE_DISC", "", "QUORVANE_DISC=: empty; give a folder, or unset it for the default (./disc)"},
    };
    for (const auto& c : cases) {
        setenv(c.name, c.value, 1);
        const std::vector<std::string> problems = SettingsProblems();
        unsetenv(c.name);
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_EQ(problems[0], c.line);
    }
    // Names that only look like settings are left to whoever owns them.
    setenv("XQUORVANE_FRAMES", "", 1);
    setenv("QUORVANE", "1", 1);
    EXPECT_TRUE(SettingsProblems().empty());
    unsetenv("XQUORVANE_FRAMES");
    unsetenv("QUORVANE");
}

TEST(SettingNames, SuggestionsAreAtMostTwoEditsAway) {
    const std::vector<std::string_view> known = {"nofmv", "nofade", "nohints", "game"};
    EXPECT_EQ(SuggestName("nofmw", known), "nofmv");
    EXPECT_EQ(SuggestName("NOHINT", known), "nohints");
    EXPECT_EQ(SuggestName("nofad", known), "nofade");
    EXPECT_EQ(SuggestName("nofa", known), "nofmv or nofade");  // two edits from each
    EXPECT_EQ(SuggestName("xyz", known), "");
    EXPECT_EQ(SuggestName("gmae", known), "game");
    EXPECT_EQ(SuggestName("anything", {}), "");
}

// In a process of its own with the largest arenas: blocks at the top of MEM1 and of MEM2 round-trip
// through their console addresses, which stay in their own ranges.
// Screenshots go to an existing writable folder, every N passes or at listed passes.
TEST_F(SettingsTest, ScreenshotFolderAndPasses) {
    EXPECT_EQ(Settings().screenshotFolder, "");
    EXPECT_EQ(Settings().screenshotEvery, 60u);
    Testing::TempDir dir;
    setenv("QUORVANE_SCREENSHOTS", dir.Path().c_str(), 1);
    setenv("QUORVANE_SCREENSHOT_PASSES", "300,30,120,30", 1);
    ReloadSettings();
    EXPECT_TRUE(SettingsProblems().empty());
    EXPECT_EQ(Settings().screenshotFolder, dir.Path().string());
    EXPECT_EQ(Settings().screenshotEvery, 0u);
    EXPECT_EQ(Settings().screenshotPassList, (std::vector<u32>{30, 120, 300}));
    setenv("QUORVANE_SCREENSHOT_PASSES", "7", 1);
    ReloadSettings();
    EXPECT_EQ(Settings().screenshotEvery, 7u);
    EXPECT_TRUE(Settings().screenshotPassList.empty());
    const struct {
        const char* name;
        std::string value;
        const char* expected;
    } bad[] = {
        {"QUORVANE_SCREENSHOTS", (dir.Path() / "missing").string(), "an existing folder the program can write"},
        {"QUORVANE_SCREENSHOTS", dir.Write("file", "x").string(), "an existing folder the program can write"},
        {"QUORVANE_SCREENSHOT_PASSES", "0", "a number of passes (1 or more) or a list of passes such as 30,120,300"},
        {"QUORVANE_SCREENSHOT_PASSES", "30,,60", "a number of passes (1 or more) or a list of passes such as 30,120,300"},
        {"QUORVANE_SCREENSHOT_PASSES", "30,x", "a number of passes (1 or more) or a list of passes such as 30,120,300"},
    };
    for (const auto& c : bad) {
        setenv("QUORVANE_SCREENSHOTS", dir.Path().c_str(), 1);
        setenv("QUORVANE_SCREENSHOT_PASSES", "60", 1);
        setenv(c.name, c.value.c_str(), 1);
        const std::vector<std::string> problems = SettingsProblems();
        ASSERT_EQ(problems.size(), 1u) << c.value;
        EXPECT_EQ(problems[0], std::string(c.name) + "=" + c.value + ": expected " + c.expected);
    }
}

TEST(SettingsDeathTest, LargestArenasKeepConsoleAddressesApart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QUORVANE_MEM1_MB", "256", 1);
    setenv("QUORVANE_MEM2_MB", "1792", 1);
    EXPECT_EXIT(
        {
            bool ok = Mem1Size() == (256u << 20) && Mem2Size() == (1792u << 20);
            void* mem1Top = OSAllocFromMEM1ArenaHi(32, 32);
            void* mem2Top = OSAllocFromMEM2ArenaHi(32, 32);
            const u32 mem1Address = ToConsoleAddress(mem1Top);
            const u32 mem2Address = ToConsoleAddress(mem2Top);
            ok = ok && mem1Address == 0x8FFFFFE0u && mem2Address == 0xFFFFFFE0u;
            ok = ok && FromConsoleAddress(mem1Address) == mem1Top && FromConsoleAddress(mem2Address) == mem2Top;
            ok = ok && FromConsoleAddress(0x90000000u) == Mem2Begin();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("QUORVANE_MEM1_MB");
    unsetenv("QUORVANE_MEM2_MB");
}

}  // namespace
