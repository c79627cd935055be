// Labels and option rows on real string objects, with texts from a string table: the label syntax,
// arguments and their placeholders, and the option values' stepping and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/FEng/FEObject.h"
#include "Frontend/GameOptions.h"
#include "Frontend/GuiComponents.h"
#include "QuorvaneGameOptions.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "modules/FrontEnd/TxData.h"
#include "testing/tx_writer.h"

namespace {

// The null check is needed because a std::u16string cannot be built from null. A string without
// text therefore reads the same as one with an empty text.
std::u16string Text(const FEString* string) {
    const char16_t* text = string->string.GetString();
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// Three evaluators with distinct letters show which argument landed in which placeholder; they
// ignore their context.
char16_t* WriteA(void*, const ArrayRange<char16_t>& range) { return EvaluateWideArgument(u"A", range); }
char16_t* WriteB(void*, const ArrayRange<char16_t>& range) { return EvaluateWideArgument(u"B", range); }
char16_t* WriteC(void*, const ArrayRange<char16_t>& range) { return EvaluateWideArgument(u"C", range); }

class GuiLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pool comes first, since the FEString below is an FEng object; TearDown deletes the
        // string before it closes the pool.
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        Testing::TxWriter writer;
        // The text covers a used placeholder, a skipped argument (%2), a number beyond the three
        // arguments, an escaped percent sign and a letter after the percent sign. Rounds 2 and 3
        // get no entry, so that the fallback can be tested.
        writer.Add("Hello", u"Hello %1 and %3, %5 stays, 100%% sure, %x too")
            .Add("", u"empty key")
            .Add("QuadrelOptionRounds1", u"One round")
            .Add("QuadrelOptionRounds4", u"Four rounds");
        // Kept in a member so that the bytes last until TearDown resets g_TxData.
        table = writer.Build();
        Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "FrontEnd.tx");
        string = new FEString;
        // The holder only refers to the string; TearDown deletes it through the other pointer.
        holder.object = string;
    }
    void TearDown() override {
        delete string;
        Morwel::g_TxData.Reset();
        GuiComponentsDetail::ResetForTests();
        CloseFEngMemoryPool();
    }

    std::vector<std::uint8_t> table;
    FEString* string = nullptr;
    GUIString holder;
    // Placeholders count from 1: %1 takes element 0 and %3 takes element 2.
    const GUIArgumentEvaluator arguments[3] = {GUIArgumentEvaluator(&WriteA, nullptr),
                                               GUIArgumentEvaluator(&WriteB, nullptr),
                                               GUIArgumentEvaluator(&WriteC, nullptr)};
};

TEST_F(GuiLabelsTest, LabelSyntaxAndArguments) {
    SetFEStringLabel(string, "$Hello", arguments, 3);
    EXPECT_EQ(Text(string), u"Hello A and C, %5 stays, 100% sure, %x too");
    // The hash is taken without the $ and ignores case, so "hello" matches the label's "Hello".
    EXPECT_EQ(string->LabelHash, Morwel::TxData::GetLocalizedStringHash("hello"));
    EXPECT_EQ(string->Format & kGUITextLiteral, 0u);
    // The count sits in GuiComponentsDetail and not in the string, so the kept arguments are
    // shared state that the next two-argument call uses up.
    EXPECT_EQ(GuiComponentsDetail::labelArgumentCount, 3u) << "the four-argument form keeps them";

    // The two-argument form uses the kept arguments once, then forgets them.
    SetFEStringLabel(string, "$Hello");
    EXPECT_EQ(Text(string), u"Hello A and C, %5 stays, 100% sure, %x too");
    SetFEStringLabel(string, "$Hello");
    // With no arguments left the placeholders stay as written, while %% still becomes a single
    // percent sign.
    EXPECT_EQ(Text(string), u"Hello %1 and %3, %5 stays, 100% sure, %x too");

    SetFEStringLabel(string, "$");
    EXPECT_EQ(Text(string), u"empty key") << "a lone $ is the key with no name";
    // A doubled $ escapes it: the text begins with one $, is not looked up and counts as literal.
    SetFEStringLabel(string, "$$5 off");
    EXPECT_EQ(Text(string), u"$5 off");
    EXPECT_NE(string->Format & kGUITextLiteral, 0u);
    SetFEStringLabel(string, "$Unknown");
    EXPECT_EQ(Text(string), u"$Unknown");
    // Literal texts have their placeholders filled too, not just those from the table.
    SetFEStringLabel(string, "plain %2", arguments, 3);
    EXPECT_EQ(Text(string), u"plain B");
    SetFEStringLabel(string, nullptr);
    EXPECT_EQ(Text(string), u"plain B") << "a null label changes nothing";

    // Texts are cut to the setter's limit.
    const std::string longText(2000, 'x');
    SetFEStringLabel(string, longText.c_str());
    EXPECT_EQ(Text(string).size(), static_cast<size_t>(kMaxGUITextLength));
}

