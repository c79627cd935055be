// The developer console and keyboard: editing keys, history, slide, output lines and error reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NGC/Font.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "memory_fixture.h"
#include "modules/CLI/CommandParser.h"
#include "modules/CLI/Console.h"

using Morwel::Modules::CLI::cCommandParser;
using Morwel::Modules::CLI::cConsole;
using Morwel::Modules::CLI::cKeyBoard;

namespace {

// The code comes first here because most of the tests press keys that have no character, while
// KeyData itself takes the character first. Key(0x08) therefore builds {0, 0x08, 0}.
KeyData Key(u32 code, u32 character = 0, u32 modifier = 0) { return KeyData{character, code, modifier}; }

std::vector<std::string> gCallbackText;
// The console takes its callback as a plain function, so the text has to go to a global; SetUp
// empties it to keep one test's text out of the next.
void Capture(const char* text) { gCallbackText.emplace_back(text); }

class ConsoleTest : public MemoryTest::FreshHeaps {
protected:
    // The heaps must stand before the managers, which are handed Global(), and the managers before
    // the console. The toggle at the end opens the console, so each test starts with one that
    // accepts keys.
    void SetUp() override {
        FreshHeaps::SetUp();
        KVS::ResetMessageSystem();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(&Global(), &Global());
        EngineMaterialManager::Init(&Global());
        gCallbackText.clear();
        console = new cConsole();
        console->Init();
        console->OnKey(Key(cConsole::kToggle));
    }
    // Undoes SetUp backwards: the console goes while the managers and heaps it was built on still
    // exist.
    void TearDown() override {
        delete console;
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::ResetForTests();
        KVS::ResetMessageSystem();
        FreshHeaps::TearDown();
    }
    // Sends each character as both key code and character, as the console inserts text only when
    // the code suits it too. Keep the text to plain ASCII: where char is signed, a higher byte
    // would widen to a huge code.
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            console->OnKey(Key(static_cast<u32>(*p), static_cast<u32>(*p)));
        }
    }
    // Copies the lines, oldest first. The last entry is the line still being written, so it is
    // empty right after a line end.
    std::vector<std::string> Output() const {
        std::vector<std::string> lines;
        for (s32 i = 0; i < console->m_pOutput->Count(); ++i) {
            lines.emplace_back(console->m_pOutput->Line(i));
        }
        return lines;
    }
    cConsole* console = nullptr;
};

TEST_F(ConsoleTest, HiddenConsoleIgnoresKeysAndSlidesInTenUpdates) {
    // SetUp left the console open, so this toggle closes it and the typed keys must leave the edit
    // line empty.
    console->OnKey(Key(cConsole::kToggle));
    Type("abc");
    EXPECT_STREQ(console->m_CurrentCommand, "");
    console->OnKey(Key(cConsole::kToggle));
    for (int i = 0; i < 9; ++i) {
        console->Update();
    }
    EXPECT_LT(console->m_ScreenFraction, 1.0f);
    console->Update();
    EXPECT_FLOAT_EQ(console->m_ScreenFraction, 1.0f);
    console->SetActiveFlag(false);
    for (int i = 0; i < 10; ++i) {
        console->Update();
    }
    EXPECT_FLOAT_EQ(console->m_ScreenFraction, 0.0f);
}

