// The studio around the board: the crowd's reactions, streams and lights, the podium, the close-up shot,
// and the stage's start-up, questions and camera wipe.
#include <cinttypes>
#include <memory>
#include <cstdio>
#include <string>

#include <optional>

#include "sound_stage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Games/GameShow/GameShowCrowd.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/GameShow/GameShowPlayerCamera.h"
#include "Games/GameShow/GameShowPodium.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneRailCamera.h"
#include "presentation/camera_system/CameraDirector.h"
#include "Vodez/Vodez.h"
#include "audio/AudioHelper.h"
#include "game_show_studio_fixture.h"
#include "hybrids/rfw/HybridRenderSettings.h"
#include "platform/console_memory.h"

namespace {

using namespace GameShowCommon;
using Crowd = GameShowCrowd;

// Runs the studio around the board in three fixtures, on live entities found by name and a clock
// moved by hand. The crowd tests follow one state as it drives reaction sounds, the applause loop,
// the audience streams and the fading lights; the podium tests place markers and players by named
// locators and also check the close-up shot's geometry. The stage tests start a whole GameShowGame
// and then set its pieces, states and results directly to ask one question at a time. Entities a
// test wants found are made before Init, which reports ready only on its second call. Each fixture
// takes its objects down in DeInitStudio, while the studio still exists.
class CrowdTest : public GameShowTest::StudioFixture {
protected:
    // The stage's sound data lies in the arena the studio's heaps are rebuilt over: it goes first.
    void DeInitStudio() override {
        // The crowd is shut down before the sound data goes, so it never holds a sound whose
        // samples have been dropped.
        mCrowd.DeInit();
        mStage.reset();
    }
    // The eight lights, the "On" bank at 2.0 and the "Off" bank at 1.0.
    void MakeLights() {
        for (const char* bank : {"On", "Off"}) {
            for (int column = 1; column <= 4; ++column) {
                const std::string name = std::string("GameShowCrowdLight_") + bank + "_" + std::to_string(column);
                auto* light = HybridTest::MakeLiveEntity<cHybridLight>(name.c_str(), gHybridLightInfo);
                // The banks differ in strength so a fade can be told from a mix-up: each light has
                // to return to its own made intensity, 2.0 or 1.0, and not to a common one.
                light->mLight.mIntensity = std::string(bank) == "On" ? 2.0f : 1.0f;
            }
        }
    }
    // Reads the live entity by its name, not a copy kept by the crowd. MakeLights has to have run,
    // since the found pointer is used without a check.
    static f32 Intensity(const char* bank, int column) {
        HybridRef ref;
        ref.Register((std::string("GameShowCrowdLight_") + bank + "_" + std::to_string(column)).c_str());
        return static_cast<cHybridLight*>(ref.GetpHybrid())->mLight.mIntensity;
    }
    // `sounds`: the reactions and the applause play (their samples last longer than any test plays them).
    void StartCrowd(bool sounds = true) {
        std::vector<SoundTest::Sound> reactions;
        // Walks the enumeration from the cheer to the whoo inclusive, so it relies on the reaction
        // states lying side by side; a state added between them needs a sound effect as well.
        for (s32 state = Crowd::eS_PlayingCheer; state <= Crowd::eS_PlayingWhoo; ++state) {
            reactions.push_back({Crowd::GetSoundEffectForState(static_cast<Crowd::eState>(state)), 1000});
        }
        if (sounds) {
            mStage.emplace(std::initializer_list<SoundTest::Category>{
                {"gameshow_spot_fx", reactions},
                {GameShowCommon::AMBIENCE_SAMPLE.mVorskName, {{GameShowCommon::AMBIENCE_SAMPLE.mSampleName, 0}}}});
        }
        // The first call only begins the start-up and the second finds it ready. Later checks of a
        // renewed start-up build on this same false-then-true pattern.
        EXPECT_FALSE(mCrowd.Init());
        EXPECT_TRUE(mCrowd.Init()) << "ready on the second call";
    }
    // The sound of the crowd's reaction has ended, and a logic step of the audio has freed its slot.
    static void EndSound(const char* name) {
        // Stopping alone does not free the slot; the Process call after it does, and only then can
        // the crowd's Update see the reaction as over.
        gAudioInterface.StopSFX(name);
        gAudioInterface.Process();
    }

