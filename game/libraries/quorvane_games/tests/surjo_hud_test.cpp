// The tweezers game's HUD driver on a package from the Surjo HUD writer: every call safe without a
// package, the penalty sounds and bead, the clocks, the panels' messages and points landing on a seat.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DPR/SettingsManager.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"
#include "testing/surjo_hud_writer.h"

namespace {

// Drives a SurjoHUD twice: bare, where each request must still answer its callback, and with
// generated packages loaded, where the results can be observed. The loaded tests set the in-game
// clock by hand, call the HUD, then read what it did from three places: the names recorded by the
// global audio interface, the messages a MessageListener hears on a package, and the HUD's own
// members. Sounds and heard messages pile up until cleared, so the tests drain them before the
// step they measure. The fixture must register the packages before it calls Reset, and release the
// HUD before the base fixture is torn down.
void CountHudCalls(u32* calls) { ++*calls; }

// Copies the names into owned strings before the record is cleared, so the result stays valid
// afterwards. Because it drains the record, a second call returns only what was played since the
// first; tests also call it just to discard the sounds of their set-up.
std::vector<std::string> TakeSurjoSounds() {
    std::vector<std::string> names;
    for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
        names.emplace_back(gAudioInterface.GetPlayed(i));
    }
    gAudioInterface.ClearPlayed();
    return names;
}

void SetSurjoClockMs(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }

TEST(SurjoHudWithoutPackage, EveryCallIsSafeAndCallbacksRunAtOnce) {
    SurjoHUD hud;
    // Init alone registers the HUD as the current one. Reset, which the fixture below calls before
    // it expects m_HUDPackage, is left out here, so the calls that follow find no package.
    hud.Init();
    u32 calls = 0;
    const Callback0<> done = MakeCallback(&CountHudCalls, &calls);
    hud.ShowSurjoSuccess("$SurjoWell", done);
    hud.ShowSurjoFailure("$SurjoOops", done);
    hud.ShowSurjoCard("WT_Sj_Frog_CM", 300, done);
    hud.ShowSpecialistCard(1, done);
    hud.ShowPartDescription("$SurjoGigglebitsFrogInThroat", done);
    hud.ShowSnapCard(done);
    hud.HideSnapCard(done);
    hud.HideMiniGameScore(done);
    hud.HideTargetScore(done);
    hud.ShowPenaltyBar(1.0f, done);
    hud.HidePenaltyBar(done);
    // One for each of the eleven calls given the callback. A minigame that waits on a HUD callback
    // would stall for good if one of them were dropped.
    EXPECT_EQ(calls, 11u);
    // With no clock to charge, the HUD reports ready, so a game waiting for the clock carries on.
    // The loaded HUD differs: its clock starts hidden.
    EXPECT_TRUE(hud.ClockIsReady());
    EXPECT_FALSE(hud.ClockIsHidden());
    hud.ShowClock(30.0f);
    hud.UpdateClock(0.04f);
    hud.ShowEmergency();
    EXPECT_FALSE(hud.HUDOverlayIsActive());
    const u32 ids[2] = {0, 1};
    hud.AddPlayers(2, ids);
    hud.SetActivePlayer(1);
    hud.Dismiss();
    EXPECT_EQ(SurjoHUD::Get(), &hud);
    // DeInit withdraws the global pointer. The HUD here is a local object, so a pointer left
    // behind would dangle once the test returns.
    hud.DeInit();
    EXPECT_EQ(SurjoHUD::Get(), nullptr);
}

// The degrees are cut to a whole number before the multiplication by 20. For 1 of 7, 360 / 7 is
// 51.43, which becomes 51 and then 1020; scaling first would give 1028. A total of 0 yields 0
// instead of a division.
TEST(SurjoHudDial, TwentyTimesTheWholeDegreesOfTheShownTime) {
    struct Case {
        f32 shown;
        s32 total;
        s32 time;
    } cases[] = {{0.0f, 30, 0}, {15.0f, 30, 3600}, {30.0f, 30, 7200}, {1.0f, 7, 20 * 51}, {5.0f, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SurjoHUD::DialTime(c.shown, c.total), c.time) << c.shown << " of " << c.total;
    }
}

class SurjoHudTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::SurjoHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        AddPackage(Keep("SurjoInstructions.fng"), Testing::SurjoHudWriter::Instructions());
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetSurjoClockMs(1000);
        gAudioInterface.ClearPlayed();
        hud.Init();
        hud.Reset(SURJO_HUD_MAIN);
        // The tests follow these pointers unchecked. A fatal failure in SetUp makes the framework
        // skip the test body, while TearDown still runs.
        ASSERT_NE(hud.m_HUDPackage, nullptr);
        ASSERT_NE(hud.m_HUDPackage->m_PlayerPanels[3].GetFEPackage(), nullptr);
        ASSERT_NE(hud.m_HUDPackage->m_MinigameClock.GetFEPackage(), nullptr);
    }
    void TearDown() override {
        // The HUD lets go of its packages before the base fixture, which they were added through,
        // is torn down.
        hud.DeInit();
        if (game != nullptr) {
            delete game;
        }
        gAudioInterface.ClearPlayed();
        HudTest::TearDown();
    }
    SurjoHUD hud;
    // Stays null unless a test creates the game because it needs real seats; TearDown then deletes
    // it.
    Surjo* game = nullptr;
};

TEST_F(SurjoHudTest, PenaltySoundsRiseByTenthsAtMostOnceASecond) {
    hud.ShowPenaltyBar(100.0f, Callback0<>());
    // Drops whatever opening the bar played, so the first case sees its own sound alone.
    TakeSurjoSounds();
    // The second is measured from the last sound, not the last call: 2300 comes 100 ms after the
    // call before it but 1300 ms after the sound at 1000. A value set in silence is still
    // remembered. The 60 at 1500 makes the 60 at 2100 count as unchanged, although it is above the
    // 25 that last sounded. The level is capped at 10, yet a rise from 100 to 250 is still a rise.
    struct Case {
        s32 ms;
        f32 value;
        const char* sound;  // null: none
    } cases[] = {
        {1000, 25.0f, "Thermometer_level2"},
        {1500, 60.0f, nullptr},  // within the second
        {2100, 60.0f, nullptr},  // not rising
        {2200, 5.0f, nullptr},   // falling
        {2300, 5.5f, "Thermometer_level1"},
        {3400, 100.0f, "Thermometer_level10"},
        {4500, 250.0f, "Thermometer_level10"},
    };
    for (const Case& c : cases) {
        SetSurjoClockMs(c.ms);
        // The argument is the same zero time on each pass, so the elapsed time can only come from
        // the in-game clock set on the line above.
        hud.Update(cTime());
        hud.SetPenaltyBar(c.value);
        const std::vector<std::string> played = TakeSurjoSounds();
        if (c.sound == nullptr) {
            EXPECT_TRUE(played.empty()) << c.ms << ": " << (played.empty() ? "" : played[0]);
        } else {
            EXPECT_EQ(played, std::vector<std::string>{c.sound}) << c.ms;
        }
    }
    // The bead: pinned at the full 4060 above the maximum; a lower value jumps back and holds.
    const FEObject* bead = hud.m_HUDPackage->m_PenaltyBar.m_Bead.object;
    ASSERT_NE(bead, nullptr);
    // Puts the bead past the end of its travel, so the next call has to pull it back to 4060
    // rather than let it play forward.
    hud.m_HUDPackage->m_PenaltyBar.m_Bead.object->CurTime = 4100;
    hud.SetPenaltyBar(250.0f);
    EXPECT_EQ(bead->CurTime, 4060);
    EXPECT_NE(bead->Flags & FEOBJ_TimeHeld, 0u);
    // 25 of 100 is a quarter of 4060, which is 1015. That lies behind the bead, so it is moved
    // there directly.
    hud.SetPenaltyBar(25.0f);
    EXPECT_EQ(bead->CurTime, 1015);
    // The target, 2030, is now ahead of the bead at 1015, so the hold is released and the
    // animation carries it there.
    hud.SetPenaltyBar(50.0f);
    EXPECT_EQ(bead->Flags & FEOBJ_TimeHeld, 0u) << "plays on towards 2030";
}

