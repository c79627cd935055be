// The generic menu, its widgets and the message boxes on the real UI manager, with menu templates,
// buttons, title bars and back cards from the screen package writer: title and button packages chosen
// by width, the item count, the left/right switch, the back button rule, the four message-box flows,
// the choice reported for each press (and none for a stray continue), and the adaptors of the menus
// built on the generic menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/FEng/FEButtonMap.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePartyHowLong.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"
#include "Profile/QuorvaneProfileManager.h"
#include "front_end_fixture.h"
#include "modules/FrontEnd/FontDataManager.h"
#include "testing/font_writer.h"

namespace {

using Testing::ScreenPackageWriter;

// Collects the choices a menu reports, in order of arrival. Generic choices and message-box
// choices share one s32 list, so a test that uses both kinds clears it between menus and compares
// against the enum it expects.
struct Answers {
    // Static with the target as first parameter, which is the shape MakeCallback binds together
    // with the address of the fixture's Answers.
    static void Record(Answers* self, GenericChoice choice) { self->got.push_back(choice); }
    static void RecordBox(Answers* self, MessageBoxChoice choice) { self->got.push_back(choice); }
    std::vector<s32> got;
};

class GenericMenuTest : public FrontEndTest {
protected:
    // The order matters: clearing the holder destroys the menu, and a dying menu writes back the
    // left/right value it found. The switch is a static that outlives the test, so it is forced to
    // false after that, and the base fixture is torn down last.
    void TearDown() override {
        holder.Clear();
        FEButtonMap::s_DisableLeftRightMovement = false;
        FrontEndTest::TearDown();
    }

    // Finds an item by the identifier of its instance in the menu's package. Index 0 is the item
    // the choices call ITEM1, so index i belongs to ITEM(i + 1).
    static const FEObject* Item(const cFeScreen* menu, u32 index) {
        return FindGUIObject(menu->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[index]);
    }
    // Both flags must be set: hiding alone would leave an invisible item that navigation could
    // still land on, and skipping alone would leave a visible one that cannot be reached.
    static bool HiddenAndDisabled(const FEObject* item) {
        return (item->Flags & ScreenPackageWriter::kHidden) != 0 && (item->Flags & FEOBJ_SkipNavigation) != 0;
    }
    // The package a button of the menu shows.
    static std::string ButtonFile(const cFeGenericMenu* menu, u32 index) {
        return FileOf(menu->m_MenuItems[index].GetFEPackage());
    }
    // Asks the package for its default button, as the template's scripts do.
    static const FEObject* DefaultButton(cFeGenericMenu* menu) {
        // The current button is cleared first, so the one returned must have been chosen by the
        // message and cannot be left over from an earlier selection.
        menu->GetPackage()->SetCurrentButton(nullptr, false, true);
        menu->HandleEvent(FEMSG_SetDefaultButton, nullptr, 0);
        return menu->GetPackage()->pCurrentButton;
    }
    // Opens a generic menu on the template and routes its choices to answers. ASSERT macros need a
    // void function, so a failed open is noted with EXPECT and returns null, and callers assert on
    // the pointer themselves.
    cFeGenericMenu* Open() {
        auto* menu = holder.SetPackage(PackageIdentifier<cFeGenericMenu>("MenuTemplate.fng"));
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            menu->m_Callback.callback = MakeCallback(&Answers::Record, &answers);
        }
        return menu;
    }

    // The menu's callback keeps a pointer to answers. TearDown clears the holder before either
    // member is destroyed, so no menu is left to report into a dead list.
    GUIScreen holder{1};
    Answers answers;
};

TEST(ScreenPackageWriter, HashesAsTheUiEngine) {
    EXPECT_EQ(ScreenPackageWriter::Hash("CONTINUE"), 0xDE02CF84u);
    EXPECT_EQ(ScreenPackageWriter::HashUpper("MenuButtonMed1"), 0x034D3B37u);
    // HashUpper ignores case: the mixed-case name gives the same value as the engine's FEHashUpper
    // on the capitals. The writer and the engine must agree, or messages and objects in the test
    // packages would not be found.
    EXPECT_EQ(ScreenPackageWriter::HashUpper("MenuButtonMed1"), FEHashUpper("MENUBUTTONMED1"));
    EXPECT_EQ(ScreenPackageWriter::HashUpper("DisableBackButton"), FEMSG_DisableBackButton);
}

