// Menu screens, message boxes and the options screens on the real UI manager: which item a press
// reports, the back button rule, the back card swapped into the menu's instance, and the options
// menu's pause form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"
#include "front_end_fixture.h"

namespace {

// Collects the answers of all three screen kinds in one list. Each screen has its own choice enum,
// so there is one recorder per callback signature, and the values are stored as s32 so that a test
// can compare the whole sequence, including answers that should not have come.
struct Answers {
    static void Record(Answers* self, GenericChoice choice) { self->got.push_back(choice); }
    static void RecordBox(Answers* self, MessageBoxChoice choice) { self->got.push_back(choice); }
    static void RecordOption(Answers* self, OptionsChoice choice) { self->got.push_back(choice); }
    std::vector<s32> got;
};

class MenuScreensTest : public FrontEndTest {
protected:
    // The screen lets go of its package while the front end of the base fixture still exists, so
    // the base teardown has to come second.
    void TearDown() override {
        holder.Clear();
        FrontEndTest::TearDown();
    }

    GUIScreen holder{1};
    Answers answers;
};

// Needs no fixture because it only reads lookups. Games without a card of their own, and eINVALID
// too, get the plain "BackCard.fng", so the lookup gives a usable name for every value listed
// here.
TEST(MenuBackCard, EachHostedGameAndTheGameShowHaveTheirOwnCard) {
    const struct {
        QuorvaneGame game;
        const char* card;
    } cases[] = {{eQUADREL, "BackCard_QUADREL.fng"}, {eTORREL, "BackCard_Torrel.fng"},   {eGLIMSY, "BackCard_glimsy.fng"},
                 {eSURJO, "BackCard_surjo.fng"},     {eVIMBO, "BackCard_Vimbo.fng"},     {eGAMESHOW, "BackCard_Gameshow.fng"},
                 {eDPR, "BackCard.fng"},             {eWRINDLE, "BackCard.fng"},         {eINVALID, "BackCard.fng"},
                 {eLINTU, "BackCard.fng"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(GetMenuBackCard(c.game).name, c.card) << c.game;
    }
    // The identifiers are zero-based but the item names count from one: index 0 is the hash of
    // "MENUBUTTONMED1", and index 3, the item the options menu hides in pause, that of
    // "MENUBUTTONMED4".
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(GENERICMENUITEM_IDENTIFIERS[i], FEHashUpper(("MENUBUTTONMED" + std::to_string(i + 1)).c_str()));
    }
}

// Items are pressed by zero-based index and reported by one-based name, so 1 gives ITEM2 and 3
// gives ITEM4. Back is pressed twice, but the second press follows DisableBackButton and adds
// nothing, which leaves three answers.
TEST_F(MenuScreensTest, GenericMenuReportsThePressedItemAndBackUnlessDisabled) {
    auto* menu = holder.SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"));
    ASSERT_NE(menu, nullptr);
    menu->m_Callback.callback = MakeCallback(&Answers::Record, &answers);
    Press(holder, kPressContinue);
    EXPECT_TRUE(answers.got.empty()) << "continue with no item pressed reports nothing";
    PressItem(holder, 1);
    PressItem(holder, 3);
    Press(holder, kPressBack);
    menu->DisableBackButton();
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got, (std::vector<s32>{GENERICMENUCHOICE_ITEM2, GENERICMENUCHOICE_ITEM4, GENERICMENUCHOICE_BACK}));
}

TEST_F(MenuScreensTest, SwappingTheBackCardReplacesTheInstancePackage) {
    auto* menu = holder.SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BackCardFile(menu), "BackCard.fng") << "the plain card by default";
    menu->SetBackground(GetMenuBackCard(eTORREL));
    FEPackage* torrel = menu->m_BackCard.GetFEPackage();
    EXPECT_EQ(BackCardFile(menu), "BackCard_Torrel.fng");
    EXPECT_EQ(torrel->pParentPackage, menu->GetPackage());
    menu->SetMessageBoxText(GUIStringId("Hello"));
    EXPECT_EQ(Text(menu->m_BackCard.mText), u"Hello");
    // A second swap is needed to check the parent: the new card must hang from the menu's package
    // again, and not from the card it replaces.
    menu->SetBackground(GetMenuBackCard(eVIMBO));
    EXPECT_EQ(BackCardFile(menu), "BackCard_Vimbo.fng");
    EXPECT_EQ(menu->m_BackCard.GetFEPackage()->pParentPackage, menu->GetPackage()) << "not a child of the old card";
    // A package that cannot be found leaves the instance empty instead of keeping the previous
    // card, so code that uses the card after a swap has to expect null.
    menu->SetBackground(PackageIdentifier<cFeGenericMessageBackCard>("Missing.fng"));
    EXPECT_EQ(menu->m_BackCard.GetFEPackage(), nullptr);
    // The qualified call picks the card class's own GetPackage, so the card's view is checked as
    // well as the instance's.
    EXPECT_EQ(menu->m_BackCard.cFeGenericMessageBackCard::GetPackage(), nullptr) << "the card's code has no package";
}

