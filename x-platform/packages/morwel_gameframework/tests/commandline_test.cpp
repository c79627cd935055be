/*
 * Checks how program arguments become options, which may have a value, and plain items. The
 * arguments are first joined into one text, each followed by a blank, and that text is then split,
 * so quotes and blanks can act across argument borders. Most tests go through ParseArgs; one
 * writes the text itself and calls Parse without arguments. All of them share the single
 * CommandLine instance, so each parse has to replace the results of the one before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/commandline/CommandLine.h"

namespace {

using Morwel::Framework::CommandLine;

// Parses "program" followed by `args` into the one instance.
CommandLine& ParseArgs(std::vector<std::string> args) {
    // Parse skips the first argument as the program name; without this entry the first real
    // argument would be lost.
    args.insert(args.begin(), "program");
    // Static, so the strings behind the argument pointers outlive this call; the next call
    // replaces them.
    static std::vector<std::string> storage;
    storage = args;
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    CommandLine& line = CommandLine::GetSingleton();
    line.Parse(static_cast<int>(argv.size()), argv.data());
    return line;
}

// A null value means the option had no "=", while "" means that "=" was there with nothing after
// it.
struct Option {
    std::string name;
    const char* value;  // null: no value
};

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct SplitCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<Option> options;
    std::vector<std::string> items;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

// Words become options and items as the start-up readers expect them.
TEST_P(CommandLineSplit, SplitsOptionsValuesAndItems) {
    const SplitCase& c = GetParam();
    CommandLine& line = ParseArgs(c.args);
    // Stops the test on a wrong count, as the loop below would otherwise compare entries that this
    // parse did not fill.
    ASSERT_EQ(line.m_OptionCount, static_cast<int>(c.options.size()));
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        EXPECT_STREQ(line.m_Options[i], c.options[i].name.c_str()) << i;
        if (c.options[i].value == nullptr) {
            EXPECT_EQ(line.m_Values[i], nullptr) << i;
        } else {
            ASSERT_NE(line.m_Values[i], nullptr) << i;
            EXPECT_STREQ(line.m_Values[i], c.options[i].value) << i;
        }
    }
    ASSERT_EQ(line.m_ItemCount, static_cast<int>(c.items.size()));
    for (std::size_t i = 0; i < c.items.size(); ++i) EXPECT_STREQ(line.m_Items[i], c.items[i].c_str()) << i;
}

// In "unterminatedQuote" the joined text is -a="rest of text followed by a blank; with no closing
// quote the value runs to the end and keeps that blank. In "tabsAndNewlines" one argument yields
// two items, because the split sees only the joined text.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplit,
    ::testing::Values(
        SplitCase{"valueAndFlag", {"-game=Torrel", "-nohints"}, {{"game", "Torrel"}, {"nohints", nullptr}}, {}},
        SplitCase{"doubleQuotedValue", {"-a=\"x y\"", "z"}, {{"a", "x y"}}, {"z"}},
        SplitCase{"singleQuotedValue", {"-a='x \"y'"}, {{"a", "x \"y"}}, {}},
        SplitCase{"quotedItem", {"'one two'", "three"}, {}, {"one two", "three"}},
        SplitCase{"blankAfterEquals", {"-a=", "b"}, {{"a", ""}, }, {"b"}},
        SplitCase{"loneDashThenWord", {"-", "word"}, {{"", nullptr}}, {"word"}},
        SplitCase{"unterminatedQuote", {"-a=\"rest", "of", "text"}, {{"a", "rest of text "}}, {}},
        SplitCase{"tabsAndNewlines", {"x\ty", "-o\n"}, {{"o", nullptr}}, {"x", "y"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.label); });

// An option ending the text with "=" has an empty value; a "-" ending the text gives nothing.
TEST(CommandLine, TextEndingInEqualsOrDash) {
    CommandLine& line = CommandLine::GetSingleton();
    // The text is written directly because joining adds a blank after the last word, so ParseArgs
    // could not produce a text that ends in "=" or "-".
    std::snprintf(line.m_CommandLineString, sizeof line.m_CommandLineString, "-name=");
    line.Parse();
    ASSERT_EQ(line.m_OptionCount, 1);
    ASSERT_NE(line.m_Values[0], nullptr);
    EXPECT_STREQ(line.m_Values[0], "");

    std::snprintf(line.m_CommandLineString, sizeof line.m_CommandLineString, "item -");
    line.Parse();
    // Compare "loneDashThenWord", where a blank follows the dash and an option with an empty name
    // results.
    EXPECT_EQ(line.m_OptionCount, 0);
    EXPECT_EQ(line.m_ItemCount, 1);
}

// With no arguments, or only the program name, nothing is found.
TEST(CommandLine, NoArgumentsGiveNoOptions) {
    CommandLine& line = CommandLine::GetSingleton();
    // With a count of 0 the null array must not be read, and results left by an earlier test must
    // be cleared.
    line.Parse(0, nullptr);
    EXPECT_EQ(line.m_OptionCount, 0);
    EXPECT_EQ(line.m_ItemCount, 0);
    EXPECT_FALSE(line.FindOption("nofmv"));
    ParseArgs({});
    EXPECT_EQ(line.m_OptionCount, 0);
    EXPECT_STREQ(line.GetOriginalText(), "");
}

// Lookup ignores letter case, takes the first occurrence and compares whole names.
TEST(CommandLine, FindOptionMatchesWholeNamesInAnyCase) {
    CommandLine& line = ParseArgs({"-NoHints", "-game=First", "-GAME=Second", "-nohint"});
    EXPECT_TRUE(line.FindOption("nohints"));
    const char* value = "default";
    EXPECT_TRUE(line.FindOption("game", &value));
    EXPECT_STREQ(value, "First");
    // "nohin" begins two of the stored names, yet a prefix is no match.
    EXPECT_FALSE(line.FindOption("nohin"));
    EXPECT_FALSE(line.FindOption(nullptr));
    // A value-less option overwrites the caller's default with null.
    value = "default";
    EXPECT_TRUE(line.FindOption("NOHINTS", &value));
    EXPECT_EQ(value, nullptr);
    value = "default";
    // When the option is missing, the caller's default stays as it was, unlike the value-less case
    // above.
    EXPECT_FALSE(line.FindOption("fastcam", &value));
    EXPECT_STREQ(value, "default");
}

// Joining stops at the first argument that would cross 511 characters; the original text is kept.
TEST(CommandLine, ArgumentsBeyond511CharactersAreDropped) {
    const std::string a(300, 'a');
    const std::string b(209, 'b');  // 301 + 210 = 511: fits exactly
    CommandLine& line = ParseArgs({a, b, "-late"});
    EXPECT_EQ(line.m_ItemCount, 2);
    EXPECT_FALSE(line.FindOption("late"));
    EXPECT_EQ(std::string(line.GetOriginalText()), a + " " + b + " ");

    // Here 301 + 211 = 512 is one too many, so the second word is dropped. "-late" would still fit
    // after the first, but joining has stopped and it is lost too.
    ParseArgs({a, std::string(210, 'b'), "-late"});
    EXPECT_EQ(line.m_ItemCount, 1);
    EXPECT_FALSE(line.FindOption("late"));
    EXPECT_EQ(std::string(line.GetOriginalText()), a + " ");
}

// Options and items beyond the 32nd are consumed and dropped.
TEST(CommandLine, KeepsAtMost32OptionsAndItems) {
    std::vector<std::string> args;
    // The 40 options take 190 characters with their blanks, so the limit of 32 is what drops them,
    // not the 511 characters.
    for (int i = 0; i < 40; ++i) args.push_back("-o" + std::to_string(i));
    CommandLine& line = ParseArgs(args);
    EXPECT_EQ(line.m_OptionCount, 32);
    EXPECT_TRUE(line.FindOption("o31"));
    EXPECT_FALSE(line.FindOption("o32"));

    args.clear();
    for (int i = 0; i < 40; ++i) args.push_back("w" + std::to_string(i));
    // Options and items are limited separately, and parsing goes on past a full item list, so this
    // last option is still found.
    args.push_back("-after");
    ParseArgs(args);
    EXPECT_EQ(line.m_ItemCount, 32);
    EXPECT_STREQ(line.m_Items[31], "w31");
    EXPECT_TRUE(line.FindOption("after"));
}

}  // namespace
