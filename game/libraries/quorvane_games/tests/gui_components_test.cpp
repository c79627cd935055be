// GUI services: the UI controller mask, text arguments and their bounds, the number formats with the
// front-end table's thousands separator, widget sounds, the per-controller callbacks, the pointer
// hand-over and the screens' choice adaptors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Wii/Pointer.h"
#include "input/InputManager.h"
#include "FEngModule/FEng/FEObject.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "cCustomGlyphSet.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "modules/FrontEnd/TxData.h"
#include "testing/font_writer.h"
#include "testing/tx_writer.h"

namespace {

// Loads a front-end string table for the life of the object.
class FrontEndTable {
public:
    // The bytes are kept in a member, so they stay valid while g_TxData is loaded from them: the
    // destructor's body resets the table before mData is freed.
    explicit FrontEndTable(Testing::TxWriter& writer) : mData(writer.Build()) {
        Morwel::g_TxData.OnLoad(mData.data(), static_cast<u32>(mData.size()), "FrontEnd.tx");
    }
    ~FrontEndTable() { Morwel::g_TxData.Reset(); }

private:
    std::vector<std::uint8_t> mData;
};

// Runs an evaluator on a range of the given room and returns what it wrote, taking the length from
// the end pointer it returns. With room 5, "truncated" comes back as "trunc".
template <typename Argument>
std::u16string Evaluate(char16_t* (*evaluate)(Argument, const ArrayRange<char16_t>&), Argument argument,
                        size_t room = 64) {
    // Four marker characters follow the range. An evaluator that runs past its end overwrites
    // them, and the check below notices without memory outside the string being touched.
    std::u16string out(room + 4, u'#');
    char16_t* end = evaluate(argument, ArrayRange<char16_t>{out.data(), out.data() + room});
    EXPECT_LE(end, out.data() + room);
    EXPECT_EQ(out.substr(room), u"####") << "nothing written past the range";
    return out.substr(0, static_cast<size_t>(end - out.data()));
}

std::u16string Number(s32 value, u32 digits, size_t room = 64) {
    // The evaluator takes a pointer, so the argument has to be a named local that lives through
    // the call.
    const NumberString number{value, digits};
    return Evaluate(&EvaluateNumberArgument, &number, room);
}

class GuiComponentsTest : public ::testing::Test {
protected:
    // Another fixture may leave sounds it played behind.
    void SetUp() override { gAudioInterface.ClearPlayed(); }
    // The tests write to globals such as the pinned controller, the primary controller index and
    // the list of played sounds, which outlive the fixture object.
    void TearDown() override {
        GuiComponentsDetail::ResetForTests();
        gAudioInterface.ClearPlayed();
        InputManager::ResetForTests();
    }
};

TEST_F(GuiComponentsTest, ControlMaskFollowsThePrimaryControllerUnlessPinned) {
    InputManager::SetPrimaryControllerIndex(2);
    // The mask has one bit per controller, 1 << index, so index 2 gives 4.
    EXPECT_EQ(GetGUIActiveControlMask(), 4u);
    InputManager::SetPrimaryControllerIndex(1);
    EXPECT_EQ(GetGUIActiveControlMask(), 2u) << "asked again each time";
    // A pinned controller wins over the primary one, which is still 1 here: the result is 1 << 3 =
    // 8, not 2.
    GuiComponentsDetail::activeController = 3;
    EXPECT_EQ(GetGUIActiveControlMask(), 8u);
    GuiComponentsDetail::activeController = 31;
    EXPECT_EQ(GetGUIActiveControlMask(), 0x80000000u);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the index needs a bound. 31 is
    // the last one with a bit, and anything above gives an empty mask.
    GuiComponentsDetail::activeController = 32;
    EXPECT_EQ(GetGUIActiveControlMask(), 0u);
    GuiComponentsDetail::activeController = 200;
    EXPECT_EQ(GetGUIActiveControlMask(), 0u);
}

TEST_F(GuiComponentsTest, NumbersWithTheTablesSeparator) {
    Testing::TxWriter writer;
    // The entry holds two characters, but the expected texts below contain commas only: just the
    // first character separates.
    writer.Add("ThousandsSeparator", u",.");
    const FrontEndTable table(writer);
    // The digits value is a minimum that counts neither sign nor separators: 5 with 4 digits gives
    // 0,005. Zero with a minimum of 0 has no digits at all and gives an empty text. The lowest s32
    // is written as a subtraction because 2147483648 does not fit an int, and its magnitude does
    // not fit an s32 either.
    const struct {
        s32 value;
        u32 digits;
        const char16_t* text;
    } cases[] = {
        {1234567, 0, u"1,234,567"}, {5, 3, u"005"},        {-1234, 0, u"-1,234"},
        {0, 0, u""},                {0, 1, u"0"},          {999, 0, u"999"},
        {5, 4, u"0,005"},           {-2147483647 - 1, 0, u"-2,147,483,648"},
        {7, 12, u"000,000,000,007"},  // the most digits there is room for
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Number(c.value, c.digits), c.text) << c.value << " " << c.digits;
    }
    // More digits than the buffer holds are cut to it, never written past it.
    EXPECT_EQ(Number(7, 40).size(), 15u);
    // The sign comes on top of the 12 digits and 3 separators, which makes 16.
    EXPECT_EQ(Number(-7, 40).size(), 16u);
    // A short output range takes what fits.
    EXPECT_EQ(Number(1234567, 0, 4), u"1,23");
}

