// The set-up screens on the real UI manager: rows stepping their bound fields through the package's
// D-pad and accept answers, and each game's screen opened by the real settings flow over its working
// copy, with the rows it shows for the players and controllers, and what play and back leave in the
// game's record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/Flows/GameSettingsFlow.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameOptions.h"
#include "front_end_fixture.h"

namespace {

// The presses are identified by hashed message names, and On hands these values to the holder, so
// a row is stepped by message and not by calling the screen directly.
const u32 kPadRight = FEHash("PAD_RIGHT");
const u32 kPadLeft = FEHash("PAD_LEFT");

// Fields the test rows are bound to.
struct Fields {
    u32 plain = 0;     // 0..1, no labels
    u32 rounds = 0;    // 0..3, the four-board rounds labels
    bool flag = false;
    u32 single = 2;    // 2..2
};
// The rows keep pointers into this object, so it has to outlive each screen. SetUp restores it by
// assignment, which leaves the field addresses unchanged.
Fields gFields;

// A screen with four test rows.
class TestRowsSetup : public cFeGameSetup {
public:
    explicit TestRowsSetup(FEPackage* package)
        : cFeGameSetup(package, 4, PackageIdentifier<cFeGenericTitle>("QUADREL_Header.fng"),
                       PackageIdentifier<cFeGenericMessageBackCard>("BackCard_QUADREL.fng")) {
        // Row numbers count from 0 while the menu items count Play as 0, so row r sits on item r +
        // 1 throughout these tests. With no label table the value is shown as a plain number.
        SetRow(0, "$Plain", GameOptionU32(&gFields.plain, 0, 1));
        // This form takes a label table in place of a range. Its four entries give the values 0 to
        // 3, and the value is the index of the label shown.
        SetRow(1, "$QuadrelOptionRounds", &gFields.rounds, MENU_OPTION_QUADRELROUNDS_VALUES);
        SetRow(2, "$Flag", &gFields.flag);
        // Minimum and maximum are equal, so a step in either direction has to land on 2 again.
        SetRow(3, "$Single", GameOptionU32(&gFields.single, 2, 2));
    }
};

// A screen that fills one row and leaves the others to the placeholder.
class OneRowSetup : public cFeGameSetup {
public:
    // Null names are passed for the title and the back card, so the constructor has to cope with a
    // screen that supplies neither.
    explicit OneRowSetup(FEPackage* package)
        : cFeGameSetup(package, 1, PackageIdentifier<cFeGenericTitle>(nullptr),
                       PackageIdentifier<cFeGenericMessageBackCard>(nullptr)) {
        SetRow(0, "$QuadrelOptionRounds", &gFields.rounds, MENU_OPTION_QUADRELROUNDS_VALUES);
    }
};

// Receives the screen's callbacks. The functions are static and take the object first, the shape
// MakeCallback binds together with a pointer, and the order of the entries is the order of the
// calls.
struct Recorded {
    static void Choice(Recorded* self, GameSetupChoice choice) { self->choices.push_back(choice); }
    static void Row(Recorded* self, u32 row) { self->rows.push_back(row); }
    std::vector<s32> choices;
    std::vector<u32> rows;
};

class SetupScreenTest : public FrontEndTest {
protected:
    // The base fixture is set up first because the package is added to what it prepares.
    // Everything after that is global state that an earlier test may have stepped or filed, so
    // each piece is put back to its defaults here.
    void SetUp() override {
        FrontEndTest::SetUp();
        // The package is registered under the flow's own package name, so a screen made by Open
        // and one opened by the flow are built on the same layout.
        AddPackage(GameSettingsFlow::kPackage, Continuing(Testing::ScreenPackageWriter::GameSetup("GameSettings")));
        gFields = Fields();
        gAudioInterface.ClearPlayed();
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
    }
    void TearDown() override {
        // The screen goes first: its rows are bound to fields of the flow's working copy, which is
        // replaced below, and the base fixture is taken down last.
        holder.Clear();
        gQuorvaneProfileManager.Reset();
        ResetGameOptionsForTests();
        gGameSettingsFlow = GameSettingsFlow();
        FrontEndTest::TearDown();
    }

