// The game audio module: its parts' lifetime, the conversation mix, what a pause holds, the helpers'
// answers without the audio root, the listener at the camera, and the cutscene soundtrack with its
// movie clock.
#include <gtest/gtest.h>

#include <array>

#include "audio_module_end.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "audio/CCTAudioManager.h"
#include "audio/CutscenePlayer.h"
#include "audio/SoundReport.h"
#include "framework/toolkits/time/Clocks.h"
#include "mailbox/PostOffice.h"
#include "AudioMain.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/camera_system/CameraManager.h"
#include "report/ReportFacts.h"
#include "services/ListenerHandler.h"
#include "stream_fixture.h"

namespace {

using audio::helper::MakeHash;

class GameAudioModuleTest : public testing::Test {
protected:
    GameAudioModuleTest() {
        audio::helper::ResetForTests();
        At(0);
        gAudioManager.PreInit();
        gAudioManager.Init();
        // The soundtrack's stream as the sound runtime would drive it (this root has no handler).
        Cutscene().m_pEmitter = &mSoundtrack;
    }
    ~GameAudioModuleTest() override {
        Testing::EndAudioModule();
        gAudioManager.mbConversationFlag = false;
        audio::helper::ResetForTests();
        At(0);
    }
    static void At(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS] = cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
    }
    static u32 Snapshot() { return audio::helper::CurrentSnapshot(); }
    static CutscenePlayer& Cutscene() { return gAudioManager.mCutscenePlayer; }

    StreamTest::FakeStream mSoundtrack;
};

// The module's start-up opens the animation audio's mailbox to the animations, which look it up by its
// name, and lists its mail class for the post office to number.
TEST_F(GameAudioModuleTest, StartUpOpensTheAnimationAudiosMailboxByItsName) {
    EXPECT_EQ(gPostOffice.GetMailboxByName("cctaudio"), &CCTAudioManager::smMailbox);
    bool listed = false;
    for (const cMailMessageClassInfo* info = cMailMessageClassInfo::ms_pFirst; info != nullptr; info = info->mpNext) {
        listed = listed || info == &cCCTAudioMailMessage::sClassInfo;
    }
    EXPECT_TRUE(listed);
}

TEST_F(GameAudioModuleTest, ASecondConversationStartEndsTheConversationMix) {
    gAudioManager.StopConversation();
    EXPECT_EQ(Snapshot(), 0u) << "a stop without a start";
    gAudioManager.StartConversation();
    EXPECT_EQ(Snapshot(), MakeHash("conversationcam-in"));
    EXPECT_TRUE(gAudioManager.mbConversationFlag);
    gAudioManager.StartConversation();
    EXPECT_EQ(Snapshot(), MakeHash("conversationcam-out"));
    EXPECT_FALSE(gAudioManager.mbConversationFlag);
    gAudioManager.StartConversation();
    gAudioManager.StopConversation();
    EXPECT_EQ(Snapshot(), MakeHash("conversationcam-out"));
    audio::helper::SetSnapshot(0, 0);
    gAudioManager.StopConversation();
    EXPECT_EQ(Snapshot(), 0u) << "already stopped";
}

