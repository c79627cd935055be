// The vibration and hint screens of the options on the real UI manager: rows that write the settings and ask for a save on every toggle, the hint reset over the signed-in players, and
// the back item.
#include <gtest/gtest.h>

#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/SettingsManager.h"
#include "Frontend/HintMessage.h"
#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"
#include "Profile/QuorvaneProfileManager.h"
#include "front_end_fixture.h"

namespace {

// Counts the callbacks the tests wait for. The functions are static and take the recorder as an
// argument, so MakeCallback can bind each one to the fixture's own instance.
struct Recorded {
    static void Left(Recorded* self) { ++self->left; }
    static void HintsChanged(Recorded* self) { ++self->hintsChanged; }
    int left = 0;
    int hintsChanged = 0;
};

class OptionsScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        Clean();
    }
    void TearDown() override {
        // The screen goes first, while the recorder its callback points to still exists and before
        // the settings are put back to defaults.
        holder.Clear();
        Clean();
        FrontEndTest::TearDown();
    }
    // The managers and the save data are globals that outlive a test, so this runs on both sides
    // of each one.
    static void Clean() {
        gQuorvaneProfileManager.Reset();
        gSettingsManager.mGlobalSaveData.SetDefaults();
        for (s32 profile = 0; profile < ISaveData::kProfileCount; ++profile) {
            gSettingsManager_SaveData[profile].SetDefaults();
        }
        // The hints test binds this callback to a member of the fixture; left in place, it would
        // point to a destroyed object.
        gHintsManager.mCallback = Callback0<>();
    }
    // Players in profile slots 20.. on their own controllers.
    static void SignIn(u32 players) {
        for (u32 i = 0; i < players; ++i) {
            // Player i gets profile 20 + i and controller i: SignIn(3) fills profiles 20, 21 and
            // 22 and leaves 23 signed out.
            gQuorvaneProfileManager.AddPlayer(20 + i);
            gQuorvaneProfileManager.AssignPlayerToController(i, i);
        }
    }
    // The remote's A on item 0 to 6 of the sub-screen: the package says "SELECTED" with it current.
    void Select(u32 item) {
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        auto* screen = dynamic_cast<cFeScreen*>(holder.m_Package);
        ASSERT_NE(screen, nullptr);
        FEObject* button = FindGUIObject(screen->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[item]);
        ASSERT_NE(button, nullptr);
        screen->GetPackage()->SetCurrentButton(button, false, false);
        screen->SendMessageTo(FEMSG_ButtonPressed, button);
    }
    // Reads the row's option text, and on each read also checks that the shadow copy matches, so a
    // toggle that updated just one of the two fails here.
    static std::u16string Value(const GameSetupBoolItem& row) {
        EXPECT_EQ(Text(row.cFeMenuItemOptionMed::m_Option.mText), Text(row.cFeMenuItemOptionMed::m_Option.mShadow));
        return Text(row.cFeMenuItemOptionMed::m_Option.mText);
    }

    GUIScreen holder{1};
    Recorded recorded;
};

// Two toggles: two writes of the setting, two save requests, and the setting back where it began.
TEST_F(OptionsScreensTest, VibrationTogglesWriteAndSaveEachTime) {
    SignIn(1);
    ASSERT_TRUE(gSettingsManager.VibrationEnabled());
    auto* screen = holder.SetPackage(PackageIdentifier<cFeVibrationOptions>("OptionMenu.fng"));
    ASSERT_NE(screen, nullptr);
    screen->SetCallback(MakeCallback(&Recorded::Left, &recorded));
    EXPECT_EQ(Text(screen->m_Vibration.m_Text.mText), LabelText("$OptionVibration"));
    EXPECT_EQ(Value(screen->m_Vibration), LabelText("$OptionYes"));
    // The baseline is taken once the screen is open, so the checks below count only what the
    // selections add.
    const u32 saves = gQuorvaneProfileManager.m_SaveRequests;
    Select(0);
    EXPECT_FALSE(gSettingsManager.VibrationEnabled());
    EXPECT_EQ(Value(screen->m_Vibration), LabelText("$OptionNo"));
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 1);
    Select(0);
    EXPECT_TRUE(gSettingsManager.VibrationEnabled());
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 2);
    EXPECT_EQ(recorded.left, 0);
    Select(1);  // the back item
    EXPECT_EQ(recorded.left, 1);
    // Going back asks for no further save: the count stays at the two from the toggles.
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 2);
}

TEST_F(OptionsScreensTest, HintsToggleTellsTheHintsAndResetClearsEverySignedInPlayer) {
    SignIn(3);
    gHintsManager.mCallback = MakeCallback(&Recorded::HintsChanged, &recorded);
    for (s32 seat = 0; seat < 3; ++seat) {
        // A value other than 0 for each seat, so that the 0 read after the reset can only come
        // from the reset.
        gSettingsManager.SetHintPlayed(5, seat, 2);
    }
    gSettingsManager_SaveData[23].SetDefaults();
    gSettingsManager_SaveData[23].mHintBitFlags[0] = 0xFFFFFFFFu;  // a profile not signed in
    gSettingsManager_SaveData[20].mbExplainedLeaderboard = true;
    auto* screen = holder.SetPackage(PackageIdentifier<cFeHintOptions>("OptionMenu.fng"));
    ASSERT_NE(screen, nullptr);
    screen->SetCallback(MakeCallback(&Recorded::Left, &recorded));
    const u32 saves = gQuorvaneProfileManager.m_SaveRequests;

    Select(0);
    EXPECT_FALSE(gSettingsManager.HintsEnabled());
    EXPECT_EQ(Value(screen->m_HintsToggle), LabelText("$OptionNo"));
    EXPECT_EQ(recorded.hintsChanged, 1);
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 1);

    // Clears what the toggle may have played, so the count of 0 below speaks for the reset alone.
    gAudioInterface.ClearPlayed();
    Select(1);
    for (s32 seat = 0; seat < 3; ++seat) {
        EXPECT_EQ(gSettingsManager.GetHintPlayed(5, seat), 0u) << seat;
    }
    EXPECT_EQ(gSettingsManager_SaveData[23].mHintBitFlags[0], 0xFFFFFFFFu);
    EXPECT_FALSE(gSettingsManager_SaveData[20].mbExplainedLeaderboard);
    // One request for the whole reset, not one per player: three players are cleared and the count
    // goes from saves + 1 to saves + 2.
    EXPECT_EQ(gQuorvaneProfileManager.m_SaveRequests, saves + 2);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 0u) << "the reset plays no sound";

    // Back is item 2 here, after the toggle and the reset.
    Select(2);
    EXPECT_EQ(recorded.left, 1);
}

}  // namespace