    // Players on controllers 0..; with `shared` the second plays on the first one's remote.
    static void SignIn(u32 players, bool shared = false) {
        // Starting from an empty manager lets one test sign in twice with different counts, as the
        // single-player limit test does.
        gQuorvaneProfileManager.Reset();
        for (u32 i = 0; i < players; ++i) {
            gQuorvaneProfileManager.AddPlayer(i);
            // Only the second player is redirected: with two players and `shared`, players 0 and 1
            // both end up on controller 0. Without it, player i gets controller i.
            gQuorvaneProfileManager.AssignPlayerToController(i, shared && i == 1 ? 0 : i);
        }
    }

    template <typename T>
    T* Open() {
        // Puts a screen on the holder without the settings flow, so the test binds its own fields
        // and callbacks.
        return holder.SetPackage(PackageIdentifier<T>(GameSettingsFlow::kPackage));
    }
    // Gives null when the holder shows nothing or a package of another type. On and Accept use the
    // result unchecked, so a set-up screen must be open before either is called.
    cFeGameSetup* Screen() const { return dynamic_cast<cFeGameSetup*>(holder.m_Package); }

    // Makes the item current (0 is Play, 1 to 4 the rows; 7 none) and presses the package message.
    void On(u32 item, u32 press) {
        // Item 7 passes a null button, which is how a test gets the state with no row current. Any
        // smaller number is looked up in the identifier table.
        FEPackage* package = Screen()->GetPackage();
        package->SetCurrentButton(item < 7 ? FindGUIObject(package, FE_Instance, GENERICMENUITEM_IDENTIFIERS[item]) : nullptr,
                                  false, false);
        // The message goes straight to the holder, so the button's own answer in the package plays
        // no part. That is the difference from Accept.
        Press(holder, press);
    }
    // The remote's A on the item: the button answers as the package defines.
    void Accept(u32 item) {
        FEPackage* package = Screen()->GetPackage();
        FEObject* button = FindGUIObject(package, FE_Instance, GENERICMENUITEM_IDENTIFIERS[item]);
        package->SetCurrentButton(button, false, false);
        // The press is sent to the button object and the package turns it into its own message.
        // For Play this leads to the play choice, which On with the continue press does not
        // produce.
        Screen()->SendMessageTo(FEMSG_ButtonPressed, button);
    }

    // Row r's label and value as shown (text and shadow must agree).
    static std::u16string Label(cFeGameSetup* screen, u32 row) {
        // The option is dereferenced at once, so the row must be one the screen has: GetOption
        // gives null for row 4.
        const cFeMenuItemOptionMed& item = *screen->GetOption(row);
        EXPECT_EQ(Text(item.m_Text.mText), Text(item.m_Text.mShadow));
        return Text(item.m_Text.mText);
    }
    static std::u16string Value(cFeGameSetup* screen, u32 row) {
        const cFeMenuItemOptionMed& item = *screen->GetOption(row);
        // A mismatch fails the test but does not stop it, and the main text is still returned for
        // the caller's own comparison.
        EXPECT_EQ(Text(item.m_Option.mText), Text(item.m_Option.mShadow));
        return Text(item.m_Option.mText);
    }
    // The items of the screen shown, Play first.
    static u32 ShownItems(const cFeGameSetup* screen) {
        u32 count = 0;
        for (const u32 id : GENERICMENUITEM_IDENTIFIERS) {
            const FEObject* item = FindGUIObject(screen->GetPackage(), FE_Instance, id);
            // An item counts when the package has it and the lowest bit of its flags, the hidden
            // bit, is clear. A screen with all four rows filled gives 5, and one with a single row
            // gives 2.
            count += item != nullptr && (item->Flags & 1u) == 0 ? 1 : 0;
        }
        return count;
    }