// A pause holds cutscene audio and speech at once and the ambience when its fade ends; during a chapter
// change it holds only the cutscene and leaves the mixer alone, and the resume there gives it back.
TEST_F(GameAudioModuleTest, APauseHoldsTheSoundPartsAChapterChangeOnlyTheCutscene) {
    ASSERT_TRUE(Cutscene().Play(MakeHash("intro"), true));
    StreamTest::Services services{"amb"};
    services.Wrap(*gAudioManager.mpAmbienceManager);
    ASSERT_NE(audio::helper::CreateStreamingEmitter(MakeHash("amb"), MakeHash("wind"), AudioPriority::HIGH), nullptr);
    const StreamTest::FakeStream* ambience = &services.Fake(0);
    gAudioManager.PauseGame(500);
    EXPECT_TRUE(mSoundtrack.mbPaused);
    EXPECT_TRUE(gAudioManager.mSpeechPlayer.IsSpeechPaused());
    EXPECT_FALSE(ambience->mbPaused) << "the ambience waits for the fade";
    At(500);
    gAudioManager.SimUpdate();
    EXPECT_EQ(gAudioManager.GetPauseState(), eAudioPaused);
    EXPECT_TRUE(ambience->mbPaused);
    gAudioManager.UnPauseGame(0);
    EXPECT_FALSE(mSoundtrack.mbPaused);
    EXPECT_FALSE(gAudioManager.mSpeechPlayer.IsSpeechPaused());
    EXPECT_FALSE(ambience->mbPaused);
    gAudioManager.SimUpdate();
    EXPECT_EQ(gAudioManager.GetPauseState(), eAudioUnPaused) << "a fade of 0 ends on the next step";

    struct Case {
        AudioPauseState from;
        const char* what;
    };
    for (const Case& c : {Case{eAudioFadeToTransition, "fading out"}, Case{eAudioTransition, "changing"}}) {
        gAudioManager.mPauseState = c.from;
        audio::helper::SetSnapshot(0, 0);
        gAudioManager.PauseGame(500);
        EXPECT_EQ(gAudioManager.GetPauseState(), eAudioTransitionPaused) << c.what;
        EXPECT_TRUE(mSoundtrack.mbPaused) << c.what;
        EXPECT_FALSE(gAudioManager.mSpeechPlayer.IsSpeechPaused()) << c.what;
        EXPECT_EQ(Snapshot(), 0u) << c.what;
        gAudioManager.UnPauseGame(500);
        EXPECT_EQ(gAudioManager.GetPauseState(), eAudioTransition) << c.what;
        EXPECT_FALSE(mSoundtrack.mbPaused) << c.what;
    }
    for (AudioPauseState still : {eAudioTransition, eAudioFadeToGame}) {
        gAudioManager.mPauseState = still;
        gAudioManager.UnPauseGame(500);
        EXPECT_EQ(gAudioManager.GetPauseState(), still);
        EXPECT_EQ(Snapshot(), 0u);
    }
}

// Without the audio root every helper answers its neutral result; PreInit brings it back. With
// snapshots not allowed the snapshot calls do nothing.
TEST_F(GameAudioModuleTest, WithoutTheRootTheHelpersAnswerNeutrally) {
    const u32 wood = MakeHash("wood");
    EXPECT_EQ(wood, 0x7AAB588Au) << "FNV-1 of \"wood\"";
    EXPECT_EQ(MakeHash("_npc", MakeHash("footsteps_wood")), MakeHash("footsteps_wood_npc"));
    audio::helper::SetSnapshot(MakeHash("Room"), 0);
    gAudioManager.DeInit();
    gAudioManager.PostDeInit();
    EXPECT_EQ(gAudioManager.mpMusicConductor, nullptr);
    EXPECT_EQ(gAudioManager.mpAmbienceManager, nullptr);
    EXPECT_EQ(MakeHash("wood"), 0xFFFFFFFFu);
    EXPECT_EQ(MakeHash("_npc", wood), 0xFFFFFFFFu);
    EXPECT_EQ(audio::helper::CreateSFXEmitter(wood, false), nullptr);
    EXPECT_EQ(audio::helper::CreateEmitter(wood, true), nullptr);
    EXPECT_EQ(audio::helper::CreateStreamingEmitter(wood, wood, AudioPriority::HIGH), nullptr);
    EXPECT_FALSE(audio::helper::IsMusicPlaying());
    EXPECT_EQ(audio::helper::GetCurrentSnapshot(), 0u);
    audio::helper::DisableSFX();
    EXPECT_TRUE(audio::helper::IsSFXEnabled());
    audio::helper::SetSnapshot(MakeHash("default"), 0);
    audio::helper::PlayMusicEvent(wood, wood);
    EXPECT_EQ(audio::helper::MusicEventCount(), 0u);

    gAudioManager.PreInit();
    EXPECT_EQ(MakeHash("wood"), wood);
    EXPECT_EQ(audio::helper::GetCurrentSnapshot(), MakeHash("Room")) << "the set without the root did nothing";
    {
        StreamTest::Services services{"wood"};
        EXPECT_NE(audio::helper::CreateStreamingEmitter(wood, wood, AudioPriority::HIGH), nullptr);
    }

    audio::helper::sg_AllowMixerSnapshots = false;
    EXPECT_EQ(audio::helper::GetCurrentSnapshot(), 0u);
    audio::helper::SetSnapshot(MakeHash("default"), 0);
    audio::helper::HoldSnapshot(MakeHash("Lift"), 0);
    audio::helper::sg_AllowMixerSnapshots = true;
    EXPECT_EQ(audio::helper::GetCurrentSnapshot(), MakeHash("Room"));
    EXPECT_FALSE(audio::helper::IsSnapshotHeld(MakeHash("Lift")));
}