TEST(GenericMenuWidths, TitleAndButtonPackagesByWidth) {
    const struct {
        f32 width;
        // The rows sit on both sides of each limit, and a limit belongs to the wider bar: 329.9
        // still takes the small header, 330.0 the medium one, and 430.0 the large one. Width 0 and
        // a huge width check that both ends are open.
        const char* title;
    } titles[] = {{0.0f, "Cloud_Header.fng"},      {329.9f, "Cloud_Header.fng"},       {330.0f, "Cloud_Header_Med.fng"},
                  {429.9f, "Cloud_Header_Med.fng"}, {430.0f, "Cloud_Header_Large.fng"}, {1e6f, "Cloud_Header_Large.fng"}};
    for (const auto& c : titles) {
        EXPECT_STREQ(GetTitlePackageForWidth(c.width).name, c.title) << c.width;
    }
}

// The title bar measures its text in the "Header" font, found by its name although another font loaded
// first (the fallback for unknown names): 'W' advances 22 font pixels, 'J' 21 and 'M' 23, each times the
// UI's text scale 1.5. Measured widths are whole multiples of 1.5, so 328.5 is the widest text below the
// medium bar's 330 and 430.5 the narrowest from the large bar's 430.
TEST_F(GenericMenuTest, TitleBarFollowsItsTextMeasuredInTheHeaderFont) {
    // Builds a three-letter font from the given advances. The parameters come as W, J, M, but the
    // characters are written as J, M, W, in ascending code order.
    const auto font = [](s16 w, s16 j, s16 m) {
        Testing::FontWriter writer;
        writer.LargeRecords().LineHeight(20);
        for (const auto& [code, advance] : {std::pair<char16_t, s16>{u'J', j}, {u'M', m}, {u'W', w}}) {
            Testing::FontCharSpec spec;
            spec.code = code;
            spec.advancex = advance;
            writer.Character(spec);
        }
        return writer.Build();
    };
    // Each letter of the fallback font advances one pixel. If the lookup by name failed and this
    // font were used, ten letters would measure 10 x 1 x 1.5 = 15, and the width check would fail
    // instead of passing by luck.
    std::vector<u8> body = font(1, 1, 1);
    std::vector<u8> header = font(22, 21, 23);
    Morwel::FontDataManager fonts;
    // The returned indexes prove the load order the test relies on: Body is font 0 and Header is
    // font 1.
    ASSERT_EQ(fonts.RegisterFontResource("fe\\fonts\\Body.ttf", body.data(), static_cast<u32>(body.size())), 0);
    ASSERT_EQ(fonts.RegisterFontResource("fe\\fonts\\Header.ttf", header.data(), static_cast<u32>(header.size())), 1);
    cFeGenericMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    const std::string nine(9, 'W');
    const struct {
        std::string text;
        f32 width;
        const char* title;
    } cases[] = {
        {nine + "J", 328.5f, "Cloud_Header.fng"},                    // 9 x 22 + 21 = 219
        {nine + "W", 330.0f, "Cloud_Header_Med.fng"},                // 10 x 22 = 220
        {std::string(13, 'W'), 429.0f, "Cloud_Header_Med.fng"},      // 13 x 22 = 286
        {std::string(12, 'W') + "M", 430.5f, "Cloud_Header_Large.fng"},  // 12 x 22 + 23 = 287
        {nine + "J", 328.5f, "Cloud_Header.fng"},                    // and back down
    };
    // One menu takes all the titles in turn, so each row also tests a change of bar. The last row
    // repeats the first after the large bar, which shows that the bar can shrink again.
    for (const auto& c : cases) {
        const std::u16string wide(c.text.begin(), c.text.end());
        EXPECT_FLOAT_EQ(CalculateStringWidth(wide.c_str(), "Header"), c.width) << c.text;
        menu->SetTitleText(GUIStringId(c.text.c_str()));
        EXPECT_EQ(FileOf(menu->m_Title.mTitle.GetFEPackage()), c.title) << c.text;
        EXPECT_EQ(TitleText(menu), wide);
    }
}

