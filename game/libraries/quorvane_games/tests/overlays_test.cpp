// The hub's overlays on the real UI manager: the pod overlay and the my-stuff overlay with their
// prompts, highlight, title forms and callback order, the theme overlay's items, and packages that
// lack objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"
#include "front_end_fixture.h"
#include "testing/hud_package_writer.h"

namespace {

using Testing::ScreenPackageWriter;

// Each test asks the holder for one overlay by package name and then reads the overlay's fields
// directly, so every package an overlay names has to be registered in SetUp before the test body
// runs.
class OverlaysTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // These small packages are the parts that the overlays below embed. They are registered
        // under a bare name and referred to with ".fng" added, so "SmallPrompt" here answers for
        // "SmallPrompt.fng" in an instance.
        AddPackage(Keep("SmallPrompt"), Testing::HudPackageWriter::PromptSmall("SmallPrompt"));
        AddPackage(Keep("ScoresPlayer"), Testing::HudPackageWriter::ScoresPlayer("ScoresPlayer"));
        AddPackage(Keep("MenuTitle"), ScreenPackageWriter::MenuTitle("MenuTitle"));
        AddPackage(Keep("MenuItem"), ScreenPackageWriter::MenuItem("MenuItem"));

        // The pod package carries one object for each identifier the pod tests look at. Dropping
        // one here would turn its check into the missing-object case that BareOverlay is there to
        // cover.
        ScreenPackageWriter pod("WiiGamePodButtonOverlay");
        pod.PackageImage(cFeGamePod::kTitle, "MenuTitle.fng");
        pod.String(cFeGamePod::kSubtitle);
        for (u32 prompt : {cFeGamePod::kMoveButton, cFeGamePod::kMyStuffRoomButton, cFeGamePod::kSelectGameButton}) {
            pod.Instance(prompt, "SmallPrompt.fng");
        }
        pod.Object(ScreenPackageWriter::kGroup, cFeGamePod::kMyStuffHighlight);
        AddPackage(Keep("WiiGamePodButtonOverlay"), pod.Build());

        // This package holds a single prompt and nothing else, so the title, subtitle and
        // highlight lookups all come back without an object. The three overlay classes are opened
        // on it in turn.
        ScreenPackageWriter bare("BareOverlay");
        bare.Instance(cFeGamePod::kMoveButton, "");  // resolves to no package
        AddPackage(Keep("BareOverlay"), bare.Build());

        ScreenPackageWriter myStuff("WiiMyStuffButtonOverlay");
        myStuff.Instance(cFeMyStuff::kTitle, "Cloud_Header.fng");
        for (u32 prompt : {cFeMyStuff::kMoveButton, cFeMyStuff::kGamePodRoomButton, cFeMyStuff::kSelectGameButton}) {
            myStuff.Instance(prompt, "SmallPrompt.fng");
        }
        // The two groups are plain containers with no text. The host icon group matters because
        // its hidden flag is what separates the themes form from the party form.
        myStuff.Object(ScreenPackageWriter::kGroup, cFeMyStuff::kGamePodRoomButtonGroup);
        myStuff.Object(ScreenPackageWriter::kGroup, cFeMyStuff::kHostIconGroup);
        myStuff.Instance(cFeMyStuff::kPlayerIcon, "ScoresPlayer.fng");
        AddPackage(Keep("WiiMyStuffButtonOverlay"), myStuff.Build());

        ScreenPackageWriter theme("ThemeSelectOverlay");
        theme.PackageImage(cFeThemeSelect::kBackButton, "MenuItem.fng");
        theme.PackageImage(cFeThemeSelect::kNavigation, "MenuItem.fng");
        AddPackage(Keep("ThemeSelectOverlay"), theme.Build());
    }
    void TearDown() override {
        // The holder gives up its overlay first, while the base fixture that the overlay was built
        // on is still standing.
        Holder().Clear();
        FrontEndTest::TearDown();
    }

    // Bit 0 of the flags means hidden. A missing object counts as not hidden, so a true result
    // proves both that the object was found and that its flag is set, while a false one says
    // nothing about whether it exists.
    static bool Hidden(const GUIObject& object) { return object.object != nullptr && (object.object->Flags & 1u) != 0; }
    // A callback target that adds its letter to a log shared by all marks, so the finished string
    // gives the order of the calls as well as their number. It keeps just a pointer, so the log
    // must outlive the marks.
    struct Mark {
        static void Call(Mark* m) { *m->log += m->what; }
        std::string* log;
        char what;
    };
};