TEST_F(GuiComponentsTest, NumbersWithoutASeparator) {
    // No string table is loaded in this test, so the separator lookup finds nothing.
    EXPECT_EQ(Number(1234567, 0), u"1234567");
    // Six digits would take seven places when grouped, as in 001,234. The place of the absent
    // comma is filled with another zero, which gives seven digits.
    EXPECT_EQ(Number(-1234, 6), u"-0001234") << "the minimum keeps room for the missing separator";
}

TEST_F(GuiComponentsTest, TextArguments) {
    Testing::TxWriter writer;
    writer.Add("Greeting", u"Hello").Add("Blank", u"");
    const FrontEndTable table(writer);
    // A leading $ marks a table key. When the key is missing or its text is empty, the label
    // itself is shown, $ included, so a gap in the table stays visible on screen.
    EXPECT_EQ(Evaluate(&EvaluateLabelArgument, "$Greeting"), u"Hello");
    EXPECT_EQ(Evaluate(&EvaluateLabelArgument, "$Missing"), u"$Missing");
    EXPECT_EQ(Evaluate(&EvaluateLabelArgument, "$Blank"), u"$Blank");
    EXPECT_EQ(Evaluate(&EvaluateLabelArgument, "Greeting"), u"Greeting") << "not a key";
    // Unlike the label evaluator, this lookup answers a miss with an empty text. It must not be
    // null, since a std::u16string cannot be built from a null pointer.
    EXPECT_EQ(std::u16string(GetLocalisedString("$Greeting")), u"Hello");
    EXPECT_EQ(std::u16string(GetLocalisedString("$$Greeting")), u"");
    EXPECT_EQ(std::u16string(GetLocalisedString("Greeting")), u"");

    // Each byte becomes one character of the same value, so this is Latin-1 and not UTF-8. Where
    // char is signed, 0xe9 is negative and has to be widened as unsigned, or it would turn into
    // 0xffe9.
    EXPECT_EQ(Evaluate(&EvaluateNonLocalisedArgument, "caf\xe9"), u"caf\u00e9");
    EXPECT_EQ(Evaluate(&EvaluateWideArgument, u"wide"), u"wide");
    EXPECT_EQ(Evaluate(&EvaluateNonLocalisedArgument, "truncated", 5), u"trunc");
    // An empty range is allowed and gives an empty text.
    EXPECT_EQ(Evaluate(&EvaluateWideArgument, u"truncated", 0), u"");

    // The fields are value, width and least digits: 42 becomes 0042, then two spaces fill it up to
    // 6.
    const S32String padded{42, 6, 4};
    EXPECT_EQ(Evaluate(&EvaluateS32Argument, &padded), u"  0042");
    // A width of 40 would overrun the buffer; 15 characters and the terminator are what 16 bytes
    // hold.
    const S32String wide{-5, 40, 0};
    EXPECT_EQ(Evaluate(&EvaluateS32Argument, &wide).size(), 15u) << "cut to its 16-byte buffer";
    // Copies stop at the range's end whatever length they are asked for.
    std::u16string out(8, u'#');
    // The requested length of 6 is more than the 3 places in the range, so the range decides.
    char16_t* end = CopyStringSafe("abcdef", 6, ArrayRange<char16_t>{out.data(), out.data() + 3});
    EXPECT_EQ(end, out.data() + 3);
    EXPECT_EQ(out, u"abc#####");
}