// Built: the given back card and title, the seven buttons on their instances' packages, item 1 the
// default button; the left/right switch saved and set, and given back when the menu goes, also for
// two menus destroyed in reverse order.
TEST_F(GenericMenuTest, ConstructionBindsEverythingAndTheLeftRightSwitchComesBack) {
    // Both starting values are needed. With false alone, a menu that simply reset the switch on
    // leaving would pass; starting from true shows that the saved value is what comes back.
    for (const bool before : {false, true}) {
        FEButtonMap::s_DisableLeftRightMovement = before;
        cFeGenericMenu* menu = Open();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(FEButtonMap::s_DisableLeftRightMovement);
        EXPECT_EQ(menu->mDisableLeftRightMovementPreviousValue, before);
        EXPECT_EQ(BackCardFile(menu), "BackCard.fng");
        EXPECT_EQ(FileOf(menu->m_Title.mTitle.GetFEPackage()), "Cloud_Header.fng");
        for (u32 i = 0; i < 7; ++i) {
            EXPECT_EQ(ButtonFile(menu, i), "MenuButtonMed.fng") << i;
            EXPECT_NE(menu->m_MenuItems[i].mText.mText.object, nullptr) << i;
        }
        // Item is index based, so this is the first of the seven buttons.
        EXPECT_EQ(DefaultButton(menu), Item(menu, 0));

        // The second menu opens while the first holds the switch on, so it saves true and puts
        // true back. The menus must go in reverse order: with false at the start, destroying the
        // first one first would restore false, and the second would then leave true behind.
        GUIScreen second{2};
        ASSERT_NE(second.SetPackage(PackageIdentifier<cFeGenericMenu>("OptionMenu.fng")), nullptr);
        second.Clear();
        EXPECT_TRUE(FEButtonMap::s_DisableLeftRightMovement) << "the first menu still up";
        holder.Clear();
        EXPECT_EQ(FEButtonMap::s_DisableLeftRightMovement, before);
    }
    // The confirmation switches it off before the generic menu gives back what it found.
    FEButtonMap::s_DisableLeftRightMovement = true;
    // The switch starts as true because only then can the confirmation's own change be told from
    // the restored value: ending on false would mean the saved value was lost.
    ASSERT_NE(holder.SetPackage(PackageIdentifier<cFeAreYouSure>("MenuTemplate.fng")), nullptr);
    holder.Clear();
    EXPECT_TRUE(FEButtonMap::s_DisableLeftRightMovement);
}

// Each text recreates its button on the package its width chooses, so an icon or tick set before is
// lost; indexes above 6 and counts outside 1 to 7 change nothing.
TEST_F(GenericMenuTest, ButtonsFollowTheirTextsWidthAndTheItemCountOnlyHides) {
    cFeGenericMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    // A limit belongs to the wider package here too: 399.9 keeps the medium button, 400.0 takes
    // the extra large one, and 500.0 the largest.
    const struct {
        f32 width;
        const char* file;
    } widths[] = {{399.9f, "MenuButtonMed.fng"}, {400.0f, "MenuButtonExtraLarge.fng"}, {499.9f, "MenuButtonExtraLarge.fng"},
                  {500.0f, "MenuButtonExtraExtraLarge.fng"}};
    for (const auto& c : widths) {
        EXPECT_TRUE(menu->SetMenuItemPackageOnStringLength(2, c.width));
        EXPECT_EQ(ButtonFile(menu, 2), c.file) << c.width;
        // The button was recreated on another package, so its link to the menu's package has to be
        // set up again each time.
        EXPECT_EQ(menu->m_MenuItems[2].GetParentPackage(), menu->GetPackage());
    }
    // 450 is a width that would choose a package, so the refusal can come only from index 7, one
    // past the last button.
    EXPECT_FALSE(menu->SetMenuItemPackageOnStringLength(7, 450.0f));

    // The tick box is switched on first to leave a visible trace on the old button. Bit 0 of the
    // flags means hidden, so it is clear now and set again once the text has rebuilt the button.
    menu->m_MenuItems[0].SetTickBoxVisibility(true);
    EXPECT_EQ(menu->m_MenuItems[0].mTickGroup.object->Flags & 1u, 0u);
    // A doubled dollar sign comes out as a single one in the shown text, so the expected string is
    // known without looking up a label.
    menu->SetMenuItemText(0, GUIStringId("$$Play"));
    EXPECT_EQ(Text(menu->m_MenuItems[0].mText.mText), u"$Play");
    EXPECT_EQ(Text(menu->m_MenuItems[0].mText.mShadow), u"$Play");
    EXPECT_NE(menu->m_MenuItems[0].mTickGroup.object->Flags & 1u, 0u) << "rebuilt: the tick box hidden again";
    menu->SetMenuItemText(0, u"Wide text");
    EXPECT_EQ(Text(menu->m_MenuItems[0].mText.mText), u"Wide text");
    // Index 7 is one past the end and 100 is far past it. Both overloads, by string id and by
    // plain text, have to ignore such indexes.
    menu->SetMenuItemText(7, GUIStringId("nowhere"));
    menu->SetMenuItemText(100, u"nowhere");

    // The layout message is picked by count - 1, so one item sends entry 0 and the items at
    // indexes 1 to 6 are hidden and taken out of navigation.
    menu->SetNumberOfItems(1);
    EXPECT_EQ(LastLayout(menu->GetPackage()), GENERICMENU_ITEMCOUNT_MESSAGES[0]);
    for (u32 i = 1; i < 7; ++i) {
        EXPECT_TRUE(HiddenAndDisabled(Item(menu, i))) << i;
    }
    EXPECT_FALSE(HiddenAndDisabled(Item(menu, 0)));
    // Going from one item to three changes the layout message to entry 2, but the items at indexes
    // 1 and 2 stay hidden. A menu can lower its count in place; raising it does not bring items
    // back.
    menu->SetNumberOfItems(3);
    EXPECT_EQ(LastLayout(menu->GetPackage()), GENERICMENU_ITEMCOUNT_MESSAGES[2]);
    EXPECT_TRUE(HiddenAndDisabled(Item(menu, 1))) << "a larger count never shows an item again";
    EXPECT_TRUE(HiddenAndDisabled(Item(menu, 2)));
    // With count - 1 as the index, 0 would wrap around to the largest u32, so it has to be refused
    // before the lookup. The last message sent therefore stays the one for three items.
    for (const u32 count : {0u, 8u, 0xFFFFFFFFu}) {
        menu->SetNumberOfItems(count);
        EXPECT_EQ(LastLayout(menu->GetPackage()), GENERICMENU_ITEMCOUNT_MESSAGES[2]) << count;
    }
    EXPECT_FALSE(HiddenAndDisabled(Item(menu, 0)));
}