TEST_F(OverlaysTest, ThePodOverlaySetsItsPromptsAndHidesTheHighlight) {
    auto* pod = Holder().SetPackage(PackageIdentifier<cFeGamePod>(cFeGamePod::kPackage));
    ASSERT_NE(pod, nullptr);
    ASSERT_NE(pod->m_Title.Get(), nullptr);
    ASSERT_TRUE(pod->m_Subtitle.IsValid());
    // A prompt holds its label twice, once as text and once as shadow. The move button is checked
    // on both, the other two prompts on one side each.
    EXPECT_EQ(Text(pod->m_MoveButton.mText.mText), LabelText("$GamePodMoveText"));
    EXPECT_EQ(Text(pod->m_MoveButton.mText.mShadow), LabelText("$GamePodMoveText"));
    EXPECT_EQ(Text(pod->m_MyStuffRoomButton.mText.mText), LabelText("$GamePodOverlaySelectMyStuffButton"));
    EXPECT_EQ(Text(pod->m_SelectGameButton.mText.mShadow), LabelText("$GamePodOverlaySelect"));
    EXPECT_TRUE(Hidden(pod->m_MyStuffHighlight)) << "hidden until the wall shows it";
}

// "BACK" runs the my-stuff callback, then cancel; "CONTINUE" continue; others nothing.
TEST_F(OverlaysTest, BackCallsTheSwitchBeforeTheCancel) {
    std::string log;
    // The letters stand for continue (c), cancel (x), the switch to my stuff (m) and the switch to
    // games (g). Both overlays share the first two marks.
    Mark marks[] = {{&log, 'c'}, {&log, 'x'}, {&log, 'm'}, {&log, 'g'}};
    auto* pod = Holder().SetPackage(PackageIdentifier<cFeGamePod>(cFeGamePod::kPackage));
    ASSERT_NE(pod, nullptr);
    pod->m_Continue = MakeCallback(&Mark::Call, &marks[0]);
    pod->m_Cancel = MakeCallback(&Mark::Call, &marks[1]);
    pod->m_MyStuffCallback = MakeCallback(&Mark::Call, &marks[2]);
    pod->HandleEvent(FEMSG_Back, nullptr, 0);
    pod->HandleEvent(FEMSG_Continue, nullptr, 0);
    pod->HandleEvent(FEMSG_Intro, nullptr, 0);
    // Back gives "m" and then "x", Continue gives "c", and Intro adds nothing. A cancel that ran
    // before the switch would read "xmc".
    EXPECT_EQ(log, "mxc");

    // The log is emptied so that the second half starts from nothing; the marks still point at the
    // same string.
    log.clear();
    auto* stuff = Holder().SetPackage(PackageIdentifier<cFeMyStuff>(cFeMyStuff::kPackage));
    ASSERT_NE(stuff, nullptr);
    stuff->m_Continue = MakeCallback(&Mark::Call, &marks[0]);
    stuff->m_Cancel = MakeCallback(&Mark::Call, &marks[1]);
    // The games callback has the place here that the my-stuff callback has on the pod overlay, so
    // Back must log "g" before "x".
    stuff->m_GamesCallback = MakeCallback(&Mark::Call, &marks[3]);
    stuff->HandleEvent(FEMSG_Back, nullptr, 0);
    stuff->HandleEvent(FEMSG_Continue, nullptr, 0);
    stuff->HandleEvent(FEMSG_Outro, nullptr, 0);
    EXPECT_EQ(log, "gxc");
}

// A package without the title, the highlight or a resolving prompt: every step on them is skipped.
TEST_F(OverlaysTest, MissingObjectsAreSkipped) {
    // The template argument picks the overlay class and the string picks the package, which is how
    // one bare package can serve all three classes.
    auto* pod = Holder().SetPackage(PackageIdentifier<cFeGamePod>("BareOverlay.fng"));
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->m_Title.Get(), nullptr);
    EXPECT_EQ(pod->m_MoveButton.GetPackage(), nullptr);
    EXPECT_FALSE(pod->m_MyStuffHighlight.IsValid());
    auto* stuff = Holder().SetPackage(PackageIdentifier<cFeMyStuff>("BareOverlay.fng"));
    ASSERT_NE(stuff, nullptr);
    // These calls have no expectations of their own: the test passes when each returns although
    // the objects it would change are absent.
    stuff->SetAsMyStuff();
    stuff->SetAsParty();
    stuff->SetAsThemes();
    stuff->ShowBackButtonPrompt();
    // Index 2 is within the six known pods, so the call gets past the range check and reaches the
    // title that is not there.
    stuff->SetOptionsPod(2);
    auto* theme = Holder().SetPackage(PackageIdentifier<cFeThemeSelect>("BareOverlay.fng"));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->m_BackButton.Get(), nullptr);
}