TEST_F(GuiLabelsTest, NewArgumentsRebuildTheText) {
    // With one argument only %1 is filled; %3 is beyond the count and stays.
    SetFEStringLabel(string, "$Hello", arguments, 1);
    EXPECT_EQ(Text(string), u"Hello A and %3, %5 stays, 100% sure, %x too");
    // The count is now 2, holding B and C, so %1 becomes B and %3 is still out of reach. The text
    // shown has no %1 left to replace, so it has to be built again from the label.
    SetFEStringArguments(string, arguments + 1, 3 - 1);
    EXPECT_EQ(Text(string), u"Hello B and %3, %5 stays, 100% sure, %x too");
}

TEST_F(GuiLabelsTest, FixedStringsKeepTheirText) {
    string->string = u"package text";
    // From here on each way of setting a text is tried in turn: a label, an option's value, all
    // its values and the null option.
    string->Format = kGUITextFixed;
    holder.SetStringId("$Hello");
    u32 value = 2;
    GameOptionU32 option(&value, 0, 3, MENU_OPTION_QUADRELROUNDS_VALUES);
    option.Apply(holder);
    int calls = 0;
    // The callback runs once for each value from 0 to 3 even though the string cannot show them.
    option.ApplyAll(holder, Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &calls));
    GameOptionNull().Apply(holder);
    EXPECT_EQ(Text(string), u"package text");
    EXPECT_EQ(calls, 4) << "every value is still offered";
}

TEST_F(GuiLabelsTest, OptionValuesStepAndShow) {
    struct Step {
        u32 minimum, maximum, start;
        u32 up, down;
    };
    // The rows cover the wrap from maximum to minimum, the wrap from minimum to maximum, a range
    // of one value and a range that does not start at 0. With u32 values, stepping down from 0
    // without the wrap would run to the largest number.
    const Step steps[] = {{0, 3, 3, 0, 2}, {0, 3, 0, 1, 3}, {2, 2, 2, 2, 2}, {1, 4, 2, 3, 1}};
    for (const Step& s : steps) {
        u32 value = s.start;
        GameOptionU32 option(&value, s.minimum, s.maximum);
        option.Increment();
        EXPECT_EQ(value, s.up) << s.minimum << ".." << s.maximum << " from " << s.start;
        // The option works through the pointer, so writing the variable is enough to put it back
        // to the start.
        value = s.start;
        option.Decrement();
        EXPECT_EQ(value, s.down) << s.minimum << ".." << s.maximum << " from " << s.start;
    }

    // With a table the bounds limit the position and the value follows it.
    u32 table[] = {10, 20, 30};
    u32 value = 10;
    // The bounds 0 to 2 are now places in the table and the last argument is the starting place.
    // Down from place 0 wraps to place 2 (30); two steps up go through 10 to 20.
    GameOptionU32 stepped(&value, 0, 2, nullptr, table, 0);
    stepped.Decrement();
    EXPECT_EQ(value, 30u);
    stepped.Increment();
    stepped.Increment();
    EXPECT_EQ(value, 20u);

    u32 rounds = 3;
    GameOptionU32 named(&rounds, 0, 3, MENU_OPTION_QUADRELROUNDS_VALUES);
    // Value 3 picks the fourth name, which the table holds as "Four rounds".
    named.Apply(holder);
    EXPECT_EQ(Text(string), u"Four rounds");
    rounds = 9;
    named.Apply(holder);
    EXPECT_EQ(Text(string), u"9") << "a value outside the names shows as a number";
    u32 plain = 0;
    GameOptionU32(&plain, 0, 5).Apply(holder);
    EXPECT_EQ(Text(string), u"0");
    // A number is set as a literal, not as a key to look up.
    EXPECT_NE(string->Format & kGUITextLiteral, 0u);

    std::vector<std::u16string> seen;
    // The callback gets a single context pointer, so the list and the string are bundled in one
    // struct.
    struct Seen {
        std::vector<std::u16string>* seen;
        FEString* string;
    } context{&seen, string};
    // The variable still holds 9, outside the names, yet the walk covers the option's own range
    // from minimum to maximum.
    named.ApplyAll(holder, Callback0<>([](void* c) {
                       auto* s = static_cast<Seen*>(c);
                       s->seen->push_back(Text(s->string));
                   },
                   &context));
    // Rounds 2 and 3 are not in the table, so their labels appear with the $.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"One round", u"$QuadrelOptionRounds2", u"$QuadrelOptionRounds3",
                                                 u"Four rounds"}));
    EXPECT_EQ(Text(string), u"Four rounds") << "left showing the maximum";

    // On a string that is not fixed, the null option blanks the text.
    GameOptionNull().Apply(holder);
    EXPECT_EQ(Text(string), u"");
}

TEST_F(GuiLabelsTest, RowsHoldACopyOfTheirOption) {
    u32 value = 1;
    GameOptionDynamic row;
    // A row without an option can still be stepped; the call has no effect on the value.
    row->Increment();
    // The option passed in is a temporary that ends with this statement, so the row needs its own
    // copy. The copy still points at the same variable, which goes from 1 to 2 and wraps to 0.
    row.Set(GameOptionU32(&value, 0, 2));
    row->Increment();
    row->Increment();
    EXPECT_EQ(value, 0u);
    GameOptionDynamic copy{GameOptionU32(&value, 0, 2)};
    // The value is 0 at this point, so one step down wraps to the maximum of 2.
    copy->Decrement();
    EXPECT_EQ(value, 2u);
}

}  // namespace
