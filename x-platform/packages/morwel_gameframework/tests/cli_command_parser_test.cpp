// The console command registry and the command parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "modules/CLI/CommandParser.h"

using Morwel::Modules::CLI::cCommandParser;

namespace {

// Registry storage that remembers every tag and counts the blocks still held.
class RecordingAllocator final : public Zeph::Allocator::IAllocator {
public:
    // An allocation without a name tag is recorded as an empty string, so tags keeps one entry for
    // each block in order of request.
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        const Zeph::TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        tags.push_back(name != nullptr ? name->GetString() : "");
        ++*live;
        return std::malloc(size);
    }
    void Free(void* block, u32) override {
        --*live;
        std::free(block);
    }
    // References are not counted, so a Release does not end the object and the tags stay readable.
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    std::vector<std::string> tags;
    // Points at a counter in the fixture and must be set before the first Alloc, which writes
    // through it unchecked.
    int* live = nullptr;
};

// What the callbacks saw, one entry per call.
struct Call {
    u32 context;
    std::vector<std::string> args;  // "i:5", "f:1.5", "b:1", "s:text"
};
// Global because the callbacks are plain functions with no object to write to; SetUp empties it so
// that tests do not see each other's calls.
std::vector<Call> gCalls;

// The prefix shows which type the parser delivered, not just the value. Floats come out with six
// decimals, so -1.5 reads "f:-1.500000". Identifiers and strings share the default branch.
std::string Describe(const CCLICallBackArg& arg) {
    switch (arg.m_Type) {
        case eParamInteger:
            return "i:" + std::to_string(arg.Integer());
        case eParamFloat:
            return "f:" + std::to_string(arg.Float());
        case eParamBool:
            return std::string("b:") + (arg.Bool() ? "1" : "0");
        default:
            return std::string("s:") + (arg.String() != nullptr ? arg.String() : "(null)");
    }
}

// Answers 7 so that a test can tell the callback's own result from the -1 of a line that ran
// nothing.
s32 Record(u32 context, s32 count, const CCLICallBackArg* args) {
    Call call{context, {}};
    for (s32 i = 0; i < count; ++i) {
        call.args.push_back(Describe(args[i]));
    }
    gCalls.push_back(call);
    return 7;
}

// For commands added with AddChildCommand2, whose callback also receives the command record. It
// lets Record make the entry, then puts the name in front of the arguments; 9 tells it apart from
// Record.
s32 RecordWithCommand(const CCLICommandRegInfo* command, u32 context, s32 count, const CCLICallBackArg* args) {
    Record(context, count, args);
    gCalls.back().args.insert(gCalls.back().args.begin(), std::string("cmd:") + command->GetName());
    return 9;
}

class ErrorLog final : public ICommandErrorHandler {
public:
    // The root record has no name and is written as "root". The text is the command line as the
    // parser reports it, so entries can be compared whole.
    void HandleCommandError(const char* command, const CCLICommandRegInfo* info) override {
        entries.push_back(std::string("command:") + command + ":" + (info && info->GetName() ? info->GetName() : "root"));
    }
    // A null parameter means that the fault belongs to none of them, as with one argument too
    // many, and is written as "none".
    void HandleParamError(const char* command, const CCLIParamRegInfo* param) override {
        entries.push_back(std::string("param:") + command + ":" + (param && param->m_pName ? param->m_pName : "none"));
    }
    std::vector<std::string> entries;
};

// Keeps the order of the sibling list, so the tests can check sorted and appended children with
// it.
std::vector<std::string> ChildNames(const CCLICommandRegInfo* command) {
    std::vector<std::string> names;
    for (const CCLICommandRegInfo* child = command->GetChildCommand(); child; child = child->GetNextCommand()) {
        names.push_back(child->GetName());
    }
    return names;
}