    GUIScreen holder{2};
    // Callbacks are bound to this member's address, so it lives in the fixture. Googletest builds
    // a new fixture for each test, so both lists start empty.
    Recorded recorded;
};

// [Rows]

TEST_F(SetupScreenTest, RowsStepTheirFieldsWrappingAtBothEnds) {
    TestRowsSetup* screen = Open<TestRowsSetup>();
    ASSERT_NE(screen, nullptr);
    // This reports the row number, counted from 0, after a step on that row.
    screen->m_OptionChangedCallback = MakeCallback(&Recorded::Row, &recorded);
    EXPECT_EQ(ShownItems(screen), 5u);
    EXPECT_EQ(Text(screen->m_Play.mText.mText), LabelText("$GameSetupChoicePlay"));
    EXPECT_EQ(Value(screen, 0), u"0") << "a number without labels";
    EXPECT_EQ(Value(screen, 1), LabelText("$QuadrelOptionRounds1"));
    EXPECT_EQ(Value(screen, 2), LabelText("$OptionNo"));

    // One press and the complete state expected after it. All four fields are listed so that a
    // step which also disturbs another row's field is caught.
    struct Step {
        u32 item;
        u32 press;  // 0: the remote's A on the item
        u32 plain, rounds;
        bool flag;
        u32 single;
        std::u16string shown;  // the stepped row's value
    };
    // The steps build on each other, so their order matters: the third takes rounds from 0 back to
    // 3, and the fourth needs that 3 to show the forward wrap to 0.
    const Step steps[] = {
        {1, kPadRight, 1, 0, false, 2, u"1"},
        {1, kPadRight, 0, 0, false, 2, u"0"},                                    // the maximum wraps to the minimum
        {2, kPadLeft, 0, 3, false, 2, LabelText("$QuadrelOptionRounds4")},      // the minimum wraps to the maximum
        {2, 0, 0, 0, false, 2, LabelText("$QuadrelOptionRounds1")},             // A on a row steps it forward
        {3, kPadRight, 0, 0, true, 2, LabelText("$OptionYes")},
        {3, kPadLeft, 0, 0, false, 2, LabelText("$OptionNo")},                  // both steps toggle
        {3, 0, 0, 0, true, 2, LabelText("$OptionYes")},
        {4, kPadRight, 0, 0, true, 2, u"2"},                                    // a range of one value
        {4, kPadLeft, 0, 0, true, 2, u"2"},
    };
    for (const Step& step : steps) {
        gAudioInterface.ClearPlayed();  // the record keeps the last 16: counted from empty
        const u32 sounds = 0;
        if (step.press == 0) {
            Accept(step.item);
        } else {
            On(step.item, step.press);
        }
        EXPECT_EQ(gFields.plain, step.plain) << step.item;
        EXPECT_EQ(gFields.rounds, step.rounds) << step.item;
        EXPECT_EQ(gFields.flag, step.flag) << step.item;
        EXPECT_EQ(gFields.single, step.single) << step.item;
        // The item number counts Play, so item 1 shows the value of row 0.
        EXPECT_EQ(Value(screen, step.item - 1), step.shown) << step.item;
        // Exactly one sound is expected for each step, including those on the single-value row,
        // where the field does not change.
        EXPECT_EQ(gAudioInterface.GetPlayedCount(), sounds + 1) << step.item;
        EXPECT_STREQ(gAudioInterface.GetPlayed(gAudioInterface.GetPlayedCount() - 1), "selection_move_left_right");
    }
    // These are the items of the table less one. Row 3 appears twice although its value stayed at
    // 2, so the callback reports the step and not a change of value.
    EXPECT_EQ(recorded.rows, (std::vector<u32>{0, 0, 1, 1, 2, 2, 2, 3, 3}));
}

// Accept on Play and a step with no row current only report "no row"; play comes from "PLAY" alone, and
// back still reports back after values were stepped.
TEST_F(SetupScreenTest, PlayAndNoRowChangeNothingAndBackReportsBack) {
    TestRowsSetup* screen = Open<TestRowsSetup>();
    ASSERT_NE(screen, nullptr);
    screen->SetCallback(MakeCallback(&Recorded::Choice, &recorded));
    screen->m_OptionChangedCallback = MakeCallback(&Recorded::Row, &recorded);
    // Play is made current but the continue message is sent directly, so it is handled as a row
    // step with no row to act on and not as the play choice.
    On(0, kPressContinue);
    On(0, kPadRight);
    On(7, kPadLeft);
    // The rows are 0 to 3, so 4, one past the last, stands for no row. The callback still runs
    // once for each of the three presses.
    EXPECT_EQ(recorded.rows, (std::vector<u32>{4, 4, 4}));
    EXPECT_TRUE(recorded.choices.empty());
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 0u) << "no step, no sound";
    EXPECT_EQ(gFields.plain, 0u);
    EXPECT_EQ(gFields.rounds, 0u);
    EXPECT_FALSE(gFields.flag);

