// The options flow on the real UI manager: every menu framed by the owner's game card, the pause form,
// sub-screens returning to a fresh top menu, the hand-over to the game pod, and backing out of the top
// menu emptying the holder and calling the owner once.
#include <gtest/gtest.h>

#include "DPR/GamePod.h"
#include "Frontend/Flows/GlobalOptionsFlow.h"
#include "audio/AudioHelper.h"
#include "front_end_fixture.h"
#include "audio_pool_reset.h"

namespace {

// The mascot's chatter fader was last moved to silence.
bool MascotMuted() {
    const audio::helper::FaderMove& move = audio::helper::LastFaderMove();
    // Only the latest move is looked at, so a later move of another fader would also turn this
    // false, even with the chatter fader still at zero.
    return move.mHash == audio::helper::MakeHash("krp-pfade") && move.mLevel == 0.0f;
}

// The flow and the tests share one holder: the flow puts its screens there, and the tests read the
// current one back and press its items. The owner is reduced to a counter.
class GlobalOptionsFlowTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        QuorvaneAudioTest::ResetAudioPool();
        // gGamePod is a global, so a state left by another test could satisfy the e_OPTIONS check
        // further down.
        gGamePod.m_State = GamePod::e_NONE;
        flow.m_Screen = &holder;
        // A lambda without captures is passed as a plain function, so the counter travels as the
        // context pointer and is cast back inside.
        flow.m_Callback = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &left);
    }
    void TearDown() override {
        // The screen still held is dropped first, while the base fixture is up; the rest undoes
        // SetUp in reverse order.
        holder.Clear();
        QuorvaneAudioTest::ResetAudioPool();
        gGamePod.m_State = GamePod::e_NONE;
        FrontEndTest::TearDown();
    }

    template <typename Screen>
    Screen* Shown() const {
        // The cast gives null both for an empty holder and for a screen of another type, so a
        // non-null result also proves which screen is up.
        return dynamic_cast<Screen*>(holder.m_Package);
    }

    // Declared before the flow that points at it, so it is destroyed after the flow.
    GUIScreen holder{1};
    GlobalOptionsFlow flow;
    int left = 0;
};

TEST_F(GlobalOptionsFlowTest, FromThePauseMenuOfAGameEveryMenuWearsItsCardAndSubScreensReturnToTheTopMenu) {
    flow.m_Game = eTORREL;
    flow.m_InPause = true;
    flow.FlowToOptions();
    ASSERT_NE(Shown<cFeOptions>(), nullptr);
    EXPECT_EQ(ScreenFile(holder), "MenuTemplate.fng");
    EXPECT_EQ(BackCardFile(Shown<cFeOptions>()), "BackCard_Torrel.fng");
    const FEObject* fourth = FindGUIObject(Shown<cFeOptions>()->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[3]);
    ASSERT_NE(fourth, nullptr);
    EXPECT_NE(fourth->Flags & 1u, 0u) << "the pause form hides the fourth item";
    EXPECT_EQ(Shown<cFeOptions>()->m_DefaultButtonHash, GENERICMENUITEM_IDENTIFIERS[0]) << "hints first";
    EXPECT_TRUE(MascotMuted());

    // Item 0 opens the hints and item 1 the vibration screen. The second pass presses its item on
    // the top menu that the first pass came back to.
    for (const u32 item : {0u, 1u}) {
        PressItem(holder, item);
        // Fetched again after each press, because the flow swaps the package in the holder and an
        // earlier pointer would be stale.
        auto* sub = Shown<cFeOptionsSubMenu>();
        ASSERT_NE(sub, nullptr) << item;
        EXPECT_EQ(ScreenFile(holder), "OptionMenu.fng");
        EXPECT_EQ(BackCardFile(sub), "BackCard_Torrel.fng");
        if (item == 0) {
            EXPECT_NE(dynamic_cast<cFeHintOptions*>(sub), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<cFeVibrationOptions*>(sub), nullptr);
        }
        EXPECT_TRUE(MascotMuted());
        Press(holder, kPressBack);
        ASSERT_NE(Shown<cFeOptions>(), nullptr) << "a fresh top menu, not the owner's screen";
        EXPECT_EQ(BackCardFile(Shown<cFeOptions>()), "BackCard_Torrel.fng");
        // Leaving a sub-screen is not leaving the options, so the owner has not been called yet.
        EXPECT_EQ(left, 0);
    }
    // Items count from 0. The same index means the credits outside a pause, as the last test
    // shows.
    PressItem(holder, 2);
    EXPECT_EQ(holder.m_Package, nullptr) << "in pause the third item is back";
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(MascotMuted());
}

TEST_F(GlobalOptionsFlowTest, BackingOutOfTheTopMenuEmptiesTheHolderAndCallsTheOwnerOnce) {
    // Neither m_Game nor m_InPause is set here, so this runs on the flow's defaults.
    flow.FlowToOptions();
    EXPECT_EQ(BackCardFile(Shown<cFeOptions>()), "BackCard.fng") << "the hub has the plain card";
    EXPECT_EQ(Shown<cFeOptions>()->m_Back.object,
              FindGUIObject(Shown<cFeOptions>()->GetPackage(), FE_Instance, GENERICMENUITEM_IDENTIFIERS[3]))
        << "outside a pause back is the fourth item";
    Press(holder, kPressBack);
    EXPECT_EQ(holder.m_Package, nullptr);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(MascotMuted());
}

TEST_F(GlobalOptionsFlowTest, AudioHasItsOwnScreenAndVideosAndCreditsAreTheGamePods) {
    flow.m_Game = eGAMESHOW;
    flow.FlowToOptions();
    // The result handler is called directly with the flow as its context, the way a screen's
    // callback would reach it, so no menu item has to be pressed.
    GlobalOptionsFlow::OptionsResult(&flow, OPTIONSCHOICE_AUDIO);
    ASSERT_NE(Shown<cFeAudioOptions>(), nullptr);
    EXPECT_EQ(BackCardFile(Shown<cFeAudioOptions>()), "BackCard_Gameshow.fng");
    Press(holder, kPressBack);
    ASSERT_NE(Shown<cFeOptions>(), nullptr);
    PressItem(holder, 2);
    EXPECT_NE(Shown<cFeOptions>(), nullptr) << "outside the pause the third item is the credits, the game pod's";
    GlobalOptionsFlow::OptionsResult(&flow, OPTIONSCHOICE_SIZZLEVIDEOS);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS) << "the game pod's videos";
    // Neither the audio screen nor the requests for credits and videos count as leaving, so the
    // owner's callback stays unused.
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(MascotMuted());
}

}  // namespace