// Gives each test a parser with counted storage and developer commands enabled, and checks at the
// end that the registry has returned all its blocks.
class CommandParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        allocator = new RecordingAllocator();
        // Must come before InitRegistry, which may already allocate through the counter.
        allocator->live = &live;
        ASSERT_TRUE(parser.InitRegistry(allocator, nullptr));
        cCommandParser::s_bDeveloperCommands = true;
    }
    void TearDown() override {
        cCommandParser::s_bDeveloperCommands = savedDeveloper;
        // Destroyed by hand so that the block count can be checked while the fixture still exists.
        // The fixture will destroy its member again, so an empty parser without storage is built
        // in the same place first.
        parser.~cCommandParser();
        new (static_cast<void*>(&parser)) cCommandParser(nullptr);
        EXPECT_EQ(live, 0) << "every record goes back to the registry storage";
    }

    // Registers as an "always" command, so the result does not depend on the developer flag. For a
    // name already present it answers the existing record.
    CCLICommandRegInfo* Command(const char* name, CLICallbackFunc callback = Record, u32 context = 1) {
        return parser.AddCommand(name, context, callback, "help text", true);
    }

    // The flag is static and shared by all parsers. Its value is taken when the fixture is built,
    // before SetUp changes it, and put back in TearDown.
    bool savedDeveloper = cCommandParser::s_bDeveloperCommands;
    int live = 0;
    RecordingAllocator* allocator = nullptr;
    cCommandParser parser{nullptr};
    ErrorLog errors;
};

// Without registry storage nothing registers, nothing is found and every line runs nothing.
TEST(CommandParserWithoutStorage, EverythingIsInert) {
    cCommandParser parser(nullptr);
    ErrorLog errors;
    EXPECT_EQ(parser.AddCommand("Mem", 0, Record, nullptr, true), nullptr);
    EXPECT_EQ(parser.AddParam(nullptr, "x", eParamInteger, false, nullptr), nullptr);
    EXPECT_EQ(parser.FindCommand("Mem", false), nullptr);
    EXPECT_FALSE(parser.RemoveCommand("Mem"));
    // The line fails with -1 but reports no error, unlike an unknown name in a working registry.
    EXPECT_EQ(parser.RunString("mem.dump 1", &errors), -1);
    EXPECT_TRUE(errors.entries.empty());
    // RunFile does not follow RunString's -1 here: without storage it answers 1.
    EXPECT_EQ(parser.RunFile("any.txt", &errors), 1);
}

TEST_F(CommandParserTest, SortedRegistrationAndDuplicates) {
    CCLICommandRegInfo* b = Command("b");
    Command("A");
    Command("c");
    EXPECT_EQ(ChildNames(parser.m_pRootCommand), (std::vector<std::string>{"A", "b", "c"}));
    // The second call allocates no new sibling, so a caller cannot tell from a non-null answer
    // that its command is new.
    EXPECT_EQ(Command("B"), b) << "a name already present, in any case, returns the first record";
    EXPECT_EQ(ChildNames(parser.m_pRootCommand).size(), 3u);
    EXPECT_EQ(allocator->tags.front(), "CLI::CommandRegInfo");
}

// Developer commands (not "always") register only in builds that enable them.
TEST_F(CommandParserTest, DeveloperCommandsFollowTheBuild) {
    cCommandParser::s_bDeveloperCommands = false;
    EXPECT_EQ(parser.AddCommand("Secret", 0, Record, nullptr, false), nullptr);
    EXPECT_NE(parser.AddCommand("Public", 0, Record, nullptr, true), nullptr);
    cCommandParser::s_bDeveloperCommands = true;
    // The name refused above now registers, so the refusal left no record behind.
    EXPECT_NE(parser.AddCommand("Secret", 0, Record, nullptr, false), nullptr);
}