    Accept(0);  // Play's own answer
    // Item 2 is the rounds row, which goes from 0 to 1 between the two choices. Nothing but the
    // recorder listens to the play choice here, so the screen is still open to be stepped and
    // backed out of.
    On(2, kPadRight);
    Press(holder, kPressBack);
    EXPECT_EQ(recorded.choices, (std::vector<s32>{GAMESETUPCHOICE_PLAY, GAMESETUPCHOICE_BACK}));
    EXPECT_EQ(gFields.rounds, 1u) << "the screen restores nothing";
}

TEST_F(SetupScreenTest, UnfilledRowsAreEmptyAndHiddenAndOutOfRangeValuesShowAsNumbers) {
    // Set before the screen is opened, because the row's first text is made from the field's value
    // at that time.
    gFields.rounds = 9;
    OneRowSetup* screen = Open<OneRowSetup>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ShownItems(screen), 2u);
    EXPECT_EQ(Value(screen, 0), u"9") << "a value past the labels is never an index";
    EXPECT_EQ(Value(screen, 1), u"");
    // Four rows exist whether or not they are filled, so the first index without an option is 4
    // and not 1.
    EXPECT_EQ(screen->GetOption(4), nullptr);
    // The table's last value is 3. From 9 a step right neither wraps nor clamps but gives 10, so
    // the wrap applies at the maximum itself and not to everything above it.
    On(1, kPadRight);
    EXPECT_EQ(gFields.rounds, 10u) << "rows do not clamp";
    EXPECT_EQ(Value(screen, 0), u"10");
}

// [Per-game screens through the settings flow]

struct ScreenCase {
    // Used as the test's name suffix, so each case needs its own name, made of letters, digits or
    // underscores.
    const char* name;
    QuorvaneGame game;
    EGameModeChoice mode;
    u32 players;
    bool shared;
    // Runs parallel to `values`: entry i of both describes row i, so the two lists must have the
    // same length.
    std::vector<const char*> labels;  // the rows shown, in order
    std::vector<const char*> values;  // their values from the records' defaults
};