TEST_F(GuiComponentsTest, SoundMapPlaysTheFirstMatchingRow) {
    // Two rows share the value 2, so the test can tell the first match from the last.
    const GUISoundMapElement map[] = {{1, "accept"}, {2, "back"}, {2, "second"}};
    PlayGUISoundSample(2, map, map + 3);
    // A value without a row and an empty map (begin equal to end) both play nothing, which leaves
    // the single sound counted below.
    PlayGUISoundSample(9, map, map + 3);
    PlayGUISoundSample(1, map, map);
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 1u);
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "back");
}

// Stands in for a screen that listens to callbacks. Values are kept as text in order of arrival,
// so one comparison covers the values, their order and any surplus call.
struct Recorder {
    static void Bool(void* self, bool value) { static_cast<Recorder*>(self)->calls.push_back(value ? "in" : "out"); }
    static void Index(void* self, u32 value) { static_cast<Recorder*>(self)->calls.push_back(std::to_string(value)); }
    std::vector<std::string> calls;
};

TEST_F(GuiComponentsTest, SignInCallbackReportsAtOnceThenOncePerChange) {
    Recorder recorder;
    // Setting the callback reports the current state straight away, here signed out, so the
    // listener need not ask for it.
    SetGUIUserSignInStateCallback(1, Callback1<bool>(&Recorder::Bool, &recorder));
    SetGUIUserSignInState(1, true);
    SetGUIUserSignInState(1, true);
    SetGUIUserSignInState(1, false);
    // Controller 0 has no callback, and its change must not reach the one set for controller 1.
    SetGUIUserSignInState(0, true);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"out", "in", "out"}));
    // Index 7 has no slot. The state must not be stored, and setting a callback there must not
    // trigger the immediate report either.
    SetGUIUserSignInState(7, true);
    SetGUIUserSignInStateCallback(7, Callback1<bool>(&Recorder::Bool, &recorder));
    EXPECT_EQ(recorder.calls.size(), 3u) << "controllers past 3 are ignored";
}

TEST_F(GuiComponentsTest, ConnectionCallbacks) {
    Recorder first;
    Recorder second;
    Recorder connected;
    SetGUIControllerDisconnectedCallback(Callback1<u32>(&Recorder::Index, &first));
    // Connected in the order 2, 0, with 0 repeated, so that the report can be told apart from a
    // mere log of these calls.
    SetGUIControllerConnected(2, true);
    SetGUIControllerConnected(0, true);
    SetGUIControllerConnected(0, true);
    SetGUIControllerConnectedCallback(Callback1<u32>(&Recorder::Index, &connected));
    // The report runs by index, not by time of connection, and names controller 0 once.
    EXPECT_EQ(connected.calls, (std::vector<std::string>{"0", "2"})) << "told of every connected controller";
    // The callback being replaced hears of every connected controller first.
    SetGUIControllerDisconnectedCallback(Callback1<u32>(&Recorder::Index, &second));
    // Nothing has been disconnected yet, so these two entries come from the replacement alone. The
    // new callback is told nothing at that moment.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"0", "2"}));
    SetGUIControllerConnected(2, false);
    // Already disconnected, so the second call is no change and is not reported.
    SetGUIControllerConnected(2, false);
    EXPECT_EQ(second.calls, (std::vector<std::string>{"2"}));
    SetGUIControllerConnected(1, true);
    EXPECT_EQ(connected.calls.back(), "1");
}

TEST_F(GuiComponentsTest, PlayersAndCurrentScreenHook) {
    EXPECT_EQ(GetPlayerColour(1).colour.g, 191);
    EXPECT_EQ(GetPlayerColour(3).gradientBottom.r, 69);
    // Players are indexed from 0 but named from 1, so index 2 is Player 3.
    EXPECT_EQ(std::u16string(GetPlayerName(2)), u"Player 3");
    int flows = 0;
    // Without a callback the call does nothing; only the second call below is counted.
    FlowToGUIScreen();
    SetFlowToGUIScreenCallback(Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &flows));
    FlowToGUIScreen();
    EXPECT_EQ(flows, 1);
    EXPECT_FALSE(GetGUIIsErrorScreenMode()) << "no game-flow controller";
}

}  // namespace