TEST_F(CommandParserTest, FindRemoveAndFullName) {
    CCLICommandRegInfo* mem = Command("Mem");
    CCLICommandRegInfo* dump = parser.AddChildCommand(mem, "Dump", 0, Record, nullptr, true);
    parser.AddChildCommand(dump, "Deep", 0, Record, nullptr, true);
    Command("Zed");
    // With true the text is a path from the root; with false it is a single name that may lie at
    // any depth, which is how "dump" is found below Mem.
    EXPECT_EQ(parser.FindCommand("mem.dump", true), dump);
    EXPECT_EQ(parser.FindCommand("MEM.DUMP", true), dump);
    EXPECT_EQ(parser.FindCommand("dump", false), dump);
    EXPECT_EQ(parser.FindCommand("mem", false), mem);
    // A path must resolve to its end: the part that was found, Mem, is not given as a partial
    // answer.
    EXPECT_EQ(parser.FindCommand("mem.nothing", true), nullptr);

    char name[256];
    // The answer is the length without the terminator: 3 + 1 + 4 = 8.
    EXPECT_EQ(dump->FormatFullName(name, sizeof name), 8);
    EXPECT_STREQ(name, "Mem.Dump");
    // Six bytes leave room for five characters and the terminator.
    char small[6];
    dump->FormatFullName(small, sizeof small);
    EXPECT_STREQ(small, "Mem.D") << "a short buffer gets the path cut, terminated";

    EXPECT_TRUE(parser.RemoveCommand("mem"));
    EXPECT_EQ(parser.FindCommand("dump", false), nullptr) << "the whole subtree goes";
    EXPECT_EQ(ChildNames(parser.m_pRootCommand), (std::vector<std::string>{"Zed"}));
    EXPECT_FALSE(parser.RemoveCommand("mem"));
}

TEST_F(CommandParserTest, EnumValuesNumberThemselves) {
    CCLICommandRegInfo* mode = Command("Mode");
    CCLIParamRegInfo* param = parser.AddParam(mode, "kind", eParamEnum, false, nullptr);
    parser.RegisterParamEnum(param, "low", false, 0);
    parser.RegisterParamEnum(param, "mid", false, 0);
    parser.RegisterParamEnum(param, "high", false, 0);
    // The flag says whether the number counts. Without it the value is the previous one plus 1,
    // starting from 0, so "eleven" becomes 11 after this 10 and the 0 passed with it is ignored.
    parser.RegisterParamEnum(param, "ten", true, 10);
    parser.RegisterParamEnum(param, "eleven", false, 0);
    std::vector<s32> values;
    // The cast is valid because the parameter was added as eParamEnum; other kinds are not known
    // to have a value list.
    for (auto* v = static_cast<CCLIEnumParamRegInfo*>(param)->m_pValuesHead; v; v = v->m_pNext) {
        values.push_back(v->m_Value);
    }
    EXPECT_EQ(values, (std::vector<s32>{0, 1, 2, 10, 11}));
    EXPECT_EQ(ChildNames(mode), (std::vector<std::string>{"low", "mid", "high", "ten", "eleven"}))
        << "value commands are appended in registration order";
    // This context marks a child as a value of its parent and not as a subcommand.
    EXPECT_EQ(mode->GetChildCommand()->m_Context, kCLIValueCommandContext);

    // The value is found without regard to case, and the callback receives its number, not its
    // name.
    EXPECT_EQ(parser.RunString("mode HIGH", &errors), 7);
    EXPECT_EQ(gCalls.back().args, (std::vector<std::string>{"i:2"}));
    EXPECT_EQ(parser.RunString("mode none", &errors), -1);
    EXPECT_EQ(errors.entries.back(), "param:mode none:kind");
}

TEST_F(CommandParserTest, ShortcutCopiesParametersAndChildren) {
    CCLICommandRegInfo* source = Command("Tools");
    parser.AddParam(source, "a", eParamInteger, false, "first");
    parser.AddParam(source, "b", eParamFloat, true, nullptr);
    parser.AddParam(source, "c", eParamString, true, nullptr);
    parser.AddChildCommand(source, "One", 0, Record, nullptr, true);
    parser.AddChildCommand(source, "Two", 0, Record, nullptr, true);
    CCLICommandRegInfo* holder = Command("Quick");
    CCLICommandRegInfo* copy = parser.AddShortcut(holder, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParentCommand(), holder);
    EXPECT_EQ(copy->GetNumParams(), 3);
    std::vector<std::string> params;
    for (const CCLIParamRegInfo* p = copy->GetParam(); p; p = p->m_pNextParam) {
        // Writes name, type number and a "?" for optional, so "b1?" is an optional float called b.
        // One comparison then covers order, type and flag.
        params.push_back(std::string(p->m_pName) + std::to_string(p->m_Type) + (p->m_bOptional ? "?" : ""));
    }
    EXPECT_EQ(params, (std::vector<std::string>{"a0", "b1?", "c4?"}));
    EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"One", "Two"}));
    // The children are records of their own, so the copy and its source each have a separate
    // subtree.
    EXPECT_NE(copy->GetChildCommand(), source->GetChildCommand());
    // Compares the pointers, not the letters: the name text must outlive both records.
    EXPECT_EQ(copy->GetName(), source->GetName()) << "the copy shares the name text";
    // Runs through the copy: 4 fills the required a, while the optional b and c are left out.
    EXPECT_EQ(parser.RunString("quick.tools 4", &errors), 7);
}