// The menu base lays itself out for its count, and its title and back card swap like the generic menu's.
TEST_F(GenericMenuTest, MenuBaseTakesItsCountTitleAndCard) {
    // This menu sets its own count while it is built: four items, so layout entry 3, with indexes
    // 0 to 3 usable and 4 to 6 hidden.
    auto* options = holder.SetPackage(PackageIdentifier<cFeOptions>("MenuTemplate.fng"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(LastLayout(options->GetPackage()), GENERICMENU_ITEMCOUNT_MESSAGES[3]);
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(HiddenAndDisabled(Item(options, i)), i >= 4) << i;
    }
    EXPECT_EQ(Text(options->m_Title.mTitle.mText), LabelText("$OptionsMenuTitle"));
    EXPECT_EQ(FileOf(options->m_BackCard.GetFEPackage()), "") << "no card until the flow gives one";
    EXPECT_TRUE(FEButtonMap::s_DisableLeftRightMovement);
    // Until this call the back card has no package at all, so a flow that opens the menu has to
    // supply the card itself.
    options->SetBackground(GetMenuBackCard(eSURJO));
    EXPECT_EQ(FileOf(options->m_BackCard.GetFEPackage()), "BackCard_surjo.fng");
    // The refused counts 0 and 8 come straight after each other, so the layout entry for four
    // items must still be the last one sent.
    options->SetItemCount(0);
    options->SetItemCount(8);
    EXPECT_EQ(LastLayout(options->GetPackage()), GENERICMENU_ITEMCOUNT_MESSAGES[3]) << "counts outside 1 to 7 do nothing";
    options->SetItemCount(2);
    EXPECT_TRUE(HiddenAndDisabled(Item(options, 2)));
    // The switch was false before the menu opened, and destroying the menu brings that value back.
    holder.Clear();
    EXPECT_FALSE(FEButtonMap::s_DisableLeftRightMovement);
}

// A stray continue (nothing pressed yet, or a button that is no item) reports nothing; each item
// reports its own choice; BACK reports back, and after DisableBackButton the B press plays no sound
// and leaves the record alone, while a "BACK" that still arrives reports.
TEST_F(GenericMenuTest, ContinueReportsOnlyItemsAndBackFollowsThePackage) {
    cFeGenericMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    // Continue arrives before any button was pressed, so there is no recorded item for it to
    // report.
    Press(holder, kPressContinue);
    // The layout group is given the button flag so that the menu is told of a press on an object
    // that is no item. The continue that follows must then not be mistaken for a choice.
    FEObject* layout = FindGUIObject(menu->GetPackage(), FE_Group, FEHashUpper(ScreenPackageWriter::kLayoutMarker));
    layout->Flags |= FEOBJ_Button;
    menu->HandleSpecialEvent(FEMSG_ButtonPressed, layout, 0);
    Press(holder, kPressContinue);
    EXPECT_TRUE(answers.got.empty()) << "a continue that chose nothing reports nothing";
    // Each press goes through the holder and adds one answer, so the list shows both the mapping
    // and the order, with nothing reported twice.
    for (u32 item = 0; item < 7; ++item) {
        PressItem(holder, item);
    }
    EXPECT_EQ(answers.got, (std::vector<s32>{GENERICMENUCHOICE_ITEM1, GENERICMENUCHOICE_ITEM2, GENERICMENUCHOICE_ITEM3,
                                             GENERICMENUCHOICE_ITEM4, GENERICMENUCHOICE_ITEM5, GENERICMENUCHOICE_ITEM6,
                                             GENERICMENUCHOICE_ITEM7}));
    answers.got.clear();

    // Emptying the played list makes the next count belong to the pad event alone.
    gAudioInterface.ClearPlayed();
    menu->HandleSpecialEvent(FEMSG_PadBack, nullptr, 0);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 1u) << "back plays its sound while allowed";
    // The pad event before this only played its sound: the list holds a single BACK after this
    // press, and that one comes from the package's own message.
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got, std::vector<s32>{GENERICMENUCHOICE_BACK});

    menu->DisableBackButton();
    gAudioInterface.ClearPlayed();
    // The record is read before the event, because the check is that it stays the same, not that
    // it has a certain value.
    const u32 recorded = menu->m_LastButtonPressed;
    // A real item is passed as the object so that there is something to record; an unchanged
    // record then shows that the press was dropped. The cast is needed because Item returns a
    // const object and the handler takes a mutable one.
    menu->HandleSpecialEvent(FEMSG_PadBack, const_cast<FEObject*>(Item(menu, 1)), 0);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 0u) << "swallowed";
    EXPECT_EQ(menu->m_LastButtonPressed, recorded);
    Press(holder, kPressBack);
    EXPECT_EQ(answers.got.size(), 1u) << "the package stopped sending BACK";
    // Sends the message straight to the menu, past the package that no longer sends it. Disabling
    // back therefore works at the pad press and in the package, not in the handling of BACK
    // itself.
    menu->HandleEvent(FEMSG_Back, nullptr, 0);
    EXPECT_EQ(answers.got, (std::vector<s32>{GENERICMENUCHOICE_BACK, GENERICMENUCHOICE_BACK}))
        << "a BACK that still arrives reports";
}

