// The movie player controller over a movie player of the test's own: defaults from the movie table,
// paths, the render-state takeover and its restoration, pausing, volume and the progress codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisa/cBrisaModule.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/startup/StartUp.h"
#include "framework/toolkits/time/Clocks.h"
#include "memory_fixture.h"
#include "modules/FrontEnd/FMVDataManager.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "modules/MoviePlayer/SMPlayer.h"

using Morwel::FMV::CMoviePlayerController;
using Morwel::FMV::SPlayMovieInfo;

namespace {

// What the controller asked the library to play.
struct Request {
    Vidra::AV_PLAYER::LOAD_ENUM load;
    std::string video;
    std::string audio;
    const void* memory;
};

struct PlayerScript {
    int frames = 3;  // pictures the movie has; 0: it cannot start
    std::vector<Request> requests;
    int alive = 0;
    int decoded = 0;
};
PlayerScript gScript;

class FakePlayer final : public Vidra::AV_PLAYER {
public:
    FakePlayer() : AV_PLAYER(STREAM, SOUND_ON) { ++gScript.alive; }
    ~FakePlayer() override { --gScript.alive; }
    Vidra::FRAME* GetFirstFrame(u32, s32) override { return Next(); }
    Vidra::FRAME* GetFrame(f32) override {
        ++gScript.decoded;
        return Next();
    }

private:
    Vidra::FRAME* Next() { return mShown < gScript.frames ? &mFrames[mShown++] : nullptr; }
    Vidra::FRAME mFrames[8];
    int mShown = 0;
};

Vidra::AV_PLAYER* MakeFake(const Vidra::SPlayBackConfig& config) {
    gScript.requests.push_back({config.loadMode, config.videoFile ? config.videoFile : "",
                                config.audioFile ? config.audioFile : "", config.Memory.data});
    return new FakePlayer();
}

std::vector<s32> gProgress;
void Progress(s32 code) { gProgress.push_back(code); }

s64 RenderStepTicks() { return Morwel::Clocks::Dispatcher::mSteps[1].ticks; }

class MoviePlayerTest : public MemoryTest::FreshHeaps {
protected:
    void SetUp() override {
        FreshHeaps::SetUp();
        gScript = PlayerScript{};
        gProgress.clear();
        Morwel::FMV::g_FMVideoToArgsMap.clear();
        Vidra::SMPlayer::s_pPlayerFactory = MakeFake;
        Scene::ResetForTests();
        KVS::StartUp::InstallFrameworkHooks();
        Scene::SetMaxDisplayRate(true, 2);
        Screen::m_TVSystemRefreshRate = 50.0f;
        Screen::m_TVAspectType = eTVASPECT_4_3;
        Morwel::Clocks::Dispatcher::ResetRenderRate(50.0f);
        g_ifPassFirstTwoMovie = false;
        ParseCommandLine({});
        // A widescreen region: 640 x 448 pixels, its 2-D primitives in 800 x 450 virtual units.
        RenderRegionManager::RenderRegionList[0].Width = 640;
        RenderRegionManager::RenderRegionList[0].Height = 448;
        RenderRegionManager::RenderRegionList[0].VirtualWidth = 800;
        RenderRegionManager::RenderRegionList[0].VirtualHeight = 450;
        RenderRegionManager::active_RenderRegion = 0;
        controller.Initialise();
        controller.m_PlaybackAttemptedCallback = Progress;
        mRenderStep = RenderStepTicks();
    }
    void TearDown() override {
        controller.Stop();
        Vidra::SMPlayer::s_pPlayerFactory = nullptr;
        RenderRegionManager::active_RenderRegion = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
        ParseCommandLine({});
        Morwel::FMV::g_FMVideoToArgsMap.clear();
        FreshHeaps::TearDown();
    }
    static void ParseCommandLine(std::vector<std::string> words) {
        words.insert(words.begin(), "quorvane");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(argv.size()), argv.data());
    }
    Vidra::SHADERCORE_VD_ONE_TEXTURE* Driver() const {
        return static_cast<Vidra::SHADERCORE_VD_ONE_TEXTURE*>(Vidra::SMPlayer::mVD);
    }
    void ExpectRenderStateRestored() const {
        EXPECT_EQ(Scene::s_AntiAlias, ANTIALIAS_MSAA_4X);
        EXPECT_TRUE(Scene::MaxDisplayRate_Enable);
        EXPECT_EQ(Scene::MaxDisplayRate, 2u);
        EXPECT_EQ(RenderStepTicks(), mRenderStep);
        EXPECT_FALSE(cModelInstanceManager::mSingleton.mIsModuleDisabled);
        EXPECT_FALSE(cModelSkinManager::mSingleton.mIsModuleDisabled);
        EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
    }