    Crowd mCrowd;
    // Optional because some tests run the crowd without sounds, and because DeInitStudio has to
    // drop it earlier than the fixture's own destructor would.
    std::optional<SoundTest::Stage> mStage;
};

TEST_F(CrowdTest, AReplayedCheerStaysCheeringAndACheerWithANextStateFallsBackToIt) {
    StartCrowd();
    EXPECT_EQ(mCrowd.mState, Crowd::eS_Quiet);
    mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Invalid, false);
    // Forgets the first cheer, so the count of 1 below belongs to the replay alone.
    gAudioInterface.ClearPlayed();
    mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Invalid, true);
    EXPECT_EQ(PlayedCount("crowd_cheer"), 1) << "replayed";
    mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Invalid, false);
    EXPECT_EQ(PlayedCount("crowd_cheer"), 1) << "not replayed without the flag";
    EndSound("crowd_cheer");
    mCrowd.Update();
    // The next state was given as invalid, so the end of the sound leads nowhere and the crowd
    // keeps cheering in silence.
    EXPECT_EQ(mCrowd.mState, Crowd::eS_PlayingCheer) << "no state to fall back to";

    // Back to quiet first: the crowd is still in the cheer state, and the same state without the
    // replay flag would not play its sound again.
    mCrowd.SetState(Crowd::eS_Quiet, Crowd::eS_Quiet, false);
    mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
    mCrowd.Update();
    EXPECT_EQ(mCrowd.mState, Crowd::eS_PlayingCheer) << "while the cheer plays";
    // The applause belongs to the clapping state and must not start early, while the cheer that
    // leads to it is still heard.
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), 0u);
    EndSound("crowd_cheer");
    mCrowd.Update();
    EXPECT_EQ(mCrowd.mState, Crowd::eS_Clapping);
    EXPECT_EQ(gAudioInterface.GetAmbienceEvent(), audio::helper::MakeHash("applause_loop"));
    // Falling back uses up the given next state and leaves quiet in its place. The Update that
    // follows shows that this is no timer: clapping has no ending sound, so it stays.
    EXPECT_EQ(mCrowd.mNextState, Crowd::eS_Quiet);
    mCrowd.Update();
    EXPECT_EQ(mCrowd.mState, Crowd::eS_Clapping) << "clapping waits for the next change";
    mCrowd.SetState(Crowd::eS_PlayingGasp, Crowd::eS_Quiet, false);
    EXPECT_TRUE(gAudioInterface.IsAmbienceFadingOut()) << "the applause fades out";
    // The previous state is the one actually left, clapping, and not the cheer before it.
    EXPECT_EQ(mCrowd.mPreviousState, Crowd::eS_Clapping);
}

TEST_F(CrowdTest, ANewReactionCutsTheOldOneOff) {
    StartCrowd();
    mCrowd.SetState(Crowd::eS_PlayingWhoo, Crowd::eS_Quiet, false);
    ASSERT_NE(gAudioInterface.GetEmitterByName("crowd_whoo"), nullptr);
    mCrowd.SetState(Crowd::eS_PlayingAhh, Crowd::eS_Quiet, false);
    audio::IEmitter* whoo = gAudioInterface.GetEmitterByName("crowd_whoo");
    // Both outcomes count as silenced: the emitter may already be gone from its slot, or still be
    // there but stopped.
    EXPECT_TRUE(whoo == nullptr || !whoo->IsPlaying());
    mCrowd.SetState(Crowd::eS_Quiet, Crowd::eS_Quiet, false);
    audio::IEmitter* ahh = gAudioInterface.GetEmitterByName("crowd_ahh");
    EXPECT_TRUE(ahh == nullptr || !ahh->IsPlaying()) << "quiet silences the reaction";
    // The end marker of the enumeration serves as an unknown state. The next state is stored all
    // the same, so the two fields have to be checked separately.
    mCrowd.SetState(Crowd::eS_NumStates, Crowd::eS_Clapping, false);
    EXPECT_EQ(mCrowd.mState, Crowd::eS_Quiet) << "an unknown state changes nothing but the next one";
    EXPECT_EQ(mCrowd.mNextState, Crowd::eS_Clapping);
}