// Back is pressed first, so with allowBack it heads the list and without it the list starts at
// YES. Item 0 means YES; item 2 has no meaning in a message box and is reported as UNKNOWN rather
// than swallowed.
TEST_F(MenuScreensTest, ContinueBoxAnswersYesAndBackOnlyWhenAllowed) {
    for (const bool allowBack : {false, true}) {
        answers.got.clear();
        FlowToMessageBoxWithContinue(holder, MakeCallback(&Answers::RecordBox, &answers), GUIStringId("Removed"),
                                     GUISTRINGID_EMPTY, allowBack, PackageIdentifier<cFeGenericMessageBackCard>("BackCard_MessageBox.fng"));
        // The flow function returns nothing used here, so the box is taken from the holder, and
        // the cast also proves that the one-option kind was shown.
        auto* box = dynamic_cast<cFeMessageBoxOneOption*>(holder.m_Package);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BackCardFile(box), "BackCard_MessageBox.fng");
        EXPECT_EQ(Text(box->m_BackCard.mText), u"Removed");
        Press(holder, kPressBack);
        PressItem(holder, 0);
        PressItem(holder, 2);
        const std::vector<s32> expected = allowBack ? std::vector<s32>{MESSAGEBOXCHOICE_BACK, MESSAGEBOXCHOICE_YES, MESSAGEBOXCHOICE_UNKNOWN}
                                                    : std::vector<s32>{MESSAGEBOXCHOICE_YES, MESSAGEBOXCHOICE_UNKNOWN};
        EXPECT_EQ(answers.got, expected) << "allowBack " << allowBack;
        // Answering does not close the box; whoever receives the answer has to move the screen on.
        EXPECT_EQ(holder.m_Package, box) << "the box stays after answering";
    }
    EXPECT_EQ(GetMessageBoxChoice(GENERICMENUCHOICE_ITEM2), MESSAGEBOXCHOICE_NO);
}

TEST_F(MenuScreensTest, OptionsMenuItemsAndItsPauseForm) {
    for (const bool inPause : {false, true}) {
        answers.got.clear();
        auto* options = holder.SetPackage(PackageIdentifier<cFeOptions>("MenuTemplate.fng"));
        ASSERT_NE(options, nullptr);
        options->m_Callback = MakeCallback(&Answers::RecordOption, &answers);
        options->SetInPause(inPause);
        // The pause form is one-way: a later SetInPause(false) does not bring the fourth item
        // back, as the checks below still expect the form chosen by the first call.
        options->SetInPause(false);
        // The pause form hides the fourth item and moves back to the third.
        const FEObject* fourth = FindGUIObject(options->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[3]);
        ASSERT_NE(fourth, nullptr);
        EXPECT_EQ((fourth->Flags & 1u) != 0, inPause);
        EXPECT_EQ(options->m_Back.object,
                  FindGUIObject(options->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[inPause ? 2 : 3]));
        EXPECT_EQ(Text(options->m_Back.mText.mText), LabelText("$OptionsMenuReturn"));
        // All four items are pressed in both forms. In pause the third answers BACK instead of
        // CREDITS, and the hidden fourth still answers BACK if pressed, so with the back button
        // there are five answers either way.
        for (u32 item = 0; item < 4; ++item) {
            PressItem(holder, item);
        }
        Press(holder, kPressBack);
        const s32 third = inPause ? OPTIONSCHOICE_BACK : OPTIONSCHOICE_CREDITS;
        EXPECT_EQ(answers.got, (std::vector<s32>{OPTIONSCHOICE_HINTS, OPTIONSCHOICE_VIBRATION, third, OPTIONSCHOICE_BACK,
                                                 OPTIONSCHOICE_BACK}))
            << "in pause " << inPause;
    }
}

}  // namespace