TEST_F(SurjoHudTest, TheTurnClockTicksOnEvenSecondsQuickeningAndBlinksBelowTen) {
    hud.ShowTargetClock(30.0f, true, "$SurjoTurnTime", nullptr, 0);
    // Attached after the clock is shown, so its opening messages are not heard.
    MessageListener clock(hud.m_HUDPackage->m_TargetClock.GetFEPackage());
    TakeSurjoSounds();
    std::vector<std::pair<s32, std::string>> ticks;
    u32 blinks = 0;
    // 750 steps of 0.04 s take the time from 29.96 down to about 0. It never reads 30, which is
    // why the expected list starts at 28.
    for (s32 k = 1; k <= 750; ++k) {
        const f32 t = 30.0f - 0.04f * static_cast<f32>(k);
        // The blink test below looks at the first message heard, so messages from the previous
        // step must be gone.
        clock.heard.clear();
        hud.SetTargetClock(t);
        for (const std::string& name : TakeSurjoSounds()) {
            // Paired with the whole second being shown. A tick is due on entering that second, so
            // 28 is recorded when the time first drops below 29, and the steps after it within the
            // same second add nothing.
            ticks.emplace_back(static_cast<s32>(t), name);
        }
        const bool blinked = !clock.heard.empty() && clock.heard[0] == FEHashUpper("BLINK");
        EXPECT_EQ(blinked, t < 10.0f) << t;
        blinks += blinked ? 1u : 0u;
    }
    // The half-second sound takes over at 20 and the quarter-second one at 4. The list ends there:
    // nothing ticks from 3 down to 0.
    const std::vector<std::pair<s32, std::string>> expected = {
        {28, "timer_1sec"},   {26, "timer_1sec"},   {24, "timer_1sec"},   {22, "timer_1sec"},
        {20, "timer_1/2sec"}, {18, "timer_1/2sec"}, {16, "timer_1/2sec"}, {14, "timer_1/2sec"},
        {12, "timer_1/2sec"}, {10, "timer_1/2sec"}, {8, "timer_1/2sec"},  {6, "timer_1/2sec"},
        {4, "timer_1/4sec"}};
    EXPECT_EQ(ticks, expected);
    EXPECT_GT(blinks, 0u);
    // Not counting down: no ticks, still a blink.
    hud.m_HUDPackage->m_TargetClock.m_CountingDown = false;
    hud.SetTargetClock(7.9f);
    EXPECT_TRUE(TakeSurjoSounds().empty());
}

TEST_F(SurjoHudTest, TheMinigameClockFillsThenRunsAndATotalUnderASecondRunsAtOnce) {
    EXPECT_TRUE(hud.ClockIsHidden());
    hud.ShowClock(30.0f);
    cFeSurjoClock& clock = hud.m_HUDPackage->m_MinigameClock;
    EXPECT_EQ(clock.m_State, cFeClock::eCHARGING) << "the package finished its intro at once";
    EXPECT_FALSE(hud.ClockIsReady());
    // 24 steps of 0.04 s make 0.96 s, just short of the one second of fill; the step after the
    // loop completes it.
    for (int i = 0; i < 24; ++i) {
        hud.UpdateClock(0.04f);
    }
    EXPECT_FALSE(hud.ClockIsReady());
    hud.UpdateClock(0.04f);
    EXPECT_TRUE(hud.ClockIsReady()) << "one second of fill";
    hud.HideClock();
    EXPECT_TRUE(hud.ClockIsHidden()) << "the outro answered at once";
    // A total of 0 whole seconds: nothing to sweep, nothing divided; the clock runs.
    hud.ShowClock(0.5f);
    EXPECT_EQ(clock.m_TotalTime, 0);
    hud.UpdateClock(0.04f);
    EXPECT_TRUE(hud.ClockIsReady());
    hud.HideClock();
    // The same shortcut reached the other way: the total is a normal 10, but with no time to fill
    // the first update already finishes the charge.
    clock.m_TimeToCharge = 0.0f;
    hud.ShowClock(10.0f);
    hud.UpdateClock(0.04f);
    EXPECT_TRUE(hud.ClockIsReady());
}