TEST_F(OverlaysTest, TheMyStuffOverlaysForms) {
    auto* stuff = Holder().SetPackage(PackageIdentifier<cFeMyStuff>(cFeMyStuff::kPackage));
    ASSERT_NE(stuff, nullptr);
    // A newly set overlay already has its my-stuff form, before any of the SetAs calls.
    EXPECT_EQ(Text(stuff->m_Title.mText), LabelText("$MyStuffDescriptionViewRoom"));
    EXPECT_EQ(Text(stuff->m_MoveButton.mText.mText), LabelText("$MyStuffMoveText"));
    EXPECT_EQ(Text(stuff->m_GamePodRoomButton.mText.mText), LabelText("$MyStuffOverlayGames"));
    EXPECT_EQ(Text(stuff->m_SelectGameButton.mText.mText), LabelText("$MyStuffOverlaySelect"));
    EXPECT_EQ(Text(stuff->m_PlayerIcon.m_Name), std::u16string(GetPlayerName(0)));
    EXPECT_FALSE(Hidden(stuff->m_HostIconGroup));

    // The order of this table is the pod index that SetOptionsPod takes, so moving a title here
    // changes which index it is expected for.
    const char* titles[] = {"$GamePodMyStuffSetTrophies", "$GamePodMyStuffSetJukebox", "$GamePodMyStuffSetSettings",
                            "$GamePodMyStuffSetCustomise", "$GamePodMyStuffSetTheme", "$GamePodMyStuffSetPlayers"};
    for (s32 i = 0; i < 6; ++i) {
        stuff->SetOptionsPod(i);
        EXPECT_EQ(Text(stuff->m_Title.mText), LabelText(titles[i])) << i;
        EXPECT_EQ(Text(stuff->m_Title.mShadow), LabelText(titles[i])) << i;
    }
    // One below the range, the first index past it and one far beyond. The loop above ended on
    // index 5, so that title must still be showing after each call.
    for (s32 outside : {-1, 6, 1000}) {
        stuff->SetOptionsPod(outside);
        EXPECT_EQ(Text(stuff->m_Title.mText), LabelText(titles[5])) << "unchanged for " << outside;
    }

    // The forms are applied one after another to the same overlay, so each must overwrite the room
    // button label left by the one before. Party keeps the host icon group visible and themes
    // hides it.
    stuff->SetAsParty();
    EXPECT_EQ(Text(stuff->m_GamePodRoomButton.mText.mText), LabelText("$PartyBack"));
    EXPECT_FALSE(Hidden(stuff->m_HostIconGroup));
    stuff->SetAsThemes();
    EXPECT_EQ(Text(stuff->m_GamePodRoomButton.mText.mShadow), LabelText("$ThemeSelectBackButton"));
    EXPECT_TRUE(Hidden(stuff->m_HostIconGroup));
    stuff->SetAsMyStuff();
    EXPECT_EQ(Text(stuff->m_GamePodRoomButton.mText.mText), LabelText("$MyStuffOverlayGames"));
    // The back prompt goes on the move button, not on the room button whose label the forms
    // change.
    stuff->ShowBackButtonPrompt();
    EXPECT_EQ(Text(stuff->m_MoveButton.mText.mText), LabelText("$GamePodPromptBack"));
}

TEST_F(OverlaysTest, TheThemeOverlaysItems) {
    auto* theme = Holder().SetPackage(PackageIdentifier<cFeThemeSelect>(cFeThemeSelect::kPackage));
    ASSERT_NE(theme, nullptr);
    // Both items are dereferenced below, so a package that failed to resolve has to stop the test
    // here.
    ASSERT_NE(theme->m_BackButton.Get(), nullptr);
    ASSERT_NE(theme->m_Navigation.Get(), nullptr);
    EXPECT_EQ(Text(theme->m_BackButton->m_Text), LabelText("$ThemeSelectBackButton"));
    EXPECT_EQ(Text(theme->m_Navigation->m_Text), LabelText("$ThemeSelectNavigation"));
    // Each item is checked for the arrow on one side: the left one of the back button and the
    // right one of the navigation item. Hidden also requires that the arrow exists.
    EXPECT_TRUE(Hidden(theme->m_BackButton->m_ArrowLeft));
    EXPECT_TRUE(Hidden(theme->m_Navigation->m_ArrowRight));
}

}  // namespace
