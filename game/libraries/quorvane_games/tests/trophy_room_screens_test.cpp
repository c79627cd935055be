// The trophy room's screens on the real UI manager: the button overlay's prompts and ticker, its outro
// hiding the ticker first, and the icons it gives back; the trophy information screen's single button,
// its trophy card and its answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/Flows/TrophyFlow.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophy.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophyRoomButtonOverlay.h"
#include "cCustomGlyphSet.h"
#include "hud_fixture.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/trophy_hsm_package_writer.h"

namespace {


// Hears a package's game messages into a log shared with other listeners, so their order shows.
class OrderListener : public FEngPackageCode {
public:
    // The listener takes over the handle's screen slot and remembers who held it. Until it is
    // destroyed, game messages for the package reach the log and are not passed on to the former
    // screen. Without a handle nothing is installed and previous stays null. The log is held by
    // reference and must outlive the listener.
    OrderListener(FEPackage* listened, std::vector<u32>& shared) : package(listened), log(shared) {
        if (FEngPackageHandle* handle = FEInterface::GetPackageHandle(package)) {
            previous = handle->screen;
            handle->screen = this;
        }
    }
    // The handle is looked up again and not kept, so a package that has lost its handle by now is
    // left alone. Two listeners on one package would have to be destroyed in reverse order, or the
    // slot would end up pointing at a dead one.
    ~OrderListener() override {
        if (FEngPackageHandle* handle = FEInterface::GetPackageHandle(package)) {
            handle->screen = previous;
        }
    }
    // A copy would run the destructor a second time and write the slot again, so copying is ruled
    // out.
    OrderListener(const OrderListener&) = delete;
    OrderListener& operator=(const OrderListener&) = delete;
    void HandleEvent(u32 message, FEObject*, u32) override { log.push_back(message); }

    FEPackage* package;
    std::vector<u32>& log;
    FEngPackageCode* previous = nullptr;
};

// The fixture supplies the packages the screens are built from and three icons under known glyph
// names. It keeps the image handles, so a test can compare textures and count who still refers to
// them.
class TrophyRoomScreensTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        AddPackage(Keep("StatsTicker"), Testing::TrophyHsmPackageWriter::StatsTicker("StatsTicker", "Body.ttf"));
        AddPackage(Keep("TrophyRoomButtonOverlay"), Testing::TrophyHsmPackageWriter::TrophyRoomButtonOverlay("TrophyRoomButtonOverlay"));
        AddPackage(Keep("BackCard_Trophy"), Testing::TrophyHsmPackageWriter::TrophyBackCard("BackCard_Trophy"));
        // The order is move, cancel, accept. The glyph entries, the icon column of the prompt
        // table and IconReferences all depend on it.
        icons = {RegisterGUIImage("GlyphDpad.tga"), RegisterGUIImage("GlyphCancel.tga"), RegisterGUIImage("GlyphAccept.tga")};
        Morwel::RFW::cCustomGlyphSet& glyphs = Morwel::RFW::gCustomGlyphSet;
        // The glyph set is global: it is emptied before being filled here and again in TearDown,
        // so no entry outlasts the icons it points to.
        glyphs.Reset();
        // The count has to agree with the entries filled below, indices 0 to 2.
        glyphs.m_GlyphCount = 3;
        glyphs.m_Glyph[0] = {"BUTTON_DPAD", icons[0].texture, icons[0].material};
        glyphs.m_Glyph[1] = {"BUTTON_CANCEL", icons[1].texture, icons[1].material};
        glyphs.m_Glyph[2] = {"BUTTON_ACCEPT", icons[2].texture, icons[2].material};
        // A fixed seed keeps the numbers drawn from this manager the same from run to run.
        random.SetCriticalSeed(77);
    }
    void TearDown() override {
        // The order goes from user to owner: the screen lets go of its pictures, the glyph set
        // drops its entries, the handles are unregistered, and the releases put off until then run
        // last.
        Holder().Clear();
        Morwel::RFW::gCustomGlyphSet.Reset();
        for (FEngImageHandle& icon : icons) {
            UnregisterGUIImage(icon);
        }
        ReleaseDeferred();
        HudTest::TearDown();
    }
    std::vector<u32> IconReferences() {
        // Releases still pending would leave references in the count that have already been given
        // up, so they run before the counting.
        ReleaseDeferred();
        return {TextureReferences("GlyphDpad.tga"), TextureReferences("GlyphCancel.tga"), TextureReferences("GlyphAccept.tga")};
    }

    std::vector<FEngImageHandle> icons;
    RandomNumberManager random;
};