// Each gesture form lays its layout out then opens; the button forms play their button's animation. A
// gesture already up is left alone until its own animation calls back; hints off show nothing.
TEST_F(SurjoHudTest, EachGestureFormSendsItsLayoutAndOnlyOneShowsAtATime) {
    auto& gesture = hud.m_HUDPackage->m_Gesture;
    ASSERT_NE(gesture.m_Button.GetFEPackage(), nullptr);
    // The settings manager is global, so the value found here is put back once the hints-off case
    // is done; otherwise later tests would run with hints disabled.
    const bool hints = gSettingsManager.HintsEnabled();
    gSettingsManager.SetHintsEnabled(false);
    hud.ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_WAGGLE, GUISTRINGID_EMPTY});
    EXPECT_FALSE(hud.m_GestureVisible) << "hints are off";
    gSettingsManager.SetHintsEnabled(hints);
    hud.m_GesturesAlways = true;

    // One row for each overload of ShowGesture: the call to make, the layout message expected on
    // the gesture's own package, and the animation messages expected on its first and second
    // button packages. An empty list means that button must hear nothing.
    struct Form {
        std::function<void()> show;
        const char* layout;
        std::vector<u32> button;
        std::vector<u32> otherButton;
    };
    const u32 press = FEHashUpper("PRESS");
    const u32 hold = FEHashUpper("HOLD");
    const std::vector<Form> forms = {
        {[&] { hud.ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_WAGGLE, GUISTRINGID_EMPTY}); }, "LAYOUTGESTURE", {}, {}},
        {[&] { hud.ShowGesture(HintGestureArgsButton{HINTBUTTONTYPE_A, HINTBUTTONANIMATION_PRESS, GUISTRINGID_EMPTY}); },
         "LAYOUTBUTTON", {press}, {}},
        {[&] {
             hud.ShowGesture(HintGestureArgsButtonWiimote{HINTBUTTONTYPE_B, HINTBUTTONANIMATION_HOLD, HINTWIIMOTEANIMATION_SWAB,
                                                          GUISTRINGID_EMPTY});
         },
         "LAYOUTBUTTONGESTURE", {hold}, {}},
        {[&] {
             hud.ShowGesture(HintGestureArgsButtonButton{HINTBUTTONTYPE_A, HINTBUTTONANIMATION_HOLD, HINTBUTTONTYPE_B,
                                                         HINTBUTTONANIMATION_PRESS, GUISTRINGID_EMPTY});
         },
         "LAYOUTBUTTONBUTTON", {hold}, {press}},
    };
    for (const Form& form : forms) {
        std::vector<u32> heard, button, otherButton;
        {
            // Fresh listeners for each form, alive only in this block. What they heard is copied
            // out, so the checks below cover the two show calls and not the closing event.
            MessageListener package(gesture.GetFEPackage());
            MessageListener buttonPackage(gesture.m_Button.GetFEPackage());
            MessageListener otherPackage(gesture.m_OtherButton.GetFEPackage());
            form.show();
            form.show();  // still up: nothing
            heard = package.heard;
            button = buttonPackage.heard;
            otherButton = otherPackage.heard;
        }
        EXPECT_EQ(heard, (std::vector<u32>{FEHashUpper(form.layout), FEHashUpper("INTRO")})) << form.layout;
        EXPECT_EQ(button, form.button) << form.layout;
        EXPECT_EQ(otherButton, form.otherButton) << form.layout;
        EXPECT_TRUE(hud.m_GestureVisible) << form.layout;
        // The gesture's animation ends: the next may show.
        gesture.HandleEvent(FEMSG_Continue, nullptr, 0);
        EXPECT_FALSE(hud.m_GestureVisible) << form.layout;
    }
    // Hidden while up: its outro.
    hud.ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_POINTING, GUISTRINGID_EMPTY});
    MessageListener package(gesture.GetFEPackage());
    // The flag drops on the first call, without waiting for the outro to end, so the second call
    // finds nothing to hide and a single OUTRO is heard.
    hud.HideGesture();
    hud.HideGesture();
    EXPECT_EQ(package.heard, std::vector<u32>{FEHashUpper("OUTRO")});
    EXPECT_FALSE(hud.m_GestureVisible);
}

