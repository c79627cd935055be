// The preset screen of the earlier-edition games on the real UI manager, on a preset package from the
// screen package writer: the item texts per game, the id-7 third item keeping its package's text, the
// id-9 sixth item taken out of the menu, and the choice each button reports.
#include <gtest/gtest.h>

#include <vector>

#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGamePreset.h"
#include "front_end_fixture.h"

namespace {

using Testing::ScreenPackageWriter;

// Stands in for the screen's owner: MakeCallback ties Record to one Picks object, which arrives as
// its first argument.
struct Picks {
    static void Record(Picks* self, GamePresetChoice choice) { self->got.push_back(choice); }
    // Holds the choices as plain numbers in the order of the presses, so a whole sequence is
    // compared at once.
    std::vector<s32> got;
};

class PresetScreenTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        for (const char* name : {"PellmarkSetup", "TesseltSetup"}) {
            // The packages are built from the screen's own kItemButtons, so the items it looks up
            // are there under the same hashes.
            ScreenPackageWriter w = ScreenPackageWriter::Preset(
                name, std::vector<u32>(std::begin(cFeGamePreset::kItemButtons), std::end(cFeGamePreset::kItemButtons)));
            // Both packages can answer the layout message, so the 0 read in the id-7 test is not
            // for want of an answer in its package.
            w.AnswerLayout("PRESETLAYOUT", {cFeGamePreset::kTesseltLayout});
            w.Reply(kPressContinue, FEMSG_Continue);
            AddPackage(Keep(name), w.Build());
        }
    }
    void TearDown() override {
        // The holder is a member and would outlive the base TearDown, so its screen is removed
        // here first. That also ends the screen's use of picks, which is destroyed before holder.
        holder.Clear();
        FrontEndTest::TearDown();
    }
    // Returns null when the package does not open. The ASSERT macros need a void function, so this
    // one only notes the failure and guards the pointer; the tests assert on the result
    // themselves.
    cFeGamePreset* Open(QuorvaneGame game) {
        auto* screen = holder.SetPackage(GetGamePresetPackage(game));
        EXPECT_NE(screen, nullptr);
        if (screen != nullptr) {
            // The callback holds a pointer to picks, so picks must live as long as the screen can
            // report.
            screen->m_Callback = MakeCallback(&Picks::Record, &picks);
        }
        return screen;
    }
    // A missing item gives a marker text, so the comparison fails readably and no null is
    // followed.
    static std::u16string ItemText(const GUIPackageRefGeneric<cFeMenuItem>& item) {
        return item.Get() != nullptr ? Text(item->m_Text) : u"(none)";
    }
    // Bit 1 of Flags marks an object as hidden. Both arrows must have it, and a missing item
    // counts as not hidden, so the check cannot pass by accident.
    static bool ArrowsHidden(const GUIPackageRefGeneric<cFeMenuItem>& item) {
        return item.Get() != nullptr && (item->m_ArrowLeft.object->Flags & 1u) != 0 && (item->m_ArrowRight.object->Flags & 1u) != 0;
    }

    GUIScreen holder{1};
    Picks picks;
};

TEST(GamePresetNames, ClassicAndCustomForEveryGameVariantsOnlyWhereTheGameHasThem) {
    for (const QuorvaneGame game : {eWRINDLE, eDOVETTA, eLINTU, ePELLMARK, ePELLMARKSLIDERS, eTESSELT, eBROADSY, eQUADREL}) {
        EXPECT_STREQ(cFeGamePreset::GetGamePresetName(game, GAMEPRESETCHOICE_CLASSIC).value, "$GamePresetPlayClassic");
        EXPECT_STREQ(cFeGamePreset::GetGamePresetName(game, GAMEPRESETCHOICE_CUSTOM).value, "$GamePresetPlayCustom");
        // No text is an empty string, not null: EXPECT_STREQ tells the two apart.
        EXPECT_STREQ(cFeGamePreset::GetGamePresetName(game, GAMEPRESETCHOICE_BACK).value, "");
    }
    for (const QuorvaneGame game : {eWRINDLE, eDOVETTA, eLINTU, ePELLMARKSLIDERS}) {
        EXPECT_STREQ(cFeGamePreset::GetGamePresetName(game, GAMEPRESETCHOICE_ADVANCED).value, "$GamePresetPlayAdvanced") << game;
    }
    for (const QuorvaneGame game : {ePELLMARK, eTESSELT, eBROADSY}) {
        // These games have a wording of their own for this choice. The test asks only that it is
        // there and differs from the shared one, so the wording may change freely.
        const char* own = cFeGamePreset::GetGamePresetName(game, GAMEPRESETCHOICE_ADVANCED).value;
        EXPECT_NE(std::string(own), "") << game;
        EXPECT_NE(std::string(own), "$GamePresetPlayAdvanced") << game;
    }
    // A game with its own advanced name can still lack a name for the third choice, so the two are
    // looked up separately.
    EXPECT_STREQ(cFeGamePreset::GetGamePresetName(ePELLMARK, GAMEPRESETCHOICE_OPTION3).value, "");
    EXPECT_STREQ(cFeGamePreset::GetGamePresetName(eQUADREL, GAMEPRESETCHOICE_ADVANCED).value, "") << "no variants";
    EXPECT_STREQ(cFeGamePreset::GetGamePresetName(eQUADREL, GAMEPRESETCHOICE_OPTION3).value, "");
    // The classic and custom names exist for this game even so; callers have to check the package
    // name for null before opening a screen.
    EXPECT_EQ(GetGamePresetPackage(eQUADREL).name, nullptr);
}