TEST_F(CommandParserTest, StaticValuesAreCutInPlace) {
    CCLICommandRegInfo* level = Command("Level");
    // An array and not a literal, because the call overwrites each bar with a terminator. The
    // empty piece between the two bars yields no command.
    char values[] = "low||high";
    CCLICommandRegInfo* last = parser.AddParamDefaultStaticValues(level, "which", values, true, true);
    // The answer is the command of the last value in the text, although the sorted children put
    // "high" first.
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetName(), "high");
    EXPECT_EQ(ChildNames(level), (std::vector<std::string>{"high", "low"}));
    // All 10 bytes are compared: 3 letters, 2 former bars, 4 letters and the final terminator.
    EXPECT_EQ(std::memcmp(values, "low\0\0high", 10), 0);
    char single[] = "only";
    EXPECT_STREQ(parser.AddParamDefaultStaticValues(level, "x", single, false, false)->GetName(), "only");
}

TEST_F(CommandParserTest, BoolParametersAddTrueAndFalse) {
    CCLICommandRegInfo* flag = Command("Flag");
    parser.AddParam(flag, "on", eParamBool, false, nullptr);
    // The two values are inserted in sorted order, unlike the appended values of an enum.
    EXPECT_EQ(ChildNames(flag), (std::vector<std::string>{"false", "true"}));
    EXPECT_EQ(parser.AddParam(flag, "bad", static_cast<ECLIParamType>(9), false, nullptr), nullptr);
    // The unknown kind 9 was refused before anything was linked to the command, so one parameter
    // remains.
    EXPECT_EQ(flag->GetNumParams(), 1);
}

// Argument conversion by parameter kind, one line per case: the line after the command name and what
// the callback receives ("" when the line is refused).
TEST_F(CommandParserTest, ArgumentConversion) {
    struct Case {
        ECLIParamType type;
        const char* text;
        const char* expected;  // null: refused
    };
    // Cases that are easy to break: 0xffffffff fills all 32 bits and arrives as -1; the hex prefix
    // needs a small x; "10" is no bool although it starts with 1. In quotes, a backslash keeps a
    // following quote or backslash, but backslash and n vanish together, giving "ab".
    const Case cases[] = {
        {eParamInteger, "0x1F", "i:31"},       {eParamInteger, "-12", "i:-12"},
        {eParamInteger, "0X1F", nullptr},      {eParamInteger, "1a", nullptr},
        {eParamInteger, "0xffffffff", "i:-1"}, {eParamInteger, "+7", "i:7"},
        {eParamInteger, "1-2", nullptr},       {eParamFloat, "-1.5", "f:-1.500000"},
        {eParamFloat, "1.2.3", nullptr},       {eParamBool, "TRUE", "b:1"},
        {eParamBool, "0", "b:0"},              {eParamBool, "10", nullptr},
        {eParamBool, "maybe", nullptr},        {eParamIdentifier, "abc_9", "s:abc_9"},
        {eParamIdentifier, "9abc", nullptr},   {eParamString, "\"two words\"", "s:two words"},
        {eParamString, "\"a\\nb\"", "s:ab"},   {eParamString, "\"q\\\"x\\\\\"", "s:q\"x\\"},
        {eParamString, "ab\"c", nullptr},      {eParamString, "\"open", nullptr},
        {eParamString, "\"x\"y", nullptr},     {eParamString, "plain", "s:plain"},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        errors.entries.clear();
        // Needed because adding an existing name returns the old record, which would collect one
        // more parameter with each case. On the first pass there is nothing to remove, which is
        // harmless.
        parser.RemoveCommand("Test");
        CCLICommandRegInfo* command = Command("Test");
        parser.AddParam(command, "value", c.type, false, nullptr);
        const std::string line = std::string("test ") + c.text;
        const s32 result = parser.RunString(line.c_str(), &errors);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, -1) << line;
            EXPECT_TRUE(gCalls.empty()) << line;
            // A refused argument is reported once, at the parameter, and not again at the levels
            // above.
            EXPECT_EQ(errors.entries.size(), 1u) << line;
        } else {
            EXPECT_EQ(result, 7) << line;
            ASSERT_EQ(gCalls.size(), 1u) << line;
            EXPECT_EQ(gCalls[0].args, std::vector<std::string>{c.expected}) << line;
        }
    }
    // A string longer than 255 characters is refused.
    parser.RemoveCommand("Test");
    parser.AddParam(Command("Test"), "value", eParamString, false, nullptr);
    EXPECT_EQ(parser.RunString(("test " + std::string(256, 'x')).c_str(), &errors), -1);
    // The limit applies to the argument alone: this line is 260 characters long with "test " in
    // front and still runs.
    EXPECT_EQ(parser.RunString(("test " + std::string(255, 'x')).c_str(), &errors), 7);
}