// An empty title hides the bar and keeps its package; a title is measured and set on both strings.
TEST_F(GenericMenuTest, TitleTextOrItsBarHidden) {
    cFeGenericMenu* menu = Open();
    ASSERT_NE(menu, nullptr);
    menu->SetTitleText(GUIStringId("$$Pause"));
    EXPECT_EQ(TitleText(menu), u"$Pause");
    EXPECT_EQ(Text(menu->m_Title.mTitle.mShadow), u"$Pause");
    // Zero means that no message has reached the title marker yet, which rules out a hide sent
    // before the empty title below.
    EXPECT_EQ(LastLayout(menu->GetPackage(), ScreenPackageWriter::kTitleMarker), 0u);
    // The package pointer is kept, not its file name, because a bar rebuilt from the same file
    // would carry the same name.
    const FEPackage* title = menu->m_Title.mTitle.GetFEPackage();
    // The empty id only sends the hide message. The old text stays in the hidden bar, so reading
    // the title text does not tell whether a title is showing.
    menu->SetTitleText(GUISTRINGID_EMPTY);
    EXPECT_EQ(LastLayout(menu->GetPackage(), ScreenPackageWriter::kTitleMarker), GENERICMENU_HIDETITLE);
    EXPECT_EQ(menu->m_Title.mTitle.GetFEPackage(), title) << "the title package is kept";
    EXPECT_EQ(TitleText(menu), u"$Pause");
}