// The module runs on the front-end timeline and hands its parts the front-end clock, whatever time it
// is given: with the game timeline stopped at 0 a pause fade and a delayed cutscene start still end.
TEST_F(GameAudioModuleTest, TheModuleRunsWhileTheGameTimelineIsPaused) {
    EXPECT_EQ(gAudioManagerModule.mTimeline, Morwel::Clocks::eTIMELINE_CONTINUOUS);
    ASSERT_TRUE(Cutscene().DelayedStart(MakeHash("intro"), 300, false));
    gAudioManager.PauseGame(200);
    Cutscene().UnPause();
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS] = cTime::FromMilliseconds(400);
    gAudioManagerModule.SimUpdate(cTime::FromMilliseconds(0));
    EXPECT_EQ(gAudioManager.GetPauseState(), eAudioPaused);
    EXPECT_EQ(Cutscene().m_DelayedStartTimeStamp, 0);
}

// The listener is where the camera is, facing its way (the matrix's third row, up its second), the debug
// camera's while that is on; without a camera manager or a listener handler nothing moves.
TEST_F(GameAudioModuleTest, TheListenerFollowsTheCamera) {
    audio::ListenerHandler listener;
    listener.Init();
    gAudioMain->SetListenerHandler(&listener);
    gAudioManager.SimUpdate();
    EXPECT_FLOAT_EQ(listener.GetFront().mz, 1.0f) << "no camera manager: as the handler started";
    {
        CameraManager cameras;
        cameras.m_ViewMatrix.wa = cVector(4.0f, 5.0f, 6.0f, 1.0f);
        cameras.m_ViewMatrix.za = cVector(1.0f, 0.0f, 0.0f, 0.0f);
        cameras.m_ViewMatrix.ya = cVector(0.0f, 0.0f, 1.0f, 0.0f);
        cameras.m_DebugCam.m_Matrix.wa = cVector(-7.0f, 8.0f, 9.0f, 1.0f);
        gAudioManager.SimUpdate();
        const audio::Position3D& at = listener.GetPosition();
        EXPECT_EQ((std::array<f32, 3>{at.mx, at.my, at.mz}), (std::array<f32, 3>{4.0f, 5.0f, 6.0f}));
        EXPECT_FLOAT_EQ(listener.GetFront().mx, 1.0f);
        EXPECT_FLOAT_EQ(listener.GetUp().mz, 1.0f);
        for (const bool active : {true, false}) {
            cameras.m_DebugCam.m_Active = active;
            cameras.m_DebugCam.m_Enabled = !active;
            gAudioManager.SimUpdate();
            EXPECT_FLOAT_EQ(listener.GetPosition().mx, -7.0f) << (active ? "active" : "enabled");
        }
    }
    gAudioMain->SetListenerHandler(nullptr);
}

// The movie tasks' cutscene sound is the module's cutscene player: a soundtrack whose category is loaded
// plays as a movie's ("fmv-in"), and its stop restores "default"; one not loaded does not start.
TEST_F(GameAudioModuleTest, TheMovieServicesPlayTheSoundtrackOnTheCutscenePlayer) {
    Presentation::ResetMovieServices();
    const Presentation::MovieServices& movies = Presentation::GetMovieServices();
    EXPECT_FALSE(movies.playCutsceneSound(MakeHash("ns01")));
    EXPECT_EQ(Snapshot(), 0u);
    StreamTest::Services services{"ns01"};
    ASSERT_TRUE(movies.playCutsceneSound(MakeHash("ns01")));
    EXPECT_EQ(Cutscene().m_LastPlayedHash, MakeHash("ns01"));
    EXPECT_EQ(Snapshot(), MakeHash("fmv-in"));
    movies.stopCutsceneSound();
    EXPECT_FALSE(Cutscene().IsPlaying());
    EXPECT_EQ(Snapshot(), MakeHash("default"));
    Cutscene().DeInit();
}