// The parameter is mixed in through WithParamInterface because the fixture already derives from
// the googletest base class, and TestWithParam would bring in a second one.
class GameScreensTest : public SetupScreenTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(GameScreensTest, RowsFollowTheGameModeAndPlayers) {
    const ScreenCase& c = GetParam();
    // Players must be signed in before the flow begins, since the screen picked and its rows
    // depend on how many there are and which controllers they hold.
    SignIn(c.players, c.shared);
    gGameSettingsFlow.Begin(holder, Callback0<>(), Callback0<>(), c.game, c.mode);
    cFeGameSetup* screen = Screen();
    ASSERT_NE(screen, nullptr);
    // The extra one is Play, which is on the screen in each case and has no entry in the lists.
    EXPECT_EQ(ShownItems(screen), c.labels.size() + 1);
    for (u32 row = 0; row < c.labels.size(); ++row) {
        EXPECT_EQ(Label(screen, row), LabelText(c.labels[row])) << "row " << row;
        EXPECT_EQ(Value(screen, row), LabelText(c.values[row])) << "row " << row;
    }
    // Rows past the listed ones must have an empty label, so a screen that hides a row but leaves
    // text in it fails here too.
    for (u32 row = static_cast<u32>(c.labels.size()); row < cFeGameSetup::kRows; ++row) {
        EXPECT_EQ(Label(screen, row), u"") << "row " << row;
    }
}