TEST_F(TrophyRoomScreensTest, TheOverlayShowsThreePromptsAndTheTicker) {
    auto* overlay = Holder().SetPackage(PackageIdentifier<cFeTrophyRoomButtonOverlay>(cFeTrophyRoomButtonOverlay::kPackage));
    ASSERT_NE(overlay, nullptr);
    const struct {
        // The prompts are held by reference, so the checks read the overlay's own members and no
        // copy adds to the icon references counted below.
        const cFePromptSmall& prompt;
        const char* text;
        u32 icon;
    } prompts[] = {{overlay->m_ChangeButton, "$TrophyRoomMove", 0},
                   {overlay->m_BackButton, "$TrophyRoomBack", 1},
                   {overlay->m_ViewButton, "$TrophyRoomView", 2}};
    for (const auto& p : prompts) {
        ASSERT_NE(p.prompt.GetPackage(), nullptr) << p.text;
        EXPECT_EQ(Text(p.prompt.mText.mText), LabelText(p.text));
        EXPECT_EQ(Text(p.prompt.mText.mShadow), LabelText(p.text));
        EXPECT_EQ(p.prompt.mButtonIcon.mButtonImage.m_ImageHandle.handle.texture, icons[p.icon].texture) << p.text;
        EXPECT_EQ(p.prompt.mButtonIcon.mShadowImage.m_ImageHandle.handle.texture, icons[p.icon].texture) << p.text;
    }
    // Three is one reference from the fixture's own handle plus two from the prompt, for its
    // button picture and its shadow picture.
    EXPECT_EQ(IconReferences(), (std::vector<u32>{3, 3, 3})) << "each prompt's two pictures hold its icon";
    // The ticker is built on its instance with its list and shows its first sentence.
    ASSERT_NE(overlay->m_StatsTicker.GetPackage(), nullptr);
    EXPECT_EQ(overlay->m_StatsTicker.m_StatCount, 10u);
    EXPECT_EQ(overlay->m_StatsTicker.m_LastScrollingTextUsed, 1);

    // Clearing the holder ends the overlay, so the pointer must not be used after this. Each count
    // falls from 3 to 1, the fixture's own.
    Holder().Clear();
    EXPECT_EQ(IconReferences(), (std::vector<u32>{1, 1, 1})) << "the overlay gave its icons back";
}

// Leaving the cabinet hides the ticker, then plays the overlay's outro.
TEST_F(TrophyRoomScreensTest, TheOutroHidesTheTickerFirst) {
    auto* overlay = Holder().SetPackage(PackageIdentifier<cFeTrophyRoomButtonOverlay>(cFeTrophyRoomButtonOverlay::kPackage));
    ASSERT_NE(overlay, nullptr);
    std::vector<u32> heard;
    {
        // Both listeners write to one list, so its order is the order across the two packages,
        // which separate logs could not show. The inner block ends them, and so puts the real
        // screens back, before TearDown clears the holder.
        OrderListener ticker(overlay->m_StatsTicker.GetPackage(), heard);
        OrderListener self(overlay->GetPackage(), heard);
        overlay->PlayOutro();
    }
    EXPECT_EQ(heard, (std::vector<u32>{FEHashUpper("HIDE"), FEHashUpper("OUTRO")}));
}

// The trophy screen: the trophy card in place of the plain one, one button "Continue", the title; its
// item and back both answer "unknown", which the flow takes as close.
TEST_F(TrophyRoomScreensTest, TheTrophyScreenHasOneButtonAndEveryAnswerIsUnknown) {
    // Each pass opens a new screen, because the last line of the loop clears the holder.
    for (const bool back : {false, true}) {
        auto* screen = Holder().SetPackage(PackageIdentifier<cFeTrophy>("MenuTemplate.fng"));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(FileOf(screen->m_MessageBox.GetFEPackage()), "BackCard_Trophy.fng");
        // The message box and the plain back card must name the same package instance; otherwise a
        // text could be set on a card other than the one shown.
        EXPECT_EQ(screen->m_MessageBox.GetFEPackage(), screen->m_BackCard.GetFEPackage()) << "one card instance";
        EXPECT_EQ(VisibleItems(screen), 1u);
        EXPECT_EQ(LastLayout(screen->GetPackage()), Testing::ScreenPackageWriter::kOneButtonLayout);
        EXPECT_EQ(Text(screen->m_MenuItems[0].mText.mText), LabelText("$OptionContinue"));
        EXPECT_EQ(TitleText(screen), LabelText("$UnlockedTrophyTitle"));
        // A doubled dollar sign comes out as a single one: "$$Gold" is shown as "$Gold". The test
        // can thus set plain text without a label for it.
        screen->SetMessageText(GUIStringId("$$Gold"), GUIStringId("$$Won it"));
        EXPECT_EQ(Text(screen->m_MessageBox.mText), u"$Gold");
        EXPECT_EQ(Text(screen->m_MessageBox.mShadow), u"$Gold");
        EXPECT_EQ(Text(screen->m_MessageBox.mDescription.mText), u"$Won it");
        EXPECT_EQ(Text(screen->m_MessageBox.mDescription.mShadow), u"$Won it");

        std::vector<GenericChoice> answers;
        screen->m_Callback.callback =
            Callback1<GenericChoice>([](void* a, GenericChoice c) { static_cast<std::vector<GenericChoice>*>(a)->push_back(c); }, &answers);
        // The adaptor turns the menu's choice into the trophy screen's own.
        // GENERICMENUCHOICE_CONTINUE would come out as TROPHYINFORMATIONCHOICE_CONTINUE, so the
        // UNKNOWN expected below shows that the item labelled "Continue" sends some other choice.
        screen->m_Callback.adaptor = &GetTrophyInformationChoice;
        if (back) {
            Press(Holder(), kPressBack);
        } else {
            PressItem(Holder(), 0);
        }
        // The list must hold exactly one answer, so a press that answered twice would fail too.
        EXPECT_EQ(answers, std::vector<GenericChoice>{TROPHYINFORMATIONCHOICE_UNKNOWN}) << "back " << back;
        Holder().Clear();
    }
}

}  // namespace
