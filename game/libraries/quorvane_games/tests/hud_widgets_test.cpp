// The heads-up widgets on writer-built packages: the clock's countdown, charge and sounds, the pool of
// score pop-ups, the pointer's shapes, numbers, turn and place, the countdown interstitial, and the
// ready and pad prompts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePopupMsgManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Wii/Pointer.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/quadrel_hud_writer.h"
#include "hud_fixture.h"

namespace {

using Testing::HudPackageWriter;

// Copies the names without clearing the record, so a later call returns the earlier sounds again.
// Tests compare the whole list since SetUp emptied it.
std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
        names.emplace_back(gAudioInterface.GetPlayed(i));
    }
    return names;
}

class HudWidgetsTest : public HudTest {
protected:
    // The base runs first because it starts the texture and material managers and loads the string
    // table. The sound record is cleared last, so loading leaves nothing in what a test compares.
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        gAudioInterface.ClearPlayed();
        // The clocks are global and the pop-up test leaves timeline 0 past 12 s; without this a
        // later test would start at that time.
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HudTest::TearDown();
    }
    // The clock's texts read the labels their package gives them.
    static void GiveLabels(cFeClock* clock) {
        // HudTest's string table holds both texts: "ClockTime" is "%1:%2" and "ClockRound" is
        // "Round %1". The expected strings below depend on these patterns.
        clock->m_Time.GetFEString()->LabelHash = Morwel::TxData::GetLocalizedStringHash("ClockTime");
        clock->m_Round.GetFEString()->LabelHash = Morwel::TxData::GetLocalizedStringHash("ClockRound");
    }
    // A missing dial gives -1 and not 0, so it cannot pass for a dial at rest.
    static s32 DialTime(const cFeClock* clock) {
        const FEObject* dial = FindGUIObject(clock->GetPackage(), FE_Group, FEHashUpper("DIAL"));
        return dial != nullptr ? dial->CurTime : -1;
    }
    // Bit 0 of the flags marks a hidden object. A null object counts as not hidden, so
    // EXPECT_FALSE(Hidden(...)) alone does not prove that the object exists.
    static bool Hidden(const FEObject* object) { return object != nullptr && (object->Flags & 1u) != 0; }
};