TEST_F(CrowdTest, TheAudienceStreamsLieOnTheCrowdsAddressAndCarryItsAnimation) {
    // Made before StartCrowd, because the streams are set up during the start-up and only if this
    // entity is found; the test after this one has none and gets zero streams.
    Hybrid* crowd = HybridTest::MakeLiveEntity<HybridTest::BareEntity>("Crowd2D");
    StartCrowd(false);
    ASSERT_EQ(mCrowd.GetNumStreams(), 4u);
    char path[64];
    // The address is written as eight hex digits with leading zeros, so 0x1234 would read
    // "Crowd2D//00001234". Readers find a stream by this exact text, so width and letter case both
    // matter.
    std::snprintf(path, sizeof path, "Crowd2D//%08" PRIx32, Platform::ToConsoleAddress(crowd));
    const cTime now = Morwel::Clocks::m_GameClock[0];
    cVodezReader* readers[4];
    for (int i = 0; i < 4; ++i) {
        const std::string variable = "GAMESHOW_AUDIENCE_" + std::to_string(i + 1);
        readers[i] = VODEZ::ReaderCreate(nullptr, path, variable.c_str(), "U32", now, 0);
        ASSERT_NE(readers[i], nullptr);
    }
    // Neighbouring entries have different values, 3, 1, 0, 3, 1, so a stream that missed a change
    // would still show the one before and fail.
    const struct {
        Crowd::eState state;
        u32 value;
    } cases[] = {{Crowd::eS_PlayingCheer, 3}, {Crowd::eS_PlayingGasp, 1}, {Crowd::eS_Clapping, 0},
                 {Crowd::eS_PlayingWahHay, 3}, {Crowd::eS_Quiet, 1}};
    for (const auto& c : cases) {
        // Moves the clock before each change, so every new value is written at a later time than
        // the last and the reader has something new to fetch.
        Advance(kStepMs);
        mCrowd.SetState(c.state, Crowd::eS_Quiet, false);
        for (cVodezReader* reader : readers) {
            // A value no case expects, so a reader that reports success without writing is caught
            // too.
            u32 value = 0xDEADu;
            EXPECT_TRUE(VODEZ::ReaderUpdate(reader, &value, Morwel::Clocks::m_GameClock[0]));
            EXPECT_EQ(value, c.value) << c.state;
        }
    }
    for (cVodezReader* reader : readers) {
        VODEZ::ReaderDestroy(reader, Morwel::Clocks::m_GameClock[0]);
    }
}

TEST_F(CrowdTest, WithoutTheCrowdEntityStatesAndSoundsStillChange) {
    StartCrowd();
    // No crowd entity was made, so there is nothing to stream. The state still moves on, while the
    // animation state stays at still because it has no entity to drive.
    EXPECT_EQ(mCrowd.GetNumStreams(), 0u);
    mCrowd.SetState(Crowd::eS_PlayingBigOooo, Crowd::eS_Quiet, false);
    EXPECT_EQ(mCrowd.mState, Crowd::eS_PlayingBigOooo);
    EXPECT_EQ(mCrowd.mGroperCrowdState, Crowd::eGCS_Still);
}

TEST_F(CrowdTest, TheFirstLightChangeIsInstantAndLaterOnesFadeOverThreeSeconds) {
    MakeLights();
    StartCrowd();
    // Start-up already switches the lights to on, without a fade: the "On" bank stands at its full
    // 2.0 and the "Off" bank at 0 before any time has passed.
    for (int column = 1; column <= 4; ++column) {
        EXPECT_FLOAT_EQ(Intensity("On", column), 2.0f);
        EXPECT_FLOAT_EQ(Intensity("Off", column), 0.0f);
    }
    mCrowd.SetCrowdLightState(Crowd::eCLS_Off);
    // Thirty-seven steps of 40 ms make 1480 ms, and the 20 ms after the loop bring it to 1500,
    // half of the 3000 ms fade, a point that whole steps would miss.
    for (int step = 0; step < 37; ++step) {  // 1.48 s
        Advance(kStepMs);
        mCrowd.Update();
    }
    Advance(20);
    mCrowd.UpdateCrowdLights();  // 1.5 s: half-way
    // Each bank is scaled from its own strength: at one half, 2.0 falls to 1.0 while 1.0 has risen
    // from 0 to 0.5.
    EXPECT_NEAR(Intensity("On", 2), 1.0f, 1e-3);
    EXPECT_NEAR(Intensity("Off", 2), 0.5f, 1e-3);
    // Another 1500 ms reach the full 3000, where the fade has to land exactly on 0 and 1, hence
    // the stricter comparison.
    Advance(1500);
    mCrowd.UpdateCrowdLights();
    EXPECT_FLOAT_EQ(Intensity("On", 3), 0.0f);
    EXPECT_FLOAT_EQ(Intensity("Off", 3), 1.0f);
    mCrowd.DeInit();
    EXPECT_FALSE(mCrowd.IsInitialised());
    EXPECT_FALSE(mCrowd.Init()) << "start-up begins again";
}