    CMoviePlayerController controller;
    s64 mRenderStep = 0;
};

// "nofmv" disables every movie: Play only reports 0.
TEST_F(MoviePlayerTest, NoFmvOptionDisablesMovies) {
    ParseCommandLine({"-nofmv"});
    controller.Initialise();
    SPlayMovieInfo info("Attract", "FE", 0);
    controller.Play(info, nullptr);
    EXPECT_EQ(gProgress, std::vector<s32>{0});
    EXPECT_FALSE(controller.IsStarted());
    EXPECT_TRUE(gScript.requests.empty());
}

// A movie absent from the table streams from the language folder; while it plays the render state is
// taken over, and when it ends the next Update gives it all back.
TEST_F(MoviePlayerTest, StreamedMovieTakesOverAndRestoresRendering) {
    SPlayMovieInfo info("intro", "FE", 3);
    EXPECT_EQ(Morwel::FMV::g_FMVideoToArgsMap.count("intro"), 1u) << "the name entered the table";
    EXPECT_EQ(Morwel::FMV::g_FMVideoToArgsMap["intro"], nullptr);
    controller.Play(info, nullptr);
    ASSERT_EQ(gScript.requests.size(), 1u);
    EXPECT_EQ(gScript.requests[0].load, Vidra::AV_PLAYER::STREAM);
    EXPECT_EQ(gScript.requests[0].video, "Movies/EN-GB/intro.vp6");
    EXPECT_EQ(gScript.requests[0].audio, "");
    EXPECT_EQ(gProgress, (std::vector<s32>{0, 1}));
    EXPECT_TRUE(controller.IsStarted());

    EXPECT_EQ(Scene::s_AntiAlias, ANTIALIAS_NONE);
    EXPECT_FALSE(Scene::MaxDisplayRate_Enable);
    EXPECT_EQ(RenderStepTicks(), mRenderStep / 2) << "a frame at every refresh (20 ms at 50 Hz)";
    EXPECT_TRUE(cModelInstanceManager::mSingleton.mIsModuleDisabled);
    EXPECT_TRUE(cModelSkinManager::mSingleton.mIsModuleDisabled);
    EXPECT_TRUE(cBrisaModule::mSingleton.mIsModuleDisabled);
    ASSERT_NE(Driver(), nullptr);
    EXPECT_STREQ(Driver()->mRenderGroup, "FE");
    EXPECT_EQ(Driver()->mRenderLayer, 3);

    controller.Update();
    EXPECT_EQ(gProgress.back(), 2);
    for (int i = 0; i < 5 && controller.IsStarted(); ++i) {
        controller.RenderUpdate();
        controller.Update();
    }
    EXPECT_TRUE(controller.IsFinished());
    EXPECT_EQ(Driver(), nullptr);
    EXPECT_EQ(Vidra::gSMPlayer.mAVPlayer, nullptr) << "the destroyed player is forgotten";
    EXPECT_EQ(gScript.alive, 0);
    ExpectRenderStateRestored();
}

// A movie that overlays live play keeps skinned models and effects running.
TEST_F(MoviePlayerTest, OverlayMovieKeepsSkinsAndEffects) {
    SPlayMovieInfo info("OCC_door", "FE", 0);
    controller.Play(info, nullptr);
    EXPECT_TRUE(cModelInstanceManager::mSingleton.mIsModuleDisabled);
    EXPECT_FALSE(cModelSkinManager::mSingleton.mIsModuleDisabled);
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
    controller.Stop();
    ExpectRenderStateRestored();
}