// The four flows replace the holder's screen; their answers with back allowed and not.
TEST_F(GenericMenuTest, TheFourMessageBoxFlowsAnswer) {
    const auto callback = MakeCallback(&Answers::RecordBox, &answers);
    for (const bool allowBack : {false, true}) {
        // What the back press should add: one BACK when allowed, nothing otherwise. Back is
        // pressed first for each box, so this list is always the start of the expected one.
        const std::vector<s32> back = allowBack ? std::vector<s32>{MESSAGEBOXCHOICE_BACK} : std::vector<s32>{};

        answers.got.clear();
        // The empty title hides the bar, and the question goes on the back card, not into the
        // title.
        cFeMessageBoxYesNo* yesNo = FlowToMessageBoxYesNo(holder, callback, GUIStringId("$$Sure?"), GUISTRINGID_EMPTY, allowBack);
        ASSERT_NE(yesNo, nullptr);
        EXPECT_EQ(holder.m_Package, yesNo);
        EXPECT_EQ(BackCardFile(yesNo), "BackCard_MessageBox.fng");
        EXPECT_EQ(Text(yesNo->m_BackCard.mText), u"$Sure?");
        EXPECT_EQ(LastLayout(yesNo->GetPackage()), GENERICMENU_TWOBUTTONLAYOUT);
        EXPECT_EQ(LastLayout(yesNo->GetPackage(), ScreenPackageWriter::kTitleMarker), GENERICMENU_HIDETITLE);
        EXPECT_EQ(VisibleItems(yesNo), 2u);
        for (u32 i = 2; i < 7; ++i) {
            EXPECT_TRUE(HiddenAndDisabled(Item(yesNo, i))) << i;
        }
        EXPECT_EQ(Text(yesNo->m_MenuItems[0].mText.mText), LabelText("$OptionYes"));
        EXPECT_EQ(Text(yesNo->m_MenuItems[1].mText.mText), LabelText("$OptionNo"));
        EXPECT_EQ(DefaultButton(yesNo), Item(yesNo, 0));
        Press(holder, kPressBack);
        PressItem(holder, 0);
        PressItem(holder, 1);
        // The item at index 3 is hidden in this box, but the press is sent all the same. It still
        // produces an answer, UNKNOWN, so a receiver of box choices has to cope with that value.
        PressItem(holder, 3);
        std::vector<s32> expected = back;
        expected.insert(expected.end(), {MESSAGEBOXCHOICE_YES, MESSAGEBOXCHOICE_NO, MESSAGEBOXCHOICE_UNKNOWN});
        EXPECT_EQ(answers.got, expected) << "yes/no, allowBack " << allowBack;

        answers.got.clear();
        // The two prompts take the places of yes and no: the left text is item 1 and answers YES,
        // the right text is item 2 and answers NO.
        cFeMessageBoxTwoOptions* two = FlowToMessageBoxWithTwoPrompts(
            holder, callback, GUIStringId("$$Which?"), GUIStringId("$$Left"), GUIStringId("$$Right"),
            GUIStringId("$$Choose"), allowBack);
        ASSERT_NE(two, nullptr);
        EXPECT_NE(yesNo, nullptr);
        EXPECT_EQ(Text(two->m_MenuItems[0].mText.mText), u"$Left");
        EXPECT_EQ(Text(two->m_MenuItems[1].mText.mText), u"$Right");
        EXPECT_EQ(TitleText(two), u"$Choose");
        EXPECT_EQ(LastLayout(two->GetPackage(), ScreenPackageWriter::kTitleMarker), 0u) << "a title: the bar stays";
        Press(holder, kPressBack);
        // The second item is pressed first, so the expected order is NO then YES. A box that
        // reported in a fixed order would fail here.
        PressItem(holder, 1);
        PressItem(holder, 0);
        expected = back;
        expected.insert(expected.end(), {MESSAGEBOXCHOICE_NO, MESSAGEBOXCHOICE_YES});
        EXPECT_EQ(answers.got, expected) << "two prompts, allowBack " << allowBack;

        answers.got.clear();
        // This call names its own back card, while the yes/no box above was given none and showed
        // the message-box card.
        cFeMessageBoxOneOption* one = FlowToMessageBoxWithContinue(holder, callback, GUIStringId("$$Saved"), GUIStringId("$$Note"),
                                                                   allowBack, GetMenuBackCard(eVIMBO));
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(BackCardFile(one), "BackCard_Vimbo.fng");
        EXPECT_EQ(Text(one->m_BackCard.mText), u"$Saved");
        EXPECT_EQ(LastLayout(one->GetPackage()), GENERICMENU_ONEBUTTONLAYOUT);
        EXPECT_EQ(VisibleItems(one), 1u);
        EXPECT_EQ(Text(one->m_MenuItems[0].mText.mText), LabelText("$OptionContinue"));
        Press(holder, kPressBack);
        PressItem(holder, 0);
        expected = back;
        // The single continue button is item 1, and the box mapping turns that into YES. There is
        // no separate answer for continue.
        expected.push_back(MESSAGEBOXCHOICE_YES);
        EXPECT_EQ(answers.got, expected) << "continue, allowBack " << allowBack;
    }

    answers.got.clear();
    // This box has no items and its back button is disabled from the start, so the player cannot
    // close it; the code that opened it has to replace or clear it.
    cFeMessageBox* box = FlowToMessageBox(holder, callback, GUIStringId("$$Wait"), GUISTRINGID_EMPTY);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(VisibleItems(box), 0u);
    EXPECT_EQ(Text(box->m_BackCard.mText), u"$Wait");
    EXPECT_TRUE(box->mBackButtonDisabled);
    // Both messages are tried because either could have produced an answer: back is switched off,
    // and continue has no pressed item to report.
    Press(holder, kPressBack);
    Press(holder, kPressContinue);
    EXPECT_TRUE(answers.got.empty()) << "nothing answers it";
}