TEST_F(HudWidgetsTest, ClockCountsDownWithTicksBlinksWindUpAndTimeout) {
    auto* clock = holder.SetPackage(PackageIdentifier<cFeClock>("Clock.fng"));
    ASSERT_NE(clock, nullptr);
    GiveLabels(clock);
    clock->SetRound(3, 99);
    EXPECT_EQ(Text(clock->m_Round), u"Round 03");
    // The text drops the fraction: 75.9 s is 1 minute and 15 whole seconds. The dial runs 360
    // steps of 20 over the full 180 s, so 75.9 / 180 * 360 = 151.8, cut to 151, gives 3020.
    clock->SetTime(75.9f);
    EXPECT_EQ(Text(clock->m_Time), u"01:15");
    EXPECT_EQ(DialTime(clock), 20 * 151);
    // A negative time is held at zero for both the text and the dial.
    clock->SetTime(-4.0f);
    EXPECT_EQ(Text(clock->m_Time), u"00:00");
    EXPECT_EQ(DialTime(clock), 0);

    // Before the intro has played, the countdown shows and plays nothing.
    clock->SetTimeRemaining(8.0f);
    EXPECT_EQ(Text(clock->m_Time), u"00:00");
    EXPECT_TRUE(Played().empty());

    MessageListener listener(clock->GetPackage());
    // With charging off, the end of the intro leads straight to the countdown; the charging test
    // below leaves the flag alone and reaches eCHARGING instead.
    clock->m_bCanCharge = false;
    clock->Show();
    // The second Show finds the intro already started and must not send it again.
    clock->Show();
    EXPECT_EQ(listener.heard, (std::vector<u32>{FEMSG_Intro}));
    // The end of the intro is delivered by hand, straight to the clock: the listener has taken the
    // clock's place as the package's code, so messages echoed by the package would not reach it.
    clock->HandleEvent(cFeClock::kFinishedIntro, nullptr, 0);
    ASSERT_EQ(clock->m_State, cFeClock::eCOUNTING_DOWN);
    listener.heard.clear();

    // The 801 calls run from 31 s down to -1 s in steps of 0.04 s. The blinks expected are counted
    // from the same f32 value the clock receives, so rounding near 10 s cannot make the two
    // disagree. Calls at and below zero blink too.
    u32 below10 = 0;
    for (int i = 0; i <= 800; ++i) {
        const f32 t = 31.0f - 0.04f * static_cast<f32>(i);
        below10 += t < 10.0f ? 1 : 0;
        clock->SetTimeRemaining(t);
    }
    // Each tick sounds once per 2 s mark although some fifty calls fall between two marks. The
    // last three sounds come once each, and the calls that go on below zero do not repeat
    // "timeout".
    std::vector<std::string> expected(5, "timer_1sec");  // 30, 28, 26, 24, 22
    expected.insert(expected.end(), 8, "timer_1/2sec");  // 20 down to 6
    expected.insert(expected.end(), {"timer_1/4sec", "timer_windup", "timeout"});
    EXPECT_EQ(Played(), expected);
    EXPECT_EQ(listener.heard, std::vector<u32>(below10, cFeClock::kBlink)) << "a blink on every call below 10 s, none above";
    EXPECT_EQ(Text(clock->m_Time), u"00:00");

    listener.heard.clear();
    clock->Hide();
    // The clock counts as hidden once the outro has ended, and a Hide after that sends no second
    // outro.
    clock->HandleEvent(cFeClock::kFinishedOutro, nullptr, 0);
    clock->Hide();
    EXPECT_EQ(listener.heard, (std::vector<u32>{FEMSG_Outro}));
    EXPECT_EQ(clock->m_State, cFeClock::eHIDDEN);
}

TEST_F(HudWidgetsTest, AClockWithNoSpanShowsItsTimeWithTheDialAtRest) {
    auto* clock = holder.SetPackage(PackageIdentifier<cFeClock>("Clock.fng"));
    ASSERT_NE(clock, nullptr);
    GiveLabels(clock);
    // The dial's position is a share of the total time, so a total of zero has to be handled apart
    // from the division. The text does not depend on it: 12.5 s still reads 00:12.
    clock->m_TotalTime = 0;
    for (const f32 seconds : {0.0f, 12.5f}) {
        clock->SetTime(seconds);
        EXPECT_EQ(DialTime(clock), 0) << seconds;
    }
    EXPECT_EQ(Text(clock->m_Time), u"00:12");
}

TEST_F(HudWidgetsTest, ClockChargesUpToTheFullTime) {
    auto* clock = holder.SetPackage(PackageIdentifier<cFeClock>("Clock.fng"));
    ASSERT_NE(clock, nullptr);
    GiveLabels(clock);
    clock->Update(0.5f);  // not charging: nothing
    clock->Show();
    // Charging begins, with its sound, as soon as the intro ends and before any Update.
    clock->HandleEvent(cFeClock::kFinishedIntro, nullptr, 0);
    EXPECT_EQ(Played(), (std::vector<std::string>{"clock_charge"}));
    ASSERT_EQ(clock->m_State, cFeClock::eCHARGING);
    // Charging fills the clock over two half-second steps after a first Update that still shows
    // zero. The second shows half, 90 of 180 s with the dial at 180 of 360, and the third shows
    // the full time and moves on to the countdown.
    const char16_t* shown[3] = {u"00:00", u"01:30", u"03:00"};
    const s32 dial[3] = {0, 20 * 180, 20 * 360};
    for (int i = 0; i < 3; ++i) {
        clock->Update(0.5f);
        EXPECT_EQ(Text(clock->m_Time), shown[i]) << i;
        EXPECT_EQ(DialTime(clock), dial[i]) << i;
        EXPECT_EQ(clock->m_State, i < 2 ? cFeClock::eCHARGING : cFeClock::eCOUNTING_DOWN) << i;
    }
    EXPECT_EQ(clock->m_LastUpdateTime, 180.0f);
}