class PodiumTest : public GameShowTest::StudioFixture {
protected:
    void DeInitStudio() override { mPodium.DeInit(); }
    // Starts from an identity matrix so the entity has no turn or scale, then writes the position
    // into the W axis, which is where the podium reads it.
    static Hybrid* At(const std::string& name, const cVector& at) {
        Hybrid* entity = HybridTest::MakeLiveEntity<HybridTest::BareEntity>(name.c_str());
        entity->mPosition.BuildIdentity();
        entity->mPosition.SetAxisW(at);
        return entity;
    }
    GameShowPodium mPodium;
};

TEST_F(PodiumTest, APlaceMarkerStandsAtItsColumnsFootAndThePlayerOnTheStep) {
    // Four columns stand 10 apart in x. Each kind of locator gives one part only: the position
    // gives x and z, the base gives the foot at z = 7, and the locator gives the height, 3 for the
    // first and 12 for the fourth.
    for (int j = 1; j <= 4; ++j) {
        At("PodiumPosition" + std::to_string(j), cVector(10.0f * j, 1.0f, 5.0f));
        At("PodiumStepBaseLocatorPos" + std::to_string(j), cVector(10.0f * j, 0.0f, 7.0f));
        At("PodiumLocatorPos" + std::to_string(j), cVector(0.0f, 3.0f * j, 0.0f));
        for (int i = 1; i <= 4; ++i) {
            At("Podium" + std::to_string(i) + "Step" + std::to_string(j), cVector(0.0f, 0.0f, 0.0f));
            // Far away from all the locators, so a marker found at z = 7 can only have been moved
            // there.
            At("PodiumFinishingPlacePlacing" + std::to_string(i) + "Step" + std::to_string(j), cVector(99.0f, 99.0f, 99.0f));
        }
    }
    mPodium.Init();
    HybridRef marker;
    // The name joins place 3 with column 2, which is what SetupPodium(1, ePP_Third, ...) below
    // asks for: its column counts from zero, the names from one.
    marker.Register("PodiumFinishingPlacePlacing3Step2");
    ASSERT_NE(marker.GetpHybrid(), nullptr);
    EXPECT_TRUE(marker.GetpHybrid()->IsOff()) << "the podium found its marker by name and switched it off";
    EXPECT_FLOAT_EQ(marker.GetpHybrid()->mPosition.GetAxisW().z, 7.0f) << "moved to its column's foot at start-up";
    for (int step = 0; step < 4; ++step) {
        cVector standing;
        mPodium.SetupPodium(1, ePP_Third, step, standing);
        EXPECT_FLOAT_EQ(standing.x, 20.0f);
        // The height follows the step and not the column: steps 0 to 3 in column 2 give 3, 6, 9
        // and 12, while x stays at 20 and z at 5.
        EXPECT_FLOAT_EQ(standing.y, 3.0f * (step + 1)) << "the step's standing height";
        EXPECT_FLOAT_EQ(standing.z, 5.0f);
        EXPECT_FALSE(marker.GetpHybrid()->IsOff());
        const cVector foot = marker.GetpHybrid()->mPosition.GetAxisW();
        EXPECT_FLOAT_EQ(foot.x, 20.0f);
        // The marker belongs to the foot, so it stays at height 0 however high the player is
        // standing.
        EXPECT_FLOAT_EQ(foot.y, 0.0f) << step;
        EXPECT_FLOAT_EQ(foot.z, 7.0f);
    }
    HybridRef step;
    // The last round of the loop used step 3 in column index 1, which is the entity with 4 and 2
    // in its name.
    step.Register("Podium4Step2");
    EXPECT_FALSE(step.GetpHybrid()->IsOff());
    EXPECT_FLOAT_EQ(step.GetpHybrid()->mPosition.GetAxisW().x, 20.0f);
    mPodium.HidePodium();
    EXPECT_TRUE(step.GetpHybrid()->IsOff());
}

