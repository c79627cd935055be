// The audio facade's effect slots: a registered name plays on one of 24 slots through a pooled emitter
// and ends after its event's length, or after one logic step when no length is known; unknown names and
// a 25th effect get nothing; stopping and finding go by the event; a reset stops what still plays; and
// the ambience plays one slot, with slot 4 playing nothing.
#include <gtest/gtest.h>

#include <string>

#include "Audio/QuorvaneAudio.h"
#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

using QuorvaneAudio::Samples;

Samples gGameSounds[] = {{"quadrel", "fireworks"}, {"quadrel", "hover_loop"}, {"other", "FIREWORKS"},
                         {"quadrel", "combo_1"},   {nullptr, nullptr}};

class GameAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio::helper::ResetForTests();
        gAudioInterface.Reset(gGameSounds);
        At(1000);
    }
    void TearDown() override {
        for (auto& slot : gAudioInterface.m_Emitter) {
            slot = QuorvaneAudio::AudioEmitterInstance{};
        }
        audio::helper::ResetForTests();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ClearPlayed();
        At(0);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
    static u32 Playing() {
        u32 count = 0;
        for (const auto& slot : gAudioInterface.m_Emitter) {
            count += slot.m_eState == QuorvaneAudio::AES_PLAYING ? 1 : 0;
        }
        return count;
    }
};

TEST_F(GameAudioTest, AnEffectEndsAfterItsLengthOrAfterOneStep) {
    audio::helper::SetEventLength(audio::helper::MakeHash("fireworks"), 100);
    audio::IEmitter* fireworks = gAudioInterface.PlaySFX("Fireworks");
    ASSERT_NE(fireworks, nullptr);
    EXPECT_EQ(fireworks->mCategory, audio::helper::MakeHash("quadrel")) << "the first registration of the event wins";
    EXPECT_EQ(gAudioInterface.GetEmitterByName("fireworks"), fireworks);
    audio::IEmitter* hover = gAudioInterface.PlaySFX("hover_loop");
    ASSERT_NE(hover, nullptr);
    EXPECT_NE(hover, fireworks);

    At(1099);
    gAudioInterface.Process();
    EXPECT_TRUE(fireworks->IsPlaying()) << "99 of its 100 ms";
    EXPECT_FALSE(hover->IsPlaying()) << "no length known: one step";
    EXPECT_EQ(gAudioInterface.GetEmitterByName("hover_loop"), nullptr);
    EXPECT_EQ(Playing(), 1u);
    At(1100);
    gAudioInterface.Process();
    EXPECT_FALSE(fireworks->IsPlaying());
    EXPECT_EQ(Playing(), 0u);
    EXPECT_EQ(gAudioInterface.GetEmitterByName("fireworks"), nullptr);

    // The slot keeps its emitter for the next effect.
    EXPECT_EQ(gAudioInterface.PlaySFX("combo_1"), fireworks);
    EXPECT_EQ(audio::helper::LiveEmitterCount(), 2u);
}

TEST_F(GameAudioTest, UnknownNamesAndA25thEffectGetNothing) {
    EXPECT_EQ(gAudioInterface.PlaySFX("no_such_sound"), nullptr);
    EXPECT_EQ(gAudioInterface.PlaySFX(nullptr), nullptr);
    EXPECT_EQ(Playing(), 0u);
    for (u32 i = 0; i < QuorvaneAudio::AudioInterface::kEmitters; ++i) {
        ASSERT_NE(gAudioInterface.PlaySFX("combo_1"), nullptr) << i;
    }
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr);
    EXPECT_EQ(Playing(), 24u);
    // Stopping frees one slot at the next step, the first one playing that event.
    audio::IEmitter* first = gAudioInterface.GetEmitterByName("combo_1");
    ASSERT_EQ(first, gAudioInterface.m_Emitter[0].m_pEmitter);
    gAudioInterface.StopSFX("fireworks");
    EXPECT_TRUE(first->IsPlaying()) << "stopping a name that is not playing does nothing";
    gAudioInterface.StopSFX("combo_1");
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(gAudioInterface.m_Emitter[1].m_pEmitter->IsPlaying());
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr) << "the stopped slot frees at the next step";
    gAudioInterface.Process();
    EXPECT_EQ(Playing(), 0u) << "none has a length: all ended after the step";
    EXPECT_NE(gAudioInterface.PlaySFX("fireworks"), nullptr);
}

TEST_F(GameAudioTest, AResetStopsWhatPlaysAndTheAmbiencePlaysOneSlot) {
    audio::helper::SetEventLength(audio::helper::MakeHash("fireworks"), 5000);
    audio::IEmitter* fireworks = gAudioInterface.PlaySFX("fireworks");
    ASSERT_NE(fireworks, nullptr);
    gAudioInterface.Reset(nullptr);
    EXPECT_FALSE(fireworks->IsPlaying());
    EXPECT_EQ(gAudioInterface.PlaySFX("fireworks"), nullptr) << "no longer registered";
    gAudioInterface.Process();
    EXPECT_EQ(Playing(), 0u);

    gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_1, &gGameSounds[1]);
    gAudioInterface.SetAmbience(QuorvaneAudio::AMBIENCE_2, nullptr);
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_NONE);
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_1);
    EXPECT_TRUE(gAudioInterface.IsAmbiencePlaying());
    EXPECT_STREQ(gAudioInterface.GetAmbience(1), "hover_loop");
    EXPECT_STREQ(gAudioInterface.GetAmbience(0), "") << "only the slot asked for plays";
    gAudioInterface.StopAmbience();
    EXPECT_FALSE(gAudioInterface.IsAmbiencePlaying());
}

}  // namespace