TEST_F(CommandParserTest, LinesAndFailures) {
    CCLICommandRegInfo* mem = Command("Mem");
    CCLICommandRegInfo* dump = parser.AddChildCommand(mem, "Dump", 3, Record, "Mem.Dump <address> [count]", true);
    parser.AddParam(dump, "address", eParamInteger, false, "where");
    parser.AddParam(dump, "count", eParamInteger, true, nullptr);
    parser.AddChildCommand2(mem, "Peek", 4, RecordWithCommand, nullptr, true);
    // Registered without a callback; it resolves like any other command, so running it gives -1
    // without an error entry.
    parser.AddChildCommand(mem, "Silent", 0, nullptr, nullptr, true);

    // Leading blanks and the text from # on are dropped, so the comment is not taken for a third
    // argument. 0x10 arrives as 16.
    EXPECT_EQ(parser.RunString("  mem.dump 0x10 2  # trailing comment", &errors), 7);
    EXPECT_EQ(gCalls.back().context, 3u);
    EXPECT_EQ(gCalls.back().args, (std::vector<std::string>{"i:16", "i:2"}));
    EXPECT_EQ(parser.RunString("MEM.DUMP 5", &errors), 7) << "a final optional argument may be left out";
    EXPECT_EQ(gCalls.back().args, (std::vector<std::string>{"i:5"}));
    EXPECT_EQ(parser.RunString("mem.peek", &errors), 9);
    EXPECT_EQ(gCalls.back().args, (std::vector<std::string>{"cmd:Peek"}));
    EXPECT_EQ(parser.RunString("mem.silent", &errors), -1) << "a command without a callback runs nothing";
    EXPECT_TRUE(errors.entries.empty());

    EXPECT_EQ(parser.RunString("# just a comment", &errors), -1);
    EXPECT_EQ(parser.RunString("    ", &errors), -1);
    EXPECT_EQ(parser.RunString("mem.", &errors), -1);
    EXPECT_TRUE(errors.entries.empty()) << "blank lines and a path ending in a dot report nothing";

    // A missing required argument is reported with the name of the parameter it should have
    // filled.
    EXPECT_EQ(parser.RunString("mem.dump", &errors), -1);
    EXPECT_EQ(errors.entries, (std::vector<std::string>{"param:mem.dump:address"}));
    errors.entries.clear();
    // Both parameters are already filled, so the surplus 3 has no parameter to name.
    EXPECT_EQ(parser.RunString("mem.dump 1 2 3", &errors), -1);
    EXPECT_EQ(errors.entries, (std::vector<std::string>{"param:mem.dump 1 2 3:none"}));
    errors.entries.clear();
    // Mem finds no child "nope" and reports it, then the root reports the same line again as the
    // failure passes up. A handler that counts errors sees two for one line.
    EXPECT_EQ(parser.RunString("mem.nope.x", &errors), -1);
    EXPECT_EQ(errors.entries, (std::vector<std::string>{"command:mem.nope.x:Mem", "command:mem.nope.x:root"}))
        << "a failure below reaches the handler once per level, innermost first";
    errors.entries.clear();
    EXPECT_EQ(parser.RunString("mem$", &errors), -1);
    EXPECT_EQ(errors.entries, (std::vector<std::string>{"command:mem$:root"}));
}