TEST_F(PodiumTest, MissingPodiumEntitiesAreSkipped) {
    At("PodiumPosition2", cVector(20.0f, 1.0f, 5.0f));
    mPodium.Init();
    // Starts with values that are not zero, so the zeros expected at the end have to be written by
    // the podium.
    cVector standing(1.0f, 1.0f, 1.0f);
    mPodium.SetupPodium(1, ePP_First, 2, standing);
    EXPECT_FLOAT_EQ(standing.x, 20.0f) << "no standing height: the column's own position";
    EXPECT_FLOAT_EQ(standing.y, 1.0f);
    // Column index 3 has no entity at all here. The output is cleared instead of keeping the 20
    // from the call before, so a caller never reads an old place.
    mPodium.SetupPodium(3, ePP_Last, 0, standing);
    EXPECT_FLOAT_EQ(standing.x, 0.0f) << "nothing placed: zero";
    EXPECT_FLOAT_EQ(standing.y, 0.0f);
    EXPECT_FLOAT_EQ(standing.z, 0.0f);
}

TEST_F(PodiumTest, TheCloseUpLooksAtThePiecesUpperPartFromBehindAndAbove) {
    Hybrid* model = MakePiece(0);
    GameShowPlayingPiece& piece = mPieces[0];
    piece.SetModelToAnimatedHybrid(0);
    cMatrix world;
    world.BuildRotateY(0.5f);
    cMatrix scale;
    // A scale of 4 makes the model's axes four units long. The shot's distances must not grow with
    // it, which is what the checks below are after.
    scale.BuildScale(4.0f);
    world = world * scale;
    world.SetAxisW(cVector(3.0f, 2.0f, 1.0f));
    model->mPosition = world;
    GameShowPlayer player;
    player.SetPlayingPiece(&piece);
    GameShowPlayerCamera camera;
    camera.UpdateCameraPosition();
    // The view angle is still at 90, the value before any update, so the call without a player has
    // left the shot alone; with a player it becomes 40.
    EXPECT_FLOAT_EQ(camera.m_State.m_Fov, 90.0f) << "without a player nothing";
    camera.SetPlayerToFocusOn(&player);
    camera.UpdateCameraPosition();
    const cVector z(std::sin(0.5f), 0.0f, std::cos(0.5f));
    EXPECT_NEAR(camera.m_State.m_TargetPosition.x, 3.0f, 1e-4);
    // The target lies 9.5 above the piece's origin and the camera 12 above it, so with the piece
    // at height 2 they stand at 11.5 and 14, and the view runs slightly down.
    EXPECT_NEAR(camera.m_State.m_TargetPosition.y, 2.0f + 9.5f, 1e-4);
    EXPECT_NEAR(camera.m_State.m_Position.y, 2.0f + 12.0f, 1e-4);
    // A quarter takes the scale of 4 out again and leaves a direction of length one. The camera
    // then stands 25 units along it; with the scale left in it would be 100.
    const cVector unitZ = world.GetAxisZ() * 0.25f;
    EXPECT_NEAR(camera.m_State.m_Position.x, 3.0f + 25.0f * unitZ.x, 1e-3);
    EXPECT_NEAR(camera.m_State.m_Position.z, 1.0f + 25.0f * unitZ.z, 1e-3);
    // Only the sizes are compared, sin 0.5 or about 0.479, so the check does not depend on which
    // way BuildRotateY turns.
    EXPECT_NEAR(std::fabs(unitZ.x), std::fabs(z.x), 1e-4);
    EXPECT_FLOAT_EQ(camera.m_State.m_Fov, 40.0f);
}