// A movie that must come from memory but whose block is not loaded: started, then finished after one
// Update, rendering untouched.
TEST_F(MoviePlayerTest, MovieBlockNotInMemory) {
    std::vector<Morwel::FMV::SFMVideoToArgsMap> table = {{"legal", {nullptr, false, true}}};
    Morwel::FMV::Initialise(&table);
    SPlayMovieInfo info("legal", nullptr, 0);
    EXPECT_TRUE(info.bStreamFromMem);
    controller.Play(info, nullptr);
    EXPECT_TRUE(controller.IsStarted());
    EXPECT_TRUE(gScript.requests.empty());
    EXPECT_EQ(Scene::s_AntiAlias, ANTIALIAS_MSAA_4X);
    EXPECT_EQ(controller.SetVolume(50), -1) << "no player behind the request";
    controller.Update();
    EXPECT_TRUE(controller.IsFinished());
    EXPECT_EQ(gProgress, std::vector<s32>{0});

    // With the block registered the movie plays from memory, without sound.
    Morwel::FMVDataManager blocks;
    static u8 data[64];
    blocks.AddAsset(data, sizeof data, "movies\\legal.mem");
    SPlayMovieInfo again("legal", nullptr, 0);
    controller.Play(again, nullptr);
    ASSERT_EQ(gScript.requests.size(), 1u);
    EXPECT_EQ(gScript.requests[0].load, Vidra::AV_PLAYER::FROM_MEM);
    EXPECT_EQ(gScript.requests[0].memory, data);
}

// A movie whose first picture never comes is stopped at once and leaves nothing behind.
TEST_F(MoviePlayerTest, MovieThatCannotStart) {
    gScript.frames = 0;
    SPlayMovieInfo info("missing", nullptr, 0);
    controller.Play(info, nullptr);
    EXPECT_TRUE(controller.IsFinished());
    EXPECT_EQ(gProgress, std::vector<s32>{0});
    EXPECT_EQ(gScript.alive, 0);
    ExpectRenderStateRestored();
    // Names that would not fit a 256-character path are refused.
    const std::string longName(300, 'n');
    SPlayMovieInfo tooLong(longName.c_str(), nullptr, 0);
    controller.Play(tooLong, nullptr);
    EXPECT_TRUE(controller.IsFinished());
    EXPECT_EQ(gScript.requests.size(), 1u);
}

// Table defaults: a separate audio stream that is not localised comes from "Neutral".
TEST_F(MoviePlayerTest, TableDefaultsAndAudioPath) {
    std::vector<Morwel::FMV::SFMVideoToArgsMap> table = {{"tour", {"tour_music", false, false}},
                                                        {"tour", {"tour_voice", false, false}}};
    Morwel::FMV::Initialise(&table);
    SPlayMovieInfo info("tour", "FE", 0);
    EXPECT_STREQ(info.pAudioStreamName, "tour_voice") << "a later row of the same name wins";
    EXPECT_FALSE(info.bCheckForLocalisedData);
    controller.Play(info, nullptr);
    ASSERT_EQ(gScript.requests.size(), 1u);
    EXPECT_EQ(gScript.requests[0].video, "Movies/Neutral/tour.vp6");
    EXPECT_EQ(gScript.requests[0].audio, "Movies/Audio/Neutral/tour_voice");
    EXPECT_EQ(controller.SetVolume(60), 60);
    EXPECT_EQ(controller.m_AudioVolume, 60u);
    controller.SetColour(0x11223344);
    EXPECT_EQ(Driver()->m_Colour, 0x11223344u);
}

// While paused the same picture is redrawn at every render step; on a 4:3 television the picture is
// letterboxed until the boot-up flow's legal movie has passed. The quad spans the region's 2-D space (its
// virtual size, not its pixels).
TEST_F(MoviePlayerTest, PauseRedrawsAndLetterbox) {
    gScript.frames = 5;
    SPlayMovieInfo info("intro", "FE", 0);
    controller.Play(info, nullptr);
    controller.RenderUpdate();
    const int decoded = gScript.decoded;
    EXPECT_EQ(Driver()->mCorners[0].y, 0.875f * 450.0f);
    EXPECT_EQ(Driver()->mCorners[1].y, 0.125f * 450.0f);
    EXPECT_EQ(Driver()->mCorners[2].x, 800.0f);

    controller.Pause();
    EXPECT_TRUE(controller.IsPaused());
    controller.RenderUpdate();  // draws the picture decoded last, then waits
    const Vidra::FRAME* shown = Driver()->mLastFrame;
    controller.RenderUpdate();
    controller.RenderUpdate();
    EXPECT_EQ(gScript.decoded, decoded);
    EXPECT_EQ(Driver()->mReDrawCount, 2u);
    EXPECT_EQ(Driver()->mLastFrame, shown);
    controller.UnPause();
    controller.RenderUpdate();
    EXPECT_EQ(gScript.decoded, decoded + 1);

    g_ifPassFirstTwoMovie = true;
    controller.RenderUpdate();
    EXPECT_EQ(Driver()->mCorners[0].y, 450.0f);
    EXPECT_EQ(Driver()->mCorners[1].y, 0.0f);
}

}  // namespace