TEST_F(ConsoleTest, EditingKeys) {
    console->OnKey(Key(0x08));
    EXPECT_EQ(console->m_CursorPos, 0) << "backspace at the start does nothing";
    Type("acd");
    // Two steps left take the cursor from 3 to 1, between "a" and "cd"; inserting "b" there gives
    // "abcd" and moves the cursor to 2.
    console->OnKey(Key(0xCB));
    console->OnKey(Key(0xCB));
    Type("b");
    EXPECT_STREQ(console->m_CurrentCommand, "abcd") << "insertion in the middle shifts the rest right";
    EXPECT_EQ(console->m_CursorPos, 2);
    // With modifier 2 the key removes the "c" at position 2 and the cursor stays, so the following
    // backspace takes the "b" before it and leaves "ad".
    console->OnKey(Key(0xD3, 0, 2));
    EXPECT_STREQ(console->m_CurrentCommand, "abd") << "delete removes the character at the cursor";
    console->OnKey(Key(0x08));
    EXPECT_STREQ(console->m_CurrentCommand, "ad");
    console->OnKey(Key(0xCF));
    EXPECT_EQ(console->m_CursorPos, 2);
    console->OnKey(Key(0xCD));
    EXPECT_EQ(console->m_CursorPos, 2) << "the cursor stops at the end of the line";
    console->OnKey(Key(0xC7));
    EXPECT_EQ(console->m_CursorPos, 0);
    console->OnKey(Key(0xD3, 0, 1));
    EXPECT_STREQ(console->m_CurrentCommand, "") << "shift and delete empty the line";
    // Both keys carry a character, but neither code 0x100 nor code 0 may insert it.
    console->OnKey(Key(0x100, 'x'));
    console->OnKey(Key(0, 'x'));
    EXPECT_STREQ(console->m_CurrentCommand, "");

    for (int i = 0; i < 260; ++i) {
        console->OnKey(Key('z', 'z'));
    }
    EXPECT_EQ(std::string(console->m_CurrentCommand).size(), 253u) << "the 254th character is refused";
    console->OnKey(Key(0x0D));
    EXPECT_STREQ(console->m_CurrentCommand, "");
}

TEST_F(ConsoleTest, HistoryStopsAtItsOldestLine) {
    console->m_pHistory->AddLine("first");
    console->m_pHistory->AddLine("second");
    // Lines added straight to the history do not pass through the edit line, so the index is set
    // by hand to one past the newest; the first step back then lands on "second".
    console->m_HistoryIndex = console->m_pHistory->m_BufferEndIndex;
    console->OnKey(Key(0xC8));
    EXPECT_STREQ(console->m_CurrentCommand, "second");
    console->OnKey(Key(0xC8));
    // This press is already at the oldest line and must stay on "first" rather than wrap round.
    console->OnKey(Key(0xC8));
    EXPECT_STREQ(console->m_CurrentCommand, "first");
    EXPECT_EQ(console->m_CursorPos, 5);
    console->OnKey(Key(0xD0));
    EXPECT_STREQ(console->m_CurrentCommand, "second");
    console->OnKey(Key(0xD0));
    EXPECT_STREQ(console->m_CurrentCommand, "") << "past the newest line the edit line is empty";
}

TEST_F(ConsoleTest, CompletionKeysKeepTheirState) {
    Type("me");
    // The first press stores the typed text and starts at count 0. The second raises the count to
    // 1, and the press with modifier 1 turns the direction and brings it back to 0.
    console->OnKey(Key(0x09));
    EXPECT_EQ(console->m_AutoCompleteDir, cConsole::eAutoCompleteForward);
    EXPECT_EQ(console->m_AutoCompleteRepeatCount, 0);
    EXPECT_STREQ(console->m_AutoCompleteCommand, "me");
    console->OnKey(Key(0x09));
    EXPECT_EQ(console->m_AutoCompleteRepeatCount, 1);
    console->OnKey(Key(0x09, 0, 1));
    EXPECT_EQ(console->m_AutoCompleteRepeatCount, 0);
    EXPECT_EQ(console->m_AutoCompleteDir, cConsole::eAutoCompleteBackward);
    Type("x");
    EXPECT_EQ(console->m_AutoCompleteDir, cConsole::eAutoCompleteNone) << "another key ends the completion";
}