class StageTest : public GameShowTest::StudioFixture {
protected:
    void SetUp() override {
        StudioFixture::SetUp();
        // Theme, templates and four pieces are made before any Init, as the stage looks them up
        // while it starts.
        MakeTheme(cVector(0.0f, 0.0f, 0.0f));
        MakeTemplates();
        for (int i = 0; i < 4; ++i) {
            MakePiece(i);
        }
        mStage = std::make_unique<GameShowGame>();
        mOptions.numLocalPlayers = 4;
        for (u32 i = 0; i < 4; ++i) {
            // Gives the seats four different types, 4 to 7, so that mixed-up seats would not look
            // alike.
            mOptions.playerTypes[i] = 4 + i;
        }
    }
    void DeInitStudio() override {
        // The stage may already be gone or may have been shut down by the test itself, so this has
        // to stand both a null pointer and a second DeInit.
        if (mStage != nullptr) {
            mStage->DeInit();
        }
        mStage.reset();
    }
    // The stage needs two calls because it waits for the crowd, which is ready on its second. The
    // ASSERTs leave only this helper, not the test that called it.
    void Start(u32 players) {
        mOptions.numLocalPlayers = players;
        ASSERT_FALSE(mStage->Init(mOptions));
        ASSERT_TRUE(mStage->Init(mOptions));
    }
    void StepStage(int steps) {
        for (int i = 0; i < steps; ++i) {
            // The clock moves before the update, so a stage that has been stepped n times has seen
            // n times 40 ms.
            Advance(kStepMs);
            mStage->Update();
        }
    }

    std::unique_ptr<GameShowGame> mStage;
    GameShowOptions mOptions;
};

TEST_F(StageTest, StartUpWaitsOnlyForTheCrowdAndPutsEveryPieceOnTheLastNode) {
    EXPECT_FALSE(mStage->Init(mOptions));
    EXPECT_EQ(mStage->mInitialisationState, GameShowGame::eIS_InitialisingCrowd);
    // Twenty-eight nodes are numbered 0 to 27, which is where the 27 in the piece checks below
    // comes from.
    ASSERT_EQ(mStage->mBoard.GetNumNodes(), 28);
    // Marks the board: a second build would lay the nodes out afresh.
    mStage->mBoard.GetNode(0, 5)->mbHighlighted = true;
    EXPECT_TRUE(mStage->Init(mOptions));
    EXPECT_TRUE(mStage->mBoard.GetNode(0, 5)->mbHighlighted) << "the board is built once";
    // Asking again after the start is done stays true and does not start over.
    EXPECT_TRUE(mStage->Init(mOptions));
    EXPECT_EQ(mStage->GetCurrentState(), &mStage->mWaitingToStartState);
    EXPECT_EQ(mStage->mSpinningPlayerIdx, -1);
    EXPECT_EQ(mStage->mCurBoardSectorIdx, 0);
    EXPECT_EQ(mStage->mLastGameCategory, eMGC_Invalid);
    EXPECT_EQ(mStage->mCrowd.mCrowdLightState, Crowd::eCLS_On);
    EXPECT_EQ(mStage->mGameShowResults.GetNumPlayers(), 4);
    EXPECT_EQ(mStage->mNumUsedPlayingPieces, 4);
    for (int i = 0; i < 4; ++i) {
        const GameShowPlayingPiece& piece = mStage->mPlayingPieces[i];
        EXPECT_EQ(piece.mCurNodeIdx, 27);
        EXPECT_EQ(piece.mBoardTrackIdx, i);
        EXPECT_TRUE(piece.mbFaceBackwards);
        EXPECT_TRUE(mStage->mBoard.GetNode(i, 27)->mbHighlighted);
        EXPECT_EQ(mStage->mPlayers[i].GetControllerIndex(), i);
        // Compares addresses: the player has to point at the stage's own piece in the array, not
        // at a copy of it.
        EXPECT_EQ(mStage->mPlayers[i].mpPlayingPiece, &piece);
    }
    EXPECT_EQ(PlayedCount("final_block"), 0) << "lit without sound";
    StepStage(3);
    EXPECT_EQ(PlayedCount("final_block"), 0);
    mStage->StartGameShow();
    EXPECT_EQ(mStage->GetCurrentState(), &mStage->mIntroducingGameShowState);
    mStage->DeInit();
    EXPECT_FALSE(mStage->IsInitialised());
    EXPECT_EQ(mStage->GetCurrentState(), nullptr);
    EXPECT_EQ(mStage->mNumUsedPlayingPieces, 0);
}