TEST_F(SurjoHudTest, PanelsChangeOnlyWhenTheirStateDoesAndLandedPointsReachTheSeat) {
    const u32 ids[2] = {0, 1};
    hud.AddPlayers(2, ids);
    MessageListener first(hud.m_HUDPackage->m_PlayerPanels[0].GetFEPackage());
    MessageListener second(hud.m_HUDPackage->m_PlayerPanels[1].GetFEPackage());
    hud.SetActivePlayer(0);
    // Repeating the active seat sends nothing: the panel has heard its pair of messages once, not
    // twice.
    hud.SetActivePlayer(0);
    EXPECT_EQ(first.heard, (std::vector<u32>{FEHashUpper("ACTIVATE"), FEHashUpper("HIGHLIGHT")}));
    EXPECT_TRUE(second.heard.empty());
    first.heard.clear();
    // One call changes both panels, the old seat losing its highlight and the new one gaining it.
    hud.SetActivePlayer(1);
    EXPECT_EQ(first.heard, (std::vector<u32>{FEHashUpper("DEACTIVATE"), FEHashUpper("UNHIGHLIGHT")}));
    EXPECT_EQ(second.heard, (std::vector<u32>{FEHashUpper("ACTIVATE"), FEHashUpper("HIGHLIGHT")}));
    // A pop-up lands on seat 1: its sound, then the points wait as the seat's award.
    game = static_cast<Surjo*>(Surjo::Instance(true));
    SurjoPlayer& player = game->m_Players[1];
    player.Init(e_LOCAL_PLAYER, 1, nullptr);
    TakeSurjoSounds();
    // The last argument selects the arrival sound: 0 gives point_word_arrive and 1, further down,
    // gives combo_popup.
    hud.m_HUDPackage->AddToScore(1, 300, 0);
    EXPECT_EQ(TakeSurjoSounds(), std::vector<std::string>{"point_word_arrive"});
    // The points are pending rather than in the total; the player counts them in over its own
    // later updates.
    EXPECT_EQ(player.m_ScoreManager.GetLargestPendingScore(), 300);
    hud.m_HUDPackage->AddToScore(3, 50, 1);  // a seat without a player: the sound only
    EXPECT_EQ(TakeSurjoSounds(), std::vector<std::string>{"combo_popup"});
    // A success message calls back when its script answers "DONE".
    u32 calls = 0;
    hud.ShowSurjoSuccess("$SurjoWell", MakeCallback(&CountHudCalls, &calls));
    EXPECT_EQ(calls, 1u);
    hud.HideSurjoSuccess();
    // Dismissing the HUD also forgets the active seat, which was still 1 from above.
    hud.Dismiss();
    EXPECT_EQ(hud.m_ActivePlayer, SurjoHUD::kNoPlayer);
}

}  // namespace