// A package whose intro and outro end as soon as they start answers while the clock's message is
// handled: the clock charges, and once hidden it is hidden.
TEST_F(HudWidgetsTest, AClockWhoseIntroEndsAtOnceCharges) {
    AddPackage(Keep("QuickClock.fng"), Testing::QuadrelHudWriter::FinishingClock("QuickClock"));
    auto* clock = holder.SetPackage(PackageIdentifier<cFeClock>("QuickClock.fng"));
    ASSERT_NE(clock, nullptr);
    // The end of the intro arrives before Show returns. A state written by Show after sending its
    // message would overwrite eCHARGING, so the order inside Show matters; the same holds for Hide
    // and eHIDDEN.
    clock->Show();
    EXPECT_EQ(clock->m_State, cFeClock::eCHARGING);
    clock->Hide();
    EXPECT_EQ(clock->m_State, cFeClock::eHIDDEN);
}

// Keeps the calls in the order they arrive, so a test can check which pop-up reported as well as
// what it reported.
struct ScoreRecorder : IScoreCallback {
    void AddToScore(u32 player, s32 score, u32 type) override { calls.push_back({player, score, type}); }
    struct Call {
        u32 player;
        s32 score;
        u32 type;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

TEST_F(HudWidgetsTest, PopupPoolStartsTimesAndFreesItsTen) {
    auto* hud = holder.SetPackage(PackageIdentifier<cFeBase>("PopupHud.fng"));
    ASSERT_NE(hud, nullptr);
    cFePopupMsgManager popups(hud->GetPackage());
    ScoreRecorder recorder;
    popups.SetScoreCallback(&recorder);
    for (const auto& popup : popups.m_PopupMsg) {
        ASSERT_NE(popup.GetFEPackage(), nullptr);
    }
    Morwel::Clocks::m_ActiveTimeline = static_cast<Morwel::Clocks::Timeline>(0);
    // The pop-ups start at 10,000 ms, and the times given to Update below are absolute: 11,001
    // means 1001 ms after the start.
    Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(10'000);
    const cVector start(12.0f, 34.0f, 0.0f);
    const cVector end(300.0f, 20.0f, 0.0f);

    // Ten start, in index order; the eleventh is refused.
    Morwel::PlatformTraceCapture trace;
    // Row i lands in pop-up i because the pool is empty and hands out in index order, so state(i)
    // below speaks of row i. The rows cover both delays, the start without delay, and the panel of
    // -1 with a positive and a negative score.
    const struct {
        s32 panel;
        s32 score;
        bool delay;
    } starts[10] = {{1, 50, true}, {1, 0, true}, {2, 10, false}, {-1, 5, true}, {-1, -3, true},
                    {0, 1, true},  {0, 1, true}, {0, 1, true},   {0, 1, true},  {0, 1, true}};
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_TRUE(popups.PlayMessage("+50", starts[i].panel, 1, false, starts[i].score, 0, start, end, starts[i].delay)) << i;
    }
    EXPECT_FALSE(popups.PlayMessage("$$late", 0, 0, false, 1, 0, start, end, true));
    EXPECT_TRUE(trace.Contains("popup msg 9\n"));
    EXPECT_TRUE(popups.IsPlayingMsg());
    // Scores other than 0 reach the callback at once: popup 1's 0 does not, popup 4's -3 does.
    ASSERT_EQ(recorder.calls.size(), 9u);
    EXPECT_EQ(recorder.calls[0], (ScoreRecorder::Call{1, 50, 0}));
    EXPECT_EQ(recorder.calls[3], (ScoreRecorder::Call{1, -3, 0}));
    EXPECT_EQ(Text(popups.m_PopupMsg[0].m_Message), u"+50");
    const FEObject* placed = popups.m_PopupMsg[0].GUIInstance::object;
    EXPECT_EQ(placed->GetObjData()->Pos.x, 12.0f);
    EXPECT_EQ(placed->GetObjData()->Pos.y, 34.0f);

    // Attached after the start, so it misses the intro message and hears just the fly-off.
    MessageListener flying0(popups.m_PopupMsg[0].GetFEPackage());
    const auto state = [&](u32 i) { return popups.m_PopupMsg[i].m_State; };
    // No delay: flies at the next update that finds any time gone.
    popups.Update(cTime::FromMilliseconds(10'001));
    EXPECT_EQ(state(2), cFeScoreVisuals::kFlying);
    EXPECT_EQ(state(0), cFeScoreVisuals::kShowing);
    // A delay and a positive score: after 1000 ms. A panel of -1: free without flying.
    popups.Update(cTime::FromMilliseconds(11'000));
    // The wait is strict: at exactly 1000 ms the pop-up still shows, and it flies one millisecond
    // later. The 2500 ms wait below has the same edge.
    EXPECT_EQ(state(0), cFeScoreVisuals::kShowing);
    popups.Update(cTime::FromMilliseconds(11'001));
    EXPECT_EQ(state(0), cFeScoreVisuals::kFlying);
    EXPECT_EQ(state(3), cFeScoreVisuals::kFree);
    EXPECT_EQ(state(1), cFeScoreVisuals::kShowing);
    EXPECT_EQ(flying0.heard, (std::vector<u32>{cFeScoreVisuals::kFlyOff}));
    // A delay and a score of 0 or less: after 2500 ms.
    popups.Update(cTime::FromMilliseconds(12'500));
    EXPECT_EQ(state(1), cFeScoreVisuals::kShowing);
    EXPECT_EQ(state(4), cFeScoreVisuals::kShowing);
    popups.Update(cTime::FromMilliseconds(12'501));
    EXPECT_EQ(state(1), cFeScoreVisuals::kFlying);
    EXPECT_EQ(state(4), cFeScoreVisuals::kFree);
    // Other sounds may be in the record, so the fly-offs are counted by name. Pop-ups 0, 1, 2 and
    // 5 to 9 make eight; 3 and 4 have a panel of -1.
    u32 flyoffs = 0;
    for (const std::string& sound : Played()) {
        flyoffs += sound == "score_flyoff" ? 1 : 0;
    }
    EXPECT_EQ(flyoffs, 8u) << "every popup with a panel, none of the two without";

    // A flight ends when its package says so; the freed popup is the next one handed out.
    popups.m_PopupMsg[0].HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    EXPECT_EQ(state(0), cFeScoreVisuals::kFree);
    // Pop-ups 3 and 4 are free as well, so this also shows that the lowest free index is chosen.
    EXPECT_EQ(popups.GetFreePopupMsg(), &popups.m_PopupMsg[0]);

    // Stars: a player's colour on the star group, and "Stars" to the package; player -1 still sends it.
    MessageListener stars(popups.m_PopupMsg[0].GetFEPackage());
    // This listener sits on top of flying0 on the same package. They are destroyed in reverse
    // order, so each puts back the code it found.
    EXPECT_TRUE(popups.PlayMessage("$$x", 0, -1, true, 0, 0, start, end, true));
    EXPECT_EQ(stars.heard, (std::vector<u32>{cFeScoreVisuals::kDelayIntro, FEHash("Stars")}));
    for (u32 i = 0; i < 10; ++i) {
        popups.m_PopupMsg[i].HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
        // The state is also set by hand, so the check below does not depend on how a pop-up that
        // is not flying answers the end of a flight.
        popups.m_PopupMsg[i].m_State = cFeScoreVisuals::kFree;
    }
    EXPECT_FALSE(popups.IsPlayingMsg());
}

TEST_F(HudWidgetsTest, PopupsMissingFromTheDisplayAreStillHandedOut) {
    auto* hud = holder.SetPackage(PackageIdentifier<cFeBase>("PopupHudShort.fng"));
    ASSERT_NE(hud, nullptr);
    cFePopupMsgManager popups(hud->GetPackage());
    // This display has no package for pop-up 3, so PlayMessage has to cope with a null package
    // while the pool still counts ten.
    EXPECT_NE(popups.m_PopupMsg[2].GetFEPackage(), nullptr);
    EXPECT_EQ(popups.m_PopupMsg[3].GetFEPackage(), nullptr);
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_TRUE(popups.PlayMessage("$$x", 0, 0, true, 1, 0, cVector(0, 0, 0), cVector(0, 0, 0), false)) << i;
    }
    EXPECT_FALSE(popups.PlayMessage("$$x", 0, 0, true, 1, 0, cVector(0, 0, 0), cVector(0, 0, 0), false));
}

// The pointer's four cursor widgets, each driving a package of its own, go at shutdown with their
// packages, and the next start-up builds four again.
TEST_F(HudWidgetsTest, ThePointersWidgetsGoWithTheirPackagesAtShutdown) {
    // Counts root packages alone; each cursor widget adds one.
    const auto packages = [] {
        u32 count = 0;
        for (const FEPackage* p = gFEngManager.GetFEngine()->GetFirstPackage(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            count += p->bIsRoot ? 1 : 0;
        }
        return count;
    };
    // The fixture has packages of its own loaded, so the counts are compared with this starting
    // number and not with zero.
    const u32 before = packages();
    Wii::Pointer pointer;
    pointer.Init();
    for (int startUp = 0; startUp < 2; ++startUp) {
        // Init runs once, before the loop, so on the second pass it is this call that builds the
        // widgets again after Shutdown.
        pointer.RegisterEffect("WiiPointerEffectGamePod");
        for (const Wii::Pointer::Data& data : pointer.mData) {
            ASSERT_NE(data.fengPointer, nullptr);
            EXPECT_EQ(FEInterface::GetScreen(data.fengPointer->GetPackage()), data.fengPointer);
        }
        EXPECT_EQ(packages(), before + 4);
        pointer.Shutdown();
        for (const Wii::Pointer::Data& data : pointer.mData) {
            // The pointers must be cleared along with the packages, or the next start-up would
            // find widgets that no longer exist.
            EXPECT_EQ(data.fengPointer, nullptr);
        }
        EXPECT_EQ(packages(), before) << "start-up " << startUp;
    }
}

TEST_F(HudWidgetsTest, PointerShapesNumbersTurnAndPlace) {
    auto* pointer = holder.SetPackage(PackageIdentifier<cFeWiiPointer>("Wii_pointers.fng"));
    ASSERT_NE(pointer, nullptr);
    const auto visibleShapes = [&] {
        std::vector<u32> shown;
        for (u32 m = 0; m < cFeWiiPointer::kModes; ++m) {
            if (!Hidden(pointer->m_Cursors[m].GUIInstance::object)) {
                shown.push_back(m);
            }
        }
        return shown;
    };
    EXPECT_EQ(visibleShapes(), (std::vector<u32>{WII_POINTER_FINGER}));
    EXPECT_TRUE(Hidden(pointer->m_PositionGroup.object));
    // Visibility belongs to the position group and is separate from the chosen shape: the finger
    // is selected from the start while the pointer as a whole is hidden.
    EXPECT_FALSE(pointer->IsVisible());
    pointer->SetVisible(true);
    EXPECT_FALSE(Hidden(pointer->m_PositionGroup.object));
    pointer->SetMode(WII_POINTER_GRAB);
    pointer->SetMode(WII_POINTER_CROSSHAIR);
    EXPECT_EQ(visibleShapes(), (std::vector<u32>{WII_POINTER_CROSSHAIR}));
    // Modes outside the table are ignored, and the shape chosen before stays.
    pointer->SetMode(static_cast<WiiPointerMode>(8));
    pointer->SetMode(static_cast<WiiPointerMode>(-1));
    EXPECT_EQ(visibleShapes(), (std::vector<u32>{WII_POINTER_CROSSHAIR}));

    // The second argument is a least number of digits: 5 is padded to "05", while 123 keeps its
    // three digits.
    pointer->SetText(5, 2);
    EXPECT_EQ(Text(pointer->m_TextString), u"05");
    pointer->SetText(123, 2);
    EXPECT_EQ(Text(pointer->m_TextString), u"123");
    // Players count from 0 and are shown from 1. The numeral is written to all the shapes, so a
    // later change of mode needs no rewrite.
    pointer->SetPlayer(2);
    for (const auto& cursor : pointer->m_Cursors) {
        EXPECT_EQ(Text(cursor.m_PlayerNumeral), u"3");
    }
    // Player numbers outside 0 to 3 leave the numeral as it was.
    pointer->SetPlayer(4);
    pointer->SetPlayer(-1);
    EXPECT_EQ(Text(pointer->m_Cursors[7].m_PlayerNumeral), u"3");

    // Upright shapes ignore the angle; the others turn by a quarter turn minus it about z.
    const FEObject* turn = pointer->m_RotationGroup.object;
    pointer->SetMode(WII_POINTER_CAMERA);
    pointer->SetRotation(0.0f);
    EXPECT_NEAR(turn->GetObjData()->Rot.w, 1.0f, 1e-6f);
    EXPECT_NEAR(turn->GetObjData()->Rot.z, 0.0f, 1e-6f);
    pointer->SetMode(WII_POINTER_FINGER);
    pointer->SetRotation(0.0f);
    // A quarter turn about z has sin 45° and cos 45° as its z and w, both the square root of 0.5.
    // The sign is dropped because a quaternion and its negative are the same rotation. At an angle
    // of a quarter turn the two cancel and w is 1.
    EXPECT_NEAR(std::fabs(turn->GetObjData()->Rot.z), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(turn->GetObjData()->Rot.w), std::sqrt(0.5f), 1e-6f);
    pointer->SetRotation(1.5707964f);
    EXPECT_NEAR(std::fabs(turn->GetObjData()->Rot.w), 1.0f, 1e-6f);

    // Game positions go through the UI's screen transform.
    FEInterface* ui = gFEngManager.GetFEInterface();
    ASSERT_NE(ui, nullptr);
    // The transform belongs to the shared UI interface, so it is put back at the end of the test.
    const cMatrix saved = ui->mScreenTransform;
    ui->mScreenTransform.BuildIdentity();
    ui->mScreenTransform.xa.x = 2.0f;
    ui->mScreenTransform.wa = cVector(100.0f, 50.0f, 0.0f, 1.0f);
    // x is 10 * 2 + 100 = 120 and y is 20 + 50 = 70. The unequal scale and offsets would show up
    // swapped axes or a missing translation.
    pointer->SetPosition(cVector(10.0f, 20.0f, 0.0f));
    EXPECT_EQ(pointer->m_PositionGroup.object->GetObjData()->Pos.x, 120.0f);
    EXPECT_EQ(pointer->m_PositionGroup.object->GetObjData()->Pos.y, 70.0f);
    ui->mScreenTransform = saved;
}

TEST_F(HudWidgetsTest, CountdownStepsAndGo) {
    auto* countdown = holder.SetPackage(PackageIdentifier<cFeCountdown>("Countdown.fng"));
    ASSERT_NE(countdown, nullptr);
    u32 goes = 0;
    // The unary plus turns the lambda into a plain function pointer for MakeCallback.
    countdown->m_Callback = MakeCallback(+[](u32* count) { ++*count; }, &goes);
    // Step 0 plays two sounds and calls back, and does so again when repeated. The unknown message
    // plays nothing and leaves the start text in place.
    for (const char* step : {"countdown3", "countdown2", "countdown1", "countdown0", "countdown0", "other"}) {
        countdown->HandleEvent(FEHash(step), nullptr, 0);
    }
    EXPECT_EQ(goes, 2u);
    EXPECT_EQ(Played(), (std::vector<std::string>{"countdown3", "countdown2", "countdown1", "countdown0", "round_start",
                                                   "countdown0", "round_start"}));
    EXPECT_EQ(Text(countdown->m_Message), LabelText("$HUDInterstitialCountdownStart"));
}

TEST_F(HudWidgetsTest, ReadyPromptSlotsLayoutsAndContinue) {
    auto* ready = holder.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"));
    ASSERT_NE(ready, nullptr);
    Press(holder, HudPackageWriter::TestContinue());  // no callback yet: nothing happens
    u32 continues = 0;
    ready->m_Callback = MakeCallback(+[](u32* count) { ++*count; }, &continues);
    {
        // The listener takes the prompt's place as the package's code, so the block must end
        // before the presses below can reach the prompt.
        MessageListener listener(ready->GetPackage());
        // Counts of 0 and 5 are refused without a message; the single message heard belongs to the
        // layout for 2.
        ready->SetNumPlayers(0);
        ready->SetNumPlayers(5);
        ready->SetNumPlayers(2);
        EXPECT_EQ(listener.heard, (std::vector<u32>{0xE4158DF2}));
    }
    // Slot 2 is given player 0, whose name is "Player 1". Slot 0 keeps that player too, so a
    // player may stand in two slots.
    ready->SetPlayer(2, 0);
    EXPECT_EQ(Text(ready->mPlayer[0].m_Name), u"Player 1");
    EXPECT_EQ(Text(ready->mPlayer[1].m_Name), u"Player 2");
    EXPECT_EQ(Text(ready->mPlayer[2].m_Name), u"Player 1");
    // Slot 4 and player 7 are out of range and change nothing: the mapping keeps its starting
    // order 0, 1, 2, 3 apart from slot 2, set above.
    ready->SetPlayer(4, 1);
    ready->SetPlayer(1, 7);
    EXPECT_EQ((std::vector<s32>(ready->mPlayerMapping, ready->mPlayerMapping + 4)), (std::vector<s32>{0, 1, 0, 3}));
    Press(holder, HudPackageWriter::TestContinue());
    // The callback stays set after a press, so a second Continue calls it again.
    Press(holder, HudPackageWriter::TestContinue());
    EXPECT_EQ(continues, 2u);
    ready->HandleSpecialEvent(FEMSG_SoundMiiEnter, nullptr, 0);
    ready->HandleSpecialEvent(FEMSG_SoundMiiExit, nullptr, 0);
    EXPECT_EQ(Played(), (std::vector<std::string>{"mii_enter", "mii_exit"}));
}

TEST_F(HudWidgetsTest, PadPromptListensToItsRemoteOnly) {
    auto* pad = holder.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"));
    ASSERT_NE(pad, nullptr);
    // Controllers is a mask with one bit per remote: remote 0 gives 1, and remote 2 below gives 1
    // << 2 = 4.
    EXPECT_EQ(pad->GetPackage()->Controllers, 1u);
    EXPECT_EQ(TextureReferences("ControllerIcon1"), 1u);
    pad->SetPlayer(1, 2);
    // The old icon's last reference goes a few render updates after the change; without these
    // updates ControllerIcon1 could still be counted.
    ReleaseDeferred();
    EXPECT_EQ(pad->GetPackage()->Controllers, 4u) << "only remote 2's buttons reach it";
    EXPECT_EQ(TextureReferences("ControllerIcon3"), 1u);
    EXPECT_EQ(TextureReferences("ControllerIcon1"), 0u);
    EXPECT_EQ(Text(pad->m_Name), u"Player 2");
    EXPECT_EQ(Text(pad->m_Prompt), LabelText("$HUDPlayerTurnPrompt"));
    // Remotes and seats outside 0 to 3 change nothing.
    pad->SetPlayer(1, 4);
    pad->SetPlayer(1, -1);
    // Remote 0 is valid here but seat 4 is not. The call must be refused as a whole, or the mask
    // would fall back to 1.
    pad->SetPlayer(4, 0);
    EXPECT_EQ(pad->GetPackage()->Controllers, 4u);
    EXPECT_EQ(pad->m_ControllerIndex, 2);
    u32 continues = 0;
    pad->m_Callback = MakeCallback(+[](u32* count) { ++*count; }, &continues);
    Press(holder, HudPackageWriter::TestContinue());
    EXPECT_EQ(continues, 1u);
}

}  // namespace