TEST(GenericMenuAdaptors, EveryMenuMapsTheGenericChoiceToItsOwn) {
    // One row per generic choice, with the result expected from each of the five adaptors. The
    // MAX, COUNT and UNKNOWN values stand for an item the menu does not have, so callers can tell
    // them from real choices. The same item can mean different things: ITEM2 is help in the
    // in-game pause menu but options in the game show's, which is shorter and has quit at ITEM3.
    const struct {
        GenericMenuChoice generic;
        GenericChoice pause, gameShowPause, help, partyLength, box;
    } rows[] = {
        {GENERICMENUCHOICE_BACK, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_CONTINUE, PAUSEHELPSCREENCHOICE_BACK,
         PARTYHOWLONG_BACK, MESSAGEBOXCHOICE_BACK},
        {GENERICMENUCHOICE_CONTINUE, PAUSESCREENCHOICEMAX, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX,
         PARTYHOWLONG_COUNT, MESSAGEBOXCHOICE_UNKNOWN},
        {GENERICMENUCHOICE_ITEM1, PAUSESCREENCHOICE_CONTINUE, PAUSESCREENCHOICE_CONTINUE,
         PAUSEHELPSCREENCHOICE_INSTRUCTIONS, PARTYHOWLONG_SHORT, MESSAGEBOXCHOICE_YES},
        {GENERICMENUCHOICE_ITEM2, PAUSESCREENCHOICE_HELP, PAUSESCREENCHOICE_OPTIONS, PAUSEHELPSCREENCHOICE_TUTORIAL,
         PARTYHOWLONG_MEDIUM, MESSAGEBOXCHOICE_NO},
        {GENERICMENUCHOICE_ITEM3, PAUSESCREENCHOICE_OPTIONS, PAUSESCREENCHOICE_QUIT, PAUSEHELPSCREENCHOICE_BACK,
         PARTYHOWLONG_LONG, MESSAGEBOXCHOICE_UNKNOWN},
        {GENERICMENUCHOICE_ITEM4, PAUSESCREENCHOICE_RESTART, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX,
         PARTYHOWLONG_INSTRUCTIONS, MESSAGEBOXCHOICE_UNKNOWN},
        {GENERICMENUCHOICE_ITEM5, PAUSESCREENCHOICE_QUIT, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX,
         PARTYHOWLONG_COUNT, MESSAGEBOXCHOICE_UNKNOWN},
        {GENERICMENUCHOICE_ITEM7, PAUSESCREENCHOICEMAX, PAUSESCREENCHOICEMAX, PAUSEHELPSCREENCHOICEMAX,
         PARTYHOWLONG_COUNT, MESSAGEBOXCHOICE_UNKNOWN},
    };
    for (const auto& row : rows) {
        // The trace prints the generic choice, because the failing line alone would not tell which
        // row was wrong.
        EXPECT_EQ(GetPauseScreenChoiceInGame(row.generic), row.pause) << row.generic;
        EXPECT_EQ(GetPauseScreenChoiceInGameShow(row.generic), row.gameShowPause) << row.generic;
        EXPECT_EQ(GetPauseHelpScreenChoice(row.generic), row.help) << row.generic;
        EXPECT_EQ(GetPartyHowLongChoice(row.generic), row.partyLength) << row.generic;
        EXPECT_EQ(GetMessageBoxChoice(row.generic), row.box) << row.generic;
    }
    // These pin the numbers themselves, so inserting or reordering values in either enum fails
    // here even if every mapping above still holds by name.
    EXPECT_EQ(MESSAGEBOXCHOICE_UNKNOWN, 4);
    EXPECT_EQ(GENERICMENUCHOICE_ITEM7, 8);
}

