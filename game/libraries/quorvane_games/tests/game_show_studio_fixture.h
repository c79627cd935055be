#pragma once
// The game-show studio for tests: the set "Theme", the four marker templates (their look published, so
// the copies keep the look written), the four pieces, on a camera fixture whose in-game clock the test
// steps at 25 steps a second.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameShow/GameShowBoard.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/GameShow/GameShowPlayingPiece.h"
#include "audio/AudioHelper.h"
#include "camera_fixture.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "random_number_manager/RandomNumberManager.h"
#include "render_channel.h"
#include "audio_pool_reset.h"

namespace GameShowTest {

constexpr double kPi = 3.14159265358979323846;
// The angle between nodes: 2 pi / 28.
constexpr double kNodeStep = 2.0 * kPi / 28.0;

class StudioFixture : public CameraTest::CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        mChannel.emplace();
        mRandom.Initialise();
        mSimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(GameShowCommon::AUDIO_SAMPLES);
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        for (GameShowPlayingPiece& piece : mPieces) {
            piece.DeInit();
        }
        mBoard.DeInit();
        DeInitStudio();
        mChannel.reset();
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        Morwel::Clocks::Dispatcher::SetSimRate(mSimRate);
        GameShowCommon::MIN_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 0;
        GameShowCommon::MAX_NUM_SPECIAL_BOARD_NODES_PER_TRACK = 0;
        CameraFixture::TearDown();
    }

    Hybrid* MakeTheme(const cVector& at) {
        auto* theme = HybridTest::MakeLiveEntity<cHybridQuorvaneGameShowTheme>("Theme", gHybridQuorvaneGameShowThemeInfo);
        theme->mPosition.BuildIdentity();
        theme->mPosition.SetAxisW(at);
        return theme;
    }
    void MakeTemplates() {
        for (int t = 1; t <= 4; ++t) {
            const std::string name = "BonusSquare" + std::to_string(t);
            auto* marker = HybridTest::MakeLiveEntity<cHybridQuorvaneGameShowBonusNode>(name.c_str(), gHybridQuorvaneGameShowBonusNodeInfo);
            marker->mHighlightGroper.mpVarName = "HIGHLIGHT";
            marker->mHighlightGroper.SetVarName("HIGHLIGHT", marker);
        }
    }
    Hybrid* MakePiece(int index) {
        const std::string name = "PlayingPiece" + std::to_string(index + 1);
        return HybridTest::MakeLiveEntity<HybridTest::BareEntity>(name.c_str());
    }
    // A studio with the set at `at`, the templates and the board laid out, sectors prepared.
    void BuildBoard(const cVector& at = cVector(10.0f, 20.0f, -30.0f)) {
        MakeTheme(at);
        MakeTemplates();
        mBoard.mHybridRef.Register("Theme");
        mBoard.FillInNodePositionAndRotationYList();
        mBoard.GenerateNodeTypes();
        mBoard.CreateAndPositionBonusNodeHybrids();
        mBoard.PrepareSectors();
    }
    // One logic step of the piece at 40 ms on the in-game clock.
    void Step(GameShowPlayingPiece& piece, int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            Advance(kStepMs);
            piece.Update();
        }
    }
    static int PlayedCount(const char* name) {
        int count = 0;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            count += std::string(gAudioInterface.GetPlayed(i)) == name ? 1 : 0;
        }
        return count;
    }

    // What a test adds to the studio goes before the render channel does.
    virtual void DeInitStudio() {}

    std::optional<HybridTest::RenderChannel> mChannel;
    RandomNumberManager mRandom;
    GameShowBoard mBoard;
    GameShowPlayingPiece mPieces[4];
    f32 mSimRate = 0.0f;
};

// A stage on the studio with four pieces, started for a number of local players on controllers 0, 1, ...
class StageFixture : public StudioFixture {
protected:
    void SetUp() override {
        StudioFixture::SetUp();
        MakeTheme(cVector(0.0f, 0.0f, 0.0f));
        MakeTemplates();
        for (int i = 0; i < 4; ++i) {
            MakePiece(i);
        }
        mStage = std::make_unique<GameShowGame>();
        for (u32 i = 0; i < 4; ++i) {
            mOptions.playerTypes[i] = 4 + i;
        }
    }
    void DeInitStudio() override {
        if (mStage != nullptr) {
            mStage->DeInit();
        }
        mStage.reset();
    }
    void Start(u32 players) {
        mOptions.numLocalPlayers = players;
        ASSERT_FALSE(mStage->Init(mOptions));
        ASSERT_TRUE(mStage->Init(mOptions));
    }
    void StepStage(int steps) {
        for (int i = 0; i < steps; ++i) {
            Advance(kStepMs);
            mStage->Update();
        }
    }

    std::unique_ptr<GameShowGame> mStage;
    GameShowOptions mOptions;
};

}  // namespace GameShowTest
