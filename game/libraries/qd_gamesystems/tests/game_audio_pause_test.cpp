// The game audio's pause machine over the front-end clock, and the mixer snapshots it sets.
#include <gtest/gtest.h>

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

class AudioPauseTest : public testing::Test {
protected:
    AudioPauseTest() {
        audio::helper::ResetForTests();
        At(0);
        audio.Init();
    }
    ~AudioPauseTest() override {
        // Its start registered its collision data handler, which must not outlive it.
        audio.DeInit();
        audio::helper::ResetForTests();
        At(0);
    }
    static void At(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_CONTINUOUS] = cTime::FromMilliseconds(ms);
    }
    AudioManager audio;
};

// A pause fades to "mute-game" and is paused once its fade has run on the front-end clock; the resume
// fades back to "default". During a chapter change a pause only holds the transition.
TEST_F(AudioPauseTest, PauseFadesAndChapterTransitions) {
    audio.PauseGame(1000);
    EXPECT_EQ(audio.GetPauseState(), eAudioFadeToPause);
    EXPECT_TRUE(audio.IsGamePaused());
    EXPECT_EQ(audio::helper::CurrentSnapshot(), audio::helper::MakeHash("mute-game"));
    At(999);
    audio.SimUpdate();
    EXPECT_EQ(audio.GetPauseState(), eAudioFadeToPause);
    At(1000);
    audio.SimUpdate();
    EXPECT_EQ(audio.GetPauseState(), eAudioPaused);
    audio.UnPauseGame(500);
    EXPECT_EQ(audio.GetPauseState(), eAudioFadeToGame);
    EXPECT_FALSE(audio.IsGamePaused());
    EXPECT_EQ(audio.LastFade(), 500);
    EXPECT_EQ(audio::helper::CurrentSnapshot(), audio::helper::MakeHash("default"));
    At(1500);
    audio.SimUpdate();
    EXPECT_EQ(audio.GetPauseState(), eAudioUnPaused);

    audio.StartChapterEndFade(500);
    At(2000);
    audio.SimUpdate();
    EXPECT_EQ(audio.GetPauseState(), eAudioTransition);
    audio::helper::SetSnapshot(0, 0);
    audio.PauseGame(1000);
    EXPECT_EQ(audio.GetPauseState(), eAudioTransitionPaused);
    EXPECT_TRUE(audio.IsGamePaused());
    EXPECT_EQ(audio::helper::CurrentSnapshot(), 0u) << "no mixer change in a transition";
    audio.UnPauseGame(1000);
    EXPECT_EQ(audio.GetPauseState(), eAudioTransition);
    audio.UnPauseGame(1000);
    EXPECT_EQ(audio.GetPauseState(), eAudioTransition) << "nothing to resume";
    audio.StartChapterBeginFade(1000);
    EXPECT_EQ(audio.GetPauseState(), eAudioFadeToGame);
}

}  // namespace
