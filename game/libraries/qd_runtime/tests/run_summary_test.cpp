#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