// The cases come in pairs around a threshold. Quadrel's AI row shows with two players in original
// mode but not with four, and in classic mode with one but not with two. Glimsy's arbitration and
// Vimbo's multiplayer rows need the second player on a second controller, so the shared cases lack
// them.
INSTANTIATE_TEST_SUITE_P(
    , GameScreensTest,
    ::testing::Values(
        ScreenCase{"QuadrelOriginalFour", eQUADREL, EGAMEMODECHOICE_ORIGINAL, 4, false, {"$QuadrelOptionRounds"}, {"$QuadrelOptionRounds1"}},
        ScreenCase{"QuadrelOriginalTwo", eQUADREL, EGAMEMODECHOICE_ORIGINAL, 2, false,
                   {"$QuadrelOptionRounds", "$QuadrelOptionAiDifficulty"}, {"$QuadrelOptionRounds1", "$QuadrelOptionAiDifficultyEasy"}},
        ScreenCase{"QuadrelClassicTwo", eQUADREL, EGAMEMODECHOICE_MODE3, 2, false, {"$QuadrelOptionRounds"}, {"$QuadrelOptionRounds1"}},
        ScreenCase{"QuadrelClassicOne", eQUADREL, EGAMEMODECHOICE_MODE3, 1, false,
                   {"$QuadrelOptionRounds", "$QuadrelOptionAiDifficulty"}, {"$QuadrelOptionRounds1", "$QuadrelOptionAiDifficultyEasy"}},
        ScreenCase{"QuadrelAdvancedFour", eQUADREL, EGAMEMODECHOICE_ADVANCED, 4, false,
                   {"$QuadrelOptionGameEnd", "$QuadrelOptionPowerSquares"}, {"$QuadrelOptionGameEnd2", "$OptionYes"}},
        ScreenCase{"QuadrelAdvancedThree", eQUADREL, EGAMEMODECHOICE_ADVANCED, 3, false,
                   {"$QuadrelOptionGameEnd", "$QuadrelOptionAiDifficulty", "$QuadrelOptionPowerSquares"},
                   {"$QuadrelOptionGameEnd2", "$QuadrelOptionAiDifficultyEasy", "$OptionYes"}},
        ScreenCase{"TorrelOriginalOne", eTORREL, EGAMEMODECHOICE_ORIGINAL, 1, false,
                   {"$TorrelOptionGameEnd", "$TorrelOptionBlockMove"}, {"$TorrelOptionGameEndUnlimited", "$OptionNo"}},
        ScreenCase{"TorrelOriginalTwo", eTORREL, EGAMEMODECHOICE_ORIGINAL, 2, false,
                   {"$TorrelOptionRounds", "$TorrelOptionBlockMove"}, {"$TorrelOptionRounds1", "$OptionNo"}},
        ScreenCase{"TorrelAdvancedOne", eTORREL, EGAMEMODECHOICE_ADVANCED, 1, false,
                   {"$TorrelOptionGameEnd", "$TorrelOptionBlockMove"}, {"$TorrelOptionAdvancedGameEnd2", "$OptionNo"}},
        ScreenCase{"TorrelAdvancedTwo", eTORREL, EGAMEMODECHOICE_ADVANCED, 2, false,
                   {"$TorrelOptionRounds", "$TorrelOptionBlockMove"}, {"$TorrelOptionRounds1", "$OptionNo"}},
        ScreenCase{"GlimsyOne", eGLIMSY, EGAMEMODECHOICE_ORIGINAL, 1, false, {"$GlimsyOptionGameEnd"}, {"$GlimsyOptionGameEnd2"}},
        ScreenCase{"GlimsyTwoOnOneRemote", eGLIMSY, EGAMEMODECHOICE_ORIGINAL, 2, true, {"$GlimsyOptionGameEnd"},
                   {"$GlimsyOptionGameEnd2"}},
        ScreenCase{"GlimsyTwo", eGLIMSY, EGAMEMODECHOICE_ORIGINAL, 2, false,
                   {"$GlimsyOptionGameEnd", "$GlimsyOptionArbitration"}, {"$GlimsyOptionGameEnd2", "$OptionYes"}},
        ScreenCase{"GlimsyAdvancedTwoOnOneRemote", eGLIMSY, EGAMEMODECHOICE_ADVANCED, 2, true,
                   {"$GlimsyOptionGameEnd", "$GlimsyOptionSoundsLikeCard"}, {"$GlimsyOptionGameEnd2", "$OptionYes"}},
        ScreenCase{"GlimsyAdvancedTwo", eGLIMSY, EGAMEMODECHOICE_ADVANCED, 2, false,
                   {"$GlimsyOptionGameEnd", "$GlimsyOptionSoundsLikeCard", "$GlimsyOptionArbitration"},
                   {"$GlimsyOptionGameEnd2", "$OptionYes", "$OptionYes"}},
        ScreenCase{"SurjoOne", eSURJO, EGAMEMODECHOICE_ORIGINAL, 1, false, {"$SurjoOptionGameEnd"}, {"$SurjoOptionGameEnd1"}},
        ScreenCase{"SurjoAdvancedTwo", eSURJO, EGAMEMODECHOICE_ADVANCED, 2, false, {"$SurjoOptionGameEnd"}, {"$SurjoOptionGameEnd1"}},
        ScreenCase{"VimboOriginalShared", eVIMBO, EGAMEMODECHOICE_ORIGINAL, 2, true,
                   {"$VimboOptionActionMode", "$VimboOptionMusicGenre"}, {"$VimboOptionActionModeMashUp", "$VimboOptionMusicRandom"}},
        ScreenCase{"VimboOriginalTwo", eVIMBO, EGAMEMODECHOICE_ORIGINAL, 2, false,
                   {"$VimboOptionActionMode", "$VimboOptionMultiplayer", "$VimboOptionMusicGenre"},
                   {"$VimboOptionActionModeMashUp", "$VimboOptionMultiplayerPassing", "$VimboOptionMusicRandom"}},
        ScreenCase{"VimboAdvancedOne", eVIMBO, EGAMEMODECHOICE_ADVANCED, 1, false,
                   {"$VimboOptionActionMode", "$VimboOptionExtraLife", "$VimboOptionMusicGenre"},
                   {"$VimboOptionActionModeMashUp", "$OptionNo", "$VimboOptionMusicRandom"}},
        ScreenCase{"VimboAdvancedTwo", eVIMBO, EGAMEMODECHOICE_ADVANCED, 2, false,
                   {"$VimboOptionActionMode", "$VimboOptionExtraLife", "$VimboOptionMultiplayer", "$VimboOptionMusicGenre"},
                   {"$VimboOptionActionModeMashUp", "$OptionNo", "$VimboOptionMultiplayerPassing", "$VimboOptionMusicRandom"}}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// Play files the stepped working copy into the game's record; back leaves the record as it was.
TEST_F(SetupScreenTest, PlayFilesTheSteppedValuesAndBackLeavesTheRecord) {
    SignIn(2);
    int continued = 0;
    int cancelled = 0;
    // The lambda captures nothing, so it converts to a plain function pointer. The counter reaches
    // it through the void pointer and must stay alive as long as the flow may call back.
    const Callback0<> onContinue([](void* c) { ++*static_cast<int*>(c); }, &continued);
    const Callback0<> onCancel([](void* c) { ++*static_cast<int*>(c); }, &cancelled);

    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eTORREL, EGAMEMODECHOICE_ORIGINAL);
    // The cast checks which screen class the flow chose, as the package name is the same for every
    // game here.
    ASSERT_NE(dynamic_cast<cFeTorrelSetup*>(Screen()), nullptr);
    On(1, kPadLeft);  // rounds 0 -> 3
    On(2, kPadRight);  // block move on
    // The step is visible in the flow's working copy at once. The checks after back show that it
    // went no further.
    EXPECT_EQ(gGameSettingsFlow.m_TorrelOptions.optionRoundOriginal, 3u);
    Press(holder, kPressBack);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(gTorrelOptionsOriginal.optionRoundOriginal, 0u);
    EXPECT_FALSE(gTorrelOptionsOriginal.bMoveBlockRuleOriginal);
    // The game's current options are a separate object from the record of each mode, and back must
    // leave both alone.
    EXPECT_EQ(gTorrelOptions.optionRoundOriginal, 0u);

    // The first visit left the working copy at 3 rounds. Beginning again has to reload it from the
    // record, so the row shows the first label and the same left press wraps 0 to 3 once more.
    gGameSettingsFlow.Begin(holder, onContinue, onCancel, eTORREL, EGAMEMODECHOICE_ORIGINAL);
    EXPECT_EQ(Value(Screen(), 0), LabelText("$TorrelOptionRounds1")) << "the working copy was read again";
    On(1, kPadLeft);
    On(2, kPadRight);
    Accept(0);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(gTorrelOptionsOriginal.optionRoundOriginal, 3u);
    EXPECT_TRUE(gTorrelOptionsOriginal.bMoveBlockRuleOriginal);
    // Play writes the working copy to two places: the record of the chosen mode and the current
    // options.
    EXPECT_EQ(gTorrelOptions.optionRoundOriginal, 3u);
    EXPECT_FALSE(gTorrelOptionsRemix.bMoveBlockRuleOriginal) << "the other modes' record is untouched";
}

// One listed player has no "no limit" entry: a stored 6 starts at the first entry, in the working copy
// only, until play.
TEST_F(SetupScreenTest, TheTweezersScreenResetsALimitPastTheSinglePlayerTable) {
    SignIn(1);
    // Stored before the flow begins, since beginning is what copies the record into the working
    // copy.
    gSurjoOptionsOriginal.optionTimeAndScoreLimit = 6;
    gGameSettingsFlow.Begin(holder, Callback0<>(), Callback0<>(), eSURJO, EGAMEMODECHOICE_ORIGINAL);
    ASSERT_NE(dynamic_cast<cFeSurjoSetup*>(Screen()), nullptr);
    EXPECT_EQ(Value(Screen(), 0), LabelText("$SurjoOptionGameEnd1"));
    EXPECT_EQ(gGameSettingsFlow.m_SurjoOptions.optionTimeAndScoreLimit, 0u);
    // The reset left the value at 0, so a step left wraps to the last index of the single-player
    // table, which is 5.
    On(1, kPadLeft);
    EXPECT_EQ(gGameSettingsFlow.m_SurjoOptions.optionTimeAndScoreLimit, 5u) << "six entries";
    Press(holder, kPressBack);
    EXPECT_EQ(gSurjoOptionsOriginal.optionTimeAndScoreLimit, 6u);

    // The record still holds 6 because back filed nothing. With two players the table has seven
    // entries, 0 to 6, so 6 is now a valid index and is kept.
    SignIn(2);
    gGameSettingsFlow.Begin(holder, Callback0<>(), Callback0<>(), eSURJO, EGAMEMODECHOICE_ORIGINAL);
    EXPECT_EQ(Value(Screen(), 0), LabelText("$SurjoOptionGameEndNone")) << "two players keep no limit";
    // From 6, the last index, a step right wraps to 0. With the shorter table the same wrap would
    // come after 5.
    On(1, kPadRight);
    EXPECT_EQ(gGameSettingsFlow.m_SurjoOptions.optionTimeAndScoreLimit, 0u) << "seven entries";
}

// Stepping the multiplayer row turns row 1 between extra life and the time limit at once; the hidden
// field keeps its value.
TEST_F(SetupScreenTest, TheReactionToysMultiplayerRowSwapsTheRowAboveIt) {
    SignIn(2);
    // Advanced mode reads the remix record, so the limit is planted there. Index 2 is the third
    // label, which is the one checked once the row is swapped.
    gVimboOptionsRemix.optionTimeLimit = 2;
    gGameSettingsFlow.Begin(holder, Callback0<>(), Callback0<>(), eVIMBO, EGAMEMODECHOICE_ADVANCED);
    ASSERT_NE(dynamic_cast<cFeVimboSetupAdvanced2*>(Screen()), nullptr);
    // Item 2 is row 1, the one that gets swapped, and item 3 is row 2, the multiplayer row that
    // causes the swap.
    On(2, kPadRight);  // extra life on
    On(3, kPadRight);  // head to head
    EXPECT_EQ(Label(Screen(), 1), LabelText("$VimboOptionTimeLimit"));
    EXPECT_EQ(Value(Screen(), 1), LabelText("$VimboOptionTimeLimit3"));
    // The same item now drives the time limit: 2 is its last entry, so the step wraps to 0. Extra
    // life must stay on, which shows that the row was bound to the other field and not just
    // relabelled.
    On(2, kPadRight);
    EXPECT_EQ(gGameSettingsFlow.m_VimboOptions.optionTimeLimit, 0u);
    EXPECT_TRUE(gGameSettingsFlow.m_VimboOptions.optionExtraLife);
    On(3, kPadLeft);  // passing again
    EXPECT_EQ(Label(Screen(), 1), LabelText("$VimboOptionExtraLife"));
    EXPECT_EQ(Value(Screen(), 1), LabelText("$OptionYes"));
    // Item 1 is the action mode row. Stepping it also goes through the screen's change handling,
    // which must leave the swapped row as it is.
    On(1, kPadRight);  // another row leaves row 1 alone
    EXPECT_EQ(Label(Screen(), 1), LabelText("$VimboOptionExtraLife"));
}

// On one controller the original mode only passes the remote: play stores passing whatever was held.
TEST_F(SetupScreenTest, TheReactionToyOnOneControllerPlaysPassing) {
    // Both players are on controller 0, which selects the screen without a multiplayer row, so the
    // player has no way to change the stored mode there.
    SignIn(2, true);
    // A value other than 0 is planted so that the 0 found after play can only come from the screen
    // or the flow and not from the defaults.
    gVimboOptionsOriginal.optionMultiPlayer = 3;
    gGameSettingsFlow.Begin(holder, Callback0<>(), Callback0<>(), eVIMBO, EGAMEMODECHOICE_ORIGINAL);
    ASSERT_NE(dynamic_cast<cFeVimboSetup1*>(Screen()), nullptr);
    EXPECT_EQ(gVimboOptionsOriginal.optionMultiPlayer, 3u) << "only the working copy, until play";
    Accept(0);
    EXPECT_EQ(gVimboOptionsOriginal.optionMultiPlayer, 0u);
    // The current options get the same forced value as the record, so the game that starts next
    // also sees passing.
    EXPECT_EQ(gVimboOptions.optionMultiPlayer, 0u);
}

}  // namespace