namespace {

// A modal screen takes the pointers over and gives every saved state back.
TEST_F(GuiComponentsTest, PointerHandOverRestoresEverySavedState) {
    Wii::Pointer& pointer = Wii::gPointer;
    pointer.Init();
    cFeWiiPointer cursors[4];
    for (u32 c = 0; c < 4; ++c) {
        // The global pointer now refers to cursors that live on this test's stack, so they have to
        // stay in scope until the last use of the pointer, the closing Init included.
        pointer.mData[c].fengPointer = &cursors[c];
    }
    // Each controller gets a different state, so a restore that mixed up the slots or wrote one
    // state to all of them would fail.
    pointer.mData[0].active = true;
    pointer.mData[1].hidden = true;
    pointer.mData[2].bOverridePosition = true;
    pointer.mData[3].hidden = true;
    pointer.SetScreenRect(2, 10, 20, 30, 40);
    pointer.SetMode(WII_POINTER_HAND);
    pointer.SetText(1, "$Player2");
    // Copied after the set-up and before the hand-over, so this is the state that must come back.
    Wii::Pointer::Data before[4];
    for (u32 c = 0; c < 4; ++c) {
        before[c] = pointer.mData[c];
    }
    // Controller 3 is pinned because its pointer starts hidden and inactive: the hand-over has to
    // change both.
    GuiComponentsDetail::activeController = 3;

    BeginGUIPointerControl();
    EXPECT_TRUE(GuiComponentsDetail::pointerHandOver.pointerControlled);
    EXPECT_TRUE(pointer.mData[3].active);
    EXPECT_FALSE(pointer.mData[0].active) << "the UI controller's pointer alone";
    EXPECT_FALSE(pointer.mData[3].hidden);
    EXPECT_TRUE(cursors[3].IsVisible());
    EXPECT_EQ(pointer.mPointerMode, WII_POINTER_FINGER);
    // Controller 2 does not drive the UI here, yet its own rectangle is replaced as well, so the
    // restore has to cover every slot.
    EXPECT_EQ(pointer.mData[2].screenRect, (Wii::Pointer::ScreenRect{0, 0, 805, 455}));

    EndGUIPointerControl();
    EXPECT_FALSE(GuiComponentsDetail::pointerHandOver.pointerControlled);
    for (u32 c = 0; c < 4; ++c) {
        EXPECT_EQ(pointer.mData[c].active, before[c].active) << c;
        EXPECT_EQ(pointer.mData[c].hidden, before[c].hidden) << c;
        EXPECT_EQ(pointer.mData[c].bOverridePosition, before[c].bOverridePosition) << c;
        EXPECT_EQ(pointer.mData[c].screenRect, before[c].screenRect) << c;
        // Cursors 1 and 3 end up hidden, although 3 was made visible during the hand-over.
        EXPECT_EQ(cursors[c].IsVisible(), !before[c].hidden) << "shown again unless it was hidden";
    }
    EXPECT_EQ(pointer.mPointerMode, WII_POINTER_HAND);

    SetGUIPointerActive(false);
    // Controller 0 was active again after the restore, so switching off clears more than the UI
    // controller's pointer.
    EXPECT_EQ(pointer.SaveActiveState(), 0u);
    SetGUIPointerActive(true);
    // Bit 3 alone: switching on affects only the pinned controller and does not bring controller 0
    // back.
    EXPECT_EQ(pointer.SaveActiveState(), 8u);
    pointer.Init();
}

}  // namespace