// The fixed menus: titles, item texts and counts, and the end menus without a back button.
TEST_F(GenericMenuTest, FixedMenusAndWhoSeesThePartyLengthInstructions) {
    cFePaused* paused = holder.SetPackage(PackageIdentifier<cFePaused>("MenuTemplate.fng"));
    ASSERT_NE(paused, nullptr);
    // Switching to the game show form leaves three items and puts options at index 1. That has to
    // match the game show adaptor, which reads ITEM2 as options; with the in-game adaptor the same
    // press would mean help.
    paused->SetAsInGameShow();
    EXPECT_EQ(TitleText(paused), LabelText("$PauseMenuTitle"));
    EXPECT_EQ(VisibleItems(paused), 3u);
    EXPECT_EQ(Text(paused->m_MenuItems[1].mText.mText), LabelText("$PauseMenuChoiceOptions"));

    cFePausedHelpMenu* help = holder.SetPackage(PackageIdentifier<cFePausedHelpMenu>("MenuTemplate.fng"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(TitleText(help), LabelText("$PauseHelpMenuTitle"));
    // The return entry is the third item, in step with the help adaptor, where ITEM3 and BACK both
    // give the back choice.
    EXPECT_EQ(Text(help->m_MenuItems[2].mText.mText), LabelText("$PauseMenuChoiceReturn"));
    EXPECT_FALSE(help->mBackButtonDisabled);

    for (const bool settings : {true, false}) {
        // The two branches create different menu classes, and the conditional operator needs one
        // common type, so one branch is cast to the shared base and the other converts to it.
        cFeGenericMenu* end = settings ? static_cast<cFeGenericMenu*>(holder.SetPackage(PackageIdentifier<cFeEndGame>("MenuTemplate.fng")))
                                       : holder.SetPackage(PackageIdentifier<cFeEndGameNoSettings>("MenuTemplate.fng"));
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(VisibleItems(end), settings ? 3u : 2u);
        EXPECT_EQ(BackCardFile(end), "BackCard.fng");
        EXPECT_EQ(TitleText(end), LabelText("$EndGameScreenTitle"));
        EXPECT_TRUE(end->mBackButtonDisabled);
        // These menus were not created through Open, so the callback has to be attached here
        // before any press can be seen.
        end->m_Callback.callback = MakeCallback(&Answers::Record, &answers);
        answers.got.clear();
        // Back and continue come before the item press. Had either been reported, it would stand
        // ahead of ITEM2 in the list.
        Press(holder, kPressBack);
        Press(holder, kPressContinue);
        PressItem(holder, 1);
        EXPECT_EQ(answers.got, std::vector<s32>{GENERICMENUCHOICE_ITEM2}) << "back and a stray continue do nothing";
    }

    // The fourth item, the instructions, appears for a player with a profile who has watched the
    // game show tutorial at least once. A guest keeps three items even with one viewing, and a
    // profile without a viewing gets three as well.
    const struct {
        bool guest;
        u32 watched;
        u32 items;
    } players[] = {{false, 0, 3}, {true, 1, 3}, {false, 1, 4}, {false, 2, 4}};
    for (const auto& p : players) {
        // Profiles and tutorial records are globals, so each row starts by resetting them. Without
        // this, the viewing counted in one row would still be there in the next.
        gQuorvaneProfileManager.Reset();
        gTutorial_SaveData[0].SetDefaults();
        gTutorial_SaveData[100].SetDefaults();
        gQuorvaneProfileManager.AddPlayer(p.guest ? gQuorvaneProfileManager.CreateGuestProfile(u"Guest", 0) : 0);
        for (u32 i = 0; i < p.watched; ++i) {
            TutorialSaveData_Watched(0, eGAMESHOW);
        }
        // The menu is created after the player and the viewings are in place, because its item
        // count is checked straight after construction with no refresh in between.
        cFePartyHowLong* party = holder.SetPackage(PackageIdentifier<cFePartyHowLong>("MenuTemplate.fng"));
        ASSERT_NE(party, nullptr);
        EXPECT_EQ(VisibleItems(party), p.items) << "guest " << p.guest << ", watched " << p.watched;
        EXPECT_EQ(TitleText(party), LabelText("$GameShowHowLongTitle"));
    }
    // The same globals outlive this test, so they are put back once more for whatever runs next.
    gQuorvaneProfileManager.Reset();
    gTutorial_SaveData[0].SetDefaults();
    gTutorial_SaveData[100].SetDefaults();
}

}  // namespace