TEST_F(StageTest, LivesAndTheCategoryAreGivenOnlyWhileARoundIsChosenOrPlayed) {
    Start(3);
    // Nines in each seat show that the call writes all four, also the fourth seat that nobody
    // plays in.
    s32 lives[4] = {9, 9, 9, 9};
    mStage->mReasonForMiniGame = eRFMG_ResolvingTie;
    mStage->GetPlayerLivesForMiniGame(lives);
    EXPECT_EQ(lives[0] + lives[1] + lives[2] + lives[3], 0) << "outside the two states";
    EXPECT_EQ(mStage->GetSelectedMiniGameCategory(), eMGC_Invalid);

    mStage->SwitchState(&mStage->mWaitingForMiniGameToBeChosenState);
    // Seats 0 and 1 share the front at node 10 and seat 2 is behind at 5, so only the two tied
    // leaders get a life for the tie-break.
    mStage->mPlayingPieces[0].mCurNodeIdx = 10;
    mStage->mPlayingPieces[1].mCurNodeIdx = 10;
    mStage->mPlayingPieces[2].mCurNodeIdx = 5;
    mStage->GetPlayerLivesForMiniGame(lives);
    EXPECT_EQ(lives[0], 1);
    EXPECT_EQ(lives[1], 1);
    EXPECT_EQ(lives[2], 0);
    EXPECT_EQ(lives[3], 0);
    mStage->mWhirligo.mCurAngle = 1.05f;  // 60 degrees: the second category
    EXPECT_EQ(mStage->GetSelectedMiniGameCategory(), eMGC_Surjo);

    mStage->SwitchState(&mStage->mWaitingForMiniGameState);
    mStage->mReasonForMiniGame = eRFMG_ResolvingEndGame;
    // In the end game each player has one life and one more for each sector won: 1 + 2 = 3 for
    // seat 1, 1 + 0 for the others, and none for the empty fourth seat.
    mStage->mPlayers[1].mNumBoardSectorsWon = 2;
    mStage->GetPlayerLivesForMiniGame(lives);
    EXPECT_EQ(lives[0], 1);
    EXPECT_EQ(lives[1], 3);
    EXPECT_EQ(lives[2], 1);
    EXPECT_EQ(lives[3], 0);
    EXPECT_EQ(mStage->GetSelectedMiniGameCategory(), eMGC_Mystery);

    // The sectors won are still there, but a normal round gives no lives, so the reason is what
    // decides.
    mStage->mReasonForMiniGame = eRFMG_NormalGame;
    mStage->GetPlayerLivesForMiniGame(lives);
    EXPECT_EQ(lives[1], 0);
}

TEST_F(StageTest, TheStandingFollowsThePiecesUntilTheEndGameDecidesIt) {
    Start(2);
    mStage->mPlayingPieces[0].mCurNodeIdx = 4;
    mStage->mPlayingPieces[1].mCurNodeIdx = 9;
    mStage->UpdateGameShowResults();
    EXPECT_EQ(mStage->mGameShowResults.GetResult(0).mPlayerIdx, 1);
    GameShowResults endGame;
    endGame.SetNumPlayers(2);
    // The round's order is the reverse of the board's, where player 1 leads 9 to 4, so the first
    // entry tells which of the two the standing was taken from.
    endGame.SetPlayerScore(0, 4);
    endGame.SetPlayerScore(1, 1);
    mStage->SwitchState(&mStage->mWaitingForMiniGameState);
    mStage->ResumeAfterMiniGame(endGame, false);
    EXPECT_EQ(mStage->mNumRoundsPlayed, 1);
    EXPECT_EQ(mStage->mpLastState, &mStage->mShowingMiniGameScoresState) << "no TV screen: the scores go on at once";
    EXPECT_EQ(mStage->GetCurrentState(), &mStage->mShowingMiniGameResultsState);
    // The first call has already moved the stage out of its waiting state, so handing in the same
    // results again must not count a second round.
    mStage->ResumeAfterMiniGame(endGame, false);
    EXPECT_EQ(mStage->mNumRoundsPlayed, 1) << "only while the round plays";
    mStage->mbEndGameComplete = true;
    mStage->UpdateGameShowResults();
    EXPECT_EQ(mStage->mGameShowResults.GetResult(0).mPlayerIdx, 0);
}

