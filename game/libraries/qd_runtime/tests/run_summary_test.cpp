#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "report/ReportFacts.h"
#include "startup/RunSummary.h"

namespace {

// A folder name may hold a line break; the report file keeps one fact per line all the same.
TEST(RunSummary, AValueNeverBreaksItsLine) {
    Quorvane::RunSummary summary;
    summary.discFolder = "/tmp/a\nb\rc";
    summary.shellState = "eDPR";
    summary.problems = {"one", "two"};
    const std::string text = Quorvane::SummaryKeyValues(summary);
    EXPECT_EQ(text.rfind("disc=/tmp/a b c\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nproblems=2\nproblem.1=one\nproblem.2=two\n"), std::string::npos) << text;
}

// Every problem shares the one problems line, so the summary never grows past eight lines.
TEST(RunSummary, ProblemsShareOneLine) {
    Quorvane::RunSummary summary;
    summary.shellState = "eBOOTUP";
    summary.endedBy = "the frame budget of 300 passes";
    summary.problems = {"a save still pending at exit", "chapter \"Global\" failed to load", "3 pictures not exact"};
    const std::string text = Quorvane::SummaryLines(summary);
    EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NE(text.find("quorvane: summary: ended on the boot screens (shell state eBOOTUP), after the frame budget of 300 passes\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("quorvane: summary: problems: a save still pending at exit; chapter \"Global\" failed to load; 3 pictures "
                        "not exact\n"),
              std::string::npos)
        << text;
}

// The saves line says what was saved: the entry and its bytes, the last one's when there were several.
TEST(RunSummary, TheSavesLineNamesWhatWasSaved) {
    struct Case {
        uint32_t written;
        const char* line;
    };
    for (const Case& c : {Case{0, "the boot loaded TYV20; 0 saves written"}, Case{1, "the boot loaded TYV20; 1 save written (TYV20, 2048 bytes)"},
                          Case{3, "the boot loaded TYV20; 3 saves written (the last TYV20, 2048 bytes)"}}) {
        Quorvane::RunSummary summary;
        summary.bootSave = "loaded TYV20";
        summary.savesWritten = c.written;
        if (c.written > 0) {
            summary.lastSaved = "TYV20";
            summary.lastSavedBytes = 2048;
        }
        const std::string text = Quorvane::SummaryLines(summary);
        EXPECT_NE(text.find(std::string("quorvane: summary: saves: ") + c.line + "\n"), std::string::npos) << text;
        EXPECT_EQ(Quorvane::SummaryKeyValues(summary).find("last_saved=TYV20\nlast_saved_bytes=2048\n") != std::string::npos, c.written > 0);
    }
}

// A line's facts are printed where they stand and keyed under its group: the prose and the file come
// from one chain. A value keeps its line in the file; a key never holds the '=' that ends it.
TEST(ReportFacts, OneChainPrintsAndKeysEachFact) {
    Quorvane::ReportFacts report;
    report.Start("hub").Say("hub state ").Fact("state", "e_GAME_POD").Say(", selected pod ").Fact("pod", -1).Say(", facing ").Fact(
        "facing", -0.00001, 4);
    {
        Quorvane::ReportFacts::Line line = report.Start("saves");
        line.Say("saves: a save still pending at exit").Mark("pending");
        line.Say(", digest ").Hex("digest", 0xabcULL, 16);
    }
    report.Start("entities").Say("entities: ").Say("Odd=Type").Say(" created ").Fact("Odd=Type.created", 2u);
    report.Start("").Say("options: ").Fact("options", "-a\n-b");
    EXPECT_EQ(report.Text(),
              "quorvane: hub state e_GAME_POD, selected pod -1, facing 0.0000\n"
              "quorvane: saves: a save still pending at exit, digest 0000000000000abc\n"
              "quorvane: entities: Odd=Type created 2\n"
              "quorvane: options: -a\n-b\n");
    EXPECT_EQ(report.KeyValues(),
              "hub.state=e_GAME_POD\nhub.pod=-1\nhub.facing=0.0000\nsaves.pending=1\nsaves.digest=0000000000000abc\n"
              "entities.Odd_Type.created=2\noptions=-a -b\n");
}

// A zero is printed one way whatever its sign or how it was reached, so a key's value does not flip between
// "0.0000" and "-0.0000" from one run to the next over a rounding error.
TEST(ReportFacts, ANumberThatPrintsAsZeroHasNoSign) {
    const struct {
        double value;
        int decimals;
        const char* printed;
    } cases[] = {
        {-0.0, 4, "0.0000"},      {0.0, 4, "0.0000"},   {-0.00001, 4, "0.0000"}, {-0.00004, 4, "0.0000"},
        {-0.0004, 4, "-0.0004"},  {0.00004, 4, "0.0000"}, {-1.25, 2, "-1.25"},   {-0.4, 0, "0"},
        {-0.6, 0, "-1"},          {-1e-300, 4, "0.0000"}, {12.5, 1, "12.5"},     {-1e300, 0, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), 4, "nan"}, {-std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
    };
    for (const auto& c : cases) {
        Quorvane::ReportFacts report;
        report.Start("x").Fact("v", c.value, c.decimals);
        const std::string value = report.Value("x.v");
        if (c.printed == nullptr) {
            EXPECT_EQ(value.size(), 302u) << "a huge value prints whole";
            EXPECT_EQ(value.front(), '-');
        } else {
            EXPECT_EQ(value, c.printed) << c.value << " to " << c.decimals << " decimals";
        }
        EXPECT_EQ(report.Text(), "quorvane: " + value + "\n");
    }
}

}  // namespace