TEST_F(ConsoleTest, OutputLinesAndTheCallback) {
    console->m_OutputCallback = Capture;
    // Text without a line end leaves the line open, so "a" and "b\n" join into "ab", while the
    // callback gets each formatted piece separately.
    console->printf("a");
    console->printf("b\n");
    console->printf("%s", "c");
    EXPECT_EQ(Output(), (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(gCallbackText, (std::vector<std::string>{"a", "b\n", "c"}));
    // With true the call also ends the line: "d" completes "cd", a new empty line opens, and the
    // line end reaches the callback as a text of its own.
    console->AddOutput("d", true);
    EXPECT_EQ(Output(), (std::vector<std::string>{"ab", "cd", ""}));
    EXPECT_EQ(gCallbackText.back(), "\n");

    for (int i = 0; i < 70; ++i) {
        console->printf("line %d\n", i);
    }
    const std::vector<std::string> lines = Output();
    ASSERT_EQ(lines.size(), 63u);
    EXPECT_EQ(lines[61], "line 69");
    EXPECT_EQ(lines[0], "line 8");
    // A line holds 255 characters; the other 45 of the 300 are cut off rather than carried to a
    // new line.
    console->printf("%s", std::string(300, 'w').c_str());
    EXPECT_EQ(Output().back().size(), 255u);
}

TEST_F(ConsoleTest, PagingAndRender) {
    console->OnKey(Key(cConsole::kPageDown));
    EXPECT_EQ(console->m_PageNo, 0);
    console->OnKey(Key(cConsole::kPageUp));
    EXPECT_EQ(console->m_PageNo, 1);
    // With a font and a shown console the frame draws; a page before the oldest line steps back.
    console->m_pConsoleFont = new FONT();
    console->m_pConsoleFont->Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0);
    // Ten updates finish the slide, so Render has a fully shown console to draw.
    for (int i = 0; i < 10; ++i) {
        console->Update();
    }
    console->m_bTestAssert = true;
    console->Render(nullptr);
    EXPECT_FALSE(console->m_bTestAssert);
}

// The keyboard hands its keys over oldest first, at most 50 between two updates.
TEST_F(ConsoleTest, KeyboardDeliversBufferedKeys) {
    auto* keyboard = new cKeyBoard();
    // The letters repeat after 26. A line starting "abc" with 50 characters shows that the first
    // keys were kept and the last five refused.
    for (u32 i = 0; i < 55; ++i) {
        keyboard->AddKey(Key('a' + i % 26, 'a' + i % 26));
    }
    EXPECT_EQ(keyboard->m_CharCount, cKeyBoard::kMaxKeys);
    // The console is not handed the keyboard; its update still empties the buffer, so the keyboard
    // must exist before this call. Deleting it clears the singleton pointer.
    console->Update();
    EXPECT_EQ(std::string(console->m_CurrentCommand).substr(0, 3), "abc");
    EXPECT_EQ(std::string(console->m_CurrentCommand).size(), 50u);
    EXPECT_EQ(keyboard->m_CharCount, 0u);
    delete keyboard;
    EXPECT_EQ(cKeyBoard::GetSingletonPtr(), nullptr);
}

TEST_F(ConsoleTest, ErrorReportsReachTheConsole) {
    // AddRef and Release answer a constant 1, so releasing this allocator does not destroy it.
    struct LocalAllocator final : Zeph::Allocator::IAllocator {
        void* Alloc(u32 size, const Zeph::TagValuePair&) override { return ::operator new(size); }
        void Free(void* block, u32) override { ::operator delete(block); }
        s32 AddRef() override { return 1; }
        s32 Release() override { return 1; }
    };
    cCommandParser parser(nullptr);
    parser.InitRegistry(new LocalAllocator(), nullptr);
    // The format text given here comes back after "Command Format:", and the text given to
    // AddParam after "Parameter help:".
    CCLICommandRegInfo* dump = parser.AddCommand("Dump", 0, nullptr, "Dump <n>", true);
    parser.AddParam(dump, "n", eParamInteger, false, "how many");
    cCommandErrorHandlerConsole handler;
    // "dunp" matches no command. "dump x" finds "Dump" despite the case and fails one step later,
    // because "x" is not an integer; the reports quote the input as typed.
    parser.RunString("dunp", &handler);
    parser.RunString("dump x", &handler);
    EXPECT_EQ(Output(), (std::vector<std::string>{"Failed: Unrecognised Command: \"dunp\".",
                                                   "Use the Help command for more information",
                                                   "Failed: Bad Params: \"dump x\" for parameter", "Command Format:",
                                                   "Dump <n>", "Parameter name:n", "Parameter help:", "how many",
                                                   "Use the Help command for more information", ""}));
}

}  // namespace