// A delayed start holds the soundtrack paused and the movie clock at 0 until its time; the play set
// "trinity-in" (a movie "fmv-in") and a stop goes back to "default"; a stop after a failed play leaves
// the mix alone.
TEST_F(GameAudioModuleTest, ACutsceneStartsLateAndItsStopRestoresTheMix) {
    const u32 intro = MakeHash("intro");
    CutScene_AudioSync& sync = Cutscene().m_CutScene_AudioSync;
    ASSERT_TRUE(Cutscene().DelayedStart(intro, 2000, false));
    EXPECT_EQ(Snapshot(), MakeHash("trinity-in"));
    for (s32 ms : {0, 1000, 1999}) {
        At(ms);
        gAudioManager.SimUpdate();
        EXPECT_EQ(sync.GetStreamCurrentTime(), 0u) << ms;
        EXPECT_EQ(Cutscene().GetStreamCurrentTime(), -1) << ms;
        EXPECT_TRUE(mSoundtrack.mbPaused) << ms;
    }
    At(2000);
    gAudioManager.SimUpdate();
    EXPECT_FALSE(mSoundtrack.mbPaused);
    At(2500);
    mSoundtrack.mTimeMs = 500;  // what the stream has played
    EXPECT_EQ(sync.GetStreamCurrentTime(), 500u);
    EXPECT_FALSE(sync.IsAudioFinished());
    Cutscene().Stop();
    EXPECT_EQ(Snapshot(), MakeHash("default"));
    EXPECT_TRUE(sync.IsAudioFinished());

    ASSERT_TRUE(Cutscene().Play(intro, true));
    EXPECT_EQ(Snapshot(), MakeHash("fmv-in"));
    Cutscene().DelayedStop(100);
    At(2600);
    gAudioManager.SimUpdate();
    EXPECT_EQ(Snapshot(), MakeHash("default"));
    EXPECT_FALSE(Cutscene().IsPlaying());

    audio::helper::SetSnapshot(0, 0);
    Cutscene().DeInit();
    EXPECT_FALSE(Cutscene().Play(intro, false)) << "no sound-effect handler, no emitter";
    Cutscene().Stop();
    EXPECT_EQ(Snapshot(), 0u);
}

// A stream that stops before it reports a time is played again up to five times: six plays in all.
TEST_F(GameAudioModuleTest, AStreamThatNeverStartsIsPlayedSixTimes) {
    ASSERT_TRUE(Cutscene().Play(MakeHash("intro"), false));
    for (s32 step = 1; step <= 10; ++step) {
        Cutscene().m_pEmitter->Stop();
        At(step * 40);
        gAudioManager.SimUpdate();
    }
    EXPECT_EQ(mSoundtrack.mPlays, 6u);
    EXPECT_EQ(Cutscene().m_LastPlayedHash, 0u) << "given up";

    ASSERT_TRUE(Cutscene().Play(MakeHash("intro"), false));
    gAudioManager.SimUpdate();
    EXPECT_EQ(Cutscene().m_LastPlayedHash, 0u) << "a stream that reports a time has started";
    EXPECT_EQ(Cutscene().m_RetryCount, 0);
}

// The sound line's ambience slot comes from the source start-up installs: the slot it names, "none" for
// its -1 and before any source is installed.
TEST_F(GameAudioModuleTest, TheSoundLineNamesTheAmbienceSlotItsSourceGives) {
    const auto slot = [] {
        Quorvane::ReportFacts report;
        SoundReportLine(report);
        return report.Value("sound.ambience_slot");
    };
    SetSoundReportAmbienceSlotSource(nullptr);
    EXPECT_EQ(slot(), "none");
    SetSoundReportAmbienceSlotSource([]() -> s32 { return 2; });
    EXPECT_EQ(slot(), "2");
    SetSoundReportAmbienceSlotSource([]() -> s32 { return -1; });
    EXPECT_EQ(slot(), "none");
    SetSoundReportAmbienceSlotSource(nullptr);
}

}  // namespace