// Id 7: every item but the third takes its name (arrows hidden again); the third keeps what its package
// shows. The buttons report their choices; a continue from no item reports nothing; back reports back.
TEST_F(PresetScreenTest, Id7KeepsItsThirdItemAndEachButtonReportsItsChoice) {
    cFeGamePreset* screen = Open(ePELLMARK);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->m_Option3.Get(), nullptr);
    // Set before SetGame runs, so the check below proves that SetGame leaves the text alone. The
    // doubled dollar sign stands for a literal one: "$$Package text" shows as "$Package text".
    screen->m_Option3->m_Text.SetStringId(GUIStringId("$$Package text"));
    screen->SetGame(ePELLMARK);
    EXPECT_EQ(ItemText(screen->m_Option1), LabelText("$GamePresetPlayClassic"));
    EXPECT_EQ(ItemText(screen->m_Option2), LabelText(cFeGamePreset::GetGamePresetName(ePELLMARK, GAMEPRESETCHOICE_ADVANCED).value));
    EXPECT_EQ(ItemText(screen->m_Option3), u"$Package text");
    EXPECT_EQ(ItemText(screen->m_Custom), LabelText("$GamePresetPlayCustom"));
    EXPECT_EQ(ItemText(screen->m_Instructions), LabelText("$InstructionsTitle"));
    for (const auto* item : {&screen->m_Option1, &screen->m_Option2, &screen->m_Custom, &screen->m_Instructions}) {
        EXPECT_TRUE(ArrowsHidden(*item));
    }
    EXPECT_EQ(LastLayout(screen->GetPackage(), "PRESETLAYOUT"), 0u);

    // No item has been pressed yet, so this must add nothing: the list below starts with the
    // classic choice.
    Press(holder, kPressContinue);
    // The order of kItemButtons fixes the expected list: six buttons give six choices, and the
    // back press adds the seventh. The screen stays open through all of them.
    for (const u32 button : cFeGamePreset::kItemButtons) {
        PressButton(holder, button);
    }
    Press(holder, kPressBack);
    EXPECT_EQ(picks.got, (std::vector<s32>{GAMEPRESETCHOICE_CLASSIC, GAMEPRESETCHOICE_ADVANCED, GAMEPRESETCHOICE_OPTION3,
                                           GAMEPRESETCHOICE_CUSTOM, GAMEPRESETCHOICE_INSTRUCTIONS, GAMEPRESETCHOICE_LOAD,
                                           GAMEPRESETCHOICE_BACK}));
}

// Id 9: the sixth button leaves the menu, the package hears its own message, and item 1's button is the
// default.
TEST_F(PresetScreenTest, Id9TakesTheSixthItemOutAndDefaultsToTheFirst) {
    cFeGamePreset* screen = Open(eTESSELT);
    ASSERT_NE(screen, nullptr);
    screen->SetGame(eTESSELT);
    // Index 5 is the sixth button, the one that reports GAMEPRESETCHOICE_LOAD in the id-7 test.
    const FEObject* sixth = FindGUIObject(screen->GetPackage(), FE_Group, cFeGamePreset::kItemButtons[5]);
    ASSERT_NE(sixth, nullptr);
    EXPECT_NE(sixth->Flags & 1u, 0u);
    // Hiding alone is not enough: without this second flag the navigation could still stop on a
    // button that nobody sees.
    EXPECT_NE(sixth->Flags & FEOBJ_SkipNavigation, 0u);
    EXPECT_EQ(LastLayout(screen->GetPackage(), "PRESETLAYOUT"), cFeGamePreset::kTesseltLayout);
    // Unlike id 7, this game has a name for the third choice, so SetGame does write the item's
    // text.
    EXPECT_EQ(ItemText(screen->m_Option3), LabelText(cFeGamePreset::GetGamePresetName(eTESSELT, GAMEPRESETCHOICE_OPTION3).value));
    // The current button is cleared first, so the one found afterwards was chosen by the
    // default-button event and is not left over from opening the screen.
    screen->GetPackage()->SetCurrentButton(nullptr, false, true);
    screen->HandleEvent(FEMSG_SetDefaultButton, nullptr, 0);
    ASSERT_NE(screen->GetPackage()->pCurrentButton, nullptr);
    EXPECT_EQ(screen->GetPackage()->pCurrentButton->NameHash, cFeGamePreset::kItemButtons[0]);
}

}  // namespace