TEST_F(StageTest, ACrowdReactionPlaysItsStateThenFallsQuiet) {
    Start(2);
    const struct {
        eCrowdReaction reaction;
        Crowd::eState state;
    } cases[] = {{eCR_Cheer, Crowd::eS_PlayingCheer},       {eCR_BigOooo, Crowd::eS_PlayingBigOooo},
                 {eCR_Gasp, Crowd::eS_PlayingGasp},         {eCR_Ahh, Crowd::eS_PlayingAhh},
                 {eCR_SmallOooo, Crowd::eS_PlayingSmallOooo}, {eCR_WahHay, Crowd::eS_PlayingWahHay},
                 {eCR_Whoo, Crowd::eS_PlayingWhoo}};
    for (const auto& c : cases) {
        mStage->PlayCrowdReaction(c.reaction);
        EXPECT_EQ(mStage->mCrowd.mState, c.state);
        EXPECT_EQ(mStage->mCrowd.mNextState, Crowd::eS_Quiet);
    }
    mStage->PlayCrowdReaction(eCR_None);
    // The last case left the crowd at the whoo, and a reaction of none neither changes that nor
    // silences it.
    EXPECT_EQ(mStage->mCrowd.mState, Crowd::eS_PlayingWhoo);
}

TEST_F(StageTest, TheWipesCallbackFiresOnceAtTheCut) {
    Shot("cam_board", cVector(0.0f, 10.0f, 0.0f), 0.0f);
    Start(2);
    int calls = 0;
    // The plus sign turns the lambda into a plain function pointer, from which MakeCallback can
    // work out its template types.
    mStage->mCameraSwipeCallback = MakeCallback(+[](int* count) { ++*count; }, &calls);
    // Fills in the pending swipe by hand, as no wipe screen runs here; the result function is then
    // called directly with the stage as its context.
    mStage->mCurrentCameraSwipe.mType = GameShowGame::ECameraType_NamedView;
    std::snprintf(mStage->mCurrentCameraSwipe.mString, sizeof mStage->mCurrentCameraSwipe.mString, "cam_board");
    mStage->mCurrentCameraSwipe.mParam = 0.0f;
    GameShowGame::CameraSwipeResult(mStage.get(), FEGameShowCameraCutChoice_Cut);
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(mStage->mpGameShowCamera->GetActiveCamName(), "cam_board") << "the view changes at the cut";
    // The end of the wipe follows the cut and clears the swipe, but the callback has been used up
    // by then and stays at one call.
    GameShowGame::CameraSwipeResult(mStage.get(), FEGameShowCameraCutChoice_Finished);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(mStage->IsCameraSwipeInProgress());
}

TEST_F(StageTest, ATimedCloseUpEndsWithTheShotOffAndTheRailCameraBack) {
    Start(2);
    CameraDirector* director = mCameras->m_pDirector;
    mStage->StartPlayerCloseUpCameraOnTimer(1, 0.5f);
    EXPECT_EQ(director->GetCurrentShot(), &mStage->mPlayerCamera);
    EXPECT_TRUE(mStage->mPlayerCamera.m_SkipRenderInterpolation);
    EXPECT_FLOAT_EQ(mStage->mPlayerCamera.m_State.m_Fov, 40.0f);
    // Switched off by hand so that the 1 read at the end proves the stage switched the rail camera
    // on again.
    QuorvaneGameBase::GetCamera().m_CameraActive = 0;
    // Twelve steps of 40 ms make 480 ms, still short of the half second; the thirteenth reaches
    // 520 and ends the shot.
    StepStage(12);
    EXPECT_EQ(director->GetCurrentShot(), &mStage->mPlayerCamera) << "0.48 s";
    StepStage(1);
    EXPECT_NE(director->GetCurrentShot(), &mStage->mPlayerCamera);
    EXPECT_EQ(QuorvaneGameBase::GetCamera().m_CameraActive, 1u);
    EXPECT_EQ(mStage->GetPlayerHUD(), nullptr);
    EXPECT_EQ(mStage->mPlayerCameraState, GameShowGame::ePCS_WaitingForTimer);
}

}  // namespace
