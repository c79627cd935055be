// The patient's scene: parts with their tuning entities and markers (a missing one scores nothing and
// has no marker, with one line), props that are already in place call back at once, an entity without
// animations never calls back and counts as animating, and the nose's buzz and time.
#include <gtest/gtest.h>

#include <string>

#include "sound_stage.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTraceCapture.h"
#include "Games/Surjo/SurjoBoard.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "audio_pool_reset.h"

namespace {

void CountBoardCalls(u32* calls) { ++*calls; }

class SurjoBoardTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(gSurjoSamples);
        gAudioInterface.ClearPlayed();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetMs(1000);
    }
    void TearDown() override {
        board.UnRegister();
        for (auto& slot : gAudioInterface.m_Emitter) {
            slot = QuorvaneAudio::AudioEmitterInstance{};
        }
        QuorvaneAudioTest::ResetAudioPool();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        HybridFixture::TearDown();
    }
    static void SetMs(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    cHybridSurjoPart* PlacePart(const char* name, u32 score) {
        auto* seed = reinterpret_cast<HybridSeedSurjoPart*>(mSeedBuffer);
        EXPECT_NE(CreateHybridSeed(gHybridSurjoPartInfo.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = HybridTest::ConsoleText(name);
        seed->m_Score = score;
        auto* part = static_cast<cHybridSurjoPart*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return part;
    }
    static u32 Played(const char* name) {
        u32 count = 0;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            count += std::string(gAudioInterface.GetPlayed(i)) == name ? 1u : 0u;
        }
        return count;
    }
    SurjoBoard board;
};

TEST_F(SurjoBoardTest, APartWithoutItsEntitiesScoresNothingAndHasNoMarkerWithOneLine) {
    ASSERT_NE(PlacePart("Part_Butterfly", 250), nullptr);
    HybridTest::TestEntity* marker = MakeLive("Butterfly_Selection");
    ASSERT_NE(marker, nullptr);
    marker->mPosition.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    ASSERT_NE(PlacePart("Part_RingingEar", 400), nullptr);  // its marker is missing
    ASSERT_NE(MakeLive("BrokenHeart_Selection"), nullptr);  // its tuning entity is missing
    Morwel::PlatformTraceCapture trace;
    board.Register(SURJO_BOARD_CLASSIC);
    EXPECT_EQ(board.m_NumParts, 12u);
    EXPECT_EQ(board.GetPartScore(0), 250u);
    EXPECT_EQ(board.GetPartScore(1), 400u);
    EXPECT_EQ(board.GetPartScore(2), 0u);
    EXPECT_EQ(board.GetPartSelectionPosition(0)->z, 3.0f);
    EXPECT_EQ(board.GetPartSelectionPosition(1)->x, 0.0f);
    EXPECT_EQ(trace.Lines().size(), 11u) << trace.Text();
    EXPECT_TRUE(trace.Contains("Part_RingingEar")) << trace.Text();
    EXPECT_FALSE(trace.Contains("Part_Butterfly")) << trace.Text();
    EXPECT_STREQ(board.GetPartCardImage(4), "WT_Sj_FunnyBone_CM");
    EXPECT_STREQ(board.GetPartName(11)->value, "$SurjoGigglebitsDogTiredTitle");
    // The remix layout reads the remix tuning entities: none here.
    board.UnRegister();
    board.Register(SURJO_BOARD_REMIX);
    EXPECT_EQ(board.GetPartScore(0), 0u);
    EXPECT_EQ(board.m_Parts[0].partType, GIGGLEBITS_BUTTERFLIES_REMIX);
    EXPECT_STREQ(board.GetSelectionSFX(0), "Butterflies");
}

TEST_F(SurjoBoardTest, PropsAlreadyInPlaceOrUnableToAnimateCallBackAtOnce) {
    ASSERT_NE(MakeLive("Prop_XrayScreen"), nullptr);
    board.Register(SURJO_BOARD_CLASSIC);
    u32 calls = 0;
    const Callback0<> done = MakeCallback(&CountBoardCalls, &calls);
    board.CurtainsDown(done);  // the curtain starts down
    EXPECT_EQ(calls, 1u);
    board.ForceCurtainsUp();
    board.CurtainsUp(done);
    EXPECT_EQ(calls, 2u);
    board.XrayScreenDown(done);  // it starts down
    EXPECT_EQ(calls, 3u);
    board.ForceXrayScreenUp();
    board.XrayScreenUp(done);
    EXPECT_EQ(calls, 4u);
    // Down: the screen has no animation plug-in, so no animation will end; whoever waits hears at once
    // rather than never.
    board.XrayScreenDown(done);
    EXPECT_EQ(calls, 5u);
    EXPECT_FALSE(board.m_XrayScreenUp);
    EXPECT_EQ(Played("board_flip"), 1u);
    EXPECT_FALSE(SurjoBoard::IsAnimating(board.m_BackgroundModel)) << "no entity: not animating";
    board.CurtainsDown(done);  // no background entity: nothing plays, the caller hears at once
    EXPECT_EQ(calls, 6u);
    EXPECT_FALSE(board.m_CurtainsUp);
}

TEST_F(SurjoBoardTest, ANoseFlashBuzzesOnceAndEndsAfterItsTime) {
    SoundTest::Stage stage{{"surjo", {{"buzz", 0}}, gAudioInterface.GetCategory("buzz")}};
    board.Register(SURJO_BOARD_CLASSIC);
    board.FlashNose(0.75f);
    board.FlashNose(0.75f);  // the buzz still plays
    EXPECT_EQ(Played("buzz"), 1u);
    SetMs(1000 + 720);
    board.Update(cTime());
    EXPECT_EQ(board.m_NoseFlashTimer.m_State, GameTimer::STATE_COUNTING_DOWN) << "still red at 0.72 s";
    SetMs(1000 + 760);
    board.Update(cTime());
    EXPECT_EQ(board.m_NoseFlashTimer.m_State, GameTimer::STATE_STOPPED) << "off after 0.75 s";
}

}  // namespace
