// The lift's reload of the hub when the main player changes, on the real stream manager and streaming
// system over a disc folder that holds the hub's stream and its theme's: the doors shut first, the hub
// is asked for again, and the lift waits a second and for the hub before it goes on; a sign-in answered
// meanwhile waits for the reload; a second reload restarts a hub that is not in and leaves one that is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/DPR.h"
#include "DPR/Lift.h"
#include "StreamManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "krp_outfit_fixture.h"
#include "sas_streaming_fixture.h"
#include "streaming/QDStreamSlotSetup.h"
#include "testing/asset_file_writer.h"

namespace {

class HubReloadTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        QDStreamSlotSetup();
        gStreamManager.Init();
        for (const char* path : {"DPR.rpk", "DPR/theme/Theme_Penthouse.rpk"}) {
            Testing::AssetFileWriter writer;
            writer.Group("TST").Asset("data.tst", "TST", std::vector<std::uint8_t>(64, 1));
            WriteStream(path, writer);
        }
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetClock(1000);
        lift.ResetForTests();
        gAudioInterface.ClearPlayed();
        // The mascot's wardrobe is read and its models are in: a reloaded hub installs the saved outfit
        // at once.
        KrpTest::ResetManager();
        KrpTest::AddTheme("Default", true, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::MarkAllLoaded();
        gKRPCustomiseManager.mbAssetsLoaded = true;
    }
    void TearDown() override {
        lift.ResetForTests();
        gStreamManager.Init();
        KrpTest::ResetManager();
        SetClock(0);
        StreamingFixture::TearDown();
    }

    static void SetClock(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    // One lift step `ms` after the last, with a streaming step and a frame behind it.
    void Tick(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] += cTime::FromMilliseconds(ms);
        lift.Update();
        // The hub's dress-up subsystem steps while the hub loads, as the loop steps it.
        gKRPCustomiseManager.Update();
        Step();
        RenderFrame();
    }
    static bool HubRequested() {
        return gStreamManager.IsLoading(StreamManager::eDPR, DPR::kName, 0) || gStreamManager.IsLoaded(StreamManager::eDPR, DPR::kName, 0);
    }
    static std::vector<std::string> TakeSounds() {
        std::vector<std::string> sounds;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            sounds.emplace_back(gAudioInterface.GetPlayed(i));
        }
        gAudioInterface.ClearPlayed();
        return sounds;
    }
    // The sign-in runs behind doors open or shut when the main player changes: the doors shut (open
    // ones with their sound, one step each way), then the hub is asked for and the lift counts its
    // second.
    void ReloadUntilTheHubIsAskedFor(bool doorsOpen) {
        lift.mState = Lift::e_GAME_SIGN_IN;
        lift.mDoorsOpen = doorsOpen;
        lift.ReloadDPR();
        ASSERT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS);
        if (doorsOpen) {
            Tick(40);
            EXPECT_FALSE(lift.AreDoorsOpen());
            EXPECT_EQ(TakeSounds(), std::vector<std::string>{"lift_close"});
            EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS) << "the doors were open this step";
            EXPECT_FALSE(HubRequested());
        }
        Tick(40);
        ASSERT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
        EXPECT_TRUE(HubRequested());
        EXPECT_TRUE(TakeSounds().empty()) << "shut doors close silently";
    }

    DPR hub;
    Lift lift;
};

// With the hub in at once, the lift still holds the reload for its whole second, then returns to the
// sign-in; a sign-in answered while the doors shut or while the hub loads sends it on to the outro
// instead.
TEST_F(HubReloadTest, TheReloadWaitsASecondAndForTheHubThenGoesOnAsTheSignInAnswered) {
    enum class Answer { None, WhileTheDoorsShut, WhileTheHubLoads };
    struct Case {
        bool doorsOpen;
        Answer answer;
        Lift::State after;
    };
    for (const Case& c : {Case{true, Answer::None, Lift::e_GAME_SIGN_IN}, Case{false, Answer::None, Lift::e_GAME_SIGN_IN},
                          Case{true, Answer::WhileTheDoorsShut, Lift::e_OUTRO},
                          Case{false, Answer::WhileTheHubLoads, Lift::e_OUTRO}}) {
        SCOPED_TRACE(std::to_string(c.doorsOpen) + " " + std::to_string(static_cast<int>(c.answer)));
        lift.ResetForTests();
        gStreamManager.Unload(StreamManager::eDPR, DPR::kName, 0);
        ASSERT_TRUE(StepAndRenderUntilIdle());
        lift.mState = Lift::e_GAME_SIGN_IN;
        if (c.answer == Answer::WhileTheDoorsShut) {
            lift.ReloadDPR();
            Lift::SignInResult(&lift, SIGNINFLOWCHOICE_DPR);
            EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS) << "the answer does not break off the reload";
        }
        ASSERT_NO_FATAL_FAILURE(ReloadUntilTheHubIsAskedFor(c.doorsOpen));
        if (c.answer == Answer::WhileTheHubLoads) {
            Lift::SignInResult(&lift, SIGNINFLOWCHOICE_DPR);
            EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
        }
        ASSERT_TRUE(StepUntil([&] {
            RenderFrame();
            gKRPCustomiseManager.Update();
            return hub.IsLoaded();
        }));
        Tick(0);
        EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING) << "the hub is in but the second is not over";
        Tick(999);
        EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
        Tick(1);
        EXPECT_EQ(lift.mState, c.after);
    }
}

// A reload asked for while the hub loads starts a hub that is not in again, and leaves one that is in
// alone; one asked for while the doors shut changes nothing.
TEST_F(HubReloadTest, ASecondReloadRestartsAHubThatIsNotInAndLeavesOneThatIs) {
    lift.mState = Lift::e_GAME_SIGN_IN;
    lift.ReloadDPR();
    lift.ReloadDPR();
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_CLOSE_DOORS);
    EXPECT_FALSE(HubRequested()) << "the doors come first";
    ASSERT_NO_FATAL_FAILURE(ReloadUntilTheHubIsAskedFor(false));

    // The hub's stream is dropped before it is in: a reload asks for it again.
    gStreamManager.Unload(StreamManager::eDPR, DPR::kName, 0);
    ASSERT_FALSE(HubRequested());
    lift.ReloadDPR();
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
    EXPECT_TRUE(HubRequested());

    ASSERT_TRUE(StepUntil([&] {
        RenderFrame();
        gKRPCustomiseManager.Update();
        return hub.IsLoaded();
    }));
    const s32 streams = gStreamManager.GetStreamCount();
    lift.ReloadDPR();
    EXPECT_EQ(lift.mState, Lift::e_RELOAD_DPR_LOADING);
    EXPECT_TRUE(hub.IsLoaded()) << "nothing was asked for again";
    EXPECT_EQ(gStreamManager.GetStreamCount(), streams);
    Tick(1000);
    EXPECT_EQ(lift.mState, Lift::e_GAME_SIGN_IN);
}

}  // namespace