TEST_F(CommandParserTest, RunFileDataRunsEachLineOfItsOwnCopy) {
    CCLICommandRegInfo* add = Command("Add");
    parser.AddParam(add, "n", eParamInteger, false, nullptr);
    // Covers both line endings, a blank line that runs nothing, and a last line without a line
    // break, which still runs: four pieces, three calls.
    const char text[] = "add 1\r\n\r\nadd 2\nadd 3";
    // The exact size, so a parser that wrote a terminator after the last line would leave the
    // caller's buffer.
    std::vector<unsigned char> data(text, text + sizeof text - 1);  // no terminator, no spare byte
    const std::vector<unsigned char> before = data;
    EXPECT_TRUE(parser.RunFileData(data.data(), static_cast<u32>(data.size()), &errors));
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].args[0], "i:1");
    EXPECT_EQ(gCalls[2].args[0], "i:3");
    EXPECT_EQ(data, before) << "the caller's bytes are not changed";
    EXPECT_FALSE(parser.RunFileData(data.data(), 0, &errors));
}

// Completion of "m" among the sorted children Map, Mem and Mode.
TEST_F(CommandParserTest, CompletionCyclesThroughCandidates) {
    Command("Mode");
    CCLICommandRegInfo* mem = Command("Mem");
    Command("Map");
    Command("Other");
    parser.AddChildCommand(mem, "Dump", 0, Record, nullptr, true);
    parser.AddChildCommand(mem, "Drop", 0, Record, nullptr, true);

    // The repeat count wraps around the three matches in both directions: 3 comes back to Map and
    // -1 steps back to Mode. Other does not start with "m" and takes no part.
    const std::map<s32, std::string> expected = {{0, "Map"}, {1, "Mem"}, {2, "Mode"}, {3, "Map"}, {-1, "Mode"}};
    for (const auto& [repeat, name] : expected) {
        // Completion writes its result into this buffer, so each round starts again from "m";
        // otherwise the next one would complete the previous answer.
        char line[64] = "m";
        CAutoCompleteCallBack callback(line, sizeof line, repeat);
        EXPECT_NE(parser.ParseCommand(static_cast<s32>(std::strlen(line)), line, &callback), 0);
        EXPECT_STREQ(line, name.c_str()) << "repeat " << repeat;
    }
    // A dotted path completes below its resolved part.
    char line[64] = "mem.d";
    // Repeat 1 picks the second match. The resolved part "mem" is also rewritten, in its
    // registered spelling.
    CAutoCompleteCallBack second(line, sizeof line, 1);
    parser.ParseCommand(static_cast<s32>(std::strlen(line)), line, &second);
    EXPECT_STREQ(line, "Mem.Dump") << "Drop sorts before Dump";
    // An exact path takes its registered spelling.
    char exact[64] = "MEM.DUMP";
    CAutoCompleteCallBack third(exact, sizeof exact, 0);
    parser.ParseCommand(static_cast<s32>(std::strlen(exact)), exact, &third);
    EXPECT_STREQ(exact, "Mem.Dump");
    // Nothing starts with "q".
    char none[64] = "q";
    CAutoCompleteCallBack fourth(none, sizeof none, 0);
    // With no match the answer is 0 and the typed text stays as it was, so a caller can go on
    // editing the line.
    EXPECT_EQ(parser.ParseCommand(1, none, &fourth), 0);
    EXPECT_STREQ(none, "q");
}

}  // namespace