namespace {

// The two enums number their values differently, MENU_ITEM2 being 3 and FLOW_HELP 6, so a choice
// passed on untranslated is easy to spot.
enum MenuChoice : s32 { MENU_BACK = 0, MENU_ITEM1 = 2, MENU_ITEM2 = 3 };
enum FlowChoice : s32 { FLOW_CONTINUE = 0, FLOW_HELP = 6, FLOW_MAX = 7 };

// Back and the first item both continue. A choice it does not know becomes FLOW_MAX, which matches
// none of the real flow choices.
GenericChoice ToFlowChoice(MenuChoice choice) {
    return choice == MENU_ITEM2 ? FLOW_HELP : choice == MENU_BACK || choice == MENU_ITEM1 ? FLOW_CONTINUE : FLOW_MAX;
}

TEST(ChoiceCallbackAdaptor, ScreenChoicesReachTheFlowThroughTheAdaptor) {
    std::vector<GenericChoice> answers;
    ChoiceCallbackAdaptor<MenuChoice> report;
    report.Report(MENU_ITEM1);  // no callback yet: nothing happens
    report.callback = Callback1<GenericChoice>(
        [](void* c, GenericChoice choice) { static_cast<std::vector<GenericChoice>*>(c)->push_back(choice); }, &answers);
    // With a callback but no adaptor, the menu's own number goes through unchanged, so the first
    // answer is 3.
    report.Report(MENU_ITEM2);
    report.adaptor = &ToFlowChoice;
    report.Report(MENU_ITEM2);
    report.Report(MENU_BACK);
    // The enum has a fixed underlying type, so 8 is a valid value to hold even though no
    // enumerator has it.
    report.Report(static_cast<MenuChoice>(8));
    EXPECT_EQ(answers, (std::vector<GenericChoice>{MENU_ITEM2, FLOW_HELP, FLOW_CONTINUE, FLOW_MAX}));
}

// Widths at the UI's text scale through the font found by name (the first loaded font when the name
// has none of its own); line counts of a string in its box; button icons from the custom glyphs.
TEST(GuiMeasuring, WidthsLineCountsAndIcons) {
    // Different advances for the space and the letter let the widths below show that each
    // character is measured by its own.
    Testing::FontCharSpec space;
    space.code = u' ';
    space.advancex = 4;
    Testing::FontCharSpec letter;
    letter.code = u'A';
    letter.advancex = 10;
    std::vector<u8> file = Testing::FontWriter().LargeRecords().LineHeight(20).Character(space).Character(letter).Build();
    // FEng objects are made further down, so the pool is opened before them and closed after the
    // last one is gone.
    InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
    Morwel::FontDataManager fonts;
    EXPECT_EQ(CalculateStringWidth(u"AA", "Body.fnt"), 0.0f) << "no font loaded";
    ASSERT_EQ(fonts.RegisterFontResource("f\\Body.ttf", file.data(), static_cast<u32>(file.size())), 0);
    // The font was registered as a .ttf and is asked for as .fnt. As the only font loaded, it is
    // found by its name or as the fallback.
    EXPECT_FLOAT_EQ(CalculateStringWidth(u"AA A", "Body.fnt"), 51.0f) << "(10 + 10 + 4 + 10) x 1.5";
    EXPECT_FLOAT_EQ(CalculateStringWidth(GUIStringId("AA"), "Body.fnt"), 30.0f) << "a literal label";

    {
        // The inner scope destroys the string object before the pool is closed.
        FEString text;
        ASSERT_TRUE(text.AllocateData(text.GetDataSize()));
        text.GetObjData()->Size = {1.0f, 1.0f, 1.0f};
        SetFEStringLabel(&text, "AA AA AA");
        EXPECT_EQ(CalculateFEStringLineCount(&text), 1u) << "no box width";
        FEngFontHandle pair{&fonts.m_FontInfo.m_Resource[0].m_TarnFont, nullptr};
        // The handle is the address of the local pair, stored as an integer.
        text.Handle = reinterpret_cast<std::uintptr_t>(&pair);
        text.Flags |= 0x10;
        text.MaxWidth = 40;
        // A word is 2 x 10 x 1.5 = 30 wide. Two words with the space between them need 30 + 6 + 30
        // = 66, so each word gets its own line.
        EXPECT_EQ(CalculateFEStringLineCount(&text), 3u) << "30 units a word in a box of 40";
        // At twice the size a word takes 60 in a box of 80. If only the box grew, two words (66)
        // would share a line and the count would drop to 2.
        text.GetObjData()->Size = {2.0f, 1.0f, 1.0f};
        EXPECT_EQ(CalculateFEStringLineCount(&text), 3u) << "box and letters grow together";
        // The pair was declared after the string and is destroyed first, so the handle is cleared
        // before it would dangle in the string's destructor.
        text.Handle = 0;
    }

    Morwel::RFW::cCustomGlyphSet& glyphs = Morwel::RFW::gCustomGlyphSet;
    glyphs.Reset();
    glyphs.m_GlyphCount = 1;
    // The fields are name, texture and material. The name is stored in narrow characters but
    // looked up by a wide string.
    glyphs.m_Glyph[0] = {"BUTTON_A", 77, 5};
    const FEngImageHandle icon = MakeGUIButtonIcon(u"BUTTON_A");
    EXPECT_EQ(icon.texture, 77);
    EXPECT_EQ(icon.material, 5);
    // An unknown name gives a zeroed handle, not the first glyph.
    const FEngImageHandle none = MakeGUIButtonIcon(u"BUTTON_B");
    EXPECT_EQ(none.texture, 0);
    EXPECT_EQ(none.material, 0);
    // The glyph set is a global, so the entry is taken out again for the tests that follow.
    glyphs.m_Glyph[0] = {};
    glyphs.m_GlyphCount = 0;
    CloseFEngMemoryPool();
}

}  // namespace
